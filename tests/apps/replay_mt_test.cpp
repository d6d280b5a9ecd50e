// Recorded and replayed runs of the shipped builds, with the simulated store and ads threads
// delivering callbacks: built into the threaded tests so it also runs under ThreadSanitizer.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "automation.h"
#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "game_builds.h"
#include "program.h"
#include "program_runs.h"
#include "recording.h"
#include "replay.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The brawler play-through: a coin pack bought in the simulated store (its answer comes from the
// store's thread), then Level_1 from the menu's play button to the level's end, walked and
// fought with held keys (tests/scripts/brawler_level.script).
std::string BrawlerPlay() {
    return "until-scene MainMenu 20\nseconds 2\npurchase SKU_COINS\nseconds 2\n" +
           program_runs::ScriptText("brawler_level");
}

// A career first start: the starting car, a car bought with coins, a spin of the prize wheel
// (a random prize and a wall-clock cooldown).
constexpr const char* kCareerFirstStart =
    "until-scene Menu 10\n"
    "seconds 1.2\n"
    "tap Canvas/EULAPanel/Accept\n"
    "tap Canvas/TutorialCanvas/Skip\n"
    "tap Canvas/MainMenuPanel/Garage\n"
    "tap Canvas/GaragePanel/ChooseFree\n"
    "tap Canvas/GaragePanel/Right\n"
    "tap Canvas/GaragePanel/Buy\n"
    "seconds 2\n"
    "tap Canvas/GaragePanel/Back\n"
    "tap Canvas/MainMenuPanel/LuckyWheel\n"
    "tap Canvas/LuckyWheelPanel/Spin\n"
    "seconds 6\n"
    "tap Canvas/RewardPanel/Coin/Claim\n"
    "pref set ReplayNote string recorded\n"
    "seconds 1\n"
    "quit\n";

struct Replayed {
    int code = 0;
    std::string out, err;
};

