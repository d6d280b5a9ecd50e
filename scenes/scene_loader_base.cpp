// The scene loader: registration of transitions, queries, events, loadables and start-up.
// The offers registry lives in scene_offers.cpp.
//
// [SECTION] State
// [SECTION] Switching
// [SECTION] Queries
// [SECTION] Events and progress
// [SECTION] Loadables
// [SECTION] Start-up

#include "scenes/scene_loader_base.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/awake_static.h"
#include "core/coroutine_handler.h"
#include "core/key_listener.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/core/text.h"
#include "engine/core/time.h"
#include "scenes/scene_hooks.h"

namespace Brumo::SceneManagement {

namespace {}  // namespace

// ---- [SECTION] State -------------------------------------------------------------------------

SceneLoaderBase::State& SceneLoaderBase::TheState() {
    // Created on first use. A static reset assigns a fresh State in place, which drops the running
    // handler and the loadables and sets the previous scene back to "None".
    static State state;
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { state = State{}; });
    (void)registered;
    return state;
}

// ---- [SECTION] Switching ---------------------------------------------------------------------

std::shared_ptr<TransitionHandler> SceneLoaderBase::SwitchToScene(const std::string& target_scene,
                                                                  float fade_duration) {
    // The handler is built even while another transition runs; ApplyTransition decides whether it
    // is taken.
    return ApplyTransition(std::make_shared<TransitionHandlerMain>(target_scene, fade_duration));
}

std::shared_ptr<TransitionHandler> SceneLoaderBase::SwitchToScene(const std::string& target_scene,
                                                                  float fade_duration,
                                                                  engine::LoadSceneMode) {
    return SwitchToScene(target_scene, fade_duration);
}

std::shared_ptr<TransitionHandler> SceneLoaderBase::SwitchToScene(const std::string& target_scene,
                                                                  TransitionMethod transition_type,
                                                                  float fade_duration,
                                                                  engine::LoadSceneMode) {
    // Default has to be resolved first, because the settings may themselves say None. With
    // Default, a configured None and a fade of 0.5, the fade becomes 0; other methods keep 0.5.
    if (transition_type == TransitionMethod::Default) {
        transition_type = BrumoSettings::settings().transition_method;
    }
    if (transition_type == TransitionMethod::None) fade_duration = 0;
    return SwitchToScene(target_scene, fade_duration);
}

std::shared_ptr<TransitionHandler> SceneLoaderBase::SwitchViaEmpty(
    const std::string& target_scene) {
    return ApplyTransition(std::make_shared<TransitionViaEmpty>(target_scene));
}

std::shared_ptr<TransitionHandler> SceneLoaderBase::SimulateTransition(
    std::function<void()> on_screen_obscured, std::function<void()> show_ads,
    float override_duration) {
    return ApplyTransition(std::make_shared<SimulationTransitionHandler>(
        std::move(on_screen_obscured), std::move(show_ads), override_duration));
}

std::shared_ptr<TransitionHandler> SceneLoaderBase::SimulateTransition(
    const std::string& name, std::function<void()> on_screen_obscured, float override_duration) {
    return ApplyTransition(std::make_shared<SimulationTransitionOffersHandler>(
        name, std::move(on_screen_obscured), override_duration));
}

std::shared_ptr<TransitionHandler> SceneLoaderBase::SwithToFirstScene() {
    // The negative duration selects the configured one.
    return SwitchToScene(first_scene(), -1);
}

std::shared_ptr<TransitionHandler> SceneLoaderBase::ApplyTransition(
    std::shared_ptr<TransitionHandler> handler) {
    State& s = TheState();
    // Checked before the null test, so even a null request answers the running handler. A caller
    // that must know whether its own handler was taken has to compare the pointers.
    if (s.transition_handler) {
        detail::Error(
            "There is still a transition to the scene, so the next transition is impossible!");
        return s.transition_handler;
    }
    if (!handler) {
        detail::Error("Switch to Null scene is impossible!");
        return nullptr;
    }
    // An invalid handler is dropped before it is stored, so IsLoadingLevel stays false and the
    // next request is not blocked.
    if (!handler->IsValid()) return nullptr;
    // From here until CompleteTransition, further requests are refused and IsLoadingLevel is true.
    s.transition_handler = handler;
    detail::Log("Apply " + handler->typeName() + ": " + handler->target_scene);
    return handler;
}

// ---- [SECTION] Queries -----------------------------------------------------------------------

std::string SceneLoaderBase::first_scene() { return BrumoSettings::settings().first_scene_name; }

float SceneLoaderBase::transition_duration() {
    return BrumoSettings::settings().transition_duration;
}

