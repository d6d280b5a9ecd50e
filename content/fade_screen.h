#pragma once

namespace content {

// Registers the "FadeScreen" object template: a full-screen canvas group with a black
// background (the overlay of every scene change) and an inactive "Loading" child with the
// progress bar, percentage and progress strip that transitions show while loading.
void RegisterFadeScreen();

}  // namespace content
