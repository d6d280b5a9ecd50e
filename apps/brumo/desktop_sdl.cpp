// The program with the desktop back end: screenshots drawn by the software renderer.
#include "automation.h"
#include "desktop.h"
#include "desktop/scene_renderer.h"
#include "engine/input/device.h"

namespace brumo_app {

namespace {

std::string WriteScreenshot(const std::string& file) {
    const engine::desktop::Picture picture =
        engine::desktop::RenderOffscreen(engine::Screen::width(), engine::Screen::height());
    if (picture.rgba.empty()) return "nothing could be drawn";
    std::string error;
    return engine::desktop::WritePng(picture, file, error) ? std::string() : error;
}

}  // namespace

void InstallDesktop() { SetScreenshotWriter(WriteScreenshot); }

}  // namespace brumo_app
