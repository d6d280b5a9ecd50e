#pragma once

#include <string_view>

namespace Brumo {

// Languages of the game, numbered as the engine numbers system languages, 0 = no language, with
// four additions from 50 on. The member name is significant: it names sound folders, CSV
// columns and (lower-cased) text file names. Localization's `Languages::Language` is this type.
enum class Language : int {
    None = 0,
    Arabic = 1,
    Basque = 2,
    Belarusian = 3,
    Bulgarian = 4,
    Catalan = 5,
    Chinese = 6,
    Czech = 7,
    Danish = 8,
    Dutch = 9,
    English = 10,
    Estonian = 11,
    Faroese = 12,
    Finnish = 13,
    French = 14,
    German = 15,
    Greek = 16,
    Hebrew = 17,
    Hungarian = 18,
    Icelandic = 19,
    Indonesian = 20,
    Italian = 21,
    Japanese = 22,
    Korean = 23,
    Latvian = 24,
    Lithuanian = 25,
    Norwegian = 26,
    Polish = 27,
    Portuguese = 28,
    Romanian = 29,
    Russian = 30,
    SerboCroatian = 31,
    Slovak = 32,
    Slovenian = 33,
    Spanish = 34,
    Swedish = 35,
    Thai = 36,
    Turkish = 37,
    Ukrainian = 38,
    Vietnamese = 39,
    Hindi = 50,
    Filipino = 51,
    Kazakh = 52,
    Taiwanese = 53,
};

// The member name ("English"), or "" for a value that is no member.
[[nodiscard]] std::string_view LanguageName(Language language);
// A member by name, ignoring letter case; false when none matches.
[[nodiscard]] bool ParseLanguage(std::string_view name, Language& out);

}  // namespace Brumo
