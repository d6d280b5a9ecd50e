#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/backend.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace engine {

namespace {

struct ListenerState {
    float volume = 1;
    bool pause = false;
};
ListenerState& Listener() {
    static ListenerState state;
    return state;
}

// Every live source, for the frame clock. Never freed: sources can outlive static teardown
// (the world singleton is destroyed after this file's statics).
std::vector<AudioSource*>& Sources() {
    static auto* sources = new std::vector<AudioSource*>();
    return *sources;
}

float Clamp01(float value) { return value <= 0 ? 0.0f : value >= 1 ? 1.0f : value; }

// A clip's length in seconds, from its sample count (more exact than its float length).
double LengthOf(const AudioClip& clip) {
    return static_cast<double>(clip.samples()) / clip.frequency();
}

bool Usable(float value, const char* what) {
    if (std::isnan(value)) {
        Log::Warning(std::string(what) + ": ignored a value that is not a number");
        return false;
    }
    return true;
}

}  // namespace

namespace {

// What the mixer keeps between frames.
struct MixState {
    double clock = 0;         // unscaled seconds mixed so far
    std::int64_t frames = 0;  // sample frames submitted so far
    int channels = 0;         // of the frame being mixed
    int rate = 0;
    int count = 0;              // output frames of the frame being mixed
    std::vector<float> buffer;  // reused; grows to the largest frame
};
MixState& Mix() {
    static MixState state;
    return state;
}

// A frame longer than this (a stall, a test stepping minutes at once) mixes only its last part:
// the device could not have played the rest in time anyway.
constexpr double kMaxMixSeconds = 0.25;

}  // namespace

// The frame hook that runs every source's clock and mixes what it advanced over.
struct AudioClock {
    static void Tick() {
        const double dt = Time::state().unscaled_delta;
        const std::int64_t frame = Time::frameCount();
        const bool listener_paused = Listener().pause;
        const bool mixing = AudioMixer::BeginMix(dt) > 0;
        for (AudioSource* source : Sources()) {
            if (source->paused_ || (listener_paused && !source->ignoreListenerPause)) continue;
            source->Advance(dt * source->pitch_, frame, mixing);
        }
        if (backend::Installed().audio != nullptr) AudioMixer::EndMix();
    }
};

namespace {

void EnsureHooked() {
    // Idempotent; audio runs at the start of the frame, beside time itself.
    World::RegisterSystem(FramePhase::BeginFrame, &AudioClock::Tick);
}

const bool kRegistered = [] {
    StaticReset::Register(StaticReset::Layer::EngineAudio, [] {
        Listener() = ListenerState{};
        MixState& mix = Mix();
        mix.clock = 0;
        mix.frames = 0;
        mix.count = 0;
    });
    EnsureHooked();
    return true;
}();

}  // namespace

// ---- AudioListener ---------------------------------------------------------------------------

float AudioListener::volume() { return Listener().volume; }

void AudioListener::set_volume(float value) {
    if (Usable(value, "AudioListener.volume")) Listener().volume = Clamp01(value);
}

bool AudioListener::pause() { return Listener().pause; }
void AudioListener::set_pause(bool value) { Listener().pause = value; }

// ---- AudioSource -----------------------------------------------------------------------------

AudioSource::AudioSource() {
    (void)kRegistered;
    static const bool kHooked = (EnsureHooked(), true);
    (void)kHooked;
    Sources().push_back(this);
}

AudioSource::AudioSource(std::shared_ptr<AudioClip> clip) : AudioSource() {
    clip_ = std::move(clip);
}

AudioSource::~AudioSource() {
    auto& sources = Sources();
    sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip_ != nullptr) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::set_clip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    clip_ = std::move(clip);
    playing_ = false;
    time_ = 0;
    SettleStopped();
}

bool AudioSource::CanPlay(const char* what) const {
    if (isActiveAndEnabled()) return true;
    Log::Warning(std::string("AudioSource.") + what + ": '" + gameObject().name() +
                 "' cannot play while it is disabled or inactive");
    return false;
}

