#pragma once

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

// Automatic layout of rectangles: layout elements report the sizes they want, layout groups place
// their direct children from those sizes, content size fitters size a rectangle to its content.
// All of it runs on the main thread: every frame after the late ticks, and on demand through
// LayoutRebuilder::ForceRebuildLayoutImmediate.

// Axis 0 is horizontal (width), 1 vertical (height).
enum class LayoutAxis { Horizontal = 0, Vertical = 1 };

// What a component on a rectangle says about the size it wants. A negative value means "no
// opinion" and leaves the decision to other elements on the same object; of the elements with an
// opinion, the highest layoutPriority wins, and equal priorities take the largest value.
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    [[nodiscard]] virtual float minWidth() const { return -1; }
    [[nodiscard]] virtual float preferredWidth() const { return -1; }
    [[nodiscard]] virtual float flexibleWidth() const { return -1; }
    [[nodiscard]] virtual float minHeight() const { return -1; }
    [[nodiscard]] virtual float preferredHeight() const { return -1; }
    [[nodiscard]] virtual float flexibleHeight() const { return -1; }
    [[nodiscard]] virtual int layoutPriority() const { return 0; }
};

// The combined sizes of a rectangle, from the active and enabled layout elements on its object.
// With no opinion, min and preferred are 0 and flexible is 0; preferred is never below min.
namespace LayoutUtility {
[[nodiscard]] float GetMinSize(const RectTransform& rect, LayoutAxis axis);
[[nodiscard]] float GetPreferredSize(const RectTransform& rect, LayoutAxis axis);
[[nodiscard]] float GetFlexibleSize(const RectTransform& rect, LayoutAxis axis);
}  // namespace LayoutUtility

// Overrides the sizes of its object for the layout group above it; ignoreLayout takes the object
// out of its parent's layout entirely (it keeps its own rectangle). Priority 1, over the sizes
// that texts, images and nested groups report (0).
class LayoutElement : public Component, public ILayoutElement {
public:
    bool ignoreLayout = false;
    float minWidthValue = -1;
    float minHeightValue = -1;
    float preferredWidthValue = -1;
    float preferredHeightValue = -1;
    float flexibleWidthValue = -1;
    float flexibleHeightValue = -1;
    int priority = 1;

    [[nodiscard]] float minWidth() const override { return minWidthValue; }
    [[nodiscard]] float preferredWidth() const override { return preferredWidthValue; }
    [[nodiscard]] float flexibleWidth() const override { return flexibleWidthValue; }
    [[nodiscard]] float minHeight() const override { return minHeightValue; }
    [[nodiscard]] float preferredHeight() const override { return preferredHeightValue; }
    [[nodiscard]] float flexibleHeight() const override { return flexibleHeightValue; }
    [[nodiscard]] int layoutPriority() const override { return priority; }
};

// Space kept free inside a layout group's rectangle.
struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    constexpr RectOffset() = default;
    constexpr RectOffset(int l, int r, int t, int b) : left(l), right(r), top(t), bottom(b) {}
    [[nodiscard]] constexpr int horizontal() const { return left + right; }
    [[nodiscard]] constexpr int vertical() const { return top + bottom; }
    constexpr bool operator==(const RectOffset&) const = default;
};

// The nine anchor points of a rectangle: where a text sits in its box (TextAnchor) and where a
// layout group puts its children in the space left over (ChildAlignment).
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
using ChildAlignment = TextAnchor;

// Base of the layout groups: places the direct children that are active and not ignoring layout,
// in sibling order, inside its rectangle less the padding. A placed child's anchors are moved to
// the group's top-left corner on the axes the group positions, and its anchored position is set;
// its size is set only on axes the group controls (childControlWidth / Height).
// A group reports its own min / preferred / flexible sizes from its children, so groups nest.
class LayoutGroup : public Component, public ILayoutElement {
public:
    RectOffset padding;
    ChildAlignment childAlignment = ChildAlignment::UpperLeft;

    // Positions and sizes the children now (both axes, horizontal first).
    void SetLayout();

