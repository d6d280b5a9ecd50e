/*
 * Keeps a shared list of enabled layout groups and size fitters and applies it after the late
 * update or on demand. A pass refreshes the canvases, picks the live controllers that sit on
 * rectangles, writes their rectangles from the top of the tree down, and then runs the post-layout
 * hooks. Sizes travel the other way: LayoutUtility asks the elements on an object, and a nested
 * group answers by measuring its own children through Calc. The controller and hook lists are
 * static and unlocked, so they belong to the main thread.
 */
#include "engine/ui/ui_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

// Sections: controller registry and frame pass, layout sizes, layout groups, size fitter.

namespace engine {

namespace {

// Declared ahead of its definition because the reset callback below has to name it.
std::vector<Ref<Component>>& Controllers();

// A world reset destroys components without OnDisable; the handles read as null and the list is
// cleared here as well.
const bool kUiLayoutReset =
    StaticReset::Register(StaticReset::Layer::EngineUi, [] { Controllers().clear(); });

std::vector<Ref<Component>>& Controllers() {
    // A function-local static is built on first use, so the list exists whichever static
    // initializer asks for it first.
    static std::vector<Ref<Component>> list;
    (void)kUiLayoutReset;
    return list;
}

// The reset callback leaves this list alone: it holds plain function pointers, not handles to
// world objects.
std::vector<void (*)()>& PostLayoutHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

void RunPostLayout() {
    // A hook must not register another hook from here, since a push_back could reallocate the
    // vector under this loop.
    for (void (*hook)() : PostLayoutHooks()) hook();
}

void RegisterFrameHook() {
    // The static's initializer runs once, so repeated calls still leave a single RebuildAll
    // registration.
    static const bool kHook = [] {
        World::RegisterSystem(FramePhase::AfterLateUpdate, &LayoutRebuilder::RebuildAll);
        return true;
    }();
    (void)kHook;
}

void AddController(Component* component) {
    RegisterFrameHook();
    auto& list = Controllers();
    // A controller already listed is not added twice, which would lay it out twice per pass. List
    // order is enabling order and later breaks ties in Apply.
    if (std::find(list.begin(), list.end(), Ref<Component>(component)) == list.end()) {
        list.emplace_back(component);
    }
}

void RemoveController(Component* component) {
    // Handles that have gone null are swept out along with the component being removed.
    std::erase_if(Controllers(), [component](const Ref<Component>& ref) {
        return !ref || ref.get() == component;
    });
}

// Counts the ancestors: a root is 0, its direct child 1.
int Depth(const Transform& t) {
    int depth = 0;
    for (const Transform* p = t.parent(); p != nullptr; p = p->parent()) ++depth;
    return depth;
}

// Applies the given controllers parents first; on one object the size fitter goes before the
// group, so the group lays out inside the fitted size.
void Apply(std::vector<Component*> controllers) {
    struct Item {
        Component* component;
        int depth;
        int kind;  // 0 fitter, 1 group
    };
    std::vector<Item> items;
    items.reserve(controllers.size());
    for (Component* c : controllers) {
        // The comparison's bool becomes the kind: true gives 1 for a group, false gives 0 for a
        // fitter.
        items.push_back({c, Depth(c->transform()), ComponentCast<LayoutGroup>(c) != nullptr});
    }
    // Example: (depth 1, group), (depth 0, group), (depth 1, fitter) becomes depth 0 group, depth
    // 1 fitter, depth 1 group. Full ties keep the order in which the controllers were enabled,
    // thanks to the stable sort.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.depth != b.depth ? a.depth < b.depth : a.kind < b.kind;
    });
    // Layout runs no game code, so nothing is created or destroyed under the loop.
    for (const Item& item : items) {
        if (auto* group = ComponentCast<LayoutGroup>(item.component)) {
            group->SetLayout();
        } else if (auto* fitter = ComponentCast<ContentSizeFitter>(item.component)) {
            fitter->SetLayout();
        }
    }
}

