#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/brumo_settings.h"
#include "engine/core/delegate.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "scenes/scene_offer.h"

namespace Brumo::SceneManagement {

// One scene change (or one simulated change), from the moment the scene loader registers it to
// the moment it completes. The base holds the options every transition has and the shared steps:
// deferred preparation, the darkening fade, the screen-obscured event, the offers check with the
// wait for a closing advert, the start of the load step, the load steps' common parts and the
// completion. Subclasses differ in what they do while the screen is dark.
//
// Options return the handler so calls chain; set them right after the switching call, before
// the next frame. All waiting runs in routines on the persistent host, so a transition survives
// the scene it started in. Main thread only. Held through std::shared_ptr (the loader and the
// running steps share it).
class TransitionHandler : public std::enable_shared_from_this<TransitionHandler> {
public:
    static constexpr std::uint8_t loadStateAwake = 0;
    static constexpr std::uint8_t loadStateWaitOfPrepare = 1;
    static constexpr std::uint8_t loadStatePrepare = 2;

    // A negative duration means the settings' transition_duration.
    TransitionHandler(std::string scene, float duration);
    virtual ~TransitionHandler();
    TransitionHandler(const TransitionHandler&) = delete;
    TransitionHandler& operator=(const TransitionHandler&) = delete;

    float fade_out_duration = 0;   // reveals the screen again
    float fade_in_duration = 0;    // darkens the screen
    float animation_duration = 0;  // the least time the load step lasts before the scene shows
    bool visible_loading_ui = true;
    bool handle_loadables = true;
    bool allow_screen_obscured_event = true;
    engine::Color fade_color = engine::Color::clear();  // clear: the fade screen's own colour
    std::string target_scene;
    std::uint8_t loadState = loadStateAwake;
    bool allow_done_transition = true;

    // ---- options ----
    TransitionHandler& VisibleLoading(bool visible);
    TransitionHandler& FadeColor(engine::Color color);
    TransitionHandler& HandleILoadable(bool handle);
    TransitionHandler& AnimationDuration(float seconds);
    TransitionHandler& FadeInDuration(float seconds);
    TransitionHandler& FadeOutDuration(float seconds);
    TransitionHandler& AllowScreenObscuredEvent(bool allow);
    // Holds (false) or releases (true) the loaded scene's activation and the completion.
    virtual TransitionHandler& AllowSceneActivation(bool allow);
    TransitionHandler& AllowSceneActivation() { return AllowSceneActivation(true); }
    [[nodiscard]] bool IsSceneActivationAllowed() const { return allow_done_transition; }

    // Ends the loader's registered transition at once: stops its steps, reveals the screen with
    // no fade time and clears the registration. Nothing without a registered transition.
    static void Stop();

    // ---- steps ----
    // Called by the loader when registering: refuses empty / "None" targets and used handlers;
    // otherwise queues NextFrameInit for the next frame.
    [[nodiscard]] bool IsValid();
    void NextFrameInit();
    virtual void PrepareTransition() = 0;
    // An offer with a scene of its own is done (only the offers handler waits for that).
    virtual void CompleteOffer(ISceneOffer& offer);
    // The load step, run on the persistent host by ContinueLoad.
    [[nodiscard]] virtual engine::Routine LoadAction() = 0;
    // Event system, loading UI off, fade back to transparent, loader registration cleared.
    virtual void Complete();

    void ScreenObscured();
    // Asks the loader's offers; after ShowWithAds waits for the advert to close, otherwise
    // continues at once.
    OfferReply CheckAllOffers(const std::string& current_scene);
    void ContinueLoadAfterAdsOfferDone(bool adsVisible);
    void ContinueLoad();

    // The running load step, or null; once a load step started the handler counts as used.
    [[nodiscard]] engine::Coroutine loadAction() const { return load_action_.lock(); }
    [[nodiscard]] bool isLoadStarted() const { return load_started_; }
    [[nodiscard]] bool isStopped() const { return stopped_; }
    // The handler's class name ("TransitionHandlerMain").
    [[nodiscard]] std::string typeName() const;

protected:
    // Subscribes to the full-screen advert visibility; ContinueLoad follows when it reads false.
    void WaitForAdsClosed();
    void StopWaitingForAds();
    // Loads target_scene (the first scene in its place when it is not in the build); null, with
    // the error and the no-connection warning, when neither loads.
    engine::SceneLoadPtr StartSceneLoad();
    // Starts `step` as the load step on the persistent host; the handler counts as used.
    void StartLoadRoutine(engine::Routine step);
    // Keeps a step that runs before the load step (empty scene), so Stop() can end it.
    void KeepStep(const engine::Coroutine& step);
    // Clears the load step so a later ContinueLoad may start a new one (offers handler).
    void ClearLoadAction();
    void StopLoadAction();
    [[nodiscard]] bool waitingForAds() const { return waiting_for_ads_; }
    // Waits until `animation_duration` unscaled seconds have passed since `start`.
    static engine::Routine WaitAnimation(float start, float duration);
    // Creates an input event system when there is none.
    static void EnsureEventSystem();

