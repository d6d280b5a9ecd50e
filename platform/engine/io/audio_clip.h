#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

// A sound: name, sample rate, channel count, length and its decoded samples (interleaved floats
// in -1..1). A clip made from a description only (Create without samples) is silence of that
// length: the clocks of the framework need only the length. Immutable once made; any thread may
// read it.
class AudioClip {
public:
    // The largest clip the decoder accepts, in samples over all channels (about ten minutes of
    // 48 kHz stereo): a header that claims more is broken or hostile, and is refused before any
    // memory is taken for it.
    static constexpr long long kMaxDecodedSamples = 64LL * 1024 * 1024;

    // `samples` per channel. Negative counts and non-positive rates or channel counts are
    // logged as an error and give null.
    static std::shared_ptr<AudioClip> Create(std::string name, int samples, int channels,
                                             int frequency);
    // A clip holding `interleaved` (whole frames of `channels` samples; a partial last frame is
    // dropped). Bad channel counts or rates: logged error and null.
    static std::shared_ptr<AudioClip> Create(std::string name, std::vector<float> interleaved,
                                             int channels, int frequency);
    // Decodes a .wav, .ogg or .flac file (anything libsndfile reads). A file that is not sound,
    // is truncated, or declares more than kMaxDecodedSamples is logged as an error and gives
    // null; the clip is named after the stem.
    static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& file);
    // The same from bytes in memory; `what` names the source in the log.
    static std::shared_ptr<AudioClip> Decode(std::span<const std::byte> bytes, std::string name,
                                             const std::string& what);

    [[nodiscard]] const std::string& name() const { return name_; }
    // Sample frames per channel.
    [[nodiscard]] int samples() const { return samples_; }
    [[nodiscard]] int channels() const { return channels_; }
    // Sample rate in hertz.
    [[nodiscard]] int frequency() const { return frequency_; }
    // Seconds: samples / frequency.
    [[nodiscard]] float length() const { return length_; }
    // The decoded samples, interleaved; empty for a clip of silence.
    [[nodiscard]] std::span<const float> data() const { return data_; }
    // Copies samples from frame `offset_samples` on into `out` (interleaved, whole frames);
    // false when the clip holds no samples or the offset is outside it.
    bool GetData(std::span<float> out, int offset_samples) const;
    // One sample of one channel (0 outside the clip or for a clip of silence).
    [[nodiscard]] float Sample(int frame, int channel) const {
        if (data_.empty() || frame < 0 || frame >= samples_) return 0;
        return data_[static_cast<std::size_t>(frame) * static_cast<std::size_t>(channels_) +
                     static_cast<std::size_t>(channel)];
    }

private:
    AudioClip() = default;

    std::string name_;
    int samples_ = 0;
    int channels_ = 0;
    int frequency_ = 0;
    float length_ = 0;
    std::vector<float> data_;
};

}  // namespace engine
