/*
 * Fades a full-screen overlay and tells registered receivers when the screen starts to go dark and
 * when it is visible again. FadeScreen passes a request to FadeAction, which ends any running
 * fade, sets the colour and then either applies the alpha at once or hands it to a FadeJob, a
 * coroutine that moves the alpha frame by frame. One shared slot, Job(), holds the current fade,
 * and an interrupted fade still runs its callback. If there is no overlay, FadeScreen sends the
 * notifications and runs the callback immediately, so callers that wait for the callback still
 * continue.
 */
#include "scenes/service_fade.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/coroutine_handler.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "scenes/scene_hooks.h"

namespace Brumo::SceneManagement {

namespace {

// Float steps of dt x speed land a hair short of the target; closer than this counts as there,
// so a fade of d seconds ends after d seconds of frames and not one frame later.
constexpr float kArriveTolerance = 1e-4f;

// The callback is moved out and cleared before it runs, so it is called at most once, even if it
// starts another fade or the job is ended a second time.
void CallGuarded(engine::Action& callback) {
    if (!callback) return;
    engine::Action call = std::move(callback);
    callback = {};
    detail::Guard("Service Fade Callback", [&] { call(); });
}

}  // namespace

// ---- FadeJob ---------------------------------------------------------------------------------

FadeJob::FadeJob(engine::Ref<engine::CanvasGroup> group, float target_alpha, float duration,
                 engine::Action on_end)
    : alpha(std::clamp(target_alpha, 0.0f, 1.0f)), target(group), callback(std::move(on_end)) {
    // A full fade takes `duration`; a fade that starts part of the way there keeps that speed,
    // so a fade from 0.5 to 1 over 0.5 s takes 0.25 s and an interrupted fade never slows down.
    multiplier = duration > 0 ? 1.0f / duration : 0.0f;
}

// The routine can already have ended by the time the handle is assigned. End() cleared the field
// before that assignment, so it is cleared again here; otherwise job and routine would keep each
// other alive. The caller then gets null, meaning nothing to wait for.
engine::Coroutine FadeJob::Start() {
    job = CoroutineHandler::Start(engine::RoutinePtr(shared_from_this()));
    if (ended_) job.reset();
    return job;
}

// One step per frame. With a duration of 0.5 s the multiplier is 2, so a 0.02 s frame moves the
// alpha by 0.04. The frame that reaches the target still returns true, and the next call runs
// End(). If the canvas group was destroyed, the fade goes directly to End(), so its callback isn't
// lost.
bool FadeJob::MoveNext() {
    if (ended_) return false;
    engine::CanvasGroup* group = target.get();
    if (multiplier > 0 && group != nullptr && group->alpha != alpha) {
        // Unscaled time keeps the fade running while the game's time scale is zero.
        const float step = engine::Time::unscaledDeltaTime() * multiplier;
        const float distance = alpha - group->alpha;
        // Assigns the exact target, because the test above compares floats for equality and a near
        // miss would keep the fade alive.
        if (std::fabs(distance) <= step + kArriveTolerance) {
            group->alpha = alpha;
        } else {
            group->alpha += distance > 0 ? step : -step;
        }
        current_.emplace<std::monostate>();
        return true;
    }
    End();
    return false;
}

// Leaves the shared slot before telling anyone, so a receiver or callback that starts a new fade
// does not interrupt this finished one. The slot is cleared only if it still holds this job. The
// overlay is switched off before receivers hear that the screen is visible, and the callback comes
// last.
void FadeJob::End() {
    ended_ = true;
    auto& running = ServiceFade::Job();
    if (running.get() == this) running.reset();
    job.reset();
    if (alpha < 0.01f) {
        ServiceFade::SetOverlayActive(false);
        ServiceFade::NotifyVisible();
    }
    CallGuarded(callback);
}

// Ends the fade early: the alpha stays where it is, no visibility notice is sent, and the callback
// still runs. The next fade starts from that alpha.
void FadeJob::Finish() {
    multiplier = 0;
    ended_ = true;
    if (job) {
        engine::Coroutine handle = std::move(job);
        job.reset();
        CoroutineHandler::Stop(handle);
    }
    CallGuarded(callback);
}

// ---- ServiceFade -----------------------------------------------------------------------------

std::vector<ServiceFade::Receiver>& ServiceFade::Receivers() {
    static std::vector<Receiver> receivers;
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { receivers.clear(); });
    (void)registered;
    return receivers;
}

