#pragma once

#include <gtest/gtest.h>

#include "engine/core/math.h"
#include "engine/core/world.h"

namespace testing_support {

// The frame length most tests step the world by.
inline constexpr double kFrame = 1.0 / 60;

// Runs `n` frames of kFrame seconds.
inline void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::World::Get().Step(kFrame);
}
inline void Frame() { Frames(1); }

// Layout results are floats computed through different paths: compare within `tolerance`.
inline void ExpectRect(const engine::Rect& actual, const engine::Rect& expected,
                       double tolerance = 1e-3) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

}  // namespace testing_support
