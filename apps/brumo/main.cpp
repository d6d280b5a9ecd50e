// brumo: runs one of the tree's game builds headless. `brumo run --help` lists the options.
#include "desktop.h"
#include "game_builds.h"
#include "program.h"

int main(int argc, char** argv) {
    brumo_app::InstallDesktop();
    return brumo_app::ProgramMain(argc, argv, brumo_app::GameBuilds());
}
