/*
 * Exercises keyboard and tap injection, key name parsing and the reset of input state. Injected
 * events wait in a queue until World::Step starts a frame, and only then do the query functions
 * show them. A key makes at most one change per frame, and further changes to it are held back for
 * later frames in their order. Tests therefore inject first, call Frame, and then read the result.
 * Invalid injections are dropped with a warning.
 */
#include "engine/input/input.h"

#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace {

using engine::Input;
using engine::KeyCode;
using engine::Vector2;

class InputTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Input::Install();
    }
    static void Frame() { engine::World::Get().Step(1.0 / 60); }

    // One letter for what the frame shows of a key: D went down (and is held), H held, U went
    // up (and is released), '.' nothing; '?' for a contradiction such as down but not held.
    static char StateOf(KeyCode key) {
        // All three queries are read before deciding, so that an impossible mix, such as down and
        // up on one frame, becomes '?' and fails the comparison instead of passing as a valid
        // state.
        const bool down = Input::GetKeyDown(key), held = Input::GetKey(key),
                   up = Input::GetKeyUp(key);
        if (down && held && !up) return 'D';
        if (up && !held && !down) return 'U';
        if (held && !down && !up) return 'H';
        if (!held && !down && !up) return '.';
        return '?';
    }
};

TEST_F(InputTest, KeySequencesOverFrames) {
    struct Row {
        const char* name;
        // Per frame, what is injected before it: D down, U up, P press.
        std::vector<std::string> injected;
        const char* seen;  // per frame, StateOf(A)
    };
    // Each key changes once per frame. "DUDU" injected at once therefore takes four frames to play
    // out, and with "D" then "UD" the second frame shows the release, the third the new press and
    // the fourth the hold. A down for a held key and an up for a released one are skipped without
    // using a frame, which is why "P" on a held key shows only its release.
    const Row rows[] = {
        {"down, held, up", {"D", "", "", "U", ""}, "DHHU."},
        {"a press is down for one frame", {"P", "", "", ""}, "DU.."},
        {"down and up between frames are both seen", {"DU", "", ""}, "DU."},
        {"fast toggles keep their order", {"DUDU", "", "", "", ""}, "DUDU."},
        {"up and down of a held key between frames", {"D", "UD", "", ""}, "DUDH"},
        {"a second down while held does not repeat", {"D", "D", "", "U"}, "DHHU"},
        {"a release of a key not held is ignored", {"U", "", "D"}, "..D"},
        {"a press of a held key releases it", {"D", "P", ""}, "DU."},
        {"two presses give two downs", {"PP", "", "", "", ""}, "DUDU."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without the reset, a key left held by one row, as in "DUDH", would still be down at the
        // start of the next.
        engine::StaticReset::ResetAll();
        Input::Install();
        std::string seen;
        std::string any_down;
        for (const std::string& step : row.injected) {
            for (char c : step) {
                if (c == 'D') Input::InjectKeyDown(KeyCode::A);
                if (c == 'U') Input::InjectKeyUp(KeyCode::A);
                if (c == 'P') Input::InjectKeyPress(KeyCode::A);
            }
            // The frame runs even for an empty step, because held-back changes and the move from D
            // to H need frames to appear.
            Frame();
            seen += StateOf(KeyCode::A);
            any_down += Input::anyKeyDown() ? 'D' : '.';
            EXPECT_EQ(StateOf(KeyCode::B), '.') << "another key stays untouched";
        }
        EXPECT_EQ(seen, row.seen);
        std::string expected_any = row.seen;
        // Keeps the D's and blanks everything else: "DHHU." becomes "D....", since holding or
        // releasing a key does not count for anyKeyDown.
        for (char& c : expected_any) c = c == 'D' ? 'D' : '.';
        EXPECT_EQ(any_down, expected_any) << "anyKeyDown follows the frames a key went down";
    }
}

// The limit of one change per frame applies to each key separately, so neither key delays the
// other. On the second frame the press of Escape ends while Space, which was only put down, stays
// held.
TEST_F(InputTest, DifferentKeysChangeOnTheSameFrame) {
    Input::InjectKeyPress(KeyCode::Escape);
    Input::InjectKeyDown(KeyCode::Space);
    Frame();
    EXPECT_EQ(StateOf(KeyCode::Escape), 'D');
    EXPECT_EQ(StateOf(KeyCode::Space), 'D');
    Frame();
    EXPECT_EQ(StateOf(KeyCode::Escape), 'U');
    EXPECT_EQ(StateOf(KeyCode::Space), 'H');
}

TEST_F(InputTest, NothingIsAppliedBeforeTheNextFrame) {
    Input::InjectKeyDown(KeyCode::Return);
    Input::InjectTap({1, 2});
    EXPECT_FALSE(Input::GetKey(KeyCode::Return));
    EXPECT_TRUE(Input::pointerTaps().empty());
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return));
}

TEST_F(InputTest, TapsAreVisibleOnlyOnTheirFrame) {
    Input::InjectTap({10, 20});
    Input::InjectTap({30, 40});
    Frame();
    EXPECT_THAT(Input::pointerTaps(), testing::ElementsAre(Vector2{10, 20}, Vector2{30, 40}));
    Input::InjectTap({5, 6});
    Frame();
    // The list holds this frame's taps only; the two from the frame before are gone, not added to.
    EXPECT_THAT(Input::pointerTaps(), testing::ElementsAre(Vector2{5, 6}));
    Frame();
    EXPECT_TRUE(Input::pointerTaps().empty());
}

