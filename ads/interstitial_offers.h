#pragma once

#include <string>

#include "scenes/scene_offer.h"

namespace Brumo::ADS::Core {

// The ordinary interstitial between two scenes, shown through the ads manager's main mediation
// manager unless the scene being left is on the subclass's deny list (or is "InitScene"). How
// often one appears is the ads SDK's interstitial interval alone. Stateless; main thread only.
class InterstitialAdsBaseOffer : public SceneManagement::ISceneOffer {
public:
    static constexpr int kPriority = -300;

    [[nodiscard]] bool IsEmpty() override { return false; }
    [[nodiscard]] bool IsValid() override { return true; }
    [[nodiscard]] int priority() const override { return kPriority; }
    // Skipped unless CanBeShown and the ads manager accepted the request; then OnShow and
    // ShowWithAds (the transition waits for the full-screen flag to clear).
    SceneManagement::OfferReply TryShow(const std::string& current_scene,
                                        const std::string& target_scene) override;
    // The scenes whose leaving shows no interstitial; null: none.
    [[nodiscard]] const SceneManagement::SceneSet* ScenesList() override = 0;
    [[nodiscard]] std::string OfferScene() override { return {}; }

    // False for "InitScene" and for the scenes of ScenesList().
    [[nodiscard]] virtual bool CanBeShown(const std::string& current_scene);
    virtual void OnShow(const std::string& current_scene) { (void)current_scene; }
};

}  // namespace Brumo::ADS::Core

namespace Brumo::ADS {

// The interstitial for users without adverts (after the purchase that removes them), shown
// through the ads manager's interstitial-only promo manager, only when leaving a scene of the
// subclass's allow list. Empty (never registered) while that list is. Stateless; main thread
// only.
class PremiumInterAdBaseOffer : public SceneManagement::ISceneOffer {
public:
    static constexpr int kPriority = -290;

    [[nodiscard]] bool IsEmpty() override;
    [[nodiscard]] bool IsValid() override { return true; }
    [[nodiscard]] int priority() const override { return kPriority; }
    SceneManagement::OfferReply TryShow(const std::string& current_scene,
                                        const std::string& target_scene) override;
    // The scenes whose leaving may show a premium interstitial; null: none.
    [[nodiscard]] const SceneManagement::SceneSet* ScenesList() override = 0;
    [[nodiscard]] std::string OfferScene() override { return {}; }

    // False for "InitScene", while adverts are allowed for this user, and for scenes outside
    // ScenesList().
    [[nodiscard]] virtual bool CanBeShown(const std::string& current_scene);
    virtual void OnShow(const std::string& current_scene) { (void)current_scene; }
};

}  // namespace Brumo::ADS

namespace Brumo::SceneManagement {

// The game's interstitial between scenes: none when leaving the rating or purchase scene.
class InterstitialAdsOffer : public ADS::Core::InterstitialAdsBaseOffer {
public:
    SceneSet not_allowed_interstitial{"RateMeScene", "PurchaseMeNew"};
    [[nodiscard]] const SceneSet* ScenesList() override { return &not_allowed_interstitial; }
};

// The game's premium interstitial; its allow list is empty, so it is never registered.
class PremiumInterAdOffer : public ADS::PremiumInterAdBaseOffer {
public:
    SceneSet showInterAfterScenes{};
    [[nodiscard]] const SceneSet* ScenesList() override { return &showInterAfterScenes; }
};

// Marks the game's two offers for the scene loader's automatic registration. The marks are also
// made when this file's object is linked; calling this keeps a static library from dropping it.
void RegisterInterstitialOffers();

}  // namespace Brumo::SceneManagement
