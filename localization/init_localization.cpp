#include "localization/init_localization.h"

#include <memory>

#include "core/awake_static.h"
#include "core/brumo_settings.h"
#include "engine/core/startup.h"
#include "localization/language_components.h"
#include "localization/localization_manager.h"
#include "localization/localization_resources.h"

namespace Brumo::Localization {

void InitLocalization::Init() {
    AwakeStatic::Done("InitLocalization");
    if (BrumoSettings::settings().asset_bundle_storage_enabled) return;
    LocalizationManager::Initialize(std::make_shared<LocalizationResources>(), Language::None);
}

void RegisterLocalizationInitialisers() {
    // Every game build registers the module here, so its component classes (the older names of
    // the framework's classes included) resolve by name in every build.
    RegisterLocalizationComponents();
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene, "InitLocalization.Init",
                              [] { InitLocalization::Init(); });
}

}  // namespace Brumo::Localization
