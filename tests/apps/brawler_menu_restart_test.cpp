#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "program_runs.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One script line and the answer it must get ("" takes any answer that is not an error).
struct Step {
    std::string command;
    std::string answer;
};

// Runs of the brawler build on one preference store (and one simulated store beside it): what
// the first run bought must be there after a quit and a start.
class BrawlerMenuRestartTest : public ::testing::Test {
protected:
    void SetUp() override { engine::StaticReset::ResetAll(); }
    void TearDown() override { engine::StaticReset::ResetAll(); }

    void Run(const std::vector<Step>& steps) {
        std::string script;
        for (const Step& step : steps) script += step.command + "\n";
        const std::vector<std::string> answers =
            program_runs::RunBuild("brawler", script, dir_.path() / "prefs.db");
        ASSERT_EQ(answers.size(), steps.size()) << program_runs::Joined(answers);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(steps[i].command);
            if (steps[i].answer.empty()) {
                EXPECT_EQ(answers[i].rfind("ok", 0), 0u) << answers[i];
            } else {
                EXPECT_EQ(answers[i], steps[i].answer);
            }
        }
    }

    testing_support::TempDir dir_{"brumo-brawler-menu-restart"};
};

TEST_F(BrawlerMenuRestartTest, BoughtFightersAndCoinsSurviveAQuitAndTheCoinPackPaysOnce) {
    // The roster: Rusty (free), Pip 800, Marlow 2500, Juniper 6000, Bramble 12000: a pack is 21300.
    Run({
        {"until-scene MainMenu 20", ""},
        {"seconds 6", "ok"},
        {"tap Canvas/MainPanel/Fighters", ""},
        {"tap Canvas/FighterPanel/Next", ""},
        {"tap Canvas/FighterPanel/Buy", ""},
        {"text Canvas/Coins", "ok 200"},
        // The coin pack bought while the menu is gone (the menu's own buy button keeps the
        // player in the menu behind the please-wait panel until the store answers).
        {"tap Canvas/FighterPanel/Back", ""},
        {"tap Canvas/PlayButton", ""},
        {"until-scene Level_1 20", ""},
        {"purchase SKU_COINS", "ok"},
        {"pref get GameScore", "ok int 200"},
        {"seconds 2", "ok"},
        {"pref get GameScore", "ok int 21500"},
        {"store pending", "ok"},
        {"quit", "ok"},
    });
    Run({
        {"until-scene MainMenu 20", ""},
        {"seconds 1", "ok"},
        {"text Canvas/Coins", "ok 21500"},
        {"pref get CurrentCharacter", "ok int 1"},
        {"tap Canvas/MainPanel/Fighters", ""},
        {"text Canvas/FighterPanel/Name", "ok Pip"},
        {"text Canvas/FighterPanel/Price", "ok BOUGHT"},
        {"active Canvas/FighterPanel/Buy", "ok false"},
        {"tap Canvas/FighterPanel/Next", ""},
        {"text Canvas/FighterPanel/Price", "ok 2500"},
        {"active Canvas/FighterPanel/Buy", "ok true"},
        {"store pending", "ok"},
        {"quit", "ok"},
    });
}

}  // namespace
