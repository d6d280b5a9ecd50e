#include "localization/csv_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "localization/csv_records.h"

namespace Brumo::Localization {

namespace {

// The regular expressions of the header are spelled out as scans: the comma rule needs a
// look-ahead to the end of the line at every comma, which makes a regex quadratic on long lines.

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One physical line: its text and the line break that ended it (empty for the last line).
struct Line {
    std::string_view text;
    std::string_view line_break;
    std::size_t quotes = 0;
};

// The position of `c` in `s` from `from` on, or npos. memchr scans many bytes at a time, which
// keeps the reader close to a plain split.
std::size_t Next(std::string_view s, char c, std::size_t from) {
    if (from >= s.size()) return std::string_view::npos;
    const void* hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
}

std::size_t CountQuotes(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = Next(s, '"', 0); i != std::string_view::npos; i = Next(s, '"', i + 1))
        ++count;
    return count;
}

std::vector<Line> SplitLines(std::string_view data) {
    std::vector<Line> lines;
    std::size_t start = 0;
    // The next line feed is remembered, so a file of lone carriage returns is not rescanned.
    std::size_t lf = Next(data, '\n', 0);
    while (true) {
        if (lf != std::string_view::npos && lf < start) lf = Next(data, '\n', start);
        // A carriage return before the next line feed ends the line first.
        const std::string_view up_to_lf =
            data.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        const std::size_t cr_in = Next(up_to_lf, '\r', 0);
        const std::size_t i = cr_in != std::string_view::npos ? start + cr_in : lf;
        if (i == std::string_view::npos) break;
        // "\r\n" and "\n\r" are one break each; a lone "\r" or "\n" is one too.
        const char c = data[i];
        const bool pair =
            i + 1 < data.size() && (data[i + 1] == '\r' || data[i + 1] == '\n') && data[i + 1] != c;
        const std::size_t length = pair ? 2 : 1;
        const std::string_view text = data.substr(start, i - start);
        lines.push_back({text, data.substr(i, length), CountQuotes(text)});
        start = i + length;
    }
    const std::string_view last = data.substr(start);
    lines.push_back({last, {}, CountQuotes(last)});
    return lines;
}

// Joins the physical lines of one record: a line with an odd number of quotes has an open quoted
// cell, which the next line with an odd count closes. Without such a line the quote is stray and
// its line stands alone; then no later line has an odd count either, so this scan to the end
// happens at most once. Returns the index after the record's last line.
std::size_t RecordEnd(const std::vector<Line>& lines, std::size_t first) {
    if (lines[first].quotes % 2 == 0) return first + 1;
    for (std::size_t j = first + 1; j < lines.size(); ++j) {
        if (lines[j].quotes % 2 == 1) return j + 1;
    }
    return first + 1;
}

// Splits one record (possibly several lines long) into raw cells. A comma splits when an even
// number of quotes follows it in the record.
void SplitCells(std::string_view record, std::size_t total_quotes,
                std::vector<std::string_view>& cells) {
    cells.clear();
    std::size_t start = 0;
    std::size_t quotes_before = 0;
    std::size_t quote = Next(record, '"', 0);
    for (std::size_t comma = Next(record, ',', 0); comma != std::string_view::npos;
         comma = Next(record, ',', comma + 1)) {
        while (quote < comma) {
            ++quotes_before;
            quote = Next(record, '"', quote + 1);
        }
        if ((total_quotes - quotes_before) % 2 == 0) {
            cells.push_back(record.substr(start, comma - start));
            start = comma + 1;
        }
    }
    cells.push_back(record.substr(start));
}

}  // namespace

CSVValue CSVValue::FromText(std::string text) {
    CSVValue value;
    std::string_view s = csv_detail::TrimBlanks(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) s = {};
    }
    if (!s.empty()) {
        const char* first = s.data();
        const char* last = s.data() + s.size();
        std::int32_t i = 0;
        auto [end_i, error_i] = std::from_chars(first, last, i);
        if (error_i == std::errc() && end_i == last) {
            value.type_ = Type::Int;
            value.int_ = i;
        } else {
            float f = 0;
            auto [end_f, error_f] = std::from_chars(first, last, f, std::chars_format::general);
            // "nan" and "inf" are words here, not numbers.
            if (error_f == std::errc() && end_f == last && std::isfinite(f)) {
                value.type_ = Type::Float;
                value.float_ = f;
            }
        }
    }
    value.text_ = std::move(text);
    return value;
}

float CSVValue::AsFloat() const {
    switch (type_) {
        case Type::Int:
            return static_cast<float>(int_);
        case Type::Float:
            return float_;
        case Type::String:
            break;
    }
    return 0;
}

std::string CSVValue::ToString() const {
    switch (type_) {
        case Type::Int:
            return std::to_string(int_);
        case Type::Float:
            return fmt::format("{}", float_);
        case Type::String:
            break;
    }
    return text_;
}

