/*
 * Raises shared events when a blocking overlay is enabled, disabled or tapped; Awake marks a later
 * blocker on the same object so that its callbacks stay silent.
 */
#include "ui/canvas_blocker.h"

#include "engine/core/log.h"
#include "engine/core/static_reset.h"

namespace Brumo {

namespace {

struct Events {
    SafeEvent<CanvasBlocker::Callback> locked;
    SafeEvent<CanvasBlocker::ActionCallback> click;
};

Events& events() {
    static Events e;
    // Registered once, on first use. A reset assigns empty events to the same object, so
    // references handed out earlier stay valid but lose their listeners.
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] { e = Events{}; });
    (void)registered;
    return e;
}

}  // namespace

SafeEvent<CanvasBlocker::Callback>& CanvasBlocker::OnCanvasLocked() { return events().locked; }

SafeEvent<CanvasBlocker::ActionCallback>& CanvasBlocker::OnClick() { return events().click; }

void CanvasBlocker::Awake() {
    for (CanvasBlocker* other : gameObject().GetComponents<CanvasBlocker>()) {
        if (other == this) break;
        // An earlier blocker owns this object; a second would report every lock twice.
        engine::Log::Error("CanvasBlocker: " + gameObject().GetPath() +
                           " already has a blocker; the second one is removed");
        // Set because Destroy does not remove the component at once; callbacks that still reach
        // the second blocker then raise nothing.
        duplicate_ = true;
        engine::Destroy(this);
        return;
    }
}

void CanvasBlocker::OnEnable() {
    if (!duplicate_) OnCanvasLocked().Invoke(true);
}

void CanvasBlocker::OnDisable() {
    if (!duplicate_) OnCanvasLocked().Invoke(false);
}

void CanvasBlocker::OnPointerClick(const engine::PointerEventData&) {
    if (!duplicate_) OnClick().Invoke();
}

}  // namespace Brumo
