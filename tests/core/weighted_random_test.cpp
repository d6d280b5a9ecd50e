/*
 * Checks weighted choice by cumulative tables and a list that deals its elements in shuffled
 * order. Weights become a rising table ending at 1, a random value is looked up in it by binary
 * search, and the index found is the choice. The list shuffles lazily inside Get and remembers the
 * length it had at that moment, which decides when it shuffles again. Both draw from the engine's
 * shared generator, so exact expectations depend on seeding it right before the call under test.
 */
#include "core/weighted_random.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/random_list.h"
#include "engine/core/random.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::RandomList;
using Brumo::WeightedRandom;

class WeightedRandomTest : public testing_support::LogFixture {};

TEST_F(WeightedRandomTest, CumulativeLookups) {
    // The weights add up to 4, so the running sums 1, 2 and 4 become 0.25, 0.5 and 1.
    const std::vector<float> lookups = WeightedRandom::CalcLookups(std::vector<float>{1, 1, 2});
    ASSERT_EQ(lookups.size(), 3u);
    EXPECT_FLOAT_EQ(lookups[0], 0.25f);
    EXPECT_FLOAT_EQ(lookups[1], 0.5f);
    // Compared exactly: a last entry slightly under 1 would leave random values that no entry
    // covers.
    EXPECT_EQ(lookups[2], 1.0f);
    // Rounding never leaves the last entry below 1.
    const std::vector<float> thirds = WeightedRandom::CalcLookups(std::vector<float>(7, 0.1f));
    EXPECT_EQ(thirds.back(), 1.0f);
}

TEST_F(WeightedRandomTest, BinarySearchRules) {
    struct Case {
        const char* name;
        std::vector<float> lookups;
        float needle;
        int index;
    };
    // The answer is the first index whose entry is not below the needle: 0.3 passes 0.25 and stops
    // at 0.5, index 1, while an exact 0.5 also gives 1. Past the last entry the answer equals the
    // table's size, so a caller has to limit it before indexing.
    const Case cases[] = {
        {"empty table", {}, 0.5f, 0},
        {"one entry", {1.0f}, 0.9f, 0},
        {"0.3 picks index 1", {0.25f, 0.5f, 1.0f}, 0.3f, 1},
        {"0.9 picks index 2", {0.25f, 0.5f, 1.0f}, 0.9f, 2},
        {"an exact entry", {0.25f, 0.5f, 1.0f}, 0.5f, 1},
        {"at the first entry", {0.25f, 0.5f, 1.0f}, 0.25f, 0},
        {"below the first entry", {0.25f, 0.5f, 1.0f}, 0.1f, 0},
        {"zero", {0.25f, 0.5f, 1.0f}, 0.0f, 0},
        {"one", {0.25f, 0.5f, 1.0f}, 1.0f, 2},
        {"loop ends with lo > hi: the last mid", {0.5f, 1.0f}, 0.2f, 0},
        {"search narrowed to one entry", {0.1f, 0.2f, 0.3f, 0.4f, 1.0f}, 0.15f, 1},
        {"narrowed, needle above that entry", {0.1f, 0.2f, 0.3f, 0.4f, 1.0f}, 0.35f, 3},
        {"needle beyond the last entry: one past it", {0.5f, 0.9f}, 0.95f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WeightedRandom::BinarySearch(c.needle, c.lookups), c.index);
    }
}

TEST_F(WeightedRandomTest, RandomChoices) {
    // With nothing to choose from the answer is -1, which must be checked before it is used as an
    // index.
    EXPECT_EQ(WeightedRandom::RandomW(std::vector<float>{}), -1);
    EXPECT_EQ(WeightedRandom::PrecalculatedRandomW(std::vector<float>{}), -1);
    const std::vector<float> lookups{0.25f, 0.5f, 1.0f};
    // The choice is BinarySearch of the next random value.
    for (std::uint32_t seed : {1u, 2u, 3u, 40u}) {
        SCOPED_TRACE(seed);
        engine::Random::InitState(seed);
        // Reads the value that the call below will draw, then the seed is set again so that the
        // call starts from the same state.
        const float value = engine::Random::value();
        engine::Random::InitState(seed);
        EXPECT_EQ(WeightedRandom::PrecalculatedRandomW(lookups),
                  WeightedRandom::BinarySearch(value, lookups));
    }
    // A table whose last entry is short of 1 never answers past its end.
    for (int i = 0; i < 500; ++i)
        EXPECT_LE(WeightedRandom::PrecalculatedRandomW(std::vector<float>{0.5f, 0.6f}), 1);

    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 4000; ++i) ++counts[WeightedRandom::RandomW(std::vector<float>{1, 1, 2})];
    // Weight 2 of 4 should win half the draws. Over 4000 draws the standard deviation of that
    // share is about 0.008, so a margin of 0.05 leaves little room for a chance failure.
    EXPECT_NEAR(counts[2] / 4000.0, 0.5, 0.05);
    EXPECT_NEAR(counts[0] / 4000.0, 0.25, 0.05);
}

