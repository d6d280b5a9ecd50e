/*
 * Compares the screen with the last recorded orientation each frame and raises an event when
 * landscape flips. Listeners and allowed rotations are static state, while the recorded value
 * belongs to the agent. Adding a listener therefore has to create the agent and refresh its record
 * before subscribing.
 */
#include "core/orientation_monitor.h"

#include "engine/core/static_reset.h"
#include "engine/input/device.h"

namespace Brumo {

namespace {

struct OrientationMonitorState {
    SafeEvent<void()> changed;
    OrientationMonitor::AllowedRotations rotations;
};

OrientationMonitorState& TheOrientationMonitorState() {
    static OrientationMonitorState state;
    // The reset also puts the allowed rotations back to their defaults, all four true.
    static const bool reset = engine::StaticReset::Register(
        engine::StaticReset::Layer::FrameworkCore,
        [] { TheOrientationMonitorState() = OrientationMonitorState{}; });
    (void)reset;
    return state;
}

bool MayRotateBothWays() {
    const auto& r = TheOrientationMonitorState().rotations;
    // Needs one of each kind: both landscapes without a portrait give false, landscapeLeft with
    // portrait gives true.
    return (r.landscapeLeft || r.landscapeRight) && (r.portrait || r.portraitUpsideDown);
}

}  // namespace

OrientationMonitor::AllowedRotations& OrientationMonitor::allowedRotations() {
    return TheOrientationMonitorState().rotations;
}

void OrientationMonitor::AddChanged(engine::Action call) {
    // The rotations are checked only here, so narrowing them later leaves existing listeners
    // subscribed, and RemoveChanged still works for them.
    if (!call || !MayRotateBothWays()) return;
    OrientationMonitorState& s = TheOrientationMonitorState();
    CheckAgent();
    OrientationMonitor* agent = Instance();
    // Coming back from nobody listening: what was recorded then is stale, and a change that
    // happened meanwhile must not reach the new listener as if it had just happened.
    if (agent != nullptr && !s.changed) agent->landscape = CheckLandscapeOrientation();
    s.changed += std::move(call);
    if (agent != nullptr) agent->set_enabled(true);
}

void OrientationMonitor::RemoveChanged(const engine::Action& call) {
    OrientationMonitorState& s = TheOrientationMonitorState();
    s.changed -= call;
    if (!s.changed) {
        if (OrientationMonitor* agent = Instance()) agent->set_enabled(false);
    }
}

bool OrientationMonitor::IsLandscape() {
    CheckAgent();
    OrientationMonitor* agent = Instance();
    if (agent == nullptr) return CheckLandscapeOrientation();
    // With listeners the record must stay as it is: refreshing it here would hide the turn from
    // Update, and the event would not be raised.
    if (!TheOrientationMonitorState().changed) agent->landscape = CheckLandscapeOrientation();
    return agent->landscape;
}

bool OrientationMonitor::CheckLandscapeOrientation() {
    const engine::ScreenOrientation o = engine::Screen::orientation();
    return o == engine::ScreenOrientation::LandscapeLeft ||
           o == engine::ScreenOrientation::LandscapeRight;
}

void OrientationMonitor::OnAgentAwake() {
    landscape = CheckLandscapeOrientation();
    if (!TheOrientationMonitorState().changed) set_enabled(false);
}

void OrientationMonitor::Update() {
    OrientationMonitorState& s = TheOrientationMonitorState();
    if (!s.changed) return;
    const bool now = CheckLandscapeOrientation();
    // A turn from landscape-left to landscape-right is true both times and raises nothing.
    if (now == landscape) return;
    // Stored before the event, so a listener that asks IsLandscape gets the new value.
    landscape = now;
    s.changed.Invoke();
}

}  // namespace Brumo
