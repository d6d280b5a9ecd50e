/*
 * Checks that an exception thrown by a callback is caught at the engine's call site, logged once
 * with its context, and does not stop later callbacks or the next frame. A table of sites is
 * crossed with a table of thrown values, and each pair runs from freshly reset statics. Further
 * tests look at the guard itself, at an event that stops on the first failure, and at the order in
 * which static state is reset.
 */
#include "engine/core/guard.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace guard_test {

using engine::GameObject;
using engine::LogType;
using engine::World;

// ---- one guard at every engine callback site ---------------------------------------------------

// Counts its frame ticks: proves that the frame after a failure still runs.
class Ticker : public engine::Component {
public:
    int ticks = 0;

protected:
    void Update() override { ++ticks; }
};

struct Thrown {
    const char* name;
    // Throws when called. It is handed to a site as the failing callback.
    std::function<void()> raise;
    const char* logged;  // what the exception entry must contain
};

const std::vector<Thrown>& ThrownKinds() {
    // The two rows cover both catch paths: one value derives from std::exception and carries its
    // own text, the other is a bare int that can only be described by its type.
    static const std::vector<Thrown> kinds = {
        {"std exception", [] { throw std::runtime_error("boom"); }, "boom"},
        {"non-standard value", [] { throw 7; }, "int thrown"},
    };
    return kinds;
}

// One place where the engine calls foreign code. Its run function hides how callbacks are
// registered there, so that the test loop can treat all sites alike.
struct Site {
    const char* name;
    // Makes `fail` run at the site, then `after` (a later callback of the same kind), and runs
    // the site once.
    std::function<void(const std::function<void()>& fail, const std::function<void()>& after)> run;
    const char* context;  // where the log says it happened
};

class CallbackSitesTest : public testing_support::LogFixture {};

TEST_F(CallbackSitesTest, AFailureAtAnySiteIsLoggedAndTheOthersAndTheNextFrameRun) {
    const Site sites[] = {
        {"event listener",
         [](const auto& fail, const auto& after) {
             // The failing listener is added first on purpose. If it came second, the other would
             // have run already and would prove nothing.
             engine::Event<int> event;
             event += [fail](int) { fail(); };
             event += [after](int) { after(); };
             event.Invoke(1);
         },
         "(in an event listener)"},
        {"main-thread call",
         [](const auto& fail, const auto& after) {
             engine::MainThread::Post(fail);
             engine::MainThread::Post(after);
             // Posted calls wait in a queue until a frame runs them, so the step is what makes
             // both happen.
             World::Get().Step(1.0 / 60);
         },
         "(in a main-thread call)"},
        {"start-up initialiser",
         [](const auto& fail, const auto& after) {
             engine::Startup::Register(engine::StartupPhase::BeforeFirstScene, "Broken.Init", fail);
             engine::Startup::Register(engine::StartupPhase::BeforeFirstScene, "Later.Init", after);
             engine::Startup::Run(engine::StartupPhase::BeforeFirstScene);
         },
         "(start-up Broken.Init)"},
        {"template builder",
         [](const auto& fail, const auto& after) {
             engine::Templates::Register("Widgets/Broken", engine::TransformKind::Plain,
                                         [fail](GameObject&) { fail(); });
             // Instantiate must return a usable root even though its builder threw. The root takes
             // the last part of the path as its name, so Widgets/Broken gives Broken. No second
             // builder runs here, so after is called directly as the sign that control came back.
             GameObject& root = engine::Instantiate(*engine::Templates::Load("Widgets/Broken"));
             if (root.name() == "Broken") after();  // the caller still gets the root
         },
         "(building template Widgets/Broken)"},
        {"sceneLoaded listener",
         [](const auto& fail, const auto& after) {
             engine::SceneManager::SetBuildList({{"Next", [](engine::Scene&) {}, 1}});
             engine::SceneManager::sceneLoaded() +=
                 [fail](engine::Scene*, engine::LoadSceneMode) { fail(); };
             engine::SceneManager::sceneLoaded() +=
                 [after](engine::Scene*, engine::LoadSceneMode) { after(); };
             engine::SceneManager::LoadSceneAsync("Next");
             // The load is asynchronous and is finished over frames. Three steps are enough for
             // the scene to become active and its listeners to run.
             for (int i = 0; i < 3; ++i) World::Get().Step(1.0 / 60);
             // The load went all the way: the new scene is active.
             const engine::Scene* active = engine::SceneManager::GetActiveScene();
             ASSERT_NE(active, nullptr);
             EXPECT_EQ(active->name(), "Next");
         },
         "(in an event listener)"},
    };
    for (const Site& site : sites) {
        for (const Thrown& kind : ThrownKinds()) {
            SCOPED_TRACE(std::string(site.name) + ", " + kind.name);
            // Drops what the previous round registered. A leftover failing listener would log a
            // second exception, and a leftover second one would raise a counter that is gone. The
            // log is cleared after the reset, so messages from the reset itself do not count.
            engine::StaticReset::ResetAll();
            log_->Clear();
            GameObject& holder = GameObject::Create("Ticker");
            engine::DontDestroyOnLoad(holder);  // the scene site loads another scene
            // A Ref can be tested for a lost target, which a plain pointer cannot. The check after
            // the site has run relies on this.
            const engine::Ref<Ticker> ticker = &holder.AddComponent<Ticker>();
            World::Get().Step(1.0 / 60);

            // Captured by reference in the callback, so it has to outlive every call the site
            // makes in this round.
            int later = 0;
            site.run(kind.raise, [&later] { ++later; });
            EXPECT_EQ(later, 1) << "the callback after the failing one still ran";
            const auto entries = log_->Entries();
            // Exactly one entry means that the failure was logged once and that nothing else
            // complained.
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].type, LogType::Exception);
            EXPECT_NE(entries[0].message.find(kind.logged), std::string::npos)
                << entries[0].message;
            EXPECT_NE(entries[0].message.find(site.context), std::string::npos)
                << entries[0].message;

            ASSERT_TRUE(ticker);
            // Taken after the site has run, because some sites step the world themselves and
            // others do not. Only the difference of one frame is compared.
            const int before = ticker->ticks;
            World::Get().Step(1.0 / 60);
            EXPECT_EQ(ticker->ticks, before + 1) << "the next frame runs";
        }
    }
}

