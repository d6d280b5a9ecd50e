// The floating test overlay, driven through the immediate-mode pass as a tester's taps.

#include "servicemenu/test_helper.h"

#include "core/ads_interop.h"
#include "core/audio_core_bridge.h"
#include "core/service_container.h"
#include "engine/ui/immediate_gui.h"
#include "menu_fixture.h"

namespace {

using Brumo::TestHelper;
using engine::GUI;
using menu_testing::MenuFixture;

class TestHelperTest : public MenuFixture {
protected:
    // The bridge is replaced by one that records its calls, so the tests can see when the audio
    // module is told about a time scale change. It is registered before the overlay exists. The
    // final frame runs a first drawing pass, without which there would be no controls to find.
    void SetUp() override {
        MenuFixture::SetUp();
        Brumo::Utility::AudioCoreBridge::Register([this](bool handle) {
            ++audio_follows_;
            last_follow_ = handle;
        });
        helper_ = &Brumo::ServiceContainer::AddComponent<TestHelper>();
        Frame();
    }
    // Taps the centre of the overlay's control with this label (GUI pixels to screen pixels).
    static bool TapGui(std::string_view label) {
        // Controls are found by the label they were last drawn with, so a test has to run a frame
        // after a change before it looks for the new label.
        const engine::GuiControl* control = GUI::FindControl(label);
        if (control == nullptr) return false;
        engine::Input::InjectTap(control->screenRect.center());
        Frame();
        return true;
    }
    // Builds a message followed by the given number of stack lines, in one text with line breaks.
    static std::string StackedError(int stack_lines) {
        std::string text = "NullReference: nothing there";
        for (int i = 0; i < stack_lines; ++i) text += "\nGame.Method" + std::to_string(i) + "()";
        return text;
    }

