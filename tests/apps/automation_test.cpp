/*
 * Feeds command lines to Automation::Execute and compares the answers, then reads input, time,
 * preferences and scene state from the engine to see that a command did what it answered. One
 * string goes in and one comes back: empty for comments and blank lines, otherwise beginning with
 * "ok" or "error". Commands that wait do so by stepping frames of 1/60 s, which is why durations
 * appear as frame counts. The commands of a test share one world, so a later answer can depend on
 * an earlier command.
 */
#include "automation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "headless/headless.h"
#include "testing/world_fixture.h"

namespace {

using brumo_app::Automation;

class AutomationTest : public testing_support::LogFixture {
protected:
    // Preferences live in memory, so a test starts without stored keys and leaves no file behind.
    // The build list only names the scenes that can be loaded: none is active yet, which is why
    // `scene` answers "ok " with an empty name below.
    void SetUp() override {
        LogFixture::SetUp();
        engine::Input::Install();
        engine::Prefs::OpenInMemory();
        // The 2 for Next matches the two frames its load takes in the until-scene test.
        engine::SceneManager::SetBuildList({{"Start", nullptr, 0}, {"Next", nullptr, 2}});
        automation_ = std::make_unique<Automation>(backend_, log_);
    }
    // Declared before automation_, which is constructed with it: members are destroyed in reverse
    // order, so the backend outlives its user.
    engine::headless::HeadlessBackend backend_;
    std::unique_ptr<Automation> automation_;
};

// Each row runs one command on a fresh world; answers must match exactly.
TEST_F(AutomationTest, CommandsAnswerOneLine) {
    struct Row {
        const char* command;
        const char* answer;
    };
    // The rows run in order on the one Automation from SetUp, so state carries over: `timescale`
    // answers 1 because it comes before the row that sets 0.25. A number must fill its whole word,
    // so 12x is refused and not read as 12.
    const Row rows[] = {
        {"# a comment", ""},
        {"   ", ""},
        {"frames 3", "ok"},
        {"frames", "error usage: frames N (N >= 0)"},
        {"frames x", "error usage: frames N (N >= 0)"},
        {"seconds 0.5", "ok"},
        {"seconds -1", "error usage: seconds S (S >= 0)"},
        {"scene", "ok "},
        {"exists Nowhere", "ok false"},
        {"active Nowhere", "error no object at Nowhere"},
        {"text Nowhere", "error no object at Nowhere"},
        {"key escape", "ok"},
        {"key warp", "error usage: key NAME (a known key name)"},
        {"keydown space", "ok"},
        {"keydown", "error usage: keydown NAME (a known key name)"},
        {"keyup warp", "error usage: keyup NAME (a known key name)"},
        {"app pause", "ok"},
        {"app explode", "error usage: app pause|resume|focus|unfocus|quit|restart"},
        {"pref get Missing", "ok none"},
        {"pref set K int 12x", "error not an int: 12x"},
        {"pref set K bool 1", "error type must be int, float or string"},
        {"pref", "error usage: pref get|set|delete|save ..."},
        {"timescale", "ok 1"},
        {"timescale 0.25", "ok 0.25"},
        {"timescale -2", "error usage: timescale [SCALE >= 0]"},
        {"until-scene Start x", "error usage: until-scene NAME [MAX_SECONDS]"},
        {"dance", "error unknown command: dance"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(automation_->Execute(row.command), row.answer);
    }
}

// A held key stays down over frames until its keyup; `key` alone is a one-frame press.
TEST_F(AutomationTest, HeldKeysStayDownUntilReleased) {
    // Key names are matched without regard to case: the key goes down as RightArrow and comes up
    // as rightarrow.
    ASSERT_EQ(automation_->Execute("keydown RightArrow"), "ok");
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::KeyCode::RightArrow));
    ASSERT_EQ(automation_->Execute("frames 30"), "ok");
    EXPECT_TRUE(engine::Input::GetKey(engine::KeyCode::RightArrow));
    // GetKeyDown reports the press itself and has lapsed after 30 frames, while GetKey reports the
    // hold and remains true.
    EXPECT_FALSE(engine::Input::GetKeyDown(engine::KeyCode::RightArrow));
    ASSERT_EQ(automation_->Execute("keyup rightarrow"), "ok");
    EXPECT_TRUE(engine::Input::GetKeyUp(engine::KeyCode::RightArrow));
    EXPECT_FALSE(engine::Input::GetKey(engine::KeyCode::RightArrow));
    // A release of a key that is not held changes nothing.
    ASSERT_EQ(automation_->Execute("keyup rightarrow"), "ok");
    // The first release has lapsed by now, so a true here could only come from the second keyup,
    // which must not make a new one.
    EXPECT_FALSE(engine::Input::GetKeyUp(engine::KeyCode::RightArrow));
}

