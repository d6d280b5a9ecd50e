#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/playing_sound.h"
#include "core/brumo_settings.h"
#include "core/safe_event.h"
#include "engine/audio/audio.h"
#include "engine/core/delegate.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"

namespace Brumo::Audio {

class AudioHandler;
class AudioStreamContainer;
class AudioStream;

// The wait of a stream's stop monitor and between the clips of a sequence: keeps waiting while
// the source plays or holds a position (a paused sound is still waited for); re-applies the
// time scale to the pitch when the group asks for it. A destroyed source ends the wait.
class WaitForEndAudio final : public engine::CustomYieldInstruction {
public:
    explicit WaitForEndAudio(std::weak_ptr<AudioStream> stream) : stream_(std::move(stream)) {}
    [[nodiscard]] bool keepWaiting() override;

private:
    std::weak_ptr<AudioStream> stream_;
};

// A sequence of clips with pauses, repeated as asked; a stepped routine on CoroutineHandler.
class AudioSequenceStream final : public engine::IRoutine {
public:
    AudioSequenceStream(const std::shared_ptr<AudioStream>& owner, const AudioHandler& handler);

    bool MoveNext() override;
    engine::YieldInstruction& Current() override { return current_; }
    void Reset() override {
        index = 0;
        delayNow = true;
    }

    std::weak_ptr<AudioStream> stream;
    std::vector<std::shared_ptr<engine::AudioClip>> clips;
    std::vector<float> intervals;  // empty: none
    float length = 0;
    int repeats = 0;
    int index = 0;
    bool delayNow = true;
    bool stopped = false;  // the stream dropped it; the next step ends it

private:
    engine::YieldInstruction current_;
};

// One playback channel: an engine audio source in a group, playing one clip or a sequence.
// Pooled streams live on their group's host object for the rest of the run; custom-source
// streams leave their group when they stop. Main thread only.
class AudioStream : public std::enable_shared_from_this<AudioStream> {
public:
    // A stream on `source`, bound to `group` (BindStream); the source does not play on its own.
    static std::shared_ptr<AudioStream> Create(engine::AudioSource& source,
                                               AudioStreamContainer& group);

    static constexpr const char* wrongOnCompleteSubscribe =
        "You are trying to add a listener to the OnComplete event, while the sound is in the "
        "loop. Under these conditions, the event will never be triggered.\nYou can use the "
        "Onstop event that will be triggered when sound is interrupted.\nThe subscription will "
        "still be successful if you are confident that you are doing.";

    PlayingSound Play(AudioHandler& handler, bool firstOnly);
    void SetVolume(float v);
    void SetMute(bool m);
    void SetPitch(float p);
    void SetLoops(int repetitions);
    void SetOutputMixerGroup(std::shared_ptr<engine::AudioMixerGroup> g);
    // Seconds left; unbounded (infinity) while the pitch is 0; 0.1 when not playing.
    [[nodiscard]] float GetTimeLeft() const;
    // Seconds; unbounded (infinity) while the pitch is 0.
    [[nodiscard]] float GetLength() const;
    [[nodiscard]] bool IsSequence() const { return sequence_playing != nullptr; }
    [[nodiscard]] bool IsPlayingClip(std::string_view clip_name, bool searchInWholeSequence) const;
    [[nodiscard]] bool IsAttachedTo(const engine::GameObject& object) const;
    void StartSoundStopMonitor();
    void KillSoundStopMonitor();
    void SetSmoothVolume(float duration, float target, engine::Action callback = {});
    void Stop(float fade_duration);
    void Stop();
    void Pause(bool pause);
    [[nodiscard]] std::string GetClipName() const;
    void CompleteStream();
    void OnGroupVolume(float volume);
    void LogClip(std::string_view msg, bool error = false) const;
    // The stream exists and its source still exists.
    explicit operator bool() const { return src.get() != nullptr; }

