/*
 * Moves the level camera towards the average position of the tracked players. Start launches a
 * coroutine that fills `targets` at the end of the frame; until then Update finds nobody and
 * returns early. Update then computes a goal, snaps to it once and eases afterwards, and last
 * bounds x by the area that the wave system hands over.
 */
#include "brawler/camera_follow.h"

#include "engine/core/time.h"

namespace {

// Below `low` gives `low`, else above `high` gives `high`: the order of the tests matters when
// the limits cross, and then the area's limit wins.
float ClampTo(float value, float low, float high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

}  // namespace

void CameraFollow::Start() { StartCoroutine(CollectTargets()); }

engine::Routine CameraFollow::CollectTargets() {
    // Fighters spawned in another component's Start on this frame exist by now; an earlier search
    // could miss them.
    co_yield engine::WaitForEndOfFrame{};
    targets.clear();
    for (engine::GameObject* player : engine::GameObject::FindGameObjectsWithTag("Player")) {
        targets.emplace_back(player);
    }
    firstFrameActive = true;
}

void CameraFollow::Update() {
    engine::Vector3 sum;
    int count = 0;
    for (const auto& target : targets) {
        if (const engine::GameObject* object = target.get()) {
            sum = sum + object->transform().position();
            ++count;
        }
    }
    if (count == 0) return;
    MiddlePosition = sum * (1.0f / static_cast<float>(count));

    engine::Transform& t = transform();
    // Easing works without the offset, which is added back at the end; otherwise it would pile up
    // frame after frame.
    const engine::Vector3 now = t.position() - AdditionalOffset;
    const float dt = engine::Time::deltaTime();
    float x = 0;
    float y = 0;
    float z = 0;
    if (firstFrameActive) {
        x = MiddlePosition.x;
        y = MiddlePosition.y - heightOffset;
        z = FollowZAxis ? MiddlePosition.z + distanceToTarget : distanceToTarget;
        firstFrameActive = false;
    } else {
        // At DampX 3 and a frame of 0.02 s the factor is 0.06: the camera closes 6 % of the gap.
        x = engine::Mathf::Lerp(now.x, MiddlePosition.x, DampX * dt);
        y = engine::Mathf::Lerp(now.y, MiddlePosition.y - heightOffset, DampY * dt);
        z = FollowZAxis
                ? engine::Mathf::Lerp(now.z, MiddlePosition.z + distanceToTarget, DampZ * dt)
                : distanceToTarget;
    }

    float limit = MaxRight;
    if (const engine::BoxVolume* area = CurrentAreaCollider.get()) {
        if (UseWaveAreaCollider) limit = area->transform().position().x + AreaColliderViewOffset;
    } else {
        UseWaveAreaCollider = false;
    }
    x = ClampTo(x, limit, MinLeft);

    t.set_position(engine::Vector3{x, y, z} + AdditionalOffset);
    t.localRotation = engine::Quaternion::FromComponents(0, 180, viewAngle, 0);
}
