// The framework's component classes by name, and the older names that scenes and templates made
// with earlier versions of the framework still use. Registered here because this is the lowest
// module that sees every class those names stand for (the UI toolkit, the scene flow, the
// settings and the localized components).

#include "core/brumo_settings.h"
#include "core/editor_brumo_settings.h"
#include "engine/core/component_registry.h"
#include "localization/language_components.h"
#include "scenes/service_fade.h"
#include "ui/canvas_blocker.h"
#include "ui/dialogue_panel.h"
#include "ui/screen_geometry.h"
#include "ui/service_message.h"
#include "ui/small_components.h"
#include "ui/warning_panel.h"

namespace Brumo::Localization {

void RegisterLocalizationComponents() {
    namespace R = engine::ComponentRegistry;
    // The classes under their own names.
    R::Register<Alignment>("Alignment");
    R::Register<CanvasBlocker>("CanvasBlocker");
    R::Register<DialoguePanel>("DialoguePanel");
    R::Register<PausePanel>("PausePanel");
    R::Register<QuitMenu>("QuitMenu");
    R::Register<PointerClickHandler>("PointerClickHandler");
    R::Register<SmartAspectRatio>("SmartAspectRatio");
    R::Register<ServiceMessage>("ServiceMessage");
    R::Register<WarningPanel>("WarningPanel");
    R::Register<SceneManagement::ServiceFade>("ServiceFade");
    R::Register<LanguageTextKey>("LanguageTextKey");
    R::Register<LanguageText>("LanguageText");
    R::Register<LangButton>("LangButton");
    R::Register<LangToggle>("LangToggle");
    R::Register<SlidingPanel>("SlidingPanel");
    R::RegisterRecord("EditorBrumoSettingsData");
    R::RegisterRecord("BrumoSettingsData");

    // The older names: each stands for the class it was a bare subclass of.
    struct Older {
        const char* name;
        const char* target;
        bool deprecated;
    };
    static constexpr Older kOlder[] = {
        {"Brumo.Linker.Alignment", "Alignment", true},
        {"Brumo.Linker.CanvasBlocker", "CanvasBlocker", true},
        {"Brumo.Linker.DialoguePanel", "DialoguePanel", true},
        {"Brumo.Linker.SettingsPanel", "DialoguePanel", true},
        {"Brumo.Linker.PausePanel", "PausePanel", true},
        {"Brumo.Linker.QuitMenu", "QuitMenu", true},
        {"Brumo.Linker.PointerClickHandler", "PointerClickHandler", true},
        {"Brumo.Linker.LanguageTextKey", "LanguageTextKey", true},
        {"Brumo.Linker.SlidingPanel", "SlidingPanel", true},
        {"Brumo.Linker.SmartAspectRatio", "SmartAspectRatio", true},
        {"Brumo.Linker.ServiceMessage", "ServiceMessage", false},
        {"Brumo.Linker.WarningPanel", "WarningPanel", false},
        {"Brumo.Linker.ServiceFade", "ServiceFade", false},
        {"Brumo.Linker.EditorBrumoSettingsData", "EditorBrumoSettingsData", false},
        {"Brumo.Linker.ProjectSettingsContainer", "BrumoSettingsData", false},
    };
    for (const Older& older : kOlder) R::RegisterAlias(older.name, older.target, older.deprecated);
}

}  // namespace Brumo::Localization
