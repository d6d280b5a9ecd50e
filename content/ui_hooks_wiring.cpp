/*
 * Installs two captureless lambdas that hold no language or text of their own: each call goes
 * straight to the localization module.
 */
#include "content/ui_hooks_wiring.h"

#include <string>
#include <string_view>

#include "localization/languages.h"
#include "localization/localization_manager.h"
#include "ui/ui_hooks.h"

namespace content {

void WireUiHooks() {
    Brumo::UiHooks::SetCurrentLanguage([] { return Languages::GetLanguage(); });
    Brumo::UiHooks::SetGetString([](std::string_view key, std::string_view def) {
        return Brumo::LocalizationManager::GetString(key, def);
    });
}

}  // namespace content