std::string SceneLoaderBase::GetCurrentSceneName() {
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr ? active->name() : std::string();
}

std::string SceneLoaderBase::GetStringCurrentScene() { return GetCurrentSceneName(); }

bool SceneLoaderBase::IsSceneActive(std::string_view scene_name) {
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    if (active == nullptr) return false;
    if (engine::EqualsIgnoreCase(active->name(), scene_name)) return true;
    // The scene with build index 0 answers to two names, its own and "None"; other scenes match
    // only by their own name.
    return active->buildIndex() == 0 && engine::EqualsIgnoreCase(scene_name, none_scene);
}

bool SceneLoaderBase::IsSceneLoaded(std::string_view) { return false; }

std::string SceneLoaderBase::GetSuspendedSceneName() { return TheState().suspended_scene; }

std::string SceneLoaderBase::GetPreviousSceneName() { return TheState().previous_scene; }

std::string SceneLoaderBase::GetTargetSceneName() {
    // Reads the name from the handler at the time of the call, so a redirect through
    // SetTargetScene shows up at once.
    const auto& handler = TheState().transition_handler;
    return handler ? handler->target_scene : GetCurrentSceneName();
}

bool SceneLoaderBase::IsLoadingLevel() { return TheState().transition_handler != nullptr; }

std::shared_ptr<TransitionHandler> SceneLoaderBase::GetTransitionHandler() {
    return TheState().transition_handler;
}

void SceneLoaderBase::SetTargetScene(const std::string& scene) {
    const auto& handler = TheState().transition_handler;
    if (!handler) {
        detail::Error("You can set the target scene only when switching the scene transition.");
        return;
    }
    // The handler is shared, so everyone who holds it sees the new name.
    handler->target_scene = scene;
}

// ---- [SECTION] Events and progress -----------------------------------------------------------

void SceneLoaderBase::AddScreenObscured(engine::Action call) {
    TheState().screenObscured.Add(std::move(call));
}
void SceneLoaderBase::RemoveScreenObscured(const engine::Action& call) {
    TheState().screenObscured.Remove(call);
}
void SceneLoaderBase::AddLoadProgress(engine::Delegate<void(float)> call) {
    TheState().load_progress.Add(std::move(call));
}
void SceneLoaderBase::RemoveLoadProgress(const engine::Delegate<void(float)>& call) {
    TheState().load_progress.Remove(call);
}

void SceneLoaderBase::ScreenObscured() {
    detail::Log("Call Screen Obscured event");
    TheState().screenObscured.Invoke();
}

void SceneLoaderBase::ChangeLoadProgress(float percent) {
    // A plain multicast list: the first failure ends this report.
    TheState().load_progress.InvokeUntilFailure(
        [](const engine::CaughtError& error) {
            detail::Exception("OnLoadProgressChange", error.AsException());
        },
        percent);
}

void SceneLoaderBase::CompleteTransition() {
    State& s = TheState();
    if (s.transition_handler) {
        detail::Log("Complete " + s.transition_handler->typeName() + ": " +
                    s.transition_handler->target_scene);
    }
    // Released last, because the log line above reads it. This reopens ApplyTransition; without a
    // running transition the call changes nothing.
    s.transition_handler.reset();
}

// ---- [SECTION] Loadables ---------------------------------------------------------------------

std::vector<LoadablePtr>& SceneLoaderBase::loaddable_list() { return TheState().loaddable_list; }

void SceneLoaderBase::AddLoadable(LoadablePtr loadable) {
    // Finished loadables never enter the list. Duplicates are not checked, so several entries may
    // share an identifier.
    if (!loadable || loadable->isDone()) return;
    loaddable_list().push_back(std::move(loadable));
}

void SceneLoaderBase::RemoveLoadable(const LoadablePtr& loadable) {
    // A finished loadable stays listed until IsResourcesAreWaiting or the end of the step clears
    // the list. An unfinished one is removed by identifier, which takes out the other entries with
    // that identifier too.
    if (!loadable || loadable->isDone()) return;
    RemoveLoadable(loadable->identifier());
}

void SceneLoaderBase::RemoveLoadable(const std::string& identifier) {
    // Loadables with an empty identifier cannot be removed this way; otherwise one call would take
    // out all of them.
    if (identifier.empty()) return;
    std::vector<LoadablePtr> removed;
    std::erase_if(loaddable_list(), [&](const LoadablePtr& l) {
        if (l->identifier() != identifier) return false;
        // This copy keeps the loadable alive between leaving the list and being disposed.
        removed.push_back(l);
        return true;
    });
    // Disposed after leaving the list, so a loadable that removes others while disposing
    // never walks a list in the middle of an erase.
    for (const LoadablePtr& l : removed) detail::Guard("Loadable", [&] { l->Dispose(); });
}

