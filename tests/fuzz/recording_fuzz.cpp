// fuzz-links: brumo_app
// fuzz-instrument: apps/brumo/recording.cpp
// fuzz-seconds: 15
// A recording comes with a bug report from anywhere: reading it must refuse a damaged file with
// a reason, or give a recording that writes back and reads again as the same frames, never crash
// or run away.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "recording.h"

namespace {

std::string TempFile() {
    return (std::filesystem::temp_directory_path() /
            ("brumo-recording-fuzz-" + std::to_string(::getpid()) + ".rec"))
        .string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    const auto recording = brumo_app::ParseRecording(data, "input", error);
    if (!recording) {
        if (error.empty()) std::abort();  // refused without a reason
        return 0;
    }
    static const std::string file = TempFile();
    if (!brumo_app::WriteRecording(file, *recording, error)) std::abort();
    const auto again = brumo_app::ReadRecording(file, error);
    if (!again || again->frames.size() != recording->frames.size() ||
        again->after.size() != recording->after.size() ||
        again->web.size() != recording->web.size() ||
        again->end.has_value() != recording->end.has_value()) {
        std::abort();
    }
    for (std::size_t i = 0; i < again->frames.size(); ++i) {
        const auto& a = again->frames[i];
        const auto& b = recording->frames[i];
        if (a.digest != b.digest || a.before.size() != b.before.size() || a.foreign != b.foreign ||
            a.input.events.size() != b.input.events.size() || a.input.typed != b.input.typed) {
            std::abort();
        }
        // Frame times compare by their bits (a NaN time must survive as itself too).
        if (std::memcmp(&a.seconds, &b.seconds, sizeof a.seconds) != 0) std::abort();
    }
    return 0;
}