// Records runs of the shipped builds and replays them, each on a store of its own.
class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override { engine::StaticReset::ResetAll(); }
    void TearDown() override { engine::StaticReset::ResetAll(); }

    static std::string Content() {
        const char* resources = std::getenv("BRUMO_TEST_CONTENT");
        EXPECT_NE(resources, nullptr) << "BRUMO_TEST_CONTENT names the shipped resources";
        return fs::path(resources != nullptr ? resources : ".").parent_path().string();
    }

    // Records `script` on `build` into FILE; returns the script's answers.
    std::string Record(const std::string& build, const std::string& script,
                       const std::string& file) {
        return program_runs::Joined(program_runs::RunBuild(
            build, script, dir_.path() / (file + ".prefs") / "prefs.db", "exception",
            [&](brumo_app::ProgramOptions& options) { options.record = Path(file); }));
    }

    Replayed Replay(const std::string& file, bool force = false) {
        brumo_app::ProgramOptions options;
        options.content = Content();
        options.log_level = "exception";
        options.replay = Path(file);
        options.force = force;
        std::ostringstream out, err;
        std::streambuf* before = std::cerr.rdbuf(err.rdbuf());
        const int code = brumo_app::RunProgram(brumo_app::GameBuilds(), options, nullptr, out);
        std::cerr.rdbuf(before);
        engine::StaticReset::ResetAll();
        return {code, out.str(), err.str()};
    }

    std::string Path(const std::string& file) const { return (dir_.path() / file).string(); }

    brumo_app::Recording Read(const std::string& file) {
        std::string error;
        auto recording = brumo_app::ReadRecording(Path(file), error);
        EXPECT_TRUE(recording.has_value()) << error;
        return recording.value_or(brumo_app::Recording{});
    }

    void Write(const std::string& file, const brumo_app::Recording& recording) {
        std::string error;
        ASSERT_TRUE(brumo_app::WriteRecording(Path(file), recording, error)) << error;
    }

    std::string Bytes(const std::string& file) const {
        std::ifstream in(Path(file), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteBytes(const std::string& file, const std::string& bytes) const {
        std::ofstream(Path(file), std::ios::binary | std::ios::trunc) << bytes;
    }

    testing_support::TempDir dir_{"brumo-replay"};
};

// A replay runs the same frames to the same state: every frame's digest and the final state.
TEST_F(ReplayTest, PlayThroughsReplayToTheSameDigests) {
    struct Row {
        const char* build;
        std::string script;
        const char* final_scene;
    };
    const Row rows[] = {
        {"brawler", BrawlerPlay(), "Level_1"},
        {"career", kCareerFirstStart, "Menu"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.build);
        const std::string answers = Record(row.build, row.script, "play.rec");
        EXPECT_THAT(answers, Not(HasSubstr("error"))) << answers;
        const brumo_app::Recording recording = Read("play.rec");
        ASSERT_TRUE(recording.end.has_value());
        const auto recorded = brumo_app::StateDigest::FromJson((*recording.end)["final"]);
        ASSERT_TRUE(recorded.has_value());
        EXPECT_EQ(recorded->scene, row.final_scene);
        EXPECT_EQ((*recording.end)["frames"].get<std::size_t>(), recording.frames.size());

        const Replayed replayed = Replay("play.rec");
        EXPECT_EQ(replayed.code, 0) << replayed.err;
        EXPECT_EQ(replayed.out, recorded->Text() + "\n");
        EXPECT_EQ(replayed.err, "");
        // A second replay of the same file agrees as well.
        EXPECT_EQ(Replay("play.rec").out, replayed.out);
    }
}

// The brawler's coin pack is answered on the store's thread: the recording names the frame its
// callbacks reached the game, and the seed and the wall clock it started from.
TEST_F(ReplayTest, ARecordingHoldsOtherThreadsCallbacksAndTheStart) {
    Record("brawler", BrawlerPlay(), "brawler.rec");
    const brumo_app::Recording recording = Read("brawler.rec");
    std::size_t store = 0;
    for (const auto& frame : recording.frames) {
        for (const auto& call : frame.foreign) {
            if (call.origin == engine::MainThread::kOriginStoreSdk) ++store;
        }
    }
    EXPECT_GT(store, 0u) << "the store thread's callbacks";
    EXPECT_EQ(recording.header["build"], "brawler");
    EXPECT_EQ(recording.header["version"], std::string(brumo_app::ProgramVersion()));
    EXPECT_TRUE(recording.header.contains("seed"));
    EXPECT_TRUE(recording.header["wall_clock_us"].is_number_integer());
    EXPECT_TRUE(recording.header["prefs"].is_array());
}

// One changed input: the replay runs the same up to that frame and names the first frame after
// it whose digest differs.
TEST_F(ReplayTest, AChangedInputIsReportedAtTheFrameItDiverges) {
    Record("brawler", BrawlerPlay(), "play.rec");
    brumo_app::Recording recording = Read("play.rec");
    std::size_t changed = 0;
    for (std::size_t i = 0; i < recording.frames.size() && changed == 0; ++i) {
        for (auto& e : recording.frames[i].input.events) {
            if (e.kind == engine::JournalInput::Kind::Tap) {
                e.point = {1, 1};  // beside the play button: the menu stays
                changed = i + 1;
            }
        }
    }
    ASSERT_NE(changed, 0u) << "the recording holds the tap on the play button";
    Write("changed.rec", recording);

    const Replayed replayed = Replay("changed.rec");
    EXPECT_EQ(replayed.code, 1);
    const std::string said = "the replay differs from the recording at frame ";
    const auto at = replayed.err.find(said);
    ASSERT_NE(at, std::string::npos) << replayed.err;
    const auto frame = static_cast<std::size_t>(std::stoul(replayed.err.substr(at + said.size())));
    // The tap's frame or, when only the object tree differs, the next frame the tree is in the
    // digest (the scene change the tap made in the recording is such a frame).
    EXPECT_GE(frame, changed);
    EXPECT_LE(frame, changed + static_cast<std::size_t>(brumo_app::kTreeDigestFrames));
    EXPECT_THAT(replayed.out, HasSubstr("final scene MainMenu"));
}

// The prize wheel draws from the recorded seed: another seed lands elsewhere.
TEST_F(ReplayTest, AnotherSeedMakesTheCareerRunDiverge) {
    Record("career", kCareerFirstStart, "career.rec");
    brumo_app::Recording recording = Read("career.rec");
    recording.header["seed"] = recording.header["seed"].get<std::uint32_t>() ^ 0x5a5a5a5au;
    Write("seed.rec", recording);
    const Replayed replayed = Replay("seed.rec");
    EXPECT_EQ(replayed.code, 1);
    EXPECT_THAT(replayed.err, HasSubstr("the replay differs from the recording at frame "));
}

// Files that are no whole recording of this program are refused with the reason; a cut-off one
// replays what it holds; another version replays only with --force.
TEST_F(ReplayTest, DamagedForeignAndOtherVersionFilesAreRefused) {
    Record("brawler", BrawlerPlay(), "play.rec");
    const std::string bytes = Bytes("play.rec");
    brumo_app::Recording other = Read("play.rec");
    other.header["version"] = "0.0.1-other";
    Write("other.rec", other);
    brumo_app::Recording cut = Read("play.rec");
    cut.end.reset();
    Write("cut.rec", cut);
    std::string flipped = bytes;
    flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x20);
    WriteBytes("flipped.rec", flipped);
    WriteBytes("truncated.rec", bytes.substr(0, bytes.size() - 3));
    WriteBytes("foreign.rec", "{\"frames\": []}\n");
    brumo_app::Recording unknown_build = Read("play.rec");
    unknown_build.header["build"] = "pinball";
    Write("build.rec", unknown_build);

    struct Row {
        const char* file;
        bool force;
        int code;
        const char* message;  // part of stderr; "" for none
    };
    const Row rows[] = {
        {"flipped.rec", false, 2, "is damaged at byte"},
        {"truncated.rec", false, 2, "a chunk is cut off"},
        {"foreign.rec", false, 2, "is not a Brumo recording"},
        {"missing.rec", false, 2, "cannot read the recording"},
        {"build.rec", false, 2, "a recording of the build 'pinball'"},
        {"other.rec", false, 2, "was recorded by version 0.0.1-other of the program"},
        {"other.rec", true, 0, "replaying a recording of version 0.0.1-other"},
        {"cut.rec", false, 0, "was cut off after frame"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + (row.force ? " --force" : ""));
        const Replayed replayed = Replay(row.file, row.force);
        EXPECT_EQ(replayed.code, row.code) << replayed.err;
        EXPECT_THAT(replayed.err, HasSubstr(row.message));
        if (row.code == 2) {
            EXPECT_EQ(replayed.out, "") << "a refused file runs nothing";
        } else {
            EXPECT_THAT(replayed.out, HasSubstr("final scene Level_1"));
        }
    }
}

