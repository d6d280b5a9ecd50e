#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>

#include "ads/ads_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/physics2d.h"
#include "engine/ui/camera.h"
#include "scenes/service_fade.h"
#include "ui/ordered_views.h"

namespace Brumo::ADS::Core {

// Decides whether and where the small banner shows. It follows three inputs: the rules of the
// active scene (the overridable operations below), requests of the game that last until the next
// scene change begins (Show, Hide, SetPositionInternal), and the screen fade (hidden while a fade
// is in progress, by default). The banner also takes part in the ordered views with the lowest
// order, so any panel or dialog hides it and it comes back when they close.
//
// Create lifecycles with Create<T>(...): a lifecycle made with a previous one takes over its
// state and its place as the ads manager's lifecycle; every lifecycle listens to the fade. Two
// lifecycles are equal when they are of the same concrete class. Main thread only; the fade, the
// ordered views and the ads manager call it on that thread.
class BaseBannerLifecycle : public SceneManagement::IFadeCallbackReceiver, public IOrderedView {
public:
    // Stops listening to the fade.
    ~BaseBannerLifecycle() override;

    // Makes a lifecycle of type T with `previous` (may be null): the previous one stops hearing
    // the fade, and its visibility, wish, requests and place among the ordered views pass to the
    // new one, which becomes the ads manager's lifecycle. In every case the new one listens to
    // the fade.
    template <typename T, typename... Args>
    static std::shared_ptr<T> Create(std::shared_ptr<BaseBannerLifecycle> previous,
                                     Args&&... args) {
        auto lifecycle = std::shared_ptr<T>(new T(std::forward<Args>(args)...));
        Install(lifecycle, std::move(previous));
        return lifecycle;
    }

    // ---- Requests of the game (they last until the next fade begins) -------------------------

    void Show();
    void Hide();
    void SetPositionInternal(BannerPosition position);
    // Drops both requests and follows the active scene's rules again.
    void RefreshForCurrentScene();
    // Shows or hides the banner as the active scene's rules (and requests) say; nothing while a
    // fade is in progress.
    void RestoreImpression();

    // ---- Queries -----------------------------------------------------------------------------

    // The banner view is shown now.
    [[nodiscard]] bool IsVisible() const { return visibleNow; }
    // Whether the banner may show on that scene (a request, else the scene's rules); logs why not.
    [[nodiscard]] bool IsVisible(const std::string& onScene) const;
    // The requested position, else the scene's; without a scene name, the banner view's own.
    [[nodiscard]] BannerPosition GetPosition(const std::string& onScene) const;
    // Whether this lifecycle may put the banner on screen now; logs the first reason why not.
    [[nodiscard]] bool IsAllowedToShow() const;

    [[nodiscard]] std::uint8_t visible_by_api() const { return visibleByAPI; }
    [[nodiscard]] BannerPosition position_by_api() const { return positionByAPI; }
    [[nodiscard]] bool should_visible() const { return shouldVisible; }
    [[nodiscard]] bool screen_is_faded() const { return screenIsFaded; }

    // ---- Callbacks ---------------------------------------------------------------------------

    void OnScreenBeganToGetDark() override;
    void OnScreenBecameFullyVisible() override;
    void OnVisibilityChanged(bool visible) override;

    // Same concrete class.
    friend bool operator==(const BaseBannerLifecycle& a, const BaseBannerLifecycle& b) {
        return typeid(a) == typeid(b);
    }
    [[nodiscard]] std::size_t Hash() const { return typeid(*this).hash_code(); }

    // ---- Rules (overridable) -----------------------------------------------------------------

    [[nodiscard]] virtual bool IsVisibleOnScene(const std::string& scene_name) const;
    [[nodiscard]] virtual int GetVisibleOrder() const { return INT_MIN; }
    [[nodiscard]] virtual BannerPosition GetPositionOnScene(const std::string& scene_name) const;
    // Undefined: hidden during fades.
    [[nodiscard]] virtual BannerPosition GetPositionOnScreenFade() const {
        return BannerPosition::Undefined;
    }
    virtual void OnPositionChanged(BannerPosition position) { (void)position; }

protected:
    BaseBannerLifecycle() = default;

