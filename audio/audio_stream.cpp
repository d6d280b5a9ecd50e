// [SECTION] waits and sequences  [SECTION] stream  [SECTION] group
#include "audio/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "audio/audio_handler.h"
#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "core/coroutine_handler.h"
#include "core/next_frame_call.h"
#include "core/utils.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"

namespace Brumo::Audio {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Clip length over a pitch; unbounded at pitch 0 (a held sound never ends), never NaN.
float Over(float length, float pitch) {
    if (pitch == 0) return kInfinity;
    return length / pitch;
}

// Clip names are compared byte by byte after a length check. The casts matter because std::tolower
// is undefined for a negative char.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (std::tolower(ca) != std::tolower(cb)) return false;
    }
    return true;
}

std::string ClipListText(const ClipList& clips) {
    std::string out = "Length = " + std::to_string(clips.size()) + "\n";
    for (std::size_t i = 0; i < clips.size(); ++i) {
        out +=
            std::to_string(i) + ":\t" + (clips[i] ? clips[i]->name() : std::string("null")) + "\n";
    }
    return out;
}

// The float in its default text form ("0.5", "1", "0.25").
std::string FloatText(float value) { return fmt::format("{}", value); }

void LogFailure(const std::exception& e, std::string_view prefix) {
    Utils::LogException(e, prefix);
}

// `value` moved toward `target` by at most `step`; a remainder of float rounding lands on the
// target, so a fade of five steps takes five steps.
float Toward(float value, float target, float step) {
    // The tolerance is relative to the step. Moving from 0.8 to 1 in steps of 0.05 gives 0.85
    // first, and once the gap is within about one step the exact target is returned. The fade
    // routines depend on this, as they end on an exact float comparison.
    if (std::abs(target - value) <= step * (1 + 1e-5f)) return target;
    return value + (target > value ? step : -step);
}

// ---- stream fades ----------------------------------------------------------------------------

engine::Routine SmoothVolume(std::weak_ptr<AudioStream> weak, float target, float rate,
                             engine::Action callback) {
    while (true) {
        // The stream is locked anew on each pass and released before the yield, so a running fade
        // never keeps a dropped stream alive.
        std::shared_ptr<AudioStream> s = weak.lock();
        if (s == nullptr) co_return;
        if (s->volume_self == target) {
            // The handle is cleared before the callback runs. A callback that calls Stop() then
            // finds no fade to cancel, and does not stop the coroutine it is running in.
            s->smooth_volume_change_action = nullptr;
            s.reset();
            if (callback) callback();
            co_return;
        }
        // A source that ignores the listener pause fades on unscaled time. Others use scaled time,
        // so at time scale 0 the step is 0 and the fade holds its value until time moves again.
        const bool realtime = s->src && s->src->ignoreListenerPause;
        const float dt = realtime ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
        const float step = rate * dt;
        const float v = s->volume_self;
        s->SetVolume(Toward(v, target, step));
        s.reset();
        co_yield nullptr;
    }
}

// ---- group fades -----------------------------------------------------------------------------

engine::Routine FadeGropupVolume(AudioStreamContainer* group, float target, float step) {
    // Each tick stores the new group volume, pushes it to the live sources and tells the
    // listeners. The wait is in real time, so a group fade also runs while game time stands still.
    // The 0.2 second tick must match the factor in the timed SetVolume that computes the step.
    while (true) {
        if (group->volume == target) {
            group->fadeVolumeAction = nullptr;
            co_return;
        }
        const float v = group->volume;
        group->volume = Toward(v, target, step);
        for (const auto& stream : group->elements) {
            if (stream->src) {
                stream->src->set_volume(group->volume * group->group_settings.volume_multiplier *
                                        stream->volume_self);
            }
        }
        group->RaiseVolumeChanged(group->group_settings.volume_multiplier * group->volume);
        co_yield engine::WaitForSecondsRealtime{0.2f};
    }
}

}  // namespace

