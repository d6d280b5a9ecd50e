#pragma once

#include <functional>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {

// A 2-D box collider in the x-y plane, oriented by its object's world rotation about z and sized
// by its world scale. A trigger box reports every active box that starts to overlap it, once
// per overlap, at the end of the frame (late update). A box that is deactivated (the component
// or its object) leaves every overlap it was in, so after reactivation it reports entering again;
// the same holds for the trigger itself. Main thread only.
class BoxCollider2D final : public Component {
public:
    Vector2 size{1, 1};
    Vector2 offset{0, 0};
    bool isTrigger = false;
    // Called on a trigger box with the box that entered it.
    std::function<void(BoxCollider2D& other)> onTriggerEnter2D;

    // Whether the two boxes overlap now (touching edges count).
    [[nodiscard]] bool Overlaps(const BoxCollider2D& other) const;
    // Whether the world point lies in the box now (on its edge counts); z is ignored.
    [[nodiscard]] bool OverlapPoint(Vector2 world_point) const;
    // The box's centre in the world (its object's position moved by the scaled, rotated offset).
    [[nodiscard]] Vector2 worldCenter() const;
    // Every active box that holds the point, in the order they became active.
    [[nodiscard]] static std::vector<BoxCollider2D*> OverlapPointAll(Vector2 world_point);
    // The boxes inside this trigger at its last check.
    [[nodiscard]] const std::vector<BoxCollider2D*>& contacts() const { return contacts_; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    void Leave();
    std::vector<BoxCollider2D*> contacts_;
};

}  // namespace engine
