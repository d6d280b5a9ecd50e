#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/language.h"

namespace Brumo {

// Where the panels reach localization, which sits above the UI module: the player's current
// language and the text tables. The game build sets both; without them the language is None
// (the panels' fixed texts fall back to English) and a text lookup answers its default. Static
// state, cleared by a static reset. Main thread only.
class UiHooks {
public:
    UiHooks() = delete;
    static void SetCurrentLanguage(std::function<Language()> current);
    [[nodiscard]] static Language CurrentLanguage();
    static void SetGetString(
        std::function<std::string(std::string_view key, std::string_view defValue)> lookup);
    [[nodiscard]] static std::string GetString(std::string_view key, std::string_view defValue);
};

}  // namespace Brumo
