/*
 * Drives the static stack of ordered views through its public calls and compares two records after
 * the steps: the stack read from the top as name:order strings, and the list of visibility calls a
 * test view has kept. The views belong to the test bodies while the manager is static, and
 * expectations such as A:1 for the first automatic order hold only if each case starts with an
 * empty stack. Adverts reach the manager through the advert flag alone, with no direct call from
 * the test.
 */
#include "ui/ordered_views.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ads_interop.h"
#include "engine/core/game_object.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::OrderedViewsManager;
using engine::LogType;

// A view that records what it was told.
class View : public Brumo::IOrderedView {
public:
    explicit View(std::string name_) : name(std::move(name_)) {}
    // Records the call before throwing, so a failing view still shows what it was told.
    void OnVisibilityChanged(bool visible) override {
        told.push_back(visible);
        if (fail) throw std::runtime_error("broken view");
    }
    // False both for a view last told to hide and for one told nothing; where that difference
    // matters, the tests compare told itself.
    [[nodiscard]] bool last() const { return !told.empty() && told.back(); }
    std::string name;
    std::vector<bool> told;
    bool fail = false;
};

class OrderedViewsTest : public testing_support::LogFixture {
protected:
    // The stack from the top: name and order.
    static std::vector<std::string> Stack() {
        std::vector<std::string> out;
        for (auto* node = OrderedViewsManager::topNode(); node != nullptr; node = node->down()) {
            // The cast gives null for a view of another class, such as an OrderedGameObject, which
            // is then listed as "?".
            const auto* view = dynamic_cast<const View*>(node->value());
            out.push_back((view != nullptr ? view->name : "?") + ":" + std::to_string(node->order));
        }
        return out;
    }
    using Names = std::vector<std::string>;
    using Told = std::vector<bool>;
};

TEST_F(OrderedViewsTest, AutomaticOrdersStackAndRemovingTheTopUncoversTheOneBelow) {
    View a("A"), b("B");
    // Order 0 asks for an automatic place one above the current top: A gets 1 on the empty stack,
    // B gets 2, and the next would be 3. A is shown first and then covered by B, hence true,
    // false.
    OrderedViewsManager::AddView(&a, 0);
    OrderedViewsManager::AddView(&b, 0);
    EXPECT_EQ(Stack(), (Names{"B:2", "A:1"}));
    EXPECT_EQ(a.told, (Told{true, false}));
    EXPECT_EQ(b.told, (Told{true}));
    EXPECT_EQ(OrderedViewsManager::GetNextOrder(), 3);
    OrderedViewsManager::RemoveView(&b);
    EXPECT_EQ(a.told, (Told{true, false, true}));
    EXPECT_EQ(b.told, (Told{true}));  // a removed view is told nothing
    EXPECT_EQ(OrderedViewsManager::lowestNode(), OrderedViewsManager::topNode());
}

TEST_F(OrderedViewsTest, EqualOrdersShareTheTopWithTheNewerAbove) {
    View a("A"), b("B");
    OrderedViewsManager::AddView(&a, 5);
    // Equal orders form one group that is visible as a whole, so B's arrival changes nothing for A
    // and A gets no second call.
    OrderedViewsManager::AddView(&b, 5);
    EXPECT_EQ(Stack(), (Names{"B:5", "A:5"}));
    EXPECT_TRUE(a.last());
    EXPECT_TRUE(b.last());
    EXPECT_EQ(a.told, (Told{true}));
}

