// What the window turns into engine input and application state (run under Xvfb by ctest).
#include <cstdlib>
#include <memory>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "desktop/window_backend.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "headless/headless.h"
#include "testing/world_fixture.h"

namespace {

// Feeds made-up SDL events to a real 320 x 200 window and checks what the engine reports
// afterwards. Tests push events into SDL's queue, call RunFrame to have them handled, and then
// read the engine's input, application, time and screen state. SetUp installs the input, then
// makes the headless backend and the window, in that order. Without a display it skips, and the
// test bodies do not run.
class WindowInputTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
        }
        engine::Input::Install();
        headless_ = std::make_unique<engine::headless::HeadlessBackend>();
        engine::desktop::WindowBackend::Options options;
        options.width = 320;
        options.height = 200;
        options.paced = false;
        std::string error;
        window_ = engine::desktop::WindowBackend::Open(options, error);
        ASSERT_NE(window_, nullptr) << error;
    }
    // Also runs after a skipped SetUp, when both pointers are null and reset does nothing. The
    // window goes first, the reverse of the order in which they were made.
    void TearDown() override {
        window_.reset();
        headless_.reset();
        LogFixture::TearDown();
    }
    void Push(SDL_Event event) {
        // The static WindowEvent helper cannot know the window, so its id is filled in here.
        // SDL_PushEvent copies the event, so passing the address of the parameter is fine.
        if (event.type == SDL_WINDOWEVENT) event.window.windowID = window_->windowId();
        SDL_PushEvent(&event);
    }
    static SDL_Event Key(Uint32 type, SDL_Keycode key) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }
    static SDL_Event WindowEvent(SDL_WindowEventID id) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(id);
        return event;
    }

    std::unique_ptr<engine::headless::HeadlessBackend> headless_;
    std::unique_ptr<engine::desktop::WindowBackend> window_;
};

TEST_F(WindowInputTest, KeysReachTheEngineAndEscapeAndBackAreTheBackKey) {
    struct Row {
        SDL_Keycode sdl;
        engine::KeyCode key;
    };
    const Row rows[] = {
        {SDLK_ESCAPE, engine::KeyCode::Escape}, {SDLK_AC_BACK, engine::KeyCode::Escape},
        {SDLK_a, engine::KeyCode::A},           {SDLK_7, engine::KeyCode::Alpha7},
        {SDLK_RETURN, engine::KeyCode::Return}, {SDLK_F5, engine::KeyCode::F5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(engine::KeyCodeName(row.key));
        Push(Key(SDL_KEYDOWN, row.sdl));
        ASSERT_TRUE(window_->RunFrame());
        EXPECT_TRUE(engine::Input::GetKeyDown(row.key));
        // The release also prepares the next row: the first two rows share Escape, and the second
        // could not show a fresh press if the key were still held.
        Push(Key(SDL_KEYUP, row.sdl));
        ASSERT_TRUE(window_->RunFrame());
        EXPECT_TRUE(engine::Input::GetKeyUp(row.key));
        EXPECT_FALSE(engine::Input::GetKey(row.key));
    }
}

TEST_F(WindowInputTest, TypedTextIsTheComposedCharacters) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Three bytes of UTF-8 for two characters, so text cut or converted byte by byte would not
    // compare equal.
    SDL_strlcpy(event.text.text, "h\xC3\xA9", sizeof event.text.text);
    Push(event);
    ASSERT_TRUE(window_->RunFrame());
    EXPECT_EQ(engine::Input::inputString(), "h\xC3\xA9");
    ASSERT_TRUE(window_->RunFrame());
    // Typed text lasts for one frame; a frame without a text event leaves it empty.
    EXPECT_EQ(engine::Input::inputString(), "");
}

TEST_F(WindowInputTest, ClicksAndTouchesAreTapsFromTheBottomLeft) {
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONUP;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 10;
    click.button.y = 20;
    Push(click);
    SDL_Event touch{};
    touch.type = SDL_FINGERUP;
    touch.tfinger.x = 0.5f;
    touch.tfinger.y = 0.25f;
    Push(touch);
    ASSERT_TRUE(window_->RunFrame());
    const auto& taps = engine::Input::pointerTaps();
    ASSERT_EQ(taps.size(), 2u);
    // The mouse position is taken at the centre of its pixel, so 10 becomes 10.5, and y is 200 -
    // 20.5 = 179.5 from the bottom. The touch comes as a fraction of the window: 0.5 * 320 = 160,
    // and 0.25 * 200 = 50 from the top, which is 150 from the bottom.
    EXPECT_FLOAT_EQ(taps[0].x, 10.5f);
    EXPECT_FLOAT_EQ(taps[0].y, 200 - 20.5f);
    EXPECT_FLOAT_EQ(taps[1].x, 160);
    EXPECT_FLOAT_EQ(taps[1].y, 150);
}

TEST_F(WindowInputTest, FocusMinimiseAndClose) {
    // The window manager's own events of a new window come first.
    for (int i = 0; i < 10; ++i) {
        // Ten frames, about 100 ms in all, use up those events, so that a late focus change does
        // not overwrite the pushed ones.
        ASSERT_TRUE(window_->RunFrame());
        SDL_Delay(10);
    }
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Push(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    ASSERT_TRUE(window_->RunFrame());
    EXPECT_FALSE(engine::Application::isFocused());
    EXPECT_TRUE(engine::Application::isPaused());
    Push(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_TRUE(window_->RunFrame());
    EXPECT_TRUE(engine::Application::isFocused());
    EXPECT_FALSE(engine::Application::isPaused());
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    // The frame that handles the close event already returns false.
    EXPECT_FALSE(window_->RunFrame());
    EXPECT_TRUE(window_->closed());
}

TEST_F(WindowInputTest, TheRealClockIsCappedAfterAStall) {
    // Frames before the pause give the clock a recent time to measure from. The 300 ms would then
    // make a step of at least 0.3 s, which is held to 0.1.
    ASSERT_TRUE(window_->RunFrame());
    ASSERT_TRUE(window_->RunFrame());
    SDL_Delay(300);
    ASSERT_TRUE(window_->RunFrame());
    EXPECT_FLOAT_EQ(engine::Time::unscaledDeltaTime(), 0.1f);
    EXPECT_EQ(engine::Screen::width(), 320);
    EXPECT_EQ(engine::Screen::height(), 200);
}

}  // namespace
