/*
 * Steps a world frame by frame and checks what its objects went through: callback order,
 * activation, destruction, handles, clocks, lookup, templates and scene loads. Recorder components
 * write each callback to the journal that g_journal points at, which the fixture sets before a
 * test and clears after it. TakeJournal hands over the entries and empties the list, so an
 * expectation covers only what happened since the last take. Start, ticks, deferred destruction
 * and scene activation happen inside World::Step, so tests call Frames before looking for them.
 */
#include "engine/core/world.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "testing/world_fixture.h"

namespace {

using engine::Component;
using engine::GameObject;
using engine::Ref;
using engine::World;

// Records every callback into a shared journal, so tests can assert exact orders.
std::vector<std::string>* g_journal = nullptr;

class Recorder : public Component {
public:
    // Read at each note. A label set after AddComponent on an active object comes too late for
    // Awake and OnEnable, which are already noted under "r".
    std::string label = "r";

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* what) {
        // The null check lets a recorder that outlives the test body run its callbacks without
        // writing to a journal that is going away.
        if (g_journal != nullptr) g_journal->push_back(label + ":" + what);
    }
};

class WorldTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // The journal belongs to the fixture, and GoogleTest makes a new fixture for each test, so
        // the global has to be pointed at it every time.
        g_journal = &journal_;
    }
    void TearDown() override {
        // Cleared before the base class tears down, so callbacks that may still run there are not
        // recorded.
        g_journal = nullptr;
        LogFixture::TearDown();
    }
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) World::Get().Step(dt);
    }
    // The exchange leaves an empty vector behind. Calling it without using the result is how tests
    // throw away setup noise.
    std::vector<std::string> TakeJournal() { return std::exchange(journal_, {}); }
    std::vector<std::string> journal_;
};

TEST_F(WorldTest, LifecycleOrderOfAComponent) {
    GameObject& go = GameObject::Create("A");
    go.AddComponent<Recorder>();
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("r:Awake", "r:OnEnable"));
    // Start is not part of AddComponent: it comes with the first frame, ahead of that frame's
    // Update.
    Frames(1);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("r:Start", "r:Update", "r:LateUpdate"));
    go.SetActive(false);
    // Switching off and on again repeats OnDisable and OnEnable, but neither Awake nor Start,
    // which run once per component.
    go.SetActive(true);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("r:OnDisable", "r:OnEnable"));
    engine::Destroy(go);
    EXPECT_TRUE(TakeJournal().empty()) << "destruction waits for the end of the frame";
    Frames(1);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("r:OnDisable", "r:OnDestroy"))
        << "a destroyed object gets no more ticks";
}

TEST_F(WorldTest, InactiveObjectDefersAwakeUntilActivated) {
    GameObject& go = GameObject::Create("A");
    go.SetActive(false);
    // On an inactive object AddComponent stays silent, and the two frames after it bring no ticks
    // either.
    go.AddComponent<Recorder>();
    Frames(2);
    EXPECT_TRUE(TakeJournal().empty());
    go.SetActive(true);
    Frames(1);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("r:Awake", "r:OnEnable", "r:Start", "r:Update",
                                                    "r:LateUpdate"));
}

TEST_F(WorldTest, DisablingTheComponentOnlyBalancesEnable) {
    GameObject& go = GameObject::Create("A");
    auto& r = go.AddComponent<Recorder>();
    TakeJournal();
    r.set_enabled(false);
    // Setting the same value again must do nothing, so a single OnDisable is expected for the two
    // calls. The frame that follows adds no Update, as the component is off.
    r.set_enabled(false);
    Frames(1);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("r:OnDisable"));
    r.set_enabled(true);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("r:OnEnable"));
}

TEST_F(WorldTest, ChildActivityFollowsParent) {
    GameObject& parent = GameObject::Create("P");
    GameObject& child = GameObject::Create("C", parent.transform());
    auto& r = child.AddComponent<Recorder>();
    r.label = "child";
    TakeJournal();
    parent.SetActive(false);
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    // The child is already inactive through its parent, so this changes only its own flag and
    // fires no callback. The flag then keeps the child inactive when the parent comes back, and
    // only the last SetActive brings the one OnEnable.
    child.SetActive(false);
    parent.SetActive(true);
    EXPECT_FALSE(child.activeInHierarchy());
    child.SetActive(true);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("child:OnDisable", "child:OnEnable"));
}