std::shared_ptr<FadeJob>& ServiceFade::Job() {
    static std::shared_ptr<FadeJob> job;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] {
            // The job and its routine state point at each other until the job ends.
            if (job) job->job.reset();
            // A reset drops the fade without running its callback.
            job.reset();
        });
    (void)registered;
    return job;
}

std::shared_ptr<FadeJob> ServiceFade::fadeJob() { return Job(); }

// Records the children and the original colour while they are untouched, then hides the overlay
// until a fade needs it. Children added later are not switched by SetLoadingUIActive.
void ServiceFade::OnAgentAwake() {
    fade_group = GetComponent<engine::CanvasGroup>();
    background = GetComponent<engine::Graphic>();
    default_color = background ? background->color : engine::Color::black();
    children.clear();
    engine::Transform& root = gameObject().transform();
    for (int i = 0; i < root.childCount(); ++i) {
        children.emplace_back(&root.GetChild(i)->gameObject());
    }
    gameObject().SetActive(false);
}

engine::Coroutine ServiceFade::FadeScreen(float target_alpha, float duration,
                                          engine::Action callback) {
    return FadeScreen(target_alpha, duration, std::move(callback), engine::Color::clear());
}

// Color::clear() stands for the overlay's default colour, which is how the shorter overload asks
// for it.
engine::Coroutine ServiceFade::FadeScreen(float target_alpha, float duration,
                                          engine::Action callback, engine::Color background_color) {
    CheckUIAgent(path, true);
    ServiceFade* agent = Instance();
    if (agent == nullptr || !agent->fade_group) {
        // Nothing to fade: tell the receivers what the fade would have meant and finish now.
        if (target_alpha > 0.99f) NotifyDark();
        if (target_alpha < 0.1f) NotifyVisible();
        CallGuarded(callback);
        return nullptr;
    }
    return FadeAction(target_alpha, duration, std::move(callback), background_color);
}

engine::Coroutine ServiceFade::FadeAction(float target_alpha, float duration,
                                          engine::Action callback, engine::Color background_color) {
    // Comes first, so the old fade's callback runs before the colour, the overlay or the receivers
    // change for the new one.
    FinishJob();
    ServiceFade* agent = Instance();
    if (agent == nullptr) return nullptr;
    if (engine::Graphic* graphic = agent->background.get()) {
        graphic->color =
            background_color == engine::Color::clear() ? agent->default_color : background_color;
    }
    // Receivers hear about the darkness before the fade begins, while the scene can still be seen.
    if (target_alpha > 0.9f) {
        NotifyDark();
        SetOverlayActive(true);
    }
    if (duration > 0) {
        auto job = std::make_shared<FadeJob>(agent->fade_group, target_alpha, duration,
                                             std::move(callback));
        Job() = job;
        return job->Start();
    }
    if (engine::CanvasGroup* group = agent->fade_group.get()) {
        group->alpha = std::clamp(target_alpha, 0.0f, 1.0f);
    }
    // Same order as in FadeJob::End(): overlay off, receivers, then callback.
    if (target_alpha < 0.01f) {
        SetOverlayActive(false);
        NotifyVisible();
    }
    CallGuarded(callback);
    return nullptr;
}

// Sets the alpha without notifying receivers or switching the overlay on or off. A running fade is
// ended first, or its next step would overwrite the value.
void ServiceFade::SetAlpha(float target_alpha) {
    CheckUIAgent(path, true);
    FinishJob();
    ServiceFade* agent = Instance();
    if (agent == nullptr) return;
    if (engine::CanvasGroup* group = agent->fade_group.get()) {
        group->alpha = std::clamp(target_alpha, 0.0f, 1.0f);
    }
}

