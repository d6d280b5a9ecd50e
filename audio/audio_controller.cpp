/*
 * Keeps the one set of audio groups and the main volume, and turns clip names or clips into
 * handlers that callers configure and then start. The state is built on first use by
 * EnsureStarted, which loads the saved volume, creates the groups and hooks into scene loading,
 * and a static reset drops it so that the next call builds it again. Play only prepares a handler;
 * the PlayMusic, PlayVoice and PlaySound helpers choose group, volume and loop and start it. Scene
 * changes stop the groups that are not music-like and close a flag that IsValidPlay reads.
 */
#include "audio/audio_controller.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "core/ads_interop.h"
#include "core/audio_core_bridge.h"
#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "core/next_frame_call.h"
#include "core/utils.h"
#include "engine/core/random.h"
#include "engine/core/static_reset.h"
#include "engine/io/prefs.h"
#include "localization/localization_manager.h"
#include "scenes/scene_loader_base.h"

namespace Brumo::Audio {

namespace {

// Position in groups is the group index that GetGroup takes. The vector owns the containers, so
// pointers given out by GetGroup and GetGroups end with a static reset.
struct ControllerState {
    bool started = false;
    bool valid_play = true;
    // True while the two scene loader handlers are subscribed, which tells Subscribe whether there
    // is anything to remove.
    bool release_on_change_scene = false;
    std::vector<std::unique_ptr<AudioStreamContainer>> groups;
};

// The reset is registered once, on the first call, through the initialiser of a static. Since the
// reset also clears started, the next entry that calls EnsureStarted reads the preferences and
// builds the groups afresh.
ControllerState& S() {
    static ControllerState state;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] {
            // The groups' host objects go with the world; nothing here touches them.
            for (auto& group : state.groups) group->elements.clear();
            state = ControllerState{};
        });
    (void)registered;
    return state;
}

// Runs when the loader has covered the screen: sounds outside the music-like groups stop with no
// fade, and valid_play closes until loading is more than half done or IsValidPlay finds no level
// loading.
void OnScreenObscured() {
    AudioControllerBase::ReleaseLeaveMusic();
    S().valid_play = false;
}

// The comparison is strict, so 0.5 still keeps the flag closed and 0.51 opens it.
void OnLoadProgress(float progress) { S().valid_play = progress > 0.5f; }

void Subscribe(bool enabled) {
    ControllerState& s = S();
    // Existing handlers are removed before any are added, so calling this twice with true still
    // leaves one subscription of each.
    if (s.release_on_change_scene) {
        SceneManagement::SceneLoaderBase::OnScreenObscured -= engine::Action(&OnScreenObscured);
        SceneManagement::SceneLoaderBase::OnLoadProgressChange -=
            engine::Delegate<void(float)>(&OnLoadProgress);
        s.release_on_change_scene = false;
    }
    if (enabled) {
        SceneManagement::SceneLoaderBase::OnScreenObscured += engine::Action(&OnScreenObscured);
        SceneManagement::SceneLoaderBase::OnLoadProgressChange +=
            engine::Delegate<void(float)>(&OnLoadProgress);
        s.release_on_change_scene = true;
    }
}

// An empty handler instead of null, so that callers can chain Group, Volume and Start on the
// result of Play without a check.
AudioHandlerPtr NoClips() { return std::make_shared<AudioHandler>(); }

}  // namespace

void AudioControllerBase::EnsureStarted() {
    ControllerState& s = S();
    if (s.started) return;
    // Set before the rest of the work, so that a nested call returns at once instead of building
    // the groups a second time.
    s.started = true;
    s.valid_play = true;
    // With no saved value the volume is 1.
    const float volume = engine::Prefs::GetFloat(main_volume_settings_pref, 1);
    engine::AudioListener::set_volume(volume);
    engine::AudioListener::set_pause(false);
    // Ads are muted below 0.01, so a saved volume of 0.005 mutes them although IsMuted, which
    // compares with exactly 0, would say false.
    ADS::Core::AdsInterop::set_muteSounds(volume < 0.01f);
    const auto& settings = BrumoSettings::settings().audio_groups;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        s.groups.push_back(std::make_unique<AudioStreamContainer>(
            settings[i], AudioGroupSettings::GetDefaultNameGroup(static_cast<int>(i))));
    }
    Subscribe(true);
    PlayingSound::isValidPlay = &AudioControllerBase::IsValidPlay;
    RegisterHiddenMenuExtensions();
    // The callback looks the groups up when it is called instead of capturing them, so after a
    // reset it works on the groups that exist then.
    Utility::AudioCoreBridge::Register([](bool handle) {
        for (const auto& group : S().groups) group->set_HandleTimeScale(handle);
    });
}