// [SECTION] waits and sequences ----------------------------------------------------------------

bool WaitForEndAudio::keepWaiting() {
    std::shared_ptr<AudioStream> s = stream_.lock();
    if (s == nullptr || !s->src) return false;
    engine::AudioSource* src = s->src.get();
    // The factor is applied again on each poll because the time scale can change in the middle of
    // a clip. Sources that ignore the listener pause keep their own pitch.
    if (s->container != nullptr && s->container->handle_time_scale && !src->ignoreListenerPause) {
        src->set_pitch(s->pitch_self * engine::Time::timeScale());
    }
    return src->isPlaying() || src->timeSamples() != 0;
}

// Clips, intervals, length and repeats are copied from the handler, so later changes to it do not
// reach a running sequence. The owner is held weakly, since the stream itself owns this object.
AudioSequenceStream::AudioSequenceStream(const std::shared_ptr<AudioStream>& owner,
                                         const AudioHandler& handler)
    : stream(owner),
      clips(handler.audio_clips),
      intervals(handler.intervals),
      length(handler.CalculateFullLength()),
      repeats(handler.repeats) {}

// Each call runs until there is something to wait for, or ends the sequence. The interval at an
// index comes before the clip at that index. Clips A and B with intervals 0.5 and 1 and repeats 2
// give: wait 0.5, A, wait 1, B, then the same once more, then completion.
bool AudioSequenceStream::MoveNext() {
    current_ = std::monostate{};
    while (true) {
        std::shared_ptr<AudioStream> s = stream.lock();
        if (stopped || s == nullptr) return false;
        // After the last clip the index equals the clip count, so one extra interval acts as a
        // pause at the end of each pass. With too few intervals the remaining clips follow without
        // a pause.
        if (delayNow && static_cast<std::size_t>(index) < intervals.size()) {
            const float pause = intervals[static_cast<std::size_t>(index)];
            if (s->src && s->src->ignoreListenerPause) {
                current_ = engine::WaitForSecondsRealtime{pause};
            } else {
                current_ = engine::WaitForSeconds{pause};
            }
            delayNow = false;
            return true;
        }
        if (static_cast<std::size_t>(index) < clips.size()) {
            const auto& clip = clips[static_cast<std::size_t>(index)];
            // The flag asks for a pause before the next clip, and the index moves on before the
            // null test, so a missing clip is passed over and not tried again.
            delayNow = true;
            ++index;
            if (clip != nullptr) {
                if (s->src) {
                    s->src->set_clip(clip);
                    s->src->Play();
                }
                current_ = std::shared_ptr<engine::CustomYieldInstruction>(
                    std::make_shared<WaitForEndAudio>(s));
                return true;
            }
            continue;  // a missing clip is skipped without a wait
        }
        // This is reached at the end of a pass. Here repeats counts the passes left including the
        // one just finished: 3 becomes 2, then 1, and the third pass completes. A negative value
        // is never decremented, so the sequence starts over until it is stopped.
        if (repeats == 0 || repeats == 1) {
            s->CompleteStream();
            return false;
        }
        if (repeats > 1) --repeats;
        index = 0;
        delayNow = true;
    }
}

// [SECTION] stream -----------------------------------------------------------------------------

std::shared_ptr<AudioStream> AudioStream::Create(engine::AudioSource& source,
                                                 AudioStreamContainer& group) {
    // The constructor is private, so std::make_shared cannot be used here. BindStream then gives
    // the group shared ownership of the stream.
    std::shared_ptr<AudioStream> stream(new AudioStream());
    stream->src = &source;
    stream->container = &group;
    source.playOnAwake = false;
    group.BindStream(stream);
    return stream;
}

// With pitch_self 1.2 and time scale 0.5 the source gets 0.6. pitch_self stays unscaled, so the
// factor can be recomputed without piling up.
void AudioStream::ApplyPitch() {
    if (!src) return;
    const bool scaled =
        container != nullptr && container->handle_time_scale && !src->ignoreListenerPause;
    src->set_pitch(scaled ? engine::Time::timeScale() * pitch_self : pitch_self);
}

