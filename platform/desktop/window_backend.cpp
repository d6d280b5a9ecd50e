// The window back end.
// [open]    window, renderer, audio device, seams
// [frame]   one frame: events, step, picture
// [events]  SDL events to the engine's taps, keys, text, focus, pause and quit
// [seams]   clock, display, picture, typing, audio
#include "desktop/window_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"

namespace engine::desktop {

namespace {

// Serves twice: as the target frame length when pacing has no fixed step, and as the length of the
// first measured frame, which has no earlier one to measure from.
constexpr double kPacedFrameSeconds = 1.0 / 60.0;

// The SDL key to the engine's key; None for keys the engine does not know.
KeyCode ToKeyCode(SDL_Keycode key) {
    // Works by offset, so the engine's letters must be consecutive as SDL's are: d is 3 after a,
    // hence three after KeyCode::A. The digits and function keys below rely on the same.
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
    }
    // Covers the digits of the main row; the keypad's have key codes of their own and end up as
    // None.
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (key - SDLK_F1));
    }
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:  // the Android back key is the back key too
            return KeyCode::Escape;
        case SDLK_RETURN:
        // The keypad's Enter is folded into Return, so the engine cannot tell the two apart.
        case SDLK_KP_ENTER:
            return KeyCode::Return;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_PAGEUP:
            return KeyCode::PageUp;
        case SDLK_PAGEDOWN:
            return KeyCode::PageDown;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        case SDLK_MENU:
            return KeyCode::Menu;
        default:
            return KeyCode::None;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [open]

WindowBackend::WindowBackend(const Options& options) : options_(options) {
    // The seams point back at this object, so it must stay at one address while they are in use;
    // Open creates it on the heap for its whole life.
    host_.owner = this;
    display_.owner = this;
    presenter_.owner = this;
}

std::unique_ptr<WindowBackend> WindowBackend::Open(const Options& options, std::string& error) {
    if (options.width <= 0 || options.height <= 0 || options.width > 16384 ||
        options.height > 16384) {
        error = "a window of " + std::to_string(options.width) + "x" +
                std::to_string(options.height) + " pixels cannot be opened";
        return nullptr;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // One of the two displays is enough. Checking here gives a clear error before SDL has been
    // started, so nothing needs undoing.
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        error = "no display to open a window on (DISPLAY is not set)";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display to open a window on: ") + SDL_GetError();
        return nullptr;
    }
    // From here on the destructor does the cleaning up: an early return drops the pointer, which
    // frees what was made so far and gives back the video subsystem started above.
    std::unique_ptr<WindowBackend> backend(new WindowBackend(options));
    backend->window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         options.width, options.height, SDL_WINDOW_RESIZABLE);
    if (backend->window_ == nullptr) {
        error = std::string("the window could not be opened: ") + SDL_GetError();
        return nullptr;
    }
    // The software renderer draws exactly what a headless screenshot shows.
    backend->renderer_ = SDL_CreateRenderer(backend->window_, -1, SDL_RENDERER_SOFTWARE);
    if (backend->renderer_ == nullptr) {
        error = std::string("the window cannot be drawn: ") + SDL_GetError();
        return nullptr;
    }
    backend->scene_ = std::make_unique<SceneRenderer>(backend->renderer_);
    // SDL starts with text input on; the engine turns it on while an input field wants typing.
    SDL_StopTextInput();
    // Sets the size before the seams are installed, so that the display seam has real numbers from
    // the first time it is asked.
    backend->UpdateScreenSize();

    // Sound: a machine without an audio device plays silently.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // What is asked for: 48 kHz stereo floats in the machine's byte order, matching the float
        // samples that Submit queues.
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        SDL_AudioSpec have{};
        // The spec has no callback, which selects SDL's queueing mode; Submit depends on it. The
        // last argument allows no changes, so SDL converts if the hardware differs from the
        // request.
        backend->audio_.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (backend->audio_.device != 0) {
            backend->audio_.rate = have.freq;
            backend->audio_.channels = have.channels;
            // SDL opens devices paused, so without this call queued samples would never be heard.
            SDL_PauseAudioDevice(backend->audio_.device, 0);
        }
    }
    if (backend->audio_.device == 0) Log::Info("No audio device: the game plays silently.");

    backend::Seams seams;
    seams.host = &backend->host_;
    seams.display = &backend->display_;
    seams.renderer = &backend->presenter_;
    seams.audio = &backend->audio_;
    seams.text = &backend->typing_;
    // Fonts stay the engine's model, so that layout and best fit agree with the headless run.
    seams.fonts = backend::Installed().fonts;
    // The seams that were in place are kept, so that the destructor can put them back.
    backend->replaced_ = backend::Install(seams);
    // Set directly, without notifying the world. A focus event that follows the opening then
    // matches the state and is ignored by HandleEvent.
    Application::state().focused = true;
    return backend;
}

