#pragma once

#include "scenes/scene_offer.h"
#include "scenes/scene_offers.h"

namespace Brumo {

// The game's screen-sleep offer: the scenes during which the screen must never go to sleep.
// This game lists none, so the offer is empty, is never registered and never changes the sleep
// timeout. Marked for automatic registration with the scene loader.
class SleeplessSceneOffer final : public SceneManagement::SleeplessSceneBaseOffer {
public:
    SceneManagement::SceneSet slepless_scenes;

    [[nodiscard]] const SceneManagement::SceneSet* ScenesList() override {
        return &slepless_scenes;
    }
};

// Marks the game's offer classes for automatic registration. The marks in the .cpp already do
// this when it is linked; a build calls this so that a static library cannot drop them.
void MarkGameSceneOffers();

}  // namespace Brumo
