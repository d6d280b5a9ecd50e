#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/brumo_settings.h"
#include "core/language.h"

namespace Brumo::Localization {

// One entry of a text table.
struct LocalTextData {
    std::string key;
    std::string text;
    friend bool operator==(const LocalTextData&, const LocalTextData&) = default;
};

// The text table of one language: entries in file order, read from one of the file forms of
// `TextFormat`. A plain value; parsing and lookups touch no shared state apart from the log, so
// any thread may call them.
//
// File forms read by TryParse (both JSON forms read alike, and both XML forms):
// - JSON: {"data": [{"key": "...", "text": "..."}, ...]}. Other members are ignored at any level;
//   a missing or null "key" / "text" is the empty text; a "data" given twice counts the last time,
//   a "key" or "text" given twice in one entry too. Not JSON, not an object, no "data" array, an
//   entry that is no object or a "key" / "text" that is no string: a failed parse.
// - XML: <LocalizationText><data><String key="..." text="..."/>...</data></LocalizationText>.
//   Other elements and attributes are ignored, only the first <data> is read, a missing attribute
//   is the empty text. Malformed XML (several top-level elements and a repeated "key" or "text"
//   attribute included), another root or no <data>: a failed parse.
// - Obsolete (CSV): CSVReader's rows; the header must name the columns "Keys" and `lang_key`;
//   each row with cells in both gives an entry: key and text are those cells as written, trimmed
//   of blanks (a cell "007" stays "007"). No rows, or no such column: a failed parse.
// - none: a failed parse.
// Bounds: a text over kMaxContentBytes or JSON nested deeper than kMaxJsonDepth is refused; the
// CSV and XML readers are linear in the input and never recurse on its nesting.
class LocalizationText {
public:
    // The text returned for a missing key.
    static constexpr std::string_view empty = "####";
    static constexpr std::size_t kMaxContentBytes = 16u * 1024u * 1024u;
    static constexpr int kMaxJsonDepth = 64;

    // The language it was loaded for; TryParse leaves it None (the loader sets it).
    Language loaded_lang = Language::None;
    std::vector<LocalTextData> data;

    // The text of the first entry whose key equals `key` (letter case counts). With no such
    // entry: `defVal` when it is not empty; otherwise the error "Text with key '<key>'  does not
    // exist ." on the Localization log category and "####".
    [[nodiscard]] std::string Lookup(std::string_view key, std::string_view defVal) const;
    // The first entry whose key equals `key`, or null; logs nothing.
    [[nodiscard]] const LocalTextData* Find(std::string_view key) const;

    // Parses `content` in `format`; `lang_key` is the member name of the language (the CSV
    // column, and named in the log). True: `result` is replaced by the table. False: the reason
    // is logged as an error on the Localization log category and `result` is left as it was.
    // Never throws.
    static bool TryParse(std::string_view content, TextFormat format, LocalizationText& result,
                         std::string_view lang_key);
};

// The member name of a text format ("JsonSingleRoot"), or "" for a value that is no member.
[[nodiscard]] std::string_view TextFormatName(TextFormat format);

}  // namespace Brumo::Localization
