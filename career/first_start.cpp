#include "career/first_start.h"

#include "career/career_hooks.h"
#include "core/next_frame_call.h"
#include "engine/io/prefs.h"

namespace career {

bool WriteFirstStartDefaults() {
    using engine::Prefs;
    if (Prefs::GetInt("FirstOpen") != 0) return false;
    Prefs::SetInt("CameraIndex", 2);
    Prefs::SetFloat("PlayerCoin", kStartingCoins);
    if (Hooks().UpdateUserUI) Hooks().UpdateUserUI();
    Prefs::SetInt("FirstOpen", 1);
    Prefs::SetInt("Music", 1);
    Prefs::SetInt("Effects", 1);
    // The starting coins must outlive an app killed right after the first start.
    Brumo::NextFrameCall::SavePrefs();
    return true;
}

}  // namespace career