// Makes a handler for the clips without starting it. An empty list or a null first entry is logged
// and gives a handler without clips.
AudioHandlerPtr AudioControllerBase::Play(const ClipList& clips) {
    EnsureStarted();
    if (clips.empty()) {
        BrumoDebugExtensions::Error(BrumoDebug::Audio,
                                    "ArgumentNull - AudioClips can not be empty!");
        return NoClips();
    }
    if (clips.front() == nullptr) {
        BrumoDebugExtensions::Error(BrumoDebug::Audio,
                                    "You're trying to play a NULL AudioClip! Check it.");
        return NoClips();
    }
    return std::make_shared<AudioHandler>(clips);
}

// Builds a queue from names, where an entry that starts with PAUSE adds a wait instead of a clip.
// For PAUSE followed by 0.5, then a, b and PAUSE followed by 1, the clips are a and b and the
// intervals 0.5, 0 and 1: one wait before each clip and one at the end.
AudioHandlerPtr AudioControllerBase::Play(const std::vector<std::string>& sound) {
    EnsureStarted();
    if (sound.empty()) {
        BrumoDebugExtensions::Error(BrumoDebug::Audio,
                                    "ArgumentNull - Audio clip names can not be empty!");
        return NoClips();
    }
    // A single name is looked up as it is: no pause parsing, no intervals, and no error logged
    // here if it isn't found.
    if (sound.size() == 1) {
        auto clip = GetSound(sound.front());
        if (clip == nullptr) return NoClips();
        return std::make_shared<AudioHandler>(ClipList{clip});
    }
    ClipList clips;
    std::vector<float> intervals;
    float pending = 0;
    const std::string pause = PAUSE;
    for (const std::string& name : sound) {
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        if (name.rfind(pause, 0) == 0) {
            const std::string number = name.substr(pause.size());
            char* end = nullptr;
            const float value = std::strtof(number.c_str(), &end);
            // The whole rest of the entry has to be a finite number. Text such as 0.5x adds no
            // wait, yet the entry is still skipped and not looked up as a clip.
            if (end != number.c_str() && *end == '\0' && std::isfinite(value)) pending += value;
            continue;
        }
        auto clip = GetSound(name);
        // The pending wait is kept when a clip is missing and goes to the next one found. Waits of
        // 0.5 before a missing name and 0.25 before b give b an interval of 0.75.
        if (clip == nullptr) continue;
        intervals.push_back(pending);
        clips.push_back(std::move(clip));
        pending = 0;
    }
    if (clips.empty()) {
        BrumoDebugExtensions::Error(
            BrumoDebug::Audio,
            "No sound was found for a queue! Sound Names: " + Utils::ConvertToString(sound));
        return NoClips();
    }
    // A wait after the last clip makes the intervals one longer than the clips.
    if (pending > 0) intervals.push_back(pending);
    auto handler = std::make_shared<AudioHandler>(std::move(clips));
    handler->Intervals(std::move(intervals));
    return handler;
}

AudioHandlerPtr AudioControllerBase::PlayRandom(const std::vector<std::string>& sound) {
    // An empty list has nothing to choose: the error of an empty list.
    if (sound.empty()) return Play(sound);
    // The draw comes from the engine's shared random sequence, so each call with a non-empty list
    // moves that sequence on, while an empty list has returned before drawing.
    const int i = engine::Random::Range(0, static_cast<int>(sound.size()));
    return Play(std::vector<std::string>{sound[static_cast<std::size_t>(i)]});
}

AudioHandlerPtr AudioControllerBase::PlayRandom(const ClipList& clips) {
    if (clips.empty()) return Play(clips);
    const int i = engine::Random::Range(0, static_cast<int>(clips.size()));
    return Play(ClipList{clips[static_cast<std::size_t>(i)]});
}

// Music goes to group 2 with duplicates disallowed. If the name has no clip, the chain runs on the
// empty handler from Play.
PlayingSound AudioControllerBase::PlayMusic(const std::string& name, float volume, bool loop) {
    return Play(std::vector<std::string>{name})
        ->Group(2)
        .Volume(volume)
        .AllowDuplicate(false)
        .Loop(loop)
        .Start();
}

