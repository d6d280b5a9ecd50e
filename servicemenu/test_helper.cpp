/*
 * Shows a floating debug overlay and keeps its figures current. Log entries may come from any
 * thread: a locked sink collects errors and exceptions, LateUpdate drains it into HandleLog, and
 * OnGUI draws the text built there. The scene, clock and frame-rate text takes a second path,
 * rebuilt about once a second of real time and whenever the overlay is opened. Enabling starts the
 * log sink, the advert delegate and the GUI drawing, and disabling must undo all three. A single
 * static reference names the current overlay.
 */
#include "servicemenu/test_helper.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/ads_interop.h"
#include "core/audio_core_bridge.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "ui/canvas_constructor.h"

namespace Brumo {

namespace {

// The first call also registers the reset that clears the reference, so a static reset does not
// leave an earlier overlay behind.
engine::Ref<TestHelper>& Current() {
    static engine::Ref<TestHelper> current;
    static const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::Framework,
                                                             [] { Current() = nullptr; });
    (void)kReset;
    return current;
}

// Collects the log's entries from any thread for the overlay to take on the main thread.
class OverlaySink final : public engine::LogSink {
public:
    void Write(const engine::LogEntry& entry) override {
        if (entry.type != engine::LogType::Error && entry.type != engine::LogType::Exception)
            return;
        std::lock_guard lock(mutex_);
        pending_.push_back(entry);
    }
    std::vector<engine::LogEntry> Take() {
        std::lock_guard lock(mutex_);
        // Swapping the list out keeps the lock short: the entries are handled after it is
        // released, and a thread that logs meanwhile fills the new list.
        return std::exchange(pending_, {});
    }

private:
    std::mutex mutex_;
    std::vector<engine::LogEntry> pending_;
};

bool Portrait() {
    const auto o = engine::Screen::orientation();
    return o == engine::ScreenOrientation::Portrait ||
           o == engine::ScreenOrientation::PortraitUpsideDown;
}

std::string FormatFloat(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

}  // namespace

TestHelper* TestHelper::instance() { return Current().get(); }

float TestHelper::TimeScaleFor(float sliderValue) {
    // The cast cuts the fraction: position 3.9 becomes 3 and gives 1.5, and a position below 1
    // gives 0, which stops game time.
    return static_cast<float>(static_cast<int>(sliderValue)) * 0.5f;
}

void TestHelper::Awake() {
    Current() = this;
    CanvasConstructor::CreateEventSystemIfNotExist();
    maxLogLineCount = 55;
    open = true;
    btnStyle = engine::GUIStyle::button();
    labelStyle = engine::GUIStyle::label();
    labelStyle.fontSize = 16;
}

void TestHelper::OnEnable() {
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    maxLogLineCount = Portrait() ? 55 : 110;
    // Built from the longer and the shorter side, so the button has the same size in both
    // orientations: at 1080 by 1920 it is 124.8 wide and 64.8 high.
    mainBtnRect = {w * 0.01f, h / 2, std::max(w, h) * 0.065f, std::min(w, h) * 0.06f};
    systemInfoRect = {5, 0, w / 2, h / 2};
    sink_ = std::make_shared<OverlaySink>();
    engine::Log::AddSink(sink_);
    ADS::Core::AdsInterop::OnFullscreenAdVisibilityChanged +=
        engine::Delegate<void(bool)>(this, &TestHelper::OnFullscreenVisible);
    engine::GUI::Register(*this);
}

void TestHelper::OnDisable() {
    if (sink_) engine::Log::RemoveSink(sink_);
    sink_.reset();
    ADS::Core::AdsInterop::OnFullscreenAdVisibilityChanged -=
        engine::Delegate<void(bool)>(this, &TestHelper::OnFullscreenVisible);
    engine::GUI::Unregister(*this);
    // An open log holds the event system disabled; without this the canvas controls would stay
    // dead once the overlay is gone.
    if (openErrorsLog) SetEventSystem(true);
}

void TestHelper::OnDestroy() {
    // A newer overlay may have taken the reference in Awake, and destroying an older one must
    // leave it.
    if (Current().get() == this) Current() = nullptr;
}

void TestHelper::OnFullscreenVisible(bool visible) {
    if (visible) ++interShownCount;
}

void TestHelper::HandleLog(const engine::LogEntry& entry) {
    if (entry.type != engine::LogType::Error && entry.type != engine::LogType::Exception) return;
    ++errorsCount;
    const std::string& text = entry.message;
    const std::size_t first_break = text.find('\n');
    const std::string message = text.substr(0, first_break);
    // Estimates the extra rows a long line wraps into: 120 bytes at 55 a row add 2. The lower
    // bound of 1 prevents a division by zero.
    const auto grow = [this](const std::string& line) {
        additionalLine += static_cast<int>(line.size()) / std::max(1, maxLogLineCount);
    };
    errorsList += "-- " + message + "\n";
    grow(message);
    // The lines after the message are its call stack; three tell enough.
    int stack_lines = 0;
    std::size_t pos = first_break;
    // Empty lines are skipped without counting towards the three. A message followed by the lines
    // A, an empty one, B, C and D keeps A, B and C.
    while (pos != std::string::npos && stack_lines < 3) {
        const std::size_t start = pos + 1;
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        // Advanced before the empty-line check, as the loop would otherwise read the same empty
        // line forever.
        pos = end;
        if (line.empty()) continue;
        errorsList += " > " + line + "\n";
        grow(line);
        ++stack_lines;
    }
    errorsList += "\n";
    errorContent = errorsList;
}

void TestHelper::LateUpdate() {
    const engine::Scene* scene = engine::SceneManager::GetActiveScene();
    if (scene != last_scene_) {
        last_scene_ = scene;
        scene_started_ = engine::Time::time();
    }
    if (sink_) {
        // The cast holds because OnEnable is the one place that fills sink_, and it makes an
        // OverlaySink.
        for (const engine::LogEntry& entry : static_cast<OverlaySink&>(*sink_).Take())
            HandleLog(entry);
    }
    // Real time keeps the refresh going when the slider has set the time scale to 0.
    if (engine::Time::unscaledTime() >= nextUpdateTime) {
        nextUpdateTime = engine::Time::unscaledTime() + 1;
        UpdateInfo();
    }
}

void TestHelper::UpdateInfo() {
    const float frame = engine::Time::unscaledDeltaTime();
    lastFPS = frame > 0 ? 1 / frame : 0;
    // While closed, the button needs the frame rate alone; OnGUI has the text rebuilt on opening.
    if (!open) return;
    const engine::Scene* scene = engine::SceneManager::GetActiveScene();
    const auto since_load = static_cast<int>(engine::Time::time() - scene_started_);
    const auto now = static_cast<int>(engine::Time::unscaledTime());
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", now / 60, now % 60);
    std::string fps = " FPS: " + FormatFloat(lastFPS);
    if (lastFPS < 15) {
        fps = "<color=red>" + fps + "</color>";
    } else if (lastFPS < 50) {
        fps = "<color=orange>" + fps + "</color>";
    }
    totalSystemInfo = "Scene: <b>" + (scene != nullptr ? scene->name() : std::string()) +
                      "</b> : " + std::to_string(since_load) + " sec" + "\nInter count " +
                      std::to_string(interShownCount) + "\nTime: " + clock + fps;
}

// Remembers the event system it disables, so that the same one is enabled again even if another
// has become current. If none was remembered, enabling does nothing.
void TestHelper::SetEventSystem(bool enabled) {
    if (enabled) {
        if (engine::EventSystem* events = eventSystem.get()) events->set_enabled(true);
        eventSystem = nullptr;
        return;
    }
    if (engine::EventSystem* events = engine::EventSystem::current()) {
        eventSystem = events;
        events->set_enabled(false);
    }
}

void TestHelper::OnGUI() {
    using engine::GUI;
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());