// Numbers a command cannot honour are refused before anything is stepped or stored.
TEST_F(AutomationTest, NumbersOutOfRangeAreRefused) {
    struct Row {
        const char* command;
        const char* answer;
    };
    // The wording tells the causes apart. 1e400 overflows a double and counts as not finite, while
    // 1e39 fits a double but not a float. 1e12 s would be about 6e13 frames, far over the limit of
    // 10000000, and 10000001 is the first count over it. 99999999999999999999 does not fit 64 bits
    // and is still answered as too many, with the digits as typed. 1e18 is no whole number in the
    // form `frames` takes, so it gets the usage text. 2147483648 is one more than the largest
    // 32-bit int.
    const Row rows[] = {
        {"seconds inf", "error not a finite number: inf"},
        {"seconds -inf", "error not a finite number: -inf"},
        {"seconds nan", "error not a finite number: nan"},
        {"seconds 1e400", "error not a finite number: 1e400"},
        {"seconds 1e18",
         "error too long: 1e18 s at 0.0166667 s a frame (one command steps at most 10000000 "
         "frames)"},
        {"seconds 1e12",
         "error too long: 1e12 s at 0.0166667 s a frame (one command steps at most 10000000 "
         "frames)"},
        {"frames 1000000000000000000",
         "error too many frames: 1000000000000000000 (one command steps at most 10000000 "
         "frames)"},
        {"frames 99999999999999999999",
         "error too many frames: 99999999999999999999 (one command steps at most 10000000 "
         "frames)"},
        {"frames 10000001",
         "error too many frames: 10000001 (one command steps at most 10000000 frames)"},
        {"frames 1e18", "error usage: frames N (N >= 0)"},
        {"frames -99999999999999999999", "error usage: frames N (N >= 0)"},
        {"until-scene Start inf", "error not a finite number: inf"},
        {"until-scene Start nan", "error not a finite number: nan"},
        {"until-scene Start 1e12",
         "error too long: 1e12 s at 0.0166667 s a frame (one command steps at most 10000000 "
         "frames)"},
        {"timescale inf", "error not a finite number: inf"},
        {"timescale 1e39", "error out of range: 1e39 (at most 3.40282e+38)"},
        {"pref set K float inf", "error not a float: inf (not finite)"},
        {"pref set K float 1e39", "error not a float: 1e39 (out of range)"},
        {"pref set K int 2147483648", "error not an int: 2147483648"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(automation_->Execute(row.command), row.answer);
        // Read after each row in the shared world, so a single command that stepped, rescaled time
        // or stored K would also fail the rows after it.
        EXPECT_EQ(engine::Time::frameCount(), 0) << "nothing stepped";
        EXPECT_EQ(engine::Time::timeScale(), 1.0f);
        EXPECT_FALSE(engine::Prefs::HasKey("K"));
    }
}

// What one command may step is bounded, also when the wait itself is given in seconds.
TEST_F(AutomationTest, OneCommandStepsAtMostTheLimit) {
    // A second Automation on the same backend and log; the frame count belongs to the engine, so
    // it runs on across the commands here.
    Automation limited(backend_, log_, Automation::Limits{100});
    EXPECT_EQ(limited.Execute("frames 100"), "ok");
    EXPECT_EQ(engine::Time::frameCount(), 100);
    EXPECT_EQ(limited.Execute("frames 101"),
              "error too many frames: 101 (one command steps at most 100 frames)");
    // 2 s are 120 frames. The command is refused as a whole instead of being cut to 100, as the
    // count of 160 after the next command shows: 100 + 60.
    EXPECT_EQ(limited.Execute("seconds 2"),
              "error too long: 2 s at 0.0166667 s a frame (one command steps at most 100 frames)");
    EXPECT_EQ(limited.Execute("seconds 1"), "ok");
    EXPECT_EQ(engine::Time::frameCount(), 160);
    // The default wait of 30 s is more than the limit: it ends at the limit.
    EXPECT_THAT(limited.Execute("until-scene Nowhere"), testing::StartsWith("error timeout"));
    // The wait of 30 s would be 1800 frames. It stops after 100, so 160 becomes 260. A wait nobody
    // typed is shortened, whereas a typed one over the limit is refused.
    EXPECT_EQ(engine::Time::frameCount(), 260);
}

// Texts in answers stay on one line; `pref set` reads the same escapes, so values round-trip.
TEST_F(AutomationTest, TextsAreEscapedInAnswersAndReadBackInPrefSet) {
    struct Row {
        const char* typed;   // after "pref set K string "
        const char* stored;  // what the store holds
        const char* answer;  // of "pref get K"
    };
    // The C++ literals double each backslash, so "two\\nlines" is typed as a backslash and an n.
    // The row that types two backslashes and an n shows that escapes are read from left to right:
    // the pair becomes one backslash and the n stays a letter. Replacing line breaks first would
    // get this wrong.
    const Row rows[] = {
        {"", "", "ok string "},
        {"two\\nlines", "two\nlines", "ok string two\\nlines"},
        {"cr\\r\\nlf", "cr\r\nlf", "ok string cr\\r\\nlf"},
        {"C:\\\\games\\\\brumo", "C:\\games\\brumo", "ok string C:\\\\games\\\\brumo"},
        {"\\\\n is not a break", "\\n is not a break", "ok string \\\\n is not a break"},
        {"inner  spaces and trailing ", "inner  spaces and trailing ",
         "ok string inner  spaces and trailing "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(automation_->Execute(std::string("pref set K string ") + row.typed), "ok");
        // The default "unset" tells a stored empty string from a missing key, which matters for
        // the first row.
        EXPECT_EQ(engine::Prefs::GetString("K", "unset"), row.stored);
        EXPECT_EQ(automation_->Execute("pref get K"), row.answer);
        EXPECT_EQ(brumo_app::UnescapeText(brumo_app::EscapeText(row.stored)), row.stored);
    }
    // K still holds the text of the last row, so reading back an empty string shows that the
    // command overwrote it.
    EXPECT_EQ(automation_->Execute("pref set K string"), "ok") << "nothing after the type";
    EXPECT_EQ(engine::Prefs::GetString("K", "unset"), "");

    // An escape the protocol does not know is refused, nothing stored.
    for (const char* bad : {"tab\\there", "ends in \\", "\\x41"}) {
        SCOPED_TRACE(bad);
        // A backslash must be followed by a second one, an n or an r. The three cases are an
        // unknown letter, a backslash with nothing after it, and a hex escape.
        EXPECT_EQ(automation_->Execute(std::string("pref set Bad string ") + bad),
                  "error bad escape in string (use \\\\, \\n or \\r)");
        EXPECT_FALSE(engine::Prefs::HasKey("Bad"));
    }

    // Names can hold backslashes and line breaks too. A raw break in the child's name would add a
    // line to the tree and make the count in "ok 2" wrong.
    engine::GameObject& label = engine::GameObject::Create("Label\\Box");
    label.AddComponent<engine::Text>().text = "Play\nnow";
    engine::GameObject::Create("Two\nLines", label.transform());
    // The path in a command is taken as typed, with a single backslash, although the tree below
    // answers the same name with the backslash doubled.
    EXPECT_EQ(automation_->Execute("text Label\\Box"), "ok Play\\nnow");
    EXPECT_EQ(automation_->Execute("tree Label\\Box"),
              "ok 2\nLabel\\\\Box (Transform, Text)\n  Two\\nLines (Transform)");
}

// Scripts written with CR LF line ends read as if written with LF.
TEST_F(AutomationTest, ACarriageReturnEndingALineIsDropped) {
    // The carriage return is dropped before the text is stored, otherwise it would become part of
    // the value. In the last case the raw one at the end goes, and the typed escape before it is
    // stored as a real carriage return.
    EXPECT_EQ(automation_->Execute("pref set Name string Brumo\r"), "ok");
    EXPECT_EQ(engine::Prefs::GetString("Name"), "Brumo");
    EXPECT_EQ(automation_->Execute("pref set Empty string\r"), "ok");
    EXPECT_EQ(engine::Prefs::GetString("Empty", "unset"), "");
    EXPECT_EQ(automation_->Execute("pref get Name\r"), "ok string Brumo");
    EXPECT_EQ(automation_->Execute("frames 2\r"), "ok");
    EXPECT_EQ(automation_->Execute("# comment\r"), "");
    EXPECT_EQ(automation_->Execute("\r"), "");
    EXPECT_EQ(automation_->Execute("pref set Kept string a\\r\r"), "ok")
        << "an escaped carriage return stays";
    EXPECT_EQ(engine::Prefs::GetString("Kept"), "a\r");
}

// `pref get` names the type a value was stored with, so a script can tell int 42 from a string 42.
// A string runs to the end of the line, which keeps the two blanks in the name, and deleting one
// key leaves the others alone.
TEST_F(AutomationTest, PreferencesKeepTheirTypes) {
    EXPECT_EQ(automation_->Execute("pref set Coins int 42"), "ok");
    EXPECT_EQ(automation_->Execute("pref set Volume float 0.5"), "ok");
    EXPECT_EQ(automation_->Execute("pref set Name string Brumo  the bear"), "ok");
    EXPECT_EQ(automation_->Execute("pref get Coins"), "ok int 42");
    EXPECT_EQ(automation_->Execute("pref get Volume"), "ok float 0.5");
    EXPECT_EQ(automation_->Execute("pref get Name"), "ok string Brumo  the bear");
    EXPECT_EQ(automation_->Execute("pref delete Coins"), "ok");
    EXPECT_EQ(automation_->Execute("pref get Coins"), "ok none");
    EXPECT_EQ(engine::Prefs::GetString("Name"), "Brumo  the bear");
}

// On success the answer is the time waited in seconds: two frames of 1/60 s give 0.0333333. The
// second wait asks for a scene that does not become active, so it runs out, and the error names
// the scene that is active instead.
TEST_F(AutomationTest, UntilSceneStepsUntilTheSceneIsActiveOrTimesOut) {
    engine::SceneManager::LoadSceneAsync("Next");
    EXPECT_EQ(automation_->Execute("until-scene Next 1"), "ok 0.0333333") << "two frames of load";
    EXPECT_EQ(automation_->Execute("scene"), "ok Next");
    EXPECT_THAT(automation_->Execute("until-scene Start 0.5"),
                testing::StartsWith("error timeout: active scene is 'Next'"));
}

TEST_F(AutomationTest, LogAndTreeAnswerSeveralLines) {
    engine::Log::Warning("first");
    engine::Log::Error("second\nline");
    // The number after ok says how many lines follow, so a client knows when to stop reading. The
    // line break inside the second message therefore becomes a blank.
    EXPECT_EQ(automation_->Execute("log"), "ok 2\nwarning first\nerror second line");
    // Reading the log also empties it, so the next call reports just what came after.
    EXPECT_EQ(automation_->Execute("log"), "ok 0");
    engine::GameObject& root = engine::GameObject::Create("Root");
    engine::GameObject& child = engine::GameObject::Create("Child", root.transform());
    child.SetActive(false);
    EXPECT_EQ(automation_->Execute("tree Root"),
              "ok 2\nRoot (Transform)\n  Child [inactive] (Transform)");
    // An inactive object is still found by its path; `active` is the command that tells the
    // difference.
    EXPECT_EQ(automation_->Execute("exists Root/Child"), "ok true");
    EXPECT_EQ(automation_->Execute("active Root/Child"), "ok false");
}

TEST_F(AutomationTest, TapGoesThroughTheEventSystem) {
    engine::GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    engine::GameObject& canvas = engine::GameObject::Create("Canvas", engine::TransformKind::Rect);
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    // With no position given, the button sits in the middle of the canvas, so on the 1920 x 1080
    // screen the tap lands at 960 540.
    engine::GameObject& button =
        engine::GameObject::Create("Button", canvas.transform(), engine::TransformKind::Rect);
    button.AddComponent<engine::Image>();
    int clicks = 0;
    button.AddComponent<engine::Button>().onClick.Add([&clicks] { ++clicks; });
    engine::GameObject& label =
        engine::GameObject::Create("Label", button.transform(), engine::TransformKind::Rect);
    // The label lies inside the button and carries a graphic of its own; the tap must still count
    // as a click on the button.
    label.AddComponent<engine::Text>().text = "Play now";
    backend_.StepFrame();
    EXPECT_EQ(automation_->Execute("text Canvas/Button/Label"), "ok Play now");
    EXPECT_EQ(automation_->Execute("tap Canvas/Button"), "ok 960 540");
    EXPECT_EQ(clicks, 1);
    // A blocker on top eats the tap.
    engine::GameObject& blocker =
        engine::GameObject::Create("Blocker", canvas.transform(), engine::TransformKind::Rect);
    // Created after the button under the same parent and stretched over the canvas, the blocker
    // lies on top at the tapped point.
    blocker.rectTransform()->Stretch();
    blocker.AddComponent<engine::Image>();
    // The answer gives the tapped point, not whether anything was hit: it is the same as before,
    // and the click count is what shows that the tap was stopped.
    EXPECT_EQ(automation_->Execute("tap Canvas/Button"), "ok 960 540");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(automation_->Execute("tap Canvas/Button/Missing"),
              "error no object at Canvas/Button/Missing");
    // `text` looks at the named object alone and does not search its children, although the label
    // below the button has a text.
    EXPECT_EQ(automation_->Execute("text Canvas/Button"), "error no text on Canvas/Button");
}

TEST_F(AutomationTest, QuitEndsTheScript) {
    EXPECT_FALSE(automation_->finished());
    // `quit` is answered like other commands and raises finished(); the code that feeds the
    // commands has to ask for it and stop.
    EXPECT_EQ(automation_->Execute("quit"), "ok");
    EXPECT_TRUE(automation_->finished());
}

}  // namespace

namespace {

// Device geometry is set like a device turning; each answer reads the state back.
TEST_F(AutomationTest, ScreenSafeAreaAndOrientationAreSettable) {
    struct Row {
        const char* command;
        const char* answer;
    };
    // The rows build on each other. A new screen size resets the safe area to the full screen and
    // picks the orientation from the shape: 1080 x 2400 gives portrait, and 2400 x 1080 gives
    // landscape-left even though landscape-right was set before. A refused safe area is measured
    // against the current screen, so a height of 2401 is one pixel too many.
    const Row rows[] = {
        {"screen", "ok 1920 1080"},
        {"screen 1080 2400", "ok 1080 2400"},
        {"orientation", "ok portrait"},
        {"safearea", "ok 0 0 1080 2400"},
        {"safearea 0 0 1080 2300", "ok 0 0 1080 2300"},
        {"safearea 0 0 1080 2401", "error safe area outside the screen (1080 x 2400)"},
        {"safearea 0 0 -1 5", "error safe area outside the screen (1080 x 2400)"},
        {"safearea 0 0 nan 5", "error not a finite number: nan"},
        {"safearea 1 2 3", "error usage: safearea [X Y W H]"},
        {"orientation landscape-right", "ok landscape-right"},
        {"orientation sideways",
         "error usage: orientation "
         "[portrait|portrait-upside-down|landscape-left|landscape-right]"},
        {"screen 0 100", "error usage: screen [W H] (whole pixels, 1 to 65536)"},
        {"screen 2400 x", "error usage: screen [W H] (whole pixels, 1 to 65536)"},
        {"screen 2400 1080", "ok 2400 1080"},
        {"orientation", "ok landscape-left"},
        {"safearea", "ok 0 0 2400 1080"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(automation_->Execute(row.command), row.answer);
    }
}

TEST_F(AutomationTest, TypeGoesIntoTheSelectedInputField) {
    // Asked before an event system exists: the command must answer with an error and not fail on
    // the absent selection.
    EXPECT_EQ(automation_->Execute("type 1234"), "error no input field is selected");
    engine::GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    engine::GameObject& canvas = engine::GameObject::Create("Canvas", engine::TransformKind::Rect);
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    engine::GameObject& pin =
        engine::GameObject::Create("Pin", canvas.transform(), engine::TransformKind::Rect);
    pin.AddComponent<engine::Image>();
    auto& field = pin.AddComponent<engine::InputField>();
    field.set_contentType(engine::InputField::ContentType::Pin);
    // The tap selects the field, which `type` needs as its target; the image gives the raycaster
    // something to hit.
    EXPECT_EQ(automation_->Execute("tap Canvas/Pin"), "ok 960 540");
    // The answer is the whole text of the field, not the part just typed. The Pin content type
    // drops the letter, so 12a3 leaves 123, and the next 4 is appended to make 1234.
    EXPECT_EQ(automation_->Execute("type 12a3"), "ok 123");
    EXPECT_EQ(automation_->Execute("type 4"), "ok 1234");
    EXPECT_EQ(automation_->Execute("type"),
              "error usage: type TEXT (into the selected input field)");
    EXPECT_EQ(field.text(), "1234");
    // A field focused from code, with nothing selected, takes the text as well.
    engine::EventSystem::current()->SetSelectedGameObject(nullptr);
    // Focus is given after the selection was cleared, so the field can be reached through its own
    // focus alone.
    field.ActivateInputField();
    EXPECT_EQ(automation_->Execute("type 5"), "ok 12345");
}

}  // namespace