bool SceneLoaderBase::IsResourcesAreWaiting() {
    auto& list = loaddable_list();
    // A query with a side effect: once everything is done, the list is emptied. A single
    // unfinished entry keeps the whole list, finished ones included. An empty list answers false.
    if (std::any_of(list.begin(), list.end(), [](const LoadablePtr& l) { return !l->isDone(); })) {
        return true;
    }
    list.clear();
    return false;
}

// The language is read once, when the step is made, so a later change does not affect this step.
// Anything but Russian, including None, gets the English text.
LoadablesStep::LoadablesStep()
    : loading_message(SceneHooks::CurrentLanguage() == Language::Russian
                          ? " Пожалуйста, подождите, скачивается обновление."
                          : " Please wait, the update is downloading.") {}

void LoadablesStep::ReportProgress(const ILoadable& loadable) {
    const std::size_t count = SceneLoaderBase::loaddable_list().size();
    // Stays 0 if progress() fails, so the target falls back to the start of this loadable's part.
    float share = 0;
    detail::Guard("Loadable", [&] { share = loadable.progress(); });
    if (!(share >= 0)) share = 0;  // NaN too
    share = std::min(share, 1.0f);
    // Each loadable owns an equal part of the bar. With four in the list and the second one half
    // done, the target is 0.25 + 0.5 / 4 = 0.375.
    const float target = done_percent + (count > 0 ? share / static_cast<float>(count) : 0.0f);
    // Nested routines advance several times a frame; the budget is per frame, so the bar never
    // runs faster than one unit per second of game time.
    const std::int64_t frame = engine::Time::frameCount();
    if (frame != moved_frame_) {
        moved_frame_ = frame;
        moved_this_frame_ = 0;
    }
    // With a frame time of 0.02, a first call that moves 0.02 leaves nothing for a second call in
    // the same frame. The lower limit of 0 keeps the clamp bounds below in order.
    const float budget = std::max(0.0f, engine::Time::deltaTime() - moved_this_frame_);
    // Works in both directions: loadables added during the step enlarge the list and can lower the
    // target, and the bar then slides back at the same limited speed.
    const float step = std::clamp(target - load_percent, -budget, budget);
    load_percent += step;
    // The absolute value makes backward moves use up the budget as well.
    moved_this_frame_ += std::abs(step);
    SceneLoaderBase::ChangeLoadProgress(load_percent);
}

void LoadablesStep::HandleMessage(const std::string& bytes_text) {
    // A bytes text of "5 MB" is shown as "5 MB Please wait, the update is downloading."
    if (!bytes_text.empty()) {
        message_shown = true;
        SceneHooks::ShowLoadingMessage(bytes_text + loading_message);
    } else if (message_shown) {
        // The flag limits hiding to a message this step showed, and to one call however many empty
        // texts follow.
        message_shown = false;
        SceneHooks::HideLoadingMessage();
    }
}

namespace {

// Compares addresses, since identifiers may repeat, and never dereferences the pointer it is
// given.
bool Listed(const ILoadable* loadable) {
    const auto& list = SceneLoaderBase::loaddable_list();
    return std::any_of(list.begin(), list.end(),
                       [&](const LoadablePtr& l) { return l.get() == loadable; });
}

engine::Routine LoadablesStepRoutine(std::shared_ptr<LoadablesStep> step) {
    detail::Log("Load resources for scene count: " +
                std::to_string(SceneLoaderBase::loaddable_list().size()));
    // Each round searches from the front again and does not advance a saved index, because
    // loadables can be added or removed while one runs.
    while (step->continueLoad) {
        const auto& list = SceneLoaderBase::loaddable_list();
        LoadablePtr pending;
        std::size_t position = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // An abandoned loadable may never report done; without this test it would be picked
            // again each round and the step would not end.
            const bool abandoned = std::find(step->abandoned.begin(), step->abandoned.end(),
                                             list[i]) != step->abandoned.end();
            if (!abandoned && !list[i]->isDone()) {
                pending = list[i];
                position = i;
                break;
            }
        }
        if (!pending) {
            step->continueLoad = false;
            break;
        }
        // The third of four entries gives 2 / 4 = 0.5. The list cannot be empty here, since a
        // pending entry was just found in it.
        step->done_percent = static_cast<float>(position) / static_cast<float>(list.size());
        // Resumes when that loadable's routine has ended. If it is still not done and did not
        // fail, the next round picks it again.
        co_yield engine::MakeRoutine(SceneLoaderBase::HandleLoadable(pending, step));
    }
    // HandleLoadable can end with its last text still visible, so the message is taken down here.
    if (step->message_shown) {
        step->message_shown = false;
        SceneHooks::HideLoadingMessage();
    }
    // Also drops the abandoned entries, which would otherwise make the next transition wait for
    // them again.
    SceneLoaderBase::loaddable_list().clear();
    detail::Log("Load resources for scene done!");
}

}  // namespace

