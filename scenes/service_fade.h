#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/agent_object.h"
#include "engine/core/delegate.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"

namespace Brumo::SceneManagement {

// Told when the full-screen fade starts to darken the screen and when the screen is fully
// visible again (banners hide and come back this way).
class IFadeCallbackReceiver {
public:
    virtual ~IFadeCallbackReceiver() = default;
    virtual void OnScreenBeganToGetDark() = 0;
    virtual void OnScreenBecameFullyVisible() = 0;
};

// One fade of the overlay's opacity towards `alpha` at a constant speed of one full fade per
// `duration`, in unscaled time (so fades also run while the game is paused). Runs on the
// persistent routine host; main thread only.
class FadeJob final : public engine::IRoutine, public std::enable_shared_from_this<FadeJob> {
public:
    FadeJob(engine::Ref<engine::CanvasGroup> target, float target_alpha, float duration,
            engine::Action callback);

    // Starts on the persistent host; the handle is dropped when the job ended in its first step.
    engine::Coroutine Start();
    // Ends the job where it is (interruption): stops the routine and calls the callback once.
    void Finish();

    bool MoveNext() override;
    engine::YieldInstruction& Current() override { return current_; }

    float multiplier = 0;  // opacity per second
    float alpha = 0;       // target opacity, clamped to 0..1
    engine::Ref<engine::CanvasGroup> target;
    engine::Action callback;
    engine::Coroutine job;

private:
    void End();
    engine::YieldInstruction current_;
    bool ended_ = false;
};

// The full-screen overlay that hides every scene change: an agent built from the object template
// "FadeScreen" (canvas group, background graphic, loading UI children), first in the service
// canvas so other service UI lies above it. At most one fade runs; a new fade ends the running
// one first, and the ended fade's callback still runs, so whoever waits for a dark screen is
// never left waiting. Without the template fades complete at once. Main thread only.
class ServiceFade final : public AgentObject<ServiceFade> {
public:
    static constexpr std::string_view path = "FadeScreen";

    // Fades to `target_alpha` over `duration` unscaled seconds in the background's own colour;
    // `callback` runs once at the end (at once for a zero duration). The fade's handle, or null.
    static engine::Coroutine FadeScreen(float target_alpha, float duration,
                                        engine::Action callback = {});
    // The same in `background_color`; fully transparent black keeps the default colour.
    static engine::Coroutine FadeScreen(float target_alpha, float duration, engine::Action callback,
                                        engine::Color background_color);
    // Ends a running fade and sets the opacity at once; tells no receiver and keeps the overlay's
    // active state.
    static void SetAlpha(float target_alpha);
    // FadeScreen(open ? 0 : 1, fade_time, callback).
    static void SceneTransition(bool open, engine::Action callback, float fade_time);
    // Kept for older callers; does nothing.
    static void SceneTransition(bool open, engine::Action callback,
                                engine::Ref<engine::CanvasGroup> fade_group, float fade_time);

    // Activate / deactivate the loading UI children, when the agent exists.
    static void ShowLoadingUI();
    static void HideLoadingUI();

    // Receivers are kept in order without duplicates. A receiver that is a component is dropped
    // once it is destroyed; any other receiver must remove itself before it goes away.
    static void AddReceiver(IFadeCallbackReceiver* receiver);
    static void RemoveReceiver(IFadeCallbackReceiver* receiver);
    template <typename T>
    static void RemoveReceiver();
    template <typename T>
    [[nodiscard]] static T* FindReceiver();

    // Ends the running fade, if any (logged as an interruption), calling its callback.
    static void FinishJob();

    // The running fade, or null.
    [[nodiscard]] static std::shared_ptr<FadeJob> fadeJob();
    // The overlay's current opacity (0 without the agent).
    [[nodiscard]] static float alpha();
    // Whether the overlay object is active.
    [[nodiscard]] static bool isShown();

    engine::Ref<engine::CanvasGroup> fade_group;
    engine::Ref<engine::Graphic> background;
    engine::Color default_color;
    std::vector<engine::Ref<engine::GameObject>> children;

protected:
    void OnAgentAwake() override;

private:
    friend class FadeJob;
    struct Receiver {
        IFadeCallbackReceiver* receiver = nullptr;
        engine::Ref<engine::Component> component;  // set when the receiver is a component
        bool is_component = false;
    };
    static std::vector<Receiver>& Receivers();
    static std::shared_ptr<FadeJob>& Job();
    // The live receivers, dead components dropped.
    static std::vector<IFadeCallbackReceiver*> LiveReceivers();
    static void NotifyDark();
    static void NotifyVisible();
    static void SetOverlayActive(bool active);
    // Shows or hides the loading UI (the fade screen's children).
    static void SetLoadingUIActive(bool active);
    static engine::Coroutine FadeAction(float target_alpha, float duration, engine::Action callback,
                                        engine::Color background_color);
};

template <typename T>
void ServiceFade::RemoveReceiver() {
    (void)LiveReceivers();  // drops destroyed components before their pointers are looked at
    std::erase_if(Receivers(),
                  [](const Receiver& r) { return dynamic_cast<T*>(r.receiver) != nullptr; });
}

template <typename T>
T* ServiceFade::FindReceiver() {
    for (IFadeCallbackReceiver* r : LiveReceivers()) {
        if (auto* found = dynamic_cast<T*>(r)) return found;
    }
    return nullptr;
}

}  // namespace Brumo::SceneManagement
