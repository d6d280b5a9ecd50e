#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

// The record splitting under CSVReader, shared with the text table's CSV form, which needs only
// two columns' texts and so skips building typed rows. Not part of the module's interface.
namespace Brumo::Localization::csv_detail {

// Calls `on_record` with the raw (undecoded) cells of the header, then of every data record that
// CSVReader keeps, in order; nothing for a text of fewer than two lines. The views are valid only
// during the call.
void ForEachRecord(std::string_view data,
                   const std::function<void(std::span<const std::string_view> cells)>& on_record);

// A raw cell's text: its quotes and backslashes handled as CSVReader describes.
[[nodiscard]] std::string DecodeCell(std::string_view raw);

// `s` without leading and trailing blanks (space, tab, line breaks, vertical tab, form feed).
[[nodiscard]] std::string_view TrimBlanks(std::string_view s);

}  // namespace Brumo::Localization::csv_detail
