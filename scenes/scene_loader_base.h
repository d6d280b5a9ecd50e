#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/brumo_settings.h"
#include "core/safe_event.h"
#include "engine/core/delegate.h"
#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "scenes/loadable.h"
#include "scenes/scene_offer.h"
#include "scenes/transition_handler.h"

namespace Brumo::SceneManagement {

// The state of one loadables step (made by SceneLoaderBase::LoadResourcesAction and run by the
// transition's load step while the screen is dark). Main thread only.
class LoadablesStep {
public:
    LoadablesStep();

    bool continueLoad = true;
    // Share of the list before the loadable being run, and the smoothed progress reported.
    float done_percent = 0;
    float load_percent = 0;
    // Follows the bytes text in the download message (begins with a blank).
    std::string loading_message;
    // This step showed the download message (through SceneHooks) and has to hide it.
    bool message_shown = false;
    // The routine stack it runs now, or null.
    std::shared_ptr<LoadableRoutineStack> current;
    // Loadables whose routine failed without them reaching done: not run again by this step.
    std::vector<LoadablePtr> abandoned;

    // Moves load_percent towards done_percent + the loadable's share, by at most the scaled
    // frame time per frame, and reports it to the loader.
    void ReportProgress(const ILoadable& loadable);
    // A non-empty bytes text shows (or updates) the message; an empty one hides a shown message.
    void HandleMessage(const std::string& bytes_text);

private:
    std::int64_t moved_frame_ = -1;
    float moved_this_frame_ = 0;
};

// The one place through which the framework changes scenes. Holds at most one running
// transition: a request while one runs is refused with a logged error and answers the running
// handler, never queued. Also holds the registry of scene offers, the loadables the next scene
// waits for, the previous and suspended scene names and two events. Static; main thread only.
// Every switching operation answers the running transition after the request, or null.
class SceneLoaderBase {
public:
    SceneLoaderBase() = delete;

    static constexpr const char* zero_scene = "InitScene";
    static constexpr const char* none_scene = "None";
    static constexpr const char* transition_simulation = "Simulation-Scene";

    // ---- switching ----
    // Main transition; a negative duration means the settings' transition_duration.
    static std::shared_ptr<TransitionHandler> SwitchToScene(const std::string& target_scene,
                                                            float fade_duration);
    // The load mode is ignored: the target always replaces the current scene.
    static std::shared_ptr<TransitionHandler> SwitchToScene(const std::string& target_scene,
                                                            float fade_duration,
                                                            engine::LoadSceneMode scene_load_mode);
    // Default is replaced by the settings' method; None makes the fade duration 0.
    static std::shared_ptr<TransitionHandler> SwitchToScene(const std::string& target_scene,
                                                            TransitionMethod transition_type,
                                                            float fade_duration,
                                                            engine::LoadSceneMode scene_load_mode);
    static std::shared_ptr<TransitionHandler> SwitchViaEmpty(const std::string& target_scene);
    // A transition that changes no scene; `show_ads` runs once the screen is dark.
    static std::shared_ptr<TransitionHandler> SimulateTransition(
        std::function<void()> on_screen_obscured, std::function<void()> show_ads,
        float override_duration = -1);
    // A transition named `name` that changes no scene but lets the offers show themselves.
    static std::shared_ptr<TransitionHandler> SimulateTransition(
        const std::string& name, std::function<void()> on_screen_obscured,
        float override_duration = -1);
    static std::shared_ptr<TransitionHandler> SwithToFirstScene();
    // Registers a prepared handler (see the class comment for refusals).
    static std::shared_ptr<TransitionHandler> ApplyTransition(
        std::shared_ptr<TransitionHandler> handler);

    // ---- queries ----
    [[nodiscard]] static std::string first_scene();
    [[nodiscard]] static float transition_duration();
    [[nodiscard]] static std::string GetCurrentSceneName();
    [[nodiscard]] static std::string GetStringCurrentScene();
    // Ignoring case; "None" also matches while the zero scene (build index 0) is active.
    [[nodiscard]] static bool IsSceneActive(std::string_view scene_name);
    [[nodiscard]] static bool IsSceneLoaded(std::string_view scene_name);
    [[nodiscard]] static std::string GetSuspendedSceneName();
    [[nodiscard]] static std::string GetPreviousSceneName();
    // The running transition's target, or the active scene's name.
    [[nodiscard]] static std::string GetTargetSceneName();
    [[nodiscard]] static bool IsLoadingLevel();
    [[nodiscard]] static std::shared_ptr<TransitionHandler> GetTransitionHandler();
    // Changes the running transition's target (offers redirect this way); logged error without one.
    static void SetTargetScene(const std::string& scene);

