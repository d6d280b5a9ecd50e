/*
 * Chooses the game's language and passes switches on to LocalizationManager, which holds the
 * current language and raises the event that listeners are attached to here. The language lists
 * are read from BrumoSettings at each call and the saved choice lives in the preferences, so
 * nothing is cached. Detection goes from the saved choice to the device's language, then to a
 * related language and last to the main one. SaveSetting writes the value that DetectLanguage
 * reads back.
 */
#include "localization/languages.h"

#include <algorithm>
#include <string>

#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "core/next_frame_call.h"
#include "engine/core/text.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "localization/localization_manager.h"
#include "localization/localization_storage.h"

using Brumo::BrumoDebug;
using Brumo::BrumoDebugExtensions;
using Brumo::Language;

void Languages::AddLangChange(Brumo::EventAccessor<void(Language)>::Listener call) {
    Brumo::LocalizationManager::OnLanguageLoaded += std::move(call);
}

void Languages::RemoveLangChange(const Brumo::EventAccessor<void(Language)>::Listener& call) {
    Brumo::LocalizationManager::OnLanguageLoaded -= call;
}

const std::vector<Language>& Languages::available_languages() {
    return Brumo::BrumoSettings::settings().available_languages;
}

bool Languages::IsAvailable(Language lang) {
    const auto& list = available_languages();
    return std::find(list.begin(), list.end(), lang) != list.end();
}

bool Languages::IsLocalStorage(Language lang) { return IndexOfLocalStorage(lang) >= 0; }

int Languages::IndexOfLocalStorage(Language lang) {
    // None is turned away before the search, so it gives -1 even if the settings list contains it.
    if (lang == Language::None) return -1;
    const auto& list = Brumo::BrumoSettings::settings().localized_local_storage;
    const auto it = std::find(list.begin(), list.end(), lang);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Languages::SaveSetting(Language lang) {
    // The member's number is what gets stored, so renumbering the Language members would change
    // the meaning of choices already saved.
    engine::Prefs::SetInt(settings_lang_pref, static_cast<int>(lang));
    Brumo::NextFrameCall::SavePrefs();
}

void Languages::SetLanguage(Language lang) {
    BrumoDebugExtensions::Log(BrumoDebug::Localization,
                              "SetLanguage: " + std::string(Brumo::LanguageName(lang)));
    Brumo::LocalizationManager::SetLanguage(lang);
}

void Languages::SetLanguageByName(std::string_view lname) {
    for (Language lang : available_languages()) {
        if (Brumo::LanguageName(lang) == lname) {
            SetLanguage(lang);
            return;
        }
    }
}

Language Languages::GetLanguage() { return Brumo::LocalizationManager::GetLanguage(); }

std::string Languages::GetLanguageName() { return std::string(Brumo::LanguageName(GetLanguage())); }

Language Languages::GetMainLanguage() {
    const auto& list = available_languages();
    // With an empty list the result is English although IsAvailable(English) is false, so callers
    // cannot take the result to be a listed language.
    if (list.empty() || IsAvailable(Language::English)) return Language::English;
    return list.front();
}

Language Languages::GetNextLanguage() {
    const Language current = GetLanguage();
    const auto& list = available_languages();
    const auto it = std::find(list.begin(), list.end(), current);
    if (it == list.end()) return current;
    // With {English, French, German}, German leads back to English, and a list of one gives that
    // language again.
    return std::next(it) == list.end() ? list.front() : *std::next(it);
}

Language Languages::GetSystemLanguage() {
    const Language lang = GetOSLanguage();
    BrumoDebugExtensions::Log(BrumoDebug::Localization,
                              "Device language is " + std::string(Brumo::LanguageName(lang)));
    return lang;
}

Language Languages::GetOSLanguage() {
    // The headless device reports a name: an engine system language, or for a language the
    // engine does not know, the locale's display-language name (as Android gives it).
    const std::string name = FinlterNotSupported(engine::Application::systemLanguage());
    Language lang = Language::None;
    if (!Brumo::ParseLanguage(name, lang) || lang == Language::None) return Language::English;
    return lang;
}

Language Languages::DetectLanguage(bool checkAvailable) {
    const auto saved = static_cast<Language>(engine::Prefs::GetInt(settings_lang_pref, 0));
    // An absent preference reads as 0, which is None. A number that matches no listed language,
    // such as one since removed from the settings, fails the second test, and detection carries on
    // with the device.
    if (saved != Language::None && IsAvailable(saved)) return saved;
    Language lang = GetSystemLanguage();
    if (checkAvailable && !IsAvailable(lang)) {
        // A Ukrainian device with {English, Russian} gets Russian. With {English, French} the
        // substitute is not listed either, so GetMainLanguage gives English.
        lang = GetOverrideLanguage(lang);
        if (!IsAvailable(lang)) return GetMainLanguage();
    }
    return lang;
}

Language Languages::GetOverrideLanguage(Language target) {
    switch (target) {
        case Language::Belarusian:
        case Language::Latvian:
        case Language::Lithuanian:
        case Language::Ukrainian:
            return Language::Russian;
        default:
            return target;
    }
}

std::string Languages::FinlterNotSupported(std::string_view system_language) {
    if (engine::EqualsIgnoreCase(system_language, "Catalan")) return "Spanish";
    if (engine::EqualsIgnoreCase(system_language, "ChineseSimplified") ||
        engine::EqualsIgnoreCase(system_language, "ChineseTraditional")) {
        return "Chinese";
    }
    return std::string(system_language);
}

bool Languages::IsMuslim() {
    // This asks about the device, so the language chosen in the game does not affect the answer.
    switch (GetOSLanguage()) {
        case Language::Arabic:
        case Language::Indonesian:
        case Language::Turkish:
        case Language::Kazakh:
            return true;
        default:
            return false;
    }
}
