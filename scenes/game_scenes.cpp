/*
 * Puts a Scenes-typed front on the string-based scene loader: members become scene names on the
 * way in, and the active scene's name becomes a member on the way out. The listeners, the
 * plugged-in ads operations and the subscription flag share one state object, reached through S().
 * The first listener subscribes OnActiveSceneChanged to the engine, which then passes scene
 * changes on to the listeners; removing the last one, or a static reset, unsubscribes it. Ads
 * operations have to be set before a call needs them, or that call only logs a warning.
 */
#include "scenes/game_scenes.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "core/utils.h"
#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "scenes/scene_hooks.h"

namespace Brumo {

namespace {

struct GameLoaderState {
    SceneLoader::AdsOperations ads;
    // onSceneLoaded: a plain multicast list (a listener added twice is called twice).
    std::vector<SceneLoader::OnSceneLoadedDelegate> on_scene_loaded;
    bool following = false;  // subscribed to the engine's active-scene notification
};

GameLoaderState& S();

void OnActiveSceneChanged(engine::Scene* from, engine::Scene* to);

// Adding and removing go through this one delegate object, so Remove looks for exactly what Add
// put in.
const engine::Delegate<void(engine::Scene*, engine::Scene*)>& Follower() {
    static const engine::Delegate<void(engine::Scene*, engine::Scene*)> follower(
        &OnActiveSceneChanged);
    return follower;
}

void StopFollowing(GameLoaderState& s) {
    if (!s.following) return;
    engine::SceneManager::activeSceneChanged().Remove(Follower());
    s.following = false;
}

GameLoaderState& S() {
    static GameLoaderState s;
    // As a function-local static this is initialised once, on the first S() call, so the reset
    // hook is registered a single time however often S() runs.
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] {
            // The engine's own lists are reset with the world; leave nothing of ours in them.
            StopFollowing(s);
            // Has to follow StopFollowing: the fresh state has following = false, so a
            // subscription still in place would be forgotten and the next AddSceneLoaded would add
            // a second one.
            s = GameLoaderState{};
        });
    (void)registered;
    return s;
}

void OnActiveSceneChanged(engine::Scene* from, engine::Scene* to) {
    const Scenes from_member = from != nullptr ? ToScenes(from->name()) : Scenes::None;
    const Scenes to_member = to != nullptr ? ToScenes(to->name()) : Scenes::None;
    // A copy: a listener may add or remove listeners while it is called.
    const std::vector<SceneLoader::OnSceneLoadedDelegate> listeners = S().on_scene_loaded;
    // Because of the copy, a listener removed by an earlier one in this round is still called, and
    // one added now first hears of the next change.
    for (const auto& listener : listeners) {
        engine::Guarded([&] { listener(from_member, to_member); },
                        [](const engine::CaughtError& error) {
                            Utils::LogException(error.AsException(), "OnSceneLoaded");
                        });
    }
}

void MissingAds(std::string_view operation) {
    SceneManagement::detail::Warning(std::string(operation) +
                                     ": no ads manager is wired to the scene loader.");
}

}  // namespace

Scenes ToScenes(std::string_view scene_name) { return Utils::ToEnum(scene_name, Scenes::None); }

std::string SceneName(Scenes scene) {
    const std::string_view name = MembersOf<Scenes>().Name(scene);
    return name.empty() ? std::string("None") : std::string(name);
}

void SceneLoader::SetAdsOperations(AdsOperations operations) { S().ads = std::move(operations); }

Scenes SceneLoader::GetCurrentScene() { return ToScenes(GetCurrentSceneName()); }

std::shared_ptr<SceneManagement::TransitionHandler> SceneLoader::SwitchToScene(
    Scenes target_scene, float fade_duration) {
    return SceneLoaderBase::SwitchToScene(SceneName(target_scene), fade_duration);
}

std::shared_ptr<SceneManagement::TransitionHandler> SceneLoader::SwitchToScene(
    Scenes target_scene, float fade_duration, engine::LoadSceneMode scene_load_mode) {
    return SceneLoaderBase::SwitchToScene(SceneName(target_scene), fade_duration, scene_load_mode);
}

std::shared_ptr<SceneManagement::TransitionHandler> SceneLoader::SwitchToScene(
    Scenes target_scene, TransitionMethod transition_type, float fade_duration,
    engine::LoadSceneMode scene_load_mode) {
    return SceneLoaderBase::SwitchToScene(SceneName(target_scene), transition_type, fade_duration,
                                          scene_load_mode);
}

std::shared_ptr<SceneManagement::TransitionHandler> SceneLoader::SimulateTransition(
    std::function<void()> on_screen_obscured, bool show_ads, float override_duration) {
    std::function<void()> advert;
    if (show_ads) {
        advert = [] {
            // Looked up when the callback runs, so operations set or reset after the transition
            // began are the ones that count.
            if (const auto& show = S().ads.show_interstitial) {
                show();
            } else {
                MissingAds("SimulateTransition");
            }
        };
    }
    return SceneLoaderBase::SimulateTransition(std::move(on_screen_obscured), std::move(advert),
                                               override_duration);
}

// The two operations are checked separately: with neither set, a call with a value for visible
// warns twice, one without warns once.
void SceneLoader::OverrideBannerSettings(std::optional<bool> visible, BannerPosition position) {
    const AdsOperations& ads = S().ads;
    if (ads.set_banner_position) {
        ads.set_banner_position(position);
    } else {
        MissingAds("OverrideBannerSettings");
    }
    if (!visible) return;
    if (ads.set_banner_visible) {
        ads.set_banner_visible(*visible);
    } else {
        MissingAds("OverrideBannerSettings");
    }
}

void SceneLoader::AddSceneLoaded(OnSceneLoadedDelegate listener) {
    if (!listener) return;
    GameLoaderState& s = S();
    s.on_scene_loaded.push_back(std::move(listener));
    if (!s.following) {
        engine::SceneManager::activeSceneChanged().Add(Follower());
        s.following = true;
    }
}

void SceneLoader::RemoveSceneLoaded(const OnSceneLoadedDelegate& listener) {
    GameLoaderState& s = S();
    // The last added copy goes first, as with the engine's own lists.
    auto it = std::find(s.on_scene_loaded.rbegin(), s.on_scene_loaded.rend(), listener);
    if (it == s.on_scene_loaded.rend()) return;
    // A reverse iterator's base() is one past its element, hence the step: in {A, B, A} removing A
    // finds index 2, it.base() is index 3 and std::next(it).base() is index 2, the element to
    // erase.
    s.on_scene_loaded.erase(std::next(it).base());
    if (s.on_scene_loaded.empty()) StopFollowing(s);
}

std::size_t SceneLoader::SceneLoadedListenerCount() { return S().on_scene_loaded.size(); }

}  // namespace Brumo