// The frame hook runs before frame ticks, so a script's Update sees the key on the frame.
TEST_F(InputTest, UpdateSeesTheKeyOnTheFrameItWentDown) {
    struct Watcher : engine::Component {
        std::string seen;
        void Update() override { seen += Input::GetKeyDown(KeyCode::Escape) ? 'D' : '.'; }
    };
    auto& watcher = engine::GameObject::Create("W").AddComponent<Watcher>();
    Frame();
    Input::InjectKeyPress(KeyCode::Escape);
    Frame();
    Frame();
    // The first frame comes before the injection and the third shows the release, so only the
    // middle Update sees the key go down.
    EXPECT_EQ(watcher.seen, ".D.");
}

TEST_F(InputTest, ParseKeyCodeReadsEnumeratorNamesInAnyCase) {
    struct Row {
        const char* text;
        bool ok;
        KeyCode key;
    };
    // Case is ignored, but the name must match in full: no trimming of spaces, no short forms such
    // as "esc", and no bare digit for the Alpha keys.
    const Row rows[] = {
        {"escape", true, KeyCode::Escape},
        {"Space", true, KeyCode::Space},
        {"RETURN", true, KeyCode::Return},
        {"backspace", true, KeyCode::Backspace},
        {"uparrow", true, KeyCode::UpArrow},
        {"a", true, KeyCode::A},
        {"Z", true, KeyCode::Z},
        {"alpha1", true, KeyCode::Alpha1},
        {"Alpha0", true, KeyCode::Alpha0},
        {"f5", true, KeyCode::F5},
        {"F12", true, KeyCode::F12},
        {"menu", true, KeyCode::Menu},
        {"none", true, KeyCode::None},
        {"", false, KeyCode::None},
        {" space", false, KeyCode::None},
        {"space ", false, KeyCode::None},
        {"esc", false, KeyCode::None},
        {"F13", false, KeyCode::None},
        {"Alpha10", false, KeyCode::None},
        {"1", false, KeyCode::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // No row expects Tab, so it shows whether a failed parse wrote to the output.
        // KeyCode::None would not do, because "none" is itself a valid name.
        KeyCode key = KeyCode::Tab;
        EXPECT_EQ(engine::ParseKeyCode(row.text, key), row.ok);
        EXPECT_EQ(key, row.ok ? row.key : KeyCode::Tab) << "a failed parse leaves the key alone";
    }
}

TEST_F(InputTest, EveryKeyNameReadsBackAsItsKey) {
    // Walks the raw values from 0 to Menu, so this relies on the enumerators having no gaps and on
    // Menu being the last. A key added after Menu would go untested here.
    for (int i = 0; i <= static_cast<int>(KeyCode::Menu); ++i) {
        const auto key = static_cast<KeyCode>(i);
        const std::string name(engine::KeyCodeName(key));
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        KeyCode parsed = KeyCode::None;
        ASSERT_TRUE(engine::ParseKeyCode(name, parsed));
        EXPECT_EQ(parsed, key);
    }
    EXPECT_EQ(engine::KeyCodeName(KeyCode::Alpha7), "Alpha7");
    EXPECT_EQ(engine::KeyCodeName(KeyCode::F10), "F10");
    // A value outside the enumeration gives an empty name, not an error.
    EXPECT_EQ(engine::KeyCodeName(static_cast<KeyCode>(9999)), "");
}

TEST_F(InputTest, InjectionsWithoutAKeyOrPositionAreLoggedAndIgnored) {
    // None, a value past the end and a negative value each count as no key, which makes the three
    // warnings checked below. One non-finite coordinate is enough to reject a tap, giving the
    // other two.
    Input::InjectKeyDown(KeyCode::None);
    Input::InjectKeyPress(static_cast<KeyCode>(9999));
    Input::InjectKeyUp(static_cast<KeyCode>(-1));
    Input::InjectTap({std::numeric_limits<float>::quiet_NaN(), 3});
    Input::InjectTap({1, std::numeric_limits<float>::infinity()});
    Frame();
    EXPECT_FALSE(Input::anyKeyDown());
    EXPECT_FALSE(Input::GetKey(KeyCode::None));
    // Asking about an out-of-range key must also be harmless and answer false.
    EXPECT_FALSE(Input::GetKey(static_cast<KeyCode>(9999)));
    EXPECT_TRUE(Input::pointerTaps().empty());
    EXPECT_EQ(log_->Count(engine::LogType::Warning, "no key code"), 3u);
    EXPECT_EQ(log_->Count(engine::LogType::Warning, "non-finite"), 2u);
}

TEST_F(InputTest, ResetClearsHeldKeysAndQueuedInjections) {
    Input::InjectKeyDown(KeyCode::W);
    // After one frame S is down and its release is held back for the next, so the reset meets a
    // held key, a held-back release and freshly queued events all at once.
    Input::InjectKeyPress(KeyCode::S);
    Frame();
    ASSERT_TRUE(Input::GetKey(KeyCode::W));
    Input::InjectKeyUp(KeyCode::W);
    Input::InjectTap({1, 1});
    engine::StaticReset::ResetAll();
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    EXPECT_FALSE(Input::anyKeyDown());
    // A frame is needed here, because anything left in the queue would show only once a frame
    // applies it.
    Frame();
    EXPECT_EQ(StateOf(KeyCode::W), '.') << "the queued release is gone with the reset";
    EXPECT_EQ(StateOf(KeyCode::S), '.') << "so is the held-back release of the press";
    EXPECT_TRUE(Input::pointerTaps().empty());
}

}  // namespace
