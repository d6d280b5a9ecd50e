#pragma once

namespace content {

// Registers the "WarningPanel" object template: a dimmed full-screen background with a box in
// the middle holding the title, message, toggle, picture, progress indicator and the accept and
// cancel buttons (all hidden until a setter fills them), animated by "Show" and "Hide" clips.
void RegisterWarningPanel();

}  // namespace content
