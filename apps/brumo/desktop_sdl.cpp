// The program with the desktop back end: screenshots drawn by the software renderer, and the
// window for `run --window`.
#include <memory>
#include <string>

#include "automation.h"
#include "desktop.h"
#include "desktop/scene_renderer.h"
#include "desktop/window_backend.h"
#include "engine/input/device.h"
#include "program.h"

namespace brumo_app {

namespace {

// Draws at the current screen size. An empty result means success, as ScreenshotWriter asks, so an
// empty picture needs a text of its own.
std::string WriteScreenshot(const std::string& file) {
    const engine::desktop::Picture picture =
        engine::desktop::RenderOffscreen(engine::Screen::width(), engine::Screen::height());
    if (picture.rgba.empty()) return "nothing could be drawn";
    std::string error;
    return engine::desktop::WritePng(picture, file, error) ? std::string() : error;
}

// Fits the engine's window back end to the ProgramWindow interface. It owns the back end, so
// dropping this object drops the back end too.
class DesktopWindow final : public ProgramWindow {
public:
    explicit DesktopWindow(std::unique_ptr<engine::desktop::WindowBackend> backend)
        : backend_(std::move(backend)) {}
    bool RunFrame() override { return backend_->RunFrame(); }

private:
    std::unique_ptr<engine::desktop::WindowBackend> backend_;
};

}  // namespace

namespace {
// An empty fixed_seconds is passed on as it is; RunProgram leaves it empty unless a fixed frame
// time was asked for.
engine::desktop::WindowBackend::Options WindowOptions(const WindowRequest& request) {
    engine::desktop::WindowBackend::Options options;
    options.width = request.width;
    options.height = request.height;
    options.fixed_seconds = request.fixed_seconds;
    return options;
}

}  // namespace

// On failure the text that Open leaves in error goes to the caller.
std::unique_ptr<ProgramWindow> OpenDesktopWindow(const WindowRequest& request, std::string& error) {
    auto backend = engine::desktop::WindowBackend::Open(WindowOptions(request), error);
    if (!backend) return nullptr;
    return std::make_unique<DesktopWindow>(std::move(backend));
}

// Both hooks must be set before the program runs.
void InstallDesktop() {
    SetScreenshotWriter(WriteScreenshot);
    SetWindowOpener(OpenDesktopWindow);
}

}  // namespace brumo_app