TEST_F(OrderedViewsTest, LowerOrdersGoUnderTheTopAndAreHiddenWithALogLine) {
    View a("A"), b("B"), c("C");
    OrderedViewsManager::AddView(&a, 5);
    // 3 is below the top order 5, so B enters underneath and gets an explicit false although it
    // was never shown.
    OrderedViewsManager::AddView(&b, 3);
    OrderedViewsManager::AddView(&c, 1);
    EXPECT_EQ(Stack(), (Names{"A:5", "B:3", "C:1"}));
    EXPECT_EQ(b.told, (Told{false}));  // the forced hide
    EXPECT_EQ(c.told, (Told{false}));
    EXPECT_TRUE(log_->Contains(LogType::Info,
                               "Ordered Views: You added new View with low order and call "
                               "hide.\nYour order: 3 < top order: 5 of "));
    // One line for each low view: 3 against 5 for B, 1 against 5 for C.
    EXPECT_EQ(log_->Count(LogType::Info, "You added new View with low order"), 2u);
    // Only the next group comes back. B is shown, while C keeps its single false until B has gone
    // too.
    OrderedViewsManager::RemoveView(&a);
    EXPECT_EQ(b.told, (Told{false, true}));
    EXPECT_EQ(c.told, (Told{false}));
    OrderedViewsManager::RemoveView(&b);
    EXPECT_EQ(c.told, (Told{false, true}));
}

TEST_F(OrderedViewsTest, AddingAgainKeepsOrMovesTheView) {
    View a("A"), b("B");
    OrderedViewsManager::AddView(&a, 1);
    OrderedViewsManager::AddView(&a, 0);  // already the top group
    EXPECT_EQ(Stack(), (Names{"A:1"}));
    // A different explicit order moves the existing entry instead of adding a second one, so the
    // stack still holds one A.
    OrderedViewsManager::AddView(&a, 4);
    EXPECT_EQ(Stack(), (Names{"A:4"}));
    EXPECT_TRUE(a.last());
    OrderedViewsManager::AddView(&b, 2);
    OrderedViewsManager::AddView(&b, 6);  // moved above A
    EXPECT_EQ(Stack(), (Names{"B:6", "A:4"}));
    EXPECT_TRUE(b.last());
    EXPECT_FALSE(a.last());
}

TEST_F(OrderedViewsTest, FullscreenAdvertHidesEveryViewAndRestoresTheTopGroup) {
    View a("A"), b("B"), c("C");
    OrderedViewsManager::AddView(&a, 1);
    OrderedViewsManager::AddView(&b, 2);
    // Setting the flag is enough to refresh the stack. B hears false; A was already covered by B
    // and hears nothing.
    Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(true);
    EXPECT_FALSE(OrderedViewsManager::global_visible());
    EXPECT_FALSE(OrderedViewsManager::IsVisibilityAny());
    EXPECT_EQ(b.told, (Told{true, false}));
    OrderedViewsManager::AddView(&c, 0);  // added meanwhile: hidden
    EXPECT_TRUE(c.told.empty() || !c.last());
    // C took the automatic order 3 during the advert, so C is the top group that returns, not B.
    Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(false);
    EXPECT_TRUE(c.last());
    EXPECT_FALSE(b.last());
    EXPECT_FALSE(a.last());
    EXPECT_EQ(a.told, (Told{true, false}));  // told only about changes
    EXPECT_TRUE(OrderedViewsManager::IsVisibilityAny());
}

TEST_F(OrderedViewsTest, AdvertOnScreenBeforeFirstUseHidesTheFirstView) {
    // The flag is already set when the first view arrives, so the manager has to read the present
    // state and can't rely on seeing it change. A stays untold until the advert ends.
    Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(true);
    View a("A");
    OrderedViewsManager::AddView(&a, 0);
    EXPECT_TRUE(a.told.empty());
    Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(false);
    EXPECT_EQ(a.told, (Told{true}));
}

