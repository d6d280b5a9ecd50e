// Lifecycle faults: the first frame's order, activation changed from inside activation callbacks,
// DestroyImmediate re-entered from callbacks, persistence of child objects.

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace {

using engine::GameObject;
using engine::Ref;
using engine::World;

// A global rather than a member because the tests read it after the hooks are gone. A test that
// compares it sets it to 0 first, just before the step it measures.
int g_destroy_calls = 0;  // OnDestroy calls of LifeHook components

// A component whose callbacks run what the test gives it (each at most once) and keep count.
class LifeHook : public engine::Component {
public:
    using Call = std::function<void(LifeHook&)>;
    // An empty entry means the callback does nothing beyond counting and noting. Being an
    // aggregate, it lets a table row write {} for a hook without behaviour.
    struct Calls {
        Call awake, on_enable, on_disable, on_destroy;
    };
    // The callbacks are taken by value, so a hook uses up its own copy and the const table rows
    // stay intact. The journal is borrowed: it must outlive the component, and null turns notes
    // off.
    explicit LifeHook(Calls calls = {}, std::vector<std::string>* journal = nullptr)
        : calls_(std::move(calls)), journal_(journal) {}

    int enables = 0, disables = 0, updates = 0;

protected:
    void Awake() override { Run(calls_.awake, "Awake"); }
    void OnEnable() override {
        // Counted before the callback runs, because the callback may hide the object again. The
        // OnDisable nested in it then finds this enable already counted, and enables - disables
        // comes out right.
        ++enables;
        Run(calls_.on_enable, "OnEnable");
    }
    void OnDisable() override {
        ++disables;
        Run(calls_.on_disable, "OnDisable");
    }
    void OnDestroy() override {
        // Counted ahead of the callback, so a second OnDestroy caused by a nested destroy would
        // show up as an extra call.
        ++g_destroy_calls;
        // Not once only: a destroy that re-enters must not call it again.
        Note("OnDestroy");
        if (calls_.on_destroy) calls_.on_destroy(*this);
    }
    void Start() override { Note("Start"); }
    void Update() override {
        ++updates;
        Note("Update");
    }
    void FixedUpdate() override { Note("FixedUpdate"); }

private:
    void Run(Call& call, const char* what) {
        Note(what);
        // The exchange empties the stored callback before calling it, and the temporary keeps the
        // function alive while it runs. A callback that triggers the same event again therefore
        // finds nothing to run, and cannot recurse without end.
        if (call) std::exchange(call, nullptr)(*this);
    }
    void Note(const char* what) {
        // Entries read like "A:Start". The name comes from the game object, so the object must
        // still be reachable in every callback that notes, OnDestroy included.
        if (journal_ != nullptr) journal_->push_back(gameObject().name() + ":" + what);
    }
    Calls calls_;
    std::vector<std::string>* journal_;
};

// Calls with one callback set.
LifeHook::Calls AwakeDoes(LifeHook::Call call) {
    LifeHook::Calls calls;
    calls.awake = std::move(call);
    return calls;
}
LifeHook::Calls EnableDoes(LifeHook::Call call) {
    LifeHook::Calls calls;
    calls.on_enable = std::move(call);
    return calls;
}
LifeHook::Calls DisableDoes(LifeHook::Call call) {
    LifeHook::Calls calls;
    calls.on_disable = std::move(call);
    return calls;
}
LifeHook::Calls DestroyDoes(LifeHook::Call call) {
    LifeHook::Calls calls;
    calls.on_destroy = std::move(call);
    return calls;
}

class LifecycleTest : public testing_support::LogFixture {
protected:
    // Steps the world n times by dt seconds each. Start, ticks, deferred destruction and scene
    // activation are only seen after such a step.
    static void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) World::Get().Step(dt);
    }
};

// ---- The first frame ---------------------------------------------------------------------------

