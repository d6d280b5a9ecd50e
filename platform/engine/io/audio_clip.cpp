#include "engine/io/audio_clip.h"

#include <limits>

#include <fmt/format.h>
#include <sndfile.h>

#include "engine/core/log.h"

namespace engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int samples, int channels,
                                             int frequency) {
    if (samples < 0 || channels <= 0 || frequency <= 0) {
        Log::Error(fmt::format(
            "AudioClip.Create: '{}' needs samples >= 0, channels > 0 and frequency > 0 (got {}, "
            "{}, {})",
            name, samples, channels, frequency));
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->samples_ = samples;
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    clip->length_ = static_cast<float>(static_cast<double>(samples) / frequency);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info);
    if (handle == nullptr) {
        Log::Error(fmt::format("AudioClip: cannot read the sound file '{}': {}", file.string(),
                               sf_strerror(nullptr)));
        return nullptr;
    }
    sf_close(handle);
    // Frame counts past an int are hours of sound: no clip of a children's game, and a sign of
    // a broken header.
    if (info.frames < 0 || info.frames > std::numeric_limits<int>::max()) {
        Log::Error(fmt::format("AudioClip: the sound file '{}' declares {} frames", file.string(),
                               static_cast<long long>(info.frames)));
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip =
        Create(file.stem().string(), static_cast<int>(info.frames), info.channels, info.samplerate);
    if (clip == nullptr) {
        Log::Error(
            fmt::format("AudioClip: the sound file '{}' has an unusable header", file.string()));
    }
    return clip;
}

}  // namespace engine
