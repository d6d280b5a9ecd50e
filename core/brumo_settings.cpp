/*
 * Holds the one project settings record of the process and answers the values derived from it.
 * settings() fills the record on the first call, and that same load overwrites
 * AwakeStatic::enabled, so guarded start-up code must come after it. AllowedAssetBundles() goes
 * through settings() and can therefore trigger the load itself.
 */
#include "core/brumo_settings.h"

#include <memory>

#include "core/awake_static.h"
#include "core/const_settings.h"
#include "engine/core/static_reset.h"
#include "engine/io/resources.h"

namespace Brumo {

namespace {

// Returned by reference so that settings(), Unload() and the reset fill or empty the same slot;
// null means not loaded.
std::unique_ptr<BrumoSettingsData>& Loaded() {
    static std::unique_ptr<BrumoSettingsData> loaded;
    return loaded;
}

// Registered with the program's start, not at the first load: a test that only switches the
// start-up guard off must still find it on again after the reset.
[[maybe_unused]] const bool kSettingsReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::FrameworkCore, [] {
        Loaded().reset();
        BrumoSettings::isUnlockedProgress = false;
        AwakeStatic::enabled = true;
    });

}  // namespace

std::string Audio::AudioGroupSettings::GetDefaultNameGroup(int index) {
    switch (index) {
        case FX:
            return "FX";
        case VOICE:
            return "VOICE";
        case MUSIC:
            return "MUSIC";
        default:
            return "Id " + std::to_string(index);
    }
}

const std::vector<IAP::ProductProperties>& BrumoSettingsData::products_SKU() const {
    // Static because a reference to it is returned and must outlive the call.
    static const std::vector<IAP::ProductProperties> none;
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::IPhonePlayer:
        case engine::RuntimePlatform::OSXPlayer:
            return ios_products_SKU;
        case engine::RuntimePlatform::Android:
        case engine::RuntimePlatform::WindowsPlayer:
            return android_products_SKU;
        default:
            return none;
    }
}

std::uint32_t BrumoSettingsData::global_assets_version() const {
    if (custom_global_assets_version == PathInfo::without_version_folder) return 1;
    // 0 stands for "not set": application version "1.2.3" then gives 123, and the folder is "123".
    if (custom_global_assets_version != 0) return custom_global_assets_version;
    return ConstSettings::GetVersionNumber();
}

std::string BrumoSettingsData::global_assets_version_folder() const {
    if (custom_global_assets_version == PathInfo::without_version_folder) return "";
    return std::to_string(global_assets_version());
}

BrumoSettingsData& BrumoSettings::settings() {
    auto& loaded = Loaded();
    if (!loaded) {
        loaded = std::make_unique<BrumoSettingsData>();
        // A missing asset keeps the defaults, silently; a broken one is reported by the mapping.
        if (auto text = engine::Resources::LoadText("ProjectSettings")) {
            // Parsed into a separate record, so a failed parse cannot leave the defaults half
            // overwritten.
            BrumoSettingsData from_file;
            if (engine::JsonUtility::FromJson(*text, from_file)) {
                for (auto* list : {&from_file.android_products_SKU, &from_file.ios_products_SKU}) {
                    for (IAP::ProductProperties& product : *list) product.OnAfterDeserialize();
                }
                *loaded = std::move(from_file);
            }
        }
        // Runs for a default record too, and again on the first use after Unload(), replacing a
        // value set by hand in between.
        AwakeStatic::enabled = loaded->static_awake_initialization;
    }
    return *loaded;
}

// References obtained from settings() dangle after this, and changes made to the record in memory
// are lost.
void BrumoSettings::Unload() { Loaded().reset(); }

bool BrumoSettings::AllowedAssetBundles() { return settings().asset_bundle_storage_enabled; }

}  // namespace Brumo
