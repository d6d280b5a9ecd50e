/*
 * Two scene offers put an interstitial advert between scenes. TryShow of each passes its own
 * manager, the main one or the promo one, to the shared ShowThrough, which asks the offer's
 * virtual CanBeShown, requests the advert and calls OnShow only once the request is accepted. The
 * scene lists come from the subclasses and work in opposite senses: one names scenes that block
 * the advert, the other scenes that permit it.
 */
#include "ads/interstitial_offers.h"

#include "ads/ads_manager.h"
#include "core/ads_interop.h"
#include "scenes/scene_loader_base.h"

namespace Brumo::ADS {

namespace {

// The end both offers share: an interstitial through `manager`, then the offer's OnShow.
template <class Offer>
SceneManagement::OfferReply ShowThrough(Offer& offer, sdk::ads::Manager* manager,
                                        const std::string& current_scene) {
    // Asked first, so a refused scene never reaches the ads manager; both refusals give the same
    // Skipped.
    if (!offer.CanBeShown(current_scene)) return SceneManagement::OfferReply::Skipped;
    if (!AdsManager::ShowInternal(AdKind::Interstitial, manager))
        return SceneManagement::OfferReply::Skipped;
    offer.OnShow(current_scene);
    return SceneManagement::OfferReply::ShowWithAds;
}

}  // namespace

}  // namespace Brumo::ADS

namespace Brumo::ADS::Core {

bool InterstitialAdsBaseOffer::CanBeShown(const std::string& current_scene) {
    // Leaving the zero scene is the start of the game, never a moment for an advert.
    if (current_scene == SceneManagement::SceneLoaderBase::zero_scene) return false;
    const SceneManagement::SceneSet* scenes = ScenesList();
    // A null list blocks nothing here. With the game's list, leaving "RateMeScene" gives false, so
    // TryShow answers Skipped.
    return scenes == nullptr || !scenes->contains(current_scene);
}

SceneManagement::OfferReply InterstitialAdsBaseOffer::TryShow(const std::string& current_scene,
                                                              const std::string& target_scene) {
    (void)target_scene;
    return ShowThrough(*this, AdsManager::current().get(), current_scene);
}

}  // namespace Brumo::ADS::Core

namespace Brumo::ADS {

bool PremiumInterAdBaseOffer::IsEmpty() {
    const SceneManagement::SceneSet* scenes = ScenesList();
    // Null and empty count alike, since CanBeShown could then match no scene.
    return scenes == nullptr || scenes->empty();
}

bool PremiumInterAdBaseOffer::CanBeShown(const std::string& current_scene) {
    if (current_scene == SceneManagement::SceneLoaderBase::zero_scene) return false;
    // Premium interstitials are only for users without adverts.
    if (Core::AdsInterop::AllowAdditionalAd()) return false;
    const SceneManagement::SceneSet* scenes = ScenesList();
    // The reverse of the ordinary offer: a null list permits nothing.
    return scenes != nullptr && scenes->contains(current_scene);
}

SceneManagement::OfferReply PremiumInterAdBaseOffer::TryShow(const std::string& current_scene,
                                                             const std::string& target_scene) {
    (void)target_scene;
    return ShowThrough(*this, AdsManager::promo().get(), current_scene);
}

}  // namespace Brumo::ADS

namespace Brumo::SceneManagement {

BRUMO_INITIALIZE_SCENE_OFFER(InterstitialAdsOffer);
BRUMO_INITIALIZE_SCENE_OFFER(PremiumInterAdOffer);

void RegisterInterstitialOffers() {
    SceneOfferRegistry::Mark<InterstitialAdsOffer>();
    SceneOfferRegistry::Mark<PremiumInterAdOffer>();
}

}  // namespace Brumo::SceneManagement
