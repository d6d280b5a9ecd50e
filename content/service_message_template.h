#pragma once

namespace content {

// Registers the "ServiceMessage" object template: the one-line toast of the service canvas, a
// dark strip near the bottom of the screen with a white label, hidden until it is shown.
void RegisterServiceMessage();

}  // namespace content
