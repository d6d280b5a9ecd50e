#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/backend.h"

namespace engine::headless {

// The headless back end's seams: the virtual clock, the settable device as the display, a renderer
// that draws nothing, an audio output that hears nothing, and text input typed by tests and tools.
// Fully deterministic. Main thread only.
class HeadlessSeams {
public:
    explicit HeadlessSeams(double frame_seconds);

    // The seams, for backend::Install.
    [[nodiscard]] backend::Seams seams();

    // Every frame covers exactly this much unscaled time.
    void set_frameSeconds(double seconds) { host_.frame_seconds = seconds; }
    [[nodiscard]] double frameSeconds() const { return host_.frame_seconds; }

    // Text that the next frame's input sees as typed.
    void Type(std::string_view utf8) { text_.pending.append(utf8); }
    // Whether a text field wants typing.
    [[nodiscard]] bool textInputActive() const { return text_.active; }

    // Frames presented and samples submitted so far (nothing is drawn or heard).
    [[nodiscard]] std::int64_t presentedFrames() const { return renderer_.frames; }
    // The immediate-mode commands the last presented frame held (read, not drawn).
    [[nodiscard]] std::size_t presentedGuiCommands() const { return renderer_.gui_commands; }
    [[nodiscard]] std::int64_t submittedSamples() const { return audio_.samples; }

    void Present() { renderer_.Present(); }

private:
    struct Host final : backend::AppHost {
        double frame_seconds;
        double NextFrameSeconds() override { return frame_seconds; }
        // Headless events are raised by hand (HeadlessBackend, tests, the automation script).
        void PollEvents() override {}
    };
    struct Device final : backend::Display {
        [[nodiscard]] backend::ScreenMetrics Metrics() const override;
    };
    struct NullRenderer final : backend::Renderer {
        std::int64_t frames = 0;
        std::size_t gui_commands = 0;
        void Present() override;
    };
    struct SilentOutput final : backend::AudioOutput {
        std::int64_t samples = 0;
        [[nodiscard]] int SampleRate() const override { return 48000; }
        [[nodiscard]] int Channels() const override { return 2; }
        void Submit(std::span<const float> interleaved) override {
            samples += static_cast<std::int64_t>(interleaved.size());
        }
    };
    struct TypedText final : backend::TextInput {
        std::string pending;
        bool active = false;
        void TakeTypedText(std::string& out) override {
            out.append(pending);
            pending.clear();
        }
        void SetActive(bool value) override { active = value; }
    };
    Host host_;
    Device device_;
    NullRenderer renderer_;
    SilentOutput audio_;
    TypedText text_;
};

}  // namespace engine::headless
