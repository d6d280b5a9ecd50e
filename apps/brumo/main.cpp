// brumo: runs one of the tree's game builds headless. `brumo run --help` lists the options.
#include "game_builds.h"
#include "program.h"

int main(int argc, char** argv) {
    return brumo_app::ProgramMain(argc, argv, brumo_app::GameBuilds());
}
