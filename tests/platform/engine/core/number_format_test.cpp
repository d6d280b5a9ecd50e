/*
 * Checks the text that the engine's number formatters produce: whole numbers with grouped
 * thousands, a fixed count of decimals, and the shortest float text. Tables pair a value with its
 * exact expected string, and the last test repeats some of them under a locale with other
 * separators.
 */
#include "engine/core/number_format.h"

#include <clocale>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

struct NumberCase {
    double value;
    const char* text;
};

TEST(NumberFormatTest, GroupedWholeNumbers) {
    // Rounding comes before grouping, so 999.5 becomes 1000 and gains a comma. Halves go away from
    // zero, which turns -2500.5 into -2,501, and a value that rounds to zero, such as -0.4, loses
    // its minus sign.
    const NumberCase cases[] = {
        {0, "0"},
        {12500, "12,500"},
        {999.5, "1,000"},
        {999.4, "999"},
        {1234567, "1,234,567"},
        {100, "100"},
        {-2500.5, "-2,501"},
        {-0.4, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(engine::FormatGrouped(c.value), c.text) << c.value;
}

TEST(NumberFormatTest, FixedRoundsHalvesAwayFromZero) {
    // The 2.5 row is the telling one: rounding halves to even would give 2 here, while 3.5 gives 4
    // under both rules.
    const NumberCase cases[] = {{12.3, "12"}, {2.5, "3"},     {3.5, "4"},   {-2.5, "-3"},
                                {-0.2, "0"},  {5000, "5000"}, {39.5f, "40"}};
    for (const NumberCase& c : cases) EXPECT_EQ(engine::FormatFixed(c.value, 0), c.text) << c.value;
    // A true tie, since 1.25 is exact in binary. The same rule applies at the last kept decimal.
    EXPECT_EQ(engine::FormatFixed(1.25, 1), "1.3");
    EXPECT_EQ(engine::FormatFixed(7, 2), "7.00");
}

TEST(NumberFormatTest, DefaultFloatTextIsShortest) {
    EXPECT_EQ(engine::FormatFloat(40), "40");
    // The float nearest to 12.3 is not exactly 12.3. The shortest digits that still identify it
    // are printed, not its full expansion.
    EXPECT_EQ(engine::FormatFloat(12.3f), "12.3");
    EXPECT_EQ(engine::FormatFloat(1.5f), "1.5");
    EXPECT_EQ(engine::FormatFloat(0), "0");
    EXPECT_EQ(engine::FormatFloat(1e20f), "1E+20");
}

// A locale with a decimal comma and dot grouping must not change a single character.
TEST(NumberFormatTest, TextDoesNotFollowTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the next setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string saved = previous != nullptr ? previous : "C";
    // A failed call leaves the locale as it was, so skipping here needs no restoring.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
    EXPECT_EQ(engine::FormatGrouped(12500), "12,500");
    EXPECT_EQ(engine::FormatFloat(12.3f), "12.3");
    EXPECT_EQ(engine::FormatFixed(1.25, 1), "1.3");
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are expectations, which do not return early, so this line is still reached when
    // they fail.
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