WindowBackend::~WindowBackend() {
    // Restores the earlier seams only while this back end's are still installed; if others have
    // taken their place since, those stay.
    if (backend::Installed().host == &host_) backend::Install(replaced_);
    if (audio_.device != 0) SDL_CloseAudioDevice(audio_.device);
    // The scene's textures belong to the renderer, so the scene goes first, then the renderer,
    // then its window.
    scene_.reset();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // With the last subsystem gone SDL lets go of what it keeps for the process (its session
    // bus connection among them).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

std::uint32_t WindowBackend::windowId() const { return SDL_GetWindowID(window_); }

void WindowBackend::UpdateScreenSize() {
    // The renderer's output is measured in pixels, which can differ from the window's size on
    // high-density displays. An empty size is ignored and the last good one kept, and the engine
    // is told only of real changes, so calling this once per frame is cheap.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w <= 0 || h <= 0) return;
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    Screen::SetSize(w, h);
}

// ---------------------------------------------------------------------------------------------
// [frame]

bool WindowBackend::RunFrame() {
    // Runs one frame and returns false once the window is closed. Events come before the step so
    // that the world sees this frame's input, and the picture comes last so that it shows the
    // step's result.
    if (closed_) return false;
    const std::uint64_t start = SDL_GetPerformanceCounter();
    host_.PollEvents();
    // Checked again because polling may just have closed the window; the world is then not stepped
    // once more.
    if (closed_) return false;
    World::Get().Step(host_.NextFrameSeconds());
    presenter_.Present();
    // Waits out what is left of the frame, counting events, step and drawing. A frame of 16.67 ms
    // that took 10 waits 6, as the delay is cut to whole milliseconds. A fixed step also sets the
    // pace.
    if (options_.paced) {
        const double took = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                            static_cast<double>(SDL_GetPerformanceFrequency());
        const double frame = options_.fixed_seconds.value_or(kPacedFrameSeconds);
        if (took < frame) SDL_Delay(static_cast<std::uint32_t>((frame - took) * 1000.0));
    }
    return true;
}

Picture WindowBackend::Capture() {
    Picture picture;
    if (width_ <= 0 || height_ <= 0) return picture;
    picture.width = width_;
    picture.height = height_;
    picture.rgba.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, picture.rgba.data(),
                             width_ * 4) != 0) {
        Log::Error(std::string("The window could not be read: ") + SDL_GetError());
        // Returns a fresh picture, not the sized but unfilled one, so that callers see the failure
        // as an empty picture.
        return Picture{};
    }
    // The window is opaque, so alpha left over from blending is overwritten, as RenderOffscreen
    // does.
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    return picture;
}

// ---------------------------------------------------------------------------------------------
// [events]

void WindowBackend::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // Closing only sets a flag; RunFrame acts on it after the remaining events have been
            // handled.
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    closed_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST: {
                    const bool focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    // Repeated events that change nothing are dropped, so the world hears of each
                    // change once. The state is updated before the notification, so code reacting
                    // to it reads the new value.
                    if (Application::state().focused == focused) break;
                    Application::state().focused = focused;
                    World::Get().SendApplicationFocus(focused);
                    break;
                }
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_RESTORED: {
                    // Minimising counts as pausing and restoring as resuming, with the same guard
                    // against repeats as for focus.
                    const bool paused = event.window.event == SDL_WINDOWEVENT_MINIMIZED;
                    if (Application::state().paused == paused) break;
                    Application::state().paused = paused;
                    World::Get().SendApplicationPause(paused);
                    break;
                }
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    UpdateScreenSize();
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            // Touches also arrive as mouse events; they are taken as touches below.
            const bool motion = event.type == SDL_MOUSEMOTION;
            // Motion and button events are different members of the event's union, so the device
            // must be read from the one that matches the type. Buttons other than the left are
            // ignored.
            if ((motion ? event.motion.which : event.button.which) == SDL_TOUCH_MOUSEID ||
                (!motion && event.button.button != SDL_BUTTON_LEFT)) {
                break;
            }
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            // Mouse positions come in window units, the engine's in pixels. For an 800 unit window
            // with 1600 pixels the factor is 2, and the half added below aims at the centre of the
            // unit: x 10 becomes 21. An empty window falls back to 1 instead of dividing by zero.
            const float sx = ww > 0 ? static_cast<float>(width_) / static_cast<float>(ww) : 1;
            const float sy = wh > 0 ? static_cast<float>(height_) / static_cast<float>(wh) : 1;
            const int x = motion ? event.motion.x : event.button.x;
            const int y = motion ? event.motion.y : event.button.y;
            // Screen pixels count from the bottom left; the window's from the top left.
            const Vector2 point{(static_cast<float>(x) + 0.5f) * sx,
                                static_cast<float>(height_) - (static_cast<float>(y) + 0.5f) * sy};
            if (motion) {
                Input::InjectPointerMove(point);
            } else if (event.type == SDL_MOUSEBUTTONDOWN) {
                Input::InjectPointerDown(point);
            } else {
                Input::InjectPointerUp(point);
                // A release ends the pointer's press and also counts as a tap at the same point,
                // in that order.
                Input::InjectTap(point);
            }
            break;
        }
        case SDL_FINGERUP:
            // SDL gives finger positions as fractions from 0 to 1 with y downwards, so y is
            // flipped before scaling: 0.25 from the top of 800 pixels is 600 from the bottom.
            Input::InjectTap({event.tfinger.x * static_cast<float>(width_),
                              (1 - event.tfinger.y) * static_cast<float>(height_)});
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Repeats sent while a key is held are dropped, so holding a key gives one press and
            // one release.
            if (event.key.repeat != 0) break;
            const KeyCode key = ToKeyCode(event.key.keysym.sym);
            if (key == KeyCode::None) break;
            if (event.type == SDL_KEYDOWN) {
                Input::InjectKeyDown(key);
            } else {
                Input::InjectKeyUp(key);
            }
            break;
        }
        case SDL_TEXTINPUT:
            // Appended rather than assigned, as several text events can arrive in one poll.
            typing_.pending += event.text.text;
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// [seams]