    engine::Ref<engine::AudioSource> src;
    AudioStreamContainer* container = nullptr;
    bool playing = false;
    bool paused = false;
    bool mute_self = false;
    float volume_self = 1;
    float pitch_self = 1;
    std::vector<engine::Action> OnComplete;
    SafeEvent<void()> OnStop;
    std::shared_ptr<AudioSequenceStream> sequence_playing;
    engine::Coroutine sequence_routine;
    engine::Coroutine sound_stop_monitor;
    engine::Coroutine smooth_volume_change_action;

private:
    AudioStream() = default;
    // The pitch the source gets: time-scaled when the group handles time scale.
    void ApplyPitch();
};

// A callback taking a sound name (null for "any") and a counter passed by reference.
using CounterCallback = engine::Delegate<void(const std::string*, int&)>;

// One audio group: a persistent host object carrying a pool of sources, its volume and mute
// (kept in the preference store), and the solo rule. Created by the controller at start-up and
// never destroyed. Main thread only.
class AudioStreamContainer {
public:
    AudioStreamContainer(AudioGroupSettings settings, std::string name);
    AudioStreamContainer(const AudioStreamContainer&) = delete;
    AudioStreamContainer& operator=(const AudioStreamContainer&) = delete;

    int StopSound(const std::string& snd_name, float fade_duration);
    void StopSounds(float fade_duration);
    [[deprecated("Use StopSounds() instead")]] void Release() { StopSounds(0); }
    [[nodiscard]] bool IsSoundPlaying(const std::string& snd_name, bool searchInWholeSequence);
    [[nodiscard]] bool IsSoundPlayingAny();
    [[nodiscard]] PlayingSound GetPlaying(const std::string& snd_name) const;
    [[nodiscard]] std::vector<PlayingSound> GetAllPlaying() const;
    void OnPrepareNewSound();
    std::shared_ptr<AudioStream> GetEmpty();
    void BindStream(const std::shared_ptr<AudioStream>& stream);
    void UnbindStream(const AudioStream& stream);
    void Mute(bool param, bool save_prefs);
    [[nodiscard]] bool IsMusicLike() const { return group_settings.isMusicLike; }
    [[nodiscard]] bool IsMuted() const { return mute; }
    [[nodiscard]] float Volume() const { return volume; }
    void set_Volume(float value) { SetVolume(value, false); }
    [[nodiscard]] bool Solo() const { return solo_playing; }
    void set_Solo(bool value) { solo_playing = value; }
    [[nodiscard]] bool HandleTimeScale() const { return handle_time_scale; }
    void set_HandleTimeScale(bool value);
    void SetVolume(float volume, bool save_prefs);
    void SetVolume(float volume, float duration, bool save_prefs);
    [[nodiscard]] float VolumeMultiplierForStreams() const {
        return volume * group_settings.volume_multiplier;
    }
    // True for a stream whose source is a component of this group's host object.
    [[nodiscard]] bool IsPooled(const AudioStream& stream) const;

    std::string stream_type_name;
    AudioGroupSettings group_settings;
    engine::Ref<engine::GameObject> src_parent;
    std::vector<std::shared_ptr<AudioStream>> elements;
    float volume = 1;
    bool handle_time_scale = false;
    bool mute = false;
    bool solo_playing = false;
    engine::Coroutine fadeVolumeAction;

    std::vector<CounterCallback> OnSoundPlayingRequest;
    std::vector<CounterCallback> OnStopSound;
    std::vector<engine::Delegate<void(float)>> OnGroupVolumeChanged;
    SafeEvent<void(bool)> OnGroupMuted;

    // Raises a counter event (listener failures logged with "Audio group " + name).
    void RaiseCounter(std::vector<CounterCallback>& event, const std::string* name, int& count);
    void RaiseVolumeChanged(float value);

private:
    void ApplyVolumeToStreams();
};

}  // namespace Brumo::Audio