void AudioSource::Play() {
    if (clip_ == nullptr) {
        Log::Warning("AudioSource.Play: '" + gameObject().name() + "' has no clip to play");
        return;
    }
    if (!CanPlay("Play")) return;
    if (playing_ || paused_ || time_ >= LengthOf(*clip_)) time_ = 0;
    paused_ = false;
    playing_ = LengthOf(*clip_) > 0;  // an empty clip is over as soon as it starts
    clip_hold_frame_ = Time::frameCount();
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (clip == nullptr) {
        Log::Warning("AudioSource.PlayOneShot: '" + gameObject().name() + "' was given no clip");
        return;
    }
    if (!CanPlay("PlayOneShot") || !Usable(volumeScale, "AudioSource.PlayOneShot")) return;
    if (LengthOf(*clip) <= 0) return;
    one_shots_.push_back({std::move(clip), Clamp01(volumeScale), 0, Time::frameCount()});
}

void AudioSource::Pause() {
    if (playing_ || !one_shots_.empty()) paused_ = true;
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    resume_frame_ = Time::frameCount();
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    time_ = 0;
    one_shots_.clear();
}

bool AudioSource::isPlaying() const { return !paused_ && (playing_ || !one_shots_.empty()); }

void AudioSource::set_volume(float value) {
    if (Usable(value, "AudioSource.volume")) volume_ = Clamp01(value);
}

void AudioSource::set_pitch(float value) {
    if (!std::isfinite(value)) {
        Log::Warning("AudioSource.pitch: ignored a pitch that is not a finite number");
        return;
    }
    pitch_ = std::max(value, 0.0f);
}

void AudioSource::set_time(float seconds) {
    if (clip_ == nullptr || !Usable(seconds, "AudioSource.time")) return;
    time_ = std::clamp(static_cast<double>(seconds), 0.0, LengthOf(*clip_));
    clip_hold_frame_ = Time::frameCount();
}

int AudioSource::timeSamples() const {
    if (clip_ == nullptr) return 0;
    // A little slack so a sum of frame times that lands a hair under a sample boundary does
    // not read one sample short.
    const double samples = std::floor(time_ * clip_->frequency() + 1e-6);
    return static_cast<int>(std::min(samples, static_cast<double>(clip_->samples())));
}

void AudioSource::set_timeSamples(int samples) {
    if (clip_ == nullptr) return;
    time_ = static_cast<double>(std::clamp(samples, 0, clip_->samples())) / clip_->frequency();
    clip_hold_frame_ = Time::frameCount();
}

float AudioSource::effectiveVolume() const {
    if (mute) return 0;
    const float group =
        outputAudioMixerGroup != nullptr ? Clamp01(outputAudioMixerGroup->volume) : 1;
    return volume_ * group * Listener().volume;
}

void AudioSource::Advance(double seconds, std::int64_t frame, bool mixing) {
    if (frame == resume_frame_) return;
    if (playing_ && frame != clip_hold_frame_ && clip_ != nullptr) {
        const double length = LengthOf(*clip_);
        if (mixing) AudioMixer::MixSource(*this, time_, seconds);
        time_ += seconds;
        if (time_ >= length) {
            if (loop) {
                time_ = std::fmod(time_, length);
            } else {
                playing_ = false;
                time_ = 0;
            }
        }
    }
    for (OneShot& shot : one_shots_) {
        if (shot.start_frame == frame) continue;
        if (mixing && !mute) {
            AudioMixer::MixOneShot(*shot.clip, effectiveVolume() * shot.volume_scale, shot.elapsed,
                                   seconds);
        }
        shot.elapsed += seconds;
    }
    std::erase_if(one_shots_,
                  [](const OneShot& shot) { return shot.elapsed >= LengthOf(*shot.clip); });
    SettleStopped();
}

void AudioSource::SettleStopped() {
    // Nothing left to hold: a later Pause or UnPause has nothing to act on.
    if (!playing_ && one_shots_.empty()) paused_ = false;
}

// ---- AudioMixer ------------------------------------------------------------------------------

std::int64_t AudioMixer::submittedFrames() { return Mix().frames; }

