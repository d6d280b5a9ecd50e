/*
 * Holds what sound storages have in common: maps keyed by lower-cased clip name, and the step that
 * makes a language current. A subclass fills language_sounds and then calls SetReadyLanguage,
 * which passes the language to LocalizationManager for its text and after that to the listeners.
 * The event is static, so listeners stay attached when the storage is replaced.
 */
#include "localization/localization_storage.h"

#include <stdexcept>

#include "core/brumo_debug.h"
#include "engine/core/static_reset.h"
#include "engine/core/text.h"
#include "localization/languages.h"
#include "localization/localization_manager.h"

namespace Brumo::Localization {

std::string LowerSoundName(std::string_view name) { return engine::ToLower(name); }

SafeEvent<void(Language)>& LocalizationStorage::OnLanguageLoaded() {
    static SafeEvent<void(Language)> event;
    static const bool reset =
        engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] { event.Clear(); });
    (void)reset;
    return event;
}

Language LocalizationStorage::GetLoadedLang() const {
    return loaded_lang != Language::None ? loaded_lang : Languages::DetectLanguage(false);
}

void LocalizationStorage::SetReadyLanguage(Language lang, bool save) {
    // Set first, so GetLoadedLang already gives the new language during the text load and to
    // listeners.
    loaded_lang = lang;
    if (lang == Language::None) return;
    LocalizationManager::InitLanguageText(lang);
    if (save) Languages::SaveSetting(lang);
    // The text load was only started above, so a listener cannot count on the new table being
    // current yet.
    OnLanguageLoaded().Invoke(lang);
}

void LocalizationStorage::AddSound(const std::shared_ptr<engine::AudioClip>& clip, SoundMap& map) {
    if (!clip) return;
    std::string key = LowerSoundName(clip->name());
    try {
        // The first clip keeps the key: after Click, a clip named click is refused. The throw
        // stays inside this function and only feeds the log line.
        if (map.count(key) != 0) {
            throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                        key);
        }
        map.emplace(std::move(key), clip);
    } catch (const std::exception& e) {
        BrumoDebugExtensions::Exception(BrumoDebug::Localization,
                                        "Can't add sound [" + clip->name() + "]", e);
    }
}

bool LocalizationStorage::TryGetSoundLang(std::string_view name,
                                          std::shared_ptr<engine::AudioClip>& clip) const {
    // On a miss clip is left untouched.
    const auto it = language_sounds.find(LowerSoundName(name));
    if (it == language_sounds.end()) return false;
    clip = it->second;
    return true;
}

bool LocalizationStorage::TryGetSoundNonLang(std::string_view name,
                                             std::shared_ptr<engine::AudioClip>& clip) const {
    if (nonlanguage_sounds.empty()) {
        clip = nullptr;
        return true;
    }
    const auto it = nonlanguage_sounds.find(LowerSoundName(name));
    if (it == nonlanguage_sounds.end()) return false;
    clip = it->second;
    return true;
}

}  // namespace Brumo::Localization
