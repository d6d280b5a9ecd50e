// The banner lifecycle.
//
// [SECTION] Creation and take-over
// [SECTION] Requests of the game
// [SECTION] Rules and queries
// [SECTION] Showing and hiding
// [SECTION] Fade and ordered views
// [SECTION] Banner listener and collider
// [SECTION] The game's lifecycle
#include "ads/banner_lifecycle.h"

#include <exception>
#include <stdexcept>

#include "core/awake_static.h"
#include "core/brumo_debug.h"
#include "core/utils.h"
#include "engine/core/scene.h"
#include "engine/input/device.h"
#include "scenes/game_scenes.h"
#include "sdk/ads.h"
#include "ui/screen_geometry.h"

namespace Brumo::ADS::Core {

namespace {

void Log(std::string_view message) { BrumoDebugExtensions::Log(BrumoDebug::ADS, message); }

std::string PositionName(BannerPosition position) { return std::string(NameOf(position)); }

// Gives an empty string when no scene is active. GetPosition then answers with the ads manager's
// own position, while IsVisible still asks the scene rules with the empty name.
std::string ActiveSceneName() {
    const engine::Scene* scene = engine::SceneManager::GetActiveScene();
    return scene != nullptr ? scene->name() : std::string();
}

}  // namespace

// ---- [SECTION] Creation and take-over -----------------------------------------------------------

BaseBannerLifecycle::~BaseBannerLifecycle() {
    // The fade keeps plain pointers; the ads manager's state (which owns the lifecycle in charge)
    // is made after the fade's list, so this also holds at the end of the process.
    SceneManagement::ServiceFade::RemoveReceiver(this);
}

// Hands the banner over without a visible change. With a null `previous`, or with `self` passed as
// its own predecessor, only the fade registration at the end happens and the ads manager's
// lifecycle is not set here. `previous` is taken by value, so the old object stays alive until the
// end of this function even after the ads manager lets go of it.
void BaseBannerLifecycle::Install(const std::shared_ptr<BaseBannerLifecycle>& self,
                                  std::shared_ptr<BaseBannerLifecycle> previous) {
    self->positionByAPI = BannerPosition::Undefined;
    if (previous && previous != self) {
        SceneManagement::ServiceFade::RemoveReceiver(previous.get());
        // Carrying this flag over keeps the new lifecycle in step with the screen: if the banner
        // is already up and the ordered views report visible again, OnVisibilityChanged sees no
        // change and does nothing.
        self->visibleNow = previous->visibleNow;
        self->shouldVisible = previous->shouldVisible;
        self->visibleByAPI = previous->visibleByAPI;
        self->positionByAPI = previous->positionByAPI;
        // A fade that runs while the lifecycle changes still ends for the new one.
        self->screenIsFaded = previous->screenIsFaded;
        const bool was_in_views = previous->in_views_;
        if (was_in_views) {
            // The stack would otherwise keep the node of a lifecycle nobody holds any more.
            previous->in_views_ = false;
            OrderedViewsManager::RemoveView(previous.get());
        }
        // IsAllowedToShow accepts only the lifecycle that the ads manager holds, so until this
        // call the new one could not show anything by itself.
        AdsManager::SetBannerLifecycle(self);
        if (was_in_views) {
            self->in_views_ = true;
            OrderedViewsManager::AddView(self.get(), self->GetVisibleOrder());
        }
    }
    SceneManagement::ServiceFade::AddReceiver(self.get());
}

// ---- [SECTION] Requests of the game -------------------------------------------------------------

void BaseBannerLifecycle::Show() {
    visibleByAPI = 1;
    Log("Force show banner until end of scene");
    // During a fade the request is only stored. OnScreenBecameFullyVisible applies it through
    // RestoreImpression, so a request made in mid-fade takes effect on the scene that appears
    // afterwards.
    if (!screenIsFaded) ShowInternal();
}

void BaseBannerLifecycle::Hide() {
    visibleByAPI = 2;
    Log("Force hide banner until end of scene");
    if (!screenIsFaded) HideInternal();
}

// Passing Undefined withdraws an earlier position request. The view does not move then, but
// OnPositionChanged is still called, and the scene's own position returns with the next
// RestoreImpression.
void BaseBannerLifecycle::SetPositionInternal(BannerPosition position) {
    positionByAPI = position;
    Log("Force change banner position to " + PositionName(position) + " until end of scene");
    if (!screenIsFaded) SetPositionNative(position);
}

// Changes only the stored requests, not the screen. Callers that want a visible effect must follow
// it with RestoreImpression.
void BaseBannerLifecycle::ClearRequests() {
    visibleByAPI = 0;
    positionByAPI = BannerPosition::Undefined;
}

// If a fade is running, the requests are dropped at once but the banner is left alone until the
// fade ends.
void BaseBannerLifecycle::RefreshForCurrentScene() {
    ClearRequests();
    RestoreImpression();
}

void BaseBannerLifecycle::RestoreImpression() {
    if (screenIsFaded) return;
    const std::string name = ActiveSceneName();
    if (!IsVisible(name)) {
        HideInternal();
        return;
    }
    const BannerPosition position = GetPosition(name);
    Log("Banner can be visible with position " + PositionName(position));
    // The position is set before showing, so that the banner does not appear at its old place
    // first.
    SetPositionNative(position);
    ShowInternal();
}

// ---- [SECTION] Rules and queries ----------------------------------------------------------------

bool BaseBannerLifecycle::IsVisibleOnScene(const std::string& scene_name) const {
    (void)scene_name;
    return true;
}

BannerPosition BaseBannerLifecycle::GetPositionOnScene(const std::string& scene_name) const {
    (void)scene_name;
    return BannerPosition::BottomCenter;
}

// A request outranks every scene rule: with visibleByAPI at 1 the answer is true even on
// InitScene, and with 2 it is false without asking IsVisibleOnScene. Only 0 reaches the scene
// rules, and InitScene is refused there before an override is asked.
bool BaseBannerLifecycle::IsVisible(const std::string& onScene) const {
    if (visibleByAPI == 1) return true;
    if (visibleByAPI == 0 && onScene != "InitScene" && IsVisibleOnScene(onScene)) return true;
    if (visibleByAPI != 0) {
        Log("Banner not visible: lifecycle is overridden until end of scene.");
    } else {
        Log("Banner not visible: Scene " + onScene + " in lifecycle black list");
    }
    return false;
}

BannerPosition BaseBannerLifecycle::GetPosition(const std::string& onScene) const {
    if (positionByAPI != BannerPosition::Undefined) return positionByAPI;
    if (onScene.empty()) return AdsManager::GetAdPos();
    return GetPositionOnScene(onScene);
}

bool BaseBannerLifecycle::IsAllowedToShow() const {
    const auto& active = AdsManager::smallBannerLifecycle();
    if (!active) {
        BrumoDebugExtensions::Warning(BrumoDebug::ADS,
                                      "Banner not visible: Banner Lifecycle not found");
        return false;
    }
    // A lifecycle that has been replaced may still be held and called by someone. It is refused
    // here, without a log line, so that it cannot compete with its successor for the one banner
    // view.
    if (active.get() != this) return false;
    if (!Utils::isEditor() && !engine::Application::isMobilePlatform()) {
        Log("Banner not visible: current runtime platform not supported!");
        return false;
    }
    if (!AdsManager::bannerView()) {
        Log("Banner not visible: CAS Ad view not created yet.");
        return false;
    }
    if (engine::GameObject::FindObjectOfType<sdk::ads::BannerAdObject>() != nullptr) {
        Log("Banner not visible: found BannerAdObject on scene.");
        return false;
    }
    if (!AdsManager::IsAdsEnabled(AdTypeFlags::Small)) {
        Log("Banner not visible: CAS manager is disabled!");
        return false;
    }
    return true;
}

// ---- [SECTION] Showing and hiding ---------------------------------------------------------------

void BaseBannerLifecycle::SetPositionNative(BannerPosition position) {
    // Undefined is no place on screen: the view stays where it is.
    if (const auto& view = AdsManager::bannerView(); view && position != BannerPosition::Undefined)
        view->SetPosition(static_cast<sdk::ads::AdPosition>(position));
    // OnPositionChanged is subclass code. Its exceptions are logged and stopped here because
    // RestoreImpression still has to call ShowInternal afterwards. The callback also runs when
    // there is no view or the position is Undefined.
    try {
        OnPositionChanged(position);
    } catch (const std::exception& e) {
        BrumoDebugExtensions::Exception(BrumoDebug::ADS, "On position changed", e);
    } catch (...) {
        BrumoDebugExtensions::Exception(BrumoDebug::ADS, "On position changed",
                                        std::runtime_error("unknown exception"));
    }
}

void BaseBannerLifecycle::ShowInternal() {
    // The wish is recorded before the checks and stays true even if showing is refused. It must
    // also be set before AddView, since OnVisibilityChanged ignores every answer while it is
    // false.
    shouldVisible = true;
    if (!IsAllowedToShow()) return;
    // The ordered views answer through OnVisibilityChanged.
    in_views_ = true;
    OrderedViewsManager::AddView(this, GetVisibleOrder());
}

void BaseBannerLifecycle::HideInternal() {
    // The flags are cleared before the view is removed, so a callback that arrives during the
    // removal is ignored. The banner is then switched off directly, because that callback can no
    // longer do it.
    visibleNow = false;
    shouldVisible = false;
    in_views_ = false;
    OrderedViewsManager::RemoveView(this);
    AdsManager::SetBannerActiveInternal(false);
}

// ---- [SECTION] Fade and ordered views -----------------------------------------------------------

void BaseBannerLifecycle::OnScreenBeganToGetDark() {
    // This is where requests "until end of scene" expire. They are cleared at the start of the
    // fade and not at its end, so that requests made while the screen is dark survive.
    ClearRequests();
    screenIsFaded = true;
    const BannerPosition position = GetPositionOnScreenFade();
    if (position == BannerPosition::Undefined) {
        Log("Banner Hidden on screen began to get dark");
        HideInternal();
        return;
    }
    // This check also guarantees that the banner view used below exists. If showing is refused,
    // the banner keeps the state it had before the fade.
    if (!IsAllowedToShow()) return;
    // Straight to the view: the ordered views may hide it again once the fade has ended.
    AdsManager::bannerView()->SetPosition(static_cast<sdk::ads::AdPosition>(position));
    visibleNow = true;
    AdsManager::SetBannerActiveInternal(true);
}

void BaseBannerLifecycle::OnScreenBecameFullyVisible() {
    // The flag must drop first, otherwise RestoreImpression would return at once and the banner
    // would keep its fade state.
    screenIsFaded = false;
    RestoreImpression();
}

void BaseBannerLifecycle::OnVisibilityChanged(bool visible) {
    // Answers are ignored while the banner is not wanted, and repeated answers with the same value
    // do not reach the ads manager.
    if (!shouldVisible || visible == visibleNow) return;
    if (!AdsManager::bannerView()) {
        BrumoDebugExtensions::Warning(BrumoDebug::ADS,
                                      "Banner requested to show, but CAS Ad view not created yet.");
        return;
    }
    // Updated only once a view is known to exist. After the early return above the old value
    // remains, so a later answer still counts as a change.
    visibleNow = visible;
    Log(visible ? "Banner request to show CAS View"
                : "Banner not visible: found view with higher order");
    AdsManager::SetBannerActiveInternal(visible);
}

// ---- [SECTION] Banner listener and collider -----------------------------------------------------

engine::Vector2 BannerListener::GetAnchor(BannerPosition position) {
    switch (position) {
        case BannerPosition::TopCenter:
            return {0.5f, 1};
        case BannerPosition::TopLeft:
            return {0, 1};
        case BannerPosition::TopRight:
            return {1, 1};
        case BannerPosition::BottomCenter:
            return {0.5f, 0};
        case BannerPosition::BottomLeft:
            return {0, 0};
        case BannerPosition::BottomRight:
            return {1, 0};
        case BannerPosition::Undefined:
            break;
    }
    // Undefined gives the same anchor as BottomLeft, so a caller cannot tell the two apart from
    // the result.
    return {0, 0};
}

void BannerListener::UpdateBanner() {
    if (AdsManager::GetBannerVisible()) {
        BannerUpdated(AdsManager::GetBannerSizeInPX(), GetAnchor(AdsManager::GetAdPos()));
    } else {
        // The zero size lets subclasses treat a hidden banner like any other update;
        // BannerPannelCollider shrinks its box to nothing with it.
        BannerUpdated({0, 0}, {0.5f, 0});
    }
}

// The argument is not used, since UpdateBanner reads the current state from the ads manager.
void BannerListener::OnAdsEnabled(bool enabled) {
    (void)enabled;
    UpdateBanner();
}

void BannerListener::OnEnable() {
    // Reports the present state at once, as the banner may have been shown or hidden before this
    // component began to listen.
    UpdateBanner();
    AdsManager::OnAdsEnabled += engine::Delegate<void(bool)>(this, &BannerListener::OnAdsEnabled);
    AdsManager::OnBannerShown += engine::Action(this, &BannerListener::UpdateBanner);
    AdsManager::OnBannerHidden += engine::Action(this, &BannerListener::UpdateBanner);
}

void BannerListener::OnDisable() {
    // Each delegate must name the same object and method as in OnEnable, or the subscription would
    // stay and a disabled component would still be called.
    AdsManager::OnAdsEnabled -= engine::Delegate<void(bool)>(this, &BannerListener::OnAdsEnabled);
    AdsManager::OnBannerShown -= engine::Action(this, &BannerListener::UpdateBanner);
    AdsManager::OnBannerHidden -= engine::Action(this, &BannerListener::UpdateBanner);
}

void BannerListener::BannerUpdated(engine::Vector2 size_in_pixels, engine::Vector2 anchor) {
    (void)size_in_pixels;
    (void)anchor;
}

void BannerPannelCollider::Awake() {
    collider2d = gameObject().GetComponent<engine::BoxCollider2D>();
    mainCamera = GetScreen::FindCamera();
}

void BannerPannelCollider::BannerUpdated(engine::Vector2 size_in_pixels, engine::Vector2 anchor) {
    engine::BoxCollider2D* box = collider2d.get();
    // Awake may find no box collider on the object; updates then have no effect.
    if (box == nullptr) return;
    float w = 0, h = 0;
    engine::Vector3 point{0, 0, 0};
    if (const engine::Camera* camera = mainCamera.get()) {
        const engine::Vector3 corner =
            camera->ScreenToWorldPoint({size_in_pixels.x, size_in_pixels.y, 0});
        // Subtracting the world position of the screen's origin cancels the camera's own position
        // and leaves the banner's size in world units.
        const engine::Vector3 origin = camera->ScreenToWorldPoint({0, 0, 0});
        w = corner.x - origin.x;
        h = corner.y - origin.y;
        const engine::Vector3 at = camera->ScreenToWorldPoint(
            {anchor.x * static_cast<float>(engine::Screen::width()),
             anchor.y * static_cast<float>(engine::Screen::height()), 0});
        point = {at.x, at.y, 0};
    } else {
        // Without a camera, the size, offset and position all become zero: the box collapses and
        // the object moves to the world origin.
        anchor = {0, 0};
    }
    // The margin comes from the height on both axes.
    box->size = {w + h * margin, h + h * margin};
    // The object sits at the anchor point, so the offset moves the box's centre inward by half the
    // banner. With w = 6, h = 1, margin 0.2 and anchor (0.5, 0), the size is (6.2, 1.2) and the
    // offset (0, 0.5): the box reaches from 0.1 below the anchor to 1.1 above it. Anchor (1, 1)
    // gives (-3, -0.5), left and down from the corner.
    box->offset = {(1 - 2 * anchor.x) * w / 2, (1 - 2 * anchor.y) * h / 2};
    transform().set_position(point);
}

}  // namespace Brumo::ADS::Core

