/*
 * Marks one offer class in the registry, by macro and by callable function.
 */
#include "scenes/game_scene_offers.h"

#include "core/used_assemblies.h"

namespace Brumo {

BRUMO_INITIALIZE_SCENE_OFFER(SleeplessSceneOffer);

void MarkGameSceneOffers() {
    SceneManagement::SceneOfferRegistry::Mark<SleeplessSceneOffer>(UsedAssemblies::custom);
}

}  // namespace Brumo
