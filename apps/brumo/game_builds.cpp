/*
 * Lists the game builds this program can run, each a name with its setup function; the first is
 * the default.
 */
#include "game_builds.h"

#include "content/brawler_build.h"
#include "content/career_build.h"
#include "content/demo_build.h"

namespace brumo_app {

const std::vector<GameBuild>& GameBuilds() {
    static const std::vector<GameBuild> builds = {
        {"brawler", content::SetupBrawlerBuild},
        {"career", content::SetupCareerBuild},
        {"demo", content::SetupDemoBuild},
    };
    return builds;
}

}  // namespace brumo_app