    // The service container holds the component, so this pointer is not freed here. It dangles
    // once a test destroys the overlay.
    TestHelper* helper_ = nullptr;
    int audio_follows_ = 0;
    bool last_follow_ = false;
};

// Warnings and plain lines leave the count alone. Of the five stack lines three are kept, each
// marked with " > ", and an empty line closes the entry.
TEST_F(TestHelperTest, ErrorsAreCountedWithThreeLinesOfTheirStack) {
    engine::Log::Warning("only a warning");
    engine::Log::Info("only a line");
    engine::Log::Exception("NullReferenceException", StackedError(5));
    Frame();
    EXPECT_EQ(helper_->errorsCount, 1);
    EXPECT_EQ(helper_->errorsList,
              "-- NullReferenceException: NullReference: nothing there\n > Game.Method0()\n > "
              "Game.Method1()\n > "
              "Game.Method2()\n\n");
    engine::Log::Error("second");
    Frame();
    EXPECT_EQ(helper_->errorsCount, 2);
    // Landscape lines hold 110 characters: a message of 230 wraps onto two extra lines.
    EXPECT_EQ(helper_->maxLogLineCount, 110);
    const int before = helper_->additionalLine;
    // The handler is called directly to look at the wrapping alone. 230 characters fill two lines
    // of 110 and leave 10 for a third, which makes two lines more than the one every message
    // takes.
    helper_->HandleLog({engine::LogType::Error, std::string(230, 'x')});
    EXPECT_EQ(helper_->additionalLine, before + 2);
}

TEST_F(TestHelperTest, TheMainButtonHidesAndShowsTheInformation) {
    ASSERT_NE(GUI::FindControl("Hide"), nullptr);
    EXPECT_NE(helper_->totalSystemInfo.find("Scene: <b>Game</b> : "), std::string::npos)
        << helper_->totalSystemInfo;
    EXPECT_NE(helper_->totalSystemInfo.find("\nInter count 0\nTime: 00:0"), std::string::npos);
    ASSERT_TRUE(TapGui("Hide"));
    EXPECT_FALSE(helper_->open);
    Frame();
    EXPECT_EQ(GUI::FindControl("Hide"), nullptr);
    // Closed, the button shows the frame rate (ten frames a second here, in red).
    Frame();
    // The label is the frame rate itself: steps of 0.1 s give 10. A test that used another step
    // would have to look for another label.
    ASSERT_NE(GUI::FindControl("10"), nullptr);
    ASSERT_TRUE(TapGui("10"));
    EXPECT_TRUE(helper_->open);
    EXPECT_NE(helper_->totalSystemInfo.find("<color=red> FPS: 10</color>"), std::string::npos)
        << helper_->totalSystemInfo;
}

// A showing is counted when the flag turns true. Going back to false adds nothing, so true, false,
// true makes two.
TEST_F(TestHelperTest, FullScreenAdvertsAreCounted) {
    Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(true);
    Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(false);
    Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(true);
    EXPECT_EQ(helper_->interShownCount, 2);
}

// The track runs from 0 to 6 for scales from 0 to 3. The position is cut down to a whole number
// and then halved: 5.9 becomes 5 and gives 2.5, and 3.5 becomes 3 and gives 1.5. Rounding to the
// nearest step would give 3 for 5.9.
TEST_F(TestHelperTest, TheSliderSetsTheTimeScaleInHalfSteps) {
    const struct {
        float position;
        float scale;
    } cases[] = {{0, 0}, {0.4f, 0}, {2.2f, 1.0f}, {5.9f, 2.5f}, {6, 3}, {3.5f, 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_FLOAT_EQ(TestHelper::TimeScaleFor(c.position), c.scale);
    }
    // A tap on the track at 2.2 of 6.
    const engine::GuiControl* slider = nullptr;
    for (const auto& control : GUI::controls())
        if (control.kind == engine::GuiDrawCommand::Kind::Slider) slider = &control;
    ASSERT_NE(slider, nullptr);
    // The rectangle is copied because the list of controls is made anew when the next frame is
    // drawn.
    const engine::Rect track = slider->screenRect;
    engine::Input::InjectTap({track.x + track.width * (2.2f / 6), track.center().y});
    Frame();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(audio_follows_, 1);
    EXPECT_TRUE(last_follow_);
    engine::Input::InjectTap({track.x + track.width * (5.9f / 6), track.center().y});
    Frame();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 2.5f);
    EXPECT_EQ(audio_follows_, 1);  // the audio module is told on the first change only
    // The overlay must still be drawn and usable after the time scale has changed.
    Frame();
    EXPECT_NE(GUI::FindControl("Hide"), nullptr);
}

TEST_F(TestHelperTest, ErrorButtonsOpenTheLogAndCopyIt) {
    EXPECT_EQ(GUI::FindControl("ERRORS: 1"), nullptr);
    engine::Log::Error("broken\nat Game.Run()");
    // Error controls appear once an error has been logged, so the overlay has to be drawn again
    // before they can be tapped.
    Frames(2);
    ASSERT_TRUE(TapGui("Click to copy"));
    EXPECT_EQ(engine::Clipboard::systemCopyBuffer(), helper_->errorsList);
    // The first line of the message gets "-- " and the following one " > ", the same marks as in
    // the error list, since the copied text is that list.
    EXPECT_NE(engine::Clipboard::systemCopyBuffer().find("-- broken\n > at Game.Run()\n"),
              std::string::npos);

    ASSERT_TRUE(TapGui("ERRORS: 1"));
    EXPECT_TRUE(helper_->openErrorsLog);
    EXPECT_EQ(engine::EventSystem::current(), nullptr);  // the game's user interface is off
    Frame();
    // The open log is itself a control whose label is its whole text, and a tap on it closes the
    // log.
    ASSERT_TRUE(TapGui(helper_->errorContent));
    EXPECT_FALSE(helper_->openErrorsLog);
    Frame();
    // The event system was switched off while the log was open and has to be back afterwards, or
    // the game would no longer react to taps.
    EXPECT_NE(engine::EventSystem::current(), nullptr);
}

TEST_F(TestHelperTest, TheMainButtonIsDraggedWithoutSwitching) {
    // A copy, since the drag changes the member that it is compared with.
    const engine::Rect start = helper_->mainBtnRect;
    const engine::GuiControl* hide = GUI::FindControl("Hide");
    ASSERT_NE(hide, nullptr);
    const engine::Vector2 at = hide->screenRect.center();
    engine::Input::InjectPointerDown(at);
    Frame();
    engine::Input::InjectPointerMove({at.x + 100, at.y - 40});
    Frame();
    // A window's click ends with the release and a tap where it was released.
    engine::Input::InjectPointerUp({at.x + 100, at.y - 40});
    engine::Input::InjectTap({at.x + 100, at.y - 40});
    Frame();
    EXPECT_FLOAT_EQ(helper_->mainBtnRect.x, start.x + 100);
    EXPECT_FLOAT_EQ(helper_->mainBtnRect.y, start.y + 40);  // GUI y grows downwards
    // The release after a drag also arrives as a tap on the button. It must not be taken as a
    // press, which would have closed the information.
    EXPECT_TRUE(helper_->open);
}

TEST_F(TestHelperTest, SwitchedOffItLeavesTheLogAndDrawsNothing) {
    // The destroyed overlay must have let go of the log, otherwise the error below would still be
    // delivered to it. From here on helper_ must not be used.
    engine::Destroy(helper_);
    Frame();
    EXPECT_EQ(TestHelper::instance(), nullptr);
    engine::Log::Error("after");
    Frame();
    EXPECT_TRUE(GUI::controls().empty());
}

}  // namespace
