/*
 * Checks the event type and the static services built on it: application notifications, pausing,
 * key presses, screen orientation and the variable buffer. Most tests attach listeners that write
 * to a local or fixture record, drive the world by stepping frames or sending notifications, and
 * compare the record with what a table row expects. The services keep their state outside the test
 * objects, so it is the fixture's SetUp that gives a clean world. Tests that loop over rows must
 * either call SetUp again or put the state back by hand before the next row.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ads_interop.h"
#include "core/application_event_agent.h"
#include "core/awake_static.h"
#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "core/buffer_manager.h"
#include "core/key_listener.h"
#include "core/orientation_monitor.h"
#include "core/pause_manager.h"
#include "core/safe_event.h"
#include "core/service_container.h"
#include "engine/audio/audio.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::SafeEvent;
using engine::KeyCode;
using engine::LogType;
using engine::World;

// Advances the world by n steps of 1/60 s, so Frames(3) is 0.05 s. Polled state such as keys and
// orientation is noticed during these steps, not at the moment it is set.
void Frames(int n) {
    for (int i = 0; i < n; ++i) World::Get().Step(1.0 / 60);
}

// ---- SafeEvent ---------------------------------------------------------------------------------

// Records the order in which listeners ran.
struct Recorder {
    // The throwing methods add their "X" before they throw, so the record shows that a listener
    // was reached even when it failed.
    std::vector<std::string> calls;
    void A(int) { calls.push_back("A"); }
    void B(int) { calls.push_back("B"); }
    void C(int) { calls.push_back("C"); }
    void ThrowStd(int) {
        calls.push_back("X");
        throw std::runtime_error("boom");
    }
    // Throws something that is not derived from std::exception, which a handler for standard
    // exceptions alone would let through.
    void ThrowInt(int) {
        calls.push_back("X");
        throw 7;
    }
};

using IntEvent = SafeEvent<void(int)>;
using IntListener = IntEvent::Listener;

// A free function has no object to write its record to, so the count lives at namespace scope and
// a test that reads it must set it to 0 first.
int free_calls = 0;
void FreeListener(int) { ++free_calls; }

class SafeEventTest : public testing_support::LogFixture {};

// Raises the event twice per row. The first raise must reach all four listeners, log the failure
// and drop the failing one; the second must call only the three healthy ones.
TEST_F(SafeEventTest, FailingListenerIsLoggedDroppedAndTheOthersStillRun) {
    struct Row {
        const char* name;
        void (Recorder::*failing)(int);
        int position;  // where the failing listener sits among A, B, C
        // The two kinds of failure are logged differently: a standard exception as Exception with
        // its message, any other value as Info with the name of its type.
        LogType logged_type;
        const char* logged_text;
    };
    const Row rows[] = {
        {"std error first", &Recorder::ThrowStd, 0, LogType::Exception,
         "SafeEvent std::runtime_error - boom"},
        {"std error in the middle", &Recorder::ThrowStd, 1, LogType::Exception,
         "SafeEvent std::runtime_error - boom"},
        {"std error last", &Recorder::ThrowStd, 3, LogType::Exception,
         "SafeEvent std::runtime_error - boom"},
        {"non-error value thrown", &Recorder::ThrowInt, 1, LogType::Info,
         "SafeEvent remove with TargetInvocationException: int"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log_->Clear();
        Recorder r;
        std::vector<IntListener> healthy = {
            {&r, &Recorder::A}, {&r, &Recorder::B}, {&r, &Recorder::C}};
        IntEvent event;
        std::vector<std::string> expected_first;
        // Runs one turn more than there are healthy listeners so that position 3 places the
        // failing one after C. With position 1 the list becomes A, X, B, C.
        for (int i = 0; i <= 3; ++i) {
            if (i == row.position) {
                event += IntListener(&r, row.failing);
                expected_first.push_back("X");
            }
            if (i < 3) {
                event += healthy[static_cast<std::size_t>(i)];
                expected_first.push_back(std::string(1, static_cast<char>('A' + i)));
            }
        }
        ASSERT_EQ(event.Count(), 4);

        event.Invoke(1);
        EXPECT_EQ(r.calls, expected_first);
        // The failing listener is gone as soon as the raise returns, with no call to remove it.
        EXPECT_EQ(event.Count(), 3);
        EXPECT_EQ(log_->Count(row.logged_type, row.logged_text), 1u);

        r.calls.clear();
        event.Invoke(2);
        EXPECT_EQ(r.calls, (std::vector<std::string>{"A", "B", "C"}));
        // The log was cleared at the start of the row and not between the raises, so the one entry
        // is the failure from the first raise.
        EXPECT_EQ(log_->Entries().size(), 1u) << "the failing listener ran again";
    }
}

// An event treats two listeners as the same when they name the same object and method, the same
// free function, or are copies of one delegate. Adding a listener that is already listed leaves
// the count as it was.
TEST_F(SafeEventTest, ListenersAreListedOnceByIdentity) {
    Recorder r, other;
    // Built once and copied into the row. Two delegates made from separate lambda expressions
    // count as different even when the lambdas do the same thing, as the last row shows.
    const IntListener lambda = [](int) {};
    struct Row {
        const char* name;
        IntListener first, second;
        int count;
    };
    const Row rows[] = {
        {"same object and method", {&r, &Recorder::A}, {&r, &Recorder::A}, 1},
        {"same free function", IntListener(&FreeListener), IntListener(&FreeListener), 1},
        {"copies of one lambda delegate", lambda, lambda, 1},
        {"other object, same method", {&r, &Recorder::A}, {&other, &Recorder::A}, 2},
        {"same object, other method", {&r, &Recorder::A}, {&r, &Recorder::B}, 2},
        {"two delegates of lambdas", IntListener([](int) {}), IntListener([](int) {}), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IntEvent event;
        event += row.first;
        event += row.second;
        EXPECT_EQ(event.Count(), row.count);
        // Removal goes by the same identity: removing the second leaves count - 1.
        event -= row.second;
        // A count of 1 must fall to 0 here. If the second add had been stored as a hidden
        // duplicate, one removal would not empty the event.
        EXPECT_EQ(event.Count(), row.count - 1);
    }
}

TEST_F(SafeEventTest, DuplicateIsCalledOnceAndNullChangesNothing) {
    free_calls = 0;
    IntEvent event;
    // An event converts to false while it has no listeners, which lets callers test it before
    // raising.
    EXPECT_FALSE(static_cast<bool>(event));
    event += IntListener(&FreeListener);
    event += IntListener(&FreeListener);
    event += IntListener();  // null
    EXPECT_TRUE(static_cast<bool>(event));
    event.Invoke(0);
    // Two adds of the same function give one call. The null listener adds none, and the raise does
    // not trip over it.
    EXPECT_EQ(free_calls, 1);
    event -= IntListener(&FreeListener);
    EXPECT_FALSE(static_cast<bool>(event));
    event -= IntListener(&FreeListener);  // not listed: nothing happens
    EXPECT_EQ(event.Count(), 0);
}

// Lets the first of three listeners change the list in the middle of a raise. A removal or a clear
// takes effect at once for listeners not yet called, while an added listener waits for the next
// raise.
TEST_F(SafeEventTest, ChangesDuringARaiseKeepTheWalkValid) {
    std::vector<std::string> calls;
    IntEvent event;
    // Declared ahead of the table because the row actions capture them by reference. They are
    // assigned later, and an action sees whatever delegate the variable holds when it runs.
    IntListener a, b, c, late;
    late = [&](int) { calls.push_back("late"); };

    struct Row {
        const char* name;
        std::function<void()> a_does;  // what the first listener does to the list while it runs
        std::vector<std::string> first_raise, second_raise;
    };
    // In the last row the re-added listener moves to the end of the list and is not called a
    // second time in the same raise. The order is then b, c, a, which two further raises record as
    // b, c, a, b, c, a.
    const Row rows[] = {
        {"removes itself", [&] { event -= a; }, {"a", "b", "c"}, {"b", "c"}},
        {"removes a later one", [&] { event -= c; }, {"a", "b"}, {"a", "b"}},
        {"adds one", [&] { event += late; }, {"a", "b", "c"}, {"a", "b", "c", "late"}},
        {"clears", [&] { event.Clear(); }, {"a"}, {}},
        {"removes and re-adds itself",
         [&] {
             event -= a;
             event += a;
         },
         {"a", "b", "c"},
         {"b", "c", "a", "b", "c", "a"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the delegates of the previous row, which refer to that row's done flag, before
        // anything is raised again.
        event.Clear();
        calls.clear();
        // Limits the change to the first call of a. Without it the second raise would change the
        // list again, and second_raise could not show the settled result.
        bool done = false;
        a = [&](int) {
            calls.push_back("a");
            if (!done) {
                done = true;
                row.a_does();
            }
        };
        b = [&](int) { calls.push_back("b"); };
        c = [&](int) { calls.push_back("c"); };
        event += a;
        event += b;
        event += c;
        event.Invoke(1);
        EXPECT_EQ(calls, row.first_raise);
        calls.clear();
        event.Invoke(2);
        // "removes and re-adds itself" raises twice more to show the new order is stable.
        if (std::string(row.name) == "removes and re-adds itself") event.Invoke(3);
        EXPECT_EQ(calls, row.second_raise);
    }
}

// Raises the event from inside one of its own listeners. The depth argument stops the recursion:
// only a call with 0 changes the list and raises again, and the nested call passes 1.
TEST_F(SafeEventTest, NestedRaiseSeesTheSameListAndSettlesOnce) {
    std::vector<std::string> calls;
    IntEvent event;
    IntListener b = [&](int) { calls.push_back("b"); };
    IntListener a = [&](int depth) {
        calls.push_back("a" + std::to_string(depth));
        if (depth == 0) {
            // The removal holds for the nested raise as well as for the rest of the outer one, so
            // b is called by neither.
            event -= b;       // before b's turn in both raises
            event.Invoke(1);  // nested raise
            event += b;       // back, at the end, after the outer raise
        }
    };
    event += a;
    event += b;
    event.Invoke(0);
    // The trace is a0, remove b, nested a1, add b, and then the outer walk ends. Although b is
    // listed again by then, it has to wait for the next raise.
    EXPECT_EQ(calls, (std::vector<std::string>{"a0", "a1"}));
    // The removal and the later add of b are both settled once the outer raise is over, leaving a
    // and b listed once each.
    EXPECT_EQ(event.Count(), 2);
    calls.clear();
    event.Invoke(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"a5", "b"}));
}

// The list is emptied before the listeners run, so what they add survives for the next raise and
// is not wiped with the old entries. Listeners that throw are logged and do not stop the rest.
TEST_F(SafeEventTest, InvokeAndClearEmptiesFirstAndKeepsWhatTheCallsAdd) {
    Recorder r;
    IntEvent event;
    // Kept in a variable because delegates compare by identity: the check of CopyToList below
    // needs a copy of the same delegate, not another lambda with the same body.
    IntListener added_later = [&](int) { r.calls.push_back("later"); };
    event += IntListener(&r, &Recorder::A);
    event += IntListener(&r, &Recorder::ThrowStd);
    event += IntListener(&r, &Recorder::ThrowInt);
    event += IntListener([&](int) {
        r.calls.push_back("adder");
        event += added_later;
    });

    event.InvokeAndClear(1);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"A", "X", "X", "adder"}));
    EXPECT_EQ(log_->Count(LogType::Exception, "SafeEvent std::runtime_error - boom"), 1u);
    // The text differs from that of a plain Invoke, which says "remove with": here the list is
    // already empty, so there is no entry to remove.
    EXPECT_EQ(log_->Count(LogType::Info, "SafeEvent TargetInvocationException: int"), 1u);
    EXPECT_EQ(event.CopyToList(), std::vector<IntListener>{added_later});

    r.calls.clear();
    event.InvokeAndClear(2);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"later"}));
    EXPECT_EQ(event.Count(), 0);
    event.InvokeAndClear(3);  // empty: nothing happens
    // Still the single "later" from the raise before, as the record was not cleared in between.
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST_F(SafeEventTest, CopiesAreIndependent) {
    Recorder r;
    IntEvent event = IntListener(&r, &Recorder::A);
    event += IntListener(&r, &Recorder::B);
    // Copies the list of listeners and does not share it, so removing A from the copy leaves the
    // original with both.
    IntEvent copy = event;
    copy -= IntListener(&r, &Recorder::A);
    EXPECT_EQ(event.Count(), 2);
    EXPECT_EQ(copy.GetInvocationList(), std::vector<IntListener>{IntListener(&r, &Recorder::B)});
}

// ---- ApplicationEventAgent -------------------------------------------------------------------

using Brumo::ApplicationEventAgent;

class ApplicationEventAgentTest : public testing_support::LogFixture {};

// Adding a listener is what brings the agent into being. Removing one that was never added must
// not create it, so clean-up code can unsubscribe without side effects.
TEST_F(ApplicationEventAgentTest, SubscribingCreatesTheAgentRemovingNeverDoes) {
    const engine::Delegate<void(bool)> listener = [](bool) {};
    ApplicationEventAgent::OnFocus -= listener;
    ApplicationEventAgent::OnQuit -= engine::Action([] {});
    EXPECT_EQ(ApplicationEventAgent::Instance(), nullptr);

    ApplicationEventAgent::OnPause += listener;
    ASSERT_NE(ApplicationEventAgent::Instance(), nullptr);
    // Compares addresses: the agent must sit on the service container's own object, not on an
    // equal or separate one.
    EXPECT_EQ(&ApplicationEventAgent::Instance()->gameObject(),
              &Brumo::ServiceContainer::gameObject());
}

// Sends the notifications through the world, as the engine would, and records them in one list, so
// both the order and the true or false value are checked.
TEST_F(ApplicationEventAgentTest, EngineNotificationsReachTheMatchingEvent) {
    std::vector<std::string> got;
    ApplicationEventAgent::OnPause +=
        engine::Delegate<void(bool)>([&](bool p) { got.push_back(p ? "pause" : "resume"); });
    ApplicationEventAgent::OnFocus +=
        engine::Delegate<void(bool)>([&](bool f) { got.push_back(f ? "focus" : "blur"); });
    ApplicationEventAgent::OnQuit += engine::Action([&] { got.push_back("quit"); });

    World::Get().SendApplicationPause(true);
    World::Get().SendApplicationPause(false);
    World::Get().SendApplicationFocus(false);
    World::Get().SendApplicationQuit();
    EXPECT_EQ(got, (std::vector<std::string>{"pause", "resume", "blur", "quit"}));
}

TEST_F(ApplicationEventAgentTest, QuitRaisesOnQuitThenSavesThePreferenceStore) {
    // Starts as false and is set only inside the listener, so the test also fails if OnQuit is not
    // raised at all.
    bool unsaved_during_quit = false;
    ApplicationEventAgent::OnQuit += engine::Action([&] {
        engine::Prefs::SetInt("score", 3);  // a listener's last write must be saved too
        unsaved_during_quit = engine::Prefs::HasUnsavedChanges();
    });
    World::Get().SendApplicationQuit();
    EXPECT_TRUE(unsaved_during_quit);
    // The store is clean although the listener wrote to it during the quit, which is possible only
    // if the save comes after the listeners.
    EXPECT_FALSE(engine::Prefs::HasUnsavedChanges());
}

// ---- PauseManager ----------------------------------------------------------------------------

using Brumo::PauseManager;
using Brumo::ADS::Core::AdsInterop;

class PauseManagerTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // StaticAwake connects the manager to system pauses. It has to follow the base SetUp,
        // which provides the clean world, and without it SendApplicationPause changes nothing
        // here.
        PauseManager::StaticAwake();
        PauseManager::OnPause += engine::Delegate<void(bool)>(this, &PauseManagerTest::Record);
    }
    void Record(bool paused) { events.push_back(paused); }
    std::vector<bool> events;
};

// A pause set by the game locks out system notifications until the game resumes. A visible
// full-screen advert blocks the system's pause and resume, but not the game's own.
TEST_F(PauseManagerTest, GamePauseLocksOutTheSystemAndFullscreenAdvertsBlockIt) {
    enum class Op { SetPause, Toggle, OsPause, AdVisible };
    struct Step {
        Op op;
        // Has no effect for Toggle, which takes no argument.
        bool value;
        bool paused_after;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    // A blocked notification is not made up for later. In the advert rows the state stays as it
    // was when the advert goes away and changes only with the next system notification.
    const Row rows[] = {
        {"system pause and resume drive the state",
         {{Op::OsPause, true, true}, {Op::OsPause, false, false}}},
        {"SetPause(true) keeps the game paused through a system resume",
         {{Op::SetPause, true, true},
          {Op::OsPause, false, true},
          {Op::OsPause, true, true},
          {Op::SetPause, false, false},
          {Op::OsPause, true, true},  // unlocked again
          {Op::OsPause, false, false}}},
        {"system pause ignored while a full-screen advert is visible",
         {{Op::AdVisible, true, false},
          {Op::OsPause, true, false},
          {Op::AdVisible, false, false},
          {Op::OsPause, true, true}}},
        {"system resume ignored while a full-screen advert is visible",
         {{Op::OsPause, true, true},
          {Op::AdVisible, true, true},
          {Op::OsPause, false, true},
          {Op::AdVisible, false, true},
          {Op::OsPause, false, false}}},
        {"game pause still works during an advert",
         {{Op::AdVisible, true, false}, {Op::SetPause, true, true}, {Op::SetPause, false, false}}},
        {"toggle",
         {{Op::Toggle, false, true}, {Op::OsPause, false, true}, {Op::Toggle, false, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one world, so the pause and the advert flag are put back by hand. This
        // comes before events.clear() because resuming from a row that ended paused raises OnPause
        // itself.
        PauseManager::SetPause(false);
        AdsInterop::set_isFullscreenAdVisible(false);
        events.clear();
        std::vector<bool> expected_events;
        // Matches the unpaused state set above, so that a first step which pauses counts as a
        // change.
        bool before = false;
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = row.steps[i];
            switch (step.op) {
                case Op::SetPause:
                    PauseManager::SetPause(step.value);
                    break;
                case Op::Toggle:
                    PauseManager::TogglePause();
                    break;
                case Op::OsPause:
                    World::Get().SendApplicationPause(step.value);
                    break;
                case Op::AdVisible:
                    AdsInterop::set_isFullscreenAdVisible(step.value);
                    break;
            }
            EXPECT_EQ(PauseManager::IsPaused(), step.paused_after);
            EXPECT_EQ(engine::Time::timeScale(), step.paused_after ? 0.0f : 1.0f);
            EXPECT_EQ(engine::AudioListener::pause(), step.paused_after);
            // Expects an event only where the state differs from the step before. Paused states of
            // true, true, true, false, true, false give four events: true, false, true, false.
            if (step.paused_after != before) expected_events.push_back(step.paused_after);
            before = step.paused_after;
        }
        EXPECT_EQ(events, expected_events) << "OnPause must follow every change, and only changes";
    }
}

// The pause lines are core service lines: the scene-loader setting switches them, not the kind of
// build.
TEST_F(PauseManagerTest, LockUnlockAndSystemPauseAreSceneLoaderLines) {
    // Takes the prefix from the code under test, so the checks hold whatever the tag looks like.
    const std::string tag = Brumo::BrumoDebugExtensions::GetTag(Brumo::BrumoDebug::SceneLoader);
    // The development build flag is on in one row without the scene-loader setting, where no line
    // may appear, and off in one row with it, where the lines must appear.
    const struct {
        bool development_build;
        bool scene_loader_debug;
    } rows[] = {{false, true}, {true, false}, {true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("development ") + (row.development_build ? "on" : "off") +
                     ", scene loader " + (row.scene_loader_debug ? "on" : "off"));
        log_->Clear();
        engine::Application::state().development_build = row.development_build;
        Brumo::BrumoSettings::settings().scene_loader_debug = row.scene_loader_debug;
        PauseManager::SetPause(true);
        PauseManager::SetPause(true);  // already locked: no second line
        EXPECT_FALSE(PauseManager::allowAppPause());
        PauseManager::SetPause(false);
        EXPECT_TRUE(PauseManager::allowAppPause());
        // These reach the manager only because the unlock came first. While the game's pause lock
        // is held they would be ignored and their lines missing.
        World::Get().SendApplicationPause(true);
        World::Get().SendApplicationPause(false);
        const std::size_t expected = row.scene_loader_debug ? 1u : 0u;
        EXPECT_EQ(log_->Count(LogType::Info, tag + "App pause locked"), expected);
        EXPECT_EQ(log_->Count(LogType::Info, tag + "App pause unlocked"), expected);
        EXPECT_EQ(log_->Count(LogType::Info, tag + "Pause true from OnApplicationPause"), expected);
        EXPECT_EQ(log_->Count(LogType::Info, tag + "Pause false from OnApplicationPause"),
                  expected);
        EXPECT_EQ(log_->Count(LogType::Info, "Brumo Game"), 0u);
    }
}

// While paused, a routine keeps setting the time scale back to 0 at the fixed step, so that other
// code cannot restart the game's time by accident.
TEST_F(PauseManagerTest, TimeStaysFrozenUntilResumed) {
    PauseManager::SetPause(true);
    Frames(2);
    engine::Time::set_timeScale(1.0f);  // someone else restarts time during the pause
    const float frozen_at = engine::Time::time();
    Frames(10);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "the fixed step did not freeze time again";
    // Time ran only until the first fixed step after the restart.
    EXPECT_LE(engine::Time::time() - frozen_at, engine::Time::fixedDeltaTime() + 1.0f / 60);
    // Taken while still paused, so the number includes the routine that holds time at 0. After the
    // resume it must be exactly one lower.
    const std::size_t running = World::Get().RunningRoutineCount();

    PauseManager::SetPause(false);
    Frames(5);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(World::Get().RunningRoutineCount(), running - 1) << "the time keeper must end";
}

// Pauses and resumes five times with no frame in between, so routines get no step in which to
// finish. One last pause must still leave a single time keeper above the idle count.
TEST_F(PauseManagerTest, RepeatedPausesKeepOneTimeKeeper) {
    const std::size_t idle = World::Get().RunningRoutineCount();
    for (int i = 0; i < 5; ++i) {
        PauseManager::SetPause(true);
        PauseManager::SetPause(false);
    }
    PauseManager::SetPause(true);
    EXPECT_EQ(World::Get().RunningRoutineCount(), idle + 1);
}

TEST_F(PauseManagerTest, StartUpGuardOffLeavesSystemPauseUnhandled) {
    testing_support::LogFixture::SetUp();  // a clean world without StaticAwake
    // With the guard off, StaticAwake leaves by throwing SkipAwakeStatic, which the caller is
    // expected to catch.
    Brumo::AwakeStatic::enabled = false;
    EXPECT_THROW(PauseManager::StaticAwake(), Brumo::AwakeStatic::SkipAwakeStatic);
    World::Get().SendApplicationPause(true);
    EXPECT_FALSE(PauseManager::IsPaused());
    // Subscribing to an application event would have created the agent, so its absence shows that
    // StaticAwake stopped before it got that far.
    EXPECT_EQ(ApplicationEventAgent::Instance(), nullptr);
}

// ---- KeyListener -----------------------------------------------------------------------------

using Brumo::KeyListener;

// Stands in for the game's scene-switch state. The tests set it directly, and the listener reads
// it through the query function below.
bool switching_scene = false;
bool SwitchingScene() { return switching_scene; }

class KeyListenerTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Input::Install();
        KeyListener::SetSceneSwitchQuery(&SwitchingScene);
        switching_scene = false;
    }
    void TearDown() override {
        // Takes the query away before the base fixture tears down, so that later tests do not go
        // on reading this flag.
        KeyListener::SetSceneSwitchQuery(nullptr);
        LogFixture::TearDown();
    }
    void Record(KeyCode key) { pressed.push_back(key); }
    // One delegate for the whole test, so that += and -= name the same listener.
    engine::Delegate<void(KeyCode)> recorder{this, &KeyListenerTest::Record};
    std::vector<KeyCode> pressed;
};

// Raises only keys on the check list. Escape is on it from the start, others have to be added, and
// a scene switch holds back the press altogether.
TEST_F(KeyListenerTest, CheckedKeysThatWentDownAreRaised) {
    struct Row {
        const char* name;
        std::vector<KeyCode> extra_keys;
        std::vector<KeyCode> press;
        bool switching;
        std::vector<KeyCode> raised;
    };
    const Row rows[] = {
        {"back button", {}, {KeyCode::Escape}, false, {KeyCode::Escape}},
        {"unchecked key", {}, {KeyCode::Space}, false, {}},
        {"added key", {KeyCode::Space}, {KeyCode::Space}, false, {KeyCode::Space}},
        {"two keys in one frame, list order",
         {KeyCode::Space},
         {KeyCode::Space, KeyCode::Escape},
         false,
         {KeyCode::Escape, KeyCode::Space}},
        {"back button during a scene switch", {}, {KeyCode::Escape}, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Gives the row a fresh world and key list, so a key added by one row is not checked in
        // the next. Input is installed again afterwards, as in the fixture's SetUp.
        testing_support::LogFixture::SetUp();
        engine::Input::Install();
        pressed.clear();
        KeyListener::OnKeyPressed += recorder;
        for (KeyCode key : row.extra_keys) KeyListener::AddKey(key);
        switching_scene = row.switching;
        // Presses go in as Space then Escape in the two-key row but come out as Escape then Space,
        // because the order is that of the check list.
        for (KeyCode key : row.press) engine::Input::InjectKeyPress(key);
        Frames(3);  // down, up, idle: one press is raised once
        EXPECT_EQ(pressed, row.raised);
    }
}

// The agent is enabled only while there is both a listener and a key to check. Either one going
// away disables it, and its return enables it again.
TEST_F(KeyListenerTest, AgentWorksOnlyWhileSomeoneListensForSomeKey) {
    KeyListener::CheckAgent();  // created with nobody listening: disables itself
    ASSERT_NE(KeyListener::Instance(), nullptr);
    EXPECT_FALSE(KeyListener::Instance()->enabled());

    KeyListener::OnKeyPressed += recorder;
    EXPECT_TRUE(KeyListener::Instance()->enabled());
    KeyListener::RemoveKey(KeyCode::Escape);  // no key left
    EXPECT_FALSE(KeyListener::Instance()->enabled());
    KeyListener::AddKey(KeyCode::Escape);  // first key again, with a listener present
    EXPECT_TRUE(KeyListener::Instance()->enabled());
    KeyListener::AddKey(KeyCode::Escape);
    // The repeated AddKey leaves one entry; a second one could raise the same press twice.
    EXPECT_EQ(KeyListener::keys_to_check(), std::vector<KeyCode>{KeyCode::Escape});

    KeyListener::OnKeyPressed -= recorder;
    EXPECT_FALSE(KeyListener::Instance()->enabled());
    engine::Input::InjectKeyPress(KeyCode::Escape);
    Frames(2);
    EXPECT_TRUE(pressed.empty());
}

// Adds the key and the listener in one call, which is enough to create and enable the agent
// without a separate subscription.
TEST_F(KeyListenerTest, AddKeyWithAListenerCreatesTheAgent) {
    KeyListener::AddKey(KeyCode::Return, recorder);
    ASSERT_NE(KeyListener::Instance(), nullptr);
    EXPECT_TRUE(KeyListener::Instance()->enabled());
    engine::Input::InjectKeyPress(KeyCode::Return);
    Frames(2);
    EXPECT_EQ(pressed, std::vector<KeyCode>{KeyCode::Return});
}

// ---- OrientationMonitor ----------------------------------------------------------------------

using Brumo::OrientationMonitor;
using engine::ScreenOrientation;

class OrientationMonitorTest : public testing_support::LogFixture {
protected:
    void Changed() { ++changes; }
    engine::Action listener{this, &OrientationMonitorTest::Changed};
    int changes = 0;
};

// Accepts a listener only if the allowed rotations include at least one portrait and one landscape
// direction. Otherwise no turn between the two can happen, and no agent is created.
TEST_F(OrientationMonitorTest, ListenersOnlyWhereTheScreenMayTurnBothWays) {
    struct Row {
        const char* name;
        OrientationMonitor::AllowedRotations allowed;
        bool accepted;
    };
    const Row rows[] = {
        {"portrait only", {true, true, false, false}, false},
        {"landscape only", {false, false, true, true}, false},
        {"one of each", {false, true, true, false}, true},
        {"everything", {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing_support::LogFixture::SetUp();
        // Must be set before the subscription, which is the moment the manager decides whether to
        // take the listener.
        OrientationMonitor::allowedRotations() = row.allowed;
        OrientationMonitor::OnOrientationChanged += listener;
        EXPECT_EQ(OrientationMonitor::Instance() != nullptr, row.accepted);
    }
}

TEST_F(OrientationMonitorTest, EachTurnBetweenLandscapeAndPortraitIsRaisedOnce) {
    // Fixes the starting side before the listener is added. The two frames that follow must then
    // report nothing, since finding the first orientation is not a turn.
    engine::Screen::set_orientation(ScreenOrientation::LandscapeLeft);
    OrientationMonitor::OnOrientationChanged += listener;
    Frames(2);
    EXPECT_EQ(changes, 0);
    struct Row {
        ScreenOrientation to;
        // A running total over the rows, not a count per row. Turning within landscape or within
        // portrait leaves it alone, so it goes 0, 1, 1, 2.
        int changes_after;
        bool landscape;
    };
    const Row rows[] = {
        {ScreenOrientation::LandscapeRight, 0, true},
        {ScreenOrientation::Portrait, 1, false},
        {ScreenOrientation::PortraitUpsideDown, 1, false},
        {ScreenOrientation::LandscapeLeft, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.to));
        engine::Screen::set_orientation(row.to);
        Frames(2);
        EXPECT_EQ(changes, row.changes_after);
        EXPECT_EQ(OrientationMonitor::IsLandscape(), row.landscape);
    }
    OrientationMonitor::OnOrientationChanged -= listener;
    // Removing the last listener switches the agent off but leaves it in place.
    EXPECT_FALSE(OrientationMonitor::Instance()->enabled());
}

// IsLandscape follows the screen even with no listener. A new listener starts from the orientation
// at that moment, so the earlier turn to portrait is not reported to it.
TEST_F(OrientationMonitorTest, TurnsWhileNobodyListensAreNotReportedLater) {
    engine::Screen::set_orientation(ScreenOrientation::LandscapeLeft);
    EXPECT_TRUE(OrientationMonitor::IsLandscape());
    engine::Screen::set_orientation(ScreenOrientation::Portrait);
    Frames(1);
    EXPECT_FALSE(OrientationMonitor::IsLandscape());
    OrientationMonitor::OnOrientationChanged += listener;
    Frames(2);
    EXPECT_EQ(changes, 0);
}

// ---- BufferManager ---------------------------------------------------------------------------

using Brumo::BufferManager;

enum class Slot { First = 1 };

class BufferManagerTest : public testing_support::LogFixture {};

// A value is returned only for the exact type it was stored as, with no conversion: the int 12 is
// not readable as long or as text. A mismatch gives the caller's default, just as a missing key
// does.
TEST_F(BufferManagerTest, ValuesComeBackOnlyAsTheTypeTheyWereStoredAs) {
    BufferManager::SetVar("coins", 12);
    BufferManager::SetVar("name", "Bruno");  // a literal is kept as text, never as a pointer
    BufferManager::SetVar(7, 2.5f);
    BufferManager::SetVar(Slot::First, std::string("slot"));

    EXPECT_EQ(BufferManager::GetVar<int>("coins"), 12);
    EXPECT_EQ(BufferManager::GetVar<std::string>("coins", "none"), "none");
    EXPECT_EQ(BufferManager::GetVar<long>("coins", -1), -1);
    EXPECT_EQ(BufferManager::GetVar<std::string>("name"), "Bruno");
    EXPECT_EQ(BufferManager::GetVar<float>(7), 2.5f);
    // The type of the key is part of the key, so a number and its text form are separate entries.
    EXPECT_EQ(BufferManager::GetVar<float>("7", -1.0f), -1.0f) << "text key \"7\" is not 7";
    EXPECT_EQ(BufferManager::GetVar<std::string>(Slot::First), "slot");
    // Without a default the result is the zero value of the requested type.
    EXPECT_EQ(BufferManager::GetVar<int>("missing"), 0);
    EXPECT_EQ(BufferManager::GetVar<int>("missing", 5), 5);

    BufferManager::SetVar("coins", std::string("many"));  // replaced, type and all
    EXPECT_EQ(BufferManager::GetVar<int>("coins", -1), -1);
    EXPECT_EQ(BufferManager::GetVar<std::string>("coins"), "many");
}

// The table exists only while it holds something. Reading or removing without one is harmless and
// does not create it, and the next SetVar after the last removal starts a new table.
TEST_F(BufferManagerTest, TableIsDroppedWhenEmptyAndMadeAgainBySetVar) {
    EXPECT_FALSE(BufferManager::exists());
    EXPECT_EQ(BufferManager::GetVar<int>("a", 3), 3);
    BufferManager::RemoveVar("a");  // no table: nothing to do
    BufferManager::SetVar("a", 1);
    BufferManager::SetVar("b", 2);
    BufferManager::RemoveVar("a");
    // Removing a leaves b, so the table has to stay; only the removal of the last entry drops it.
    EXPECT_TRUE(BufferManager::exists());
    BufferManager::RemoveVar("b");
    EXPECT_FALSE(BufferManager::exists());
    BufferManager::SetVar("c", 3);
    EXPECT_EQ(BufferManager::GetVar<int>("c"), 3);
}

}  // namespace
