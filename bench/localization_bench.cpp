// Text tables: parsing a 5,000-entry table in each file form next to the bare parser on the same
// text (the goal is under twice the bare parse), and looking a text up in that table. Compare
// BM_<Form>Table with BM_<Form>Bare (and, for CSV, BM_CsvBareSplit with BM_CsvReader too), and
// BM_Lookup / BM_Find with BM_LookupLinear / BM_FindLinear.
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "engine/core/log.h"
#include "localization/csv_reader.h"
#include "localization/localization_text.h"

namespace {

using Brumo::TextFormat;
using Brumo::Localization::CSVReader;
using Brumo::Localization::LocalizationText;

constexpr int kEntries = 5000;

struct Entry {
    std::string key;
    std::string text;
};

// Texts of the length and mix a game has: short labels, sentences with commas and quotes.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> out;
        for (int i = 0; i < kEntries; ++i) {
            std::string text;
            switch (i % 4) {
                case 0:
                    text = fmt::format("Level {}", i);
                    break;
                case 1:
                    text = fmt::format("Collect {} coins, then return to the garage", i);
                    break;
                case 2:
                    text = fmt::format("Press \"Start\" to play level {}", i);
                    break;
                default:
                    text = "Watch a short video to get a free reward and keep playing";
                    break;
            }
            out.push_back({fmt::format("menu.item_{:04}", i), std::move(text)});
        }
        return out;
    }();
    return entries;
}

const std::string& JsonText() {
    static const std::string text = [] {
        nlohmann::ordered_json data = nlohmann::ordered_json::array();
        for (const Entry& e : Entries()) data.push_back({{"key", e.key}, {"text", e.text}});
        return nlohmann::ordered_json{{"data", data}}.dump(4);
    }();
    return text;
}