int CSVHeader::IndexOf(std::string_view name) const {
    for (std::size_t j = names.size(); j-- > 0;) {
        if (names[j] == name) return static_cast<int>(j);
    }
    return -1;
}

CSVRow::CSVRow(std::shared_ptr<const CSVHeader> header, std::vector<CSVValue> values)
    : header_(std::move(header)), values_(std::move(values)) {}

const CSVValue* CSVRow::Find(std::string_view column) const {
    // The last column of that name that this row reaches.
    const auto& names = header_->names;
    for (std::size_t j = values_.size(); j-- > 0;) {
        if (names[j] == column) return &values_[j];
    }
    return nullptr;
}

CSVValue* CSVRow::Find(std::string_view column) {
    return const_cast<CSVValue*>(static_cast<const CSVRow&>(*this).Find(column));
}

const CSVValue* CSVRow::At(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return nullptr;
    return &values_[static_cast<std::size_t>(index)];
}

CSVValue* CSVRow::At(int index) {
    return const_cast<CSVValue*>(static_cast<const CSVRow&>(*this).At(index));
}

namespace csv_detail {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

void ForEachRecord(std::string_view data,
                   const std::function<void(std::span<const std::string_view> cells)>& on_record) {
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    const std::vector<Line> lines = SplitLines(data);
    if (lines.size() < 2) return;

    std::vector<std::string_view> cells;
    std::string joined;
    bool header = true;
    for (std::size_t next = 0; next < lines.size();) {
        const std::size_t first = next;
        next = RecordEnd(lines, first);
        // One line is a view of the data; a record of several lines (a quoted cell with line
        // breaks) is copied with its original line breaks.
        std::string_view record = lines[first].text;
        std::size_t quotes = lines[first].quotes;
        if (next > first + 1) {
            joined.clear();
            for (std::size_t j = first; j < next; ++j) {
                joined.append(lines[j].text);
                if (j + 1 < next) joined.append(lines[j].line_break);
                if (j > first) quotes += lines[j].quotes;
            }
            record = joined;
        }
        SplitCells(record, quotes, cells);
        if (!header && cells.front().empty()) continue;
        header = false;
        on_record(cells);
    }
}

// A cell's text: quotes and backslashes handled (see the header). Copies whole runs between
// the characters it drops.
std::string DecodeCell(std::string_view raw) {
    std::string out;
    std::string_view quoted = raw;
    while (!quoted.empty() && (quoted.front() == ' ' || quoted.front() == '\t'))
        quoted.remove_prefix(1);
    while (!quoted.empty() && (quoted.back() == ' ' || quoted.back() == '\t'))
        quoted.remove_suffix(1);
    std::string_view inner = raw;
    const bool is_quoted = quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"';
    if (is_quoted) {
        inner = quoted.substr(1, quoted.size() - 2);
    } else {
        while (!inner.empty() && inner.front() == '"') inner.remove_prefix(1);
        while (!inner.empty() && inner.back() == '"') inner.remove_suffix(1);
    }
    out.reserve(inner.size());
    std::size_t run = 0;  // start of the run of kept characters
    std::size_t backslash = Next(inner, '\\', 0);
    std::size_t quote = is_quoted ? Next(inner, '"', 0) : std::string_view::npos;
    while (backslash != std::string_view::npos || quote != std::string_view::npos) {
        if (backslash < quote) {
            out.append(inner, run, backslash - run);
            run = backslash + 1;
            backslash = Next(inner, '\\', run);
        } else {
            // A doubled quote: the first is kept, the second dropped.
            const bool doubled = quote + 1 < inner.size() && inner[quote + 1] == '"';
            if (doubled) {
                out.append(inner, run, quote + 1 - run);
                run = quote + 2;
            }
            quote = Next(inner, '"', doubled ? quote + 2 : quote + 1);
        }
    }
    out.append(inner, run);
    return out;
}

}  // namespace csv_detail

std::vector<CSVRow> CSVReader::Read(std::string_view data) {
    std::vector<CSVRow> rows;
    std::shared_ptr<const CSVHeader> header;
    csv_detail::ForEachRecord(data, [&](std::span<const std::string_view> cells) {
        if (!header) {
            header = std::make_shared<const CSVHeader>(
                CSVHeader{std::vector<std::string>(cells.begin(), cells.end())});
            return;
        }
        const std::size_t count = std::min(header->names.size(), cells.size());
        std::vector<CSVValue> values;
        values.reserve(count);
        for (std::size_t j = 0; j < count; ++j)
            values.push_back(CSVValue::FromText(csv_detail::DecodeCell(cells[j])));
        rows.emplace_back(header, std::move(values));
    });
    return rows;
}

}  // namespace Brumo::Localization
