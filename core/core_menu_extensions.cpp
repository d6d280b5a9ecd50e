/*
 * Puts core state behind hidden-menu toggles: RegisterCoreHiddenMenuExtensions() hands over
 * function pointers, and a toggle is added, with its state read at that moment, when one of them
 * is called with a menu parent.
 */
#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "core/hidden_menu_extensions.h"

namespace Brumo {

void BrumoSettings::AddUnlockProgressToHiddenMenu(Utility::IHiddenMenuParent& parent) {
    parent.AddToggle("Unlock progress", isUnlockedProgress,
                     [](bool on) { BrumoSettings::isUnlockedProgress = on; });
}

void BrumoDebugExtensions::AddDebugToggleToHiddenMenu(Utility::IHiddenMenuParent& parent) {
    // The Game entry alone decides the shown state, while switching writes the whole array, so
    // entries that were set individually are overwritten.
    const bool forced_on = debugMode[static_cast<int>(BrumoDebug::Game)] == 1;
    parent.AddToggle("Debug Brumo", forced_on, [](bool on) {
        // Off means "back to the defaults", not "forced off", so the settings and the build
        // decide again.
        for (auto& mode : BrumoDebugExtensions::debugMode) mode = on ? 1 : 0;
    });
}

void RegisterCoreHiddenMenuExtensions() {
    using Utility::HiddenMenuExtension;
    Utility::HiddenMenuExtensions::Register(
        "Brumo::BrumoDebugExtensions.AddDebugToggleToHiddenMenu", HiddenMenuExtension::Utility, 100,
        &BrumoDebugExtensions::AddDebugToggleToHiddenMenu);
    Utility::HiddenMenuExtensions::Register("Brumo::BrumoSettings.AddUnlockProgressToHiddenMenu",
                                            HiddenMenuExtension::Utility, 0,
                                            &BrumoSettings::AddUnlockProgressToHiddenMenu);
}

}  // namespace Brumo