    // 0 = follow the scene rules; 1 = shown on request, 2 = hidden on request (until the end of
    // the scene).
    std::uint8_t visibleByAPI = 0;
    BannerPosition positionByAPI = BannerPosition::Undefined;
    bool visibleNow = false;
    bool shouldVisible = false;
    bool screenIsFaded = false;

private:
    friend class BannerLifecycleAccess;
    static void Install(const std::shared_ptr<BaseBannerLifecycle>& self,
                        std::shared_ptr<BaseBannerLifecycle> previous);
    void SetPositionNative(BannerPosition position);
    void ShowInternal();
    void HideInternal();
    void ClearRequests();
    bool in_views_ = false;  // added to the ordered views and not removed since
};

// The default lifecycle, without rules of its own; the ads manager creates one on first use.
class SmallBannerAdLifecycle : public BaseBannerLifecycle {
public:
    // Takes the ads manager's current lifecycle as the previous one.
    [[nodiscard]] static std::shared_ptr<SmallBannerAdLifecycle> Create() {
        return BaseBannerLifecycle::Create<SmallBannerAdLifecycle>(
            AdsManager::smallBannerLifecycle());
    }

protected:
    template <typename T, typename... Args>
    friend std::shared_ptr<T> BaseBannerLifecycle::Create(std::shared_ptr<BaseBannerLifecycle>,
                                                          Args&&...);
    SmallBannerAdLifecycle() = default;
};

// Tells a subclass where the banner is on screen and how big it is: when enabled, after every
// change of the enabled adverts, and whenever the banner is shown or hidden. Main thread only.
class BannerListener : public engine::Component {
public:
    // The screen anchor of a position: (0.5, 1) top centre ... (1, 0) bottom right; (0, 0) for
    // anything else (Undefined included).
    [[nodiscard]] static engine::Vector2 GetAnchor(BannerPosition position);

    // The banner's size in pixels and its screen anchor, or (0, 0) and (0.5, 0) while it is not
    // shown.
    void UpdateBanner();

protected:
    void OnEnable() override;
    void OnDisable() override;
    // The reaction of a subclass; nothing by default.
    virtual void BannerUpdated(engine::Vector2 size_in_pixels, engine::Vector2 anchor);

private:
    void OnAdsEnabled(bool enabled);
};

// Keeps its object's 2-D box collider over the banner (so taps on the banner do not reach the
// game behind it), with a margin taken from the banner's height on both axes.
class BannerPannelCollider : public BannerListener {
public:
    float margin = 0.2f;
    engine::Ref<engine::BoxCollider2D> collider2d;
    engine::Ref<engine::Camera> mainCamera;

protected:
    // Finds the object's own box collider and the main camera (GetScreen::FindCamera).
    void Awake() override;
    void BannerUpdated(engine::Vector2 size_in_pixels, engine::Vector2 anchor) override;
};

}  // namespace Brumo::ADS::Core

namespace Brumo::ADS {

// The game's lifecycle: no banner on the purchase and rating scenes; the levels at the bottom
// centre. Created by the start-up initialiser "SmallBannerLifecycle.Init" (after the first scene,
// guarded), so it replaces the default lifecycle.
class SmallBannerLifecycle : public Core::SmallBannerAdLifecycle {
public:
    std::set<std::string> not_allowed_scenes{"PurchaseMeNew", "RateMeScene"};
    std::map<std::string, BannerPosition> position_override_scenes;

    [[nodiscard]] static std::shared_ptr<SmallBannerLifecycle> Create() {
        return BaseBannerLifecycle::Create<SmallBannerLifecycle>(
            AdsManager::smallBannerLifecycle());
    }
    // The initialiser: guarded by AwakeStatic, then Create().
    static void Init();

    [[nodiscard]] bool IsVisibleOnScene(const std::string& scene_name) const override;
    [[nodiscard]] BannerPosition GetPositionOnScene(const std::string& scene_name) const override;

protected:
    template <typename T, typename... Args>
    friend std::shared_ptr<T> Core::BaseBannerLifecycle::Create(
        std::shared_ptr<Core::BaseBannerLifecycle>, Args&&...);
    SmallBannerLifecycle();
};

}  // namespace Brumo::ADS
