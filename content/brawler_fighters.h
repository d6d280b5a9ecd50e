#pragma once

#include <span>
#include <string_view>

namespace content {

// One fighter of the brawler: what the menu shows and sells, and what the player's unit fights
// with in a level (health, punch and kick damage, the percent of damage its guard keeps off).
struct BrawlerFighter {
    std::string_view name;
    int price;
    float health;
    float punchPower;
    float kickPower;
    float defence;
    float comboSkills;
};

// The roster in fighter order: the menu's "CurrentCharacter" and "BoughtCharacter" + index count
// in it, and each level spawns the fighter at that index. Fighter 0 is free and always owned.
[[nodiscard]] std::span<const BrawlerFighter> BrawlerFighters();

}  // namespace content
