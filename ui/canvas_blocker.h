#pragma once

#include "core/safe_event.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"

namespace Brumo {

// Sits on a blocking overlay (next to a graphic that takes the taps) and tells listeners when
// the overlay is switched on or off and when it is tapped. The events are shared by every
// blocker; with no listener nothing happens. At most one per object: a second one on the same
// object is logged and removes itself. Main thread only.
class CanvasBlocker : public engine::Component, public engine::IPointerClickHandler {
public:
    using Callback = engine::Delegate<void(bool)>;
    using ActionCallback = engine::Delegate<void()>;

    // Raised with true when a blocker is enabled, false when it is disabled.
    [[nodiscard]] static SafeEvent<Callback>& OnCanvasLocked();
    // Raised when a blocker is tapped.
    [[nodiscard]] static SafeEvent<ActionCallback>& OnClick();

    void OnPointerClick(const engine::PointerEventData& data) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    bool duplicate_ = false;
};

namespace Linker {
// Older name of the blocker, kept so content that still uses it loads; no behaviour of its own.
class [[deprecated("use Brumo::CanvasBlocker")]] CanvasBlocker : public Brumo::CanvasBlocker{};
}  // namespace Linker

}  // namespace Brumo