    // Darkens the screen over fade_in_duration in fade_color, then calls `next` unless the
    // handler was stopped meanwhile (Stop() ends the fade, whose callback still runs). The
    // handler stays alive until then.
    void DarkenScreenThen(std::function<void()> next);

    // What sets the load steps of the scene-changing handlers apart.
    struct SceneLoadSteps {
        void (*begin)(TransitionHandler& handler);  // first, before the animation time starts
        float (*progress)(float load_progress);     // the loader's progress while the scene loads
        bool (*arrived)(std::string_view target);   // the target is the scene in place
    };
    // The load step of a handler that changes the scene: `begin`, the loadables (or one frame),
    // the target's load kept in `operation` (a member of `me`'s, for AllowSceneActivation), the
    // animation time, the progress, and Complete once the activation is allowed and the target
    // arrived. Ends there when the target does not load.
    static engine::Routine LoadTargetScene(std::shared_ptr<TransitionHandler> me,
                                           engine::SceneLoadPtr& operation, SceneLoadSteps steps);
    // The end of a simulated transition's load step, its animation time counted from `start`:
    // the waiting loadables (with the loading UI when it shows), the animation time, the wait
    // for the activation, `before_complete` when given, Complete, then `screen_changed` (a
    // member of `me`'s) when set.
    static engine::Routine FinishSimulation(std::shared_ptr<TransitionHandler> me, float start,
                                            const std::function<void()>& screen_changed,
                                            std::function<void()> before_complete = {});

    std::shared_ptr<TransitionHandler> self() { return shared_from_this(); }

private:
    // The load step's routine state is held by the frame loop; a weak handle keeps the handler
    // and its routine from owning each other.
    std::weak_ptr<engine::RoutineState> load_action_;
    std::weak_ptr<engine::RoutineState> side_step_;
    bool load_started_ = false;
    bool stopped_ = false;
    bool waiting_for_ads_ = false;
    engine::Delegate<void(bool)> ads_listener_;
};

// Loads the target scene in place of the current one.
class TransitionHandlerMain final : public TransitionHandler {
public:
    TransitionHandlerMain(std::string scene, float duration);

    TransitionHandler& AllowSceneActivation(bool allow) override;
    using TransitionHandler::AllowSceneActivation;
    void PrepareTransition() override;
    [[nodiscard]] engine::Routine LoadAction() override;
    void ChangeScene();

    engine::SceneLoadPtr operation;
};

// First replaces the current scene by an empty scene "None", then loads the target.
class TransitionViaEmpty final : public TransitionHandler {
public:
    // Uses the settings' transition_duration.
    explicit TransitionViaEmpty(std::string scene);

    TransitionHandler& AllowSceneActivation(bool allow) override;
    using TransitionHandler::AllowSceneActivation;
    void PrepareTransition() override;
    [[nodiscard]] engine::Routine LoadAction() override;
    void SceneFaded();

    std::string current_scene;
    engine::SceneLoadPtr operation;

private:
    static engine::Routine EmptySceneStep(std::shared_ptr<TransitionViaEmpty> self);
};

// Changes no scene: darkens the screen, may show an advert, then calls back.
class SimulationTransitionHandler final : public TransitionHandler {
public:
    SimulationTransitionHandler(std::function<void()> on_screen_changed,
                                std::function<void()> show_ads_call, float duration);

    void PrepareTransition() override;
    [[nodiscard]] engine::Routine LoadAction() override;
    void ScreenGotObscured();

    std::function<void()> show_ads;
    std::function<void()> screen_changed;

private:
    static engine::Routine LoadStep(std::shared_ptr<SimulationTransitionHandler> self);
};

// Changes no scene of its own but lets the offers show their scene on top, then calls back.
class SimulationTransitionOffersHandler final : public TransitionHandler {
public:
    SimulationTransitionOffersHandler(std::string name, std::function<void()> on_screen_changed,
                                      float duration);

    void PrepareTransition() override;
    void CompleteOffer(ISceneOffer& offer) override;
    [[nodiscard]] engine::Routine LoadAction() override;
    void ScreenGotObscured();

    std::function<void()> screen_changed;
    std::string transition_name;

private:
    static engine::Routine OfferSceneStep(std::shared_ptr<SimulationTransitionOffersHandler> self,
                                          engine::SceneLoadPtr load);
    static engine::Routine LoadStep(std::shared_ptr<SimulationTransitionOffersHandler> self);
    void StartOfferScene();
};

}  // namespace Brumo::SceneManagement