engine::RoutinePtr SceneLoaderBase::LoadResourcesAction() {
    // This call also empties a list in which everything is done, so no step is made just to clear
    // it.
    if (!IsResourcesAreWaiting()) {
        detail::Log("Not found waiting respurces for target scene");
        return nullptr;
    }
    return engine::MakeRoutine(LoadablesStepRoutine(std::make_shared<LoadablesStep>()));
}

engine::Routine SceneLoaderBase::HandleLoadable(LoadablePtr loadable,
                                                std::shared_ptr<LoadablesStep> step) {
    if (!loadable || !step) co_return;
    detail::Log("Load resources for scene: " + loadable->identifier());
    engine::RoutinePtr routine;
    // Only a failed call marks the loadable as abandoned. A null routine without a failure leaves
    // it eligible, and the next round asks again.
    if (!detail::Guard("Loadable", [&] { routine = loadable->GetEnumerator(); })) {
        // Asked again it would fail again, every frame: the step goes on without it.
        step->abandoned.push_back(loadable);
    }
    if (!routine) {
        // Gives up the rest of the frame, so a loadable that keeps answering null is asked again
        // later and does not spin the step's loop.
        co_yield engine::WaitForEndOfFrame{};
        co_return;
    }
    // Raw pointers: the stack lives in this frame's `stack` and in step->current, both of which
    // outlive every call of its callback.
    ILoadable* const target = loadable.get();
    LoadablesStep* const state = step.get();
    // The callback is how progress reaches the bar while nested routines run; the loop below only
    // handles waiting, removal and the message.
    auto stack = std::make_shared<LoadableRoutineStack>(
        std::move(routine), [target, state] { state->ReportProgress(*target); });
    step->current = stack;
    while (stack->MoveNext()) {
        // Hands the engine whatever the innermost routine waits for, so the wait applies to the
        // whole stack.
        co_yield engine::YieldInstruction(stack->Current());
        // Checked right after resuming, since other code may have removed the loadable during the
        // wait. The `loadable` parameter still keeps the object alive.
        if (!Listed(target)) {
            // Removed (and so disposed) while it ran: the step no longer waits for it.
            stack->Abandon();
            break;
        }
        // Stays empty if the call below fails, which makes HandleMessage hide a shown message.
        std::string bytes;
        detail::Guard("Loadable", [&] { bytes = loadable->GetProgressBytesString(); });
        step->HandleMessage(bytes);
    }
    // A failure after the loadable reached done does no harm and needs no entry. Without done,
    // running it again could fail forever, so this step gives it up.
    if (stack->rootFailed() && !loadable->isDone()) step->abandoned.push_back(loadable);
    step->current.reset();
    // Puts a frame boundary between two runs. Without it, a routine that ends at once without
    // reaching done would be restarted endlessly within one frame.
    co_yield engine::WaitForEndOfFrame{};
}

// ---- [SECTION] Start-up ----------------------------------------------------------------------

namespace {

engine::Routine SwitchAtEndOfFrame() {
    co_yield engine::WaitForEndOfFrame{};
    // Goes through the normal request path, so it is refused if another transition was started
    // before the frame ended.
    SceneLoaderBase::SwithToFirstScene();
}

}  // namespace

void SceneLoaderBase::StaticAwake() {
    AwakeStatic::Done("SceneLoaderBase");
    // An exact, case-sensitive comparison, unlike IsSceneActive. Starting in another scene leaves
    // that scene in place.
    if (GetCurrentSceneName() == zero_scene) {
        CoroutineHandler::Start(SwitchAtEndOfFrame());
    }
    // Outside "InitScene" only the editor creates an input event system here; builds have one
    // from their first transition.
}

void RegisterSceneInitialisers() {
    // Only registers the call; StaticAwake needs an active scene to compare names, hence the phase
    // after the first scene.
    engine::Startup::Register(engine::StartupPhase::AfterFirstScene, "SceneLoaderBase.StaticAwake",
                              [] { SceneLoaderBase::StaticAwake(); });
    // Keys such as the back button are ignored while a switch runs.
    KeyListener::SetSceneSwitchQuery([] { return SceneLoaderBase::IsLoadingLevel(); });
}

}  // namespace Brumo::SceneManagement
