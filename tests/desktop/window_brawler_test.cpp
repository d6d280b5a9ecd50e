// The brawler in a real window (run under Xvfb by ctest): a click on the play button made of
// injected mouse events opens the level, and the window shows a picture.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "desktop/scene_renderer.h"
#include "desktop/window_backend.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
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

// Share of pixels that differ from the background.
double DrawnShare(const engine::desktop::Picture& picture) {
    const auto bg = engine::desktop::SceneRenderer::kBackground;
    const auto byte = [](float c) { return static_cast<int>(std::lround(c * 255)); };
    std::size_t drawn = 0;
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        if (picture.rgba[i] != byte(bg.r) || picture.rgba[i + 1] != byte(bg.g) ||
            picture.rgba[i + 2] != byte(bg.b)) {
            ++drawn;
        }
    }
    return picture.rgba.empty()
               ? 0
               : static_cast<double>(drawn) / static_cast<double>(picture.rgba.size() / 4);
}

// What the window saw; it is gone when the run ends.
struct Outcome {
    bool clicked = false;
    engine::desktop::Picture picture;
};
Outcome g_outcome;

// Plays the menu like a person: once the menu has been up for a while, a press and release of
// the left button over the play button; once the level is active, a picture, and the window is
// closed.
class PlayingWindow final : public brumo_app::ProgramWindow {
public:
    explicit PlayingWindow(std::unique_ptr<engine::desktop::WindowBackend> backend)
        : backend_(std::move(backend)) {}

    bool RunFrame() override {
        if (++frames_ > 3000) {
            ADD_FAILURE() << "the level never became active";
            engine::Application::Quit();
            return false;
        }
        const engine::Scene* scene = engine::SceneManager::GetActiveScene();
        const std::string name = scene != nullptr ? scene->name() : "";
        if (name == "MainMenu") {
            if (menu_since_ < 0) menu_since_ = static_cast<double>(engine::Time::time());
            if (!g_outcome.clicked && static_cast<double>(engine::Time::time()) - menu_since_ > 6)
                Click();
        }
        if (name == "Level_1" && ++level_frames_ == 5) {
            g_outcome.picture = backend_->Capture();
            // Closing the window must save what is not yet saved.
            engine::Prefs::SetInt("WindowTestUnsaved", 7);
            SDL_Event close{};
            close.type = SDL_QUIT;
            SDL_PushEvent(&close);
        }
        return backend_->RunFrame();
    }

private:
    void Click() {
        const engine::GameObject* button = engine::GameObject::FindByPath("Canvas/PlayButton");
        ASSERT_NE(button, nullptr);
        const engine::Rect rect = button->rectTransform()->GetScreenRect();
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = backend_->windowId();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = static_cast<Sint32>(rect.center().x);
            // Window pixels count from the top.
            event.button.y =
                static_cast<Sint32>(static_cast<float>(engine::Screen::height()) - rect.center().y);
            SDL_PushEvent(&event);
        }
        g_outcome.clicked = true;
    }

    std::unique_ptr<engine::desktop::WindowBackend> backend_;
    int frames_ = 0;
    int level_frames_ = 0;
    double menu_since_ = -1;
};

std::unique_ptr<brumo_app::ProgramWindow> OpenPlayingWindow(const brumo_app::WindowRequest& r,
                                                            std::string& error) {
    engine::desktop::WindowBackend::Options options;
    options.width = r.width;
    options.height = r.height;
    options.fixed_seconds = r.fixed_seconds;
    options.paced = false;  // as fast as it draws
    auto backend = engine::desktop::WindowBackend::Open(options, error);
    if (!backend) return nullptr;
    return std::make_unique<PlayingWindow>(std::move(backend));
}

TEST(WindowTest, ClickingPlayInTheBrawlerWindowOpensTheLevel) {
    const LogLevelRestore restore_level;
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
    engine::StaticReset::ResetAll();
    testing_support::TempDir dir("brumo_window_test");
    brumo_app::SetWindowOpener(OpenPlayingWindow);
    brumo_app::ProgramOptions options;
    options.build = "brawler";
    options.content = fs::path(BRUMO_DESKTOP_TEST_DIR).parent_path().parent_path() / "content";
    options.prefs = (dir.path() / "prefs.db").string();
    options.log_level = "exception";
    options.window = true;
    options.width = 640;
    options.height = 360;
    options.fixed_dt = true;
    std::ostringstream out;
    ASSERT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), options, nullptr, out), 0);
    EXPECT_TRUE(g_outcome.clicked);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "Level_1");
    ASSERT_EQ(g_outcome.picture.width, 640);
    EXPECT_GT(DrawnShare(g_outcome.picture), 0.01);
    engine::StaticReset::ResetAll();
    ASSERT_TRUE(engine::Prefs::OpenFile(options.prefs));
    EXPECT_EQ(engine::Prefs::GetInt("WindowTestUnsaved"), 7);
    engine::Prefs::Close();
    engine::StaticReset::ResetAll();
}

}  // namespace
