// Whatever game code throws where the world calls it (a standard exception or any other value),
// the failure is logged and the frame goes on.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace {

using engine::GameObject;
using engine::Routine;
using engine::SceneManager;
using engine::World;

using GuardThrow = std::function<void()>;

// Throws from the one lifecycle method named by `where`.
class ThrowsInSite : public engine::Component {
public:
    // The name must match one that an override below passes to Maybe. Any other name throws
    // nowhere, and the log check then fails.
    ThrowsInSite(std::string where, GuardThrow raise)
        : where_(std::move(where)), raise_(std::move(raise)) {}

protected:
    // Each override passes its own name, so a component goes through all its callbacks and fails
    // in just one. Covering another callback takes an override here and a row in the sites table.
    void Awake() override { Maybe("Awake"); }
    void OnEnable() override { Maybe("OnEnable"); }
    void Start() override { Maybe("Start"); }
    void Update() override { Maybe("Update"); }
    void LateUpdate() override { Maybe("LateUpdate"); }
    void FixedUpdate() override { Maybe("FixedUpdate"); }
    void OnDisable() override { Maybe("OnDisable"); }
    void OnDestroy() override { Maybe("OnDestroy"); }
    void OnApplicationPause(bool) override { Maybe("OnApplicationPause"); }
    void OnApplicationFocus(bool) override { Maybe("OnApplicationFocus"); }
    void OnApplicationQuit() override { Maybe("OnApplicationQuit"); }
    void OnTransformParentChanged() override { Maybe("OnTransformParentChanged"); }

private:
    void Maybe(const char* site) {
        // where_ is a std::string, so this compares the text and not the pointers.
        if (where_ == site) raise_();
    }
    std::string where_;
    GuardThrow raise_;
};

// Proves that frames still run.
class GuardTicker : public engine::Component {
public:
    int updates = 0;

protected:
    void Update() override { ++updates; }
};

// Adds nothing of its own; routines are started on a component, and this is the plainest one.
class GuardHost : public engine::Component {};

// raise is taken by value, so the coroutine keeps its own copy after the caller has returned.
// StartCoroutine runs only to the co_yield, which puts the throw into the next frame's step.
Routine GuardThrowsAfterAFrame(GuardThrow raise) {
    co_yield nullptr;
    raise();
}

// resumed turns true only if the wait ends normally, which tells a resumed routine from one that
// was ended. The flag must live as long as the routine might run, so callers pass a static.
Routine GuardWaitsOn(engine::YieldInstruction wait, bool* resumed) {
    co_yield std::move(wait);
    *resumed = true;
}

class GuardThrowingWait final : public engine::CustomYieldInstruction {
public:
    explicit GuardThrowingWait(GuardThrow raise) : raise_(std::move(raise)) {}
    // Fails while the scheduler asks whether to go on waiting, at a moment when the routine's own
    // body is suspended.
    bool keepWaiting() override {
        raise_();
        return true;
    }

private:
    GuardThrow raise_;
};

class GuardThrowingRoutine final : public engine::IRoutine {
public:
    explicit GuardThrowingRoutine(GuardThrow raise) : raise_(std::move(raise)) {}
    bool MoveNext() override {
        // The first call, made by StartCoroutine, sees 0 and returns true; the second, in the next
        // frame, sees 1 and throws.
        if (steps_++ > 0) raise_();
        return true;
    }
    engine::YieldInstruction& Current() override { return current_; }

private:
    GuardThrow raise_;
    int steps_ = 0;
    engine::YieldInstruction current_;
};

class GuardTest : public testing_support::LogFixture {
protected:
    // The FixedUpdate row steps a single frame before its log is checked, so a step of this length
    // has to bring at least one fixed tick by then.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) World::Get().Step(0.05);
    }
};