// A file names the commands it runs again: only those a recording keeps, never another (a
// screenshot would write wherever the file said).
std::string g_screenshot;

TEST_F(ReplayTest, AReplayRunsOnlyTheCommandsARecordingKeeps) {
    Record("brawler", BrawlerPlay(), "play.rec");
    brumo_app::Recording recording = Read("play.rec");
    brumo_app::RecordedEvent e;
    e.kind = brumo_app::RecordedEvent::Kind::Command;
    e.text = "screenshot /somewhere/else.png";
    recording.after.push_back(e);
    Write("extra.rec", recording);
    brumo_app::SetScreenshotWriter([](const std::string& file) {
        g_screenshot = file;
        return std::string();
    });
    const Replayed replayed = Replay("extra.rec");
    brumo_app::SetScreenshotWriter(nullptr);
    EXPECT_EQ(replayed.code, 0) << replayed.err;
    EXPECT_EQ(g_screenshot, "") << "the file's screenshot command must not run";
}

TEST_F(ReplayTest, RecordAndReplayExcludeEachOtherAndTheLiveOptions) {
    const auto refused = [](auto change) {
        brumo_app::ProgramOptions options;
        options.replay = "some.rec";
        change(options);
        return brumo_app::CheckOptions(brumo_app::GameBuilds(), options).value_or("");
    };
    EXPECT_EQ(refused([](auto& o) { o.record = "other.rec"; }),
              "--record and --replay exclude each other");
    EXPECT_THAT(refused([](auto& o) { o.frames = 5; }), HasSubstr("--replay runs what"));
    EXPECT_EQ(refused([](auto&) {}), "");
}

}  // namespace
