/*
 * Checks the life of the one shared on-screen message: Show creates it from a registered template
 * or reuses it, timers and Hide switch it off without destroying it, and the setters return the
 * agent so that calls can be chained. SetUp registers a complete template. Tests of incomplete
 * content replace or remove it before the first Show, because the agent is made once and then
 * kept. Time moves when a test steps the world through Seconds, so delays need no real waiting.
 */
#include "ui/service_message.h"

#include <string>

#include <gtest/gtest.h>

#include "core/service_container.h"
#include "engine/core/game_object.h"
#include "engine/core/static_reset.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/ui/ui.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::ServiceContainer;
using Brumo::ServiceMessage;
using engine::GameObject;
using engine::TextAnchor;
using engine::TransformKind;

// Steps whole frames of 0.1 s of game time.
void Seconds(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest step, so a product a hair under a whole
    // number loses no frame: 2.9 gives 29 steps.
    for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) engine::World::Get().Step(0.1);
}

// NoComponent leaves out the ServiceMessage, NoText leaves out the label child.
enum class TemplateKind { Full, NoComponent, NoText };

// A template shaped like the game's: a root rectangle with a label child and the agent last.
void RegisterTemplate(TemplateKind kind) {
    // The builder is stored and can run after this function has returned, so kind is captured by
    // value.
    engine::Templates::Register(
        std::string(ServiceMessage::path), TransformKind::Rect, [kind](GameObject& root) {
            // A recognisable offset, with which a test can tell that Show keeps the template's
            // placement.
            root.rectTransform()->anchoredPosition = {0, 40};
            if (kind != TemplateKind::NoText) {
                GameObject& label =
                    GameObject::Create("Message", root.transform(), TransformKind::Rect);
                label.AddComponent<engine::Text>();
            }
            if (kind != TemplateKind::NoComponent) root.AddComponent<ServiceMessage>();
        });
}

class ServiceMessageTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Screen::SetSize(800, 600);
        RegisterTemplate(TemplateKind::Full);
    }
    static engine::RectTransform& Canvas() { return ServiceContainer::canvas(); }
};

TEST_F(ServiceMessageTest, ShowPutsTheMessageOnTopOfTheServiceCanvas) {
    // A sibling already on the canvas gives the check for the last position something to be above.
    GameObject::Create("Beneath", Canvas(), TransformKind::Rect);
    // A duration of 0 starts no timer; the message stays until it is hidden.
    ServiceMessage& shown = ServiceMessage::Show("Hello", 0);
    EXPECT_EQ(ServiceMessage::Instance(), &shown);
    EXPECT_FALSE(shown.is_empty_prefab);
    EXPECT_EQ(shown.transform().parent(), &Canvas());
    EXPECT_EQ(shown.transform().GetSiblingIndex(), Canvas().childCount() - 1);
    EXPECT_TRUE(shown.isShown());
    ASSERT_TRUE(shown.message);
    EXPECT_EQ(shown.message->text, "Hello");
    EXPECT_EQ(shown.gameObject().rectTransform()->anchoredPosition.y, 40) << "the template's place";

    // Service UI added later goes beneath the message the next time it shows.
    shown.HideMessage();
    GameObject::Create("Later", Canvas(), TransformKind::Rect);
    ServiceMessage& again = ServiceMessage::Show("Again", 0);
    EXPECT_EQ(&again, &shown) << "the hidden message is kept and reused";
    EXPECT_EQ(again.transform().GetSiblingIndex(), Canvas().childCount() - 1);
    EXPECT_EQ(again.message->text, "Again");
    int copies = 0;
    for (int i = 0; i < Canvas().childCount(); ++i) {
        // The comparison adds 1 for each child of that name, so a second instance would make the
        // count 2.
        copies += Canvas().GetChild(i)->gameObject().name() == "ServiceMessage";
    }
    EXPECT_EQ(copies, 1);
}

