#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "core/language.h"
#include "engine/input/device.h"
#include "engine/io/json_utility.h"

namespace Brumo {

// Where downloadable or local data lives: a prefix ("main" = the global storage root, another
// value = a root of its own, empty = a unique local path) and a postfix (the file name part after
// the language). Compared by value.
class PathInfo {
public:
    std::string prefix;
    std::string postfix;

    static constexpr const char* postfix_bundles = "Bundles";
    static constexpr const char* osx_standalone_unified = "StandaloneOSX";
    static constexpr const char* windows_standalone_unified = "StandaloneWindows";
    static constexpr const char* android_unified = "Android";
    static constexpr const char* ios_unified = "iOS";
    static constexpr const char* separator = "/";
    static constexpr const char* main_project_folder = "main";
    static constexpr std::uint32_t without_version_folder = 4294967295u;

    PathInfo() = default;
    PathInfo(std::string prefix_, std::string postfix_)
        : prefix(std::move(prefix_)), postfix(std::move(postfix_)) {}
    // Two literals are (prefix, postfix), never (postfix, unique).
    PathInfo(const char* prefix_, const char* postfix_) : prefix(prefix_), postfix(postfix_) {}
    // (postfix, unique): the prefix is empty when unique, "main" otherwise. Only a real bool
    // selects it, so PathInfo(some_string, "") stays (prefix, postfix).
    template <typename Bool, typename = std::enable_if_t<std::is_same_v<Bool, bool>>>
    PathInfo(std::string postfix_, Bool unique) : postfix(std::move(postfix_)) {
        SetUnique(unique);
    }

    void SetUnique(bool unique);
    [[nodiscard]] bool IsUnique() const;

    [[nodiscard]] std::string Path(Language lang) const;
    [[nodiscard]] std::string Path(Language lang, const std::string& platform,
                                   const std::string& version, bool allow_editor_redirect) const;
    [[nodiscard]] std::string Path(Language lang, const std::string& local_root,
                                   const std::string& platform, const std::string& version,
                                   bool allow_editor_redirect, bool allow_local_lang) const;
    // Null (nullopt) when local languages are allowed and the language is stored locally;
    // otherwise the resolved root: the global storage path for "main", else the prefix.
    [[nodiscard]] std::optional<std::string> GetRoot(Language lang, bool allow_local_lang) const;
    [[nodiscard]] std::string PathResource(Language lang, bool allow_local_lang,
                                           bool force_local) const;
    [[nodiscard]] std::optional<std::string> GetRootForResource(Language lang,
                                                                bool allow_local_lang,
                                                                bool force_local) const;
    [[nodiscard]] bool IsHttps(Language lang, bool allow_local_lang) const;
    [[nodiscard]] bool IsLocal(Language lang, bool allow_local_lang) const;
    [[nodiscard]] std::string ToString() const;
    // The platform's folder name followed by "Bundles" ("AndroidBundles").
    [[nodiscard]] static std::string GetPlatformFolderName(engine::RuntimePlatform platform);
    // Drops every cached version of the bundle's file name (the text after its last "/") other
    // than `version` from the download cache; answers how many versions went.
    static int ClearOtherCachedVersions(const std::string& bundle, const std::string& version);

    friend bool operator==(const PathInfo& a, const PathInfo& b) {
        return a.prefix == b.prefix && a.postfix == b.postfix;
    }
};
BRUMO_JSON_RECORD(PathInfo, prefix, postfix)

}  // namespace Brumo
