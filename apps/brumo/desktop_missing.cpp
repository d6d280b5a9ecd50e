// The program without the desktop back end (SDL2 not installed): headless runs only.
#include "desktop.h"

namespace brumo_app {

void InstallDesktop() {}

}  // namespace brumo_app
