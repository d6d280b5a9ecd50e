/*
 * Turns sound files, or their bytes in memory, into clips of interleaved floats by way of
 * libsndfile. LoadFile takes the whole file into memory and hands it to Decode, which checks the
 * wave chunks, opens the bytes through the Mem callbacks and passes the handle on to ReadAll.
 * ReadAll checks the header, reads and cleans the samples, and ends in the Create that takes
 * samples, which itself builds on the Create that takes only a description. A step that refuses
 * its input logs the cause and gives null, so no shortened clip comes out of a damaged file.
 */
#include "engine/io/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

#include <fmt/format.h>
#include <sndfile.h>

#include "engine/core/log.h"

namespace engine {

namespace {

// Bytes in memory as a libsndfile stream.
struct MemoryStream {
    // A view, not a copy: the bytes must stay alive until the sound handle is closed.
    std::span<const std::byte> bytes;
    // Stays within 0..size, since MemSeek refuses targets outside and MemRead clamps its count.
    sf_count_t position = 0;
};

sf_count_t MemLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryStream*>(user)->bytes.size());
}
// A refused seek gives -1 and leaves the position alone. The end itself is a valid target: with
// 100 bytes, SEEK_END with offset -10 goes to 90 and with 0 to 100, while offset 1 is refused.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const auto size = static_cast<sf_count_t>(s->bytes.size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = s->position;
    if (whence == SEEK_END) base = size;
    const sf_count_t target = base + offset;
    if (target < 0 || target > size) return -1;
    s->position = target;
    return s->position;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const auto size = static_cast<sf_count_t>(s->bytes.size());
    // Near the end the read is short: 100 bytes, position 90 and a count of 64 give 10. A negative
    // count gives 0.
    const sf_count_t n =
        std::clamp<sf_count_t>(size - s->position, 0, std::max<sf_count_t>(count, 0));
    // With nothing to copy, memcpy is skipped, because an empty span may hold a null pointer and
    // memcpy does not allow one even for zero bytes.
    if (n > 0) std::memcpy(ptr, s->bytes.data() + s->position, static_cast<std::size_t>(n));
    s->position += n;
    return n;
}
// Fills the write slot of the callback table; Decode opens its stream for reading only.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryStream*>(user)->position; }

// Puts the number together byte by byte, so neither alignment nor the host's byte order matters:
// 10 27 00 00 (hex) gives 10000. The caller makes sure that four bytes are there.
std::uint32_t Le32(const std::byte* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The decoder quietly shortens a RIFF wave whose sample chunk claims more bytes than the file
// holds; such a file is cut off (a broken download) or lies, and is refused instead. The bytes
// the chunk claims when it claims too much, else 0.
std::uint64_t OverclaimedWaveData(std::span<const std::byte> bytes) {
    // The length test comes first, so a tag that would run past the end is simply no match.
    auto is = [&](std::size_t at, const char* tag) {
        return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, tag, 4) == 0;
    };
    if (!is(0, "RIFF") || !is(8, "WAVE")) return 0;
    // Chunks start after "RIFF", a 4-byte size and "WAVE". Each has a 4-byte tag, a 4-byte size
    // and then its body.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint64_t size = Le32(bytes.data() + at + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps `body` within the file, so the subtraction cannot wrap. In a
        // file of 1044 bytes with the body at 44, a claim of 2000 exceeds the 1000 left and 2000
        // is returned.
        if (is(at, "data")) return size > bytes.size() - body ? size : 0;
        if (size > bytes.size() - body) return 0;  // the decoder judges other broken chunks
        // Bodies of odd length are padded to an even one: a body at 20 of size 5 puts the next
        // chunk at 26.
        at = body + static_cast<std::size_t>(size) + (size & 1);
    }
    return 0;
}

