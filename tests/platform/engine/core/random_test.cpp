/*
 * Checks the engine's random source: a seed fixes the sequence, integer ranges leave out their
 * upper bound, and float ranges stay within both of theirs. The generator's state is global, so
 * the seed test calls InitState or ResetAll right before each Draws it compares. The range tests
 * draw from whatever state is current and rely on many draws, not on one seed, to reach the ends.
 */
#include "engine/core/random.h"

#include <climits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "testing/world_fixture.h"

namespace {

using RandomTest = testing_support::LogFixture;

// Mixes integer, float and unit draws, so a seed has to fix the order across all three kinds. Each
// call advances the shared generator.
std::vector<float> Draws() {
    std::vector<float> out;
    for (int i = 0; i < 50; ++i) {
        out.push_back(static_cast<float>(engine::Random::Range(0, 1000)));
        out.push_back(engine::Random::Range(-5.0f, 5.0f));
        out.push_back(engine::Random::value());
    }
    return out;
}

TEST_F(RandomTest, TheSeedDecidesTheSequence) {
    engine::Random::InitState(42);
    const std::vector<float> first = Draws();
    engine::Random::InitState(42);
    EXPECT_EQ(Draws(), first);
    engine::Random::InitState(43);
    EXPECT_NE(Draws(), first);

    // A reset starts every test from the same default sequence.
    engine::Random::InitState(engine::Random::kDefaultSeed);
    const std::vector<float> by_default = Draws();
    // Moves the generator off the default sequence first; without this the comparison after the
    // reset would say nothing about the seed.
    engine::Random::InitState(7);
    engine::StaticReset::ResetAll();
    EXPECT_EQ(Draws(), by_default);
}

TEST_F(RandomTest, IntegerRangesStayInBoundsAndReachBothEnds) {
    struct Row {
        int min, max_exclusive;
        int lowest, highest;  // expected extremes over many draws
    };
    const Row rows[] = {
        {0, 1, 0, 0},
        {0, 2, 0, 1},
        {-5, 5, -5, 4},
        {5, 5, 5, 5},     // empty range: min
        {10, 3, 10, 10},  // reversed: min
        {INT_MAX - 1, INT_MAX, INT_MAX - 1, INT_MAX - 1},
        {INT_MIN, INT_MIN + 3, INT_MIN, INT_MIN + 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.min << ".." << row.max_exclusive);
        std::set<int> seen;
        // The widest row, -5 to 5, has ten values, so with even draws the chance of 2000 draws
        // lacking a given end is 0.9^2000, practically nil.
        for (int i = 0; i < 2000; ++i)
            seen.insert(engine::Random::Range(row.min, row.max_exclusive));
        EXPECT_EQ(*seen.begin(), row.lowest);
        EXPECT_EQ(*seen.rbegin(), row.highest);
    }
    // The widest range does not overflow.
    for (int i = 0; i < 1000; ++i) {
        // The width INT_MAX - INT_MIN is 4294967295, which does not fit an int. Only the upper
        // bound needs a check, as no int lies below INT_MIN.
        const int v = engine::Random::Range(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
    }
    // Every value of a small range turns up.
    std::set<int> dice;
    for (int i = 0; i < 1000; ++i) dice.insert(engine::Random::Range(1, 7));
    EXPECT_EQ(dice, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(RandomTest, FloatRangesIncludeBothEnds) {
    struct Row {
        float min, max;
        // Bounds that no draw may cross; unlike in the integer table, they need not be reached.
        float lowest, highest;
    };
    // The last row is only about nine float steps wide, so a small rounding error near either end
    // would already leave the range.
    const Row rows[] = {
        {0, 1, 0, 1},
        {-2.5f, 2.5f, -2.5f, 2.5f},
        {3, 3, 3, 3},
        {5, 1, 1, 5},  // reversed bounds
        {1e-3f, 1e-3f + 1e-9f, 1e-3f, 1e-3f + 1e-9f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.min << ".." << row.max);
        for (int i = 0; i < 2000; ++i) {
            const float v = engine::Random::Range(row.min, row.max);
            EXPECT_GE(v, row.lowest);
            EXPECT_LE(v, row.highest);
        }
    }
    // Each starts at the opposite end of the interval, so the first draw can set both.
    float low = 1, high = 0;
    for (int i = 0; i < 5000; ++i) {
        const float v = engine::Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Spread over the interval, not stuck in a corner.
    EXPECT_LT(low, 0.01f);
    // With even draws, the chance that all 5000 stay at or below 0.99 is 0.99^5000, about 1e-22.
    EXPECT_GT(high, 0.99f);
}

}  // namespace
