// The tap counter, the PIN gate and the way back to the game.

#include "engine/core/physics2d.h"
#include "engine/core/static_reset.h"
#include "engine/ui/camera.h"
#include "menu_fixture.h"
#include "servicemenu/hidden_window.h"

namespace {

using Brumo::HiddenInformation;
using menu_testing::MenuFixture;

class HiddenInformationTest : public MenuFixture {};

// Each TapSpot tap takes one frame of 0.1 s, so six taps last about 0.6 s, far inside the eight
// seconds. Five of them must leave the game scene untouched. The count is read before the sixth
// tap, because that tap leads to the scene that holds the counter being unloaded.
TEST_F(HiddenInformationTest, TheSixthTapWithinEightSecondsOpensTheGate) {
    TapSpot(5);
    EXPECT_EQ(ActiveScene(), "Game");
    ASSERT_NE(Spot(), nullptr);
    EXPECT_EQ(Spot()->clicksInRow, 5);

    TapSpot(1);
    EXPECT_EQ(ActiveScene(), "HiddenMenu");
    Frame();  // the game scene is unloaded at the end of the frame
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Game"), nullptr);
    EXPECT_NE(PinField(), nullptr);
    EXPECT_TRUE(PinField()->isFocused());
    // The gate's scene has its own camera, cleared to the menu's colour.
    engine::GameObject* camera_object = engine::GameObject::FindByPath("Camera");
    ASSERT_NE(camera_object, nullptr);
    const auto* camera = camera_object->GetComponent<engine::Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->clearFlags, engine::CameraClearFlags::SolidColor);
    EXPECT_EQ(engine::Camera::ScreenClearColor(),
              (engine::Color{140 / 255.f, 57 / 255.f, 57 / 255.f, 1}));
    // Reaching the gate does not count as opened. The flag turns true once the right PIN has been
    // entered, as TheRightPinOpensTheWindowAndClosingLoadsTheGameAgain checks.
    EXPECT_FALSE(HiddenInformation::isOpened());
}

TEST_F(HiddenInformationTest, ASeriesLongerThanEightSecondsStartsOver) {
    TapSpot(5);
    // The series is timed from its first tap. The taps took about half a second, so this wait ends
    // well past the eight seconds and the count has already dropped to 0 without a further tap.
    RunFor(8.1);
    ASSERT_NE(Spot(), nullptr);
    EXPECT_EQ(Spot()->clicksInRow, 0);
    TapSpot(1);
    EXPECT_EQ(ActiveScene(), "Game");
    EXPECT_EQ(Spot()->clicksInRow, 1);
    // The new series has its own eight seconds: five more taps make six.
    TapSpot(5);
    EXPECT_EQ(ActiveScene(), "HiddenMenu");
}

// At half speed the three taps and the wait add up to about 4.2 s of game time, so the count of 3
// survives and three more taps complete the six. A reset timed in unscaled time would have cleared
// the count here.
TEST_F(HiddenInformationTest, TheResetFallsEightSecondsOfGameTimeAfterTheFirstTap) {
    engine::Time::set_timeScale(0.5f);
    TapSpot(3);
    RunFor(8.1);  // four seconds of game time
    ASSERT_NE(Spot(), nullptr);
    EXPECT_EQ(Spot()->clicksInRow, 3);
    TapSpot(3);
    EXPECT_EQ(ActiveScene(), "HiddenMenu");
}

TEST_F(HiddenInformationTest, TapsAreNotCountedWhileInactive) {
    ASSERT_NE(Spot(), nullptr);
    Spot()->active = false;
    // Seven taps are one more than an active counter needs, so both a stray count and an opened
    // gate would show.
    TapSpot(7);
    EXPECT_EQ(Spot()->clicksInRow, 0);
    EXPECT_EQ(ActiveScene(), "Game");
}

// Here the counter sits on a world object with a 2D collider instead of a canvas image, so the
// press has to find it through the camera tagged MainCamera. The point {960, 540} is the centre of
// the 1920x1080 screen that the fixture sets.
TEST_F(HiddenInformationTest, PressesOnItsColliderCountAsTaps) {
    engine::GameObject& camera = engine::GameObject::Create("MainCam");
    camera.set_tag("MainCamera");
    camera.AddComponent<engine::Camera>();
    engine::GameObject& stone = engine::GameObject::Create("Stone");
    stone.AddComponent<engine::BoxCollider2D>();
    auto& counter = stone.AddComponent<HiddenInformation>();
    Frame();
    for (int i = 0; i < 5; ++i) {
        engine::Input::InjectTap({960, 540});  // the camera's centre: the box at the origin
        Frame();
    }
    EXPECT_EQ(counter.clicksInRow, 5);
    // The sixth press is a pointer down with no release after it: the press itself counts, so the
    // gate opens before the finger is lifted.
    engine::Input::InjectPointerDown({960, 540});
    Frame();
    EXPECT_EQ(ActiveScene(), "HiddenMenu");
}