int AudioMixer::BeginMix(double seconds) {
    MixState& mix = Mix();
    mix.count = 0;
    backend::AudioOutput* out = backend::Installed().audio;
    if (out == nullptr || !(seconds > 0)) return 0;
    mix.rate = out->SampleRate();
    mix.channels = out->Channels();
    if (mix.rate <= 0 || mix.channels <= 0) return 0;
    mix.clock += seconds;
    // Rounded on the running clock, so the frames of many engine frames add up exactly.
    const auto due = static_cast<std::int64_t>(std::llround(mix.clock * mix.rate));
    std::int64_t count = due - mix.frames;
    mix.frames = due;
    const auto cap = static_cast<std::int64_t>(kMaxMixSeconds * mix.rate);
    count = std::clamp<std::int64_t>(count, 0, cap);
    mix.count = static_cast<int>(count);
    const std::size_t size =
        static_cast<std::size_t>(mix.count) * static_cast<std::size_t>(mix.channels);
    if (mix.buffer.size() < size) mix.buffer.resize(size);
    std::fill_n(mix.buffer.begin(), size, 0.0f);
    return mix.count;
}

namespace {

// Adds `volume` x the clip from `from` seconds over `seconds` of clip time, spread over the
// frame's output frames; mono to every channel, extra channels dropped.
void AddClip(MixState& mix, const AudioClip& clip, float volume, double from, double seconds,
             bool loop) {
    if (mix.count <= 0 || volume <= 0 || clip.data().empty() || clip.samples() <= 0) return;
    const double step = seconds / mix.count * clip.frequency();
    const double start = from * clip.frequency() + 1e-9;
    const std::int64_t length = clip.samples();
    const auto clip_channels = static_cast<std::size_t>(clip.channels());
    const auto out_channels = static_cast<std::size_t>(mix.channels);
    const float* data = clip.data().data();
    float* out = mix.buffer.data();
    for (int k = 0; k < mix.count; ++k, out += out_channels) {
        // Positions are never negative: truncation is the floor.
        const double position = start + k * step;
        auto index = static_cast<std::int64_t>(position);
        const auto frac = static_cast<float>(position - static_cast<double>(index));
        if (index >= length) {
            if (!loop) break;
            index %= length;
        }
        // Linear between this sample and the next (the first again when looping, the last held
        // at the end), so clips at other rates than the output's do not sound stepped.
        std::int64_t next_index = index + 1;
        if (next_index >= length) next_index = loop ? 0 : index;
        const float* frame = data + static_cast<std::size_t>(index) * clip_channels;
        const float* next = data + static_cast<std::size_t>(next_index) * clip_channels;
        if (clip_channels == 1) {
            const float sample = volume * (frame[0] + (next[0] - frame[0]) * frac);
            for (std::size_t c = 0; c < out_channels; ++c) out[c] += sample;
        } else {
            for (std::size_t c = 0; c < out_channels; ++c) {
                const std::size_t from_channel = std::min(c, clip_channels - 1);
                const float a = frame[from_channel];
                out[c] += volume * (a + (next[from_channel] - a) * frac);
            }
        }
    }
}

}  // namespace

void AudioMixer::MixSource(const AudioSource& source, double from, double seconds) {
    if (source.clip_ == nullptr) return;
    AddClip(Mix(), *source.clip_, source.effectiveVolume(), from, seconds, source.loop);
}

void AudioMixer::MixOneShot(const AudioClip& clip, float volume, double from, double seconds) {
    AddClip(Mix(), clip, volume, from, seconds, false);
}

void AudioMixer::EndMix() {
    MixState& mix = Mix();
    backend::AudioOutput* out = backend::Installed().audio;
    if (out == nullptr || mix.count <= 0) return;
    const std::size_t size =
        static_cast<std::size_t>(mix.count) * static_cast<std::size_t>(mix.channels);
    for (std::size_t i = 0; i < size; ++i) mix.buffer[i] = std::clamp(mix.buffer[i], -1.0f, 1.0f);
    out->Submit(std::span<const float>(mix.buffer.data(), size));
}

}  // namespace engine