TEST_F(ServiceMessageTest, TimedHidesRunOnGameTime) {
    struct Case {
        const char* name;
        void (*act)();
        // The two waits bracket the deadline: for a 2 s duration, 1.9 s is just before it and 1.9
        // + 0.2 = 2.1 s just after.
        double wait_shown;   // still shown after this long
        double wait_hidden;  // and hidden after this much more
    };
    const Case cases[] = {
        {"Show with a duration", [] { ServiceMessage::Show("m", 2); }, 1.9, 0.2},
        {"Hide with a delay",
         [] {
             ServiceMessage::Show("m", 0);
             ServiceMessage::Hide(1);
         },
         0.9, 0.2},
        {"a later timed hide replaces the earlier",
         [] { ServiceMessage::Show("m", 1).HideDelay(3); }, 2.9, 0.2},
        {"half time scale doubles the wait",
         [] {
             // At scale 0.5 a step of 0.1 s advances game time by 0.05 s, so a delay of 1 s takes
             // 2 s of steps.
             engine::Time::set_timeScale(0.5f);
             ServiceMessage::Show("m", 1);
         },
         1.9, 0.2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Keeps a row free of the previous row's agent and timer. The reset comes before act, so
        // it cannot undo a time scale the row sets, and the template is registered again after it.
        engine::StaticReset::ResetAll();
        RegisterTemplate(TemplateKind::Full);
        row.act();
        ServiceMessage* agent = ServiceMessage::Instance();
        ASSERT_NE(agent, nullptr);
        Seconds(row.wait_shown);
        EXPECT_TRUE(agent->isShown());
        Seconds(row.wait_hidden);
        EXPECT_FALSE(agent->isShown());
        EXPECT_EQ(ServiceMessage::Instance(), agent) << "hidden, not destroyed";
    }
}

TEST_F(ServiceMessageTest, ShowCancelsAPendingTimedHide) {
    ServiceMessage& agent = ServiceMessage::Show("first", 2);
    Seconds(1);
    // The first hide was due at 2 s. This call comes at 1 s without a duration, so the message
    // must still be there at 4 s.
    ServiceMessage::Show("second", 0);
    Seconds(3);
    EXPECT_TRUE(agent.isShown());
    EXPECT_EQ(agent.message->text, "second");

    // If this hide survived the next Show, the message would be gone by the check at 4.5 s. The 5
    // s duration ends between that check and the one at 5.5 s.
    ServiceMessage::Hide(1);
    ServiceMessage::Show("third", 5);  // the newer duration counts, not the pending hide
    Seconds(4.5);
    EXPECT_TRUE(agent.isShown());
    Seconds(1);
    EXPECT_FALSE(agent.isShown());
}

TEST_F(ServiceMessageTest, HideAtOnceAndWithoutAnAgent) {
    ServiceMessage::Hide(0);
    ServiceMessage::Hide(2);
    EXPECT_EQ(ServiceMessage::Instance(), nullptr) << "hiding never creates the message";

    ServiceMessage& agent = ServiceMessage::Show("m", 3);
    ServiceMessage::Hide(0);
    EXPECT_FALSE(agent.isShown());
    // Shown again before the original 3 s have passed; stepping 4 s goes beyond them and would
    // expose a timer left running.
    ServiceMessage::Show("back", 0);
    Seconds(4);
    EXPECT_TRUE(agent.isShown()) << "the timed hide went with the immediate one";
}

TEST_F(ServiceMessageTest, SetPositionPutsPivotAndAnchorsOnTheNineAnchors) {
    struct Case {
        TextAnchor anchor;
        float x, y;
    };
    // x goes 0, 0.5, 1 from left to right and y goes 1, 0.5, 0 from top to bottom, so LowerRight
    // is (1, 0).
    const Case cases[] = {
        {TextAnchor::UpperLeft, 0, 1},          {TextAnchor::UpperCenter, 0.5f, 1},
        {TextAnchor::UpperRight, 1, 1},         {TextAnchor::MiddleLeft, 0, 0.5f},
        {TextAnchor::MiddleCenter, 0.5f, 0.5f}, {TextAnchor::MiddleRight, 1, 0.5f},
        {TextAnchor::LowerLeft, 0, 0},          {TextAnchor::LowerCenter, 0.5f, 0},
        {TextAnchor::LowerRight, 1, 0},
    };
    ServiceMessage& agent = ServiceMessage::Show("m", 0);
    engine::RectTransform& rect = *agent.gameObject().rectTransform();
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.anchor));
        EXPECT_EQ(&agent.SetPosition(row.anchor), &agent);
        // Pivot and both anchors share one point, so the rectangle hangs on a single spot of its
        // parent and does not stretch with it.
        for (engine::Vector2 v : {rect.pivot, rect.anchorMin, rect.anchorMax}) {
            EXPECT_FLOAT_EQ(v.x, row.x);
            EXPECT_FLOAT_EQ(v.y, row.y);
        }
    }
    // A value outside the enumeration. The rectangle must keep what the loop's last row,
    // LowerRight, gave it.
    agent.SetPosition(static_cast<TextAnchor>(9));
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "not one of the nine text anchors"));
    EXPECT_FLOAT_EQ(rect.pivot.x, 1) << "a bad anchor leaves the place as it was";

    // The loadables step's use: lower centre, text anchored upper right, then the bytes text.
    agent.SetPosition(TextAnchor::LowerCenter)
        .SetAlligment(TextAnchor::UpperRight)
        .SetMessage("1 MB");
    EXPECT_EQ(agent.message->alignment, TextAnchor::UpperRight);
    EXPECT_EQ(agent.message->text, "1 MB");
}

