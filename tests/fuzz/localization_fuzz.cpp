// fuzz-links: brumo_localization
// fuzz-instrument: localization/localization_text.cpp localization/csv_reader.cpp
// Text tables from untrusted bytes (downloads, cache files): every form must fail cleanly or give
// a table, never crash, leak or run away. The first byte picks the reader, the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/log.h"
#include "localization/csv_reader.h"
#include "localization/localization_text.h"

namespace {

using Brumo::TextFormat;
using Brumo::Localization::CSVReader;
using Brumo::Localization::LocalizationText;

// Every rejected input logs an error; writing them all would only slow the run down.
const bool kQuiet = [] {
    engine::Log::ClearSinks();
    return true;
}();

void Use(const LocalizationText& table) {
    // Every key: the index answers the walk's entry (the first of a repeated key); an empty
    // default takes the missing-key path as well.
    for (const auto& entry : table.data) {
        if (table.Find(entry.key) != table.data.FindLinear(entry.key)) __builtin_trap();
        if (table.Lookup(entry.key, "") != table.Find(entry.key)->text) __builtin_trap();
    }
    if (table.Find("\x01missing") != table.data.FindLinear("\x01missing")) __builtin_trap();
    (void)table.Lookup("\x01missing", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    (void)kQuiet;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    static constexpr TextFormat kFormats[] = {
        TextFormat::JsonSingleRoot, TextFormat::JsonSeveralRoot, TextFormat::XmlSingleRoot,
        TextFormat::XmlSeveralRoot, TextFormat::Obsolete,        TextFormat::none,
    };
    const unsigned pick = bytes[0] % 8;
    if (pick < 6) {
        LocalizationText table;
        if (LocalizationText::TryParse(text, kFormats[pick], table, pick == 4 ? "English" : "")) {
            Use(table);
        }
        return 0;
    }
    // The bare reader: every row's values stay within its header.
    for (const auto& row : CSVReader::Read(text)) {
        if (row.size() > row.header().names.size() || row.size() == 0) __builtin_trap();
        for (const auto& value : row.values()) (void)value.ToString();
        (void)row.Find(row.header().names.front());
    }
    return 0;
}
