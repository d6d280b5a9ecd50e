#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/brumo_settings.h"
#include "core/language.h"
#include "core/safe_event.h"
#include "engine/io/audio_clip.h"
#include "localization/localization_storage.h"
#include "localization/localization_text.h"

namespace Brumo {

// The current text table and sound storage; string and sound lookup. Static; main thread only.
// Before InitLocalization has run there is no storage: GetLanguage() detects without saving,
// GetString answers the default (with the early error when text tables are on) and GetSound
// answers null with the early error.
class LocalizationManager {
public:
    using LocalizationText = Localization::LocalizationText;
    using LocalizationStorage = Localization::LocalizationStorage;

    LocalizationManager() = delete;

    static constexpr const char* earlyTryMessage =
        "Resources are still being analyzed. Everything should be ready during the transition "
        "from the initialization scene.";

    // The current table (null before the first one arrives) and storage (null before start-up).
    [[nodiscard]] static std::shared_ptr<LocalizationText> localization_text();
    static void set_localization_text(std::shared_ptr<LocalizationText> table);
    [[nodiscard]] static std::shared_ptr<LocalizationStorage> storage();
    static void set_storage(std::shared_ptr<LocalizationStorage> storage);
    // The current table's language, None without one.
    [[nodiscard]] static Language loaded_text_lang();

private:
    static void AddLanguageLoaded(EventAccessor<void(Language)>::Listener call);
    static void RemoveLanguageLoaded(const EventAccessor<void(Language)>::Listener& call);

public:
    // The storage's static language-loaded event.
    static constexpr EventAccessor<void(Language)> OnLanguageLoaded{&AddLanguageLoaded,
                                                                    &RemoveLanguageLoaded};

    // Keeps the storage and initialises it for `target` (None: the detected language).
    static void Initialize(std::shared_ptr<LocalizationStorage> storage_handler, Language target);
    // The storage's InitLanguage(lang); without a storage, the early error.
    static void SetLanguage(Language lang);
    [[nodiscard]] static Language GetLanguage();

    // Starts loading the table of `lang` (nothing with text tables off, or when the current
    // table already is that language's). In "InitScene" the load waits for the first
    // transition; elsewhere it starts at once.
    static void InitLanguageText(Language lang);
    // The loader's completion. A success becomes the current table when it is the newest
    // choice's (or the main language's while that choice fell back); a late answer never
    // replaces a newer choice. A failure logs "Text file for <name> not found !" and, for the
    // newest choice when it is not the main language, loads the main language's table; a fallback
    // never replaces the record of a newer choice.
    static void ResultLoadTextHandler(std::shared_ptr<LocalizationText> result, bool successfully,
                                      Language lang);

    [[nodiscard]] static std::string GetString(std::string_view key, std::string_view defValue);
    // GetString(key, "####"): a missing key is silent.
    [[nodiscard]] static std::string GetString(std::string_view key);
    // ".json", ".xml" or "" (none, Obsolete).
    [[nodiscard]] static std::string FileExtension(TextFormat format);

    // Adds a clip at run time to the language (`multilanguage`) or non-language sounds.
    static void AddSound(const std::shared_ptr<engine::AudioClip>& clip, bool multilanguage);
    // The current language's clip, else a non-language clip; names ignore letter case. A name
    // found nowhere: "Sound [<name>] not found!" and null.
    [[nodiscard]] static std::shared_ptr<engine::AudioClip> GetSound(std::string_view name);

private:
    // Starts the table load of `lang` unless it is the current table; leaves the choice alone.
    static void LoadText(Language lang);
};

}  // namespace Brumo