// Copies the handler's settings and listeners to the stream, then starts either its first clip or
// the whole sequence. A single clip is followed by the stop monitor, a sequence by its own
// routine. Both report a natural end through CompleteStream.
PlayingSound AudioStream::Play(AudioHandler& handler, bool firstOnly) {
    if (!src) {
        BrumoDebugExtensions::Error(BrumoDebug::Audio, "Play is called on null AudioSource");
        return PlayingSound::Empty();
    }
    OnComplete = handler.complete_action;
    if (Utils::isEditor() && handler.repeats < 0 && !handler.complete_action.empty()) {
        BrumoDebugExtensions::Error(BrumoDebug::Audio, wrongOnCompleteSubscribe);
    }
    // Listeners left from an earlier sound are dropped first, because a pooled stream is used
    // again for unrelated sounds.
    OnStop.Clear();
    for (const auto& action : handler.stop_action) OnStop.Add(action);

    engine::AudioSource& source = *src;
    // This must be set before SetPitch, since ApplyPitch reads it to decide whether the time scale
    // applies.
    source.ignoreListenerPause = handler.ignore_pause;
    source.outputAudioMixerGroup = handler.mixer_group;
    SetPitch(handler.pitch);
    source.mute = container != nullptr && container->mute;
    // Set before playback starts: CompleteStream and Stop() do nothing on a stream that is not
    // playing, and a sequence may complete in its very first step.
    playing = true;
    paused = false;
    mute_self = false;
    SetVolume(handler.volume);

    if (firstOnly) {
        source.loop = handler.loop;
        // The single-clip path takes the front element, so the handler must hold at least one
        // entry. The entry itself may be null.
        const auto& clip = handler.audio_clips.front();
        source.set_clip(clip);
        source.Play();
        if (handler.start_time > 0 && clip != nullptr && clip->length() > 0) {
            // The start time wraps into the clip: 7.5 seconds in a 5 second clip starts at 2.5.
            source.set_time(std::fmod(handler.start_time, clip->length()));
        }
        // A looping clip has no end to wait for. When no monitor is started, the stream stays
        // marked as playing until a later call ends it.
        if (!handler.loop && handler.managed_call_stop) StartSoundStopMonitor();
        LogClip("Play");
    } else {
        // Looping must be off, or the source would keep playing its first clip and the wait
        // between clips would not end.
        source.loop = false;
        source.Stop();
        auto self = shared_from_this();
        sequence_playing = std::make_shared<AudioSequenceStream>(self, handler);
        if (BrumoDebugExtensions::IsEnabled(BrumoDebug::Audio)) {
            BrumoDebugExtensions::Log(BrumoDebug::Audio,
                                      "Playing sequence " + ClipListText(handler.audio_clips));
        }
        // The local pointer keeps the sequence alive during Start, as a completion in the first
        // step resets the member.
        auto sequence = sequence_playing;
        sequence_routine = CoroutineHandler::Start(engine::RoutinePtr(sequence));
        // A sequence of nothing but missing clips completes in its first step.
        if (!playing) return PlayingSound::Empty();
    }
    return PlayingSound(shared_from_this());
}

// The source gets group volume times group multiplier times own volume: 0.5, 0.8 and 0.5 give 0.2.
// Only the own part is stored, so group changes can recompute the product.
void AudioStream::SetVolume(float v) {
    volume_self = v;
    if (src && container != nullptr) {
        src->set_volume(container->volume * container->group_settings.volume_multiplier * v);
    }
}

// The stream's own mute is kept apart from the group's. Unmuting a stream in a muted group leaves
// the source silent.
void AudioStream::SetMute(bool m) {
    mute_self = m;
    if (src) src->mute = m || (container != nullptr && container->mute);
}

void AudioStream::SetPitch(float p) {
    pitch_self = p;
    ApplyPitch();
}

