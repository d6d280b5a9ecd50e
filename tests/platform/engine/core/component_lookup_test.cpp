/*
 * Checks that asking a GameObject for a component by type gives the same pointer a C++ cast would,
 * for exact classes, base classes and side interfaces. Small component classes with different base
 * layouts are attached to objects, and the queries compare addresses, so a wrong offset inside an
 * object shows as a failed equality. The later tests cover how disabled, destroyed and rectangle
 * objects answer.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::Component;
using engine::GameObject;

// Interfaces beside Component put the looked-up part at an offset inside the object.
class LookupGreeter {
public:
    virtual ~LookupGreeter() = default;
    [[nodiscard]] virtual std::string Greet() const = 0;
};
class LookupCounter {
public:
    virtual ~LookupCounter() = default;
    int count = 0;
};

class LookupBase : public Component {};
// Two steps away from Component, so a query for LookupBase has to accept a class that is not an
// exact match.
class LookupDerived : public LookupBase, public LookupGreeter {
public:
    [[nodiscard]] std::string Greet() const override { return "derived"; }
};
// LookupCounter sits before LookupGreeter here, so in usual object layouts the greeter part lies
// at another offset than in LookupDerived. An offset learnt from one class and applied to the
// other would give a wrong pointer.
class LookupOther : public Component, public LookupCounter, public LookupGreeter {
public:
    [[nodiscard]] std::string Greet() const override { return "other"; }
};
class LookupUnrelated : public Component {};

using ComponentLookupTest = testing_support::LogFixture;

// Each query is asked twice: the second answer comes from what the first one learnt.
TEST_F(ComponentLookupTest, LookupsFindTheTypeAndItsBasesAsACastWould) {
    GameObject& go = GameObject::Create("Object");
    // The order of these two calls matters: the greeter list below expects other first and derived
    // second.
    auto& other = go.AddComponent<LookupOther>();
    auto& derived = go.AddComponent<LookupDerived>();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(go.GetComponent<LookupDerived>(), &derived);
        EXPECT_EQ(go.GetComponent<LookupBase>(), &derived)
            << "a base-class query finds the derived";
        EXPECT_EQ(go.GetComponent<LookupOther>(), &other);
        // The cast moves the pointer to the LookupCounter part, which is the address the lookup
        // must return, not the start of the component.
        EXPECT_EQ(go.GetComponent<LookupCounter>(), static_cast<LookupCounter*>(&other));
        EXPECT_EQ(go.GetComponent<LookupUnrelated>(), nullptr);
        EXPECT_EQ(go.GetComponent<engine::Transform>(), &go.transform());
        EXPECT_EQ(go.GetComponent<engine::RectTransform>(), nullptr);
        // Components in order; the interface part of each, wherever it lies.
        const std::vector<LookupGreeter*> greeters = go.GetComponents<LookupGreeter>();
        // An assertion rather than an expectation, because the lines below index the first two
        // elements.
        ASSERT_EQ(greeters.size(), 2u);
        EXPECT_EQ(greeters[0], static_cast<LookupGreeter*>(&other));
        EXPECT_EQ(greeters[0]->Greet(), "other");
        EXPECT_EQ(greeters[1], static_cast<LookupGreeter*>(&derived));
        EXPECT_EQ(greeters[1]->Greet(), "derived");
        // Three are the transform that the object has from the start, LookupOther and
        // LookupDerived.
        EXPECT_EQ(go.GetComponents<Component>().size(), 3u) << "the transform is a component";
    }
}

TEST_F(ComponentLookupTest, LookupsSkipDisabledAndDestroyedComponents) {
    GameObject& go = GameObject::Create("Object");
    auto& first = go.AddComponent<LookupDerived>();
    auto& second = go.AddComponent<LookupDerived>();
    EXPECT_EQ(go.GetComponent<LookupBase>(), &first);
    first.set_enabled(false);
    EXPECT_EQ(go.GetComponent<LookupBase>(), &first) << "GetComponent takes disabled ones";
    EXPECT_EQ(go.GetEnabledComponent<LookupBase>(), &second);
    engine::Destroy(second);
    // The first is disabled and the second is marked for destruction, so nothing is left, although
    // no frame has passed since Destroy.
    EXPECT_EQ(go.GetEnabledComponent<LookupBase>(), nullptr);
    EXPECT_THAT(go.GetComponents<LookupBase>(), testing::ElementsAre(&first));
    // The frame lets the pending destruction finish. The second reference must not be used after
    // this.
    testing_support::Frame();
    EXPECT_EQ(go.GetComponent<LookupDerived>(), &first);
    EXPECT_EQ(engine::ComponentCast<LookupGreeter>(static_cast<Component*>(nullptr)), nullptr);
}

TEST_F(ComponentLookupTest, RectangleObjectsAnswerForTheirRectTransform) {
    GameObject& rect = GameObject::Create("Rect", engine::TransformKind::Rect);
    GameObject& plain = GameObject::Create("Plain");
    // Both objects are asked in turn and twice, so an answer remembered for one kind of transform
    // must not leak to the other.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(rect.GetComponent<engine::RectTransform>(), rect.rectTransform());
        EXPECT_NE(rect.rectTransform(), nullptr);
        EXPECT_EQ(plain.GetComponent<engine::RectTransform>(), nullptr);
        // The search in children begins at the object itself, and a rectangle transform also
        // answers a query for its base Transform.
        EXPECT_EQ(rect.GetComponentInChildren<engine::Transform>(), &rect.transform());
    }
}

}  // namespace
