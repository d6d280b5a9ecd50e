// hello: runs the game headless. `hello run --help` lists the options, the same as `brumo`'s.
#include "apps/brumo/program.h"
#include "hello_build.h"

int main(int argc, char** argv) {
    return brumo_app::ProgramMain(argc, argv, {{"hello", hello::SetupHelloBuild}});
}
