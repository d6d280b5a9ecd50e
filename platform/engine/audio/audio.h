#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/io/audio_clip.h"

namespace engine {

// A named output that sources may send to; its volume scales theirs. Shared by the sources that
// use it. Volumes outside 0..1 are clamped where they are used.
struct AudioMixerGroup {
    AudioMixerGroup() = default;
    explicit AudioMixerGroup(std::string group_name, float group_volume = 1)
        : name(std::move(group_name)), volume(group_volume) {}
    std::string name;
    float volume = 1;
};

// The ears of the scene, and the global volume and pause. The state is global (as the one
// listener a game has); the component itself holds nothing. Main thread only.
class AudioListener : public Component {
public:
    // Global volume 0..1 (clamped; not-a-number is logged and ignored).
    [[nodiscard]] static float volume();
    static void set_volume(float value);
    // Global pause: sources hold their place (and still report isPlaying) until it is lifted,
    // except those with ignoreListenerPause.
    [[nodiscard]] static bool pause();
    static void set_pause(bool value);
};

// Plays a clip, and any number of one-shots over it. Every clock runs exactly: playback advances by
// the unscaled frame time (audio ignores the time scale) times the pitch, at the start of each
// frame, so what a script reads in a frame's Update is the position at that frame's clock, and a
// clip ends on the first frame at or past its length. Time starts counting from the frame after the
// one in which Play (or UnPause, or a seek) was called. The stretch of sound a frame advances over
// is what that frame mixes into the back end's audio output (see AudioMixer); the headless output
// hears nothing.
//
// Disabling the source (or deactivating its object) stops it; enabling it plays the clip when
// playOnAwake is set. Main thread only. Misuse (playing with no clip or on a disabled source, a
// volume or time that is not a number, a non-finite pitch) is logged as a warning and does
// nothing.
class AudioSource : public Component {
public:
    AudioSource();
    // Starts with a clip, so that playOnAwake plays it as the component is enabled.
    explicit AudioSource(std::shared_ptr<AudioClip> clip);
    ~AudioSource() override;

    [[nodiscard]] const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A different clip stops what was playing from the old one (one-shots go on).
    void set_clip(std::shared_ptr<AudioClip> clip);

    // Plays the clip: from the beginning if it was playing or paused, otherwise from `time`
    // (0 unless set).
    void Play();
    // Plays `clip` once over whatever else sounds, at `volumeScale` (clamped 0..1).
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1);
    // Holds the clip and the one-shots where they are; isPlaying reads false until UnPause.
    void Pause();
    void UnPause();
    // Stops the clip (time back to 0) and every one-shot.
    void Stop();

    // True while the clip or a one-shot is sounding and the source is not paused by itself.
    [[nodiscard]] bool isPlaying() const;
    // One-shots still sounding.
    [[nodiscard]] std::size_t oneShotCount() const { return one_shots_.size(); }

    // 0..1, clamped.
    [[nodiscard]] float volume() const { return volume_; }
    void set_volume(float value);
    // Playback speed, >= 0 (negative values clamp to 0, which holds the sound in place).
    [[nodiscard]] float pitch() const { return pitch_; }
    void set_pitch(float value);

    // Seconds into the clip; setting it seeks, clamped to the clip (ignored with no clip).
    [[nodiscard]] float time() const { return static_cast<float>(time_); }
    void set_time(float seconds);
    // The position in sample frames: time x the clip's frequency.
    [[nodiscard]] int timeSamples() const;
    void set_timeSamples(int samples);

    // What the mixer would use: 0 when muted, else volume x group volume x listener volume.
    [[nodiscard]] float effectiveVolume() const;

    bool loop = false;
    bool mute = false;
    bool ignoreListenerPause = false;
    bool playOnAwake = true;
    std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;
    // Stored for a back end with positional sound; 0 = flat, 1 = fully positional.
    float spatialBlend = 0;
    // Stored for a back end with a voice limit; 0 = most important, 256 = least.
    int priority = 128;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct AudioClock;
    friend class AudioMixer;
    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        float volume_scale = 1;
        double elapsed = 0;
        std::int64_t start_frame = 0;
    };
    bool CanPlay(const char* what) const;
    void Advance(double seconds, std::int64_t frame, bool mixing);
    void SettleStopped();

    std::shared_ptr<AudioClip> clip_;
    double time_ = 0;
    float volume_ = 1;
    float pitch_ = 1;
    bool playing_ = false;
    bool paused_ = false;
    // Frames in which the clock stands still: the clip started or sought, the source unpaused.
    std::int64_t clip_hold_frame_ = -1;
    std::int64_t resume_frame_ = -1;
    std::vector<OneShot> one_shots_;
};

// Mixes the sources each frame into the installed audio output (engine/backend.h): a frame of
// unscaled time dt gives the output's sample rate x dt sample frames (rounded on the running
// clock, so no sample is lost or doubled over many frames), each source resampled from its clip
// at its pitch and scaled by its effectiveVolume, clamped to -1..1. Without an installed output
// nothing is mixed. The mix buffer grows to the largest frame and is reused, so a steady state
// allocates nothing. Main thread only.
class AudioMixer {
public:
    AudioMixer() = delete;
    // Sample frames submitted since the last static reset.
    [[nodiscard]] static std::int64_t submittedFrames();

private:
    friend struct AudioClock;
    friend class AudioSource;
    // Prepares the frame's buffer; the number of output frames this engine frame covers.
    static int BeginMix(double seconds);
    static void MixSource(const AudioSource& source, double from, double seconds);
    static void MixOneShot(const AudioClip& clip, float volume, double from, double seconds);
    static void EndMix();
};

}  // namespace engine
