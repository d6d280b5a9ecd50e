/*
 * Collects the settings of a play request and turns them into a sound. Setters store values in the
 * handler, and the live ones also pass them to the playing sound through its handle. Every start
 * ends in StartOn, which refuses the request, joins a sound already running or hands the handler
 * to a stream, and keeps the resulting handle in playingSound. That handle decides whether the
 * handler counts as started, so once the sound has ended the handler can be changed and started
 * again.
 */
#include "audio/audio_handler.h"

#include <cmath>
#include <limits>
#include <utility>

#include "audio/audio_controller.h"
#include "audio/audio_stream.h"
#include "core/brumo_debug.h"
#include "core/delayed_call_handler.h"
#include "core/next_frame_call.h"
#include "core/utils.h"
#include "engine/core/time.h"

namespace Brumo::Audio {

namespace {

// Where the handler was made, for the unstarted-sound diagnostic of the editor.
std::string CallStackText() { return "AudioHandler created here (call stack not recorded)\n"; }

}  // namespace

AudioHandler::AudioHandler(ClipList clips) : audio_clips(std::move(clips)), has_clip_array(true) {
    if (Utils::isEditor() && !audio_clips.empty()) start_call_stack = CallStackText();
}

AudioHandler::~AudioHandler() {
    // A non-empty start_call_stack means "not started yet". Only the constructor fills it, in the
    // editor and with clips present; StartOn, DisableWarning and a muted StartPhrase clear it to
    // keep this error quiet.
    if (Utils::isEditor() && !start_call_stack.empty()) {
        BrumoDebugExtensions::Error(
            BrumoDebug::Audio,
            "Sound won't be played because you did not call Start()\n" + start_call_stack);
    }
}

bool AudioHandler::isSoundStarted() const {
    // True only while the sound plays, not for good after the first start: a finished sound
    // unlocks the "before start" setters again.
    return playingSound.IsLive() && playingSound.IsPlaying();
}

bool AudioHandler::CheckAllowSetBefore(std::string_view variable_name) const {
    if (!isSoundStarted()) return true;
    BrumoDebugExtensions::Error(BrumoDebug::Audio,
                                "Can't be changed " + std::string(variable_name) + " after start");
    return false;
}

AudioHandler& AudioHandler::Group(int index) {
    if (CheckAllowSetBefore("Group")) stream_group_id = index;
    return *this;
}
AudioHandler& AudioHandler::LikeVoice() {
    if (CheckAllowSetBefore("Group")) stream_group_id = 1;
    return *this;
}
AudioHandler& AudioHandler::LikeMusic() {
    if (CheckAllowSetBefore("Group")) stream_group_id = 2;
    return *this;
}
AudioHandler& AudioHandler::AllowDuplicate(bool allowed) {
    if (CheckAllowSetBefore("AllowDuplicate")) duplicates_allowed = allowed;
    return *this;
}
AudioHandler& AudioHandler::IgnorePause(bool ignore) {
    if (CheckAllowSetBefore("Ignore Pause")) ignore_pause = ignore;
    return *this;
}
AudioHandler& AudioHandler::Intervals(std::vector<float> values) {
    if (CheckAllowSetBefore("Intervals")) intervals = std::move(values);
    return *this;
}
AudioHandler& AudioHandler::AddIntervals(const std::vector<float>& values) {
    if (!CheckAllowSetBefore("Intervals") || values.empty()) return *this;
    if (!intervals.empty()) {
        // Adds position by position and drops surplus values: {1, 2} plus {0.5, 0.5, 3} gives
        // {1.5, 2.5}. Only an empty list takes over all the new values.
        const std::size_t n = std::min(intervals.size(), values.size());
        for (std::size_t i = 0; i < n; ++i) intervals[i] += values[i];
    } else {
        intervals = values;
    }
    return *this;
}
AudioHandler& AudioHandler::StartTime(float seconds) {
    if (CheckAllowSetBefore("StartTime")) start_time = seconds;
    return *this;
}
AudioHandler& AudioHandler::Volume(float v) {
    // A negative volume means full volume, so -0.5 becomes 1, while 0 stays silent.
    if (v < 0) v = 1;
    volume = v;
    if (isSoundStarted()) playingSound.Volume(v);
    return *this;
}
AudioHandler& AudioHandler::Loop(bool value) {
    loop = value;
    repeats = value ? -1 : 0;
    if (isSoundStarted()) playingSound.Loop(value);
    return *this;
}
AudioHandler& AudioHandler::Loops(int n) {
    // Keeps loop and repeats in step, since StartOn reads both: Loops(-1) equals Loop(true), and
    // Loops(3) leaves loop false with repeats 3.
    loop = n < 0;
    repeats = n;
    if (isSoundStarted()) playingSound.Loops(n);
    return *this;
}
AudioHandler& AudioHandler::Pitch(float p) {
    pitch = p;
    if (isSoundStarted()) playingSound.Pitch(p);
    return *this;
}
AudioHandler& AudioHandler::MixerGroup(std::shared_ptr<engine::AudioMixerGroup> g) {
    mixer_group = g;
    if (isSoundStarted()) playingSound.MixerGroup(std::move(g));
    return *this;
}
AudioHandler& AudioHandler::OnComplete(engine::Action action) {
    if (!action) return *this;
    if (isSoundStarted()) {
        // Handed to the running sound only and not stored, unlike a stop action, which is also
        // kept for later starts.
        playingSound.OnComplete(std::move(action));
    } else {
        complete_action.push_back(std::move(action));
    }
    return *this;
}
AudioHandler& AudioHandler::OnStop(engine::Action action) {
    if (!action) return *this;
    if (isSoundStarted()) playingSound.OnStop(action);
    stop_action.push_back(std::move(action));
    return *this;
}
AudioHandler& AudioHandler::DisableManagedStopCall() {
    managed_call_stop = false;
    return *this;
}
AudioHandler& AudioHandler::DisableWarning() {
    start_call_stack.clear();
    return *this;
}

PlayingSound AudioHandler::Playing() {
    if (!isSoundStarted()) StartOn(nullptr);
    return playingSound;
}

PlayingSound AudioHandler::StartPhrase(std::function<void(bool)> animation_action) {
    if (!isSoundStarted()) LikeVoice();
    AudioStreamContainer* group = AudioControllerBase::GetGroup(stream_group_id);
    if (group == nullptr || group->IsMuted()) {
        // Nothing will play, so the unstarted-sound error is silenced. Neither the animation nor
        // the stored callbacks run on this path.
        start_call_stack.clear();
        return PlayingSound();
    }
    if (animation_action) {
        animation_action(true);
        // Registered before Playing() so that StartOn finds it among the complete actions and
        // passes it on with the sound.
        OnComplete(engine::Action([animation_action] { animation_action(false); }));
    }
    return Playing();
}

float AudioHandler::CalculateFullLength() const {
    if (!has_clip_array) return 0.1f;
    float total = 0.1f;
    float pending = 0;
    const float frame = engine::Time::deltaTime();
    for (std::size_t i = 0; i < audio_clips.size(); ++i) {
        // The pause of a null clip is carried to the next real clip. With clips of 2 s, null and 3
        // s, pauses {0.5, 1, 0.25}, pitch 2 and a 0.02 s frame: 0.1 + (0.02 + 0.5 + 1) + (0.02 +
        // 1.25 + 1.5) = 4.39. Repeats are not counted, and pauses beyond the last clip are
        // ignored.
        if (i < intervals.size()) pending += intervals[i];
        if (audio_clips[i] != nullptr) {
            const float p = std::abs(pitch);
            total +=
                frame + pending +
                (p == 0 ? std::numeric_limits<float>::infinity() : audio_clips[i]->length() / p);
            pending = 0;
        }
    }
    return total + pending;
}

AudioHandler::operator float() {
    if (isSoundStarted()) return playingSound.TimeLeft();
    PlayingSound sound = StartOn(nullptr);
    return sound.IsLive() ? sound.Length() : 0.1f;
}

PlayingSound AudioHandler::StartOn(engine::AudioSource* custom_src) {
    start_call_stack.clear();
    // 2. nothing to play: the callbacks still run, next frame, so waiting callers are released.
    if (audio_clips.empty()) {
        for (const auto& action : complete_action) NextFrameCall::Add(action);
        for (const auto& action : stop_action) NextFrameCall::Add(action);
        playingSound = PlayingSound::Empty();
        return playingSound;
    }
    // 3. a scene change covers the screen: refused; the stop action a second later.
    if (!AudioControllerBase::IsValidPlay()) {
        // Complete actions are not run here; they stay in the handler and go along with a later
        // start.
        for (const auto& action : stop_action) {
            DelayedCallHandler::Invoke(nullptr, action, 1.0f, false, false);
        }
        playingSound = PlayingSound::Empty();
        return playingSound;
    }
    AudioStreamContainer* group = AudioControllerBase::GetGroup(stream_group_id);
    if (group == nullptr) {
        // A refused request, as for a missing clip: callers waiting for it are released.
        for (const auto& action : complete_action) NextFrameCall::Add(action);
        for (const auto& action : stop_action) NextFrameCall::Add(action);
        playingSound = PlayingSound::Empty();
        return playingSound;
    }
    // 5. duplicate rule
    if (!duplicates_allowed && audio_clips.front() != nullptr) {
        PlayingSound running = group->GetPlaying(audio_clips.front()->name());
        if (running.IsLive()) {
            for (const auto& action : complete_action) running.OnComplete(action);
            for (const auto& action : stop_action) running.OnStop(action);
            // The running sound takes on this request's volume, pitch, mixer group and looping,
            // but not its pauses or start time. Both requests then share one sound.
            running.Volume(volume).Pitch(pitch).MixerGroup(mixer_group);
            if (running.IsSequence()) {
                running.Loops(repeats);
            } else {
                running.Loop(loop);
            }
            playingSound = running;
            return playingSound;
        }
    }
    // 6.
    group->OnPrepareNewSound();
    std::shared_ptr<AudioStream> stream =
        custom_src != nullptr ? AudioStream::Create(*custom_src, *group) : group->GetEmpty();
    // True for a single clip without pauses and at most one repeat. Endless looping (repeats -1)
    // still qualifies; Loops(3) or a second clip does not.
    const bool firstOnly = audio_clips.size() <= 1 && repeats <= 1 && intervals.empty();
    playingSound = stream->Play(*this, firstOnly);
    // Cleared only after Play has been given the handler, so a restart does not bring the same
    // complete actions again. Stop actions stay.
    complete_action.clear();
    return playingSound;
}

}  // namespace Brumo::Audio
