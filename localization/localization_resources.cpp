/*
 * Fills the storage's sound maps from the resource folders, the shared clips once at construction
 * and a language's clips at each change, then lets SetReadyLanguage start the text load and
 * announce the language.
 */
#include "localization/localization_resources.h"

#include <string>

#include "core/brumo_debug.h"
#include "engine/io/resources.h"
#include "localization/languages.h"

namespace Brumo::Localization {

LocalizationResources::LocalizationResources() {
    for (const auto& clip : engine::Resources::LoadAllAudioClips(nonlanguage_path)) {
        AddSound(clip, nonlanguage_sounds);
    }
}

void LocalizationResources::InitLanguage() { InitLanguage(Languages::DetectLanguage(true)); }

void LocalizationResources::InitLanguage(Language required_lang) {
    if (required_lang == loaded_lang) return;
    if (Languages::IsAvailable(required_lang)) {
        InitLanguageSounds(required_lang);
        return;
    }
    BrumoDebugExtensions::Error(
        BrumoDebug::Localization,
        "Language are not available for project " + std::string(LanguageName(required_lang)));
    // Not saved, as the current language did not change; with no language loaded yet this
    // announces nothing.
    SetReadyLanguage(loaded_lang, false);
}

void LocalizationResources::InitLanguageSounds(Language required_lang) {
    // Availability is not checked here; InitLanguage does that before it calls.
    language_sounds.clear();
    const std::string name(LanguageName(required_lang));
    auto clips = engine::Resources::LoadAllAudioClips(multilanguage_path + name + "/");
    BrumoDebugExtensions::Log(BrumoDebug::Localization, "Initialization resources for " + name);
    for (const auto& clip : clips) AddSound(clip, language_sounds);
    // Comes last so that listeners already find the new clips in language_sounds.
    SetReadyLanguage(required_lang, true);
}

}  // namespace Brumo::Localization