// Reads every frame of an open file; closes it. Null (logged) for a header that claims too much
// or a body shorter than its header says.
std::shared_ptr<AudioClip> ReadAll(SNDFILE* handle, const SF_INFO& info, std::string name,
                                   const std::string& what) {
    // Closes the handle on every way out, also when allocating the samples throws.
    struct Closer {
        SNDFILE* h;
        ~Closer() { sf_close(h); }
    } closer{handle};
    if (info.channels <= 0 || info.samplerate <= 0) {
        Log::Error(fmt::format("AudioClip: the sound file '{}' has an unusable header", what));
        return nullptr;
    }
    // Frame counts past these are no clip of a children's game, and a sign of a broken header.
    if (info.frames < 0 || info.frames > std::numeric_limits<int>::max() ||
        static_cast<long long>(info.frames) * info.channels > AudioClip::kMaxDecodedSamples) {
        Log::Error(fmt::format("AudioClip: the sound file '{}' declares {} frames of {} channels",
                               what, static_cast<long long>(info.frames), info.channels));
        return nullptr;
    }
    // The limits checked above keep this product from overflowing and the buffer at no more than
    // 256 MiB (67,108,864 floats).
    std::vector<float> data(static_cast<std::size_t>(info.frames) *
                            static_cast<std::size_t>(info.channels));
    // Counts frames, not single samples, so the result compares directly with `info.frames`.
    const sf_count_t read = sf_readf_float(handle, data.data(), info.frames);
    if (read != info.frames) {
        Log::Error(fmt::format("AudioClip: the sound file '{}' is truncated ({} of {} frames)",
                               what, static_cast<long long>(read),
                               static_cast<long long>(info.frames)));
        return nullptr;
    }
    // Decoders of floating-point formats pass through whatever the file holds.
    for (float& sample : data) {
        // Must come before the clamp, which lets NaN through because comparisons with it are
        // false. Infinities also become 0 here, while a finite 2.5 becomes 1.
        if (!std::isfinite(sample)) sample = 0;
        sample = std::clamp(sample, -1.0f, 1.0f);
    }
    return AudioClip::Create(std::move(name), std::move(data), info.channels, info.samplerate);
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int samples, int channels,
                                             int frequency) {
    if (samples < 0 || channels <= 0 || frequency <= 0) {
        Log::Error(fmt::format(
            "AudioClip.Create: '{}' needs samples >= 0, channels > 0 and frequency > 0 (got {}, "
            "{}, {})",
            name, samples, channels, frequency));
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->samples_ = samples;
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    // Divided as doubles, since a float cannot hold every large sample count exactly: 66150
    // samples at 44100 Hz give 1.5 seconds.
    clip->length_ = static_cast<float>(static_cast<double>(samples) / frequency);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<float> interleaved,
                                             int channels, int frequency) {
    if (channels <= 0 || frequency <= 0 ||
        interleaved.size() / static_cast<std::size_t>(std::max(channels, 1)) >
            static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        // The -1 makes the other Create fail its own check, so the error is logged there in one
        // place.
        return Create(std::move(name), -1, channels, frequency);
    }
    const auto frames = static_cast<int>(interleaved.size() / static_cast<std::size_t>(channels));
    // Cuts a partial last frame: 7 stereo samples give 3 frames and keep 6 samples. Sample and
    // GetData rely on the data holding exactly frames times channels.
    interleaved.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    std::shared_ptr<AudioClip> clip = Create(std::move(name), frames, channels, frequency);
    if (clip != nullptr) clip->data_ = std::move(interleaved);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& file) {
    std::error_code error;
    // On failure the returned size is the largest uintmax_t, so the limit test below looks at
    // `error` first and leaves the failure to the check after opening.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // Samples of 4 bytes at most, and room for any header.
    if (!error && size > static_cast<std::uintmax_t>(kMaxDecodedSamples) * 4 + 65536) {
        Log::Error(fmt::format("AudioClip: the sound file '{}' is too large ({} bytes)",
                               file.string(), static_cast<unsigned long long>(size)));
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    if (error || !in) {
        Log::Error(fmt::format("AudioClip: cannot read the sound file '{}'", file.string()));
        return nullptr;
    }
    std::vector<char> bytes(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a read error, or a file that shrank after its size was taken.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        Log::Error(fmt::format("AudioClip: cannot read the sound file '{}'", file.string()));
        return nullptr;
    }
    // The buffer outlives the call, and the clip keeps its own decoded floats, so the file's bytes
    // can go afterwards.
    return Decode(std::as_bytes(std::span<const char>(bytes)), file.stem().string(), file.string());
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const std::byte> bytes, std::string name,
                                             const std::string& what) {
    // Has to run before opening: afterwards `info.frames` would hold the shortened count and the
    // comparison in ReadAll would find nothing wrong.
    if (const std::uint64_t claimed = OverclaimedWaveData(bytes); claimed > 0) {
        Log::Error(fmt::format(
            "AudioClip: the sound file '{}' is truncated: its samples claim {} bytes of {}", what,
            static_cast<unsigned long long>(claimed), bytes.size()));
        return nullptr;
    }
    // Lives on the stack, which is enough because ReadAll closes the handle before this function
    // returns.
    MemoryStream stream{bytes, 0};
    SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, &stream);
    if (handle == nullptr) {
        // A failed open leaves no handle to ask; null asks for the error of the last failed open.
        Log::Error(fmt::format("AudioClip: cannot read the sound file '{}': {}", what,
                               sf_strerror(nullptr)));
        return nullptr;
    }
    return ReadAll(handle, info, std::move(name), what);
}

bool AudioClip::GetData(std::span<float> out, int offset_samples) const {
    if (data_.empty() || offset_samples < 0 || offset_samples >= samples_) return false;
    const std::size_t start =
        static_cast<std::size_t>(offset_samples) * static_cast<std::size_t>(channels_);
    // Near the end fewer samples are copied, the rest of `out` stays untouched and the answer is
    // still true. For a stereo clip of 10 frames, offset 8 and room for 6 samples, `start` is 16
    // and 4 samples are copied.
    const std::size_t n = std::min(out.size(), data_.size() - start);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), n, out.begin());
    return true;
}

}  // namespace engine