void ServiceFade::SceneTransition(bool open, engine::Action callback, float fade_time) {
    FadeScreen(open ? 0.0f : 1.0f, fade_time, std::move(callback));
}

void ServiceFade::SceneTransition(bool, engine::Action, engine::Ref<engine::CanvasGroup>, float) {}

void ServiceFade::ShowLoadingUI() { SetLoadingUIActive(true); }

void ServiceFade::HideLoadingUI() { SetLoadingUIActive(false); }

void ServiceFade::SetLoadingUIActive(bool active) {
    if (ServiceFade* agent = Instance()) {
        for (const auto& child : agent->children) {
            if (engine::GameObject* object = child.get()) object->SetActive(active);
        }
    }
}

// The local pointer keeps the job alive through Finish(), and the slot is emptied beforehand so
// that a fade started by the old callback doesn't finish the same job again.
void ServiceFade::FinishJob() {
    std::shared_ptr<FadeJob> running = std::move(Job());
    Job().reset();
    if (!running) return;
    detail::Warning(
        "ServieFade \u25BA The current dimming operation is interrupted to start a new one.");
    running->Finish();
}

float ServiceFade::alpha() {
    ServiceFade* agent = Instance();
    return agent != nullptr && agent->fade_group ? agent->fade_group->alpha : 0.0f;
}

bool ServiceFade::isShown() {
    ServiceFade* agent = Instance();
    return agent != nullptr && agent->gameObject().activeSelf();
}

void ServiceFade::SetOverlayActive(bool active) {
    if (ServiceFade* agent = Instance()) agent->gameObject().SetActive(active);
}

// ---- receivers -------------------------------------------------------------------------------

void ServiceFade::AddReceiver(IFadeCallbackReceiver* receiver) {
    if (receiver == nullptr) return;
    auto& list = Receivers();
    const bool listed = std::any_of(list.begin(), list.end(),
                                    [&](const Receiver& r) { return r.receiver == receiver; });
    if (listed) return;
    Receiver entry;
    entry.receiver = receiver;
    // For components a reference is kept that shows when the object is destroyed. Other receivers
    // are plain pointers, so they must call RemoveReceiver before they go away.
    if (auto* component = dynamic_cast<engine::Component*>(receiver)) {
        entry.component = component;
        entry.is_component = true;
    }
    list.push_back(entry);
}

void ServiceFade::RemoveReceiver(IFadeCallbackReceiver* receiver) {
    std::erase_if(Receivers(), [&](const Receiver& r) { return r.receiver == receiver; });
}

// Drops destroyed components, then returns a copy, since receivers may change the list while they
// are being called.
std::vector<IFadeCallbackReceiver*> ServiceFade::LiveReceivers() {
    auto& list = Receivers();
    std::erase_if(list, [](const Receiver& r) { return r.is_component && !r.component; });
    std::vector<IFadeCallbackReceiver*> live;
    live.reserve(list.size());
    for (const Receiver& r : list) live.push_back(r.receiver);
    return live;
}

void ServiceFade::NotifyDark() {
    for (IFadeCallbackReceiver* r : LiveReceivers()) {
        // A receiver may remove another during the walk: only still-listed ones are called.
        const auto& list = Receivers();
        // Also passes over a component destroyed earlier in this walk. The pointer is merely
        // compared until a live entry is found for it.
        if (std::none_of(list.begin(), list.end(), [&](const Receiver& e) {
                return e.receiver == r && (!e.is_component || e.component);
            })) {
            continue;
        }
        detail::Guard("ServiceFade", [&] { r->OnScreenBeganToGetDark(); });
    }
}

void ServiceFade::NotifyVisible() {
    for (IFadeCallbackReceiver* r : LiveReceivers()) {
        const auto& list = Receivers();
        if (std::none_of(list.begin(), list.end(), [&](const Receiver& e) {
                return e.receiver == r && (!e.is_component || e.component);
            })) {
            continue;
        }
        detail::Guard("ServiceFade", [&] { r->OnScreenBecameFullyVisible(); });
    }
}

}  // namespace Brumo::SceneManagement
