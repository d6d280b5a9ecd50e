// The program without the desktop back end (SDL2 not installed): headless runs only.
#include <memory>
#include <string>

#include "desktop.h"

namespace brumo_app {

void InstallDesktop() {}

}  // namespace brumo_app

namespace brumo_app {

std::unique_ptr<ProgramWindow> OpenDesktopWindow(const WindowRequest&, std::string& error) {
    error = "this program was built without the desktop back end (SDL2)";
    return nullptr;
}

}  // namespace brumo_app
