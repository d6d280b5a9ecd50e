// The run journal's hooks in the engine: what a recording sees and what a replay puts in place.
#include "engine/core/run_journal.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "testing/world_fixture.h"

namespace {

using engine::Input;
using engine::JournalInput;
using engine::KeyCode;

// Notes what reaches it; in replay mode hands back what the test gives it.
class TestJournal final : public engine::RunJournal {
public:
    // Read on each hook call, so a test can switch modes after SetUp has installed the journal.
    bool replay = false;
    // Differs from the 1/60 s that Frame passes, so the delta time shows which of the two was
    // used.
    double frame_seconds = 0.5;
    JournalInput replayed;
    std::vector<JournalInput> inputs;
    std::vector<std::string> events;

    [[nodiscard]] bool replaying() const override { return replay; }
    double FrameSeconds(double live) override { return replay ? frame_seconds : live; }
    void FrameInput(JournalInput& input) override {
        // The copy is taken before a replay overwrites the input, so inputs holds what the engine
        // handed in, in either mode.
        inputs.push_back(input);
        if (replay) input = replayed;
    }
    bool ApplicationEvent(int event, bool value) override {
        // Noted before the mode matters, which is why the replay test still finds "app 0 on"
        // although the hook returns false there.
        events.push_back("app " + std::to_string(event) + (value ? " on" : " off"));
        return !replay;
    }
    // The value arrives with a type letter in front, i for an int and s for a string, as in "pref
    // Coins i5". DeleteAll comes through with an empty key, which leaves two spaces in "pref
    // deleted".
    void PrefChanged(std::string_view key, std::string_view value, bool deleted) override {
        events.push_back("pref " + std::string(key) +
                         (deleted ? " deleted" : " " + std::string(value)));
    }
};

class RunJournalTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Input::Install();
        // Installed last, so the lists hold nothing from the set-up.
        engine::RunJournal::Install(&journal_);
    }
    void TearDown() override {
        // The engine holds a plain pointer to a fixture member, so it is taken back before the
        // base tear-down and before journal_ is destroyed.
        engine::RunJournal::Install(nullptr);
        LogFixture::TearDown();
    }
    static void Frame() { engine::World::Get().Step(1.0 / 60); }
    TestJournal journal_;
};

TEST_F(RunJournalTest, ARecordingSeesEachFramesNewInputOnce) {
    Input::InjectKeyPress(KeyCode::J);  // the up is carried to the next frame
    Input::InjectTap({3, 4});
    Frame();
    Frame();
    ASSERT_EQ(journal_.inputs.size(), 2u);
    const auto& first = journal_.inputs[0].events;
    // The key press is noted as two events, down and up, and the tap is the third.
    ASSERT_EQ(first.size(), 3u) << "what was injected, not what is carried over";
    EXPECT_EQ(first[0].kind, JournalInput::Kind::KeyDown);
    EXPECT_EQ(first[1].kind, JournalInput::Kind::KeyUp);
    EXPECT_EQ(first[2].kind, JournalInput::Kind::Tap);
    EXPECT_EQ(first[2].point, (engine::Vector2{3, 4}));
    // The carried release takes effect in this frame but was noted in the one before, so it must
    // not be noted twice.
    EXPECT_TRUE(journal_.inputs[1].events.empty());
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::J)) << "the carried release still lands a frame later";
}

TEST_F(RunJournalTest, AReplayPutsTheRecordedInputFrameTimeAndEventsInPlace) {
    journal_.replay = true;
    journal_.replayed.events.push_back(
        {JournalInput::Kind::KeyDown, static_cast<int>(KeyCode::K), {}});
    journal_.replayed.events.push_back({JournalInput::Kind::KeyDown, 100000, {}});  // no such key
    Input::InjectKeyDown(KeyCode::J);  // live: shut out
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::K));
    EXPECT_FALSE(Input::GetKey(KeyCode::J));
    EXPECT_DOUBLE_EQ(engine::Time::unscaledDeltaTime(), 0.5) << "the recorded frame time";

    engine::World::Get().SendApplicationPause(true);
    EXPECT_THAT(journal_.events, testing::ElementsAre("app 0 on"));
}

TEST_F(RunJournalTest, PreferenceChangesAreReportedWithTheirValues) {
    engine::Prefs::SetInt("Coins", 5);
    engine::Prefs::SetString("Name", "Bo");
    engine::Prefs::DeleteKey("Coins");
    // Deleting a key that is not stored reports nothing, so the five calls give four entries.
    engine::Prefs::DeleteKey("Missing");
    engine::Prefs::DeleteAll();
    EXPECT_THAT(journal_.events, testing::ElementsAre("pref Coins i5", "pref Name sBo",
                                                      "pref Coins deleted", "pref  deleted"));
}

TEST_F(RunJournalTest, AllListsTheStoreInKeyOrder) {
    // Runs with no journal installed: preferences have to work without one.
    engine::RunJournal::Install(nullptr);
    // Written as b, a, c, so a list in order of insertion would not pass.
    engine::Prefs::SetString("b", "x");
    engine::Prefs::SetInt("a", 1);
    engine::Prefs::SetFloat("c", 0.5f);
    const auto all = engine::Prefs::All();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].first, "a");
    // std::get throws if the variant holds another type, so this also checks that the value is
    // still an int.
    EXPECT_EQ(std::get<int>(all[0].second), 1);
    EXPECT_EQ(all[1].first, "b");
    EXPECT_EQ(all[2].first, "c");
}

}  // namespace
