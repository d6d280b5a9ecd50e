/*
 * Runs callbacks that throw through six places where the framework calls user code, and checks
 * that the failure ends up as one log entry while the world keeps stepping. A table describes how
 * to drive a site, and one test crosses that table with two kinds of thrown value, resetting
 * static state before each of the twelve combinations. Two further tests destroy a subscriber
 * before its event or queue runs and expect it to be passed over without a log entry.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/analytics_manager.h"
#include "core/coroutine_handler.h"
#include "core/hidden_menu_extensions.h"
#include "core/next_frame_call.h"
#include "core/safe_event.h"
#include "engine/core/game_object.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace callback_sites_test {

using Brumo::AnalyticsFields;
using Brumo::AnalyticsManager;
using Brumo::SafeEvent;
using engine::LogType;
using engine::World;

constexpr double kFrame = 1.0 / 60;

void Frames(int n) {
    for (int i = 0; i < n; ++i) World::Get().Step(kFrame);
}

// Counts its frame ticks: proves that the frame after a failure still runs.
class Ticker : public engine::Component {
public:
    int ticks = 0;

protected:
    void Update() override { ++ticks; }
};

using Callback = std::function<void()>;

// One row of the table. Two type and text pairs are needed because a site may log a thrown int
// differently: SafeEvent reports it as Info, while its std::runtime_error entry is an Exception.
struct Site {
    const char* name;
    // Lists `fail` and then `after` at the site and runs it.
    std::function<void(const Callback& fail, const Callback& after)> run;
    // The log entry for a thrown std::runtime_error("boom") and for a thrown int.
    LogType std_type;
    const char* std_text;
    LogType value_type;
    const char* value_text;
    int after_calls;  // 0 where a failure ends the walk by design
};

class FrameworkCallbackSitesTest : public testing_support::LogFixture {};

TEST_F(FrameworkCallbackSitesTest, AFailureIsLoggedWithItsContextAndTheFrameGoesOn) {
    const Site sites[] = {
        {"SafeEvent.Invoke",
         [](const Callback& fail, const Callback& after) {
             SafeEvent<void()> event;
             event += [fail] { fail(); };
             event += [after] { after(); };
             event.Invoke();
             EXPECT_EQ(event.Count(), 1) << "the failing listener is dropped";
             // The second raise brings `after` to 2 calls. The failing listener is gone by now, so
             // the log still holds the single entry that the test counts.
             event.Invoke();
         },
         LogType::Exception, "SafeEvent std::runtime_error - boom", LogType::Info,
         "SafeEvent remove with TargetInvocationException: int", 2},
        {"SafeEvent.InvokeAndClear",
         [](const Callback& fail, const Callback& after) {
             SafeEvent<void()> event;
             event += [fail] { fail(); };
             event += [after] { after(); };
             event.InvokeAndClear();
         },
         LogType::Exception, "SafeEvent std::runtime_error - boom", LogType::Info,
         "SafeEvent TargetInvocationException: int", 1},
        {"NextFrameCall",
         [](const Callback& fail, const Callback& after) {
             Brumo::NextFrameCall::Add(fail);
             Brumo::NextFrameCall::Add(after);
             Frames(1);
         },
         LogType::Exception, "NextFrameCall std::runtime_error - boom", LogType::Exception,
         "NextFrameCall engine::ThrownValue - int thrown", 1},
        {"CoroutineHandler wait callback",
         [](const Callback& fail, const Callback& after) {
             Brumo::CoroutineHandler::Start(engine::WaitForSeconds{0.05f}, fail);
             Brumo::CoroutineHandler::Start(engine::WaitForSeconds{0.05f}, after);
             // 0.05 s is three frames at 60 a second, so six frames leave room for both waits to
             // end.
             Frames(6);
         },
         LogType::Exception, "CoroutineHandler std::runtime_error - boom", LogType::Exception,
         "CoroutineHandler engine::ThrownValue - int thrown", 1},
        {"hidden menu extension",
         [](const Callback& fail, const Callback& after) {
             using Brumo::Utility::HiddenMenuExtensions;
             HiddenMenuExtensions::RegisterOnClosed("Broken.OnClosed", 10, fail);
             HiddenMenuExtensions::RegisterOnClosed("Later.OnClosed", 0, after);
             // Two extensions are registered and one throws; the expected result of 1 leaves the
             // failed one out.
             EXPECT_EQ(HiddenMenuExtensions::AttachOnClosed(), 1);
         },
         LogType::Exception, "Target: Broken.OnClosed ---> std::runtime_error: boom",
         LogType::Exception, "Target: Broken.OnClosed ---> engine::ThrownValue: int thrown", 1},
        {"analytics handler",
         [](const Callback& fail, const Callback& after) {
             // Both delegates are kept in named constants so that the removals below pass the very
             // objects that were added. OnLogEvent is static and would otherwise carry them past
             // this site.
             const engine::Delegate<AnalyticsManager::LogEventSignature> failing =
                 [fail](const std::string&, const AnalyticsFields&) { fail(); };
             const engine::Delegate<AnalyticsManager::LogEventSignature> later =
                 [after](const std::string&, const AnalyticsFields&) { after(); };
             AnalyticsManager::OnLogEvent += failing;
             AnalyticsManager::OnLogEvent += later;
             // Log has to return normally even though a handler throws, or the two removals would
             // be skipped. The walk stops at `failing`, so `later` is not reached and the row
             // expects 0.
             AnalyticsManager::Log("Shop", "");
             AnalyticsManager::OnLogEvent -= failing;
             AnalyticsManager::OnLogEvent -= later;
         },
         LogType::Exception, "Brumo Analytics \u25BA Log Event std::runtime_error - boom",
         LogType::Exception, "Brumo Analytics \u25BA Log Event engine::ThrownValue - int thrown",
         0},
    };
    // `standard` selects which of the site's two expected log entries applies to what `raise`
    // throws.
    struct Kind {
        const char* name;
        Callback raise;
        bool standard;
    };
    const Kind kinds[] = {
        {"std exception", [] { throw std::runtime_error("boom"); }, true},
        {"non-standard value", [] { throw 7; }, false},
    };
    for (const Site& site : sites) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(site.name) + ", " + kind.name);
            // Queues, events and agents are static, so leftovers of the previous combination must
            // go first. The log is cleared after the reset, which also drops whatever the reset
            // itself may have logged.
            engine::StaticReset::ResetAll();
            log_->Clear();
            const engine::Ref<Ticker> ticker =
                &engine::GameObject::Create("Ticker").AddComponent<Ticker>();
            Frames(1);

            int after = 0;
            // The callback refers to a local of this iteration, so the site has to run it before
            // `run` returns.
            site.run(kind.raise, [&after] { ++after; });
            EXPECT_EQ(after, site.after_calls);
            const LogType type = kind.standard ? site.std_type : site.value_type;
            const char* text = kind.standard ? site.std_text : site.value_text;
            EXPECT_EQ(log_->Count(type, text), 1u) << text;

            ASSERT_TRUE(ticker);
            // Read after the site has run, because sites step different numbers of frames: none
            // for SafeEvent, one for NextFrameCall, six for the coroutine waits.
            const int before = ticker->ticks;
            Frames(1);
            EXPECT_EQ(ticker->ticks, before + 1) << "the next frame runs";
        }
    }
}

// ---- delegates of destroyed subscribers -----------------------------------------------------

class Listener : public engine::Component {
public:
    // Static, so that calls can be counted without touching a component that has been destroyed.
    // Tests that use it set it to zero first.
    static inline int calls = 0;
    void OnRaise(int) { ++calls; }
    void Ping() { ++calls; }
};

TEST_F(FrameworkCallbackSitesTest, ASafeEventSkipsASubscriberThatWasDestroyed) {
    Listener::calls = 0;
    SafeEvent<void(int)> event;
    auto* gone = &engine::GameObject::Create("Gone").AddComponent<Listener>();
    auto* stays = &engine::GameObject::Create("Stays").AddComponent<Listener>();
    event += SafeEvent<void(int)>::Listener(gone, &Listener::OnRaise);
    event += SafeEvent<void(int)>::Listener(stays, &Listener::OnRaise);
    engine::Destroy(gone->gameObject());
    // Steps a frame so that the requested destruction has taken effect before the event is raised.
    Frames(1);
    event.Invoke(1);
    event.InvokeAndClear(2);
    // Two raises reach one live listener, which gives 2; calling the destroyed one as well would
    // give 4.
    EXPECT_EQ(Listener::calls, 2) << "only the live subscriber, once per raise";
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(FrameworkCallbackSitesTest, NextFrameCallSkipsACallbackOfADestroyedObject) {
    Listener::calls = 0;
    auto* gone = &engine::GameObject::Create("Gone").AddComponent<Listener>();
    auto* stays = &engine::GameObject::Create("Stays").AddComponent<Listener>();
    Brumo::NextFrameCall::Add(engine::Action(gone, &Listener::Ping));
    Brumo::NextFrameCall::Add(engine::Action(stays, &Listener::Ping));
    // Destroys at once instead of through Destroy and a frame, because stepping a frame here would
    // already run the queue under test.
    engine::DestroyImmediate(&gone->gameObject());
    Frames(1);
    EXPECT_EQ(Listener::calls, 1);
    EXPECT_TRUE(log_->Entries().empty());
}

}  // namespace callback_sites_test
