#include "core/core_startup.h"

#include "core/brumo_settings.h"
#include "core/pause_manager.h"
#include "core/tween_init.h"
#include "engine/core/startup.h"

namespace Brumo {

void RegisterCoreInitialisers() {
    // Loads the settings before anything else starts, so AwakeStatic follows them from the first
    // guarded initialiser on.
    engine::Startup::Register(engine::StartupPhase::BeforeFirstScene, "BrumoSettings.Load",
                              [] { (void)BrumoSettings::settings(); });
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene, "PauseManager.StaticAwake",
                              [] { PauseManager::StaticAwake(); });
    Initialize::TweenInit::Register();
}

}  // namespace Brumo
