/*
 * Turns the raw text of a localization table into key and text entries, then answers lookups by
 * key. TryParse checks the size and hands the content to the JSON, XML or CSV reader its format
 * selects; the reader appends to a local vector and, when it refuses the content, leaves a reason
 * for the log. Only after a full success is that vector moved into a LocalTextList, whose
 * assignment builds a hash index, and then into the caller's result, so a failed read leaves the
 * old table in place. Lookup and Find go through that index, so every change to the entries has to
 * rebuild or extend it.
 */
#include "localization/localization_text.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "core/brumo_debug.h"
#include "localization/csv_records.h"

// Sections: lookup; JSON form (a SAX reader, so no document tree is built and nesting is
// bounded); XML form; CSV form; TryParse.

namespace Brumo::Localization {

namespace {

// Why a parse failed, for the log.
struct Failure {
    // Filled by the reader before it returns false; TryParse puts it at the end of its log line.
    std::string reason;
};

// ---- JSON form ----------------------------------------------------------------------------

// Reads {"data": [{"key", "text"}...]} straight from the parser's events. The layout is fixed,
// so the reader knows where it is from `level_`; any other value is skipped, counting its depth.
class JsonTableReader {
public:
    using json = nlohmann::json;

    // Entries go straight into the caller's vector, so after a failed parse it may hold a partial
    // table that the caller must drop.
    explicit JsonTableReader(std::vector<LocalTextData>& out) : out_(out) {}

    // Null is kept apart from the other scalars because it is accepted where a string or the
    // "data" array is expected, while a number or boolean there fails the parse.
    bool null() { return Scalar(Kind::Null, nullptr); }
    bool boolean(bool) { return Scalar(Kind::Other, nullptr); }
    bool number_integer(json::number_integer_t) { return Scalar(Kind::Other, nullptr); }
    bool number_unsigned(json::number_unsigned_t) { return Scalar(Kind::Other, nullptr); }
    bool number_float(json::number_float_t, const json::string_t&) {
        return Scalar(Kind::Other, nullptr);
    }
    // Passed by address, not copied, so that Scalar can move the text out of the parser's buffer.
    bool string(json::string_t& value) { return Scalar(Kind::String, &value); }
    bool binary(json::binary_t&) { return Scalar(Kind::Other, nullptr); }

