#include "engine/ui/event_system.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

// Sections: registry of event systems, raycast, handler lookup and delivery, frame tick.

namespace engine {

namespace {

std::vector<Ref<EventSystem>>& EnabledSystems();

// A world reset destroys components without OnDisable; the handles read as null and the list is
// cleared here as well.
const bool kEventSystemReset =
    StaticReset::Register(StaticReset::Layer::EngineUi, [] { EnabledSystems().clear(); });

std::vector<Ref<EventSystem>>& EnabledSystems() {
    static std::vector<Ref<EventSystem>> list;
    (void)kEventSystemReset;
    return list;
}

// ---- [SECTION] Raycast -------------------------------------------------------------------------

// Walks the hierarchy in draw order (depth first, children in sibling order), keeping track of
// the canvas that draws each graphic and the canvas whose sorting order applies to it.
class RaycastWalk {
public:
    struct Hit {
        RaycastResult result;
        int group = 0;  // which sorting canvas, in walk order: breaks ties of sorting order
    };

    explicit RaycastWalk(Vector2 point) : point_(point) {}

    void Visit(GameObject& object) { Visit(object, Context{}); }
    std::vector<Hit>& hits() { return hits_; }

private:
    struct Context {
        Canvas* canvas = nullptr;  // nearest enabled canvas
        bool raycaster = false;    // whether that canvas has an enabled GraphicRaycaster
        int order = 0;
        int group = -1;
        bool clipped = false;  // whether a mask above limits where graphics can be hit
        Rect clip;             // the intersection of those masks, in pixels
    };

    static Rect Intersect(const Rect& a, const Rect& b) {
        const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
        return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }

    void Visit(GameObject& object, Context context) {
        // An object destroyed this frame is gone for the player already.
        if (!object.activeInHierarchy() || object.IsDestroying()) return;
        if (Canvas* canvas = object.GetEnabledComponent<Canvas>()) {
            if (context.canvas == nullptr || canvas->overrideSorting) {
                context.group = next_group_++;
                context.order = canvas->sortingOrder;
            }
            context.canvas = canvas;
            context.raycaster = object.GetEnabledComponent<GraphicRaycaster>() != nullptr;
        }
        // A mask hides (and so keeps taps from) whatever of its subtree lies outside it.
        if (object.GetEnabledComponent<Mask>() != nullptr ||
            object.GetEnabledComponent<RectMask2D>() != nullptr) {
            if (const RectTransform* rect = object.rectTransform()) {
                const Rect area = rect->GetScreenRect();
                context.clip = context.clipped ? Intersect(context.clip, area) : area;
                context.clipped = true;
            }
        }
        if (context.canvas != nullptr) {
            for (const auto& component : object.components()) {
                auto* graphic = dynamic_cast<Graphic*>(component.get());
                if (graphic == nullptr || !graphic->enabled() || graphic->IsDestroying()) continue;
                // Every drawn graphic takes a place in the draw order, hittable or not.
                const int depth = next_depth_++;
                if (!context.raycaster || !graphic->raycastTarget) continue;
                if (context.clipped && !context.clip.Contains(point_)) continue;
                if (!graphic->Raycast(point_)) continue;
                if (!CanvasGroup::EffectiveFor(object).blocksRaycasts) continue;
                Hit hit;
                hit.result.gameObject = &object;
                hit.result.graphic = graphic;
                hit.result.canvas = context.canvas;
                hit.result.sortingOrder = context.order;
                hit.result.depth = depth;
                hit.result.screenPosition = point_;
                hit.group = context.group;
                hits_.push_back(std::move(hit));
            }
        }
        Transform& transform = object.transform();
        for (int i = 0; i < transform.childCount(); ++i) {
            Visit(transform.GetChild(i)->gameObject(), context);
        }
    }

