#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "core/language.h"

namespace Brumo::SceneManagement {

// Points where the scene flow calls parts of the framework that come later or live in higher
// modules (the warning panels). A higher module sets its hook from its Register... function;
// without one the scene flow logs what it would have shown and goes on. Hooks are static state
// and are cleared by a static reset. Main thread only.
class SceneHooks {
public:
    SceneHooks() = delete;

    // Shows the no-connection warning panel above the fade. The loader calls it when neither the
    // target nor the first scene can be loaded.
    static void SetNoConnectionWarning(std::function<void()> show);
    static void ShowNoConnectionWarning();
    // Whether a panel hook is set.
    [[nodiscard]] static bool HasNoConnectionWarning();

    // The download message of the loadables step (the UI module's service message). `show` gets
    // the whole text each time it changes: on the first call it shows the message placed at the
    // lower centre with its text anchored upper-right, later calls only change the text. `hide`
    // hides it. Without a hook the step shows nothing.
    static void SetLoadingMessage(std::function<void(const std::string& text)> show,
                                  std::function<void()> hide);
    static void ShowLoadingMessage(const std::string& text);
    static void HideLoadingMessage();
    [[nodiscard]] static bool HasLoadingMessage();

    // The player's current language (localization sets it); None without a hook.
    static void SetCurrentLanguage(std::function<Language()> current);
    [[nodiscard]] static Language CurrentLanguage();
};

namespace detail {
// Scene-flow log lines in the SceneLoader category.
void Log(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
// A caught failure, logged as an exception with a short context.
void Exception(std::string_view context, const std::exception& e);
// Runs `call`, logging a failure with `context`; true when it did not fail.
bool Guard(std::string_view context, const std::function<void()>& call);
}  // namespace detail

}  // namespace Brumo::SceneManagement