PlayingSound AudioControllerBase::PlayMusic(std::shared_ptr<engine::AudioClip> clip, float volume,
                                            bool loop) {
    return Play(ClipList{std::move(clip)})
        ->Group(2)
        .Volume(volume)
        .AllowDuplicate(false)
        .Loop(loop)
        .Start();
}

// As for music, but in group 1.
PlayingSound AudioControllerBase::PlayVoice(const std::string& snd_name, float volume_override,
                                            bool loop) {
    return Play(std::vector<std::string>{snd_name})
        ->Group(1)
        .Volume(volume_override)
        .AllowDuplicate(false)
        .Loop(loop)
        .Start();
}

void AudioControllerBase::SetVolume(float volume, bool save_prefs) {
    // Starting first matters: EnsureStarted sets the listener to the saved volume, so a start that
    // came after this call would overwrite the new one.
    EnsureStarted();
    engine::AudioListener::set_volume(volume);
    // Without save_prefs only the listener changes. The ads' mute state then stays as it was, as
    // does the saved volume that the next start will load.
    if (save_prefs) {
        engine::Prefs::SetFloat(main_volume_settings_pref, volume);
        NextFrameCall::SavePrefs();
        ADS::Core::AdsInterop::set_muteSounds(volume < 0.01f);
    }
}

float AudioControllerBase::GetVolume() {
    EnsureStarted();
    return engine::AudioListener::volume();
}

// Unmuting goes to full volume and not back to the earlier one: 0.4 becomes 0 when muted and 1
// when unmuted.
void AudioControllerBase::Mute(bool main_mute, bool save_prefs) {
    SetVolume(main_mute ? 0.0f : 1.0f, save_prefs);
}

bool AudioControllerBase::IsMuted() { return GetVolume() == 0; }

void AudioControllerBase::Pause(bool param) {
    // EnsureStarted clears the listener's pause, so it has to run before the pause is set or a
    // later first use would undo it.
    EnsureStarted();
    engine::AudioListener::set_pause(param);
}

bool AudioControllerBase::IsPaused() {
    EnsureStarted();
    return engine::AudioListener::pause();
}

void AudioControllerBase::SetSoundsVolume(float volume, bool save_prefs) {
    for (AudioStreamContainer* group : GetGroups(false)) group->SetVolume(volume, save_prefs);
}

void AudioControllerBase::SetMusicVolume(float volume, bool save_prefs) {
    for (AudioStreamContainer* group : GetGroups(true)) group->SetVolume(volume, save_prefs);
}

void AudioControllerBase::MuteAllStreams(bool mute, bool save_prefs) {
    for (const auto& group : GetGroups()) group->Mute(mute, save_prefs);
}

// The inverse of MuteAllStreams. Despite the name it covers the music-like groups too.
void AudioControllerBase::EnableSounds(bool enable, bool save_prefs) {
    for (const auto& group : GetGroups()) group->Mute(!enable, save_prefs);
}

// Asks every group, since a name may be playing in several, and returns the sum of their results.
int AudioControllerBase::StopSound(const std::string& snd_name, float fade_duration) {
    int sum = 0;
    for (const auto& group : GetGroups()) sum += group->StopSound(snd_name, fade_duration);
    return sum;
}

void AudioControllerBase::Release(bool leave_music) {
    if (leave_music) {
        ReleaseLeaveMusic();
        return;
    }
    for (const auto& group : GetGroups()) group->StopSounds(0);
}

void AudioControllerBase::ReleaseLeaveMusic() {
    for (AudioStreamContainer* group : GetGroups(false)) group->StopSounds(0);
}

// An index outside the configured groups is logged and gives null, so callers test the result. The
// container stays owned by the shared state.
AudioStreamContainer* AudioControllerBase::GetGroup(int index) {
    EnsureStarted();
    const auto& groups = S().groups;
    if (index < 0 || static_cast<std::size_t>(index) >= groups.size()) {
        BrumoDebugExtensions::Error(BrumoDebug::Audio, "Audio group " + std::to_string(index) +
                                                           " does not exist: there are " +
                                                           std::to_string(groups.size()) +
                                                           " groups");
        return nullptr;
    }
    return groups[static_cast<std::size_t>(index)].get();
}

const std::vector<std::unique_ptr<AudioStreamContainer>>& AudioControllerBase::GetGroups() {
    EnsureStarted();
    return S().groups;
}