// ---- [SECTION] The game's lifecycle -------------------------------------------------------------

namespace Brumo::ADS {

SmallBannerLifecycle::SmallBannerLifecycle() {
    // Both ends are included. The loop walks the numeric values, so the level scenes must stay
    // consecutive in the Scenes enumeration.
    for (int value = static_cast<int>(Scenes::Level_1); value <= static_cast<int>(Scenes::Level_20);
         ++value) {
        position_override_scenes[SceneName(static_cast<Scenes>(value))] =
            BannerPosition::BottomCenter;
    }
}

// The result of Create can be dropped because Install gives the new lifecycle to the ads manager,
// which keeps it alive, whenever there was a previous one to replace.
void SmallBannerLifecycle::Init() {
    AwakeStatic::Done("Brumo::ADS::SmallBannerLifecycle");
    (void)Create();
}

bool SmallBannerLifecycle::IsVisibleOnScene(const std::string& scene_name) const {
    // Names must match exactly. The list is consulted only when the game has made no request, so
    // Show can still bring the banner up on these scenes.
    if (not_allowed_scenes.contains(scene_name)) return false;
    return SmallBannerAdLifecycle::IsVisibleOnScene(scene_name);
}

BannerPosition SmallBannerLifecycle::GetPositionOnScene(const std::string& scene_name) const {
    // An entry here wins over the inherited default, but a position requested by the game wins
    // over both, since GetPosition checks it first.
    if (const auto it = position_override_scenes.find(scene_name);
        it != position_override_scenes.end())
        return it->second;
    return SmallBannerAdLifecycle::GetPositionOnScene(scene_name);
}

}  // namespace Brumo::ADS
