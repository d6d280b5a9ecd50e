/*
 * Reads and writes the two sound switches as integers in the preferences, where an absent key
 * reads as 0 and so means the sound is on.
 */
#include "brawler/settings_data_store.h"

#include "engine/io/prefs.h"

namespace Game::DataStore {

void SettingsDataStore::SaveMusic(bool isOff) { engine::Prefs::SetInt(MUSIC_KEY, isOff ? 1 : 0); }

void SettingsDataStore::SaveSounds(bool isOff) { engine::Prefs::SetInt(SOUNDS_KEY, isOff ? 1 : 0); }

bool SettingsDataStore::IsOffMusic() { return engine::Prefs::GetInt(MUSIC_KEY, 0) != 0; }

bool SettingsDataStore::IsOffSounds() { return engine::Prefs::GetInt(SOUNDS_KEY, 0) != 0; }

}  // namespace Game::DataStore