std::string XmlEscape(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

const std::string& XmlText() {
    static const std::string text = [] {
        std::string out =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<LocalizationText>\n  <data>\n";
        for (const Entry& e : Entries()) {
            out += fmt::format("    <String key=\"{}\" text=\"{}\" />\n", XmlEscape(e.key),
                               XmlEscape(e.text));
        }
        return out + "  </data>\n</LocalizationText>\n";
    }();
    return text;
}

std::string CsvCell(std::string_view s) {
    if (s.find_first_of(",\"") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (const char c : s) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

const std::string& CsvText() {
    static const std::string text = [] {
        std::string out = "Keys,English,Russian\r\n";
        for (const Entry& e : Entries())
            out += fmt::format("{},{},{}\r\n", e.key, CsvCell(e.text), CsvCell(e.text));
        return out;
    }();
    return text;
}

void Bytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void Table(benchmark::State& state, const std::string& text, TextFormat format) {
    engine::Log::ClearSinks();
    for (auto _ : state) {
        LocalizationText table;
        if (!LocalizationText::TryParse(text, format, table, "English") ||
            table.data.size() != kEntries) {
            state.SkipWithError("the table did not parse");
            break;
        }
        benchmark::DoNotOptimize(table.data.entries().data());
    }
    Bytes(state, text);
}

void BM_JsonBare(benchmark::State& state) {
    const std::string& text = JsonText();
    for (auto _ : state) {
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    Bytes(state, text);
}
BENCHMARK(BM_JsonBare)->Unit(benchmark::kMicrosecond);

void BM_JsonTable(benchmark::State& state) { Table(state, JsonText(), TextFormat::JsonSingleRoot); }
BENCHMARK(BM_JsonTable)->Unit(benchmark::kMicrosecond);

void BM_XmlBare(benchmark::State& state) {
    const std::string& text = XmlText();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(
            doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto));
    }
    Bytes(state, text);
}
BENCHMARK(BM_XmlBare)->Unit(benchmark::kMicrosecond);

// The bare parse plus copying each entry's two attributes out into owned strings: what any
// reader that keeps the texts after the document is gone must at least do. pugixml's parse
// itself allocates no strings (values stay in its buffer), so this is the fair floor for XML.
void BM_XmlBareCopyOut(benchmark::State& state) {
    const std::string& text = XmlText();
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
        std::vector<Entry> entries;
        for (const pugi::xml_node item : doc.document_element().child("data").children("String")) {
            entries.push_back({item.attribute("key").value(), item.attribute("text").value()});
        }
        benchmark::DoNotOptimize(entries.data());
    }
    Bytes(state, text);
}
BENCHMARK(BM_XmlBareCopyOut)->Unit(benchmark::kMicrosecond);

void BM_XmlTable(benchmark::State& state) { Table(state, XmlText(), TextFormat::XmlSingleRoot); }
BENCHMARK(BM_XmlTable)->Unit(benchmark::kMicrosecond);

// A plain split: lines at "\n", cells at every comma, no quotes, no numbers.
void BM_CsvBareSplit(benchmark::State& state) {
    const std::string& text = CsvText();
    for (auto _ : state) {
        std::vector<std::vector<std::string>> rows;
        std::string_view rest = text;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            auto& cells = rows.emplace_back();
            for (auto comma = line.find(','); comma != std::string_view::npos;
                 comma = line.find(',')) {
                cells.emplace_back(line.substr(0, comma));
                line.remove_prefix(comma + 1);
            }
            cells.emplace_back(line);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    Bytes(state, text);
}
BENCHMARK(BM_CsvBareSplit)->Unit(benchmark::kMicrosecond);

void BM_CsvReader(benchmark::State& state) {
    const std::string& text = CsvText();
    for (auto _ : state) {
        auto rows = CSVReader::Read(text);
        benchmark::DoNotOptimize(rows.data());
    }
    Bytes(state, text);
}
BENCHMARK(BM_CsvReader)->Unit(benchmark::kMicrosecond);

void BM_CsvTable(benchmark::State& state) { Table(state, CsvText(), TextFormat::Obsolete); }
BENCHMARK(BM_CsvTable)->Unit(benchmark::kMicrosecond);

// Lookups in the 5,000-entry table, through the table's index (the goal: any key under 50 ns)
// next to the walk in file order that the index replaces, whose cost grows with the key's place.
// The argument is the key's place; kEntries is a missing key (the default is answered).
bool LoadLookupTable(benchmark::State& state, LocalizationText& table, std::string& key) {
    engine::Log::ClearSinks();
    if (!LocalizationText::TryParse(JsonText(), TextFormat::JsonSingleRoot, table, "English")) {
        state.SkipWithError("the table did not parse");
        return false;
    }
    const int index = static_cast<int>(state.range(0));
    key = index < kEntries ? Entries()[static_cast<std::size_t>(index)].key : "missing.key";
    return true;
}

// The whole lookup as GetString makes it: the text copied out.
void BM_Lookup(benchmark::State& state) {
    LocalizationText table;
    std::string key;
    if (!LoadLookupTable(state, table, key)) return;
    for (auto _ : state) benchmark::DoNotOptimize(table.Lookup(key, "default"));
}
BENCHMARK(BM_Lookup)->Arg(0)->Arg(kEntries / 2)->Arg(kEntries - 1)->Arg(kEntries);

// The same answer by the linear search, text copied out the same way.
void BM_LookupLinear(benchmark::State& state) {
    LocalizationText table;
    std::string key;
    if (!LoadLookupTable(state, table, key)) return;
    for (auto _ : state) {
        const auto* entry = table.data.FindLinear(key);
        benchmark::DoNotOptimize(entry != nullptr ? entry->text : std::string("default"));
    }
}
BENCHMARK(BM_LookupLinear)->Arg(0)->Arg(kEntries / 2)->Arg(kEntries - 1)->Arg(kEntries);

// Finding the entry alone (no copy), indexed and linear.
void BM_Find(benchmark::State& state) {
    LocalizationText table;
    std::string key;
    if (!LoadLookupTable(state, table, key)) return;
    for (auto _ : state) benchmark::DoNotOptimize(table.Find(key));
}
BENCHMARK(BM_Find)->Arg(0)->Arg(kEntries / 2)->Arg(kEntries - 1)->Arg(kEntries);

void BM_FindLinear(benchmark::State& state) {
    LocalizationText table;
    std::string key;
    if (!LoadLookupTable(state, table, key)) return;
    for (auto _ : state) benchmark::DoNotOptimize(table.data.FindLinear(key));
}
BENCHMARK(BM_FindLinear)->Arg(0)->Arg(kEntries / 2)->Arg(kEntries - 1)->Arg(kEntries);

}  // namespace

BENCHMARK_MAIN();
