#pragma once

namespace content {

// The services show their panels (please wait, the network dialogues) and take part in the
// ordered views through hooks; the game builds fill them with the UI module's warning panels
// and ordered-views stack.
void WireServiceViews();

}  // namespace content
