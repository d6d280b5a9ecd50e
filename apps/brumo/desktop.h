#pragma once

#include <memory>
#include <string>

#include "program.h"

namespace brumo_app {

// Adds what the desktop back end gives a program, where it is built (SDL2 installed): the
// `screenshot` command's renderer and the window for `run --window`. Without it the program
// runs headless only and says so. Call once, before ProgramMain.
void InstallDesktop();

}  // namespace brumo_app

namespace brumo_app {

// The desktop back end's window for a run (null, with `error` set, where there is none): what
// InstallDesktop sets as the program's window opener.
std::unique_ptr<ProgramWindow> OpenDesktopWindow(const WindowRequest& request, std::string& error);

}  // namespace brumo_app