// On a sequence the value replaces the count of passes left, including the current one, so 1 ends
// it after this pass. On a single clip, 0 or 1 means play to the end and complete, and a negative
// value means loop.
void AudioStream::SetLoops(int repetitions) {
    if (sequence_playing) {
        if (src) src->loop = false;
        sequence_playing->repeats = repetitions;
        return;
    }
    if (repetitions >= 2) {
        if (src) src->loop = false;
        LogClip(
            "Set repetitions not supported for started single play. Try set number of "
            "repetitions before Start playback.",
            true);
        return;
    }
    if (repetitions >= 0) {
        if (src) src->loop = false;
        StartSoundStopMonitor();
        return;
    }
    if (src) src->loop = true;
    // A looping sound should not complete, so the monitor left from a non-looping start is
    // removed.
    KillSoundStopMonitor();
}

void AudioStream::SetOutputMixerGroup(std::shared_ptr<engine::AudioMixerGroup> g) {
    if (src) src->outputAudioMixerGroup = std::move(g);
}

float AudioStream::GetTimeLeft() const {
    if (!playing) return 0.1f;
    if (sequence_playing) return sequence_playing->length;
    if (!src || src->clip() == nullptr) return 0;
    return Over(src->clip()->length(), pitch_self) - src->time();
}

float AudioStream::GetLength() const {
    if (sequence_playing) return sequence_playing->length;
    if (!src || src->clip() == nullptr) return 0;
    // A reversed sound takes as long as a forward one: a 10 second clip at pitch -2 lasts 5
    // seconds.
    return Over(src->clip()->length(), std::abs(pitch_self));
}

// A paused stream still counts, because pausing leaves playing set. The whole-sequence search also
// matches clips already finished or not reached yet. Otherwise only the clip now on the source is
// compared.
bool AudioStream::IsPlayingClip(std::string_view clip_name, bool searchInWholeSequence) const {
    if (!playing) return false;
    if (sequence_playing && searchInWholeSequence) {
        for (const auto& clip : sequence_playing->clips) {
            if (clip != nullptr && EqualsIgnoreCase(clip->name(), clip_name)) return true;
        }
        return false;
    }
    return src && src->clip() != nullptr && EqualsIgnoreCase(src->clip()->name(), clip_name);
}

// Compares object identity, not names. A destroyed source belongs to no object.
bool AudioStream::IsAttachedTo(const engine::GameObject& object) const {
    return src && &src->gameObject() == &object;
}

void AudioStream::StartSoundStopMonitor() {
    // A second monitor would report the end of the same sound twice, so a running one is kept.
    if (sound_stop_monitor && sound_stop_monitor->running()) return;
    std::weak_ptr<AudioStream> weak = weak_from_this();
    sound_stop_monitor = CoroutineHandler::Start(
        engine::YieldInstruction(std::shared_ptr<engine::CustomYieldInstruction>(
            std::make_shared<WaitForEndAudio>(weak))),
        engine::Action([weak] {
            if (auto s = weak.lock()) {
                // Cleared before completing, because CompleteStream reaches KillSoundStopMonitor,
                // which would otherwise stop the coroutine that is making this call.
                s->sound_stop_monitor = nullptr;
                s->CompleteStream();
            }
        }));
}

void AudioStream::KillSoundStopMonitor() {
    if (sound_stop_monitor) CoroutineHandler::Stop(sound_stop_monitor);
    sound_stop_monitor = nullptr;
}

