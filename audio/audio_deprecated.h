/*
 * Static forwarders that hold no state: they read a field of the group they are given or hand the
 * call to the controller, the handler or the localization manager, so a change of behaviour there
 * shows here at once. A group looked up by number can come back null, which callers have to test.
 */
#pragma once

#include <memory>
#include <string>

#include "audio/audio_controller.h"
#include "localization/localization_manager.h"

// Older entry points kept for game code written against them. Main thread only.
namespace Brumo::Audio {

class [[deprecated("Deprecated")]] Common {
public:
    Common() = delete;
    [[nodiscard]] static bool IsMusicLikeGroup(const AudioStreamContainer& group) {
        return group.IsMusicLike();
    }
    // The mute of group 2 for a music-like group, else of group 0.
    [[nodiscard]] static bool IsGroupSettingsMuted(const AudioStreamContainer& group) {
        // The passed group only selects which standard group is asked; its own mute flag is not
        // read. A muted music-like group still answers false while group 2 is unmuted, and a
        // missing standard group counts as not muted.
        const AudioStreamContainer* other = AudioControllerBase::GetGroup(
            group.IsMusicLike() ? AudioGroupSettings::MUSIC : AudioGroupSettings::FX);
        return other != nullptr && other->mute;
    }
    [[nodiscard]] static float GetGroupVolume(const AudioStreamContainer& group) {
        return group.volume;
    }
    [[nodiscard]] static bool IsSoloGroup(const AudioStreamContainer& group) {
        return group.solo_playing;
    }
};

class [[deprecated("This logic move to LocalizationManager.")]] LanguageAudio {
public:
    LanguageAudio() = delete;
    // `multilanguage` is ignored.
    [[nodiscard]] static std::shared_ptr<engine::AudioClip> GetSoundByName(const std::string& name,
                                                                           bool multilanguage) {
        (void)multilanguage;
        return LocalizationManager::GetSound(name);
    }
};

}  // namespace Brumo::Audio

namespace Brumo {

class [[deprecated("Deprecated")]] AudioHandlerExtensions {
public:
    AudioHandlerExtensions() = delete;
    [[nodiscard]] static Audio::AudioStreamContainer* Container(Audio::StreamGroup group) {
        return AudioController::GetGroup(group);
    }
    static Audio::AudioHandler& Group(Audio::AudioHandler & handler, Audio::StreamGroup group) {
        // Uses the handler's own setter, so while its sound plays the old group stays and an error
        // is logged.
        return handler.Group(static_cast<int>(group));
    }
    static Audio::AudioHandler& SetGroup(Audio::AudioHandler & handler, Audio::StreamGroup group) {
        return handler.Group(static_cast<int>(group));
    }
};

}  // namespace Brumo