    // The main button follows a press that began on it.
    const engine::Vector2 moved = GUI::Drag(mainBtnRect);
    if (moved.x != 0 || moved.y != 0) {
        drag = true;
        mainBtnRect.x = std::clamp(mainBtnRect.x + moved.x, 0.0f, w - mainBtnRect.width);
        mainBtnRect.y = std::clamp(mainBtnRect.y + moved.y, 0.0f, h - mainBtnRect.height);
    } else if (!engine::Input::GetMouseButton(0)) {
        drag = false;
    }

    engine::GUIStyle main = btnStyle;
    main.fontSize = static_cast<int>(mainBtnRect.height / 2);
    const std::string main_label = open ? "Hide" : FormatFloat(lastFPS);
    if (GUI::Button(mainBtnRect, main_label, main)) {
        open = !open;
        if (open) UpdateInfo();
    }

    if (open) {
        GUI::Label(systemInfoRect, totalSystemInfo, labelStyle);
        const engine::Rect slider{mainBtnRect.xMax() + 10, mainBtnRect.y + mainBtnRect.height / 2,
                                  mainBtnRect.width * 3, mainBtnRect.height / 2};
        GUI::Label({slider.x, mainBtnRect.y, slider.width, mainBtnRect.height / 2},
                   "<b>Scale x" + FormatFloat(engine::Time::timeScale()) + "</b>", labelStyle);
        // Twice the scale maps 0 to 3 onto the slider's 0 to 6: scale 1.5 sits at 3, and a drag to
        // 4.7 gives scale 2.
        const float position = engine::Time::timeScale() * 2;
        const float next = GUI::HorizontalSlider(slider, position, 0, 6);
        if (next != position) {
            engine::Time::set_timeScale(TimeScaleFor(next));
            if (firstChange) {
                firstChange = false;
                Utility::AudioCoreBridge::ChangeHandleTimeScaleForAudio(true);
            }
        }
    }

