/*
 * Gives callers a shared handle on one playing audio stream. Copies of a handle point to the same
 * State, and a listener on the stream's OnStop empties that State, so they all detach at once.
 * Queries and setters fetch the stream through Live, which is silent, or Access, which logs a
 * warning once a formerly live handle has lost it. Without a stream they return a neutral value or
 * change nothing. The wait object at the end polls the same State to hold a routine until the
 * sound is over.
 */
#include "audio/playing_sound.h"

#include <functional>
#include <limits>
#include <utility>

#include "audio/audio_stream.h"
#include "core/brumo_debug.h"
#include "core/next_frame_call.h"
#include "core/utils.h"

namespace Brumo::Audio {

// Held by shared_ptr so that clearing `stream` once is seen by each copy of the handle. While
// attached, it also shares ownership of the stream.
struct PlayingSound::State {
    std::shared_ptr<AudioStream> stream;
    // Set when a stream is attached and not cleared on detaching, which tells a handle that lost
    // its stream (warns) from one that never had any (silent).
    bool allowWarnings = false;
    engine::Action dispose;  // the listener on the stream's OnStop
};

namespace {

constexpr const char* kAccessWarning = "Can not access the stream because it is already completed!";

}  // namespace

PlayingSound::PlayingSound(const std::shared_ptr<AudioStream>& stream) {
    state_ = std::make_shared<State>();
    // A null or idle stream leaves a State with no stream and warnings off, so the handle behaves
    // like a default-constructed one.
    if (stream == nullptr || !stream->playing) return;
    state_->stream = stream;
    state_->allowWarnings = true;
    // The action is stored inside State, so capturing the shared_ptr would make State own itself
    // and never be freed. With a weak pointer, a stop that comes after the last handle is gone
    // finds nothing to lock and does nothing.
    std::weak_ptr<State> weak = state_;
    state_->dispose = engine::Action([weak] {
        if (auto s = weak.lock()) s->stream.reset();
    });
    stream->OnStop.Add(state_->dispose);
}

PlayingSound PlayingSound::Empty() { return PlayingSound(); }

// Covers both empty forms: no State at all, and a State without a stream. The raw pointer owns
// nothing, so code that may detach the handle midway needs stream() instead.
AudioStream* PlayingSound::Live() const { return state_ ? state_->stream.get() : nullptr; }

AudioStream* PlayingSound::Access() const {
    AudioStream* s = Live();
    if (s == nullptr && allowWarnings())
        BrumoDebugExtensions::Log(BrumoDebug::Audio, kAccessWarning);
    return s;
}

bool PlayingSound::allowWarnings() const { return state_ && state_->allowWarnings; }
std::shared_ptr<AudioStream> PlayingSound::stream() const {
    return state_ ? state_->stream : nullptr;
}

bool PlayingSound::IsLive() const { return Live() != nullptr; }
bool PlayingSound::IsPlaying() const {
    AudioStream* s = Live();
    return s != nullptr && s->playing;
}
bool PlayingSound::IsSequence() const {
    AudioStream* s = Live();
    return s != nullptr && s->IsSequence();
}
bool PlayingSound::IsPaused() const {
    AudioStream* s = Access();
    return s != nullptr && s->paused;
}
float PlayingSound::Volume() const {
    AudioStream* s = Access();
    return s != nullptr ? s->volume_self : 1.0f;
}
bool PlayingSound::Mute() const {
    AudioStream* s = Access();
    return s != nullptr && s->mute_self;
}
bool PlayingSound::Loop() const {
    AudioStream* s = Access();
    if (s == nullptr) return false;
    // For a sequence the repeat count decides and the source's own loop flag is ignored: repeats
    // of -1 gives true, 2 gives false.
    if (s->sequence_playing) return s->sequence_playing->repeats < 0;
    return s->src && s->src->loop;
}
int PlayingSound::Loops() const {
    AudioStream* s = Access();
    if (s == nullptr) return 0;
    if (s->sequence_playing) return s->sequence_playing->repeats;
    // A plain source has only a flag, so the answer is -1 (endless) or 0, while a sequence reports
    // its count unchanged.
    return s->src && s->src->loop ? -1 : 0;
}
bool PlayingSound::IgnoreListenerPause() const {
    AudioStream* s = Access();
    return s != nullptr && s->src && s->src->ignoreListenerPause;
}
std::shared_ptr<engine::AudioClip> PlayingSound::Clip() const {
    AudioStream* s = Live();
    return s != nullptr && s->src ? s->src->clip() : nullptr;
}
float PlayingSound::Length() const {
    // Read through Live, so asking a finished sound for its length logs nothing. The fallback is
    // 0.1, so a zero test does not reveal a detached handle.
    AudioStream* s = Live();
    return s != nullptr ? s->GetLength() : 0.1f;
}
float PlayingSound::TimeLeft() const {
    AudioStream* s = Access();
    return s != nullptr ? s->GetTimeLeft() : 0.1f;
}
float PlayingSound::Time() const {
    AudioStream* s = Access();
    return s != nullptr && s->src ? s->src->time() : 0.0f;
}
float PlayingSound::Pitch() const {
    AudioStream* s = Access();
    return s != nullptr ? s->pitch_self : 1.0f;
}
std::shared_ptr<engine::AudioMixerGroup> PlayingSound::MixerGroup() const {
    AudioStream* s = Access();
    return s != nullptr && s->src ? s->src->outputAudioMixerGroup : nullptr;
}

const PlayingSound& PlayingSound::Volume(float v) const {
    // A negative volume means full volume, not silence: -0.5 becomes 1.0, while 0 stays 0. No
    // upper limit is applied here.
    if (AudioStream* s = Access()) s->SetVolume(v < 0 ? 1.0f : v);
    return *this;
}
const PlayingSound& PlayingSound::Loop(bool loop) const {
    if (AudioStream* s = Access()) s->SetLoops(loop ? -1 : 0);
    return *this;
}
const PlayingSound& PlayingSound::Loops(int n) const {
    if (AudioStream* s = Access()) s->SetLoops(n);
    return *this;
}
const PlayingSound& PlayingSound::Mute(bool m) const {
    if (AudioStream* s = Access()) s->SetMute(m);
    return *this;
}
const PlayingSound& PlayingSound::Pitch(float p) const {
    if (AudioStream* s = Access()) s->SetPitch(p);
    return *this;
}
const PlayingSound& PlayingSound::MixerGroup(std::shared_ptr<engine::AudioMixerGroup> g) const {
    if (AudioStream* s = Access()) s->SetOutputMixerGroup(std::move(g));
    return *this;
}
const PlayingSound& PlayingSound::Time(float t) const {
    AudioStream* s = Access();
    if (s != nullptr && s->src) s->src->set_time(t);
    return *this;
}
const PlayingSound& PlayingSound::OnComplete(engine::Action action) const {
    AudioStream* s = Access();
    if (s == nullptr) {
        // Deferred rather than run here, so the caller's chain of calls finishes before its
        // callback starts.
        if (action) NextFrameCall::Add(std::move(action));
        return *this;
    }
    if (!action) return *this;
    // Only the editor reports a subscription to an endless stream, and the action is stored all
    // the same. Loops() goes through Access again, but the stream is live here, so no warning
    // results.
    if (Utils::isEditor() && Loops() < 0) {
        BrumoDebugExtensions::Error(BrumoDebug::Audio, AudioStream::wrongOnCompleteSubscribe);
    }
    s->OnComplete.push_back(std::move(action));
    return *this;
}
const PlayingSound& PlayingSound::OnStop(engine::Action action) const {
    AudioStream* s = Access();
    if (s == nullptr) {
        if (action) NextFrameCall::Add(std::move(action));
        return *this;
    }
    s->OnStop.Add(std::move(action));
    return *this;
}
const PlayingSound& PlayingSound::FadeVolume(float target, float duration,
                                             engine::Action callback) const {
    // SetSmoothVolume takes the duration first, the reverse of this method's order.
    if (AudioStream* s = Access()) s->SetSmoothVolume(duration, target, std::move(callback));
    return *this;
}
// Goes through stream() rather than Access, so stopping a sound that has already ended is silent.
const PlayingSound& PlayingSound::Stop() const {
    // Keeps the stream alive through its own stop, which detaches this handle.
    if (auto s = stream()) s->Stop();
    return *this;
}
const PlayingSound& PlayingSound::Stop(float fade_duration) const {
    if (auto s = stream()) s->Stop(fade_duration);
    return *this;
}
const PlayingSound& PlayingSound::Pause(bool paused) const {
    if (AudioStream* s = Access()) s->Pause(paused);
    return *this;
}

bool PlayingSound::TryGetSource(engine::AudioSource*& source) const {
    // Cleared first, so the caller never keeps an old pointer after a false result.
    source = nullptr;
    AudioStream* s = Access();
    if (s == nullptr || s->container == nullptr || !s->container->IsPooled(*s)) return false;
    source = s->src.get();
    return source != nullptr;
}

void PlayingSound::Dispose() const {
    if (!state_) return;
    // The listener has to go while the stream is still reachable, before the reset below. Stop is
    // not called here, and a second Dispose finds no stream and changes nothing.
    if (state_->stream && state_->dispose) state_->stream->OnStop.Remove(state_->dispose);
    state_->stream.reset();
}

namespace {

// Holds a copy of the handle, so it sees the detachment through the shared State. It polls with
// IsLive, which logs nothing however many steps the wait takes.
class PlayingSoundWait final : public engine::CustomYieldInstruction {
public:
    explicit PlayingSoundWait(PlayingSound sound) : sound_(std::move(sound)) {}
    [[nodiscard]] bool keepWaiting() override {
        if (sound_.IsLive()) return true;
        // After the sound ends, a false answer from isValidPlay prolongs the wait. With no
        // function set, the wait ends at once.
        return PlayingSound::isValidPlay && !PlayingSound::isValidPlay();
    }

private:
    PlayingSound sound_;
};

}  // namespace

std::shared_ptr<engine::CustomYieldInstruction> PlayingSound::Yield() const {
    return std::make_shared<PlayingSoundWait>(*this);
}

// Compares streams, not States: two handles built separately on one stream are equal, and so are
// all handles without a stream.
bool operator==(const PlayingSound& a, const PlayingSound& b) { return a.Live() == b.Live(); }

// Uses the same pointer as ==, so equal handles hash alike. The value changes on detaching, so a
// handle kept as a hash key must be taken out before its sound stops.
std::size_t PlayingSound::Hash() const { return std::hash<const void*>()(Live()); }

}  // namespace Brumo::Audio