    [[nodiscard]] float minWidth() const override { return Calc(LayoutAxis::Horizontal).min; }
    [[nodiscard]] float preferredWidth() const override {
        return Calc(LayoutAxis::Horizontal).preferred;
    }
    [[nodiscard]] float flexibleWidth() const override {
        return Calc(LayoutAxis::Horizontal).flexible;
    }
    [[nodiscard]] float minHeight() const override { return Calc(LayoutAxis::Vertical).min; }
    [[nodiscard]] float preferredHeight() const override {
        return Calc(LayoutAxis::Vertical).preferred;
    }
    [[nodiscard]] float flexibleHeight() const override {
        return Calc(LayoutAxis::Vertical).flexible;
    }

protected:
    LayoutGroup() = default;
    void OnEnable() override;
    void OnDisable() override;

    struct Totals {
        float min = 0, preferred = 0, flexible = 0;
    };
    [[nodiscard]] virtual Totals Calc(LayoutAxis axis) const = 0;
    virtual void SetChildren(LayoutAxis axis) = 0;

    // The children this group lays out.
    [[nodiscard]] std::vector<RectTransform*> LayoutChildren() const;
    // Offset from the group's left (or top) edge that places `required` (without padding) by the
    // child alignment on this axis.
    [[nodiscard]] float StartOffset(LayoutAxis axis, float required) const;
    [[nodiscard]] float AlignmentOnAxis(LayoutAxis axis) const;
    // Moves the child's anchors to the top-left on this axis and puts its edge `pos` in from the
    // group's left (or top) edge; `size` is set when given.
    static void SetChildAlongAxis(RectTransform& child, LayoutAxis axis, float pos, float size);
    [[nodiscard]] Vector2 OwnSize() const;
};

// Children in a row (Horizontal) or a column (Vertical), `spacing` apart. Along the row, each
// child gets a size between its min and preferred (by how much room there is), plus a share of
// the room left beyond the preferred sizes in proportion to its flexible size; childForceExpand
// makes every child flexible (at least 1). Across the row, a controlled child fills the inner
// height (between its min and, unless flexible, its preferred size); an uncontrolled one keeps
// its size. Leftover room is spread by the child alignment.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = true;
    bool childControlHeight = true;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}
    [[nodiscard]] Totals Calc(LayoutAxis axis) const override;
    void SetChildren(LayoutAxis axis) override;

private:
    struct ChildSizes {
        float min = 0, preferred = 0, flexible = 0;
    };
    [[nodiscard]] ChildSizes GetChildSizes(const RectTransform& child, LayoutAxis axis) const;
    // The group's totals on `axis` from its children's sizes, in child order (asking a child
    // for its sizes may lay out text or a nested group, so each is asked once per pass).
    [[nodiscard]] Totals Sum(LayoutAxis axis, const std::vector<ChildSizes>& sizes) const;
    [[nodiscard]] std::vector<ChildSizes> SizesOf(const std::vector<RectTransform*>& children,
                                                  LayoutAxis axis) const;
    [[nodiscard]] bool Controls(LayoutAxis axis) const;
    [[nodiscard]] bool ForcesExpand(LayoutAxis axis) const;
    bool vertical_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

// Sizes its own rectangle to the min or preferred size of its content (the layout elements on its
// object, such as a layout group or a text), per axis. Keeps its anchors and pivot: the size
// grows away from the pivot. Meant for rectangles that no parent layout group sizes.
class ContentSizeFitter : public Component {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    // Sizes the rectangle now.
    void SetLayout();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Runs layout. Every frame, after the late ticks, every enabled layout group and size fitter is
// applied, parents before children, so that sizes flow down the tree within one pass.
namespace LayoutRebuilder {
// Lays out `rect` and everything below it now, e.g. right after building a UI from code.
void ForceRebuildLayoutImmediate(RectTransform& rect);
// Lays out every enabled group and fitter now (what the frame hook does).
void RebuildAll();
// Registers a hook that runs after every rebuild (scroll views put their content back inside its
// limits once sizes are known). Hooks live for the process; they hold no state.
void RegisterPostLayout(void (*hook)());
}  // namespace LayoutRebuilder

}  // namespace engine
