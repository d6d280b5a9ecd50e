/*
 * Runs whole programs inside the test process, with a string stream as the script and another
 * collecting the answers, and checks exit codes, answers and stored preferences. The fixture gives
 * each test its own content folder and preference file. A run that goes through returns 0, while
 * refused options return 2 and leave the answers empty. Static state outlives a run, so a test
 * that starts the program twice resets it in between.
 */
#include "program.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "game_builds.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the demo build on a content folder of the test's own with a script; returns the answers.
class ProgramTest : public ::testing::Test {
protected:
    // The folder is emptied and built again, so no settings or preferences from an earlier run can
    // leak in. Resources has to exist before WriteSettings, since opening an output file does not
    // create its folders.
    void SetUp() override {
        engine::StaticReset::ResetAll();
        dir_ = testing_support::MakeTempDir("brumo_program_test");
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "content" / "Resources");
    }
    void TearDown() override {
        engine::StaticReset::ResetAll();
        fs::remove_all(dir_);
    }
    // Call this before the run that should see the settings. The stream is a temporary, so the
    // file is flushed and closed by the end of the statement. A test that skips this call runs
    // with no settings file at all.
    void WriteSettings(const std::string& json) {
        std::ofstream(dir_ / "content" / "Resources" / "ProjectSettings.json") << json;
    }
    // Returns the raw answer text, one line per answer. A wrong exit code is recorded as a
    // failure, but the text is still returned. Nothing is reset afterwards, so a second call in
    // one test would start on the first call's static state.
    std::string Run(const std::string& script) {
        brumo_app::ProgramOptions options;
        options.build = "demo";
        options.content = (dir_ / "content").string();
        options.prefs = (dir_ / "prefs.db").string();
        options.log_level = "exception";  // keep stderr quiet; the script's `log` reads the capture
        std::istringstream in(script);
        std::ostringstream out;
        EXPECT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), options, &in, out), 0);
        return out.str();
    }
    fs::path dir_;
};

TEST_F(ProgramTest, GuardedInitialisersStopWhenStaticStartUpIsOff) {
    WriteSettings(R"({"static_awake_initialization": false})");
    // The log command comes first, to read what start-up reported; frames and scene then show that
    // the program still steps and answers.
    const std::string answers = Run("log\nframes 5\nscene\n");
    EXPECT_THAT(answers,
                testing::HasSubstr("by Brumo Settings. (start-up PauseManager.StaticAwake)"));
    EXPECT_THAT(answers, testing::HasSubstr("by Brumo Settings. (start-up TweenInit.InitDefault)"));
    EXPECT_THAT(answers, testing::HasSubstr("ok\nok InitScene\n"))
        << "the program goes on after the reports";
}

