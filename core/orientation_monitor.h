#pragma once

#include "core/agent_object.h"
#include "core/safe_event.h"

namespace Brumo {

// Raises OnOrientationChanged when the screen turns between landscape and portrait. Only an
// application that may rotate into both some landscape and some portrait orientation takes
// listeners; on a device locked to one of them adding a listener does nothing. The agent is
// created by the first listener and disabled while nobody listens. Main thread only.
class OrientationMonitor final : public AgentObject<OrientationMonitor> {
private:
    static void AddChanged(engine::Action call);
    static void RemoveChanged(const engine::Action& call);

public:
    static constexpr EventAccessor<void()> OnOrientationChanged{&AddChanged, &RemoveChanged};

    // The orientations the application may rotate into. The engine layer has no such setting
    // yet, so it lives here; back ends and tests set it. All allowed by default.
    struct AllowedRotations {
        bool portrait = true;
        bool portraitUpsideDown = true;
        bool landscapeLeft = true;
        bool landscapeRight = true;
    };
    [[nodiscard]] static AllowedRotations& allowedRotations();

    // Ensures the agent and answers whether the screen was landscape at its last check (with
    // nobody listening the agent does no per-frame checks, so the screen is read now).
    [[nodiscard]] static bool IsLandscape();
    // The screen is landscape-left or landscape-right right now.
    [[nodiscard]] static bool CheckLandscapeOrientation();

    // Whether the screen was landscape at the last check.
    bool landscape = false;

protected:
    void OnAgentAwake() override;
    void Update() override;
};

}  // namespace Brumo