TEST_F(GuardTest, EveryCallbackSiteOfTheWorldCatchesEverything) {
    struct Site {
        const char* name;
        // Sets up a throw at the site and lets it happen; may step frames.
        std::function<void(const GuardThrow&)> provoke;
        // What must still hold after the failure (the site's own follow-up).
        std::function<void()> after = [] {};
    };
    // Builds the provoke function for one lifecycle method: it adds a component that throws there,
    // then lets trigger bring the method about. Awake and OnEnable already run inside
    // AddComponent, so their rows need no trigger.
    auto lifecycle = [](const char* where, std::function<void(GameObject&)> trigger) {
        // Both are captured by copy, as the returned function runs long after this call has ended.
        return [where, trigger](const GuardThrow& raise) {
            GameObject& go = GameObject::Create(std::string("Throws in ") + where);
            go.AddComponent<ThrowsInSite>(where, raise);
            trigger(go);
        };
    };
    auto nothing = [](GameObject&) {};
    auto frame = [](GameObject&) { Frames(1); };
    // Loads a scene and steps the one frame that completes it. The handle is returned so that a
    // row can check the load after its listener has thrown.
    auto load_scene = [] {
        SceneManager::SetBuildList({{"Level", nullptr, 0}});
        auto op = SceneManager::LoadSceneAsync("Level");
        Frames(1);
        return op;
    };
    const Site sites[] = {
        {"Awake", lifecycle("Awake", nothing)},
        {"OnEnable", lifecycle("OnEnable", nothing)},
        {"Start", lifecycle("Start", frame)},
        {"Update", lifecycle("Update", frame)},
        {"LateUpdate", lifecycle("LateUpdate", frame)},
        {"FixedUpdate", lifecycle("FixedUpdate", frame)},
        {"OnDisable", lifecycle("OnDisable", [](GameObject& go) { go.SetActive(false); })},
        {"OnDestroy",
         lifecycle("OnDestroy", [](GameObject& go) { engine::DestroyImmediate(&go); })},
        {"OnApplicationPause",
         lifecycle("OnApplicationPause",
                   [](GameObject&) { World::Get().SendApplicationPause(true); })},
        {"OnApplicationFocus",
         lifecycle("OnApplicationFocus",
                   [](GameObject&) { World::Get().SendApplicationFocus(false); })},
        {"OnApplicationQuit",
         lifecycle("OnApplicationQuit", [](GameObject&) { World::Get().SendApplicationQuit(); })},
        {"OnTransformParentChanged", lifecycle("OnTransformParentChanged",
                                               [](GameObject& go) {
                                                   // The new parent is what raises the callback, so the
                                                   // throw happens in the middle of SetParent and must
                                                   // not come out of it.
                                                   GameObject& parent = GameObject::Create("New");
                                                   go.transform().SetParent(&parent.transform());
                                               })},
        {"a routine body",
         [](const GuardThrow& raise) {
             GameObject::Create("R").AddComponent<GuardHost>().StartCoroutine(
                 GuardThrowsAfterAFrame(raise));
             Frames(1);
         }},
        {"a hand-written routine",
         [](const GuardThrow& raise) {
             GameObject::Create("R").AddComponent<GuardHost>().StartCoroutine(
                 std::make_shared<GuardThrowingRoutine>(raise));
             Frames(1);
         }},
        {"a WaitUntil predicate",
         [](const GuardThrow& raise) {
             // Static because the routine keeps a pointer to it and may outlast this lambda. It is
             // cleared by hand, since the row runs once for each thrown value.
             static bool resumed;
             resumed = false;
             GameObject::Create("R").AddComponent<GuardHost>().StartCoroutine(
                 GuardWaitsOn(engine::WaitUntil{[raise] {
                                  raise();
                                  // Not reached, as raise throws; it gives the lambda its bool
                                  // return type.
                                  return true;
                              }},
                              &resumed));
             Frames(1);
             EXPECT_FALSE(resumed) << "a failing wait ends its routine";
         }},
        {"a WaitWhile predicate",
         [](const GuardThrow& raise) {
             static bool resumed;
             resumed = false;
             GameObject::Create("R").AddComponent<GuardHost>().StartCoroutine(
                 GuardWaitsOn(engine::WaitWhile{[raise] {
                                  raise();
                                  return false;
                              }},
                              &resumed));
             Frames(1);
             EXPECT_FALSE(resumed);
         }},
        {"a custom wait",
         [](const GuardThrow& raise) {
             static bool resumed;
             resumed = false;
             GameObject::Create("R").AddComponent<GuardHost>().StartCoroutine(
                 GuardWaitsOn(std::shared_ptr<engine::CustomYieldInstruction>(
                                  std::make_shared<GuardThrowingWait>(raise)),
                              &resumed));
             Frames(1);
             // A throw from keepWaiting is no answer to the question: the routine ends and does
             // not resume as if the wait were over.
             EXPECT_FALSE(resumed);
         }},
        {"a scene builder",
         [](const GuardThrow& raise) {
             // The builder fails while the scene is being loaded. The load must still finish, and
             // the row's follow-up expects Level to be the active scene.
             SceneManager::SetBuildList({{"Level", [raise](engine::Scene&) { raise(); }, 0}});
             auto op = SceneManager::LoadSceneAsync("Level");
             Frames(1);
             EXPECT_TRUE(op->isDone());
         },
         [] { EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Level"); }},
        {"a sceneLoaded listener",
         [load_scene](const GuardThrow& raise) {
             // Added before the load starts, so it is in place when the event is raised.
             SceneManager::sceneLoaded().Add(
                 [raise](engine::Scene*, engine::LoadSceneMode) { raise(); });
             auto op = load_scene();
             EXPECT_TRUE(op->isDone()) << "the load completes";
             EXPECT_FLOAT_EQ(op->progress(), 1.0f);
         },
         [] { EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Level"); }},
        {"an activeSceneChanged listener",
         [load_scene](const GuardThrow& raise) {
             // A static local needs no capture, so the counting listener below can use it
             // directly.
             static int loaded;
             loaded = 0;
             SceneManager::activeSceneChanged().Add(
                 [raise](engine::Scene*, engine::Scene*) { raise(); });
             SceneManager::sceneLoaded().Add(
                 [](engine::Scene*, engine::LoadSceneMode) { ++loaded; });
             auto op = load_scene();
             EXPECT_TRUE(op->isDone());
             // An exact 1 also relies on the reset between runs to drop the listener of the run
             // before; with two listeners the count would be 2.
             EXPECT_EQ(loaded, 1) << "sceneLoaded is still raised";
         },
         [] { EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Level"); }},
        {"a sceneUnloaded listener",
         [load_scene](const GuardThrow& raise) {
             SceneManager::sceneUnloaded().Add([raise](engine::Scene*) { raise(); });
             // Level has to be loaded first, as it is the scene whose unloading raises the event
             // once Next replaces it.
             load_scene();
             // load_scene set a build list with Level alone, so the list is set again with Next in
             // it.
             SceneManager::SetBuildList({{"Level", nullptr, 0}, {"Next", nullptr, 0}});
             auto op = SceneManager::LoadSceneAsync("Next");
             Frames(1);
             EXPECT_TRUE(op->isDone());
         },
         [] { EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Next"); }},
    };
    struct Thrown {
        const char* name;
        GuardThrow raise;
        // Text the log entry must contain. An int has no what() to quote, so for a thrown 42 the
        // entry names the type instead.
        const char* logged;
    };
    const Thrown thrown[] = {
        {"a standard exception", [] { throw std::runtime_error("boom"); }, "boom"},
        {"a value of another type", [] { throw 42; }, "int thrown"},
    };
    for (const Site& site : sites) {
        for (const Thrown& value : thrown) {
            SCOPED_TRACE(std::string(site.name) + ", " + value.name);
            // Build lists, listeners and the world are global, so each pair of site and value
            // starts from a reset; otherwise a listener left by one row would also throw in the
            // next.
            engine::StaticReset::ResetAll();
            // The same text is expected at every site, so an entry left from the previous run
            // would satisfy the check below.
            log_->Clear();
            auto& ticker = GameObject::Create("Ticker").AddComponent<GuardTicker>();
            // Some rows load another scene in place of the current one. The ticker must survive
            // that, as it is read afterwards.
            engine::DontDestroyOnLoad(ticker.gameObject());
            Frames(1);
            site.provoke(value.raise);
            site.after();
            EXPECT_TRUE(log_->Contains(engine::LogType::Exception, value.logged));
            // Read only now because provoke steps between none and two frames, depending on the
            // site. Counting from here, one more frame must add exactly one update.
            const int before = ticker.updates;
            Frames(1);
            EXPECT_EQ(ticker.updates, before + 1) << "the next frame still runs";
        }
    }
}

}  // namespace
