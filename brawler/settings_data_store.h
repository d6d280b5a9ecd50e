#pragma once

namespace Game::DataStore {

// The settings panel's switches in the preference store: 1 when off, 0 (or absent) when on.
class SettingsDataStore {
public:
    static constexpr const char* SOUNDS_KEY = "SOUNDS_KEY";
    static constexpr const char* MUSIC_KEY = "MUSIC_KEY";

    static void SaveMusic(bool isOff);
    static void SaveSounds(bool isOff);
    [[nodiscard]] static bool IsOffMusic();
    [[nodiscard]] static bool IsOffSounds();
};

}  // namespace Game::DataStore
