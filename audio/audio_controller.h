#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/audio_handler.h"
#include "audio/audio_stream.h"
#include "core/hidden_menu_extensions.h"

namespace Brumo::Audio {

// The sound surface of the framework: creates the groups from the settings on first use, owns
// the master volume (the listener's global volume, kept under "BrumoMainVolume"), refuses new
// sounds while a scene change covers the screen, and turns play requests into streams. A group
// index outside the groups is a logged error: GetGroup answers null and a request on it is
// refused. Static; main thread only.
class AudioControllerBase {
public:
    AudioControllerBase() = delete;

    static constexpr const char* main_volume_settings_pref = "BrumoMainVolume";
    static constexpr const char* PAUSE = "||";

    static AudioHandlerPtr Play(const ClipList& clips);
    static AudioHandlerPtr Play(const std::vector<std::string>& sound);
    static AudioHandlerPtr PlayRandom(const std::vector<std::string>& sound);
    static AudioHandlerPtr PlayRandom(const ClipList& clips);
    static PlayingSound PlayMusic(const std::string& name, float volume = 1, bool loop = true);
    static PlayingSound PlayMusic(std::shared_ptr<engine::AudioClip> clip, float volume = 1,
                                  bool loop = true);
    static PlayingSound PlayVoice(const std::string& snd_name, float volume_override = 1,
                                  bool loop = false);
    static void SetVolume(float volume, bool save_prefs);
    [[nodiscard]] static float GetVolume();
    static void Mute(bool main_mute, bool save_prefs);
    [[nodiscard]] static bool IsMuted();
    static void Pause(bool param);
    [[nodiscard]] static bool IsPaused();
    static void SetSoundsVolume(float volume, bool save_prefs);
    static void SetMusicVolume(float volume, bool save_prefs);
    [[deprecated(
        "Deprecated! Use Mute(bool) for disable all AudioSources in game OR mute each "
        "Groups!")]] static void
    MuteAllStreams(bool mute, bool save_prefs);
    [[deprecated(
        "Deprecated! Use Mute(bool) for disable all AudioSources in game OR mute each "
        "Groups!")]] static void
    EnableSounds(bool enable, bool save_prefs);
    static int StopSound(const std::string& snd_name) { return StopSound(snd_name, 0); }
    static int StopSound(const std::string& snd_name, float fade_duration);
    static void Release(bool leave_music);
    static void ReleaseLeaveMusic();
    // The group, or null (logged error) for an index outside the groups.
    [[nodiscard]] static AudioStreamContainer* GetGroup(int index);
    [[nodiscard]] static const std::vector<std::unique_ptr<AudioStreamContainer>>& GetGroups();
    [[nodiscard]] static std::vector<AudioStreamContainer*> GetGroups(bool music_like);
    [[nodiscard]] static std::shared_ptr<engine::AudioClip> GetSound(const std::string& snd_name);
    [[nodiscard]] static bool IsEnabledSounds();
    [[nodiscard]] static bool IsSoundPlaying(const std::string& snd_name,
                                             bool searchInWholeSequence);
    [[nodiscard]] static bool IsValidPlay();
    static void ReleaseOnChangeScene(bool enabled);
    // Hidden-menu extension: the toggle "Enable Music" (on while group 2 is not muted).
    static void AddMuteMusicToHiddenMenu(Utility::IHiddenMenuParent& parent);
    // Registers the controller's hidden-menu extensions (also done on first use).
    static void RegisterHiddenMenuExtensions();

    // Creates the groups now when they are not yet (first use does it otherwise).
    static void EnsureStarted();
};

// Group numbers of the standard settings.
enum class StreamGroup : int { FX = 0, VOICE = 1, MUSIC = 2 };

}  // namespace Brumo::Audio

namespace Brumo {

// The game's controller: the base's operations plus overloads that take a StreamGroup.
class AudioController : public Audio::AudioControllerBase {
public:
    using StreamGroup = Audio::StreamGroup;
    using AudioControllerBase::GetGroup;
    using AudioControllerBase::IsSoundPlaying;
    using AudioControllerBase::Release;
    using AudioControllerBase::StopSound;

    [[nodiscard]] static Audio::AudioStreamContainer* GetGroup(StreamGroup group) {
        return AudioControllerBase::GetGroup(static_cast<int>(group));
    }
    static void SetStreamsVolume(StreamGroup group, float volume);
    [[deprecated("Is deprecated. Use MuteStreams for specific group.")]] static void
    SetStreamsVolume(float volume, StreamGroup group) {
        SetStreamsVolume(group, volume);
    }
    [[deprecated("You can use SetSoundVolume or SetMusicVolume methods instead.")]] static void
    SetStreamsVolume(float volume, bool is_music);
    static void MuteStreams(StreamGroup group, bool param, bool save_settings);
    [[deprecated("Is deprecated. Use MuteStreams for specific group.")]] static void EnableMusic(
        bool param);
    static int StopSound(const std::string& snd_name, StreamGroup group);
    static void Release(StreamGroup group);
    [[nodiscard]] static float GetGroupVolume(StreamGroup group);
    [[deprecated("Renamed to GetGroupVolume")]] [[nodiscard]] static float GetStreamVolume(
        StreamGroup group) {
        return GetGroupVolume(group);
    }
    [[nodiscard]] static bool IsSoundPlaying(const std::string& snd_name, StreamGroup group);
    static Audio::PlayingSound PlaySound(std::shared_ptr<engine::AudioClip> clip, StreamGroup group,
                                         float volume_override = 1, bool loop = false);
    static Audio::PlayingSound PlaySound(const std::string& snd_name, StreamGroup group,
                                         float volume_override = 1, bool loop = false);
    static Audio::PlayingSound PlaySound(const Audio::ClipList& clips, StreamGroup group,
                                         std::vector<float> intervals, float volume_override = 1,
                                         bool loop = false);
    static Audio::PlayingSound PlaySound(const std::vector<std::string>& snd_name,
                                         StreamGroup group, float interval,
                                         float volume_override = 1, bool loop = false);

    // On the caller's own source (null: a pooled one); the time left of the started sound.
    [[deprecated("Better use Play() method with AudioHandler")]] static float PlaySound(
        std::shared_ptr<engine::AudioClip> clip, engine::AudioSource* custom_src, StreamGroup group,
        float volume_override, bool loop, float pitch, engine::Action on_complete);
    [[deprecated("Better use Play() method with AudioHandler")]] static float PlaySound(
        const std::string& snd_name, engine::AudioSource* custom_src, StreamGroup group,
        float volume_override, bool loop, float pitch, engine::Action on_complete);
    [[deprecated("Better use Play() method with AudioHandler")]] static float PlaySound(
        const Audio::ClipList& clips, engine::AudioSource* custom_src, StreamGroup group,
        std::vector<float> intervals, float volume_override, bool loop, float pitch,
        engine::Action on_complete);
    [[deprecated("Better use Play() method with AudioHandler")]] static float PlaySound(
        const std::vector<std::string>& snd_name, engine::AudioSource* custom_src,
        StreamGroup group, float interval, float volume_override, bool loop, float pitch,
        engine::Action on_complete);
};

}  // namespace Brumo
