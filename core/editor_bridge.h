#pragma once

#include <string>
#include <string_view>

#include "engine/core/delegate.h"
#include "engine/core/routine.h"
#include "engine/input/device.h"

namespace Brumo {

// The framework's hooks into the editor. In the running program there is no editor: every hook
// answers a fixed value, and the callers that get false do the work themselves.
class EditorBridge {
public:
    EditorBridge() = delete;

    [[nodiscard]] static bool isEditor() { return false; }
    [[nodiscard]] static bool isPlaying() { return true; }

    [[nodiscard]] static bool GetBoolEditorPrefs(std::string_view key, bool defValue);
    // False: the caller runs the action itself.
    static bool DelayCallIfNotPlaying(const engine::Action& action);
    // False: the caller starts the routine itself.
    static bool StartCoroutineIfNotPlaying(const engine::RoutinePtr& routine);
    static bool DisplayDialog(std::string_view title, std::string_view message, std::string_view ok,
                              std::string_view cancel);

    template <typename T>
    [[nodiscard]] static T* LoadAssetAtPathOrFindType(std::string_view path) {
        (void)path;
        return nullptr;
    }
    template <typename T>
    static void SaveAsset(const T& asset, std::string_view path) {
        (void)asset;
        (void)path;
    }

    // The platform the program runs on.
    [[nodiscard]] static engine::RuntimePlatform GetTargetPlatform();
    // The application identifier (package name); the same on every platform of one build.
    [[nodiscard]] static std::string GetApplicationBundle(engine::RuntimePlatform platform);

    template <typename T>
    [[nodiscard]] static T* TryReplaceScriptLinkInAsset(std::string_view path,
                                                        std::string_view scriptInfo) {
        (void)path;
        (void)scriptInfo;
        return nullptr;
    }
};

}  // namespace Brumo
