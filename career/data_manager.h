#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "career/career_records.h"
#include "career/player_data.h"
#include "engine/core/game_object.h"
#include "engine/io/texture.h"

namespace career {

// The car career's data store: a persistent singleton component that, when created, reads the
// shipped car and level tables ("DataJsons/CARDATA", "DataJsons/LEVELDATA") and the player's
// record (the string key "PlayerData"), then gives the cars their pictures from `carSprites`.
//
// The first store to wake is kept across scene changes and becomes `instance()`; a later copy
// (one that comes with a reloaded menu scene) destroys its own scene object and loads nothing.
// Configure `carSprites` before the component wakes (build its object under DeferredActivation).
// Bad tables are logged and leave the empty table; a player record that does not parse is logged
// and replaced by a fresh one in memory, never overwriting the stored text. A stored record's
// customisation records are merged by car name into car-table order (fresh ones for cars added
// since), so they line up with garage indices. Main thread only.
class DataManager final : public engine::Component {
public:
    DataManager() = default;

    // The one live store, or null when none is awake (also once it has been destroyed).
    [[nodiscard]] static DataManager* instance();

    CarData carData;
    LevelData levelData;
    PlayerData playerData;
    // Unset until LoadPlayerLevelData reads a table; nothing in the career reads it at start.
    std::optional<PlayerLevel> playerLevelData;
    // Picture of car i at position i; may be shorter than the car table.
    std::vector<std::shared_ptr<engine::Sprite>> carSprites;
    // The car table's resource path and the text it held at the last load.
    std::string carDataAsset = "DataJsons/CARDATA";
    std::string currentDataFromTXT;

    void LoadCarData();
    void LoadLevelData();
    void LoadPlayerLevelData();
    void LoadPlayerData();
    // Writes the JSON of playerData to "PlayerData", saved on the next frame.
    void SavePlayerData();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void AssignCarSprites();
};

}  // namespace career