    if (errorsCount > 0) {
        const engine::Rect errors{mainBtnRect.x, mainBtnRect.yMax() + 5, mainBtnRect.width * 2,
                                  mainBtnRect.height};
        if (GUI::Button(errors, "ERRORS: " + std::to_string(errorsCount), btnStyle)) {
            openErrorsLog = true;
            SetEventSystem(false);
            scrollPosition = {0, 1e9f};  // the end of the log
        }
        const engine::Rect copy{errors.x, errors.yMax() + 5, errors.width, errors.height};
        if (GUI::Button(copy, "Click to copy", btnStyle))
            engine::Clipboard::set_systemCopyBuffer(errorsList);
    }

    if (openErrorsLog) {
        // The height is the line breaks plus the estimated wrapped rows: at font size 16 a row is
        // 19.2 high, so 10 breaks and 2 wrapped rows give 230.4.
        const auto breaks = std::count(errorContent.begin(), errorContent.end(), '\n');
        const float line =
            static_cast<float>(labelStyle.fontSize > 0 ? labelStyle.fontSize : 14) * 1.2f;
        errorContentRect = {0, 0, w * 0.95f, line * static_cast<float>(breaks + additionalLine)};
        scrollPosition = GUI::BeginScrollView({5, 0, w - 15, h}, scrollPosition, errorContentRect);
        engine::GUIStyle log = labelStyle;
        log.drawBackground = true;
        log.background = {0, 0, 0, 0.75f};
        // The whole log is one button, so a press anywhere on it closes it. The result is acted on
        // after EndScrollView, which has to match BeginScrollView.
        const bool close = GUI::Button(errorContentRect, errorContent, log);
        GUI::EndScrollView();
        if (close) {
            openErrorsLog = false;
            SetEventSystem(true);
        }
    }
}

}  // namespace Brumo
