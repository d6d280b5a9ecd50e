#pragma once

#include <span>
#include <vector>

namespace Brumo {

// Picks an index with a probability proportional to its weight, drawing from engine::Random.
// Any thread may call (the random source is locked); the lookup tables are plain values.
class WeightedRandom {
public:
    // Cumulative shares: entry i = (w0 + ... + wi) / (sum of all weights); the last entry is
    // exactly 1. Weights that give no distribution (a negative or non-finite weight, or a sum
    // that is not positive) are logged and give an empty table.
    [[nodiscard]] static std::vector<float> CalcLookups(std::span<const float> weights);
    // The index of `needle` in a cumulative table: 0 for fewer than 2 entries; otherwise a
    // binary search that answers the matching entry, or where the search ends (one past an
    // entry the needle exceeds, so a needle above the last entry answers the table's length).
    [[nodiscard]] static int BinarySearch(float needle, std::span<const float> lookups);
    // -1 when there is nothing to choose from.
    [[nodiscard]] static int RandomW(std::span<const float> weights);
    // -1 for an empty table; otherwise the index of a random value in [0, 1], never past the
    // last entry.
    [[nodiscard]] static int PrecalculatedRandomW(std::span<const float> lookups);
};

}  // namespace Brumo