// Selects by the group's own IsMusicLike flag and not by index, so several groups, or none, may
// count as music.
std::vector<AudioStreamContainer*> AudioControllerBase::GetGroups(bool music_like) {
    std::vector<AudioStreamContainer*> out;
    for (const auto& group : GetGroups()) {
        if (group->IsMusicLike() == music_like) out.push_back(group.get());
    }
    return out;
}

std::shared_ptr<engine::AudioClip> AudioControllerBase::GetSound(const std::string& snd_name) {
    return LocalizationManager::GetSound(snd_name);
}

// True when the main volume isn't 0 and at least one group is unmuted. With no groups configured
// it is false.
bool AudioControllerBase::IsEnabledSounds() {
    if (GetVolume() == 0) return false;
    for (const auto& group : GetGroups()) {
        if (!group->IsMuted()) return true;
    }
    return false;
}

bool AudioControllerBase::IsSoundPlaying(const std::string& snd_name, bool searchInWholeSequence) {
    for (const auto& group : GetGroups()) {
        if (group->IsSoundPlaying(snd_name, searchInWholeSequence)) return true;
    }
    return false;
}

bool AudioControllerBase::IsValidPlay() {
    EnsureStarted();
    ControllerState& s = S();
    // Reopens the flag when no level is loading, so that a screen that was obscured without load
    // progress passing 0.5 doesn't block playing for good.
    if (!s.valid_play && !SceneManagement::SceneLoaderBase::IsLoadingLevel()) s.valid_play = true;
    return s.valid_play;
}

void AudioControllerBase::ReleaseOnChangeScene(bool enabled) {
    // The first start subscribes by itself. Running it before Subscribe keeps a request to switch
    // the handlers off from being undone by a later start.
    EnsureStarted();
    Subscribe(enabled);
}

void AudioControllerBase::AddMuteMusicToHiddenMenu(Utility::IHiddenMenuParent& parent) {
    AudioStreamContainer* music = GetGroup(AudioGroupSettings::MUSIC);
    if (music == nullptr) return;
    parent.AddToggle("Enable Music", !music->IsMuted(), [](bool on) {
        // The group is fetched again when the toggle is used, because a reset may have destroyed
        // the one seen while the menu was built. The mute isn't saved.
        if (AudioStreamContainer* group = GetGroup(AudioGroupSettings::MUSIC))
            group->Mute(!on, false);
    });
}

void AudioControllerBase::RegisterHiddenMenuExtensions() {
    Utility::HiddenMenuExtensions::Register(
        "Brumo::Audio::AudioControllerBase.AddMuteMusicToHiddenMenu",
        Utility::HiddenMenuExtension::Utility, 0,
        [](Utility::IHiddenMenuParent& parent) { AddMuteMusicToHiddenMenu(parent); });
}

}  // namespace Brumo::Audio

