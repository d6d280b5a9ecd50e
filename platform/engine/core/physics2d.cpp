/*
 * Finds overlaps between oriented boxes and tells triggers which ones came in. OnEnable puts a box
 * on a shared active list and Leave takes it off; LateUpdate compares a trigger with that list and
 * remembers its contacts, so a callback fires only on the change from outside to inside. Geometry
 * is worked out from the transform on each query, so nothing needs refreshing after a move.
 */
#include "engine/core/physics2d.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/static_reset.h"

namespace engine {

namespace {

// Every active box, in the order they became active.
std::vector<BoxCollider2D*>& ActiveBoxes() {
    static std::vector<BoxCollider2D*> boxes;
    static const bool kRegistered =
        StaticReset::Register(StaticReset::Layer::EngineCore, [] { boxes.clear(); });
    (void)kRegistered;
    return boxes;
}

Quaternion BoxWorldRotation(const Transform& t) {
    Quaternion q = t.localRotation;
    // Parents multiply on the left, so the local rotation applies first and the root's last.
    for (const Transform* p = t.parent(); p != nullptr; p = p->parent()) q = p->localRotation * q;
    return q;
}

struct Box {
    Vector2 center;
    std::array<Vector2, 2> axes;  // unit x and y of the box
    Vector2 half;
};

Box BoxInWorld(const BoxCollider2D& c) {
    const Transform& t = c.transform();
    const Quaternion q = BoxWorldRotation(t);
    const Vector3 scale = t.lossyScale();
    const Vector3 x3 = q.Rotate({1, 0, 0});
    const Vector3 y3 = q.Rotate({0, 1, 0});
    // Drops z and rescales, as an axis tilted out of the plane projects shorter; one seen end-on
    // falls back to (1, 0) instead of dividing by zero.
    auto unit = [](Vector3 v) {
        const float len = std::sqrt(v.x * v.x + v.y * v.y);
        return len > 0 ? Vector2{v.x / len, v.y / len} : Vector2{1, 0};
    };
    // Scaled before it is rotated: offset (1, 0) at scale 2, turned 90 degrees about z, moves the
    // centre by (0, 2).
    const Vector3 offset = q.Rotate({c.offset.x * scale.x, c.offset.y * scale.y, 0});
    const Vector3 pos = t.position();
    return {{pos.x + offset.x, pos.y + offset.y},
            {unit(x3), unit(y3)},
            {std::fabs(c.size.x * scale.x) / 2, std::fabs(c.size.y * scale.y) / 2}};
}

float Dot2(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

// Half the box's extent along `axis`.
float BoxRadius(const Box& b, Vector2 axis) {
    return b.half.x * std::fabs(Dot2(b.axes[0], axis)) +
           b.half.y * std::fabs(Dot2(b.axes[1], axis));
}

}  // namespace

bool BoxCollider2D::OverlapPoint(Vector2 world_point) const {
    const Box b = BoxInWorld(*this);
    const Vector2 d{world_point.x - b.center.x, world_point.y - b.center.y};
    constexpr float kEdge = 1e-5f;
    return std::fabs(Dot2(d, b.axes[0])) <= b.half.x + kEdge &&
           std::fabs(Dot2(d, b.axes[1])) <= b.half.y + kEdge;
}

std::vector<BoxCollider2D*> BoxCollider2D::OverlapPointAll(Vector2 world_point) {
    std::vector<BoxCollider2D*> hits;
    for (BoxCollider2D* box : ActiveBoxes())
        if (box->OverlapPoint(world_point)) hits.push_back(box);
    return hits;
}

bool BoxCollider2D::Overlaps(const BoxCollider2D& other) const {
    const Box a = BoxInWorld(*this);
    const Box b = BoxInWorld(other);
    const Vector2 d{b.center.x - a.center.x, b.center.y - a.center.y};
    // Separating axes: the edge normals of both boxes.
    for (const Vector2& axis : {a.axes[0], a.axes[1], b.axes[0], b.axes[1]}) {
        // One axis with a gap proves the boxes apart. Unit boxes 1 apart along x compare 1 with
        // 0.5 + 0.5, so touching counts, and 1e-5 absorbs rounding.
        if (std::fabs(Dot2(d, axis)) > BoxRadius(a, axis) + BoxRadius(b, axis) + 1e-5f)
            return false;
    }
    return true;
}

Vector2 BoxCollider2D::worldCenter() const { return BoxInWorld(*this).center; }

void BoxCollider2D::OnEnable() {
    auto& boxes = ActiveBoxes();
    if (std::find(boxes.begin(), boxes.end(), this) == boxes.end()) boxes.push_back(this);
}

void BoxCollider2D::OnDisable() { Leave(); }

void BoxCollider2D::OnDestroy() { Leave(); }

void BoxCollider2D::Leave() {
    auto& boxes = ActiveBoxes();
    std::erase(boxes, this);
    contacts_.clear();
    // A pointer left in another trigger's contacts could dangle and would suppress the next enter
    // call for this box.
    for (BoxCollider2D* box : boxes) std::erase(box->contacts_, this);
}

void BoxCollider2D::LateUpdate() {
    if (!isTrigger) return;
    // A copy: an enter callback may switch boxes on or off.
    const std::vector<BoxCollider2D*> boxes = ActiveBoxes();
    std::vector<BoxCollider2D*> entered;
    for (BoxCollider2D* box : boxes) {
        if (box == this) continue;
        const bool inside = Overlaps(*box);
        const bool known = std::find(contacts_.begin(), contacts_.end(), box) != contacts_.end();
        if (inside && !known) {
            // Contacts are settled before callbacks run, so the first callback already sees all of
            // this check's boxes.
            contacts_.push_back(box);
            entered.push_back(box);
        } else if (!inside && known) {
            std::erase(contacts_, box);
        }
    }
    for (BoxCollider2D* box : entered) {
        // Looked up afresh for each box; `box` is only compared by address until found, since a
        // callback may have destroyed it.
        const auto& now = ActiveBoxes();
        // Skip a box a previous callback switched off (or this trigger, if it was).
        if (std::find(now.begin(), now.end(), box) == now.end()) continue;
        if (std::find(now.begin(), now.end(), this) == now.end()) return;
        if (onTriggerEnter2D) onTriggerEnter2D(*box);
    }
}

}  // namespace engine