TEST_F(WorldTest, HandlesReadNullAfterDestroyAndAfterSlotReuse) {
    GameObject& go = GameObject::Create("A");
    Ref<GameObject> object = go;
    Ref<Recorder> component = go.AddComponent<Recorder>();
    // Destroy only marks the object: until the frame ends the handle still works and IsDestroying
    // reports the mark.
    engine::Destroy(go);
    EXPECT_TRUE(object) << "still there until the end of the frame";
    EXPECT_TRUE(object->IsDestroying());
    Frames(1);
    EXPECT_FALSE(object);
    EXPECT_FALSE(component);
    // New objects reuse the freed slots; the old handles must not see them.
    GameObject& again = GameObject::Create("B");
    // Gives the component slot a new owner too, so both old handles are tested against reuse and
    // not just against an empty slot.
    again.AddComponent<Recorder>();
    EXPECT_FALSE(object);
    EXPECT_FALSE(component);
    EXPECT_EQ(GameObject::Find("B"), &again);
}

TEST_F(WorldTest, DestroyImmediateNullsAtOnce) {
    GameObject& go = GameObject::Create("A");
    Ref<GameObject> object = go;
    // No frame is stepped here: unlike Destroy, this must make the handle null before it returns.
    // The reference go is dead from here on.
    engine::DestroyImmediate(&go);
    EXPECT_FALSE(object);
}

// Destroys another object and itself from inside its own frame tick.
class Destroyer : public Component {
public:
    Ref<GameObject> victim;

protected:
    void Update() override {
        engine::Destroy(victim.get());
        // Destroying its own object does not end the tick. The next line still writes to this
        // component, which works only because the destruction waits for the end of the frame.
        engine::Destroy(gameObject());
        destroyed_during_tick = static_cast<bool>(victim);
    }

public:
    bool destroyed_during_tick = false;
};

TEST_F(WorldTest, DestructionInsideCallbacksIsDeferredToFrameEnd) {
    GameObject& victim = GameObject::Create("Victim");
    auto& recorder = victim.AddComponent<Recorder>();
    recorder.label = "victim";
    GameObject& killer = GameObject::Create("Killer");
    auto& d = killer.AddComponent<Destroyer>();
    d.victim = victim;
    Ref<Destroyer> destroyer = d;
    TakeJournal();
    Frames(1);
    // The handle is needed here because the reference d is no longer valid after the frame. Its
    // being null shows that the killer went as well as the victim.
    EXPECT_FALSE(destroyer);
    EXPECT_EQ(GameObject::Find("Victim"), nullptr);
    const auto journal = TakeJournal();
    // Only the last entry is compared, so the test does not settle whether the victim still ticks
    // in the frame that destroys it.
    EXPECT_EQ(journal.back(), "victim:OnDestroy");
}

TEST_F(WorldTest, DestroyWithDelayUsesGameTime) {
    GameObject& go = GameObject::Create("A");
    Ref<GameObject> object = go;
    engine::Destroy(go, 0.5f);
    // 29 frames of 1/60 s make about 0.483 s, just short of the delay. The thirtieth brings the
    // clock to 0.5 s.
    Frames(29, 1.0 / 60);
    EXPECT_TRUE(object);
    Frames(1, 1.0 / 60);
    EXPECT_FALSE(object) << "gone at the end of the frame that reaches 0.5 s";
}

TEST_F(WorldTest, FindByNameAndPath) {
    GameObject& a = GameObject::Create("A");
    GameObject& b = GameObject::Create("B", a.transform());
    GameObject& c = GameObject::Create("C", b.transform());
    EXPECT_EQ(GameObject::FindByPath("A/B/C"), &c);
    EXPECT_EQ(GameObject::FindByPath("A/B"), &b);
    EXPECT_EQ(GameObject::FindByPath("A/X"), nullptr);
    EXPECT_EQ(c.GetPath(), "A/B/C");
    // C keeps its own active flag but becomes inactive through B, and that is enough for Find to
    // pass over it.
    b.SetActive(false);
    EXPECT_EQ(GameObject::Find("C"), nullptr) << "Find skips inactive objects";
    EXPECT_EQ(GameObject::FindByPath("A/B/C"), &c) << "paths reach inactive ones";
}