TEST_F(ServiceMessageTest, WithoutTheTemplateABareAgentDoesNothing) {
    // Has to come before the first Show, while no agent exists yet.
    engine::Templates::Unregister(ServiceMessage::path);
    // Counted before Show, so that anything it adds to the canvas would be noticed.
    const int canvas_children = Canvas().childCount();
    ServiceMessage& bare = ServiceMessage::Show("lost", 1);
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning,
                               "Brumo::ServiceMessage: Prefab not found to path ServiceMessage"));
    EXPECT_TRUE(bare.is_empty_prefab);
    EXPECT_EQ(&bare.gameObject(), &ServiceContainer::gameObject()) << "a plain component";
    EXPECT_EQ(Canvas().childCount(), canvas_children);
    EXPECT_FALSE(bare.isShown());
    EXPECT_EQ(&ServiceMessage::Show("again", 0), &bare);

    // The setters accept a null message and still return the agent, so chained callers need no
    // check of their own.
    EXPECT_EQ(&bare.SetPosition(TextAnchor::LowerRight)
                   .SetAlligment(TextAnchor::UpperLeft)
                   .SetMessage("x"),
              &bare);
    // The bare agent sits on the service container: hiding must never switch that off.
    bare.HideMessage();
    ServiceMessage::Hide(0);
    // Goes past the 1 s given to the first Show, so a timer started there would have run out by
    // now.
    Seconds(2);
    EXPECT_TRUE(ServiceContainer::gameObject().activeSelf());
    EXPECT_FALSE(bare.message);
}

TEST_F(ServiceMessageTest, TemplatesMissingParts) {
    // Without the component the template still is the message; without a text it is bare.
    struct Case {
        TemplateKind kind;
        const char* warning;
        bool shows;
    };
    // A missing component can be added to the instance, which then shows normally. A missing label
    // leaves nothing to write to, so that agent counts as an empty prefab.
    const Case cases[] = {
        {TemplateKind::NoComponent, "has no ServiceMessage component", true},
        {TemplateKind::NoText, "has no text label", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.warning);
        engine::StaticReset::ResetAll();
        // Keeps a warning from the previous row from satisfying the check below.
        log_->Clear();
        RegisterTemplate(row.kind);
        ServiceMessage& agent = ServiceMessage::Show("m", 0);
        EXPECT_TRUE(log_->Contains(engine::LogType::Warning, row.warning));
        EXPECT_EQ(agent.isShown(), row.shows);
        EXPECT_EQ(agent.is_empty_prefab, !row.shows);
        // Even the agent without a text sits under the canvas, because a template was
        // instantiated; with no template at all it lives on the service container.
        EXPECT_EQ(agent.transform().parent(), &Canvas());
        EXPECT_EQ(&ServiceMessage::Show("m", 0), &agent) << "made once";
    }
}

}  // namespace
