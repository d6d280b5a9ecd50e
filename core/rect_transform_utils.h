#pragma once

#include <initializer_list>
#include <span>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace Brumo {

// Rectangle helpers. Main thread only.
class RectTransformUtils {
public:
    // Moves the pivot to (0.5, 0.5) without moving the rectangle on screen: the anchored
    // position grows by (0.5 - old pivot) x size x local scale, per axis.
    static void CenterPivot(engine::RectTransform& rectangle);
    // The per-axis product of the vectors, starting from (1, 1).
    [[nodiscard]] static engine::Vector2 MultiplyV2(std::span<const engine::Vector2> vectors);
    [[nodiscard]] static engine::Vector2 MultiplyV2(
        std::initializer_list<engine::Vector2> vectors) {
        return MultiplyV2(std::span<const engine::Vector2>(vectors.begin(), vectors.size()));
    }
};

}  // namespace Brumo
