#include "engine/input/device.h"

#include <algorithm>

#include "engine/core/static_reset.h"

namespace engine {

namespace {
const bool kReset = StaticReset::Register(StaticReset::Layer::EngineInput, [] {
    Screen::state() = Screen::State{};
    Application::state() = Application::State{};
    QualitySettings::state() = QualitySettings::State{};
    SystemInfo::state() = SystemInfo::State{};
    Clipboard::state() = Clipboard::State{};
});
}  // namespace

Screen::State& Screen::state() {
    static State s;
    (void)kReset;
    return s;
}

void Screen::SetSize(int width, int height) {
    State& s = state();
    s.width = std::max(1, width);
    s.height = std::max(1, height);
    s.safe_area = {0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
    s.orientation =
        s.width >= s.height ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
}

Application::State& Application::state() {
    static State s;
    return s;
}

void Application::OpenURL(const std::string& url) { state().opened_urls.push_back(url); }

SystemInfo::State& SystemInfo::state() {
    static State s;
    (void)kReset;
    return s;
}

Clipboard::State& Clipboard::state() {
    static State s;
    (void)kReset;
    return s;
}

QualitySettings::State& QualitySettings::state() {
    static State s;
    return s;
}

void QualitySettings::SetQualityLevel(int level) { SetQualityLevel(level, true); }

void QualitySettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
    State& s = state();
    if (s.names.empty()) return;
    s.level = std::clamp(level, 0, static_cast<int>(s.names.size()) - 1);
    s.last_expensive = applyExpensiveChanges;
}

}  // namespace engine
