/*
 * Answers the editor hooks with fixed or running-program values and ignores their arguments.
 */
#include "core/editor_bridge.h"

namespace Brumo {

bool EditorBridge::GetBoolEditorPrefs(std::string_view key, bool defValue) {
    (void)key;
    // No preference is looked up, so the caller's default decides for any key.
    return defValue;
}

bool EditorBridge::DelayCallIfNotPlaying(const engine::Action& action) {
    (void)action;
    return false;
}

bool EditorBridge::StartCoroutineIfNotPlaying(const engine::RoutinePtr& routine) {
    (void)routine;
    // The routine is left untouched, so the caller can still start it.
    return false;
}

bool EditorBridge::DisplayDialog(std::string_view title, std::string_view message,
                                 std::string_view ok, std::string_view cancel) {
    (void)title;
    (void)message;
    (void)ok;
    (void)cancel;
    return false;
}

engine::RuntimePlatform EditorBridge::GetTargetPlatform() {
    return engine::Application::platform();
}

std::string EditorBridge::GetApplicationBundle(engine::RuntimePlatform platform) {
    (void)platform;
    return engine::Application::identifier();
}

}  // namespace Brumo
