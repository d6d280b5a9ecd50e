#pragma once

namespace Brumo::Localization {

// The start-up initialiser of localization (after the first scene): creates the resource
// storage and initialises it for the detected language. Guarded by AwakeStatic; does nothing
// when the settings expect another storage module (asset_bundle_storage_enabled).
class InitLocalization {
public:
    InitLocalization() = delete;
    static void Init();
};

// Registers "InitLocalization.Init" with the engine's start-up, after the first scene, and the
// component classes by name (RegisterLocalizationComponents). Registering twice changes nothing.
void RegisterLocalizationInitialisers();

}  // namespace Brumo::Localization
