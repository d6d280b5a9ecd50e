/*
 * Keeps the current text table and sound storage in one static record and answers lookups from
 * them. A language change runs through SetLanguage to the storage, which calls back into
 * InitLanguageText; LoadText then starts a LoadableLangText whose outcome reaches
 * ResultLoadTextHandler. Loads may finish late or out of order, so the record also holds the
 * newest choice, and the handler accepts a table only if it fits that choice. Lookups made before
 * a storage or table exists give a default or null instead of failing.
 */
#include "localization/localization_manager.h"

#include <string>
#include <utility>

#include "core/brumo_debug.h"
#include "engine/core/static_reset.h"
#include "localization/languages.h"
#include "localization/loadable_lang_text.h"

namespace Brumo {

namespace {

struct State {
    std::shared_ptr<Localization::LocalizationText> text;
    std::shared_ptr<Localization::LocalizationStorage> storage;
    // The newest language choice: only its table may become current, or the main language's
    // while that choice is known to have no table.
    Language chosen_text_lang = Language::None;
    // True from the moment the newest choice failed until another choice is made or its own table
    // arrives.
    bool main_fallback = false;
};

State& S() {
    static State state;
    // The reset assigns a fresh State in place, so a reference such as the one held in
    // ResultLoadTextHandler stays valid.
    static const bool reset = engine::StaticReset::Register(engine::StaticReset::Layer::Framework,
                                                            [] { state = State{}; });
    (void)reset;
    return state;
}

std::string Name(Language lang) { return std::string(LanguageName(lang)); }

}  // namespace

std::shared_ptr<Localization::LocalizationText> LocalizationManager::localization_text() {
    return S().text;
}

void LocalizationManager::set_localization_text(std::shared_ptr<LocalizationText> table) {
    S().text = std::move(table);
}

std::shared_ptr<Localization::LocalizationStorage> LocalizationManager::storage() {
    return S().storage;
}

void LocalizationManager::set_storage(std::shared_ptr<LocalizationStorage> storage) {
    S().storage = std::move(storage);
}

Language LocalizationManager::loaded_text_lang() {
    return S().text ? S().text->loaded_lang : Language::None;
}

void LocalizationManager::AddLanguageLoaded(EventAccessor<void(Language)>::Listener call) {
    LocalizationStorage::OnLanguageLoaded() += std::move(call);
}

void LocalizationManager::RemoveLanguageLoaded(
    const EventAccessor<void(Language)>::Listener& call) {
    LocalizationStorage::OnLanguageLoaded() -= call;
}

void LocalizationManager::Initialize(std::shared_ptr<LocalizationStorage> storage_handler,
                                     Language target) {
    S().storage = std::move(storage_handler);
    // A null handler clears the storage and starts nothing.
    if (!S().storage) return;
    // Held for the call: a listener may replace the storage meanwhile.
    const auto storage = S().storage;
    if (target != Language::None) {
        storage->InitLanguage(target);
    } else {
        storage->InitLanguage();
    }
}

void LocalizationManager::SetLanguage(Language lang) {
    const auto storage = S().storage;
    if (!storage) {
        BrumoDebugExtensions::Error(
            BrumoDebug::Localization,
            "You try to set the language [" + Name(lang) + "] early. " + earlyTryMessage);
        return;
    }
    storage->InitLanguage(lang);
}

Language LocalizationManager::GetLanguage() {
    return S().storage ? S().storage->GetLoadedLang() : Languages::DetectLanguage(false);
}

void LocalizationManager::InitLanguageText(Language lang) {
    if (BrumoSettings::settings().locale_text_format == TextFormat::none) return;
    // Recorded even when LoadText finds nothing to do. With English current, choosing German and
    // then English again starts no second English load, but the German table arriving later no
    // longer matches the choice and is dropped.
    S().chosen_text_lang = lang;
    S().main_fallback = false;
    LoadText(lang);
}

void LocalizationManager::LoadText(Language lang) {
    const TextFormat format = BrumoSettings::settings().locale_text_format;
    // This also serves the fallback: if the main language's table is already current, it simply
    // stays.
    if (S().text && S().text->loaded_lang == lang) return;
    auto loadable = Localization::LoadableLangText::Create(
        BrumoSettings::settings().localized_text_path, format, &ResultLoadTextHandler, lang);
    loadable->LoadOnZeroScene();
}

void LocalizationManager::ResultLoadTextHandler(std::shared_ptr<LocalizationText> result,
                                                bool successfully, Language lang) {
    State& s = S();
    const Language main = Languages::GetMainLanguage();
    if (successfully && result) {
        // Say French was chosen and failed, and the main language is English: main_fallback is set
        // and the English table is accepted. If German is chosen before it arrives,
        // InitLanguageText clears the flag and the English table is dropped. With no choice
        // recorded, a table of any language is accepted.
        const bool wanted = s.chosen_text_lang == Language::None || lang == s.chosen_text_lang ||
                            (s.main_fallback && lang == main);
        if (!wanted) {
            BrumoDebugExtensions::Log(BrumoDebug::Localization,
                                      "Text for " + Name(lang) + " arrived after a newer choice");
            return;
        }
        // The choice's own table ends a fallback that was started for it.
        if (lang == s.chosen_text_lang) s.main_fallback = false;
        // LoadText and loaded_text_lang go by this mark, so it is set before the table becomes
        // current.
        result->loaded_lang = lang;
        s.text = std::move(result);
        return;
    }
    // Only the newest choice falls back: an older choice failing late must not undo it.
    const bool newest = s.chosen_text_lang == Language::None || lang == s.chosen_text_lang;
    // The test against main ends the chain: a missing main table is not asked for again from here.
    if (newest && lang != main) {
        // Set before the load starts, so the flag is in place however soon the main table arrives.
        s.main_fallback = true;
        LoadText(main);
    }
    BrumoDebugExtensions::Warning(BrumoDebug::Localization,
                                  "Text file for " + Name(lang) + " not found !");
}

std::string LocalizationManager::GetString(std::string_view key, std::string_view defValue) {
    if (S().text) return S().text->Lookup(key, defValue);
    // With text tables off, the default is the normal answer and no error is logged.
    if (BrumoSettings::settings().locale_text_format != TextFormat::none) {
        BrumoDebugExtensions::Error(
            BrumoDebug::Localization,
            "You try to get the string [" + std::string(key) + "] early. " + earlyTryMessage);
    }
    return std::string(defValue);
}

std::string LocalizationManager::GetString(std::string_view key) {
    return GetString(key, LocalizationText::empty);
}

std::string LocalizationManager::FileExtension(TextFormat format) {
    switch (format) {
        case TextFormat::JsonSingleRoot:
        case TextFormat::JsonSeveralRoot:
            return ".json";
        case TextFormat::XmlSingleRoot:
        case TextFormat::XmlSeveralRoot:
            return ".xml";
        // A new format needs its own case, or LoadableLangText asks for an address without an
        // extension.
        default:
            return "";
    }
}

void LocalizationManager::AddSound(const std::shared_ptr<engine::AudioClip>& clip,
                                   bool multilanguage) {
    if (!clip) {
        BrumoDebugExtensions::Error(BrumoDebug::Localization, "You try to add the NULL AudioClip");
        return;
    }
    const auto storage = S().storage;
    if (!storage) {
        BrumoDebugExtensions::Error(
            BrumoDebug::Localization,
            "You try to add the AudioClip [" + clip->name() + "] early. " + earlyTryMessage);
        return;
    }
    // The storage's own map is passed by reference; a clip whose lower-cased name is already in it
    // is logged and not added.
    storage->AddSound(clip, multilanguage ? storage->language_sounds : storage->nonlanguage_sounds);
}

std::shared_ptr<engine::AudioClip> LocalizationManager::GetSound(std::string_view name) {
    const auto storage = S().storage;
    if (!storage) {
        BrumoDebugExtensions::Error(
            BrumoDebug::Localization,
            "You try to get the AudioClip [" + std::string(name) + "] early. " + earlyTryMessage);
        return nullptr;
    }
    std::shared_ptr<engine::AudioClip> clip;
    if (storage->TryGetSoundLang(name, clip)) return clip;
    if (storage->TryGetSoundNonLang(name, clip)) return clip;
    BrumoDebugExtensions::Error(BrumoDebug::Localization,
                                "Sound [" + std::string(name) + "] not found!");
    return nullptr;
}

}  // namespace Brumo
