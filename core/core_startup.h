#pragma once

namespace Brumo {

// Registers the start-up initialisers of the core services with engine::Startup: the settings
// load (first of the before-first-scene phase), PauseManager.StaticAwake and TweenInit.InitDefault
// (after the first scene, both guarded by AwakeStatic). A build's setup calls it before any other
// registration; registering twice changes nothing.
void RegisterCoreInitialisers();

}  // namespace Brumo