// Replaces a fade in progress without running that fade's callback. A zero, negative or NaN
// duration sets the volume at once and runs the callback before returning.
void AudioStream::SetSmoothVolume(float duration, float target, engine::Action callback) {
    if (smooth_volume_change_action) {
        CoroutineHandler::Stop(smooth_volume_change_action);
        smooth_volume_change_action = nullptr;
    }
    if (!(duration > 0)) {
        SetVolume(target);
        if (callback) callback();
        return;
    }
    target = std::clamp(target, 0.0f, 1.0f);
    // The rate is volume per second and stays fixed for the whole fade. Going from 1 to 0.25 in 3
    // seconds gives 0.25, so a frame of 0.02 seconds moves the volume by 0.005.
    const float rate = std::abs(volume_self - target) / duration;
    engine::Coroutine handle =
        CoroutineHandler::Start(SmoothVolume(weak_from_this(), target, rate, std::move(callback)));
    // A fade that ended in its first step has cleared the handle already.
    if (handle && handle->running()) smooth_volume_change_action = handle;
}

void AudioStream::Stop(float fade_duration) {
    if (!src) {
        Stop();
        return;
    }
    // A sound that will end by itself must not fade beyond its end: a 2 second fade with 0.5
    // seconds left takes 0.5.
    if (!src->loop) fade_duration = std::min(fade_duration, GetTimeLeft());
    if (!(fade_duration > 0)) {
        Stop();
        return;
    }
    std::weak_ptr<AudioStream> weak = weak_from_this();
    // The stream keeps playing while it fades, and the real stop happens in the callback. The weak
    // pointer keeps the callback from prolonging the stream's life.
    SetSmoothVolume(fade_duration, 0, engine::Action([weak] {
                        if (auto s = weak.lock()) s->Stop();
                    }));
}

// Ends playback whether it was cut short or ran out. Pending coroutines go first, so none acts on
// a stopped stream, and listeners run last, when the stream is already idle and may be started
// again from a listener. A second call does nothing.
void AudioStream::Stop() {
    if (!playing) return;
    auto keep = shared_from_this();  // a custom-source stream leaves its group below
    if (smooth_volume_change_action) {
        CoroutineHandler::Stop(smooth_volume_change_action);
        smooth_volume_change_action = nullptr;
    }
    if (sequence_playing) {
        // The flag covers the case where this call comes from inside the sequence's own step,
        // through CompleteStream: any further step returns at once.
        sequence_playing->stopped = true;
        CoroutineHandler::Stop(sequence_routine);
        sequence_playing = nullptr;
        sequence_routine = nullptr;
    }
    // A stream whose source was destroyed does not count as pooled either, so it leaves the group
    // here too.
    if (container != nullptr && !container->IsPooled(*this)) container->UnbindStream(*this);
    KillSoundStopMonitor();
    playing = false;
    paused = false;
    if (src) {
        // Logged before the clip is cleared, while its name can still be read.
        LogClip("Stopped");
        src->Stop();
        src->set_clip(nullptr);
    } else {
        BrumoDebugExtensions::Log(BrumoDebug::Audio, "Stop is called on null AudioSource");
    }
    OnComplete.clear();
    OnStop.InvokeAndClear();
}

// A paused stream stays marked as playing, which keeps GetEmpty from handing it out for another
// sound. Repeating the current state has no effect.
void AudioStream::Pause(bool pause) {
    if (!src) {
        BrumoDebugExtensions::Error(BrumoDebug::Audio, "Pause is called on null AudioSource");
        return;
    }
    if (!playing) {
        BrumoDebugExtensions::Error(BrumoDebug::Audio,
                                    "Pause is called on non-playing AudioStream");
        return;
    }
    if (paused == pause) return;
    paused = pause;
    if (pause) {
        src->Pause();
    } else {
        src->UnPause();
    }
}

std::string AudioStream::GetClipName() const {
    if (!src || src->clip() == nullptr) return "";
    return src->clip()->name();
}

// Handles a natural end: OnStop listeners run first, inside Stop(), then the OnComplete listeners.
// A stream that was already stopped is ignored, so completion is not reported for an interrupted
// sound.
void AudioStream::CompleteStream() {
    if (!playing) return;
    // The listeners are moved out because Stop() clears OnComplete. After Stop() the loop uses
    // nothing but this local list, so a listener may reuse the stream.
    std::vector<engine::Action> complete = std::move(OnComplete);
    OnComplete.clear();
    LogClip("Completed");
    Stop();
    for (const auto& action : complete) {
        try {
            if (action) action();
        } catch (const std::exception& e) {
            LogFailure(e, "Audio On Complete");
            break;  // a failing listener ends the call, as a multicast call does
        }
    }
}