namespace Brumo {

using Audio::AudioStreamContainer;

void AudioController::SetStreamsVolume(StreamGroup group, float volume) {
    if (AudioStreamContainer* g = GetGroup(group)) g->SetVolume(volume, false);
}

void AudioController::SetStreamsVolume(float volume, bool is_music) {
    if (is_music) {
        SetMusicVolume(volume, false);
    } else {
        SetSoundsVolume(volume, false);
    }
}

void AudioController::MuteStreams(StreamGroup group, bool param, bool save_settings) {
    if (AudioStreamContainer* g = GetGroup(group)) g->Mute(param, save_settings);
}

void AudioController::EnableMusic(bool param) {
    // Passes true for saving, unlike the hidden menu's toggle, which mutes the same kind of group
    // for the moment only.
    if (AudioStreamContainer* g = GetGroup(StreamGroup::MUSIC)) g->Mute(!param, true);
}

int AudioController::StopSound(const std::string& snd_name, StreamGroup group) {
    AudioStreamContainer* g = GetGroup(group);
    return g != nullptr ? g->StopSound(snd_name, 0) : 0;
}

void AudioController::Release(StreamGroup group) {
    if (AudioStreamContainer* g = GetGroup(group)) g->StopSounds(0);
}

float AudioController::GetGroupVolume(StreamGroup group) {
    AudioStreamContainer* g = GetGroup(group);
    // A missing group gives 0, which the caller can't tell from a group whose volume is 0.
    return g != nullptr ? g->volume : 0.0f;
}

bool AudioController::IsSoundPlaying(const std::string& snd_name, StreamGroup group) {
    AudioStreamContainer* g = GetGroup(group);
    return g != nullptr && g->IsSoundPlaying(snd_name, false);
}

// Starts one clip in the given group. Unlike PlayMusic and PlayVoice, the PlaySound overloads
// don't call AllowDuplicate and so leave the handler's own setting.
Audio::PlayingSound AudioController::PlaySound(std::shared_ptr<engine::AudioClip> clip,
                                               StreamGroup group, float volume_override,
                                               bool loop) {
    return Play(Audio::ClipList{std::move(clip)})
        ->Group(static_cast<int>(group))
        .Volume(volume_override)
        .Loop(loop)
        .Start();
}

Audio::PlayingSound AudioController::PlaySound(const std::string& snd_name, StreamGroup group,
                                               float volume_override, bool loop) {
    return Play(std::vector<std::string>{snd_name})
        ->Group(static_cast<int>(group))
        .Volume(volume_override)
        .Loop(loop)
        .Start();
}

Audio::PlayingSound AudioController::PlaySound(const Audio::ClipList& clips, StreamGroup group,
                                               std::vector<float> intervals, float volume_override,
                                               bool loop) {
    return Play(clips)
        ->Group(static_cast<int>(group))
        .Volume(volume_override)
        .Loop(loop)
        .Intervals(std::move(intervals))
        .Start();
}

Audio::PlayingSound AudioController::PlaySound(const std::vector<std::string>& snd_name,
                                               StreamGroup group, float interval,
                                               float volume_override, bool loop) {
    Audio::AudioHandlerPtr handler = Play(snd_name);
    handler->Group(static_cast<int>(group)).Volume(volume_override).Loop(loop);
    // One interval is added for each name given, so three names at 0.2 add 0.2 three times. Play
    // may already have set waits from PAUSE entries; with an interval of 0 or less those are left
    // as they are.
    if (interval > 0) handler->AddIntervals(std::vector<float>(snd_name.size(), interval));
    return handler->Start();
}

namespace {

// Shared end of the overloads that play on the caller's own source: sets the options, starts on
// custom_src and returns the time left as measured right after the start.
float StartCustom(Audio::AudioHandler& handler, engine::AudioSource* custom_src,
                  AudioController::StreamGroup group, float volume_override, bool loop, float pitch,
                  engine::Action on_complete) {
    handler.Group(static_cast<int>(group)).Volume(volume_override).Loop(loop).Pitch(pitch);
    handler.OnComplete(std::move(on_complete));
    return handler.StartOn(custom_src).TimeLeft();
}

}  // namespace

float AudioController::PlaySound(std::shared_ptr<engine::AudioClip> clip,
                                 engine::AudioSource* custom_src, StreamGroup group,
                                 float volume_override, bool loop, float pitch,
                                 engine::Action on_complete) {
    // The handler returned by Play is a temporary that lives until the end of this full
    // expression, so the reference is valid throughout StartCustom.
    return StartCustom(*Play(Audio::ClipList{std::move(clip)}), custom_src, group, volume_override,
                       loop, pitch, std::move(on_complete));
}

float AudioController::PlaySound(const std::string& snd_name, engine::AudioSource* custom_src,
                                 StreamGroup group, float volume_override, bool loop, float pitch,
                                 engine::Action on_complete) {
    return StartCustom(*Play(std::vector<std::string>{snd_name}), custom_src, group,
                       volume_override, loop, pitch, std::move(on_complete));
}

float AudioController::PlaySound(const Audio::ClipList& clips, engine::AudioSource* custom_src,
                                 StreamGroup group, std::vector<float> intervals,
                                 float volume_override, bool loop, float pitch,
                                 engine::Action on_complete) {
    Audio::AudioHandlerPtr handler = Play(clips);
    handler->Group(static_cast<int>(group)).Volume(volume_override).Loop(loop);
    // The intervals are set before StartOn, like the other options, so that they are in place when
    // the queue begins.
    handler->Intervals(std::move(intervals)).Pitch(pitch).OnComplete(std::move(on_complete));
    return handler->StartOn(custom_src).TimeLeft();
}

float AudioController::PlaySound(const std::vector<std::string>& snd_name,
                                 engine::AudioSource* custom_src, StreamGroup group, float interval,
                                 float volume_override, bool loop, float pitch,
                                 engine::Action on_complete) {
    Audio::AudioHandlerPtr handler = Play(snd_name);
    handler->Group(static_cast<int>(group)).Volume(volume_override).Loop(loop);
    if (interval > 0) handler->AddIntervals(std::vector<float>(snd_name.size(), interval));
    return StartCustom(*handler, custom_src, group, volume_override, loop, pitch,
                       std::move(on_complete));
}

}  // namespace Brumo
