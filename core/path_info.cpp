/*
 * Builds file paths from a root, platform, version, language and postfix. The prefix selects the
 * root: main_project_folder stands for the configured global storage path, and other text is used
 * as the root itself. The shorter Path overloads fill in defaults and end in the longest one,
 * which asks GetRoot. PathResource takes its root from GetRootForResource instead and adds neither
 * platform nor version.
 */
#include "core/path_info.h"

#include <algorithm>

#include "core/brumo_settings.h"
#include "core/editor_brumo_settings.h"
#include "engine/core/text.h"
#include "engine/io/download_cache.h"

namespace Brumo {

namespace {

std::string LowerName(Language lang) { return engine::ToLower(LanguageName(lang)); }

bool StoredLocally(Language lang) {
    const auto& local = BrumoSettings::settings().localized_local_storage;
    return std::find(local.begin(), local.end(), lang) != local.end();
}

bool StartsWithHttps(const std::optional<std::string>& root) {
    // rfind from position 0 tests only the start of the text, and case matters. A missing root, an
    // empty one or a plain http one gives false, so IsLocal counts them as local.
    return root && root->rfind("https://", 0) == 0;
}

}  // namespace

// Either value overwrites the prefix, so a custom root held there is lost.
void PathInfo::SetUnique(bool unique) { prefix = unique ? "" : main_project_folder; }

bool PathInfo::IsUnique() const { return prefix != main_project_folder; }

std::string PathInfo::Path(Language lang) const {
    return Path(lang, GetPlatformFolderName(engine::Application::platform()),
                BrumoSettings::settings().global_assets_version_folder(), true);
}

std::string PathInfo::Path(Language lang, const std::string& platform, const std::string& version,
                           bool allow_editor_redirect) const {
    return Path(lang, engine::Application::streamingAssetsPath(), platform, version,
                allow_editor_redirect, true);
}

// Example with local root "data", platform "P", version "7" and English: without a remote root the
// parts are data, P, english and the postfix, and the version goes unused. With remote root "r/"
// they are r/, P, 7, english and the postfix, and the local root goes unused.
std::string PathInfo::Path(Language lang, const std::string& local_root,
                           const std::string& platform, const std::string& version,
                           bool allow_editor_redirect, bool allow_local_lang) const {
    std::string out;
    // A remote root shifts the folders by one: the platform takes the local root's place and
    // the version the platform's.
    const std::string* first = &local_root;
    const std::string* second = &platform;
    const EditorBrumoSettingsData* editor = EditorBrumoSettings::settings();
    if (allow_editor_redirect && engine::Application::isEditor() && editor != nullptr &&
        editor->always_local_url_in_editor) {
        out += editor->path_buffer_bundles;
        out += separator;
        // The editor folder replaces the first part, so only the platform follows it and the
        // version is left out. The null pointer is not read again on this branch.
        first = nullptr;
    } else {
        const auto root = GetRoot(lang, allow_local_lang);
        // No root (language stored locally) and an empty root (empty prefix) both keep the local
        // layout.
        if (root && !root->empty()) {
            out += *root;  // a root ends with its own "/"
            first = &platform;
            second = &version;
        }
        // An empty part is skipped together with its separator, so it leaves no doubled or leading
        // one.
        if (!first->empty()) {
            out += *first;
            out += separator;
        }
    }
    if (!second->empty()) {
        out += *second;
        out += separator;
    }
    if (lang != Language::None) out += LowerName(lang);
    out += postfix;
    return out;
}

std::optional<std::string> PathInfo::GetRoot(Language lang, bool allow_local_lang) const {
    if (allow_local_lang && StoredLocally(lang)) return std::nullopt;
    if (prefix == main_project_folder) return BrumoSettings::settings().global_bundle_storage_path;
    return prefix;
}

std::string PathInfo::PathResource(Language lang, bool allow_local_lang, bool force_local) const {
    std::string out = GetRootForResource(lang, allow_local_lang, force_local).value_or("");
    if (lang != Language::None) out += LowerName(lang);
    out += postfix;
    return out;
}

std::optional<std::string> PathInfo::GetRootForResource(Language lang, bool allow_local_lang,
                                                        bool force_local) const {
    // Unlike GetRoot, an empty prefix gives no root here, and a locally stored language shortens
    // the root below instead of dropping it.
    if (prefix.empty()) return std::nullopt;
    std::string root = prefix == main_project_folder
                           ? BrumoSettings::settings().global_bundle_storage_path
                           : prefix;
    if (force_local || (allow_local_lang && StoredLocally(lang))) {
        // Keep the last two segments: a server root becomes a relative resource path.
        const auto last = root.rfind('/');
        // Cuts after the second slash from the end, and a trailing slash counts: "s/a/b" becomes
        // "a/b", but "s/a/b/" becomes "b/". With fewer than two slashes the root stays whole. The
        // test for last > 0 keeps last - 1 from wrapping round to a huge position.
        if (last != std::string::npos && last > 0) {
            const auto second_last = root.rfind('/', last - 1);
            if (second_last != std::string::npos) root = root.substr(second_last + 1);
        }
    }
    return root;
}

bool PathInfo::IsHttps(Language lang, bool allow_local_lang) const {
    return StartsWithHttps(GetRoot(lang, allow_local_lang));
}

bool PathInfo::IsLocal(Language lang, bool allow_local_lang) const {
    // Judges the root alone; the editor redirect in Path is not considered.
    return !StartsWithHttps(GetRoot(lang, allow_local_lang));
}

std::string PathInfo::ToString() const {
    const std::string& root = prefix == main_project_folder
                                  ? BrumoSettings::settings().global_bundle_storage_path
                                  : prefix;
    return root + postfix;
}

std::string PathInfo::GetPlatformFolderName(engine::RuntimePlatform platform) {
    // Stays empty for a platform without a case, and the result is then just postfix_bundles.
    std::string name;
    switch (platform) {
        case engine::RuntimePlatform::OSXPlayer:
            name = osx_standalone_unified;
            break;
        case engine::RuntimePlatform::WindowsPlayer:
            name = windows_standalone_unified;
            break;
        case engine::RuntimePlatform::IPhonePlayer:
            name = ios_unified;
            break;
        case engine::RuntimePlatform::Android:
            name = android_unified;
            break;
        case engine::RuntimePlatform::LinuxPlayer:
            name = "LinuxPlayer";
            break;
    }
    return name + postfix_bundles;
}

int PathInfo::ClearOtherCachedVersions(const std::string& bundle, const std::string& version) {
    const auto slash = bundle.find_last_of('/');
    // Folders are dropped, "sounds/menu" becoming "menu", so bundles of the same name in different
    // folders are not told apart.
    const std::string file_name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    return engine::DownloadCache::ClearOtherCachedVersions(file_name, version);
}

}  // namespace Brumo