TEST_F(WorldTest, SiblingOrderAndReparenting) {
    GameObject& root = GameObject::Create("Root");
    GameObject& first = GameObject::Create("First", root.transform());
    GameObject& second = GameObject::Create("Second", root.transform());
    // Second moves to index 0 and pushes First to index 1.
    second.transform().SetAsFirstSibling();
    EXPECT_EQ(root.transform().GetChild(0), &second.transform());
    EXPECT_EQ(first.transform().GetSiblingIndex(), 1);
    first.transform().localPosition = {1, 2, 3};
    root.transform().localPosition = {10, 0, 0};
    // With true as the second argument the world position is kept: the parent at {10, 0, 0} plus
    // the local {1, 2, 3} gives {11, 2, 3}, which First must still report as a root.
    first.transform().SetParent(nullptr, true);
    EXPECT_EQ(first.transform().position(), (engine::Vector3{11, 2, 3}));
    EXPECT_EQ(root.transform().childCount(), 1);
    // Second is a child of Root, so this would close a loop in the hierarchy. The call must be
    // refused, leaving Root without a parent.
    root.transform().SetParent(&second.transform());
    EXPECT_EQ(root.transform().parent(), nullptr) << "an object cannot go under its own child";
}

TEST_F(WorldTest, ScaledAndUnscaledClocks) {
    engine::Time::set_timeScale(0.5f);
    // Ten frames of 0.1 s make 1.0 s unscaled. At half speed each frame counts as 0.05 s, which
    // adds up to 0.5 s of game time.
    Frames(10, 0.1);
    EXPECT_FLOAT_EQ(engine::Time::time(), 0.5f);
    EXPECT_FLOAT_EQ(engine::Time::unscaledTime(), 1.0f);
    EXPECT_FLOAT_EQ(engine::Time::deltaTime(), 0.05f);
    EXPECT_EQ(engine::Time::frameCount(), 10);
}

class FixedCounter : public Component {
public:
    int fixed = 0;

protected:
    void FixedUpdate() override { ++fixed; }
};

TEST_F(WorldTest, FixedStepsFollowScaledTime) {
    auto& counter = GameObject::Create("F").AddComponent<FixedCounter>();
    engine::Time::set_fixedDeltaTime(0.02f);
    Frames(1, 0.001);  // Start happens on the first frame
    counter.fixed = 0;
    // A 0.05 s frame holds two and a half fixed steps. The total of 25 is reached only if the
    // unused half carries over to the next frame; dropping it would give 20.
    Frames(10, 0.05);  // 0.5 s of game time: 25 fixed steps
    EXPECT_EQ(counter.fixed, 25);
}

TEST_F(WorldTest, PersistentObjectsSurviveASingleLoad) {
    engine::SceneManager::SetBuildList(
        {{"One", [](engine::Scene&) { GameObject::Create("InOne"); }, 1},
         {"Two", [](engine::Scene&) { GameObject::Create("InTwo"); }, 1}});
    engine::SceneManager::LoadSceneAsync("One");
    Frames(2);
    // Created while One is the active scene, so without the next call it would go when Two
    // replaces it.
    GameObject& keeper = GameObject::Create("Keeper");
    engine::DontDestroyOnLoad(keeper);
    Ref<GameObject> in_one = GameObject::Find("InOne");
    ASSERT_TRUE(in_one);
    engine::SceneManager::LoadSceneAsync("Two");
    Frames(2);
    EXPECT_FALSE(in_one);
    EXPECT_NE(GameObject::Find("Keeper"), nullptr);
    EXPECT_NE(GameObject::Find("InTwo"), nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "Two");
}

}  // namespace