TEST_F(WeightedRandomTest, WeightsWithoutADistributionAreRefused) {
    // A zero sum, a negative weight, an infinite one and a NaN: none of them can be scaled to a
    // table that ends at 1.
    const std::vector<std::vector<float>> cases = {{0, 0},
                                                   {1, -1},
                                                   {1, std::numeric_limits<float>::infinity()},
                                                   {std::numeric_limits<float>::quiet_NaN()}};
    for (const auto& weights : cases) {
        // Emptied for each case, so that an entry left by the previous weights can't satisfy the
        // log check.
        log_->Clear();
        EXPECT_TRUE(WeightedRandom::CalcLookups(weights).empty());
        EXPECT_EQ(WeightedRandom::RandomW(weights), -1);
        EXPECT_FALSE(log_->Entries().empty());
    }
}

// ---- RandomList -----------------------------------------------------------------------------

class RandomListTest : public testing_support::LogFixture {
protected:
    // The order a fresh shuffle of `items` gives with `seed`.
    static std::vector<int> ShuffledWith(std::uint32_t seed, std::vector<int> items) {
        // The shuffle uses up draws from this seed, so a test has to seed again before the list
        // makes its own shuffle.
        engine::Random::InitState(seed);
        Brumo::Utils::ShuffleThis(items);
        return items;
    }
};

TEST_F(RandomListTest, DealsTheShuffledOrderFromPositionOne) {
    const std::vector<int> items{1, 2, 3, 4, 5};
    const std::vector<int> order = ShuffledWith(11, items);
    engine::Random::InitState(11);
    RandomList<int> list(items);
    // Building the list doesn't shuffle it. The starting mark of -3 differs from any possible
    // length by more than one, even from 0, so the first Get is sure to shuffle.
    EXPECT_EQ(list.last_shuffled, -3);
    // The index moves on before an element is read, so dealing starts at 1 and element 0 comes
    // fifth. After the wrap the same order is dealt again, with no new shuffle.
    const int positions[] = {1, 2, 3, 4, 0, 1, 2};
    for (int call = 0; call < 7; ++call) {
        SCOPED_TRACE(call + 1);
        EXPECT_EQ(list.Get(), order[static_cast<std::size_t>(positions[call])]);
        EXPECT_EQ(list.index(), positions[call]);
    }
    EXPECT_EQ(list.last_shuffled, 5);
}

TEST_F(RandomListTest, ReshufflesOnlyWhenTheLengthMovesByMoreThanOne) {
    RandomList<int> list{1, 2, 3, 4, 5};
    (void)list.Get();
    const std::vector<int> dealt(list.begin(), list.end());

    list.push_back(6);  // one more: the order stays, the walk goes on
    (void)list.Get();
    EXPECT_EQ(list.last_shuffled, 5);
    // The comparison covers the five elements dealt before; the sixth simply stays where it was
    // appended.
    EXPECT_TRUE(std::equal(dealt.begin(), dealt.end(), list.begin()));

    list.push_back(7);  // two more than at the shuffle: shuffled again
    engine::Random::InitState(9);
    // Shuffles a copy of the list's current order, because the new shuffle starts from that order
    // and not from the original one.
    const std::vector<int> expected = [&] {
        std::vector<int> copy(list.begin(), list.end());
        engine::Random::InitState(9);
        Brumo::Utils::ShuffleThis(copy);
        return copy;
    }();
    engine::Random::InitState(9);
    // A new shuffle also restarts the walk, so the next element is again the one at index 1.
    EXPECT_EQ(list.Get(), expected[1]);
    EXPECT_EQ(list.last_shuffled, 7);

    // This only resets the mark; the shuffle itself waits for the next Get, which records the
    // length 7.
    list.ForceShuffle();
    EXPECT_EQ(list.last_shuffled, -3);
    (void)list.Get();
    EXPECT_EQ(list.last_shuffled, 7);
    EXPECT_EQ(list.index(), 1);
}

TEST_F(RandomListTest, EdgeCases) {
    RandomList<std::string> empty(8);
    EXPECT_EQ(empty.Get(), "");
    RandomList<int> list{4, 5, 6};
    (void)list.Get();
    list.set_index(-7);  // a stale index set from outside wraps into range
    const int value = list.Get();
    // Which element comes next is left open; the rule is that the index is in range and matches
    // the value returned.
    EXPECT_GE(list.index(), 0);
    EXPECT_LT(list.index(), 3);
    EXPECT_EQ(value, list[static_cast<std::size_t>(list.index())]);
    list.pop_back();
    list.set_index(2);  // one shorter: no reshuffle, the index wraps
    (void)list.Get();
    // The length went from 3 to 2, a change of one, so the order stays. The index steps from 2 to
    // 3 and wraps to 3 mod 2 = 1.
    EXPECT_EQ(list.index(), 1);
}

}  // namespace
