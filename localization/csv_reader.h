#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Brumo::Localization {

// One cell of a CSV row. The reader classifies each cell: a 32-bit integer, a float, or a string;
// the cell's text is kept as well, so a caller that wants the words ("007") is not handed the
// number (7).
class CSVValue {
public:
    enum class Type : std::uint8_t { Int = 0, Float = 1, String = 2 };

    CSVValue() = default;
    // Classifies `text`: ASCII blanks around it and one leading sign are allowed; an integer that
    // fits 32 bits is an Int, any other finite decimal number a Float, the rest a String.
    static CSVValue FromText(std::string text);

    [[nodiscard]] Type type() const { return type_; }
    [[nodiscard]] bool IsInt() const { return type_ == Type::Int; }
    [[nodiscard]] bool IsFloat() const { return type_ == Type::Float; }
    [[nodiscard]] bool IsString() const { return type_ == Type::String; }
    // The integer of an Int; 0 otherwise.
    [[nodiscard]] std::int32_t AsInt() const { return type_ == Type::Int ? int_ : 0; }
    // The number of an Int or Float; 0 for a String.
    [[nodiscard]] float AsFloat() const;
    // The cell as read (quotes and backslashes already handled, blanks kept).
    [[nodiscard]] const std::string& text() const { return text_; }
    std::string& text() { return text_; }
    // The text form of the typed value: "7" for the cell "007", "1.5" for "1.50", the text
    // itself for a String.
    [[nodiscard]] std::string ToString() const;

private:
    std::string text_;
    Type type_ = Type::String;
    std::int32_t int_ = 0;
    float float_ = 0;
};

// The column names of a CSV table, shared by all its rows.
struct CSVHeader {
    std::vector<std::string> names;
    // The column a name stands for: like a map, the last column of that name; -1 when none.
    [[nodiscard]] int IndexOf(std::string_view name) const;
};

// One data line of a CSV table: a map from column name to value. A row holds values only for the
// columns it has cells for (a short line has fewer).
class CSVRow {
public:
    CSVRow(std::shared_ptr<const CSVHeader> header, std::vector<CSVValue> values);

    // The value under `column`, or null when the row has none. When several columns share a
    // name, the last of them (a later column overwrites an earlier one, as in a map).
    [[nodiscard]] const CSVValue* Find(std::string_view column) const;
    CSVValue* Find(std::string_view column);
    // The value of column `index` (header order), or null when the row is shorter.
    [[nodiscard]] const CSVValue* At(int index) const;
    CSVValue* At(int index);
    [[nodiscard]] bool Contains(std::string_view column) const { return Find(column) != nullptr; }
    // Number of values (at most the number of columns).
    [[nodiscard]] std::size_t size() const { return values_.size(); }
    [[nodiscard]] const CSVHeader& header() const { return *header_; }
    // values()[j] belongs to header().names[j].
    [[nodiscard]] std::span<const CSVValue> values() const { return values_; }

private:
    std::shared_ptr<const CSVHeader> header_;
    std::vector<CSVValue> values_;
};

// Reads comma-separated tables. Stateless; any thread may call. Never throws on bad data: a text
// that is no table gives no rows.
//
// - Lines end at "\r\n", "\n\r", "\n" or "\r" (tried in that order), except inside a quoted cell,
//   whose line breaks stay in its text. A quote that is never closed does not swallow the rest of
//   the table: its line ends at its own line break.
// - A UTF-8 byte-order mark before the first line is dropped.
// - The first line gives the column names exactly as written (quotes and blanks kept). Fewer
//   than two lines give no rows.
// - A comma splits cells unless it is inside quotes (an even number of quote characters follows
//   it up to the end of the line).
// - A data line whose first cell is empty (a blank line too) is skipped.
// - A cell that starts and ends with a quote loses that pair, and each doubled quote inside it
//   becomes one quote; any other cell loses its leading and trailing quote characters. Then every
//   backslash is removed.
// - Cells beyond the last column name are dropped; rows come in line order.
class CSVReader {
public:
    // A comma followed by an even number of quotes to the end of the line (the rule in words).
    static constexpr std::string_view SPLIT_RE = R"(,(?=(?:[^"]*"[^"]*")*(?![^"]*")))";
    static constexpr std::string_view LINE_SPLIT_RE = R"(\r\n|\n\r|\n|\r)";

    [[nodiscard]] static std::vector<CSVRow> Read(std::string_view data);
};

}  // namespace Brumo::Localization