std::vector<Component*> LiveControllers(const Transform* under) {
    auto& list = Controllers();
    // Dead handles go first, so the loop below can dereference each remaining one without a null
    // check.
    std::erase_if(list, [](const Ref<Component>& ref) { return !ref; });
    std::vector<Component*> live;
    for (const Ref<Component>& ref : list) {
        Component* c = ref.get();
        if (c->IsDestroying() || !c->isActiveAndEnabled()) continue;
        if (!c->transform().IsRect()) continue;
        if (under != nullptr && !c->transform().IsChildOf(*under)) continue;
        live.push_back(c);
    }
    return live;
}

float& At(Vector2& v, LayoutAxis axis) { return axis == LayoutAxis::Horizontal ? v.x : v.y; }
float At(const Vector2& v, LayoutAxis axis) { return axis == LayoutAxis::Horizontal ? v.x : v.y; }

// Clamp that tolerates hi < lo (lo wins), unlike std::clamp.
float ClampTo(float value, float lo, float hi) {
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

using Getter = float (ILayoutElement::*)() const;

// Resolves one size property for an object. The getter points to a virtual method, so the call
// reaches the element's override. Example: a LayoutElement with priority 1 and preferred width 40
// beats a group with priority 0 reporting 120; if it reports -1 instead, the 120 stands.
float LayoutProperty(const RectTransform& rect, Getter getter) {
    float best = 0;
    int best_priority = INT_MIN;
    for (const auto& component : rect.gameObject().components()) {
        const Component* c = component.get();
        if (c->IsDestroying() || !c->isActiveAndEnabled()) continue;
        const auto* element = ComponentCast<ILayoutElement>(c);
        if (element == nullptr) continue;
        const float value = (element->*getter)();
        // Written as a negated comparison so that NaN is skipped together with negative values;
        // isfinite then drops infinity.
        if (!(value >= 0) || !std::isfinite(value)) continue;  // no opinion (or nonsense)
        const int priority = element->layoutPriority();
        // Priority is compared before value, so a 0 from a higher priority still overrides a
        // larger size from a lower one.
        if (priority > best_priority) {
            best = value;
            best_priority = priority;
        } else if (priority == best_priority && value > best) {
            best = value;
        }
    }
    return best;
}

// One active element with the flag is enough; layoutPriority plays no part here.
bool IgnoresLayout(const GameObject& object) {
    for (const auto& component : object.components()) {
        const auto* element = ComponentCast<LayoutElement>(component.get());
        if (element != nullptr && !element->IsDestroying() && element->isActiveAndEnabled() &&
            element->ignoreLayout) {
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- [SECTION] Frame pass ----------------------------------------------------------------------

void LayoutRebuilder::RebuildAll() {
    // Groups fill the canvas, so the canvas takes the screen size first.
    Canvas::ForceUpdateCanvases();
    Apply(LiveControllers(nullptr));
    RunPostLayout();
}

// Controllers outside the subtree are not applied, so `rect` is laid out within whatever size its
// ancestors last gave it. The canvas update and the post-layout hooks are not narrowed to the
// subtree.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& rect) {
    Canvas::ForceUpdateCanvases();
    Apply(LiveControllers(&rect));
    RunPostLayout();
}

void LayoutRebuilder::RegisterPostLayout(void (*hook)()) {
    // Registering the frame pass here too lets the hook run each frame even if no group or fitter
    // has ever been enabled.
    RegisterFrameHook();
    auto& hooks = PostLayoutHooks();
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

// ---- [SECTION] Layout sizes --------------------------------------------------------------------

float LayoutUtility::GetMinSize(const RectTransform& rect, LayoutAxis axis) {
    return LayoutProperty(rect, axis == LayoutAxis::Horizontal ? &ILayoutElement::minWidth
                                                               : &ILayoutElement::minHeight);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, LayoutAxis axis) {
    const float preferred =
        LayoutProperty(rect, axis == LayoutAxis::Horizontal ? &ILayoutElement::preferredWidth
                                                            : &ILayoutElement::preferredHeight);
    // A minimum of 100 with a preferred size of 60 yields 100, so callers can interpolate from min
    // up to preferred.
    return std::max(GetMinSize(rect, axis), preferred);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, LayoutAxis axis) {
    return LayoutProperty(rect, axis == LayoutAxis::Horizontal ? &ILayoutElement::flexibleWidth
                                                               : &ILayoutElement::flexibleHeight);
}

// ---- [SECTION] Layout groups -------------------------------------------------------------------

void LayoutGroup::OnEnable() { AddController(this); }
void LayoutGroup::OnDisable() { RemoveController(this); }

void LayoutGroup::SetLayout() {
    // SetLayout is public, so it checks for a rectangle itself instead of relying on the filter in
    // LiveControllers.
    if (gameObject().rectTransform() == nullptr) return;
    // Widths first: a child's preferred height (a wrapped text) depends on its width.
    SetChildren(LayoutAxis::Horizontal);
    SetChildren(LayoutAxis::Vertical);
}

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
    std::vector<RectTransform*> children;
    const Transform& t = transform();
    for (int i = 0; i < t.childCount(); ++i) {
        auto* child = ComponentCast<RectTransform>(t.GetChild(i));
        if (child == nullptr) continue;
        const GameObject& go = child->gameObject();
        if (!go.activeInHierarchy() || go.IsDestroying() || IgnoresLayout(go)) continue;
        children.push_back(child);
    }
    return children;
}

Vector2 LayoutGroup::OwnSize() const {
    const RectTransform* rect = gameObject().rectTransform();
    return rect != nullptr ? rect->rect().size() : Vector2{};
}

float LayoutGroup::AlignmentOnAxis(LayoutAxis axis) const {
    // Relies on TextAnchor listing three columns per row, top row first. MiddleRight is 5: 5 % 3 =
    // 2 gives 1.0 across, 5 / 3 = 1 gives 0.5 down. Reordering the enum would break this.
    const int a = static_cast<int>(childAlignment);
    return axis == LayoutAxis::Horizontal ? static_cast<float>(a % 3) * 0.5f
                                          : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::StartOffset(LayoutAxis axis, float required) const {
    const bool h = axis == LayoutAxis::Horizontal;
    const float with_padding =
        required + static_cast<float>(h ? padding.horizontal() : padding.vertical());
    // Example: width 200, padding 10 on both sides, required 100 leaves a surplus of 80; centred,
    // the offset is 10 + 40 = 50. When the content is too large the surplus is negative, and
    // centred content overflows both ends.
    const float surplus = At(OwnSize(), axis) - with_padding;
    return static_cast<float>(h ? padding.left : padding.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, LayoutAxis axis, float pos, float size) {
    const bool h = axis == LayoutAxis::Horizontal;
    // Horizontal positions count from the left edge, vertical ones down from the top edge.
    At(child.anchorMin, axis) = h ? 0.0f : 1.0f;
    // With both anchors on one point, sizeDelta on this axis is the size itself, which the code
    // below depends on.
    At(child.anchorMax, axis) = h ? 0.0f : 1.0f;
    // A negative size means "keep the child's size"; it is read back because the pivot term still
    // needs it.
    if (size >= 0) {
        At(child.sizeDelta, axis) = size;
    } else {
        size = At(child.sizeDelta, axis);
    }
    const float pivot = At(child.pivot, axis);
    // anchoredPosition places the pivot, not the edge. With pos 10, size 100 and pivot 0.5 this
    // gives x = 60, or y = -60 because y points up.
    At(child.anchoredPosition, axis) = h ? pos + size * pivot : -pos - size * (1 - pivot);
}

bool HorizontalOrVerticalLayoutGroup::Controls(LayoutAxis axis) const {
    return axis == LayoutAxis::Horizontal ? childControlWidth : childControlHeight;
}

bool HorizontalOrVerticalLayoutGroup::ForcesExpand(LayoutAxis axis) const {
    return axis == LayoutAxis::Horizontal ? childForceExpandWidth : childForceExpandHeight;
}

HorizontalOrVerticalLayoutGroup::ChildSizes HorizontalOrVerticalLayoutGroup::GetChildSizes(
    const RectTransform& child, LayoutAxis axis) const {
    ChildSizes s;
    if (Controls(axis)) {
        s.min = LayoutUtility::GetMinSize(child, axis);
        s.preferred = LayoutUtility::GetPreferredSize(child, axis);
        s.flexible = LayoutUtility::GetFlexibleSize(child, axis);
    } else {
        // An uncontrolled child counts with the size it has.
        s.min = s.preferred = At(child.sizeDelta, axis);
    }
    // This also applies to uncontrolled children: they get a larger cell to sit in, while their
    // own size stays. A flexible size already above 1 is kept.
    if (ForcesExpand(axis)) s.flexible = std::max(s.flexible, 1.0f);
    return s;
}

std::vector<HorizontalOrVerticalLayoutGroup::ChildSizes> HorizontalOrVerticalLayoutGroup::SizesOf(
    const std::vector<RectTransform*>& children, LayoutAxis axis) const {
    std::vector<ChildSizes> sizes;
    sizes.reserve(children.size());
    for (const RectTransform* child : children) sizes.push_back(GetChildSizes(*child, axis));
    return sizes;
}

LayoutGroup::Totals HorizontalOrVerticalLayoutGroup::Calc(LayoutAxis axis) const {
    return Sum(axis, SizesOf(LayoutChildren(), axis));
}

LayoutGroup::Totals HorizontalOrVerticalLayoutGroup::Sum(
    LayoutAxis axis, const std::vector<ChildSizes>& sizes) const {
    // True when `axis` is perpendicular to the direction the children run in, such as the width of
    // a vertical group.
    const bool across = vertical_ != (axis == LayoutAxis::Vertical);
    const float pad = static_cast<float>(axis == LayoutAxis::Horizontal ? padding.horizontal()
                                                                        : padding.vertical());
    // Starting from the padding means that a group without children still reports its padding as
    // min and preferred size.
    Totals t{pad, pad, 0};
    for (const ChildSizes& s : sizes) {
        if (across) {
            t.min = std::max(s.min + pad, t.min);
            t.preferred = std::max(s.preferred + pad, t.preferred);
            t.flexible = std::max(s.flexible, t.flexible);
        } else {
            t.min += s.min + spacing;
            t.preferred += s.preferred + spacing;
            t.flexible += s.flexible;
        }
    }
    // The loop added one spacing per child, one more than there are gaps. Children of 50 and 70
    // with spacing 10 and padding 20 give 20 + 60 + 80 - 10 = 150. An empty group added none, so
    // nothing is taken off.
    if (!across && !sizes.empty()) {
        t.min -= spacing;
        t.preferred -= spacing;
    }
    t.preferred = std::max(t.min, t.preferred);
    return t;
}

void HorizontalOrVerticalLayoutGroup::SetChildren(LayoutAxis axis) {
    const bool across = vertical_ != (axis == LayoutAxis::Vertical);
    const bool h = axis == LayoutAxis::Horizontal;
    const float size = At(OwnSize(), axis);
    const float pad = static_cast<float>(h ? padding.horizontal() : padding.vertical());
    const std::vector<RectTransform*> children = LayoutChildren();
    const float alignment = AlignmentOnAxis(axis);
    if (across) {
        const float inner = size - pad;
        for (RectTransform* child : children) {
            const ChildSizes s = GetChildSizes(*child, axis);
            // Example: size 100 and padding 20 leave 80. A child with min 10 and preferred 50 gets
            // 50, or 80 if flexible; one with min 90 gets 90 and runs past the padding.
            const float required = ClampTo(inner, s.min, s.flexible > 0 ? size : s.preferred);
            const float start = StartOffset(axis, required);
            if (Controls(axis)) {
                SetChildAlongAxis(*child, axis, start, required);
            } else {
                // A child of 30 in a cell of 80, centred, is shifted by 25. Without a flexible
                // size the cell equals the child and the shift is 0.
                const float offset_in_cell = (required - At(child->sizeDelta, axis)) * alignment;
                SetChildAlongAxis(*child, axis, start + offset_in_cell, -1);
            }
        }
        return;
    }
    // Measured once and shared by Sum and the placing loop, which pairs sizes[i] with children[i].
    const std::vector<ChildSizes> sizes = SizesOf(children, axis);
    const Totals totals = Sum(axis, sizes);
    float pos = static_cast<float>(h ? padding.left : padding.top);
    float flexible_share = 0;
    const float surplus = size - totals.preferred;
    if (surplus > 0) {
        if (totals.flexible == 0) {
            // Nothing can absorb the surplus, so the row is aligned as one block. The padding is
            // subtracted because StartOffset adds it again.
            pos = StartOffset(axis, totals.preferred - pad);
        } else {
            // A surplus of 100 with flexible sizes 1 and 3 gives a share of 25, so the children
            // grow by 25 and 75.
            flexible_share = surplus / totals.flexible;
        }
    }
    // Between min and preferred sizes, by how much of that range the room allows.
    float min_to_preferred = 0;
    // Skipping equal totals avoids a division by zero. With min 100, preferred 200 and size 150
    // the factor is 0.5; below the minimum it clamps to 0, so children keep their min sizes and
    // overflow.
    if (totals.min != totals.preferred) {
        min_to_preferred = Mathf::Clamp01((size - totals.min) / (totals.preferred - totals.min));
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        RectTransform* child = children[i];
        const ChildSizes& s = sizes[i];
        const float child_size =
            Mathf::Lerp(s.min, s.preferred, min_to_preferred) + s.flexible * flexible_share;
        if (Controls(axis)) {
            SetChildAlongAxis(*child, axis, pos, child_size);
        } else {
            const float offset_in_cell = (child_size - At(child->sizeDelta, axis)) * alignment;
            SetChildAlongAxis(*child, axis, pos + offset_in_cell, -1);
        }
        // Advances by the cell, not the child's own size, so an uncontrolled child's unused share
        // remains as empty space around it.
        pos += child_size + spacing;
    }
}

// ---- [SECTION] ContentSizeFitter ---------------------------------------------------------------

void ContentSizeFitter::OnEnable() { AddController(this); }
void ContentSizeFitter::OnDisable() { RemoveController(this); }

void ContentSizeFitter::SetLayout() {
    RectTransform* rect = gameObject().rectTransform();
    if (rect == nullptr) return;
    // Width first, so a wrapped text reports its height for the new width.
    for (const LayoutAxis axis : {LayoutAxis::Horizontal, LayoutAxis::Vertical}) {
        const FitMode fit = axis == LayoutAxis::Horizontal ? horizontalFit : verticalFit;
        // An unconstrained axis is left untouched, so its size can still be set by hand or by
        // code.
        if (fit == FitMode::Unconstrained) continue;
        // If no element on the object has an opinion, the result is 0 and the rectangle collapses
        // on this axis.
        const float size = fit == FitMode::MinSize ? LayoutUtility::GetMinSize(*rect, axis)
                                                   : LayoutUtility::GetPreferredSize(*rect, axis);
        rect->SetSizeWithCurrentAnchors(axis == LayoutAxis::Horizontal, size);
    }
}

}  // namespace engine
