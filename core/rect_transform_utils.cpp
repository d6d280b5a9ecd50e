/*
 * Centres a rectangle's pivot and offsets its anchored position to match.
 */
#include "core/rect_transform_utils.h"

namespace Brumo {

void RectTransformUtils::CenterPivot(engine::RectTransform& rectangle) {
    const engine::Vector2 size = rectangle.rect().size();
    const engine::Vector2 scale{rectangle.localScale.x, rectangle.localScale.y};
    // Needs the old pivot, so it precedes the assignment below. Pivot (0, 0), size (100, 40) and
    // scale (2, 1) give a shift of (100, 20).
    const engine::Vector2 shift =
        MultiplyV2({engine::Vector2{0.5f, 0.5f} - rectangle.pivot, size, scale});
    rectangle.pivot = {0.5f, 0.5f};
    rectangle.anchoredPosition = rectangle.anchoredPosition + shift;
}

engine::Vector2 RectTransformUtils::MultiplyV2(std::span<const engine::Vector2> vectors) {
    engine::Vector2 product{1, 1};
    for (const engine::Vector2& v : vectors) product = engine::Vector2::Scale(product, v);
    return product;
}

}  // namespace Brumo