    // ---- events and progress ----
private:
    static void AddScreenObscured(engine::Action call);
    static void RemoveScreenObscured(const engine::Action& call);
    static void AddLoadProgress(engine::Delegate<void(float)> call);
    static void RemoveLoadProgress(const engine::Delegate<void(float)>& call);

public:
    // Raised when a transition has darkened the screen; a failing listener is logged and dropped.
    static constexpr EventAccessor<void()> OnScreenObscured{&AddScreenObscured,
                                                            &RemoveScreenObscured};
    // Load progress 0..1; a plain multicast list (a listener added twice is called twice).
    static constexpr EventAccessor<void(float)> OnLoadProgressChange{&AddLoadProgress,
                                                                     &RemoveLoadProgress};
    static void ScreenObscured();
    // A failing listener skips the rest of that call and is logged ("OnLoadProgressChange").
    static void ChangeLoadProgress(float percent);
    static void CompleteTransition();

    // ---- offers (scene_offers.cpp) ----
    static void AddOffer(SceneOfferPtr offer);
    static void RemoveOffer(const ISceneOffer* offer);
    static void RemoveOffer(const SceneOfferPtr& offer) { RemoveOffer(offer.get()); }
    template <typename T>
    static void RemoveOffers();
    template <typename T>
    [[nodiscard]] static std::shared_ptr<T> FindOffer();
    static void InitializeSceneOffers();
    static OfferReply CheckAllOffers(const std::string& current_scene,
                                     const std::string& target_scene);
    static bool TrySetPreviousSceneName(const std::string& scene);
    // Ascending priority: negative when x sorts first.
    [[nodiscard]] static int SortByPriority(const ISceneOffer& x, const ISceneOffer& y);
    static void LogOffer(int index, std::string_view message);
    // The registry, or null before its first use.
    [[nodiscard]] static std::vector<SceneOfferPtr>* offers_list();

    // ---- loadables ----
    static void AddLoadable(LoadablePtr loadable);
    static void RemoveLoadable(const LoadablePtr& loadable);
    static void RemoveLoadable(const std::string& identifier);
    template <typename T>
    [[nodiscard]] static std::shared_ptr<T> FindLoadable();
    [[nodiscard]] static bool IsResourcesAreWaiting();
    // The loadables step, or null (logged) when nothing waits.
    [[nodiscard]] static engine::RoutinePtr LoadResourcesAction();
    // Runs one loadable's routine for `step` on an explicit stack (nested routines in the same
    // frame), reporting progress and the bytes message; a failure is logged ("Loadable") and
    // the step goes on. A loadable removed from the list meanwhile is no longer waited for.
    [[nodiscard]] static engine::Routine HandleLoadable(LoadablePtr loadable,
                                                        std::shared_ptr<LoadablesStep> step);
    [[nodiscard]] static std::vector<LoadablePtr>& loaddable_list();

    // The after-first-scene initialiser: in "InitScene", switches to the first scene at the end
    // of the frame.
    static void StaticAwake();

private:
    friend class TransitionHandler;
    struct State {
        std::shared_ptr<TransitionHandler> transition_handler;
        std::vector<LoadablePtr> loaddable_list;
        std::unique_ptr<std::vector<SceneOfferPtr>> offers_list;  // null until first needed
        SafeEvent<void()> screenObscured;
        engine::Event<float> load_progress;
        std::string previous_scene = "None";
        std::string suspended_scene;  // empty: no redirect pending
    };
    static State& TheState();
    static void EnsureOffers();
};

// Registers SceneLoaderBase.StaticAwake with the engine's start-up (after the first scene).
void RegisterSceneInitialisers();

template <typename T>
void SceneLoaderBase::RemoveOffers() {
    std::vector<SceneOfferPtr>* list = offers_list();
    if (list == nullptr) return;
    for (int i = static_cast<int>(list->size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(list->size())) continue;
        if (dynamic_cast<T*>((*list)[static_cast<std::size_t>(i)].get()) != nullptr) {
            RemoveOffer((*list)[static_cast<std::size_t>(i)].get());
        }
    }
}

template <typename T>
std::shared_ptr<T> SceneLoaderBase::FindOffer() {
    EnsureOffers();
    for (const SceneOfferPtr& offer : *offers_list()) {
        if (auto found = std::dynamic_pointer_cast<T>(offer)) return found;
    }
    return nullptr;
}

template <typename T>
std::shared_ptr<T> SceneLoaderBase::FindLoadable() {
    for (const LoadablePtr& loadable : loaddable_list()) {
        if (auto found = std::dynamic_pointer_cast<T>(loadable)) return found;
    }
    return nullptr;
}

}  // namespace Brumo::SceneManagement
