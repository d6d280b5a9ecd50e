#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/language.h"
#include "core/safe_event.h"
#include "engine/io/audio_clip.h"

namespace Brumo::Localization {

using SoundMap = std::unordered_map<std::string, std::shared_ptr<engine::AudioClip>>;

// Per-language sounds, the loaded language and the language-loaded event. Sounds are keyed by
// their lower-cased names, so lookups ignore letter case. Main thread only.
class LocalizationStorage {
public:
    LocalizationStorage() = default;
    virtual ~LocalizationStorage() = default;
    LocalizationStorage(const LocalizationStorage&) = delete;
    LocalizationStorage& operator=(const LocalizationStorage&) = delete;

    // Raised with the language each time one becomes ready (and again for the current one after
    // a refused switch). Static: it outlives any one storage; reset between tests.
    [[nodiscard]] static SafeEvent<void(Language)>& OnLanguageLoaded();

    virtual void InitLanguage() = 0;
    virtual void InitLanguage(Language required_lang) = 0;

    // loaded_lang, or the detected language (without saving) while none is loaded.
    [[nodiscard]] Language GetLoadedLang() const;
    [[nodiscard]] bool IsLanguageReady() const { return loaded_lang != Language::None; }
    // Makes `lang` the loaded language; for a real language starts its text table, saves it
    // when `save`, and raises OnLanguageLoaded.
    void SetReadyLanguage(Language lang, bool save);

    // Adds under the lower-cased name; a name already present keeps the first clip and reports
    // "Can't add sound [<name>]". A null clip is ignored.
    void AddSound(const std::shared_ptr<engine::AudioClip>& clip, SoundMap& map);
    [[nodiscard]] bool TryGetSoundLang(std::string_view name,
                                       std::shared_ptr<engine::AudioClip>& clip) const;
    // With no non-language sounds at all: success and no clip.
    [[nodiscard]] bool TryGetSoundNonLang(std::string_view name,
                                          std::shared_ptr<engine::AudioClip>& clip) const;

    SoundMap language_sounds;
    SoundMap nonlanguage_sounds;
    Language loaded_lang = Language::None;
};

// Lower-cased copy (ASCII letters), the key form of sound names.
[[nodiscard]] std::string LowerSoundName(std::string_view name);

}  // namespace Brumo::Localization
