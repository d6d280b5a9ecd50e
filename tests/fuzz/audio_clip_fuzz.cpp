// fuzz-links: brumo_engine_io
// fuzz-instrument: platform/engine/io/audio_clip.cpp
// fuzz-seconds: 10
// Sound files come from the resource folder and from downloads: decoding any bytes must give a
// clip whose description matches its samples, or null with a logged error; never a crash, a
// read outside the input or an allocation the header alone asked for.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "engine/core/log.h"
#include "engine/io/audio_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::ClearSinks();
        return true;
    }();
    (void)quiet;
    const auto bytes = std::as_bytes(std::span<const std::uint8_t>(data, size));
    std::shared_ptr<engine::AudioClip> clip = engine::AudioClip::Decode(bytes, "fuzz", "fuzz");
    if (clip == nullptr) return 0;
    if (clip->channels() <= 0 || clip->frequency() <= 0 || clip->samples() < 0) std::abort();
    if (clip->data().size() !=
        static_cast<std::size_t>(clip->samples()) * static_cast<std::size_t>(clip->channels()))
        std::abort();
    for (float sample : clip->data()) {
        if (!(sample >= -1.0f && sample <= 1.0f)) std::abort();
    }
    return 0;
}