// A wrong PIN gives no visible or logged sign. The field stays, no window is built, and the log
// must hold no entry of any type, so an added log line on this path breaks the test.
TEST_F(HiddenInformationTest, AWrongPinShowsNothingAndKeepsTheGate) {
    EnterPin("1234");
    Frames(3);
    EXPECT_NE(PinField(), nullptr);
    EXPECT_EQ(engine::GameObject::FindByPath("SimpleCanvas/HiddenWindow"), nullptr);
    EXPECT_FALSE(HiddenInformation::isOpened());
    EXPECT_EQ(ActiveScene(), "HiddenMenu");
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(HiddenInformationTest, TheRightPinOpensTheWindowAndClosingLoadsTheGameAgain) {
    EnterPin("4817");
    // The window is built over several frames, and these six let it run through its last step
    // before the text is read.
    Frames(6);
    EXPECT_EQ(PinField(), nullptr);
    EXPECT_TRUE(HiddenInformation::isOpened());
    engine::GameObject* info =
        engine::GameObject::FindByPath("SimpleCanvas/HiddenWindow/RectView/Content/Info");
    ASSERT_NE(info, nullptr);
    const std::string text = info->GetComponent<engine::Text>()->text;
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this line.
    EXPECT_EQ(text.rfind(engine::Application::identifier() + ": <b>" +
                             engine::Application::version() + "</b>\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Prototype: <b>7.9.9</b>"), std::string::npos) << text;
    EXPECT_NE(text.find("Core: 8x2400hz "), std::string::npos) << text;
    // The information text must not reveal the PIN that was just entered.
    EXPECT_EQ(text.find("4817"), std::string::npos);
    // The loading overlay is gone once the last step ran.
    EXPECT_EQ(engine::GameObject::FindByPath("SimpleCanvas/HiddenWindow/Loading"), nullptr);

    TapObject("SimpleCanvas/HiddenWindow/RectView/Content/Lines/Row0/Close");
    Frames(6);
    EXPECT_EQ(ActiveScene(), "Game");
    EXPECT_NE(Spot(), nullptr);
    // The game scene was built anew, so this is a fresh counter that starts from 0 and not the one
    // that took the six taps.
    EXPECT_EQ(Spot()->clicksInRow, 0);
    EXPECT_NE(engine::EventSystem::current(), nullptr);
}

TEST_F(HiddenInformationTest, CancelAtTheGateLoadsTheGameScene) {
    TapSpot(6);
    Frame();
    TapObject("SimpleCanvas/AccessGate/Cancel");
    Frames(5);
    EXPECT_EQ(ActiveScene(), "Game");
    EXPECT_EQ(PinField(), nullptr);
    EXPECT_NE(Spot(), nullptr);
}

TEST_F(HiddenInformationTest, WithoutAPinSettingNoPinOpensTheGate) {
    for (const char* json : {R"({})", R"({"pass_value": "48a7"})", R"({"pass_value": ""})"}) {
        SCOPED_TRACE(json);
        // Every settings text gets the whole fixture set-up again, since the gate is reached from
        // a newly loaded game scene each time.
        SetUpWithPin(json);
        EnterPin("");
        Frames(3);
        EXPECT_FALSE(HiddenInformation::isOpened());
        EXPECT_TRUE(log_->Contains(engine::LogType::Error, "pass_value of HiddenMenuSettings"));
    }
}

TEST_F(HiddenInformationTest, APinGateWithoutCancelTargetDestroysItselfOnCancel) {
    // The start value differs from what the gate passes on, so the check below also proves that
    // the callback ran.
    std::string received = "none";
    auto& gate = Brumo::Utility::AccessGateWindow::Create(
        "12", [&](const std::string& scene) { received = scene; }, "", true);
    gate.passwordInput->SetTextFromInput("12");
    gate.CheckValidPassword();
    EXPECT_EQ(received, "");
    // The gate's object is looked up after a frame has passed, which gives its destruction time to
    // take effect.
    Frame();
    EXPECT_EQ(engine::GameObject::FindByPath("SimpleCanvas/AccessGate"), nullptr);
}

}  // namespace
