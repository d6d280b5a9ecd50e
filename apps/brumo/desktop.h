#pragma once

namespace brumo_app {

// Adds what the desktop back end gives a program, where it is built (SDL2 installed): the
// `screenshot` command's renderer and the window for `run --window`. Without it the program
// runs headless only and says so. Call once, before ProgramMain.
void InstallDesktop();

}  // namespace brumo_app