// The strict way to invoke an event: the listener that throws ends the round, the handler gets the
// error, and the call returns false. Of the three listeners only the first leaves a mark.
TEST_F(CallbackSitesTest, InvokeUntilFailureSkipsTheRestAndReportsTheError) {
    engine::Event<> event;
    std::vector<std::string> calls;
    event += [&calls] { calls.push_back("first"); };
    event += [] { throw 3; };
    event += [&calls] { calls.push_back("skipped"); };
    std::string reported;
    EXPECT_FALSE(event.InvokeUntilFailure(
        [&reported](const engine::CaughtError& error) { reported = error.AsException().what(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_EQ(reported, "int thrown");
}

// Runs the guard alone, without an engine site. A throw gives false and one call of the handler,
// while a body that returns normally gives true.
TEST(Guarded, ReportsTheTypeOfWhatWasThrown) {
    struct Custom {};
    struct Row {
        const char* name;
        std::function<void()> raise;
        bool standard;
        std::string type_name;
        std::string text;
    };
    const Row rows[] = {
        {"logic_error", [] { throw std::logic_error("bad"); }, true, "std::logic_error", "bad"},
        {"int", [] { throw 1; }, false, "int", "int thrown"},
        {"own type", [] { throw Custom{}; }, false, "", " thrown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool reported = false;
        const bool ok = engine::Guarded(row.raise, [&](const engine::CaughtError& error) {
            reported = true;
            // The exception pointer is set only for types derived from std::exception. For other
            // values it is null and must not be read.
            EXPECT_EQ(error.exception != nullptr, row.standard);
            // An empty expected name skips the check. It is used for the local type, whose printed
            // name may differ between compilers.
            if (!row.type_name.empty()) {
                EXPECT_EQ(error.type_name, row.type_name);
            }
            EXPECT_NE(error.Describe().find(row.text), std::string::npos);
            EXPECT_NE(std::string(error.AsException().what()).find(row.text), std::string::npos);
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(reported);
    }
    // The handler fails the test when called, so this shows that it is left alone if nothing is
    // thrown.
    EXPECT_TRUE(engine::Guarded([] {}, [](const engine::CaughtError&) { FAIL(); }));
}

// ---- reset order -------------------------------------------------------------------------------

std::vector<std::string>& ResetJournal() {
    // Created on first use and kept to the end of the program, because the registered reset
    // callbacks write to it and stay registered after their test.
    static std::vector<std::string> journal;
    return journal;
}

TEST(StaticResetOrder, HigherLayersResetFirstThenReverseRegistration) {
    using Layer = engine::StaticReset::Layer;
    // Registered lowest-last on purpose: registration order must not decide across layers.
    static const bool registered = [] {
        // Builds a callback that writes one word. It keeps only the pointer, which is fine for
        // string literals since they live as long as the program.
        const auto note = [](const char* what) {
            return [what] { ResetJournal().push_back(what); };
        };
        engine::StaticReset::Register(Layer::Game, note("game"));
        engine::StaticReset::Register(Layer::EngineIo, note("io (first)"));
        engine::StaticReset::Register(Layer::FrameworkCore, note("framework core"));
        engine::StaticReset::Register(Layer::EngineIo, note("io (second)"));
        engine::StaticReset::Register(Layer::EngineCore, note("engine core"));
        engine::StaticReset::Register(Layer::Framework, note("framework"));
        engine::StaticReset::Register(Layer::Sdk, note("sdk"));
        return true;
    }();
    (void)registered;
    // Resets run by other code may have written here already, so the journal starts empty for the
    // one measured reset.
    ResetJournal().clear();
    engine::StaticReset::ResetAll();
    // Layers decide first, and within one layer the latest registration goes first. EngineCore was
    // registered fifth of seven and still comes last, while the two EngineIo entries appear in
    // reverse: second, then first.
    EXPECT_EQ(ResetJournal(),
              (std::vector<std::string>{"game", "framework", "framework core", "sdk", "io (second)",
                                        "io (first)", "engine core"}));
}

}  // namespace guard_test