double WindowBackend::Host::NextFrameSeconds() {
    // The time is noted before the choices below, so the mark stays current whichever way the
    // function returns.
    const std::uint64_t now = SDL_GetPerformanceCounter();
    const std::uint64_t before = last;
    last = now;
    // With a fixed step the world advances by the same amount however long the frame really took.
    if (owner->options_.fixed_seconds) return *owner->options_.fixed_seconds;
    if (before == 0) return kPacedFrameSeconds;
    const double seconds =
        static_cast<double>(now - before) / static_cast<double>(SDL_GetPerformanceFrequency());
    // The lower bound keeps the step above zero; the upper one stops a stall from becoming one
    // huge step. max_frame_seconds must not be below 1e-4, since std::clamp needs its bounds in
    // order.
    return std::clamp(seconds, 1e-4, owner->options_.max_frame_seconds);
}

void WindowBackend::Host::PollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) owner->HandleEvent(event);
}

backend::ScreenMetrics WindowBackend::Display::Metrics() const {
    backend::ScreenMetrics metrics;
    metrics.width = owner->width_;
    metrics.height = owner->height_;
    // A desktop window has no notch or rounded corners to avoid, so the safe area is the whole
    // window.
    metrics.safe_area =
        Rect{0, 0, static_cast<float>(owner->width_), static_cast<float>(owner->height_)};
    float dpi = 0;
    // When SDL cannot tell the density, the metrics keep their default value.
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(owner->window_), &dpi, nullptr, nullptr) == 0) {
        metrics.dpi = dpi;
    }
    return metrics;
}

void WindowBackend::Presenter::Present() {
    // The size is checked again right before drawing, so the scene is laid onto the output as it
    // is now, even if no resize event came.
    owner->UpdateScreenSize();
    owner->scene_->Draw(owner->width_, owner->height_);
    SDL_RenderPresent(owner->renderer_);
}

void WindowBackend::Typing::SetActive(bool active) {
    if (active) {
        // SDL sends text events only while text input is on, so this decides whether HandleEvent
        // collects typed text.
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void WindowBackend::DeviceOutput::Submit(std::span<const float> interleaved) {
    // A silent run has no device and ends here. The channel test also guards the remainder below
    // against division by zero.
    if (device == 0 || channels <= 0) return;
    // Only whole sample frames are queued: 7 floats on 2 channels give 6. A stray float would
    // shift the channels of what follows.
    const std::size_t whole =
        interleaved.size() - interleaved.size() % static_cast<std::size_t>(channels);
    if (whole == 0) return;
    // Keep at most a quarter second queued, so that a stalled game does not pile up latency.
    const std::uint32_t queued = SDL_GetQueuedAudioSize(device);
    // Bytes per second over 4: 48000 * 2 * 4 / 4 is 96000 bytes. The queue is tested before
    // adding, so it can pass the limit by one block; beyond that, new blocks are dropped until it
    // drains.
    const auto limit =
        static_cast<std::uint32_t>(rate * channels * static_cast<int>(sizeof(float)) / 4);
    if (queued > limit) return;
    // The length is in bytes, not samples. SDL copies the data, so the caller may reuse its buffer
    // at once.
    SDL_QueueAudio(device, interleaved.data(), static_cast<std::uint32_t>(whole * sizeof(float)));
}

}  // namespace engine::desktop
