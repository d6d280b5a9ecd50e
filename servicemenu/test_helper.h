#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/ui/event_system.h"
#include "engine/ui/immediate_gui.h"

namespace Brumo {

// The floating test overlay of the service menu, drawn with the immediate-mode GUI: a draggable
// button ("Hide" while open, the frame rate while closed), the scene, advert and clock lines, a
// time-scale slider in half steps from 0 to 3, and, once errors were logged, their count, a
// scrolling error log and a button that copies it to the clipboard. Lives on the persistent
// service container until switched off. Main thread only (log lines written on other threads
// are taken on the next frame).
class TestHelper : public engine::Component, public engine::IOnGUI {
public:
    engine::Rect mainBtnRect;
    engine::Rect systemInfoRect;
    engine::Rect errorContentRect;
    engine::Ref<engine::EventSystem> eventSystem;
    engine::GUIStyle btnStyle;
    engine::GUIStyle labelStyle;
    int errorsCount = 0;
    int additionalLine = 0;
    int interShownCount = 0;
    int maxLogLineCount = 55;
    float lastFPS = 0;
    float nextUpdateTime = 0;
    bool open = true;
    bool openErrorsLog = false;
    bool drag = false;
    bool firstChange = true;
    std::string totalSystemInfo;
    std::string errorContent;
    std::string errorsList;
    engine::Vector2 scrollPosition;
    engine::Vector2 startTouch;

    // The existing overlay, or null.
    [[nodiscard]] static TestHelper* instance();

    // Takes one log entry as the engine's log delivers it: errors and exceptions are counted and
    // appended with at most three lines of their call stack (the lines after the first line of
    // the message); warnings and plain lines are ignored.
    void HandleLog(const engine::LogEntry& entry);
    // The time scale for a slider position: its whole part times 0.5.
    [[nodiscard]] static float TimeScaleFor(float sliderValue);

    void OnGUI() override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    void OnFullscreenVisible(bool visible);
    void UpdateInfo();
    void SetEventSystem(bool enabled);
    std::shared_ptr<engine::LogSink> sink_;
    // The active scene last seen and the game time it was first seen at.
    const void* last_scene_ = nullptr;
    float scene_started_ = 0;
};

}  // namespace Brumo