void AudioStream::OnGroupVolume(float volume) {
    if (src) src->set_volume(volume_self * volume);
}

void AudioStream::LogClip(std::string_view msg, bool error) const {
    // Errors are written regardless of the debug setting, which filters only the informational
    // messages.
    if (!error && !BrumoSettings::settings().audio_controller_debug) return;
    const std::string text =
        "Audio: " + (src ? src->gameObject().name() : std::string("source is missing")) + " [" +
        GetClipName() + "] " + std::string(msg);
    if (error) {
        engine::Log::Error(text);
    } else {
        engine::Log::Info(text);
    }
}

// [SECTION] group ------------------------------------------------------------------------------

AudioStreamContainer::AudioStreamContainer(AudioGroupSettings settings, std::string name)
    : stream_type_name(std::move(name)), group_settings(settings) {
    solo_playing = group_settings.isSoloGroup;
    // The keys must match those written by SetVolume and Mute. They contain the group name, so
    // renaming a group starts it with the defaults, volume 1 and not muted.
    volume = engine::Prefs::GetFloat("brumogroupvolume" + stream_type_name, 1);
    mute = engine::Prefs::GetInt("brumogroupmuted" + stream_type_name, 0) == 1;
    engine::GameObject& host =
        engine::GameObject::Create("[" + stream_type_name + "] AudioSources");
    // The host must outlive scene changes, because the pooled sources are its components.
    engine::DontDestroyOnLoad(host);
    src_parent = &host;
}

void AudioStreamContainer::RaiseCounter(std::vector<CounterCallback>& event,
                                        const std::string* name, int& count) {
    // Works on a copy, so a listener may subscribe or unsubscribe during the call. The count is
    // passed on by reference and adds up across listeners. An exception skips the listeners after
    // it but keeps what was counted so far.
    const std::vector<CounterCallback> listeners = event;
    try {
        for (const auto& listener : listeners) {
            if (listener) listener(name, count);
        }
    } catch (const std::exception& e) {
        LogFailure(e, "Audio group " + stream_type_name);
    }
}

void AudioStreamContainer::RaiseVolumeChanged(float value) {
    const auto listeners = OnGroupVolumeChanged;
    try {
        for (const auto& listener : listeners) {
            if (listener) listener(value);
        }
    } catch (const std::exception& e) {
        LogFailure(e, "Audio group " + stream_type_name);
    }
}

// Matches a name anywhere in a sequence, so one matching clip stops the whole sequence. The result
// counts streams that are still fading out, plus whatever the OnStopSound listeners add.
int AudioStreamContainer::StopSound(const std::string& snd_name, float fade_duration) {
    if (snd_name.empty()) return 0;
    BrumoDebugExtensions::Log(BrumoDebug::Audio,
                              "StopSound " + snd_name + " with fade " + FloatText(fade_duration));
    int count = 0;
    const auto streams = elements;  // a stopped custom-source stream leaves the list
    for (const auto& stream : streams) {
        if (stream->IsPlayingClip(snd_name, true)) {
            stream->Stop(fade_duration);
            ++count;
        }
    }
    RaiseCounter(OnStopSound, &snd_name, count);
    return count;
}

void AudioStreamContainer::StopSounds(float fade_duration) {
    // The number is taken before the loop, as the list may shrink while streams stop.
    int n = static_cast<int>(elements.size());
    for (std::size_t i = 0; i < elements.size();) {
        const auto stream = elements[i];
        stream->Stop(fade_duration);
        // A custom-source stream that stopped left the list: the same index is the next one.
        if (i < elements.size() && elements[i] == stream) ++i;
    }
    RaiseCounter(OnStopSound, nullptr, n);
}

