#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// The entries of a text table in file order, with an index by key that is kept up to date as
// entries are set or added, so a lookup costs one hash and a compare or two instead of a walk over
// the table. The index answers exactly what the walk in file order answers: the first entry of a
// repeated key. Entries are read-only once added (a changed key would bypass the index); replace
// the list to change them. Const members touch nothing shared, so readers may share a list.
class LocalTextList {
public:
    using value_type = LocalTextData;
    using const_iterator = std::vector<LocalTextData>::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    LocalTextList() = default;
    LocalTextList(std::vector<LocalTextData> entries);  // NOLINT: a list is its entries
    LocalTextList(std::initializer_list<LocalTextData> entries);
    LocalTextList& operator=(std::vector<LocalTextData> entries);
    LocalTextList& operator=(std::initializer_list<LocalTextData> entries);

    void push_back(LocalTextData entry);
    void clear();

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const { return entries_.end(); }
    [[nodiscard]] const LocalTextData& operator[](std::size_t i) const { return entries_[i]; }
    [[nodiscard]] const std::vector<LocalTextData>& entries() const { return entries_; }

    // The first entry whose key equals `key` (letter case counts), or null: through the index.
    [[nodiscard]] const LocalTextData* Find(std::string_view key) const;
    // The same by a walk in file order: the reference the index must agree with.
    [[nodiscard]] const LocalTextData* FindLinear(std::string_view key) const;

    friend bool operator==(const LocalTextList& a, const LocalTextList& b) {
        return a.entries_ == b.entries_;
    }
    friend bool operator==(const LocalTextList& a, const std::vector<LocalTextData>& b) {
        return a.entries_ == b;
    }

private:
    // One place of the open-addressing index: part of the key's hash (to skip most compares)
    // and the entry's position + 1 (0: free).
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0;
    };
    void Rebuild();
    // Indexes entries_[i] unless an earlier entry has its key.
    void Insert(std::size_t i, std::size_t hash);

    std::vector<LocalTextData> entries_;
    std::vector<Slot> slots_;  // a power of two long, at most half full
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
    // Indexed by key as it is filled (see LocalTextList).
    LocalTextList data;

    // The text of the first entry whose key equals `key` (letter case counts). With no such
    // entry: `defVal` when it is not empty; otherwise the error "Text with key '<key>'  does not
    // exist ." on the Localization log category and "####".
    [[nodiscard]] std::string Lookup(std::string_view key, std::string_view defVal) const;
    // The first entry whose key equals `key`, or null; logs nothing. Through the index.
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