    Vector2 point_;
    std::vector<Hit> hits_;
    int next_depth_ = 0;
    int next_group_ = 0;
};

// ---- [SECTION] Handler lookup and delivery -----------------------------------------------------

// Every active and enabled component implementing H on the first object, from `hit` up to the
// object of its outermost canvas, that has one (a tap inside a canvas never reaches objects that
// merely hold the canvas). All handlers of that object get the event, as several scripts on one
// button do.
template <typename H>
std::vector<Ref<Component>> FindHandlers(GameObject* hit) {
    std::vector<Ref<Component>> found;
    if (hit == nullptr) return found;
    const Transform* limit = nullptr;
    for (const Transform* t = &hit->transform(); t != nullptr; t = t->parent()) {
        if (t->gameObject().GetEnabledComponent<Canvas>() != nullptr) limit = t;
    }
    for (const Transform* t = &hit->transform(); t != nullptr; t = t->parent()) {
        for (const auto& component : t->gameObject().components()) {
            Component* c = component.get();
            if (c->IsDestroying() || !c->isActiveAndEnabled()) continue;
            if (dynamic_cast<H*>(c) != nullptr) found.emplace_back(c);
        }
        if (!found.empty() || t == limit) break;
    }
    return found;
}

template <typename H>
Ref<Component> FindHandler(GameObject* hit) {
    const std::vector<Ref<Component>> all = FindHandlers<H>(hit);
    return all.empty() ? Ref<Component>() : all.front();
}

// Calls a handler if it is still there and active (an earlier handler of the same tap may have
// destroyed or deactivated it). Errors are logged so one faulty handler cannot stop the frame.
template <typename H, typename Call>
void Deliver(const Ref<Component>& handler, const char* what, Call&& call) {
    Component* component = handler.get();
    if (component == nullptr || component->IsDestroying() || !component->isActiveAndEnabled()) {
        return;
    }
    auto* typed = dynamic_cast<H*>(component);
    if (typed == nullptr) return;
    Guarded(what, [&] { call(*typed); });
}

// The object of the nearest active and enabled selectable control on `hit` or above it, or null.
Ref<GameObject> FindSelectable(GameObject* hit) {
    for (const Transform* t = hit != nullptr ? &hit->transform() : nullptr; t != nullptr;
         t = t->parent()) {
        const auto* selectable = t->gameObject().GetEnabledComponent<Selectable>();
        if (selectable != nullptr && selectable->isActiveAndEnabled()) return &t->gameObject();
    }
    return nullptr;
}

}  // namespace

// ---- [SECTION] EventSystem ---------------------------------------------------------------------

GameObject* EventSystem::currentSelectedGameObject() const { return selected_.get(); }

void EventSystem::SetSelectedGameObject(GameObject* selected) { selected_ = selected; }

EventSystem* EventSystem::current() {
    auto& list = EnabledSystems();
    std::erase_if(list, [](const Ref<EventSystem>& ref) { return !ref; });
    for (const Ref<EventSystem>& ref : list) {
        if (!ref->IsDestroying() && ref->isActiveAndEnabled()) return ref.get();
    }
    return nullptr;
}

void EventSystem::OnEnable() {
    EventSystem* before = current();
    auto& list = EnabledSystems();
    if (std::find(list.begin(), list.end(), Ref<EventSystem>(this)) == list.end()) {
        list.emplace_back(this);
    }
    if (before != nullptr && before != this) {
        Log::Warning(fmt::format(
            "EventSystem '{}' is enabled while '{}' is current; only one processes taps, so '{}' "
            "waits until the current one goes",
            gameObject().GetPath(), before->gameObject().GetPath(), gameObject().GetPath()));
    }
}

void EventSystem::OnDisable() {
    std::erase_if(EnabledSystems(),
                  [this](const Ref<EventSystem>& ref) { return !ref || ref.get() == this; });
}

void EventSystem::Update() {
    if (current() != this) return;
    // A copy: a handler may queue taps, which must wait for the next frame.
    const std::vector<Vector2> taps = Input::pointerTaps();
    const Ref<EventSystem> self(this);
    for (const Vector2& tap : taps) {
        // A handler may have destroyed or disabled this event system.
        if (!self || current() != this) break;
        ProcessTap(tap);
    }
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screen_position) const {
    Canvas::ForceUpdateCanvases();
    RaycastWalk walk(screen_position);
    for (GameObject* root : AllRootObjects()) walk.Visit(*root);
    auto& hits = walk.hits();
    std::sort(hits.begin(), hits.end(), [](const RaycastWalk::Hit& a, const RaycastWalk::Hit& b) {
        if (a.result.sortingOrder != b.result.sortingOrder) {
            return a.result.sortingOrder > b.result.sortingOrder;
        }
        if (a.group != b.group) return a.group > b.group;
        return a.result.depth > b.result.depth;
    });
    std::vector<RaycastResult> results;
    results.reserve(hits.size());
    for (auto& hit : hits) results.push_back(std::move(hit.result));
    return results;
}

void EventSystem::ProcessTap(Vector2 screen_position) {
    const std::vector<RaycastResult> hits = RaycastAll(screen_position);
    if (hits.empty()) return;
    PointerEventData data;
    data.position = screen_position;
    data.pointerPressRaycast = hits.front();
    const Ref<GameObject> target = hits.front().gameObject;

    // Each handler is looked up just before its call, after the previous one could change the
    // tree; the press goes to the down handler, or to the click handler when there is none.
    const Ref<Component> down = FindHandler<IPointerDownHandler>(target.get());
    const Ref<Component> pressed = down ? down : FindHandler<IPointerClickHandler>(target.get());
    if (Component* c = pressed.get()) data.pointerPress = &c->gameObject();

    // A target that a handler destroyed or hid ends the tap: a closed panel is not clicked.
    auto target_alive = [&target] {
        const GameObject* go = target.get();
        return go != nullptr && !go->IsDestroying() && go->activeInHierarchy();
    };
    // The press selects the nearest selectable control under it, or clears the selection.
    selected_ = FindSelectable(target.get());
    for (const Ref<Component>& h : FindHandlers<IPointerDownHandler>(target.get())) {
        Deliver<IPointerDownHandler>(h, "OnPointerDown",
                                     [&](IPointerDownHandler& d) { d.OnPointerDown(data); });
    }
    if (!target_alive()) return;
    for (const Ref<Component>& h : FindHandlers<IPointerUpHandler>(target.get())) {
        Deliver<IPointerUpHandler>(h, "OnPointerUp",
                                   [&](IPointerUpHandler& u) { u.OnPointerUp(data); });
    }
    if (!target_alive()) return;
    for (const Ref<Component>& h : FindHandlers<IPointerClickHandler>(target.get())) {
        Deliver<IPointerClickHandler>(h, "OnPointerClick",
                                      [&](IPointerClickHandler& c) { c.OnPointerClick(data); });
    }
}

}  // namespace engine
