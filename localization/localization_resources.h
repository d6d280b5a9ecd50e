#pragma once

#include "localization/localization_storage.h"

namespace Brumo::Localization {

// The storage the game uses: sounds from the resource folder. Created with every clip of
// "Sounds/NonLanguage/"; a language's clips come from "Sounds/MultiLanguage/<Member>/" when it
// becomes current, replacing the previous language's. Main thread only.
class LocalizationResources final : public LocalizationStorage {
public:
    static constexpr const char* multilanguage_path = "Sounds/MultiLanguage/";
    static constexpr const char* nonlanguage_path = "Sounds/NonLanguage/";

    LocalizationResources();

    // InitLanguage(Languages::DetectLanguage(true)).
    void InitLanguage() override;
    // Nothing for the loaded language; an available one loads its sounds and becomes ready; an
    // unavailable one is logged ("Language are not available for project <name>") and the
    // current language is announced again.
    void InitLanguage(Language required_lang) override;
    void InitLanguageSounds(Language required_lang);
};

}  // namespace Brumo::Localization
