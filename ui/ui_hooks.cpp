/*
 * Holds two replaceable callbacks in one function-local state and forwards language and text
 * queries to them. Queries prepare their fallback before calling, so an unset hook simply returns
 * it.
 */
#include "ui/ui_hooks.h"

#include "engine/core/guard.h"
#include "ui/ui_static_reset.h"

namespace Brumo {

namespace {

struct Hooks {
    std::function<Language()> language;
    std::function<std::string(std::string_view, std::string_view)> lookup;
};

Hooks& TheHooks() {
    static Hooks hooks;
    // Runs once, on first access, so the reset hook is registered a single time and empties both
    // callbacks together.
    static const bool registered = detail::RegisterUiReset([] { hooks = Hooks{}; });
    (void)registered;
    return hooks;
}

}  // namespace

void UiHooks::SetCurrentLanguage(std::function<Language()> current) {
    TheHooks().language = std::move(current);
}

Language UiHooks::CurrentLanguage() {
    Language language = Language::None;
    if (const auto& hook = TheHooks().language) {
        engine::Guarded("UiHooks language", [&] { language = hook(); });
    }
    return language;
}

void UiHooks::SetGetString(
    std::function<std::string(std::string_view key, std::string_view defValue)> lookup) {
    TheHooks().lookup = std::move(lookup);
}

std::string UiHooks::GetString(std::string_view key, std::string_view defValue) {
    // Copied first: a hook that throws before the assignment leaves the default text in place.
    std::string text(defValue);
    if (const auto& hook = TheHooks().lookup) {
        engine::Guarded("UiHooks text", [&] { text = hook(key, defValue); });
    }
    return text;
}

}  // namespace Brumo