namespace {

// Looks up a child in Awake, as agents built from templates do.
class NeedsChild : public engine::Component {
public:
    bool saw_child = false;

protected:
    // The result depends on when Awake runs: it is false if the component wakes before its object
    // has been given the child.
    void Awake() override { saw_child = transform().Find("Child") != nullptr; }
};

TEST_F(WorldTest, TemplatesWakeOnlyOnceBuilt) {
    engine::Templates::Register("Widgets/Panel", engine::TransformKind::Rect, [](GameObject& root) {
        // Added before the child exists, on purpose. If Awake ran right here, saw_child would stay
        // false and the test would fail.
        root.AddComponent<NeedsChild>();
        GameObject& child =
            GameObject::Create("Child", root.transform(), engine::TransformKind::Rect);
        // Switched off before the recorder is added, so neither building the template nor copying
        // it may wake the recorder.
        child.SetActive(false);
        child.AddComponent<Recorder>().label = "hidden";
    });
    auto t = engine::Templates::Load("Widgets/Panel");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(engine::Templates::Load("Widgets/Missing"), nullptr);
    GameObject& parent = GameObject::Create("Canvas", engine::TransformKind::Rect);
    // The copy takes its name from the last part of the template's path, "Panel" for
    // "Widgets/Panel", and is placed under the given parent.
    GameObject& copy = engine::Instantiate(*t, &parent.transform());
    EXPECT_EQ(copy.name(), "Panel");
    EXPECT_EQ(copy.transform().parent(), &parent.transform());
    EXPECT_TRUE(copy.GetComponent<NeedsChild>()->saw_child);
    EXPECT_TRUE(TakeJournal().empty()) << "an inactive child of the template does not wake";
    GameObject& second = engine::Instantiate(*t);
    EXPECT_NE(&second, &copy) << "each instance is a fresh copy";
}

TEST_F(WorldTest, SceneObjectsWakeAfterTheSceneIsBuilt) {
    engine::SceneManager::SetBuildList({{"S",
                                         [](engine::Scene&) {
                                             GameObject& root = GameObject::Create("Root");
                                             // Same order as in the template test: the component
                                             // comes first and its child second, so waking must
                                             // wait until the builder has returned.
                                             root.AddComponent<NeedsChild>();
                                             GameObject::Create("Child", root.transform());
                                         },
                                         0}});
    engine::SceneManager::LoadSceneAsync("S");
    Frames(1);
    GameObject* root = GameObject::Find("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->GetComponent<NeedsChild>()->saw_child);
}

TEST_F(WorldTest, HeldActivationAndMissingScene) {
    // The last field spreads the load over frames. With 4, each frame adds 0.9 / 4 = 0.225 to the
    // progress.
    engine::SceneManager::SetBuildList({{"Menu", nullptr, 1}, {"Level", nullptr, 4}});
    EXPECT_EQ(engine::SceneManager::LoadSceneAsync("Nowhere"), nullptr);
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "Nowhere"));
    // The list has two entries, so index 7 is out of range and yields null, just as an unknown
    // name does.
    EXPECT_EQ(engine::SceneManager::LoadSceneAsync(7), nullptr);
    auto op = engine::SceneManager::LoadSceneAsync("Level");
    ASSERT_NE(op, nullptr);
    // Must be set before the frames below, or the scene would activate as soon as its load is
    // complete.
    op->allowSceneActivation = false;
    std::vector<float> progress;
    // Four frames bring the progress to 0.9. The other two show that it stays there, and the scene
    // stays inactive, for as long as activation is held back.
    for (int i = 0; i < 6; ++i) {
        Frames(1);
        progress.push_back(op->progress());
    }
    EXPECT_THAT(progress, testing::Pointwise(testing::FloatNear(1e-6f),
                                             {0.225f, 0.45f, 0.675f, 0.9f, 0.9f, 0.9f}));
    EXPECT_FALSE(op->isDone());
    EXPECT_NE(engine::SceneManager::GetActiveScene()->name(), "Level");
    std::vector<std::string> changes;
    engine::SceneManager::activeSceneChanged().Add(
        [&changes](engine::Scene*, engine::Scene* now) { changes.push_back(now->name()); });
    // The loading is already done, so a single frame is enough to activate the scene, finish the
    // operation and raise the change event once.
    op->allowSceneActivation = true;
    Frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "Level");
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->buildIndex(), 1);
    EXPECT_THAT(changes, testing::ElementsAre("Level"));
}

}  // namespace

namespace {

// Creates a persistent helper object while it wakes, as framework agents do.
class MakesAHelperOnAwake : public engine::Component {
protected:
    // Helper is created without a parent, which DontDestroyOnLoad requires, since it turns down
    // child objects.
    void Awake() override { engine::DontDestroyOnLoad(GameObject::Create("Helper")); }
};

TEST_F(WorldTest, ObjectsCreatedWhileASceneWakesLandInThatScene) {
    engine::SceneManager::SetBuildList(
        {{"First", nullptr, 0},
         {"Second",
          [](engine::Scene&) { GameObject::Create("Waker").AddComponent<MakesAHelperOnAwake>(); },
          0}});
    engine::SceneManager::LoadSceneAsync("First");
    Frames(1);
    engine::SceneManager::LoadSceneAsync("Second");
    // In this frame Second takes over from First, and Waker's Awake creates Helper in the middle
    // of the switch. Both must still be found afterwards, so neither may be swept away with First.
    Frames(1);
    EXPECT_NE(GameObject::Find("Helper"), nullptr);
    EXPECT_NE(GameObject::Find("Waker"), nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "Second");
}

}  // namespace
