/*
 * Drives the level's overlay and the effects around it: the fade, the named screens, the walk-on
 * hint and slow motion. Game over starts in the units' destroy event, which the UI manager hears
 * only while enabled; it checks for a living player unit before it switches screens. Slow motion
 * is started from a killing hit in Unit::Hit. The fade and the hint run on game time, so slow
 * motion stretches them too, while slow motion itself ends by unscaled time.
 */
#include "beatemup/level_ui.h"

#include <algorithm>

#include <fmt/format.h>

#include "beatemup/unit.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/ui/camera.h"
#include "engine/ui/ui.h"

namespace beatemup {

// ---- fader -----------------------------------------------------------------------------------

void UIFader::Fade(FadeType type, float duration) {
    // Starts from the alpha shown now, so a fade that interrupts another one continues without a
    // jump.
    from_ = alpha;
    to_ = type == FadeType::FadeOut ? 1.0f : 0.0f;
    duration_ = std::max(0.0f, duration);
    elapsed_ = 0;
    fading_ = duration_ > 0;
    // A zero or negative duration lands on the target at once, which also keeps Update from
    // dividing by zero.
    if (!fading_) alpha = to_;
    Apply();
}

void UIFader::Update() {
    if (fading_) {
        elapsed_ += engine::Time::deltaTime();
        if (elapsed_ + 1e-4f >= duration_) {
            alpha = to_;
            fading_ = false;
        } else {
            // From 0 to 1 over 2 seconds, half a second in gives 0 + 1 * (0.5 / 2) = 0.25.
            alpha = from_ + (to_ - from_) * (elapsed_ / duration_);
        }
    }
    // Applied with no fade running as well, so a value written straight to `alpha` still reaches
    // the image.
    Apply();
}

void UIFader::Apply() {
    if (auto* image = GetComponent<engine::Image>()) image->color.a = alpha;
}

// ---- screens ---------------------------------------------------------------------------------

engine::Event<>& UIManager::OnGameOver() {
    static engine::Event<> event;
    // The static initialiser registers the reset once, however often the event is asked for.
    static const bool kReset =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] { event.Clear(); });
    (void)kReset;
    return event;
}

void UIManager::ShowMenu(std::string_view name) {
    for (const Screen& s : UIMenus) {
        if (s.name != name) continue;
        // The first entry with this name ends the search; if its object is gone, nothing is shown
        // or logged.
        if (engine::GameObject* screen = s.screen.get()) screen->SetActive(true);
        return;
    }
    engine::Log::Warning(fmt::format("UIManager: no screen named '{}'", name));
}

void UIManager::DisableAllScreens() {
    for (const Screen& s : UIMenus) {
        if (engine::GameObject* screen = s.screen.get()) screen->SetActive(false);
    }
}

UIManager* UIManager::Instance() { return engine::GameObject::FindObjectOfType<UIManager>(); }

void UIManager::OnEnable() { Unit::OnUnitDestroy().Add({this, &UIManager::OnUnitDestroyed}); }

// Names the same object and method as the Add in OnEnable, since the listener is found by
// equality.
void UIManager::OnDisable() { Unit::OnUnitDestroy().Remove({this, &UIManager::OnUnitDestroyed}); }

void UIManager::OnUnitDestroyed(engine::GameObject& unit) {
    const Unit* dead = unit.GetComponent<Unit>();
    if (dead == nullptr || dead->team != UnitType::Player) return;
    for (const auto& ref : Unit::All()) {
        const Unit* other = ref.get();
        // A teammate already in its death state does not keep the game going, even while its
        // object still exists.
        if (other != nullptr && other != dead && other->team == UnitType::Player &&
            !other->IsDead())
            return;
    }
    OnGameOver().Invoke();
    // Must come before ShowMenu, or it would hide the game-over screen again.
    DisableAllScreens();
    ShowMenu("GameOver");
}

// ---- hand pointer ----------------------------------------------------------------------------

void HandPointer::Update() {
    const bool show = HandActive && engine::Time::Reached(engine::Time::timeAsDouble(), startTime,
                                                          engine::Time::deltaTime());
    // The graphic is touched only on a change, except on the first update: it may start out active
    // while `visible_` starts false.
    if (show == visible_ && shown_once_) return;
    visible_ = show;
    shown_once_ = true;
    engine::Transform& t = transform();
    if (t.childCount() > 0) {
        t.GetChild(0)->gameObject().SetActive(show);
    } else if (auto* image = GetComponent<engine::Image>()) {
        image->set_enabled(show);
    }
}

// ---- slow motion -----------------------------------------------------------------------------

void CamSlowMotionDelay::StartSlowMotionDelay(float duration) {
    active_ = true;
    // Counted from now, so a call during the effect restarts it. At a scale of 0.2, 1.5 real
    // seconds pass as 0.3 seconds of game time.
    end_ = engine::Time::unscaledTimeAsDouble() + engine::Time::Seconds(std::max(0.0f, duration));
    engine::Time::set_timeScale(slowMotionTimeScale);
}

void CamSlowMotionDelay::Update() {
    if (active_ && engine::Time::Reached(engine::Time::unscaledTimeAsDouble(), end_,
                                         engine::Time::unscaledDeltaTime())) {
        active_ = false;
        engine::Time::set_timeScale(1);
    }
}

void CamSlowMotionDelay::OnDisable() {
    // Leaving mid-effect must not leave the game slowed.
    if (active_) {
        active_ = false;
        engine::Time::set_timeScale(1);
    }
}

CamSlowMotionDelay* CamSlowMotionDelay::OnMainCamera() {
    engine::Camera* camera = engine::Camera::main();
    return camera == nullptr ? nullptr : camera->GetComponent<CamSlowMotionDelay>();
}

}  // namespace beatemup