bool AudioStreamContainer::IsSoundPlaying(const std::string& snd_name, bool searchInWholeSequence) {
    if (snd_name.empty()) return false;
    for (const auto& stream : elements) {
        if (stream->IsPlayingClip(snd_name, searchInWholeSequence)) return true;
    }
    // Listeners are asked only when no stream of this group matches. They answer by raising the
    // counter above zero.
    int c = 0;
    RaiseCounter(OnSoundPlayingRequest, &snd_name, c);
    return c > 0;
}

bool AudioStreamContainer::IsSoundPlayingAny() {
    for (const auto& stream : elements) {
        if (stream->playing) return true;
    }
    int c = 0;
    RaiseCounter(OnSoundPlayingRequest, nullptr, c);
    return c > 0;
}

PlayingSound AudioStreamContainer::GetPlaying(const std::string& snd_name) const {
    if (snd_name.empty()) return PlayingSound();
    for (const auto& stream : elements) {
        if (stream->IsPlayingClip(snd_name, true)) return PlayingSound(stream);
    }
    return PlayingSound();
}

std::vector<PlayingSound> AudioStreamContainer::GetAllPlaying() const {
    std::vector<PlayingSound> out;
    for (const auto& stream : elements) {
        if (stream->playing) out.emplace_back(stream);
    }
    return out;
}

// In a solo group the other sounds are stopped before a new one starts, except those with
// OnComplete listeners. With four streams, one of them with such listeners, the listeners of
// OnStopSound receive 3.
void AudioStreamContainer::OnPrepareNewSound() {
    if (!solo_playing) return;
    int n = static_cast<int>(elements.size());
    // The loop runs over a copy because a custom-source stream removes itself from the list when
    // it stops.
    const auto streams = elements;
    for (const auto& stream : streams) {
        if (!stream->OnComplete.empty()) {
            // Only a sound that still plays is spared; an idle one has nothing to keep.
            if (stream->playing) {
                BrumoDebugExtensions::Error(
                    BrumoDebug::Audio, "[" + stream_type_name + "] Sound " + stream->GetClipName() +
                                           " cannot be stopped due to SOLO playback, as it has "
                                           "listeners for OnComplete.");
            }
            --n;
        } else {
            stream->Stop(0);
        }
    }
    RaiseCounter(OnStopSound, nullptr, n);
}

// Membership is decided by where the source lives, not by a flag. Without a host nothing is
// pooled.
bool AudioStreamContainer::IsPooled(const AudioStream& stream) const {
    const engine::GameObject* host = src_parent.get();
    return host != nullptr && stream.IsAttachedTo(*host);
}

// Reuses an idle pooled stream, or else adds a new source to the host. Custom-source streams are
// passed over, as their source belongs to another object. The pool grows with the number of sounds
// playing at once and is not trimmed here.
std::shared_ptr<AudioStream> AudioStreamContainer::GetEmpty() {
    for (const auto& stream : elements) {
        if (!stream->playing && stream->src && IsPooled(*stream)) return stream;
    }
    BrumoDebugExtensions::Log(BrumoDebug::Audio,
                              "Creating new stream on group " + stream_type_name);
    // Checked before the new stream is added, so the message first appears when a group holding 16
    // streams needs another. It does not block the creation.
    if (Utils::isEditor() && elements.size() >= 16) {
        std::string text = "Too many [" + std::to_string(elements.size()) +
                           "] sound streams are created for " + stream_type_name +
                           " group.\nIt is recommended to take measures to reduce their "
                           "number.\nList active streams now:\n";
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (elements[i]->playing && IsPooled(*elements[i])) {
                text += std::to_string(i) + ". " + elements[i]->GetClipName() + "\n";
            }
        }
        BrumoDebugExtensions::Error(BrumoDebug::Audio, text);
    }
    engine::GameObject* host = src_parent.get();
    // The host can be destroyed from outside. A new one is then made under the same name, and
    // streams created from now on are pooled on it.
    if (host == nullptr) {
        engine::GameObject& again =
            engine::GameObject::Create("[" + stream_type_name + "] AudioSources");
        engine::DontDestroyOnLoad(again);
        src_parent = &again;
        host = &again;
    }
    auto& source = host->AddComponent<engine::AudioSource>();
    return AudioStream::Create(source, *this);
}