TEST_F(LifecycleTest, StartComesBeforeTheFirstFrameFixedSteps) {
    struct Row {
        const char* name;
        std::function<void(std::vector<std::string>*)> create;
        std::vector<std::string> expected;
    };
    // One frame of 0.05 s with a fixed step of 0.02 s holds two fixed steps (0.04 s) and leaves
    // 0.01 s over. Start must come ahead of both, and Update after them.
    const std::vector<std::string> ticks = {"A:Start", "A:FixedUpdate", "A:FixedUpdate",
                                            "A:Update"};
    // In the scene row the object is first built inside the measured frame, so its Awake and
    // OnEnable land in the journal as well.
    std::vector<std::string> woken_and_ticks = {"A:Awake", "A:OnEnable"};
    woken_and_ticks.insert(woken_and_ticks.end(), ticks.begin(), ticks.end());
    const Row rows[] = {
        {"created before the frame",
         [](std::vector<std::string>* journal) {
             GameObject::Create("A").AddComponent<LifeHook>(LifeHook::Calls{}, journal);
         },
         ticks},
        {"made by a scene that activates in the frame",
         [](std::vector<std::string>* journal) {
             engine::SceneManager::SetBuildList(
                 {{"S",
                   [journal](engine::Scene&) {
                       GameObject::Create("A").AddComponent<LifeHook>(LifeHook::Calls{}, journal);
                   },
                   0}});
             // This only requests the load. The builder runs during the next Step, which is after
             // the journal has been cleared.
             engine::SceneManager::LoadSceneAsync("S");
         },
         woken_and_ticks},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from reset statics. The fixed step is set after the reset, so the row
        // does not depend on what the reset leaves there.
        engine::StaticReset::ResetAll();
        engine::Time::set_fixedDeltaTime(0.02f);
        std::vector<std::string> journal;
        row.create(&journal);
        // Drops the Awake and OnEnable that AddComponent already ran in the first row. In the
        // second row there is nothing to drop yet.
        journal.clear();
        Frames(1, 0.05);  // two fixed steps
        EXPECT_EQ(journal, row.expected);
    }
}

TEST_F(LifecycleTest, AComponentAddedDuringAFixedStepStartsBeforeTheNextTick) {
    std::vector<std::string> journal;
    engine::Time::set_fixedDeltaTime(0.02f);
    struct Adder : engine::Component {
        std::vector<std::string>* journal = nullptr;
        void FixedUpdate() override {
            // The frame has two fixed steps, so without the flag a second B would be created in
            // the second one.
            if (!added) GameObject::Create("B").AddComponent<LifeHook>(LifeHook::Calls{}, journal);
            added = true;
        }
        bool added = false;
    };
    // Setting the journal after AddComponent is early enough, since it is first read in
    // FixedUpdate, which needs a Step.
    GameObject::Create("A").AddComponent<Adder>().journal = &journal;
    // The first of the two fixed steps creates B, and B must get its Start before the second. That
    // second step is the single B:FixedUpdate expected, followed by the Update of the same frame.
    Frames(1, 0.05);
    EXPECT_THAT(journal, testing::ElementsAre("B:Awake", "B:OnEnable", "B:Start", "B:FixedUpdate",
                                              "B:Update"));
}

// ---- Activation changed inside activation callbacks
// ----------------------------------------------

// activeInHierarchy is the AND of activeSelf up the chain, each component's OnEnable and
// OnDisable balance to its state, and nothing inactive ticks.
void ExpectConsistent(GameObject& go) {
    SCOPED_TRACE(go.GetPath());
    const engine::Transform* parent = go.transform().parent();
    // Worked out from the object's own flag and its parent's state. Called on a root, the walk
    // goes top down, so the parent's state has been checked before its children rely on it.
    const bool expected =
        go.activeSelf() && (parent == nullptr || parent->gameObject().activeInHierarchy());
    EXPECT_EQ(go.activeInHierarchy(), expected);
    for (LifeHook* hook : go.GetComponents<LifeHook>()) {
        // A hook enabled twice and disabled once gives 1 and must be active; one of each gives 0
        // and must not be.
        EXPECT_EQ(hook->enables - hook->disables, hook->isActiveAndEnabled() ? 1 : 0);
        // updates counts from creation, so this only suits objects that have never gone through a
        // frame while active. Keep that in mind before calling this helper from a test that ticks
        // an object and then hides it.
        if (!go.activeInHierarchy()) {
            EXPECT_EQ(hook->updates, 0);
        }
    }
    for (int i = 0; i < go.transform().childCount(); ++i)
        ExpectConsistent(go.transform().GetChild(i)->gameObject());
}

