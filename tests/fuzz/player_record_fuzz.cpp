// fuzz-links: brumo_career brumo_engine_io
// fuzz-instrument: platform/engine/io/json_utility.cpp
// fuzz-seconds: 15
// The stored player record is text any tool can change: reading it into a record must fail
// cleanly or give a record that writes back and reads again as the same record, never crash or
// run away. The first byte picks the record: the career's player record or one of this file's
// own that holds every kind of field the mapping knows; the rest is the text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "career/player_data.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/io/json_utility.h"

namespace fuzz_record {

enum class Mode : std::uint8_t { Off, On };
enum class Wide : std::int64_t { Low = -1, High = 1 };

struct Inner {
    engine::Vector3 at;
    engine::Color tint;
    std::vector<bool> bits;

    bool operator==(const Inner&) const = default;
};
BRUMO_JSON_RECORD(Inner, at, tint, bits)

struct Everything {
    bool flag = false;
    std::int8_t small = 0;
    unsigned count = 0;
    std::int64_t big = 0;
    std::uint64_t huge = 0;
    double precise = 0;
    Mode mode{};
    Wide wide{};
    engine::Vector2 position;
    std::array<float, 3> triple{};
    int fixed[2]{};
    std::vector<Inner> inners;
    std::vector<std::vector<std::string>> grid;

    bool operator==(const Everything&) const = default;
};
BRUMO_JSON_RECORD(Everything, flag, small, count, big, huge, precise, mode, wide, position, triple,
                  fixed, inners, grid)

}  // namespace fuzz_record

namespace {

// Every rejected input logs an error; writing them all would only slow the run down.
const bool kQuiet = [] {
    engine::Log::ClearSinks();
    return true;
}();

template <class T>
void RoundTrip(std::string_view text) {
    const std::optional<T> read = engine::JsonUtility::FromJson<T>(text);
    T kept{};
    // A failed read leaves the target as it was.
    if (!read) {
        if (engine::JsonUtility::FromJson(text, kept) || !(kept == T{})) __builtin_trap();
        return;
    }
    for (const bool pretty : {false, true}) {
        const std::string written = engine::JsonUtility::ToJson(*read, pretty);
        const std::optional<T> again = engine::JsonUtility::FromJson<T>(written);
        if (!again || !(*again == *read)) __builtin_trap();
    }
    // Reading over a record keeps what the text lacks, and gives the same record here, where the
    // target is the fresh record's own values.
    T over = *read;
    if (!engine::JsonUtility::FromJsonOverwrite(text, over) || !(over == *read)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    (void)kQuiet;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if (bytes[0] % 2 == 0) {
        RoundTrip<career::PlayerData>(text);
    } else {
        RoundTrip<fuzz_record::Everything>(text);
    }
    return 0;
}
