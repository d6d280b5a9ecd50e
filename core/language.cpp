/*
 * Translates between language values and their names through one table, which both directions scan
 * from the top. Name lookup ignores the case of ASCII letters.
 */
#include "core/language.h"

#include <array>
#include <utility>

namespace Brumo {

namespace {
// The size must equal the number of rows. Too many rows do not compile; too few leave
// value-initialised pairs of None and "", and ParseLanguage would then accept an empty name as
// None.
constexpr std::array<std::pair<Language, std::string_view>, 44> kNames = {{
    {Language::None, "None"},
    {Language::Arabic, "Arabic"},
    {Language::Basque, "Basque"},
    {Language::Belarusian, "Belarusian"},
    {Language::Bulgarian, "Bulgarian"},
    {Language::Catalan, "Catalan"},
    {Language::Chinese, "Chinese"},
    {Language::Czech, "Czech"},
    {Language::Danish, "Danish"},
    {Language::Dutch, "Dutch"},
    {Language::English, "English"},
    {Language::Estonian, "Estonian"},
    {Language::Faroese, "Faroese"},
    {Language::Finnish, "Finnish"},
    {Language::French, "French"},
    {Language::German, "German"},
    {Language::Greek, "Greek"},
    {Language::Hebrew, "Hebrew"},
    {Language::Hungarian, "Hungarian"},
    {Language::Icelandic, "Icelandic"},
    {Language::Indonesian, "Indonesian"},
    {Language::Italian, "Italian"},
    {Language::Japanese, "Japanese"},
    {Language::Korean, "Korean"},
    {Language::Latvian, "Latvian"},
    {Language::Lithuanian, "Lithuanian"},
    {Language::Norwegian, "Norwegian"},
    {Language::Polish, "Polish"},
    {Language::Portuguese, "Portuguese"},
    {Language::Romanian, "Romanian"},
    {Language::Russian, "Russian"},
    {Language::SerboCroatian, "SerboCroatian"},
    {Language::Slovak, "Slovak"},
    {Language::Slovenian, "Slovenian"},
    {Language::Spanish, "Spanish"},
    {Language::Swedish, "Swedish"},
    {Language::Thai, "Thai"},
    {Language::Turkish, "Turkish"},
    {Language::Ukrainian, "Ukrainian"},
    {Language::Vietnamese, "Vietnamese"},
    {Language::Hindi, "Hindi"},
    {Language::Filipino, "Filipino"},
    {Language::Kazakh, "Kazakh"},
    {Language::Taiwanese, "Taiwanese"},
}};

// Folds only A to Z, whatever the locale: 'N' - 'A' + 'a' gives 'n', so "ENGLISH" equals
// "English". Other bytes must match exactly.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Equal lengths let one index serve both views below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
}  // namespace

std::string_view LanguageName(Language language) {
    for (const auto& [value, name] : kNames) {
        if (value == language) return name;
    }
    // Reached for numbers in the gaps, such as 45, between Vietnamese (39) and Hindi (50). Views
    // returned here point at literals and stay valid for the whole run.
    return "";
}

// On false `out` keeps its old value. True does not imply a real language, since "none" matches
// Language::None.
bool ParseLanguage(std::string_view name, Language& out) {
    for (const auto& [value, member] : kNames) {
        if (EqualIgnoringCase(member, name)) {
            out = value;
            return true;
        }
    }
    return false;
}

}  // namespace Brumo