TEST_F(LifecycleTest, ActivationChangedInsideItsCallbacksEndsConsistent) {
    // The panel and child callbacks go to the hooks on those two objects. panel_active_after is
    // the state expected once the outermost SetActive has returned, with the nested change having
    // the last word.
    struct Row {
        const char* name;
        bool start_active;  // the panel's state before the outermost SetActive
        LifeHook::Calls panel, child;
        bool panel_active_after;
    };
    auto hide_self = [](LifeHook& h) { h.gameObject().SetActive(false); };
    auto show_self = [](LifeHook& h) { h.gameObject().SetActive(true); };
    // The parent lambdas follow transform().parent() without a null check, so they belong on the
    // child's hook only.
    auto hide_parent = [](LifeHook& h) { h.transform().parent()->gameObject().SetActive(false); };
    auto show_parent = [](LifeHook& h) { h.transform().parent()->gameObject().SetActive(true); };
    const Row rows[] = {
        {"a panel hides itself in OnEnable", false, EnableDoes(hide_self), {}, false},
        {"a child hides its parent in OnEnable", false, {}, EnableDoes(hide_parent), false},
        {"a panel shows itself again in OnDisable", true, DisableDoes(show_self), {}, true},
        {"a child shows its parent again in OnDisable", true, {}, DisableDoes(show_parent), true},
        {"a panel hides itself in Awake", false, AwakeDoes(hide_self), {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::StaticReset::ResetAll();
        GameObject& panel = GameObject::Create("Panel");
        // The state is set before the hook is added. On an inactive panel Awake and OnEnable wait
        // for the SetActive under test; on an active one they run at once, leaving only the
        // OnDisable callback for later.
        panel.SetActive(row.start_active);
        panel.AddComponent<LifeHook>(row.panel);
        GameObject& child = GameObject::Create("Child", panel.transform());
        child.AddComponent<LifeHook>(row.child);
        // Grandchild and Sibling have no callbacks of their own. They show whether the rest of the
        // tree still follows when the walk over it is interrupted: one lies below the child, the
        // other comes after it.
        GameObject::Create("Grandchild", child.transform()).AddComponent<LifeHook>();
        GameObject& sibling = GameObject::Create("Sibling", panel.transform());
        sibling.AddComponent<LifeHook>();

        // The outermost change, during which the row's callback reverses it. For a panel that
        // shows itself again in OnDisable, the counts go from one enable to two enables and one
        // disable, so it ends active.
        panel.SetActive(!row.start_active);
        EXPECT_EQ(panel.activeInHierarchy(), row.panel_active_after);
        ExpectConsistent(panel);
        Frames(2);
        ExpectConsistent(panel);
        // Back and forth once more: still consistent, and everything follows the panel.
        panel.SetActive(!panel.activeSelf());
        // Returns the panel to the state it had before the two flips. The row's callback was used
        // up by the first change, so nothing interferes this time, and no frame runs in between
        // that could raise updates.
        panel.SetActive(!panel.activeSelf());
        ExpectConsistent(panel);
    }
}

// ---- DestroyImmediate re-entered
// -----------------------------------------------------------------

TEST_F(LifecycleTest, DestroyImmediateFromInsideCallbacksIsSafe) {
    // Raw pointers for starting the action only. They may dangle once it has run, so the later
    // checks go through Ref handles.
    struct Built {
        GameObject* parent;
        GameObject* child;
    };
    auto destroy_own_object = [](LifeHook& h) { engine::DestroyImmediate(&h.gameObject()); };
    auto destroy_itself = [](LifeHook& h) { engine::DestroyImmediate(&h); };
    auto destroy_parent = [](LifeHook& h) {
        engine::DestroyImmediate(&h.transform().parent()->gameObject());
    };
    struct Row {
        const char* name;
        LifeHook::Calls parent, child;
        std::function<void(Built&)> act;
        bool parent_gone, child_gone;
        // Parent and child carry one hook each: 2 when the whole tree goes, 1 when only the child
        // goes or when a hook destroys just itself.
        int destroy_calls;  // one per component that goes
    };
    const Row rows[] = {
        {"its own OnDestroy",
         DestroyDoes(destroy_own_object),
         {},
         [](Built& b) { engine::DestroyImmediate(b.parent); },
         true,
         true,
         2},
        {"its own OnDestroy, at the end of the frame",
         DestroyDoes(destroy_own_object),
         {},
         [](Built& b) { engine::Destroy(b.parent); },
         true,
         true,
         2},
        {"a child's OnDestroy on its parent",
         {},
         DestroyDoes(destroy_parent),
         [](Built& b) { engine::DestroyImmediate(b.parent); },
         true,
         true,
         2},
        {"a child destroyed alone destroys its parent",
         {},
         DestroyDoes(destroy_parent),
         [](Built& b) { engine::DestroyImmediate(b.child); },
         true,
         true,
         2},
        {"OnDisable during SetActive(false)",
         DisableDoes(destroy_own_object),
         {},
         [](Built& b) { b.parent->SetActive(false); },
         true,
         true,
         2},
        {"a child's OnDisable during its parent's SetActive(false)",
         {},
         DisableDoes(destroy_own_object),
         [](Built& b) { b.parent->SetActive(false); },
         false,
         true,
         1},
        {"a child's OnDisable on its parent during SetActive(false)",
         {},
         DisableDoes(destroy_parent),
         [](Built& b) { b.parent->SetActive(false); },
         true,
         true,
         2},
        {"a component destroying itself in OnDisable",
         DisableDoes(destroy_itself),
         {},
         [](Built& b) { b.parent->SetActive(false); },
         false,
         false,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::StaticReset::ResetAll();
        Built b{};
        b.parent = &GameObject::Create("Parent");
        Ref<LifeHook> parent_hook = b.parent->AddComponent<LifeHook>(row.parent);
        b.child = &GameObject::Create("Child", b.parent->transform());
        Ref<LifeHook> child_hook = b.child->AddComponent<LifeHook>(row.child);
        // These handles are taken while both objects exist, and turn false once their object is
        // destroyed.
        Ref<GameObject> parent = *b.parent, child = *b.child;
        Frames(1);
        // Cleared after the setup frame, so the count covers just the action and the frame that
        // follows it.
        g_destroy_calls = 0;
        row.act(b);
        // The row that uses Destroy needs this frame, because its object goes at the frame's end.
        // For the other rows it shows that a frame can run right after the destruction.
        Frames(1);
        EXPECT_EQ(g_destroy_calls, row.destroy_calls) << "OnDestroy once per component";
        EXPECT_EQ(!parent, row.parent_gone);
        EXPECT_EQ(!child, row.child_gone);
        if (row.child_gone) {
            EXPECT_FALSE(child_hook);
        }
        if (row.parent_gone) {
            EXPECT_FALSE(parent_hook);
        }
        Frames(1);  // the frame after still runs
        EXPECT_EQ(log_->Count(engine::LogType::Error, ""), 0u);
    }
}

TEST_F(LifecycleTest, DestroyImmediateInsideAWalkLeavesHandlesNullWhenTheWalkReturns) {
    GameObject& go = GameObject::Create("A");
    go.AddComponent<LifeHook>(
        DisableDoes([](LifeHook& h) { engine::DestroyImmediate(&h.gameObject()); }));
    Ref<GameObject> handle = go;
    // OnDisable runs inside this call and destroys the object while its activation is still
    // changing. The reference go must not be used afterwards, so the check reads the handle.
    go.SetActive(false);
    EXPECT_FALSE(handle) << "gone when the outermost SetActive returns";
}

TEST_F(LifecycleTest, DestroyImmediateFromAwakeDuringAddComponent) {
    struct Row {
        const char* name;
        LifeHook::Call awake;
        bool object_gone;
    };
    const Row rows[] = {
        {"the object", [](LifeHook& h) { engine::DestroyImmediate(&h.gameObject()); }, true},
        {"the component itself", [](LifeHook& h) { engine::DestroyImmediate(&h); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::StaticReset::ResetAll();
        // The object is active, so AddComponent runs Awake, and with it the destroy, before it
        // returns.
        GameObject& go = GameObject::Create("A");
        Ref<GameObject> object = go;
        // The returned reference still points at memory that lives to the end of the frame.
        Ref<LifeHook> hook = go.AddComponent<LifeHook>(AwakeDoes(row.awake));
        EXPECT_FALSE(hook);
        EXPECT_EQ(!object, row.object_gone);
        // Runs past the end of the frame, up to which the destroyed component's memory was kept.
        // The handles must give the same answers afterwards, and in the second row the object
        // itself must live on.
        Frames(2);
        EXPECT_FALSE(hook);
        EXPECT_EQ(!object, row.object_gone);
    }
}

// ---- Persistence
// ---------------------------------------------------------------------------------

TEST_F(LifecycleTest, OnlyRootObjectsBecomePersistent) {
    // With a null builder the scene adds no objects, and with 0 as the last field one frame is
    // enough to make it active.
    engine::SceneManager::SetBuildList({{"Menu", nullptr, 0}, {"Level", nullptr, 0}});
    engine::SceneManager::LoadSceneAsync("Menu");
    Frames(1);
    GameObject& root = GameObject::Create("Root");
    GameObject& child = GameObject::Create("Store", root.transform());
    GameObject::Create("Sibling", root.transform());
    Ref<GameObject> root_handle = root;
    // The child is not a root, so the call only warns, naming it by its full path. Neither the
    // child nor Root is moved to the persistent scene.
    engine::DontDestroyOnLoad(child);
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "Root/Store"));
    EXPECT_EQ(root.scene()->name(), "Menu") << "the root stays where it was";
    GameObject& keeper = GameObject::Create("Keeper");
    engine::DontDestroyOnLoad(keeper);
    EXPECT_EQ(keeper.scene()->name(), "DontDestroyOnLoad");

    engine::SceneManager::LoadSceneAsync("Level");
    // Level replaces Menu in this frame, taking Root and everything below it along. Keeper was a
    // root when it was marked, so it stays.
    Frames(1);
    EXPECT_FALSE(root_handle) << "the child's root went with its scene";
    EXPECT_NE(GameObject::Find("Keeper"), nullptr);
}

}  // namespace
