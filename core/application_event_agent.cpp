/*
 * Keeps the pause, focus and quit handlers in one shared Events object and raises the matching
 * SafeEvent when the engine calls back. The Add functions call CheckAgent before they store the
 * handler, while the Remove functions go straight to the event.
 */
#include "core/application_event_agent.h"

#include "engine/core/static_reset.h"
#include "engine/io/prefs.h"

namespace Brumo {

namespace {

struct Events {
    SafeEvent<void(bool)> applicationPause;
    SafeEvent<void(bool)> applicationFocus;
    SafeEvent<void()> applicationQuit;
};

Events& TheEvents() {
    static Events events;
    // Registered once, on the first call. The reset assigns a fresh Events to the same object, so
    // the old handlers are dropped and references returned earlier stay valid.
    static const bool reset = engine::StaticReset::Register(
        engine::StaticReset::Layer::FrameworkCore, [] { TheEvents() = Events{}; });
    (void)reset;
    return events;
}

}  // namespace

void ApplicationEventAgent::AddPause(engine::Delegate<void(bool)> call) {
    CheckAgent();
    TheEvents().applicationPause += std::move(call);
}
void ApplicationEventAgent::RemovePause(const engine::Delegate<void(bool)>& call) {
    TheEvents().applicationPause -= call;
}
void ApplicationEventAgent::AddFocus(engine::Delegate<void(bool)> call) {
    CheckAgent();
    TheEvents().applicationFocus += std::move(call);
}
void ApplicationEventAgent::RemoveFocus(const engine::Delegate<void(bool)>& call) {
    TheEvents().applicationFocus -= call;
}
void ApplicationEventAgent::AddQuit(engine::Action call) {
    CheckAgent();
    TheEvents().applicationQuit += std::move(call);
}
void ApplicationEventAgent::RemoveQuit(const engine::Action& call) {
    TheEvents().applicationQuit -= call;
}

void ApplicationEventAgent::OnApplicationPause(bool paused) {
    TheEvents().applicationPause.Invoke(paused);
}

void ApplicationEventAgent::OnApplicationFocus(bool focused) {
    TheEvents().applicationFocus.Invoke(focused);
}

void ApplicationEventAgent::OnApplicationQuit() {
    TheEvents().applicationQuit.Invoke();
    // Saving comes after the handlers, so preferences they change while quitting are still
    // written.
    engine::Prefs::Save();
}

}  // namespace Brumo