// Options out of range stop the program before it starts, with the reason; none is clamped.
TEST_F(ProgramTest, OptionsOutOfRangeAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        brumo_app::ProgramOptions options;
        const char* reason;  // "" when the options run
    };
    // Starts from the default options and applies one change, so a reason can only come from the
    // fields that the row touches.
    const auto with = [](auto change) {
        brumo_app::ProgramOptions options;
        change(options);
        return options;
    };
    const Row rows[] = {
        {"defaults", {}, ""},
        {"shortest frame", with([](auto& o) { o.dt = 1e-5; }), ""},
        {"most frames", with([](auto& o) { o.frames = 10'000'000; }), ""},
        {"most seconds", with([](auto& o) { o.seconds = 10'000'000 / 60.0; }), ""},
        {"tiny dt", with([](auto& o) { o.dt = 1e-300; }),
         "--dt 1e-300 is below the shortest frame time, 1e-05 s"},
        {"zero dt", with([](auto& o) { o.dt = 0; }), "--dt must be positive"},
        {"nan dt", with([](auto& o) { o.dt = std::nan(""); }), "--dt must be positive"},
        {"infinite dt", with([=](auto& o) { o.dt = inf; }), "--dt must be a finite number"},
        {"infinite seconds", with([=](auto& o) { o.seconds = inf; }),
         "--seconds must be a finite number"},
        {"nan seconds", with([](auto& o) { o.seconds = std::nan(""); }),
         "--seconds must be a finite number"},
        {"negative seconds", with([](auto& o) { o.seconds = -1; }),
         "--seconds must not be negative"},
        {"huge seconds", with([](auto& o) { o.seconds = 1e18; }),
         "--seconds 1e+18 at --dt 0.0166667 is too long (one run steps at most 10000000 frames)"},
        {"seconds at a short frame", with([](auto& o) {
             // At 1e-05 s a frame, 101 s needs 10,100,000 frames, just over the limit of
             // 10,000,000. Both values are allowed on their own: at the default frame time 101 s
             // is only about 6,060 frames, so the check must combine them.
             o.seconds = 101;
             o.dt = 1e-5;
         }),
         "--seconds 101 at --dt 1e-05 is too long (one run steps at most 10000000 frames)"},
        {"too many frames", with([](auto& o) { o.frames = 10'000'001; }),
         "--frames 10000001 is out of range (one run steps at most 10000000 frames)"},
        {"negative frames", with([](auto& o) { o.frames = -1; }),
         "--frames -1 is out of range (one run steps at most 10000000 frames)"},
        {"unknown build", with([](auto& o) { o.build = "chess"; }), "unknown build 'chess'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // CheckOptions gives no value when the options are fine; value_or turns that into the
        // empty reason of the accepted rows.
        const auto reason = brumo_app::CheckOptions(brumo_app::GameBuilds(), row.options);
        EXPECT_EQ(reason.value_or(""), row.reason);
    }
    // With no builds even default options are refused, as there is no first build to fall back on.
    EXPECT_EQ(brumo_app::CheckOptions({}, {}).value_or(""), "the program has no builds");

    brumo_app::ProgramOptions options;
    options.build = "demo";
    options.content = (dir_ / "content").string();
    options.prefs = (dir_ / "prefs.db").string();
    // The same refusal taken through RunProgram: the reason goes to stderr behind the program's
    // name, the exit code is 2, and the waiting scene command gets no answer.
    options.seconds = inf;
    std::istringstream script("scene\n");
    std::ostringstream out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), options, &script, out), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "brumo: --seconds must be a finite number\n");
    EXPECT_EQ(out.str(), "") << "nothing ran";
}

// A script saved with CR LF line ends answers as one saved with LF.
TEST_F(ProgramTest, ScriptLinesEndingInCarriageReturnsRead) {
    const std::string answers =
        Run("scene\r\npref set Name string Brumo\r\npref get Name\r\n# note\r\nframes 1\r\n");
    // Five script lines give four answers because the note line yields none. A carriage return
    // left on the line would show up here, for instance behind the stored value Brumo.
    EXPECT_EQ(answers, "ok InitScene\nok\nok string Brumo\nok\n");
}

TEST_F(ProgramTest, GuardedInitialisersRunByDefault) {
    // No settings file is written here, so this covers the default. The pattern is the shared tail
    // of the reports, which catches any guarded initialiser and not just the two named in the test
    // above.
    const std::string answers = Run("log\n");
    EXPECT_THAT(answers, testing::Not(testing::HasSubstr("by Brumo Settings.")));
}

// A game's program passes builds of its own; with none named the first one runs.
TEST_F(ProgramTest, GameBuildsOfTheProgramsOwnRunFirstByDefault) {
    // Makes the start-up function of a build whose list holds one empty scene. The name is
    // captured by value because the returned function runs later, inside RunProgram.
    const auto one_scene = [](const char* name) {
        return [name] { engine::SceneManager::SetBuildList({{name, [](engine::Scene&) {}}}); };
    };
    const std::vector<brumo_app::GameBuild> builds = {{"first", one_scene("FirstScene")},
                                                      {"second", one_scene("SecondScene")}};
    for (const auto& [build, scene] : {std::pair{"", "FirstScene"}, {"second", "SecondScene"}}) {
        SCOPED_TRACE(build);
        // Both runs happen in one test, so the fixture's own reset does not come between them;
        // without this one the second build would start on the first one's static state.
        engine::StaticReset::ResetAll();
        brumo_app::ProgramOptions options;
        options.build = build;
        options.content = (dir_ / "content").string();
        options.prefs = (dir_ / "prefs.db").string();
        options.log_level = "exception";
        std::istringstream in("scene\n");
        std::ostringstream out;
        EXPECT_EQ(brumo_app::RunProgram(builds, options, &in, out), 0);
        EXPECT_EQ(out.str(), std::string("ok ") + scene + "\n");
    }
}

