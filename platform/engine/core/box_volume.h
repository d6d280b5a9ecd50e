#pragma once

#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {

// An axis-aligned box in world space: its centre and half its size on each axis.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    [[nodiscard]] constexpr Vector3 min() const { return center - extents; }
    [[nodiscard]] constexpr Vector3 max() const { return center + extents; }
    [[nodiscard]] constexpr Vector3 size() const { return extents * 2; }
    // Points on a face count as inside; so do boxes that only touch.
    [[nodiscard]] constexpr bool Contains(Vector3 p) const {
        return p.x >= min().x && p.x <= max().x && p.y >= min().y && p.y <= max().y &&
               p.z >= min().z && p.z <= max().z;
    }
    [[nodiscard]] constexpr bool Intersects(const Bounds& o) const {
        return min().x <= o.max().x && max().x >= o.min().x && min().y <= o.max().y &&
               max().y >= o.min().y && min().z <= o.max().z && max().z >= o.min().z;
    }
};

class BoxVolume;

// Implemented (beside Component) by components that want to hear about trigger contacts of the
// box volumes on their own object: `other` is the volume on the other object.
class ITriggerListener {
public:
    virtual ~ITriggerListener() = default;
    virtual void OnTriggerEnter(BoxVolume& /*other*/) {}
    virtual void OnTriggerExit(BoxVolume& /*other*/) {}
};

// A box volume on a scene object: `center` and `size` in the object's space (its position and
// scale applied; rotation is ignored, the box stays axis-aligned). A trigger volume reports
// contacts instead of blocking: each frame, after the frame ticks and routines, every pair of
// active and enabled volumes on different objects of which at least one is a trigger is tested,
// and the ITriggerListener components of both objects hear OnTriggerEnter on the first frame the
// boxes overlap and OnTriggerExit on the first frame they no longer do. A volume that is
// disabled or destroyed ends its contacts without an exit. Listeners may destroy objects or
// change volumes; what they throw is logged. Main thread only.
class BoxVolume : public Component {
public:
    Vector3 center;
    Vector3 size = Vector3::one();
    bool isTrigger = false;

    [[nodiscard]] Bounds bounds() const;
    // The tag of the volume's object, the usual filter of a trigger ("Player").
    [[nodiscard]] bool CompareTag(std::string_view tag) const { return this->tag() == tag; }

protected:
    void OnEnable() override;
    void OnDisable() override;
};

namespace Physics {

// Tests the trigger contacts now (the frame does this after its routines); for tests and tools.
void SimulateTriggers();
// The enabled volumes, in the order they were enabled (entries may read null once destroyed).
[[nodiscard]] const std::vector<Ref<BoxVolume>>& Volumes();
// Pairs of volumes in contact now.
[[nodiscard]] std::size_t ContactCount();

// Movement without physics: `position` moved by `delta`, kept inside `area` on the ground plane
// (x and z) with `radius` to spare on each side; height (y) is not limited. An area narrower
// than twice the radius holds the mover at its middle.
[[nodiscard]] Vector3 MoveWithin(Vector3 position, Vector3 delta, const Bounds& area,
                                 float radius = 0);

}  // namespace Physics

}  // namespace engine
