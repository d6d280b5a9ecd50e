// The games' menus, drawn by the program's `screenshot` command in a headless run. Later work
// changes the menus, so they are only checked for being drawn (not a blank screen).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop.h"
#include "desktop/scene_renderer.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/io/texture.h"
#include "game_builds.h"
#include "program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The program sets the log level for the process and the static reset keeps it: put it back,
// so that later cases see their errors.
struct LogLevelRestore {
    ~LogLevelRestore() { engine::Log::SetMinimumLevel(engine::LogType::Info); }
};

TEST(GamePicturesTest, BothGamesMenusAreDrawn) {
    // Declared first, so its destructor restores the level even when a failed ASSERT leaves the
    // test early.
    const LogLevelRestore restore_level;
    struct Case {
        const char* build;
        const char* menu;
    };
    for (const Case& c : {Case{"brawler", "MainMenu"}, Case{"career", "Menu"}}) {
        SCOPED_TRACE(c.build);
        // Both builds run in this one process, so static state is cleared before each run and the
        // desktop is installed again after the reset.
        engine::StaticReset::ResetAll();
        brumo_app::InstallDesktop();
        testing_support::TempDir dir("brumo_game_pictures");
        const fs::path file = dir.path() / "menu.png";
        brumo_app::ProgramOptions options;
        options.build = c.build;
        options.content = fs::path(BRUMO_DESKTOP_TEST_DIR).parent_path().parent_path() / "content";
        options.prefs = (dir.path() / "prefs.db").string();
        options.log_level = "exception";
        // The script waits for the menu scene and lets two seconds pass before the picture is
        // taken, so the menu has time to appear.
        std::istringstream script("until-scene " + std::string(c.menu) +
                                  " 20\nseconds 2\nscreenshot " + file.string() + "\nquit\n");
        std::ostringstream out;
        ASSERT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), options, &script, out), 0);
        // The exit code alone proves little, because a failed command still ends in 0, as the next
        // test shows; two successive ok answers are needed as well.
        EXPECT_NE(out.str().find("ok\nok\n"), std::string::npos) << out.str();

        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        engine::Texture2D picture;
        // The pixel checks below make sense only for a decoded picture, so a failure stops here.
        ASSERT_TRUE(picture.LoadImage(bytes));
        EXPECT_EQ(picture.width(), 1920);
        const auto bg = engine::desktop::SceneRenderer::kBackground;
        // Turns a colour part from 0 to 1 into the byte stored in the picture, rounding to the
        // nearest: 0.5 * 255 = 127.5 gives 128.
        const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
        std::size_t drawn = 0;
        const auto pixels = picture.pixels();
        // Pixels take four bytes each. The first three are compared and alpha is ignored, and i +
        // 3 keeps the reads within the buffer.
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            if (pixels[i] != byte(bg.r) || pixels[i + 1] != byte(bg.g) ||
                pixels[i + 2] != byte(bg.b)) {
                ++drawn;
            }
        }
        // More than one pixel in a hundred must differ from the background: of 100,000 pixels,
        // over 1,000.
        EXPECT_GT(static_cast<double>(drawn) / static_cast<double>(pixels.size() / 4), 0.01);
        engine::StaticReset::ResetAll();
    }
}

TEST(GamePicturesTest, ScreenshotToAnUnwritablePlaceAnswersAnError) {
    const LogLevelRestore restore_level;
    engine::StaticReset::ResetAll();
    brumo_app::InstallDesktop();
    testing_support::TempDir dir("brumo_game_pictures");
    brumo_app::ProgramOptions options;
    options.build = "brawler";
    options.content = fs::path(BRUMO_DESKTOP_TEST_DIR).parent_path().parent_path() / "content";
    options.prefs = (dir.path() / "prefs.db").string();
    options.log_level = "exception";
    // The folders in this path don't exist in the fresh temporary directory, so the picture can't
    // be written.
    std::istringstream script("screenshot " + (dir.path() / "no/such/folder/x.png").string() +
                              "\nquit\n");
    std::ostringstream out;
    // A failed command doesn't fail the program: it goes on to quit and returns 0, and the error
    // shows only in its output.
    ASSERT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), options, &script, out), 0);
    // Searching backwards from position 0 can match only at the very start, so the error has to be
    // the first thing written.
    EXPECT_EQ(out.str().rfind("error cannot write ", 0), 0u) << out.str();
    engine::StaticReset::ResetAll();
}

}  // namespace