// Each program keeps its preferences in a folder of its own name, never outside the data folder.
TEST_F(ProgramTest, DefaultPreferencesLiveInAFolderOfTheProgram) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text that getenv pointed to. Afterwards the
    // old pointer is only compared with null.
    const std::string old = saved != nullptr ? saved : "";
    ::setenv("XDG_DATA_HOME", "/data", 1);
    // A plain name becomes the folder. An empty name, a parent reference or a name with a slash
    // falls back to brumo, so the path stays below /data.
    const std::pair<const char*, const char*> rows[] = {
        {"brumo", "/data/brumo/prefs.db"}, {"hello", "/data/hello/prefs.db"},
        {"", "/data/brumo/prefs.db"},      {"..", "/data/brumo/prefs.db"},
        {"a/b", "/data/brumo/prefs.db"},
    };
    for (const auto& [program, path] : rows) {
        SCOPED_TRACE(program);
        EXPECT_EQ(brumo_app::DefaultPrefsPath(program), path);
    }
    EXPECT_EQ(brumo_app::DefaultPrefsPath(), "/data/brumo/prefs.db");
    // The environment belongs to the whole process, so it is put back for later tests. A variable
    // that was unset is removed again, not left as an empty string.
    if (saved != nullptr) {
        ::setenv("XDG_DATA_HOME", old.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace

namespace {

// The program run of the tests below: one place to follow the program's signature.
int RunBuild(const brumo_app::ProgramOptions& options, std::istream& script, std::ostream& out) {
    return brumo_app::RunProgram(brumo_app::GameBuilds(), options, &script, out);
}

// The brawler menu's quit dialogue ends the program, which saves what the game stored: the lines
// after the accept are never read, and a second run finds the value.
TEST_F(ProgramTest, AcceptingTheQuitDialogueQuitsAndSaves) {
    brumo_app::ProgramOptions options;
    options.build = "brawler";
    options.content = (dir_ / "content").string();
    options.prefs = (dir_ / "prefs.db").string();
    options.log_level = "exception";
    // The value is stored before the tap, since accepting ends the program. The scene command
    // behind it is there to prove that reading stops: an answer to it would end in MainMenu.
    std::istringstream first(
        "until-scene MainMenu 20\nseconds 0.5\nkey escape\nframes 2\npref set QuitProbe int 7\n"
        "tap ServiceContainer/ServiceCanvas/WarningPanel/Panel/AcceptButton\nscene\n");
    std::ostringstream out;
    ASSERT_EQ(RunBuild(options, first, out), 0);
    EXPECT_THAT(out.str(), testing::Not(testing::HasSubstr("MainMenu\n")));  // no `scene` answer
    // Clears the static state, so the 7 read by the second run has to come from the preference
    // file that both runs share through the same options.
    engine::StaticReset::ResetAll();
    std::istringstream second("pref get QuitProbe\n");
    std::ostringstream again;
    ASSERT_EQ(RunBuild(options, second, again), 0);
    EXPECT_EQ(again.str(), "ok int 7\n");
}

}  // namespace

namespace {

// When neither the target nor the first scene can be loaded, the brawler build shows the
// no-connection warning panel above the fade, with its blinking picture.
TEST_F(ProgramTest, UnloadableFirstSceneShowsTheNoConnectionPanel) {
    // Names a scene that cannot be loaded, which forces the failure path without touching the
    // build itself.
    WriteSettings(R"({"first_scene_name": "Nowhere"})");
    brumo_app::ProgramOptions options;
    options.build = "brawler";
    options.content = (dir_ / "content").string();
    options.prefs = (dir_ / "prefs.db").string();
    options.log_level = "exception";
    std::istringstream script(
        "seconds 2\nscene\nexists ServiceContainer/ServiceCanvas/WarningPanel\n"
        "active ServiceContainer/ServiceCanvas/WarningPanel/Panel/Image\n");
    std::ostringstream out;
    ASSERT_EQ(RunBuild(options, script, out), 0);
    // One answer for each of the four commands: the wait, the scene, which is still InitScene
    // because no other could be loaded, then the panel's existence and its picture being active.
    EXPECT_EQ(out.str(), "ok\nok InitScene\nok true\nok true\n");
}

}  // namespace
