/*
 * Keeps replaceable callbacks in one static record, so the scene flow can show warnings and
 * messages or ask for the language without depending on the modules that do the work. Setters
 * overwrite the stored callback, and the matching calls run it through detail::Guard, which turns
 * a failure into a log entry. A missing callback leads to a warning, to nothing, or to a default
 * value, depending on the call.
 */
#include "scenes/scene_hooks.h"

#include <stdexcept>
#include <utility>

#include "core/brumo_debug.h"
#include "engine/core/guard.h"
#include "engine/core/static_reset.h"

namespace Brumo::SceneManagement {

namespace {

struct Hooks {
    std::function<void()> no_connection;
    std::function<void(const std::string&)> show_loading_message;
    std::function<void()> hide_loading_message;
    std::function<Language()> current_language;
};

Hooks& TheHooks() {
    static Hooks hooks;
    // The static makes the registration happen once, on first use. The reset assigns an empty
    // record in place, so references to it stay bound.
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { hooks = Hooks{}; });
    (void)registered;
    return hooks;
}

}  // namespace

void SceneHooks::SetNoConnectionWarning(std::function<void()> show) {
    TheHooks().no_connection = std::move(show);
}

void SceneHooks::ShowNoConnectionWarning() {
    const auto& show = TheHooks().no_connection;
    if (!show) {
        detail::Warning("No-connection warning panel is not available in this build.");
        return;
    }
    detail::Guard("No connection warning", show);
}

bool SceneHooks::HasNoConnectionWarning() { return static_cast<bool>(TheHooks().no_connection); }

void SceneHooks::SetLoadingMessage(std::function<void(const std::string& text)> show,
                                   std::function<void()> hide) {
    // Both halves are replaced together, so a show is not left paired with the hide of an earlier
    // owner.
    TheHooks().show_loading_message = std::move(show);
    TheHooks().hide_loading_message = std::move(hide);
}

void SceneHooks::ShowLoadingMessage(const std::string& text) {
    // Copied: a hook may replace the hooks while it runs.
    const auto show = TheHooks().show_loading_message;
    if (show) detail::Guard("Loading message", [&] { show(text); });
}

void SceneHooks::HideLoadingMessage() {
    // Copied for the same reason as in ShowLoadingMessage.
    const auto hide = TheHooks().hide_loading_message;
    if (hide) detail::Guard("Loading message", hide);
}

bool SceneHooks::HasLoadingMessage() { return static_cast<bool>(TheHooks().show_loading_message); }

void SceneHooks::SetCurrentLanguage(std::function<Language()> current) {
    TheHooks().current_language = std::move(current);
}

Language SceneHooks::CurrentLanguage() {
    const auto current = TheHooks().current_language;
    // Stays None when no hook is set and also when the hook fails before the assignment.
    Language language = Language::None;
    if (current) detail::Guard("Current language", [&] { language = current(); });
    return language;
}

namespace detail {

void Log(std::string_view message) { BrumoDebugExtensions::Log(BrumoDebug::SceneLoader, message); }
void Warning(std::string_view message) {
    BrumoDebugExtensions::Warning(BrumoDebug::SceneLoader, message);
}
void Error(std::string_view message) {
    BrumoDebugExtensions::Error(BrumoDebug::SceneLoader, message);
}
void Exception(std::string_view context, const std::exception& e) {
    BrumoDebugExtensions::Exception(BrumoDebug::SceneLoader, context, e);
}

// Callers such as HandleLoadable branch on the false result, so a failure has to end here and not
// travel on.
bool Guard(std::string_view context, const std::function<void()>& call) {
    return engine::Guarded(call, [context](const engine::CaughtError& error) {
        Exception(context, error.AsException());
    });
}

}  // namespace detail

}  // namespace Brumo::SceneManagement