void AudioStreamContainer::BindStream(const std::shared_ptr<AudioStream>& stream) {
    elements.push_back(stream);
}

// Removes by address and does nothing when the stream is not bound. This may release the last
// owner, so a caller still using the stream must hold its own pointer, as Stop() does.
void AudioStreamContainer::UnbindStream(const AudioStream& stream) {
    std::erase_if(elements, [&](const auto& s) { return s.get() == &stream; });
}

void AudioStreamContainer::Mute(bool param, bool save_prefs) {
    mute = param;
    if (save_prefs) {
        engine::Prefs::SetInt("brumogroupmuted" + stream_type_name, param ? 1 : 0);
        NextFrameCall::SavePrefs();
    }
    for (const auto& stream : elements) {
        // Streams muted on their own are left alone, so lifting the group mute does not make them
        // audible.
        if (!stream->mute_self && stream->src) stream->src->mute = param;
    }
    OnGroupMuted.Invoke(param);
}

void AudioStreamContainer::set_HandleTimeScale(bool value) {
    handle_time_scale = value;
    // Puts the unscaled pitch back, which removes a factor left on the source. While handling is
    // on, the next poll of WaitForEndAudio multiplies the time scale in again.
    for (const auto& stream : elements) {
        if (stream->src) stream->src->set_pitch(stream->pitch_self);
    }
}

void AudioStreamContainer::ApplyVolumeToStreams() {
    for (const auto& stream : elements) {
        if (stream->src) {
            stream->src->set_volume(group_settings.volume_multiplier * volume *
                                    stream->volume_self);
        }
    }
}

void AudioStreamContainer::SetVolume(float new_volume, bool save_prefs) {
    if (save_prefs) {
        engine::Prefs::SetFloat("brumogroupvolume" + stream_type_name, new_volume);
        NextFrameCall::SavePrefs();
    }
    for (const auto& stream : elements) {
        if (stream->src) {
            // Uses the argument because the volume field is assigned only at the end, after the
            // listeners have been called.
            stream->src->set_volume(group_settings.volume_multiplier * new_volume *
                                    stream->volume_self);
        }
    }
    RaiseVolumeChanged(group_settings.volume_multiplier * new_volume);
    volume = new_volume;
}

// Stores the final value at the start, not the steps in between, then hands the change to a
// coroutine. A duration that is not positive falls back to the immediate overload.
void AudioStreamContainer::SetVolume(float new_volume, float duration, bool save_prefs) {
    if (!(duration > 0)) {
        SetVolume(new_volume, save_prefs);
        return;
    }
    if (save_prefs) {
        engine::Prefs::SetFloat("brumogroupvolume" + stream_type_name, new_volume);
        NextFrameCall::SavePrefs();
    }
    // Two fades at once would pull the same volume toward different targets, so the earlier one is
    // stopped first. The new one starts from the level reached so far.
    if (fadeVolumeAction) CoroutineHandler::Stop(fadeVolumeAction);
    fadeVolumeAction = nullptr;
    const float target = std::clamp(new_volume, 0.0f, 1.0f);
    // The change per 0.2 second tick: from 1 to 0.5 in 2 seconds gives 0.05, so ten ticks.
    const float step = std::abs(volume - target) / duration * 0.2f;
    engine::Coroutine handle = CoroutineHandler::Start(FadeGropupVolume(this, target, step));
    // A fade that has nothing to change ends in its first step, and its finished handle is not
    // stored.
    if (handle && handle->running()) fadeVolumeAction = handle;
}

}  // namespace Brumo::Audio
