#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

// A sound's description: name, sample rate, channel count and length. The headless back end
// plays nothing, so the samples themselves are not kept; what the framework needs (lengths for
// pauses and callbacks) is all here. Immutable once made; any thread may read it.
class AudioClip {
public:
    // `samples` per channel. Negative counts and non-positive rates or channel counts are
    // logged as an error and give null.
    static std::shared_ptr<AudioClip> Create(std::string name, int samples, int channels,
                                             int frequency);
    // Reads the header of a .wav, .ogg or .flac file (anything libsndfile reads). A file that
    // cannot be read is logged as an error and gives null; the clip is named after the stem.
    static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& file);

    [[nodiscard]] const std::string& name() const { return name_; }
    // Sample frames per channel.
    [[nodiscard]] int samples() const { return samples_; }
    [[nodiscard]] int channels() const { return channels_; }
    // Sample rate in hertz.
    [[nodiscard]] int frequency() const { return frequency_; }
    // Seconds: samples / frequency.
    [[nodiscard]] float length() const { return length_; }

private:
    AudioClip() = default;

    std::string name_;
    int samples_ = 0;
    int channels_ = 0;
    int frequency_ = 0;
    float length_ = 0;
};

}  // namespace engine
