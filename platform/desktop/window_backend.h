#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/scene_renderer.h"
#include "engine/backend.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine::desktop {

// The window back end: an SDL window drawn by the scene renderer (SDL's software renderer, so a
// window frame is the picture a headless screenshot shows), the real clock, mouse and touch as
// taps, keys (Escape and the Android back key as the back key) and typed text, focus and
// minimise as application focus and pause, and the SDL audio device behind the audio output
// (silent when there is none). Installs its seams over whatever was installed while it lives.
// Main thread only.
class WindowBackend {
public:
    struct Options {
        int width = 1280;
        int height = 720;
        // A fixed step for reproducible runs; the real clock otherwise.
        std::optional<double> fixed_seconds;
        // Longest frame the real clock gives, so a stall does not fast-forward the game.
        double max_frame_seconds = 0.1;
        // Waits between frames to hold about 60 frames a second; tests turn it off.
        bool paced = true;
        std::string title = "Brumo";
    };

    // Opens the window; null, with `error` saying why, when it cannot (no display).
    static std::unique_ptr<WindowBackend> Open(const Options& options, std::string& error);
    ~WindowBackend();
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    // One frame: the events that arrived, a step of the engine, the picture. False once the
    // window was closed (the frame is then not run; the caller quits and saves).
    bool RunFrame();
    // The last frame drawn, read back from the window.
    [[nodiscard]] Picture Capture();
    [[nodiscard]] bool closed() const { return closed_; }
    [[nodiscard]] std::uint32_t windowId() const;
    // Whether sound reaches an audio device (false: the game plays silently).
    [[nodiscard]] bool hasAudioDevice() const { return audio_.device != 0; }

private:
    explicit WindowBackend(const Options& options);
    void HandleEvent(const SDL_Event& event);
    void UpdateScreenSize();

    struct Host final : backend::AppHost {
        WindowBackend* owner = nullptr;
        std::uint64_t last = 0;  // performance counter of the previous frame; 0 before the first
        double NextFrameSeconds() override;
        void PollEvents() override;
    };
    struct Display final : backend::Display {
        WindowBackend* owner = nullptr;
        [[nodiscard]] backend::ScreenMetrics Metrics() const override;
    };
    struct Presenter final : backend::Renderer {
        WindowBackend* owner = nullptr;
        void Present() override;
    };
    struct Typing final : backend::TextInput {
        std::string pending;
        void TakeTypedText(std::string& out) override {
            out.append(pending);
            pending.clear();
        }
        void SetActive(bool active) override;
    };
    struct DeviceOutput final : backend::AudioOutput {
        std::uint32_t device = 0;
        int rate = 48000;
        int channels = 2;
        [[nodiscard]] int SampleRate() const override { return rate; }
        [[nodiscard]] int Channels() const override { return channels; }
        void Submit(std::span<const float> interleaved) override;
    };

    Options options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SceneRenderer> scene_;
    Host host_;
    Display display_;
    Presenter presenter_;
    Typing typing_;
    DeviceOutput audio_;
    backend::Seams replaced_;
    bool closed_ = false;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace engine::desktop
