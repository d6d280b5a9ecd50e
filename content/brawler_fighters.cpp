#include "content/brawler_fighters.h"

#include <array>

namespace content {

std::span<const BrawlerFighter> BrawlerFighters() {
    // Dearer fighters hit harder and last longer; none is so strong that Level_20 is a walk.
    static constexpr std::array<BrawlerFighter, 5> fighters{{
        {"Rusty", 0, 100, 12, 18, 20, 30},
        {"Pip", 800, 110, 15, 20, 25, 45},
        {"Marlow", 2500, 130, 18, 26, 30, 55},
        {"Juniper", 6000, 150, 22, 30, 40, 70},
        {"Bramble", 12000, 180, 28, 38, 50, 90},
    }};
    return fighters;
}

}  // namespace content
