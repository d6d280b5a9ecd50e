#include "localization/init_localization.h"

#include <memory>

#include "core/awake_static.h"
#include "core/brumo_settings.h"
#include "engine/core/startup.h"
#include "localization/localization_manager.h"
#include "localization/localization_resources.h"

namespace Brumo::Localization {

void InitLocalization::Init() {
    AwakeStatic::Done("InitLocalization");
    if (BrumoSettings::settings().asset_bundle_storage_enabled) return;
    LocalizationManager::Initialize(std::make_shared<LocalizationResources>(), Language::None);
}

void RegisterLocalizationInitialisers() {
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene, "InitLocalization.Init",
                              [] { InitLocalization::Init(); });
}

}  // namespace Brumo::Localization
