#pragma once

#include "engine/core/game_object.h"

namespace content {

// The brawler's sounds (content/Resources/Sounds/NonLanguage, made by
// tools/make_brawler_sounds.py) and its sound settings, which drive the framework's audio
// controller: "AudioActive" = 1 silences everything (listener volume 0), "MusicActive" = 1 or
// "MUSIC_KEY" = 1 mutes the music group, "SOUNDS_KEY" = 1 mutes the effects group. None of these
// writes the audio module's own keys: the brawler's keys are the ones that persist.
namespace brawler_sounds {
inline constexpr const char* kMenuMusic = "MenuMusic";
inline constexpr const char* kPunch = "Hit - Punch";
inline constexpr const char* kKick = "Hit - Kick";
inline constexpr const char* kMenuClick = "Menu - Click";
}  // namespace brawler_sounds

// Applies the stored brawler sound settings to the audio controller.
void ApplyBrawlerSoundSettings();

// Adds the menu's sound to `canvas`: the menu music (started once the scene runs, joining the
// music that already plays), and the toggles "AudioToggle" (on = sound on) and "MusicToggle"
// (on = music on), which store the brawler's keys and drive the controller.
void AddBrawlerMenuSound(engine::GameObject& canvas);

}  // namespace content
