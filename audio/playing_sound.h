#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/delegate.h"
#include "engine/core/routine.h"

namespace Brumo::Audio {

class AudioStream;

// The handle of a started sound: inspects, changes, fades, stops and awaits it. Copies share one
// handle, as references do: when the sound stops for any reason every copy detaches, so a handle
// never reaches a later sound on the same pooled stream. A detached handle answers neutral
// values; one that was once live also logs "Can not access the stream because it is already
// completed!" (Audio category) on each access the table of the handle names, callbacks handed to
// it still run, on the next frame. A default-constructed handle is the empty handle. Setters
// return the handle, so calls chain. Main thread only.
class PlayingSound {
public:
    PlayingSound() = default;
    // A live handle on `stream` when it is playing; otherwise an empty one.
    explicit PlayingSound(const std::shared_ptr<AudioStream>& stream);

    // The handle without stream returned wherever no sound could be started.
    [[nodiscard]] static PlayingSound Empty();

    [[nodiscard]] bool IsLive() const;
    [[nodiscard]] bool IsPlaying() const;
    [[nodiscard]] bool IsSequence() const;
    [[nodiscard]] bool IsPaused() const;
    [[nodiscard]] float Volume() const;
    [[nodiscard]] bool Mute() const;
    [[nodiscard]] bool Loop() const;
    [[nodiscard]] int Loops() const;
    [[nodiscard]] bool IgnoreListenerPause() const;
    [[nodiscard]] std::shared_ptr<engine::AudioClip> Clip() const;
    [[nodiscard]] float Length() const;
    [[nodiscard]] float TimeLeft() const;
    [[nodiscard]] float Time() const;
    [[nodiscard]] float Pitch() const;
    [[nodiscard]] std::shared_ptr<engine::AudioMixerGroup> MixerGroup() const;

    const PlayingSound& Volume(float v) const;
    const PlayingSound& Loop(bool loop) const;
    const PlayingSound& Loops(int n) const;
    const PlayingSound& Mute(bool m) const;
    const PlayingSound& Pitch(float p) const;
    const PlayingSound& MixerGroup(std::shared_ptr<engine::AudioMixerGroup> g) const;
    const PlayingSound& Time(float t) const;
    const PlayingSound& OnComplete(engine::Action action) const;
    const PlayingSound& OnStop(engine::Action action) const;
    const PlayingSound& FadeVolume(float target, float duration,
                                   engine::Action callback = {}) const;
    const PlayingSound& Stop() const;
    const PlayingSound& Stop(float fade_duration) const;
    const PlayingSound& Pause(bool paused) const;
    const PlayingSound& Wait() const { return *this; }
    // The source of a pooled stream; null for a custom-source stream or a detached handle.
    bool TryGetSource(engine::AudioSource*& source) const;
    // Detaches this handle (and its copies) from the stream.
    void Dispose() const;

    // For a stepped routine: waits while the handle is live, then while play requests are
    // refused during a scene change. `co_yield sound.Yield();`
    [[nodiscard]] std::shared_ptr<engine::CustomYieldInstruction> Yield() const;
    // TimeLeft().
    explicit operator float() const { return TimeLeft(); }

    // Both empty or detached, or both live on the same stream.
    friend bool operator==(const PlayingSound& a, const PlayingSound& b);
    [[nodiscard]] std::size_t Hash() const;

    // Who answers whether play requests are refused (set by the controller); the step protocol
    // asks it once a handle has detached.
    static inline std::function<bool()> isValidPlay;

    // The stream, or null once detached.
    [[nodiscard]] std::shared_ptr<AudioStream> stream() const;
    [[nodiscard]] bool allowWarnings() const;

private:
    struct State;
    [[nodiscard]] AudioStream* Live() const;
    // The live stream, or null after the access warning.
    [[nodiscard]] AudioStream* Access() const;
    std::shared_ptr<State> state_;
};

}  // namespace Brumo::Audio

template <>
struct std::hash<Brumo::Audio::PlayingSound> {
    std::size_t operator()(const Brumo::Audio::PlayingSound& s) const { return s.Hash(); }
};