    bool start_object(std::size_t) { return Open(true); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    // Remembers what the next value is for; the Scalar or Open call that follows consumes it.
    // Inside a skipped value the names mean nothing, so a "key" nested in an ignored member cannot
    // fill the entry around it.
    bool key(json::string_t& name) {
        if (skip_ > 0) return true;
        if (level_ == Level::Root) {
            pending_ = name == "data" ? Pending::Data : Pending::Skip;
        } else if (level_ == Level::Entry) {
            pending_ = name == "key"    ? Pending::Key
                       : name == "text" ? Pending::Text
                                        : Pending::Skip;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        // Without the library's "[json.exception.parse_error.101] " prefix.
        std::string_view what = e.what();
        if (const auto end = what.find("] ");
            !what.empty() && what.front() == '[' && end != std::string_view::npos)
            what.remove_prefix(end + 2);
        return Fail(std::string(what));
    }

    [[nodiscard]] bool has_data() const { return has_data_; }
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    // The order matters: Depth uses the numeric value as the count of open containers, from Top
    // (0) through Root (1) and Data (2) to Entry (3).
    enum class Level { Top, Root, Data, Entry, Done };
    enum class Pending { None, Data, Key, Text, Skip };
    enum class Kind { Null, String, Other };

    // Keeps the first reason given. The false it returns is passed back through the event method
    // and makes the parser stop.
    bool Fail(std::string reason) {
        if (error_.empty()) error_ = std::move(reason);
        return false;
    }

    // Names the last entry added, so callers must append the offending entry first: with two good
    // entries before it, the third is reported as data[2]. On an empty vector the subtraction
    // would wrap.
    std::string EntryName() const { return fmt::format("data[{}]", out_.size() - 1); }

    // Containers open now: those of the known layout plus those inside a skipped value. Within an
    // entry that has two skipped levels open this is 3 + 2 = 5.
    int Depth() const { return static_cast<int>(level_) + skip_; }

    // Handles a value that is not a container, according to where the reader stands. `value` is
    // set only for Kind::String, so it must not be read for the other kinds.
    bool Scalar(Kind kind, json::string_t* value) {
        if (skip_ > 0) return true;
        switch (level_) {
            case Level::Top:
                return Fail("the table is not a JSON object");
            case Level::Root:
                if (pending_ == Pending::Data) {
                    if (kind != Kind::Null) return Fail("\"data\" is not an array");
                    // A null member keeps its default, as in the engine's record mapping.
                    out_.clear();
                    // A null "data" after a real array also cancels that array, and ParseJson then
                    // reports that there is no "data" array.
                    has_data_ = false;
                }
                pending_ = Pending::None;
                return true;
            case Level::Data:
                // Added only so that EntryName counts the bad element; the parse fails at once and
                // the table is dropped.
                out_.emplace_back();
                return Fail(EntryName() + " is not an object");
            case Level::Entry: {
                // Cleared as it is read, so one name applies to exactly one value.
                const Pending field = std::exchange(pending_, Pending::None);
                if (field != Pending::Key && field != Pending::Text) return true;
                std::string& target = field == Pending::Key ? out_.back().key : out_.back().text;
                const char* name = field == Pending::Key ? "key" : "text";
                if (kind == Kind::Null) {
                    // Clearing matters when the name is repeated: a text followed by a null ends
                    // up empty, since the last value wins.
                    target.clear();
                    return true;
                }
                if (kind != Kind::String) {
                    return Fail(fmt::format("{}.{} is not a string", EntryName(), name));
                }
                target = std::move(*value);
                return true;
            }
            case Level::Done:
                break;
        }
        return true;
    }

    // Enters an object or array. Containers of the expected layout advance `level_`; any other
    // that is allowed at this point starts a skip, during which `level_` stays put so that reading
    // resumes there afterwards.
    bool Open(bool object) {
        // Tested before the container is counted, and for skipped ones too. With the limit of 64,
        // an entry (depth 3) may hold 61 further nested levels; the next one is refused.
        if (Depth() + 1 > LocalizationText::kMaxJsonDepth) {
            return Fail(
                fmt::format("nested deeper than {} levels", LocalizationText::kMaxJsonDepth));
        }
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        const Pending pending = std::exchange(pending_, Pending::None);
        switch (level_) {
            case Level::Top:
                if (!object) return Fail("the table is not a JSON object");
                level_ = Level::Root;
                return true;
            case Level::Root:
                if (pending == Pending::Data) {
                    if (object) return Fail("\"data\" is not an array");
                    // A second "data" replaces the first, as a JSON object keeps the last.
                    out_.clear();
                    has_data_ = true;
                    level_ = Level::Data;
                    return true;
                }
                // This container is the first skipped level. Close brings the count back to 0 at
                // its matching end, and the reader is then in the root object again.
                skip_ = 1;
                return true;
            case Level::Data:
                // The entry exists before its members arrive, so Scalar can write to out_.back(),
                // and a missing member simply stays empty.
                out_.emplace_back();
                if (!object) return Fail(EntryName() + " is not an object");
                level_ = Level::Entry;
                return true;
            case Level::Entry:
                if (pending == Pending::Key || pending == Pending::Text) {
                    return Fail(fmt::format("{}.{} is not a string", EntryName(),
                                            pending == Pending::Key ? "key" : "text"));
                }
                skip_ = 1;
                return true;
            case Level::Done:
                break;
        }
        return true;
    }

    // Undoes one Open. The parser reports balanced ends, so no check is needed on whether an
    // object or an array is closing: the level alone tells which one it is.
    bool Close() {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        pending_ = Pending::None;
        switch (level_) {
            case Level::Root:
                level_ = Level::Done;
                break;
            case Level::Data:
                level_ = Level::Root;
                break;
            case Level::Entry:
                level_ = Level::Data;
                break;
            case Level::Top:
            case Level::Done:
                break;
        }
        return true;
    }

    std::vector<LocalTextData>& out_;
    Level level_ = Level::Top;
    Pending pending_ = Pending::None;
    int skip_ = 0;
    bool has_data_ = false;
    std::string error_;
};

// Runs the reader over the content. A clean parse is not enough: an object without a "data" array
// is valid JSON but no table, hence the second check.
bool ParseJson(std::string_view content, std::vector<LocalTextData>& out, Failure& failure) {
    JsonTableReader reader(out);
    const char* first = content.data();
    const char* last = content.data() + content.size();
    // By default the parser also demands the end of input after the root value, so trailing text
    // fails the parse.
    if (!nlohmann::json::sax_parse(first, last, &reader)) {
        failure.reason = reader.error().empty() ? "not JSON" : reader.error();
        return false;
    }
    if (!reader.has_data()) {
        failure.reason = "no \"data\" array";
        return false;
    }
    return true;
}

// ---- XML form -----------------------------------------------------------------------------

// `name` (NUL-terminated) equals `expected`; reads no further than the first difference.
bool NameIs(const char* name, std::string_view expected) {
    // A shorter name stops the loop at its terminator, which differs from the expected letter, so
    // nothing past the end is read. "Str" against "String" fails at the fourth character.
    for (const char c : expected) {
        if (*name++ != c) return false;
    }
    return *name == '\0';
}

// Loads the whole document, checks the outer elements, then copies the attributes of each String
// element. The document owns the strings the pointers below refer to, so entries must take copies
// before it goes out of scope.
bool ParseXml(std::string_view content, std::vector<LocalTextData>& out, Failure& failure) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(content.data(), content.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        failure.reason = fmt::format("{} at byte {}", parsed.description(), parsed.offset);
        return false;
    }
    // The parser accepts several top-level elements; XML does not.
    pugi::xml_node root;
    for (const pugi::xml_node node : doc.children()) {
        if (node.type() != pugi::node_element) continue;
        if (root) {
            failure.reason = "more than one top-level element";
            return false;
        }
        root = node;
    }
    if (!root) {
        failure.reason = "no root element";
        return false;
    }
    if (std::strcmp(root.name(), "LocalizationText") != 0) {
        failure.reason =
            fmt::format("the root element is <{}>, not <LocalizationText>", root.name());
        return false;
    }
    const pugi::xml_node data = root.child("data");
    if (!data) {
        failure.reason = "no <data> element";
        return false;
    }
    // The table is sized once, from the number of child nodes: with thousands of entries,
    // growing a table of strings (and comparing names with strcmp) was a fair share of the read.
    std::size_t children = 0;
    // This may count nodes that turn out not to be entries; reserving too much costs memory but
    // does not change the result.
    for (pugi::xml_node item = data.first_child(); item; item = item.next_sibling()) ++children;
    out.reserve(children);
    for (pugi::xml_node item = data.first_child(); item; item = item.next_sibling()) {
        // Only elements have names here: the parse options add no declarations or processing
        // instructions to the tree, so the name alone picks the entries.
        if (!NameIs(item.name(), "String")) continue;
        // Null until seen (a value is never null), so a repeat shows.
        const char* key = nullptr;
        const char* text = nullptr;
        for (pugi::xml_attribute attribute = item.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            const char* name = attribute.name();
            // Chooses which pointer the attribute fills, so both names share the repeat check and
            // the assignment below.
            const char** slot = NameIs(name, "key") ? &key : NameIs(name, "text") ? &text : nullptr;
            if (slot == nullptr) continue;
            // The parser does not reject a repeated attribute; XML does.
            if (*slot != nullptr) {
                // The entry has not been added yet, so out.size() is its zero-based index among
                // the String elements alone: a repeat in the third one is reported as
                // data/String[2].
                failure.reason =
                    fmt::format("data/String[{}] repeats the attribute \"{}\"", out.size(), name);
                return false;
            }
            *slot = attribute.value();
        }
        LocalTextData& entry = out.emplace_back();
        // A missing attribute leaves the pointer null, and building a std::string from null is not
        // allowed; the field keeps its empty default instead.
        if (key != nullptr) entry.key = key;
        if (text != nullptr) entry.text = text;
    }
    return true;
}

// ---- CSV form -----------------------------------------------------------------------------

// A decoded cell without its blanks.
std::string Trimmed(std::string_view raw) {
    // The copy is made within the same expression, so it is finished before any temporary that the
    // trimmed text might refer to is destroyed.
    return std::string(csv_detail::TrimBlanks(csv_detail::DecodeCell(raw)));
}

// The rows CSVReader::Read gives, taken straight from its record splitting: only the two
// columns needed are decoded, and no typed values are built (a table keeps the words as written,
// where the typed value would turn "007" into "7").
bool ParseCsv(std::string_view content, std::string_view lang_key, std::vector<LocalTextData>& out,
              Failure& failure) {
    std::size_t columns = 0;
    // Every column of each name, last first: a row's value is the last such column it reaches,
    // as in the reader's rows.
    std::vector<std::size_t> key_columns;
    std::vector<std::size_t> text_columns;
    std::size_t rows = 0;
    bool header = true;
    // The first (highest) candidate below `count`; a binary search, since a header may repeat
    // a name many times.
    const auto pick = [](const std::vector<std::size_t>& candidates, std::size_t count) {
        // The candidates run from high to low, so the search skips those at or beyond `count`.
        // With columns 5, 3, 1 and a row of 4 cells it gives 3; with a row of 1 cell it gives
        // npos.
        const auto it = std::lower_bound(candidates.begin(), candidates.end(), count,
                                         [](std::size_t j, std::size_t n) { return j >= n; });
        return it == candidates.end() ? std::string_view::npos : *it;
    };
    csv_detail::ForEachRecord(content, [&](std::span<const std::string_view> cells) {
        if (header) {
            header = false;
            columns = cells.size();
            // Counting down gives the descending order that `pick` relies on; the test before the
            // decrement ends the loop at 0 without wrapping the unsigned index.
            for (std::size_t j = columns; j-- > 0;) {
                if (cells[j] == "Keys") key_columns.push_back(j);
                if (cells[j] == lang_key) text_columns.push_back(j);
            }
            return;
        }
        // Rows are counted even when a column is missing or the row yields no entry, so "no rows"
        // means exactly that and a missing column gets its own message.
        ++rows;
        if (key_columns.empty() || text_columns.empty()) return;
        // Cells beyond the header's width have no column name and are ignored; a short row lowers
        // the limit instead.
        const std::size_t count = std::min(columns, cells.size());
        const std::size_t key = pick(key_columns, count);
        const std::size_t text = pick(text_columns, count);
        // A row too short to reach a column has no value there, and gives no entry.
        if (key == std::string_view::npos || text == std::string_view::npos) return;
        out.push_back({Trimmed(cells[key]), Trimmed(cells[text])});
    });
    if (rows == 0) {
        failure.reason = "no rows";
        return false;
    }
    // The language column is tested first, so a header that lacks both names reports the language.
    for (const auto& [column, found] :
         {std::pair{lang_key, !text_columns.empty()},
          std::pair{std::string_view("Keys"), !key_columns.empty()}}) {
        if (!found) {
            failure.reason = fmt::format("no column \"{}\"", column);
            return false;
        }
    }
    return true;
}

std::string_view FormName(TextFormat format) {
    switch (format) {
        case TextFormat::JsonSingleRoot:
        case TextFormat::JsonSeveralRoot:
            return "JSON";
        case TextFormat::XmlSingleRoot:
        case TextFormat::XmlSeveralRoot:
            return "XML";
        case TextFormat::Obsolete:
            return "CSV";
        case TextFormat::none:
            break;
    }
    // Reached for none and for values outside the enum, so that the log line in TryParse still
    // reads as a sentence.
    return "a text table";
}

}  // namespace

// ---- Lookup -------------------------------------------------------------------------------

namespace {

// Insert and Find must use the same hash, or entries would be searched for in the wrong slots.
std::size_t KeyHash(std::string_view key) { return std::hash<std::string_view>{}(key); }

// Takes the top 32 bits, while the slot position comes from the low bits, so with a 64-bit size_t
// keys that collide on position can still differ in tag. A hash of 0x1234567800000005 starts at
// slot 5 of 8 with tag 0x12345678.
std::uint32_t SlotTag(std::size_t hash) {
    return static_cast<std::uint32_t>(hash >> (sizeof(std::size_t) * 8 - 32));
}

}  // namespace

LocalTextList::LocalTextList(std::vector<LocalTextData> entries) : entries_(std::move(entries)) {
    Rebuild();
}

LocalTextList::LocalTextList(std::initializer_list<LocalTextData> entries) : entries_(entries) {
    Rebuild();
}

LocalTextList& LocalTextList::operator=(std::vector<LocalTextData> entries) {
    entries_ = std::move(entries);
    Rebuild();
    return *this;
}

LocalTextList& LocalTextList::operator=(std::initializer_list<LocalTextData> entries) {
    entries_.assign(entries.begin(), entries.end());
    Rebuild();
    return *this;
}

// Keeps the index at most half full. With 8 slots, the fourth entry is inserted in place (8 is not
// above 8) and the fifth triggers a rebuild to 16. The first entry of an empty list also rebuilds,
// so Insert never meets an empty slot table. Adding may move the entries, which invalidates
// pointers from Find.
void LocalTextList::push_back(LocalTextData entry) {
    entries_.push_back(std::move(entry));
    if (entries_.size() * 2 > slots_.size()) {
        Rebuild();
    } else {
        Insert(entries_.size() - 1, KeyHash(entries_.back().key));
    }
}

void LocalTextList::clear() {
    entries_.clear();
    slots_.clear();
}

// Builds the index anew from the entries. An empty list gets no slots at all, which Find tests for
// before it computes its mask.
void LocalTextList::Rebuild() {
    slots_.clear();
    if (entries_.empty()) return;
    // Doubling from 8 keeps the size a power of two, which the bit mask in Insert and Find needs.
    // Five entries need 10 places and get 16.
    std::size_t capacity = 8;
    while (capacity < entries_.size() * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    // In file order, so the first entry of a repeated key takes the place.
    for (std::size_t i = 0; i < entries_.size(); ++i) Insert(i, KeyHash(entries_[i].key));
}

// Probes linearly from the hashed position. The loop ends because at least half of the slots are
// free, so callers must have ensured that room first.
void LocalTextList::Insert(std::size_t i, std::size_t hash) {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = SlotTag(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.entry == 0) {
            // Stores a position, not a pointer, so the index stays valid when the vector
            // reallocates or the list is copied.
            slot = {tag, static_cast<std::uint32_t>(i + 1)};
            return;
        }
        // The tag is compared first because it is cheap, but equal tags do not prove equal keys. A
        // repeated key keeps the slot of the earlier entry and takes none itself.
        if (slot.hash == tag && entries_[slot.entry - 1].key == entries_[i].key) return;
    }
}

const LocalTextData* LocalTextList::Find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t hash = KeyHash(key);
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = SlotTag(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        // A free slot proves the key absent, since Insert would have used it. This holds because
        // single slots are never freed; clear drops the whole index.
        if (slot.entry == 0) return nullptr;
        if (slot.hash == tag) {
            const LocalTextData& entry = entries_[slot.entry - 1];
            if (entry.key == key) return &entry;
        }
    }
}

const LocalTextData* LocalTextList::FindLinear(std::string_view key) const {
    for (const LocalTextData& entry : entries_) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

const LocalTextData* LocalizationText::Find(std::string_view key) const { return data.Find(key); }

std::string LocalizationText::Lookup(std::string_view key, std::string_view defVal) const {
    // An entry whose text is empty counts as found: the empty text is returned, not `defVal`, and
    // nothing is logged.
    if (const LocalTextData* entry = Find(key)) return entry->text;
    if (!defVal.empty()) return std::string(defVal);
    BrumoDebugExtensions::Error(BrumoDebug::Localization,
                                "Text with key '" + std::string(key) + "'  does not exist .");
    return std::string(empty);
}

// ---- TryParse -----------------------------------------------------------------------------

bool LocalizationText::TryParse(std::string_view content, TextFormat format,
                                LocalizationText& result, std::string_view lang_key) {
    LocalizationText table;
    std::vector<LocalTextData> entries;
    Failure failure;
    bool ok = false;
    try {
        // Checked before any reader runs, so oversized content costs no parsing.
        if (content.size() > kMaxContentBytes) {
            failure.reason = fmt::format("{} bytes, more than the limit of {}", content.size(),
                                         kMaxContentBytes);
        } else {
            switch (format) {
                case TextFormat::JsonSingleRoot:
                case TextFormat::JsonSeveralRoot:
                    ok = ParseJson(content, entries, failure);
                    break;
                case TextFormat::XmlSingleRoot:
                case TextFormat::XmlSeveralRoot:
                    ok = ParseXml(content, entries, failure);
                    break;
                case TextFormat::Obsolete:
                    ok = ParseCsv(content, lang_key, entries, failure);
                    break;
                case TextFormat::none:
                    failure.reason = "no text format";
                    break;
                default:
                    failure.reason =
                        fmt::format("unknown text format {}", static_cast<int>(format));
                    break;
            }
        }
    } catch (const std::exception& e) {
        // Out of memory is the one thing the readers may throw.
        ok = false;
        failure.reason = e.what();
    }
    if (!ok) {
        BrumoDebugExtensions::Error(BrumoDebug::Localization,
                                    fmt::format("Text table for {} does not parse as {}: {}",
                                                lang_key, FormName(format), failure.reason));
        return false;
    }
    // The index is built once here, as the table loads.
    table.data = std::move(entries);
    // This also resets the result's `loaded_lang` to None, so a caller has to set the language
    // after the parse, not before.
    result = std::move(table);
    return true;
}

std::string_view TextFormatName(TextFormat format) {
    switch (format) {
        case TextFormat::none:
            return "none";
        case TextFormat::JsonSingleRoot:
            return "JsonSingleRoot";
        case TextFormat::XmlSingleRoot:
            return "XmlSingleRoot";
        case TextFormat::Obsolete:
            return "Obsolete";
        case TextFormat::JsonSeveralRoot:
            return "JsonSeveralRoot";
        case TextFormat::XmlSeveralRoot:
            return "XmlSeveralRoot";
    }
    // There is no default case, so compilers can warn when a new format lacks a name; values
    // outside the enum end here.
    return {};
}

}  // namespace Brumo::Localization
