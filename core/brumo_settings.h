#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/language.h"
#include "core/path_info.h"
#include "core/product_properties.h"
#include "engine/input/device.h"
#include "engine/io/json_utility.h"

namespace Brumo {

namespace Utility {
class IHiddenMenuParent;
}

// How a scene change fades: `Default` uses the settings' transition_method.
enum class TransitionMethod : std::int32_t { Default = 0, Tween = 1, None = 2 };

// Format of the language text files.
enum class TextFormat : std::uint8_t {
    none = 0,
    JsonSingleRoot = 1,
    XmlSingleRoot = 2,
    Obsolete = 3,
    JsonSeveralRoot = 4,
    XmlSeveralRoot = 5,
};

namespace Audio {
// One audio group's configuration; the standard groups are FX, VOICE and MUSIC.
struct AudioGroupSettings {
    static constexpr int FX = 0;
    static constexpr int VOICE = 1;
    static constexpr int MUSIC = 2;
    bool isMusicLike = false;
    bool isSoloGroup = false;
    float volume_multiplier = 1.0f;
    // "FX", "VOICE", "MUSIC", or "Id " and the index for any other index.
    [[nodiscard]] static std::string GetDefaultNameGroup(int index);
};
BRUMO_JSON_RECORD(AudioGroupSettings, isMusicLike, isSoloGroup, volume_multiplier)
}  // namespace Audio

// The project settings record, loaded from the resource "ProjectSettings" (JSON). Field names,
// order and defaults are the settings file's format.
struct BrumoSettingsData {
    std::string android_policy_url = "https://brumo.games/privacy/android";
    std::string ios_policy_url = "https://brumo.games/privacy/ios";
    std::string android_terms_url = "https://brumo.games/terms/android";
    std::string ios_terms_url = "https://brumo.games/terms/ios";
    bool billing_manager_debug = false;
    std::vector<IAP::ProductProperties> android_products_SKU = {
        {"SKU_ADMOB", "admob", IAP::ProductType::NonConsumable, true, false},
        {"SKU_PREMIUM", "premium", IAP::ProductType::NonConsumable, true, false},
    };
    std::vector<IAP::ProductProperties> ios_products_SKU = {
        {"SKU_ADMOB", "com.brand.project_admob", IAP::ProductType::NonConsumable, true, false},
        {"SKU_PREMIUM", "com.brand.project_premium", IAP::ProductType::NonConsumable, true, false},
    };
    std::string click_btn_sound = "Button - Click";
    bool audio_controller_debug = false;
    Language audio_standard_lang = Language::Russian;
    std::vector<Audio::AudioGroupSettings> audio_groups = {
        {false, false, 0.8f}, {false, false, 1.0f}, {true, true, 0.3f}};
    bool scene_loader_debug = false;
    float transition_duration = 0.5f;
    std::string first_scene_name = "MainMenu";
    std::string video_player_scene_name = "VideoPlayer";
    std::string splash_video_path;
    TransitionMethod transition_method = TransitionMethod::Tween;
    std::vector<Language> available_languages = {Language::English, Language::Russian};
    std::vector<Language> localized_local_storage;
    TextFormat locale_text_format = TextFormat::none;
    PathInfo localized_text_path{"LanguageText/Text", ""};
    bool asset_bundle_storage_enabled = false;
    std::string global_bundle_storage_path;
    std::uint32_t custom_global_assets_version = 4294967295u;
    int asset_bundle_request_timeout = 30;
    std::vector<PathInfo> asssetbundle_pathes;
    bool experimental_logic = false;
    bool portrait_orientation_only = false;
    bool static_awake_initialization = true;
    int resized_capture_hotkey = 293;  // F12 in the settings file's key numbering
    bool locking_capture_aspects = false;

    // The platform's product list: iOS list on iPhone and macOS, Android list on Android and
    // Windows, empty elsewhere.
    [[nodiscard]] const std::vector<IAP::ProductProperties>& products_SKU() const;
    // 1 without a version folder, the custom value when set, else the application version number.
    [[nodiscard]] std::uint32_t global_assets_version() const;
    // "" without a version folder, else the decimal text of global_assets_version().
    [[nodiscard]] std::string global_assets_version_folder() const;
};
BRUMO_JSON_RECORD(BrumoSettingsData, android_policy_url, ios_policy_url, android_terms_url,
                  ios_terms_url, billing_manager_debug, android_products_SKU, ios_products_SKU,
                  click_btn_sound, audio_controller_debug, audio_standard_lang, audio_groups,
                  scene_loader_debug, transition_duration, first_scene_name,
                  video_player_scene_name, splash_video_path, transition_method,
                  available_languages, localized_local_storage, locale_text_format,
                  localized_text_path, asset_bundle_storage_enabled, global_bundle_storage_path,
                  custom_global_assets_version, asset_bundle_request_timeout, asssetbundle_pathes,
                  experimental_logic, portrait_orientation_only, static_awake_initialization,
                  resized_capture_hotkey, locking_capture_aspects)

// The settings, loaded on first use from the resource "ProjectSettings"; a missing asset gives
// the defaults, silently. Loading copies static_awake_initialization into AwakeStatic::enabled.
// Main thread only; reset between tests.
class BrumoSettings {
public:
    [[nodiscard]] static BrumoSettingsData& settings();
    // Drops the loaded record so the next use loads it again.
    static void Unload();
    // Set by the hidden-menu toggle "Unlock progress"; nothing reads it.
    static inline bool isUnlockedProgress = false;
    [[nodiscard]] static bool AllowedAssetBundles();
    // Hidden-menu extension: the toggle "Unlock progress" bound to isUnlockedProgress.
    static void AddUnlockProgressToHiddenMenu(Utility::IHiddenMenuParent& parent);
};

}  // namespace Brumo
