#pragma once

#include <string>

namespace Brumo {

// Options of the authoring tools. The running program has no authoring tools, so no such record
// is ever loaded: EditorBrumoSettings::settings() stays null and every reader takes its
// running-program branch.
struct EditorBrumoSettingsData {
    bool always_local_url_in_editor = true;
    bool project_visualisation = true;
    bool check_version_prototype = true;
    bool allow_asset_bundles_in_editor = false;
    std::string path_buffer_bundles = "Assets/BundlesStorage/CompiledBundles";
    std::string path_reses_assetbundles = "Assets/BundlesStorage/BundleResources";
    std::string name_multilanguage_sounds_folder = "MultiLanguage";
    std::string name_nonlanguage_sounds_folder = "NonLanguage";
    std::string cis_application_name;
    std::string path_game_folder = "Assets/Game";
    std::string target_editor_platform;
    std::string android_keystore_path;
    std::string android_keystore_enter_pass;
    std::string android_keystore_alias_pass;
};

class EditorBrumoSettings {
public:
    static constexpr const char* customScriptsPath = "Assets/Game/Scripts/CustomSettings";
    static constexpr const char* soundsInResourcesAssetPath = "Assets/Resources/Sounds";
    static constexpr const char* coreFolderPath = "Assets/Brumo/Core";
    static constexpr const char* brumoResourcesPath = "Assets/Brumo/Resources";

    // Null in the running program.
    [[nodiscard]] static const EditorBrumoSettingsData* settings() { return nullptr; }
};

}  // namespace Brumo
