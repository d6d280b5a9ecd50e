#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/playing_sound.h"
#include "engine/audio/audio.h"
#include "engine/core/delegate.h"

namespace Brumo::Audio {

using ClipList = std::vector<std::shared_ptr<engine::AudioClip>>;

// A play request: which clips, which group, how loud, how often, with which pauses and
// callbacks; Start() turns it into a sound and answers its handle. Setters return the handler so
// calls chain. "Before start" setters refuse to act on a started handler ("Can't be changed " +
// what + " after start", Audio category); "live" setters change the playing sound through its
// handle while it plays. Handlers are shared objects (AudioControllerBase::Play answers one);
// main thread only.
class AudioHandler : public std::enable_shared_from_this<AudioHandler> {
public:
    AudioHandler() = default;
    explicit AudioHandler(ClipList clips);
    ~AudioHandler();
    AudioHandler(const AudioHandler&) = delete;
    AudioHandler& operator=(const AudioHandler&) = delete;

    AudioHandler& Group(int index);
    AudioHandler& LikeVoice();
    AudioHandler& LikeMusic();
    AudioHandler& AllowDuplicate(bool allowed);
    AudioHandler& IgnorePause(bool ignore);
    AudioHandler& SetIgnorePause(bool ignore) { return IgnorePause(ignore); }
    AudioHandler& Intervals(std::vector<float> values);
    AudioHandler& SetIntervals(std::vector<float> values) { return Intervals(std::move(values)); }
    AudioHandler& AddIntervals(const std::vector<float>& values);
    AudioHandler& StartTime(float seconds);
    AudioHandler& Volume(float v);
    AudioHandler& SetVolume(float v) { return Volume(v); }
    AudioHandler& Loop(bool value);
    AudioHandler& SetLoop(bool value) { return Loop(value); }
    AudioHandler& Loops(int n);
    AudioHandler& Pitch(float p);
    AudioHandler& SetPitch(float p) { return Pitch(p); }
    AudioHandler& MixerGroup(std::shared_ptr<engine::AudioMixerGroup> g);
    AudioHandler& SetMixerGroup(std::shared_ptr<engine::AudioMixerGroup> g) {
        return MixerGroup(std::move(g));
    }
    AudioHandler& OnComplete(engine::Action action);
    AudioHandler& OnStop(engine::Action action);
    [[deprecated("Use Start/Play methods with custom Audio Source param.")]] AudioHandler& Source(
        engine::AudioSource*) {
        return *this;
    }
    AudioHandler& DisableManagedStopCall();
    AudioHandler& DisableWarning();

    PlayingSound Start() { return StartOn(nullptr); }
    PlayingSound Play() { return StartOn(nullptr); }
    [[deprecated(
        "Not recomended! Better use PlayingSound instead. On destroy custom AudioSources should "
        "stop playback in AudioController!")]] PlayingSound
    Start(engine::AudioSource* custom_src) {
        return StartOn(custom_src);
    }
    // Starts (again) when not started; the handle.
    PlayingSound Playing();
    PlayingSound Wait() { return Playing(); }
    // A voice line with a talking animation; none (empty) when the voice group is muted.
    PlayingSound StartPhrase(std::function<void(bool)> animation_action);

    [[nodiscard]] bool Loop() const { return loop; }
    [[nodiscard]] float Pitch() const { return pitch; }
    [[nodiscard]] float Volume() const { return volume; }
    [[nodiscard]] bool isSoundStarted() const;
    [[nodiscard]] bool CheckAllowSetBefore(std::string_view variable_name) const;
    // Seconds the clips and pauses take at the handler's pitch; infinite at pitch 0.
    [[nodiscard]] float CalculateFullLength() const;
    // The started sound's time left; otherwise starts it and answers its length (0.1 when
    // nothing started).
    explicit operator float();

    // The start algorithm, on `custom_src` or (null) on a pooled stream of the group.
    PlayingSound StartOn(engine::AudioSource* custom_src);

    bool loop = false;
    float volume = 1;
    int stream_group_id = 0;
    bool duplicates_allowed = true;
    bool ignore_pause = false;
    bool managed_call_stop = true;
    int repeats = 0;
    float pitch = 1;
    float start_time = 0;
    std::vector<float> intervals;
    std::shared_ptr<engine::AudioMixerGroup> mixer_group;
    std::vector<engine::Action> complete_action;
    std::vector<engine::Action> stop_action;
    ClipList audio_clips;
    bool has_clip_array = false;
    PlayingSound playingSound;
    std::string start_call_stack;
};

using AudioHandlerPtr = std::shared_ptr<AudioHandler>;

}  // namespace Brumo::Audio
