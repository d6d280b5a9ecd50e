/*
 * Tracks which box volumes overlap and tells the listeners on both objects when a contact starts
 * or ends. Enabling a volume puts it in a shared list, and the first enable also registers the
 * per-frame pass. That pass tests pairs, compares the result with the contacts kept from the pass
 * before, and queues the differences for delivery at its end. MoveWithin stands apart and uses
 * none of this state.
 */
#include "engine/core/box_volume.h"

#include <algorithm>
#include <vector>

#include "engine/core/guard.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"

namespace engine {

namespace {

struct Contact {
    Ref<BoxVolume> a, b;
    std::uint64_t a_id = 0, b_id = 0;
    bool touched = false;  // seen overlapping in this pass
};

struct Pending {
    Ref<BoxVolume> a, b;
    bool enter = false;
};

// Kept across frames with their capacity, so a steady frame allocates nothing.
struct TriggerState {
    std::vector<Ref<BoxVolume>> volumes;
    std::vector<Contact> contacts;
    std::vector<Pending> pending;
};

TriggerState& Triggers() {
    static TriggerState state;
    static const bool kReset = StaticReset::Register(StaticReset::Layer::EngineCore, [] {
        state.volumes.clear();
        state.contacts.clear();
        state.pending.clear();
    });
    (void)kReset;
    return state;
}

void Notify(BoxVolume& self, BoxVolume& other, bool enter) {
    // The list may change while listeners run: walk a snapshot of handles.
    GameObject& object = self.gameObject();
    // The count is fixed before any listener runs, so a component added meanwhile does not extend
    // the walk; the second test ends it early if the list shrinks.
    const std::size_t count = object.components().size();
    for (std::size_t i = 0; i < count && i < object.components().size(); ++i) {
        Component* component = object.components()[i].get();
        if (!IsAlive(component) || !component->isActiveAndEnabled()) continue;
        auto* listener = ComponentCast<ITriggerListener>(component);
        if (listener == nullptr) continue;
        Ref<BoxVolume> other_ref(other);
        Guarded(enter ? "OnTriggerEnter" : "OnTriggerExit", [&] {
            if (BoxVolume* live = other_ref.get()) {
                if (enter) {
                    listener->OnTriggerEnter(*live);
                } else {
                    listener->OnTriggerExit(*live);
                }
            }
        });
    }
}

}  // namespace

// With position.x 10, center.x 1, size.x 2 and scale.x -3 the box is centred at 7 with a half size
// of 3, so it spans 4 to 10. Without fabs a mirrored scale would put min above max and break
// Intersects.
Bounds BoxVolume::bounds() const {
    const Vector3 scale = transform().lossyScale();
    const Vector3 p = transform().position();
    const Vector3 c{p.x + center.x * scale.x, p.y + center.y * scale.y, p.z + center.z * scale.z};
    return {c,
            {std::fabs(size.x * scale.x) / 2, std::fabs(size.y * scale.y) / 2,
             std::fabs(size.z * scale.z) / 2}};
}

void BoxVolume::OnEnable() {
    static const bool kSystem =
        (World::RegisterSystem(FramePhase::AfterUpdate, &Physics::SimulateTriggers), true);
    (void)kSystem;
    auto& volumes = Triggers().volumes;
    if (std::find(volumes.begin(), volumes.end(), Ref<BoxVolume>(this)) == volumes.end())
        volumes.emplace_back(this);
}

// Only the volume list changes here. Contacts stay until the next pass, which drops them without
// an exit; if the volume is enabled again before that and still overlaps, the contact continues
// with no second enter.
void BoxVolume::OnDisable() {
    auto& volumes = Triggers().volumes;
    std::erase(volumes, Ref<BoxVolume>(this));
}

namespace Physics {

void SimulateTriggers() {
    TriggerState& s = Triggers();
    // Every handle left resolves to a living volume, which is why the loops below use the pointers
    // unchecked.
    std::erase_if(s.volumes, [](const Ref<BoxVolume>& v) { return !IsAlive(v.get()); });
    for (Contact& c : s.contacts) c.touched = false;
    for (std::size_t i = 0; i < s.volumes.size(); ++i) {
        BoxVolume* a = s.volumes[i].get();
        if (!a->isActiveAndEnabled()) continue;
        const Bounds ab = a->bounds();
        for (std::size_t j = i + 1; j < s.volumes.size(); ++j) {
            BoxVolume* b = s.volumes[j].get();
            if (!b->isActiveAndEnabled() || (!a->isTrigger && !b->isTrigger)) continue;
            if (&a->gameObject() == &b->gameObject() || !ab.Intersects(b->bounds())) continue;
            const std::uint64_t ia = a->GetInstanceID(), ib = b->GetInstanceID();
            // Either order counts as the same pair, because a volume disabled and enabled again
            // moves to the end of the list and can swap places with its partner. Otherwise a
            // lasting contact would report a second enter.
            auto it = std::find_if(s.contacts.begin(), s.contacts.end(), [&](const Contact& c) {
                return (c.a_id == ia && c.b_id == ib) || (c.a_id == ib && c.b_id == ia);
            });
            if (it != s.contacts.end()) {
                it->touched = true;
            } else {
                s.contacts.push_back({a, b, ia, ib, true});
                s.pending.push_back({a, b, true});
            }
        }
    }
    // Contacts that ended: an exit when both volumes still take part, silence otherwise.
    for (auto it = s.contacts.begin(); it != s.contacts.end();) {
        if (it->touched) {
            ++it;
            continue;
        }
        BoxVolume* a = it->a.get();
        BoxVolume* b = it->b.get();
        if (IsAlive(a) && IsAlive(b) && a->isActiveAndEnabled() && b->isActiveAndEnabled())
            s.pending.push_back({it->a, it->b, false});
        it = s.contacts.erase(it);
    }
    // Delivered after the pass, so listeners may change the volumes freely.
    for (std::size_t k = 0; k < s.pending.size(); ++k) {
        const Pending p = s.pending[k];
        if (BoxVolume* a = p.a.get(); a != nullptr && p.b.get() != nullptr)
            Notify(*a, *p.b, p.enter);
        // Both handles are read again because the listeners called just above may have destroyed
        // either volume.
        if (BoxVolume* b = p.b.get(); b != nullptr && p.a.get() != nullptr)
            Notify(*b, *p.a, p.enter);
    }
    s.pending.clear();
}

const std::vector<Ref<BoxVolume>>& Volumes() { return Triggers().volumes; }

std::size_t ContactCount() { return Triggers().contacts.size(); }

Vector3 MoveWithin(Vector3 position, Vector3 delta, const Bounds& area, float radius) {
    const auto keep = [radius](float v, float lo, float hi) {
        lo += radius;
        hi -= radius;
        // With an area from 0 to 10 and radius 1, a target of 13 becomes 9. With an area from 0 to
        // 1 the limits cross (1 and 0) and the middle, 0.5, is returned; std::clamp is undefined
        // for crossed limits.
        return lo > hi ? (lo + hi) / 2 : std::clamp(v, lo, hi);
    };
    const Vector3 lo = area.min(), hi = area.max();
    return {keep(position.x + delta.x, lo.x, hi.x), position.y + delta.y,
            keep(position.z + delta.z, lo.z, hi.z)};
}

}  // namespace Physics

}  // namespace engine
