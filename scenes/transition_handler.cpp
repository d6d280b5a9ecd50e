// Transition handlers.
//
// [SECTION] Shared steps and options
// [SECTION] TransitionHandlerMain
// [SECTION] TransitionViaEmpty
// [SECTION] SimulationTransitionHandler
// [SECTION] SimulationTransitionOffersHandler

#include "scenes/transition_handler.h"

#include <algorithm>
#include <cctype>
#include <typeinfo>
#include <utility>

#include "core/ads_interop.h"
#include "core/analytics_manager.h"
#include "core/brumo_debug.h"
#include "core/coroutine_handler.h"
#include "core/next_frame_call.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/text.h"
#include "engine/core/time.h"
#include "engine/ui/event_system.h"
#include "scenes/scene_hooks.h"
#include "scenes/scene_loader_base.h"
#include "scenes/service_fade.h"

namespace Brumo::SceneManagement {

namespace {

using ADS::Core::AdsInterop;

// A negative duration asks for the settings' transition_duration, while zero is kept and means an
// instant fade. For example, the -1 passed by TransitionViaEmpty becomes the configured value, and
// the 0 that Stop() writes directly stays 0. The value is resolved at the call, so a later change
// of the settings does not reach a handler already built.
float SettingsDuration(float duration) {
    return duration < 0 ? BrumoSettings::settings().transition_duration : duration;
}

// The cast is unchecked, so T must be the handler's real type. That holds for callers passing
// their own self(). The result shares ownership, which lets a routine keep its handler alive.
template <typename T>
std::shared_ptr<T> As(const std::shared_ptr<TransitionHandler>& handler) {
    return std::static_pointer_cast<T>(handler);
}

// The loading UI (when it shows) and the first sliver of progress, once the screen is dark.
void ShowLoadStart(TransitionHandler& handler) {
    if (handler.visible_loading_ui) ServiceFade::ShowLoadingUI();
    SceneLoaderBase::ChangeLoadProgress(0.01f);
}

}  // namespace

// ---- [SECTION] Shared steps and options ------------------------------------------------------

TransitionHandler::TransitionHandler(std::string scene, float duration)
    : fade_out_duration(SettingsDuration(duration)),
      fade_in_duration(SettingsDuration(duration)),
      target_scene(std::move(scene)) {}

// waiting_for_ads_ is true exactly while the listener is subscribed, so it decides whether there
// is anything to remove.
TransitionHandler::~TransitionHandler() {
    if (waiting_for_ads_) AdsInterop::OnFullscreenAdVisibilityChanged -= ads_listener_;
}

// The chained setters only store options, and the steps read them when they run. Since IsValid()
// defers the start, an option set after it but before the deferred call still shapes the first
// fade.
TransitionHandler& TransitionHandler::VisibleLoading(bool visible) {
    visible_loading_ui = visible;
    return *this;
}
TransitionHandler& TransitionHandler::FadeColor(engine::Color color) {
    fade_color = color;
    return *this;
}
TransitionHandler& TransitionHandler::HandleILoadable(bool handle) {
    handle_loadables = handle;
    return *this;
}
TransitionHandler& TransitionHandler::AnimationDuration(float seconds) {
    animation_duration = seconds;
    return *this;
}
TransitionHandler& TransitionHandler::FadeInDuration(float seconds) {
    fade_in_duration = SettingsDuration(seconds);
    return *this;
}
TransitionHandler& TransitionHandler::FadeOutDuration(float seconds) {
    fade_out_duration = SettingsDuration(seconds);
    return *this;
}
// The flag only decides whether ScreenObscured() passes the event on. No step waits for it, so a
// transition with false here still loads and completes.
TransitionHandler& TransitionHandler::AllowScreenObscuredEvent(bool allow) {
    detail::Log("Set Wait of allowance to complete transition");
    allow_screen_obscured_event = allow;
    return *this;
}
// The load routines poll this flag every frame before they call Complete(), so with false the
// screen stays dark until someone sets it to true. The overrides also pass the value to a scene
// load that is already running.
TransitionHandler& TransitionHandler::AllowSceneActivation(bool allow) {
    detail::Log(std::string("Allow scene activation state changed to ") +
                (allow ? "True" : "False"));
    allow_done_transition = allow;
    return *this;
}

// The local shared pointer holds the handler until the end, even when Complete() gives up its
// registration. The advert wait and both routines are stopped before Complete(), so nothing can
// resume the load while the screen clears.
void TransitionHandler::Stop() {
    std::shared_ptr<TransitionHandler> handler = SceneLoaderBase::GetTransitionHandler();
    if (!handler) return;
    detail::Log("Stop transition action");
    // Marked first: the fade interrupted below still runs its callback, which must not go on.
    handler->stopped_ = true;
    handler->StopWaitingForAds();
    handler->StopLoadAction();
    // Makes the fade in Complete() instant, so the screen clears within this call.
    handler->fade_out_duration = 0;
    handler->Complete();
}

// Besides checking, a successful call queues the start of the transition. none_scene is refused
// because TransitionViaEmpty uses that name for its temporary scene. Two calls before the deferred
// one runs queue two starts, and NextFrameInit() lets only the first through.
bool TransitionHandler::IsValid() {
    if (target_scene.empty() || target_scene == SceneLoaderBase::none_scene) {
        detail::Error("Switch to Null scene is impossible!");
        return false;
    }
    if (load_started_ || stopped_) {
        detail::Error("The current transition is considered completed and cannot be reused.");
        return false;
    }
    loadState = loadStateWaitOfPrepare;
    // The queued call owns the handler, so it survives until then even if the caller drops it.
    std::shared_ptr<TransitionHandler> me = self();
    NextFrameCall::Add([me] { me->NextFrameInit(); });
    return true;
}

// Stop() may have run between the queueing and this call, so the stop mark is tested first. The
// state moves on before PrepareTransition(), which makes a second queued start fail the test and
// end with a log line.
void TransitionHandler::NextFrameInit() {
    if (stopped_) return;
    if (loadState != loadStateWaitOfPrepare) {
        detail::Log("The call init the scene transition, was ignored since init already started.");
        return;
    }
    loadState = loadStatePrepare;
    PrepareTransition();
}

void TransitionHandler::CompleteOffer(ISceneOffer&) {}

// Shared ending of the load routines and of Stop(). The fade gets no callback and nobody waits for
// it, so the transition counts as complete while the screen may still be clearing. The event
// system is ensured first so the UI can take input once it is visible.
void TransitionHandler::Complete() {
    EnsureEventSystem();
    if (visible_loading_ui) ServiceFade::HideLoadingUI();
    ServiceFade::FadeScreen(0, fade_out_duration, {}, fade_color);
    // A stopped handler whose registration was already replaced must not clear its successor.
    if (SceneLoaderBase::GetTransitionHandler().get() == this)
        SceneLoaderBase::CompleteTransition();
}

void TransitionHandler::ScreenObscured() {
    if (allow_screen_obscured_event) SceneLoaderBase::ScreenObscured();
}

// Offers run inside this call and may stop the transition, hence the test before anything
// continues. Both Skipped and ShownNoAds go straight on to the load here. The load can therefore
// have started by the time the reply is returned, and callers must ask waitingForAds() to learn
// whether an advert is still holding it back.
OfferReply TransitionHandler::CheckAllOffers(const std::string& current_scene) {
    const OfferReply reply = SceneLoaderBase::CheckAllOffers(current_scene, target_scene);
    if (stopped_) return reply;
    if (reply == OfferReply::ShowWithAds) {
        if (AdsInterop::isFullscreenAdVisible()) {
            WaitForAdsClosed();
        } else {
            // The advert already closed (or failed) inside the offer: its report is gone, so
            // waiting for it would hold the dark screen for ever.
            detail::Log("Continue transition after all offers done");
            ContinueLoad();
        }
    } else {
        ContinueLoad();
    }
    return reply;
}

// The delegate is built once and kept, so the same one is added and later removed. It captures a
// weak pointer because the handler stores the delegate itself, and a strong one would form a cycle
// that keeps the handler alive.
void TransitionHandler::WaitForAdsClosed() {
    if (waiting_for_ads_) return;
    if (!ads_listener_) {
        std::weak_ptr<TransitionHandler> weak = weak_from_this();
        ads_listener_ = engine::Delegate<void(bool)>([weak](bool visible) {
            if (auto handler = weak.lock()) handler->ContinueLoadAfterAdsOfferDone(visible);
        });
    }
    waiting_for_ads_ = true;
    AdsInterop::OnFullscreenAdVisibilityChanged += ads_listener_;
}

void TransitionHandler::StopWaitingForAds() {
    if (!waiting_for_ads_) return;
    waiting_for_ads_ = false;
    AdsInterop::OnFullscreenAdVisibilityChanged -= ads_listener_;
}

// A report of true means an advert is showing and is ignored; the first false ends the wait.
// Unsubscribing comes before ContinueLoad(), so adverts shown later in the load cannot trigger it
// again.
void TransitionHandler::ContinueLoadAfterAdsOfferDone(bool adsVisible) {
    if (adsVisible || !waiting_for_ads_) return;
    StopWaitingForAds();
    detail::Log("Continue transition after all offers done");
    ContinueLoad();
}

// Single gate to the load, reached from offers, adverts and fade callbacks. load_started_ turns a
// second arrival into a log line, so two load routines never run side by side through here.
void TransitionHandler::ContinueLoad() {
    if (stopped_) return;
    if (load_started_) {
        detail::Log(
            "The call to continue loading the scene, after processing the Scene Offers, was "
            "ignored since the load already started.");
        return;
    }
    detail::Log("Start coroutine of Load scene resources");
    StartLoadRoutine(LoadAction());
}

// The flag is set before Start(), so code reached from a step that runs inside Start() already
// sees the load as started.
void TransitionHandler::StartLoadRoutine(engine::Routine step) {
    load_started_ = true;
    engine::Coroutine handle = CoroutineHandler::Start(std::move(step));
    load_action_ = handle;
}

// A separate slot for a routine that comes before the load. TransitionViaEmpty's empty scene step
// itself starts the load through CheckAllOffers(), so it must neither set load_started_, which
// would make ContinueLoad() refuse, nor share load_action_. StopLoadAction() stops both.
void TransitionHandler::KeepStep(const engine::Coroutine& step) { side_step_ = step; }

// Reopens the gate in ContinueLoad(). OfferSceneStep() needs this, because the real load step
// follows only after the offer is completed.
void TransitionHandler::ClearLoadAction() {
    load_started_ = false;
    load_action_.reset();
}

void TransitionHandler::StopLoadAction() {
    if (auto step = load_action_.lock()) CoroutineHandler::Stop(step);
    if (auto step = side_step_.lock()) CoroutineHandler::Stop(step);
}

std::string TransitionHandler::typeName() const {
    return BrumoDebugExtensions::ShortTypeName(typeid(*this));
}

// When the target cannot be loaded, the first scene is tried instead and target_scene is
// overwritten, so the later arrival test compares against the scene really being loaded. If the
// target already is the first scene, there is no second attempt. A null result ends
// LoadTargetScene() before Complete().
engine::SceneLoadPtr TransitionHandler::StartSceneLoad() {
    detail::Log("Load target scene: " + target_scene);
    engine::SceneLoadPtr load = engine::SceneManager::LoadSceneAsync(target_scene);
    const std::string first = SceneLoaderBase::first_scene();
    if (!load && target_scene != first) {
        target_scene = first;
        load = engine::SceneManager::LoadSceneAsync(target_scene);
    }
    if (!load) {
        // The handler stays registered on purpose: the game cannot go on without its scenes.
        detail::Error("First scene " + target_scene + " are not found.");
        SceneHooks::ShowNoConnectionWarning();
        return nullptr;
    }
    load->allowSceneActivation = allow_done_transition;
    return load;
}

// Time counts from `start`, not from this call, so work done in between is included. With start 10
// and duration 2, a call at 11.5 waits about 0.5 seconds and a call at 13 does not wait. Unscaled
// time keeps it running while the game is paused.
engine::Routine TransitionHandler::WaitAnimation(float start, float duration) {
    while (duration > 0 && engine::Time::unscaledTime() - start < duration) co_yield nullptr;
}

void TransitionHandler::EnsureEventSystem() {
    if (engine::EventSystem::current() != nullptr) return;
    engine::GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
}

// The fade's callback owns the handler, which is why the subclasses can capture a bare `this` in
// `next`. A fade cut short by another still runs its callback, so `next` is skipped only for a
// stopped handler. With a zero fade_in_duration, `next` runs inside this call.
void TransitionHandler::DarkenScreenThen(std::function<void()> next) {
    std::shared_ptr<TransitionHandler> me = self();
    ServiceFade::FadeScreen(
        1, fade_in_duration,
        [me, next = std::move(next)] {
            if (!me->isStopped()) next();
        },
        fade_color);
}

// `me` is taken by value so the routine's frame keeps the handler alive. `operation` is a
// reference to a member of that same handler and stays valid for that reason.
engine::Routine TransitionHandler::LoadTargetScene(std::shared_ptr<TransitionHandler> me,
                                                   engine::SceneLoadPtr& operation,
                                                   SceneLoadSteps steps) {
    steps.begin(*me);
    const float start = engine::Time::unscaledTime();
    if (me->handle_loadables) {
        if (engine::RoutinePtr loadables = SceneLoaderBase::LoadResourcesAction()) {
            co_yield loadables;
        } else {
            co_yield nullptr;
        }
    }
    // Stored in the handler's own member, so its AllowSceneActivation() can reach the load while
    // this routine waits.
    operation = me->StartSceneLoad();
    if (!operation) co_return;
    // The wait comes after the load has been started, so the two overlap and animation_duration
    // acts as a minimum time rather than an added one.
    if (me->animation_duration > 0) co_yield WaitAnimation(start, me->animation_duration);
    const engine::SceneLoadPtr load = operation;
    while (!load->isDone()) {
        SceneLoaderBase::ChangeLoadProgress(steps.progress(load->progress()));
        co_yield nullptr;
    }
    // Full progress is not yet the end: the handler completes only once activation is allowed and
    // the arrival test accepts target_scene.
    SceneLoaderBase::ChangeLoadProgress(1);
    while (!me->allow_done_transition || !steps.arrived(me->target_scene)) co_yield nullptr;
    me->Complete();
}

// `screen_changed` is a reference and must outlive the routine; callers pass a member of `me`,
// which the frame holds. `before_complete` is taken by value because callers hand over a local.
engine::Routine TransitionHandler::FinishSimulation(std::shared_ptr<TransitionHandler> me,
                                                    float start,
                                                    const std::function<void()>& screen_changed,
                                                    std::function<void()> before_complete) {
    if (me->handle_loadables && SceneLoaderBase::IsResourcesAreWaiting()) {
        if (me->visible_loading_ui) ServiceFade::ShowLoadingUI();
        if (engine::RoutinePtr loadables = SceneLoaderBase::LoadResourcesAction()) {
            co_yield loadables;
        }
    }
    if (me->animation_duration > 0) co_yield WaitAnimation(start, me->animation_duration);
    while (!me->allow_done_transition) co_yield nullptr;
    if (before_complete) before_complete();
    me->Complete();
    detail::Log("Simulation call Screen Changed event");
    // Called after Complete(), so the handler has already given up its registration and the fade
    // back has been started when the game reacts.
    if (screen_changed) detail::Guard("On Screen Changed", screen_changed);
}

// ---- [SECTION] TransitionHandlerMain ---------------------------------------------------------

TransitionHandlerMain::TransitionHandlerMain(std::string scene, float duration)
    : TransitionHandler(std::move(scene), duration) {}

TransitionHandler& TransitionHandlerMain::AllowSceneActivation(bool allow) {
    TransitionHandler::AllowSceneActivation(allow);
    if (operation) operation->allowSceneActivation = allow;
    return *this;
}

void TransitionHandlerMain::PrepareTransition() {
    detail::Log("Prepare default transition");
    DarkenScreenThen([this] { ChangeScene(); });
}

// Offers are asked for only now, behind the dark screen. CheckAllOffers() then leads to
// LoadAction(), at once or after an advert closes.
void TransitionHandlerMain::ChangeScene() {
    ScreenObscured();
    CheckAllOffers(SceneLoaderBase::GetCurrentSceneName());
}

// The reported progress runs slightly ahead and is capped: 0.5 shows as 0.55, and 0.97 shows as 1.
engine::Routine TransitionHandlerMain::LoadAction() {
    auto me = As<TransitionHandlerMain>(self());
    return LoadTargetScene(
        me, me->operation,
        {.begin = ShowLoadStart,
         .progress = [](float progress) { return std::min(progress + 0.05f, 1.0f); },
         .arrived =
             [](std::string_view target) {
                 return engine::EqualsIgnoreCase(SceneLoaderBase::GetCurrentSceneName(), target);
             }});
}

// ---- [SECTION] TransitionViaEmpty ------------------------------------------------------------

TransitionViaEmpty::TransitionViaEmpty(std::string scene)
    : TransitionHandler(std::move(scene), -1) {}

TransitionHandler& TransitionViaEmpty::AllowSceneActivation(bool allow) {
    TransitionHandler::AllowSceneActivation(allow);
    if (operation) operation->allowSceneActivation = allow;
    return *this;
}

void TransitionViaEmpty::PrepareTransition() {
    detail::Log("Prepare transition via empty");
    DarkenScreenThen([this] { SceneFaded(); });
}

// The loading UI appears here, before the old scene is unloaded, so LoadAction() does not show it
// again. The scene name is saved now because the offers are checked after the empty scene has
// taken over.
void TransitionViaEmpty::SceneFaded() {
    ScreenObscured();
    ShowLoadStart(*this);
    current_scene = SceneLoaderBase::GetCurrentSceneName();
    KeepStep(CoroutineHandler::Start(EmptySceneStep(As<TransitionViaEmpty>(self()))));
}

// The leaving scene is fetched before the empty one is created, and the empty one exists before
// the unload begins, so a scene is always there while the old one goes. Unloading fills the first
// half of the progress: 0.8 unloaded shows as 0.4.
engine::Routine TransitionViaEmpty::EmptySceneStep(std::shared_ptr<TransitionViaEmpty> me) {
    detail::Log("Load empty scene");
    engine::Scene* leaving = engine::SceneManager::GetActiveScene();
    engine::SceneManager::CreateScene(SceneLoaderBase::none_scene);
    if (std::shared_ptr<engine::AsyncOperation> unload =
            engine::SceneManager::UnloadSceneAsync(leaving)) {
        while (!unload->isDone()) {
            SceneLoaderBase::ChangeLoadProgress(unload->progress() * 0.5f);
            co_yield nullptr;
        }
    }
    // Without an advert to wait for, this call has already started the load, and the overlay must
    // then stay dark. That is why the reply alone does not decide whether to clear the screen.
    const OfferReply reply = me->CheckAllOffers(me->current_scene);
    // The advert shows over the empty scene; the load step darkens the screen again.
    if (reply == OfferReply::ShowWithAds && me->waitingForAds()) ServiceFade::SetAlpha(0);
}

// Progress continues above the unload's half: 0 shows as 0.6, 0.5 as 0.85, and from 0.8 on it is
// capped at 1.
engine::Routine TransitionViaEmpty::LoadAction() {
    auto me = As<TransitionViaEmpty>(self());
    // `begin` darkens the screen again: it may have cleared for an advert over the empty scene.
    return LoadTargetScene(
        me, me->operation,
        {.begin = [](TransitionHandler&) { ServiceFade::SetAlpha(1); },
         .progress = [](float progress) { return std::min(progress * 0.5f + 0.6f, 1.0f); },
         .arrived = SceneLoaderBase::IsSceneActive});
}

// ---- [SECTION] SimulationTransitionHandler ---------------------------------------------------

SimulationTransitionHandler::SimulationTransitionHandler(std::function<void()> on_screen_changed,
                                                         std::function<void()> show_ads_call,
                                                         float duration)
    : TransitionHandler(SceneLoaderBase::transition_simulation, duration),
      show_ads(std::move(show_ads_call)),
      screen_changed(std::move(on_screen_changed)) {
    visible_loading_ui = false;
    handle_loadables = true;
    fade_color = engine::Color::black();
}

void SimulationTransitionHandler::PrepareTransition() {
    detail::Log("Prepare simulation transition without change scene");
    DarkenScreenThen([this] { ScreenGotObscured(); });
}

void SimulationTransitionHandler::ScreenGotObscured() {
    ScreenObscured();
    // With no advert call, or with an advert already on screen, show_ads is not run and no close
    // report is awaited.
    if (!show_ads || AdsInterop::isFullscreenAdVisible()) {
        ContinueLoad();
        return;
    }
    // Subscribed first, so an advert that fails inside show_ads still reports its close.
    WaitForAdsClosed();
    detail::Guard("Show Ads", show_ads);
}

engine::Routine SimulationTransitionHandler::LoadAction() {
    return LoadStep(As<SimulationTransitionHandler>(self()));
}

// The start time is taken when this step first runs, after any advert has closed, so time spent in
// the advert does not use up animation_duration.
engine::Routine SimulationTransitionHandler::LoadStep(
    std::shared_ptr<SimulationTransitionHandler> me) {
    co_yield FinishSimulation(me, engine::Time::unscaledTime(), me->screen_changed);
}

// ---- [SECTION] SimulationTransitionOffersHandler ---------------------------------------------

SimulationTransitionOffersHandler::SimulationTransitionOffersHandler(
    std::string name, std::function<void()> on_screen_changed, float duration)
    : TransitionHandler(name, duration),
      screen_changed(std::move(on_screen_changed)),
      transition_name(std::move(name)) {
    // target_scene and transition_name start out equal. LoadStep() takes a later difference as the
    // sign that target_scene names an offer scene to unload.
    visible_loading_ui = false;
    handle_loadables = true;
    fade_color = engine::Color::black();
}

void SimulationTransitionOffersHandler::PrepareTransition() {
    detail::Log("Prepare simulation transition without change scene");
    DarkenScreenThen([this] { ScreenGotObscured(); });
}

// The offers see the transition's name as the current scene and the simulation name as the target.
// Unlike CheckAllOffers(), ShownNoAds does not continue the load here but brings up the offer's
// own scene.
void SimulationTransitionOffersHandler::ScreenGotObscured() {
    ScreenObscured();
    const OfferReply reply =
        SceneLoaderBase::CheckAllOffers(transition_name, SceneLoaderBase::transition_simulation);
    if (isStopped()) return;
    switch (reply) {
        case OfferReply::Skipped:
            ContinueLoad();
            break;
        case OfferReply::ShowWithAds:
            if (AdsInterop::isFullscreenAdVisible()) {
                WaitForAdsClosed();
            } else {
                detail::Log("Continue transition after all offers done");
                ContinueLoad();
            }
            break;
        case OfferReply::ShownNoAds:
            StartOfferScene();
            break;
    }
}

// The offer scene is added on top, so the current scene stays loaded beneath it. If it cannot be
// loaded, the transition goes on as if there were no offer.
void SimulationTransitionOffersHandler::StartOfferScene() {
    if (visible_loading_ui) ServiceFade::ShowLoadingUI();
    detail::Log("Load Offer scene: " + target_scene);
    engine::SceneLoadPtr load =
        engine::SceneManager::LoadSceneAsync(target_scene, engine::LoadSceneMode::Additive);
    if (!load) {
        ContinueLoad();
        return;
    }
    StartLoadRoutine(OfferSceneStep(As<SimulationTransitionOffersHandler>(self()), load));
}

// Ends without Complete(): the screen clears to show the offer while the handler stays registered,
// until CompleteOffer() resumes it.
engine::Routine SimulationTransitionOffersHandler::OfferSceneStep(
    std::shared_ptr<SimulationTransitionOffersHandler> me, engine::SceneLoadPtr load) {
    if (me->animation_duration > 0) {
        co_yield WaitAnimation(engine::Time::unscaledTime(), me->animation_duration);
    }
    while (!load->isDone()) co_yield nullptr;
    if (engine::Scene* scene = load->scene()) {
        // Two scenes with a listener each: the offer scene's goes quiet, one listener stays.
        for (engine::GameObject* root : scene->GetRootGameObjects()) {
            if (auto* listener = root->GetComponent<engine::AudioListener>()) {
                listener->set_enabled(false);
                break;
            }
        }
        engine::SceneManager::SetActiveScene(scene);
    }
    ServiceFade::HideLoadingUI();
    // Must come before CompleteOffer() can arrive, or ContinueLoad() would ignore it as a repeated
    // start.
    me->ClearLoadAction();
    ServiceFade::FadeScreen(0, me->fade_out_duration, {}, me->fade_color);
    EnsureEventSystem();
}

void SimulationTransitionOffersHandler::CompleteOffer(ISceneOffer&) {
    detail::Log("Complete offer");
    DarkenScreenThen([this] { ContinueLoad(); });
}

engine::Routine SimulationTransitionOffersHandler::LoadAction() {
    return LoadStep(As<SimulationTransitionOffersHandler>(self()));
}

// With transition_name "Level" and target_scene "Offer", the "Offer" scene is unloaded and
// target_scene returns to "Level"; with equal names this part is skipped. The start time is taken
// first, so the unload counts towards animation_duration.
engine::Routine SimulationTransitionOffersHandler::LoadStep(
    std::shared_ptr<SimulationTransitionOffersHandler> me) {
    const float start = engine::Time::unscaledTime();
    if (me->target_scene != me->transition_name) {
        if (engine::Scene* offer_scene = engine::SceneManager::GetSceneByName(me->target_scene)) {
            if (auto unload = engine::SceneManager::UnloadSceneAsync(offer_scene)) {
                while (!unload->isDone()) co_yield nullptr;
            }
        }
        me->target_scene = me->transition_name;
    }
    // Named, so the routine's frame holds a std::function rather than a lambda's type.
    std::function<void()> log_screen = [me] {
        detail::Guard("LogScreen", [&] {
            AnalyticsManager::Log(AnalyticsEvents::LogScreen, me->transition_name);
        });
    };
    // The screen is logged just before Complete(), and screen_changed runs just after it.
    co_yield FinishSimulation(me, start, me->screen_changed, std::move(log_screen));
}

}  // namespace Brumo::SceneManagement
