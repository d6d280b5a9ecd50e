#pragma once

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/templates.h"

// The player's spawn point in a level scene: when the scene starts it instantiates the fighter
// template at the index stored under "CurrentCharacter" (the menu's choice) at its own position,
// in its own scene. An index outside the templates is logged as a warning and fighter 0 spawns;
// with no templates (or a missing one) nothing spawns and the spawn point says so in the log.
// Main thread only.
class LoadCharacter : public engine::Component {
public:
    // The fighter templates, in fighter order.
    std::vector<engine::TemplatePtr> PlayerCharacters;

    // The fighter it spawned, or null (none yet, none to spawn, or destroyed since).
    [[nodiscard]] engine::GameObject* player() const { return player_.get(); }

protected:
    void Start() override;

private:
    engine::Ref<engine::GameObject> player_;
};
