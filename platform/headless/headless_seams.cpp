#include "headless/headless_seams.h"

#include "engine/input/device.h"
#include "engine/ui/immediate_gui.h"

namespace engine::headless {

HeadlessSeams::HeadlessSeams(double frame_seconds) { host_.frame_seconds = frame_seconds; }

backend::Seams HeadlessSeams::seams() {
    // No font metrics: texts measure with the engine's built-in model.
    return backend::Seams{&host_, &device_, &renderer_, nullptr, &audio_, &text_};
}

// The settable device is the engine's own screen state.
backend::ScreenMetrics HeadlessSeams::Device::Metrics() const {
    return {Screen::width(), Screen::height(), Screen::safeArea(), Screen::dpi()};
}

void HeadlessSeams::NullRenderer::Present() {
    ++frames;
    gui_commands = GUI::drawList().size();
}

}  // namespace engine::headless
