#pragma once

#include <limits>
#include <string>

#include "scenes/scene_offer.h"

namespace Brumo::SceneManagement {

// Base of offers with a scene of their own (a rating or promotional scene). The offer redirects
// the running transition to its scene, at most once per Interval(); when the player is done
// there the scene calls OnComplete(), which brings the player on to the scene the transition was
// heading for. Main thread only.
class SceneOfferBase : public ISceneOffer {
public:
    static constexpr float default_interval = 65.0f;

    // Game time of the last completed showing; the lowest float, so the first showing is free.
    float last_show_time = std::numeric_limits<float>::lowest();
    // Whether the offer may show when the transition reloads the scene it leaves.
    bool allowOnSameScene = false;

    // The loader's current target scene.
    [[nodiscard]] static std::string target_scene();

    [[nodiscard]] bool IsValid() override { return true; }
    // No scenes, or an offer scene that is empty, "None" or not in the build.
    [[nodiscard]] bool IsEmpty() override;
    OfferReply TryShow(const std::string& current_scene, const std::string& target_scene) override;

    // Online and `current_scene` is one of ScenesList().
    [[nodiscard]] virtual bool CanBeShown(const std::string& current_scene);
    [[nodiscard]] virtual float Interval(const std::string& current_scene);
    [[nodiscard]] bool IsDelayShowPassed(const std::string& current_scene);
    // ShownNoAds; a subclass may prepare its scene here or answer Skipped.
    virtual OfferReply OnShow(const std::string& current_scene);
    // Called by the offer's scene when the player is done with it.
    void OnComplete();
    virtual OfferReply OnClose();
};

// Base of the screen-sleep offer: while the player is in one of ScenesList() the screen never
// goes to sleep; elsewhere it sleeps after 60 seconds. It never shows anything.
class SleeplessSceneBaseOffer : public ISceneOffer {
public:
    [[nodiscard]] int priority() const override { return 80; }
    [[nodiscard]] std::string OfferScene() override { return {}; }
    // A subclass answers true to keep the screen on everywhere.
    [[nodiscard]] virtual bool IsNeverSleepScreen() { return false; }

    [[nodiscard]] bool IsEmpty() override;
    [[nodiscard]] bool IsValid() override;
    OfferReply TryShow(const std::string& current_scene, const std::string& target_scene) override;
    [[nodiscard]] bool IsNotSleep(const std::string& target_scene);

    static void SetNeverSleep(bool never_sleep);
    static void SetSleepTimeout(bool value) { SetNeverSleep(value); }

    static constexpr int sleep_timeout_seconds = 60;
    static constexpr int never_sleep = -1;
};

class SceneOfferExtension {
public:
    SceneOfferExtension() = delete;
    // Continues the switch an offer interrupted: inside a running (simulated offers) transition
    // the transition goes on; otherwise the loader switches to the suspended scene.
    static void CompleteOffer(ISceneOffer& offer);
};

}  // namespace Brumo::SceneManagement
