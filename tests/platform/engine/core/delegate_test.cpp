/*
 * Checks how engine delegates compare, call and expire. The first tests use free functions, plain
 * objects and lambdas. The rest bind methods of a component that subscribes to the static
 * scene-change event when it awakes and never leaves it, then destroy that component and watch the
 * delegate. A destroyed target must be skipped, must still compare equal to its own delegates and
 * must never equal a new object's.
 */
#include "engine/core/delegate.h"

#include <gtest/gtest.h>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace {

int Twice(int x) { return 2 * x; }
int Thrice(int x) { return 3 * x; }

// Its two methods have the same signature, so a delegate can differ by the method alone while the
// object stays the same.
struct Counter {
    int Add(int x) { return value += x; }
    int Sub(int x) { return value -= x; }
    int value = 0;
};

using IntDelegate = engine::Delegate<int(int)>;

TEST(Delegate, IdentityFollowsTargetAndFunction) {
    Counter a, b;
    auto lambda = [](int x) { return x; };
    // Made once and then copied in the rows below. Copies share one identity, while each delegate
    // built afresh from the lambda gets its own, as a lambda has no address or operator to compare
    // by.
    const IntDelegate lambda_delegate(lambda);
    struct Row {
        const char* name;
        IntDelegate left, right;
        bool equal;
    };
    const Row rows[] = {
        {"same free function", IntDelegate(&Twice), IntDelegate(&Twice), true},
        {"other free function", IntDelegate(&Twice), IntDelegate(&Thrice), false},
        {"same object and method", IntDelegate(&a, &Counter::Add), IntDelegate(&a, &Counter::Add),
         true},
        {"same object, other method", IntDelegate(&a, &Counter::Add),
         IntDelegate(&a, &Counter::Sub), false},
        {"other object, same method", IntDelegate(&a, &Counter::Add),
         IntDelegate(&b, &Counter::Add), false},
        {"copy of a lambda delegate", lambda_delegate, IntDelegate(lambda_delegate), true},
        {"two delegates of one lambda", IntDelegate(lambda), IntDelegate(lambda), false},
        {"empty and empty", IntDelegate(), IntDelegate(), true},
        {"empty and function", IntDelegate(), IntDelegate(&Twice), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.left == row.right, row.equal);
    }
}

TEST(Delegate, CallsItsTarget) {
    Counter c;
    IntDelegate add(&c, &Counter::Add);
    add(5);
    add(2);
    // The delegate works on c itself and not on a copy: 0 + 5 = 5, then 5 + 2 = 7.
    EXPECT_EQ(c.value, 7);
    EXPECT_EQ(IntDelegate(&Thrice)(4), 12);
    // A delegate without a target converts to false, so callers can test it before the call.
    EXPECT_FALSE(static_cast<bool>(IntDelegate()));
}

// ---- member delegates of engine objects ------------------------------------------------------

// Counts its calls in a static: the test reads it after the subscriber is gone.
class Subscriber : public engine::Component {
public:
    static inline int calls = 0;
    void OnActiveSceneChanged(engine::Scene*, engine::Scene*) { ++calls; }
    int Value(int x) const { return x + 1; }

protected:
    void Awake() override {
        // Subscribes and never unsubscribes: the fault this guards against.
        engine::SceneManager::activeSceneChanged() +=
            engine::Delegate<void(engine::Scene*, engine::Scene*)>(
                this, &Subscriber::OnActiveSceneChanged);
    }
};

class MemberDelegateTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // The counter is static and outlives each world, so calls from an earlier test would
        // otherwise be added in.
        Subscriber::calls = 0;
    }
    static void Frame() { engine::World::Get().Step(1.0 / 60); }
};

// Two subscribers join the event and one is destroyed. Its entry stays in the list, so the size is
// still 2, but invoking the event raises the counter only to 1.
TEST_F(MemberDelegateTest, ADestroyedSubscriberIsSkippedNotCalled) {
    auto& gone = engine::GameObject::Create("Gone").AddComponent<Subscriber>();
    engine::GameObject::Create("Stays").AddComponent<Subscriber>();
    engine::Destroy(gone.gameObject());
    Frame();  // destruction happens at the end of the frame
    ASSERT_EQ(engine::SceneManager::activeSceneChanged().size(), 2u) << "nobody unsubscribed";
    engine::SceneManager::activeSceneChanged().Invoke(nullptr, nullptr);
    EXPECT_EQ(Subscriber::calls, 1) << "only the live subscriber is called";
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(MemberDelegateTest, IdentitySurvivesTheTargetAndIsNeverReused) {
    using Listener = engine::Delegate<void(engine::Scene*, engine::Scene*)>;
    // A pointer and not a reference, since it is compared with the delegate's target. Adding the
    // component also runs Awake, which puts one listener into the event.
    auto* first = &engine::GameObject::Create("First").AddComponent<Subscriber>();
    const Listener kept(first, &Subscriber::OnActiveSceneChanged);
    // Built separately from the one above, so equality comes from the same object and method and
    // not from copying.
    const Listener made_again(first, &Subscriber::OnActiveSceneChanged);
    EXPECT_EQ(kept, made_again);
    EXPECT_FALSE(kept.expired());
    EXPECT_EQ(kept.target(), first);

    engine::Destroy(first->gameObject());
    Frame();
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(kept.target(), nullptr);
    EXPECT_EQ(kept, made_again) << "equal after the object is gone, so a late removal works";
    kept(nullptr, nullptr);  // calling an expired delegate does nothing
    EXPECT_EQ(Subscriber::calls, 0);

    auto& event = engine::SceneManager::activeSceneChanged();
    // Removes the entry that Awake added, using a delegate made elsewhere and already expired. The
    // size falls from 1 to 0, which shows that the match does not need a living target.
    event -= made_again;
    EXPECT_EQ(event.size(), 0u);

    // A new object (possibly at the same address) is another target.
    auto* second = &engine::GameObject::Create("Second").AddComponent<Subscriber>();
    // The comparison must not rest on the raw address, because the allocator may hand the freed
    // one out again.
    EXPECT_FALSE(Listener(second, &Subscriber::OnActiveSceneChanged) == kept);
}

TEST_F(MemberDelegateTest, AnExpiredDelegateWithAResultGivesTheDefault) {
    auto* subscriber = &engine::GameObject::Create("S").AddComponent<Subscriber>();
    // The cast to a const pointer binds the const method through a const object, which the
    // delegate has to accept as well.
    const engine::Delegate<int(int)> value(static_cast<const Subscriber*>(subscriber),
                                           &Subscriber::Value);
    EXPECT_EQ(value(4), 5);
    // Takes effect at once, so no frame is needed before the delegate counts as expired.
    engine::DestroyImmediate(&subscriber->gameObject());
    EXPECT_TRUE(value.expired());
    // The living object gave 4 + 1 = 5. With the target gone the method is not run and the result
    // is a default int, 0.
    EXPECT_EQ(value(4), 0);
}

}  // namespace
