#pragma once

#include <vector>

#include "engine/core/box_volume.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"

// The level camera: follows the middle of the players (every object tagged "Player" at the end of
// its first frame), eased per axis, and stays inside the current area: the level runs towards
// decreasing x, so x is held between the area's limit (its wall plus `AreaColliderViewOffset`, or
// `MaxRight`) and `MinLeft`. It looks back along the level (half a turn about y, tilted by
// `viewAngle`). Main thread only.
class CameraFollow : public engine::Component {
public:
    engine::Vector3 MiddlePosition;
    std::vector<engine::Ref<engine::GameObject>> targets;
    float distanceToTarget = 10;
    float heightOffset = -2;
    float viewAngle = -6;
    engine::Vector3 AdditionalOffset;
    bool FollowZAxis = false;
    float DampX = 3;
    float DampY = 2;
    float DampZ = 3;
    float MinLeft = 0;
    float MaxRight = 0;
    bool UseWaveAreaCollider = false;
    engine::Ref<engine::BoxVolume> CurrentAreaCollider;
    float AreaColliderViewOffset = 0;
    bool firstFrameActive = false;

protected:
    void Start() override;
    void Update() override;

private:
    engine::Routine CollectTargets();
};