TEST_F(OrderedViewsTest, LostAndFailingViewsAreDropped) {
    View a("A");
    auto lost = std::make_unique<View>("Lost");
    OrderedViewsManager::AddView(&a, 1);
    OrderedViewsManager::AddView(lost.get(), 2);
    lost.reset();  // destroyed without RemoveView
    View c("C");
    // This add is where the dead entry is noticed. It has to go before orders are compared:
    // against the lost view's 2, C with order 1 would be hidden, but with that entry gone C joins
    // A in the top group.
    OrderedViewsManager::AddView(&c, 1);
    EXPECT_TRUE(log_->Contains(LogType::Warning,
                               "Ordered Views: The view with order 2 was removed from memory "
                               "before `this.RemoveView()` was called.\nPlease check if you "
                               "forgot to call `this.RemoveView()` in the view's life cycle."));
    EXPECT_EQ(Stack(), (Names{"C:1", "A:1"}));
    EXPECT_TRUE(a.last());
    EXPECT_TRUE(c.last());

    View broken("Broken");
    broken.fail = true;
    // With order 3 this view would cover the others. Its exception is logged and its entry
    // dropped, so the group of order 1 ends up visible again.
    OrderedViewsManager::AddView(&broken, 3);
    EXPECT_EQ(Stack(), (Names{"C:1", "A:1"}));
    EXPECT_TRUE(log_->Contains(LogType::Exception, "Ordered View"));
    EXPECT_TRUE(a.last());

    OrderedViewsManager::AddView(nullptr, 0);
    OrderedViewsManager::RemoveView(nullptr);
    EXPECT_TRUE(log_->Contains(LogType::Error, "Ordered Views: You trying add is NULL"));
    EXPECT_TRUE(log_->Contains(LogType::Error, "Ordered Views: You trying remove is NULL view"));
}

// The simple pass takes the groups below the first hidden one as hidden already.
TEST_F(OrderedViewsTest, SimplePassStopsAtTheSecondHiddenGroup) {
    View a("A"), b("B"), c("C");
    OrderedViewsManager::AddView(&a, 3);
    OrderedViewsManager::AddView(&b, 2);
    OrderedViewsManager::AddView(&c, 1);
    auto* node_b = OrderedViewsManager::topNode()->down();
    auto* node_c = node_b->down();
    // Both nodes are marked visible by hand although A covers them. The simple pass corrects B,
    // the first hidden group, and stops; the full pass also reaches C. The first false in each
    // list comes from being added below the top.
    node_b->visible = true;  // states that went stale
    node_c->visible = true;
    OrderedViewsManager::Refresh(true);
    EXPECT_EQ(b.told, (Told{false, false}));
    EXPECT_EQ(c.told, (Told{false}));  // not reached
    OrderedViewsManager::Refresh(false);
    EXPECT_EQ(c.told, (Told{false, false}));
}

TEST_F(OrderedViewsTest, OrderedGameObjectHidesByDeactivationAndLeavesWhenDisabled) {
    View below("Below");
    OrderedViewsManager::AddView(&below, 1);
    engine::GameObject& object = engine::GameObject::Create("Popup");
    // Adding the component is enough to enter the stack: the view below is covered without an
    // AddView call for the popup.
    auto& view = object.AddComponent<Brumo::OrderedGameObject>();
    int shown = 0, hidden = 0;
    view.OnShown.Add([&shown] { ++shown; });
    view.OnHide.Add([&hidden] { ++hidden; });
    EXPECT_FALSE(below.last());
    View cover("Cover");
    // Being covered switches the object off, which must not be taken for the game disabling it.
    // The entry therefore stays in second place, and removing the cover switches the object on
    // again.
    OrderedViewsManager::AddView(&cover, 0);
    EXPECT_FALSE(object.activeSelf());
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(OrderedViewsManager::topNode()->value(), &cover);
    ASSERT_NE(OrderedViewsManager::topNode()->down(), nullptr);
    EXPECT_EQ(OrderedViewsManager::topNode()->down()->value(), &view);  // still in the stack
    OrderedViewsManager::RemoveView(&cover);
    EXPECT_TRUE(object.activeSelf());
    object.SetActive(false);  // the game disables it: it leaves and the view below comes back
    EXPECT_TRUE(below.last());
    EXPECT_EQ(OrderedViewsManager::topNode()->value(), &below);
}

}  // namespace
