// The immediate-mode pass: hit-testing of taps and presses, scroll views, drag.

#include "engine/ui/immediate_gui.h"

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "testing/world_fixture.h"

namespace {

using engine::GUI;
using engine::Rect;
using engine::Vector2;

// Draws what its body says, registered for its whole life.
class Drawer final : public engine::IOnGUI {
public:
    explicit Drawer(std::function<void()> body) : body_(std::move(body)) { GUI::Register(*this); }
    ~Drawer() override { GUI::Unregister(*this); }
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;
    void OnGUI() override { body_(); }

private:
    std::function<void()> body_;
};

class ImmediateGuiTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Input::Install();
        GUI::Install();
        engine::Screen::SetSize(800, 600);
    }
    static void Frame() { engine::World::Get().Step(1.0 / 60); }
    // GUI pixels (origin top left) to the screen pixels Input takes.
    static Vector2 Screen(float x, float y) { return {x, 600 - y}; }
    static void TapAt(float x, float y) {
        engine::Input::InjectTap(Screen(x, y));
        Frame();
    }
};

TEST_F(ImmediateGuiTest, ATapClicksTheFirstControlHoldingIt) {
    int first = 0, second = 0, far = 0;
    bool toggle = false;
    Drawer drawer([&] {
        GUI::Label({0, 0, 800, 600}, "background text");  // labels take no taps
        if (GUI::Button({10, 10, 100, 50}, "First")) ++first;
        if (GUI::Button({50, 20, 100, 50}, "Second")) ++second;
        if (GUI::Button({400, 400, 100, 50}, "Far")) ++far;
        toggle = GUI::Toggle({400, 10, 100, 50}, toggle, "Switch");
    });
    TapAt(60, 30);  // inside both First and Second
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    TapAt(140, 60);  // Second only
    EXPECT_EQ(second, 1);
    TapAt(300, 300);  // nothing there
    EXPECT_EQ(first + second + far, 2);
    TapAt(450, 30);
    EXPECT_TRUE(toggle);
    TapAt(450, 30);
    EXPECT_FALSE(toggle);

    ASSERT_EQ(GUI::controls().size(), 4u);
    const engine::GuiControl* found = GUI::FindControl("Far");
    ASSERT_NE(found, nullptr);
    // Screen pixels, origin bottom left.
    EXPECT_EQ(found->screenRect, (Rect{400, 150, 100, 50}));
    EXPECT_EQ(GUI::drawList().size(), 5u);
    EXPECT_EQ(GUI::drawList()[0].kind, engine::GuiDrawCommand::Kind::Label);
}

TEST_F(ImmediateGuiTest, AScrollViewClipsShiftsAndMovesWithThePointer) {
    Vector2 scroll{0, 0};
    int top = 0, hidden = 0;
    Drawer drawer([&] {
        scroll = GUI::BeginScrollView({100, 100, 200, 200}, scroll, {0, 0, 200, 1000});
        if (GUI::Button({0, 0, 200, 50}, "Top")) ++top;
        if (GUI::Button({0, 500, 200, 50}, "Deep")) ++hidden;
        GUI::EndScrollView();
    });
    Frame();
    EXPECT_EQ(GUI::FindControl("Deep"), nullptr);  // clipped away: not listed, not hit
    TapAt(150, 620);
    EXPECT_EQ(hidden, 0);
    TapAt(150, 120);
    EXPECT_EQ(top, 1);

    // A press on the view's background drags the content up by the pointer's movement.
    engine::Input::InjectPointerDown(Screen(150, 280));
    Frame();
    engine::Input::InjectPointerMove(Screen(150, 180));
    Frame();
    EXPECT_FLOAT_EQ(scroll.y, 100);
    engine::Input::InjectPointerMove(Screen(150, -2000));
    Frame();
    EXPECT_FLOAT_EQ(scroll.y, 800);  // clamped to the content
    engine::Input::InjectPointerUp(Screen(150, -2000));
    Frame();
    // Scrolled by 450, "Deep" sits at 100 + 500 - 450 on the screen.
    scroll = {0, 450};
    Frame();
    const engine::GuiControl* deep = GUI::FindControl("Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->screenRect, (Rect{100, 600 - 200, 200, 50}));
    EXPECT_EQ(GUI::FindControl("Top"), nullptr);
}

TEST_F(ImmediateGuiTest, DragFollowsAPressThatBeganInsideAndItsReleaseClicksNothing) {
    Rect box{10, 10, 80, 40};
    int clicks = 0;
    Drawer drawer([&] {
        const Vector2 moved = GUI::Drag(box);
        box.x += moved.x;
        box.y += moved.y;
        if (GUI::Button(box, "Handle")) ++clicks;
    });
    Frame();
    engine::Input::InjectPointerDown(Screen(20, 20));
    Frame();
    engine::Input::InjectPointerMove(Screen(70, 120));
    Frame();
    EXPECT_FLOAT_EQ(box.x, 60);
    EXPECT_FLOAT_EQ(box.y, 110);
    engine::Input::InjectPointerUp(Screen(70, 120));
    engine::Input::InjectTap(Screen(70, 120));
    Frame();
    EXPECT_EQ(clicks, 0);

    // A press that barely moves is still a click.
    engine::Input::InjectPointerDown(Screen(70, 120));
    Frame();
    engine::Input::InjectPointerMove(Screen(73, 122));
    Frame();
    engine::Input::InjectPointerUp(Screen(73, 122));
    engine::Input::InjectTap(Screen(73, 122));
    Frame();
    EXPECT_EQ(clicks, 1);

    // A press that began outside moves nothing.
    const Rect before = box;
    engine::Input::InjectPointerDown(Screen(500, 500));
    Frame();
    engine::Input::InjectPointerMove(Screen(100, 100));
    Frame();
    EXPECT_EQ(box, before);
}

TEST_F(ImmediateGuiTest, ASliderTakesTapsAndFollowsTheHeldPointer) {
    float value = 0;
    Drawer drawer([&] { value = GUI::HorizontalSlider({100, 100, 600, 20}, value, 0, 6); });
    TapAt(100 + 600 * 0.5f, 110);
    EXPECT_FLOAT_EQ(value, 3);
    engine::Input::InjectPointerDown(Screen(100, 110));
    Frame();
    EXPECT_FLOAT_EQ(value, 0);
    engine::Input::InjectPointerMove(Screen(2000, 300));  // held: followed even off the track
    Frame();
    EXPECT_FLOAT_EQ(value, 6);
}

TEST_F(ImmediateGuiTest, ControlsOutsideThePassAndFailingDrawersAreLogged) {
    EXPECT_FALSE(GUI::Button({0, 0, 10, 10}, "Nowhere"));
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "outside the GUI pass"));
    bool later = false;
    Drawer broken([] {
        (void)GUI::BeginScrollView({0, 0, 10, 10}, {}, {0, 0, 10, 10});
        throw std::runtime_error("draw failed");
    });
    Drawer fine([&] { later = GUI::Button({0, 0, 100, 100}, "After") || true; });
    Frame();
    EXPECT_TRUE(later);
    EXPECT_TRUE(log_->Contains(engine::LogType::Exception, "draw failed"));
    // The scroll view the broken drawer left open does not clip the next one.
    const engine::GuiControl* after = GUI::FindControl("After");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->screenRect, (Rect{0, 500, 100, 100}));
}

}  // namespace
