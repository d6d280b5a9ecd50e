/*
 * Sets up the arena and the fighters that the beat-em-up tests share. SetUp creates the walk area
 * first, because MakeUnit gives that area to the units it builds. MakeEnemy goes through MakeUnit
 * and then puts the AI on the same object, so an enemy differs from a plain unit only by that
 * component.
 */
#pragma once

#include <string>

#include "beatemup/enemy_ai.h"
#include "beatemup/unit.h"
#include "engine/core/box_volume.h"
#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace beatemup_testing {

// A small arena: one walk area from x -20 to 20 and z -2 to 2, and units placed in it.
class ArenaFixture : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::GameObject& area = engine::GameObject::Create("Area");
        area_ = &area.AddComponent<engine::BoxVolume>();
        // The sizes are full extents: 40 about an object at the origin reaches 20 to either side.
        area_->size = {40, 10, 4};
    }

    beatemup::Unit& MakeUnit(const std::string& name, beatemup::UnitType team, float x,
                             float z = 0) {
        engine::GameObject& object = engine::GameObject::Create(name);
        // The tag follows the team, so code that looks for "Player" by tag agrees with code that
        // compares teams.
        object.set_tag(team == beatemup::UnitType::Player ? "Player" : "Enemy");
        object.transform().localPosition = {x, 0, z};
        beatemup::AddFighterClips(object.AddComponent<engine::Animator>());
        auto& unit = object.AddComponent<beatemup::Unit>();
        unit.team = team;
        unit.area = area_;
        if (team == beatemup::UnitType::Enemy) {
            unit.facing = -1;
        }
        return unit;
    }

    beatemup::EnemyAI& MakeEnemy(const std::string& name, float x, float z = 0) {
        beatemup::Unit& unit = MakeUnit(name, beatemup::UnitType::Enemy, x, z);
        return unit.gameObject().AddComponent<beatemup::EnemyAI>();
    }

    engine::BoxVolume* area_ = nullptr;
};

}  // namespace beatemup_testing
