#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/language.h"
#include "core/safe_event.h"

// The project's languages: the list from the settings, detection from the device, the saved
// choice ("CurrentLanguage") and switching. Static; main thread only. Several panels pick their
// texts with GetLanguage() rather than from the text tables.
class Languages {
public:
    using Language = Brumo::Language;

    Languages() = delete;

    // The preference key of the saved language (int, 0 = None).
    static constexpr const char* settings_lang_pref = "CurrentLanguage";

private:
    static void AddLangChange(Brumo::EventAccessor<void(Language)>::Listener call);
    static void RemoveLangChange(const Brumo::EventAccessor<void(Language)>::Listener& call);

public:
    // Forwards to the storage's language-loaded event.
    static constexpr Brumo::EventAccessor<void(Language)> OnLangChange{&AddLangChange,
                                                                       &RemoveLangChange};

    // The settings' available_languages, in display order.
    [[nodiscard]] static const std::vector<Language>& available_languages();
    [[nodiscard]] static bool IsAvailable(Language lang);
    [[nodiscard]] static bool IsLocalStorage(Language lang);
    // -1 for None; otherwise the index in the settings' localized_local_storage, or -1.
    [[nodiscard]] static int IndexOfLocalStorage(Language lang);

    // Stores the language and saves the preference store on the next frame.
    static void SaveSetting(Language lang);
    // Logs "SetLanguage: <name>" and hands over to LocalizationManager::SetLanguage.
    static void SetLanguage(Language lang);
    // The first available language whose member name equals `lname` exactly; no match does
    // nothing.
    static void SetLanguageByName(std::string_view lname);

    [[nodiscard]] static Language GetLanguage();
    [[nodiscard]] static std::string GetLanguageName();
    // English when the list is empty or holds English; otherwise the first available language.
    [[nodiscard]] static Language GetMainLanguage();
    // The available language after the current one, wrapping; the current one when unlisted.
    [[nodiscard]] static Language GetNextLanguage();
    // GetOSLanguage(), logged as "Device language is <name>".
    [[nodiscard]] static Language GetSystemLanguage();
    // The device language: the engine's system language name (the headless back end's
    // setting), with Catalan read as Spanish and both Chinese forms as Chinese. A name the
    // engine does not know is taken as a locale's display-language name ("Hindi") and matched
    // against the members ignoring case; no match gives English.
    [[nodiscard]] static Language GetOSLanguage();
    // The saved language when it is still available; otherwise the device language, which with
    // `checkAvailable` is mapped to Russian for Belarusian, Latvian, Lithuanian and Ukrainian,
    // and to GetMainLanguage() when still unavailable.
    [[nodiscard]] static Language DetectLanguage(bool checkAvailable);
    // Russian for Belarusian, Latvian, Lithuanian and Ukrainian; `target` otherwise.
    [[nodiscard]] static Language GetOverrideLanguage(Language target);
    // On engine system-language names: Catalan becomes Spanish, ChineseSimplified and
    // ChineseTraditional become Chinese; any other name is returned unchanged.
    [[nodiscard]] static std::string FinlterNotSupported(std::string_view system_language);
    // The device language is Arabic, Indonesian, Turkish or Kazakh.
    [[nodiscard]] static bool IsMuslim();
};

namespace Brumo {
using ::Languages;
}  // namespace Brumo
