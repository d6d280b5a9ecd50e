#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/enum_members.h"
#include "core/safe_event.h"
#include "engine/core/delegate.h"
#include "engine/core/scene.h"
#include "scenes/scene_loader_base.h"

namespace Brumo {

// The game's scenes: a member's name is its scene's name in the build. `NewAdsDemo` shares the
// value of `Level_1` and is listed after it, so the value 4 names "Level_1" and the brawler's
// switch by value opens the first level.
enum class Scenes : std::int32_t {
    None = 0,
    MainMenu = 1,
    RateMeScene = 2,
    PurchaseMeNew = 3,
    Level_1 = 4,
    NewAdsDemo = 4,
    Level_2 = 5,
    Level_3 = 6,
    Level_4 = 7,
    Level_5 = 8,
    Level_6 = 9,
    Level_7 = 10,
    Level_8 = 11,
    Level_9 = 12,
    Level_10 = 13,
    Level_11 = 14,
    Level_12 = 15,
    Level_13 = 16,
    Level_14 = 17,
    Level_15 = 18,
    Level_16 = 19,
    Level_17 = 20,
    Level_18 = 21,
    Level_19 = 22,
    Level_20 = 23,
};
BRUMO_ENUM_MEMBERS(Scenes, None, MainMenu, RateMeScene, PurchaseMeNew, Level_1, NewAdsDemo, Level_2,
                   Level_3, Level_4, Level_5, Level_6, Level_7, Level_8, Level_9, Level_10,
                   Level_11, Level_12, Level_13, Level_14, Level_15, Level_16, Level_17, Level_18,
                   Level_19, Level_20)

// A scene name as a member, ignoring letter case; `None` for a name that is no member.
[[nodiscard]] Scenes ToScenes(std::string_view scene_name);
// The member's scene name; "None" for a value that is no member.
[[nodiscard]] std::string SceneName(Scenes scene);

// The small banner's place on screen: the advertising module's enumeration (which defines the
// members). It is declared here so that the scene module can pass it on without depending on
// the advertising module, which sits above it.
enum class BannerPosition : std::uint8_t;

// The game's scene loader: the framework's loader by `Scenes` value, and the game's scene-change
// notification. Static; main thread only.
class SceneLoader : public SceneManagement::SceneLoaderBase {
public:
    SceneLoader() = delete;

    using OnSceneLoadedDelegate = engine::Delegate<void(Scenes from, Scenes to)>;

    // The advertising operations the loader calls. The advertising module is a higher layer, so
    // the build (or that module's registration) plugs them in; unset operations log a warning
    // and do nothing. Set once at start-up; a static reset clears them.
    struct AdsOperations {
        std::function<void()> show_interstitial;
        std::function<void(BannerPosition)> set_banner_position;
        std::function<void(bool visible)> set_banner_visible;
    };
    static void SetAdsOperations(AdsOperations operations);

    // The active scene as a member; `None` in "InitScene", the car career's scenes and any other
    // scene that is no member.
    [[nodiscard]] static Scenes GetCurrentScene();

    using SceneLoaderBase::SwitchToScene;
    static std::shared_ptr<SceneManagement::TransitionHandler> SwitchToScene(Scenes target_scene,
                                                                             float fade_duration);
    static std::shared_ptr<SceneManagement::TransitionHandler> SwitchToScene(
        Scenes target_scene, float fade_duration, engine::LoadSceneMode scene_load_mode);
    static std::shared_ptr<SceneManagement::TransitionHandler> SwitchToScene(
        Scenes target_scene, TransitionMethod transition_type, float fade_duration,
        engine::LoadSceneMode scene_load_mode);

    using SceneLoaderBase::SimulateTransition;
    // A simulated transition; with `show_ads` an interstitial is asked for while the screen is
    // dark.
    static std::shared_ptr<SceneManagement::TransitionHandler> SimulateTransition(
        std::function<void()> on_screen_obscured, bool show_ads, float override_duration = -1);

    // Moves the small banner to `position`; with a value for `visible` also shows (true) or
    // hides (false) it.
    static void OverrideBannerSettings(std::optional<bool> visible, BannerPosition position);

private:
    static void AddSceneLoaded(OnSceneLoadedDelegate listener);
    static void RemoveSceneLoaded(const OnSceneLoadedDelegate& listener);

public:
    // (from, to) as members after each change of the active scene. The first listener makes the
    // loader follow the engine's active-scene notification, removing the last stops it. A
    // listener that throws is logged with the context "OnSceneLoaded"; the others still run.
    static constexpr EventAccessor<void(Scenes, Scenes)> OnSceneLoaded{&AddSceneLoaded,
                                                                       &RemoveSceneLoaded};
    [[nodiscard]] static std::size_t SceneLoadedListenerCount();
};

}  // namespace Brumo
