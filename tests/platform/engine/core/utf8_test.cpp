/*
 * Checks decoding, encoding and measuring of UTF-8, with most of the weight on broken input. The
 * rule throughout is that each ill-formed subpart becomes one replacement character, however many
 * bytes it takes up. DecodeAll walks a text through NextCodePoint, CodePointCount must agree with
 * that walk, and the font must measure the same number of glyphs.
 */
#include "engine/core/utf8.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/ui.h"

namespace utf8_test {

constexpr char32_t R = engine::kReplacementCharacter;

std::vector<char32_t> DecodeAll(std::string_view text) {
    std::vector<char32_t> out;
    // NextCodePoint moves i past what it decoded, and nothing else does. It must advance by at
    // least one byte even on broken input, or the loop would not end.
    for (std::size_t i = 0; i < text.size();) out.push_back(engine::NextCodePoint(text, i));
    return out;
}

TEST(Utf8, DecodesWellFormedTextAndReplacesEachIllFormedSubpart) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<char32_t> decoded;
    };
    // A byte that cannot continue a sequence ends it and is then read afresh. E0 does not allow 80
    // as its second byte, so E0 80 AF gives three replacements; E2 82 is a proper start that is
    // merely cut short, so it gives one.
    const Case cases[] = {
        {"ascii", "Az", {'A', 'z'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"largest scalar", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"overlong two-byte slash", "\xC0\xAF", {R, R}},
        {"overlong C1 lead", "\xC1\xBF", {R, R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        {"overlong four-byte", "\xF0\x80\x80\xAF", {R, R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"lead byte F5", "\xF5\x80", {R, R}},
        {"stray continuations", "\x80\xBF", {R, R}},
        {"cut off at the end", "a\xE2\x82", {'a', R}},
        {"cut off four-byte", "\xF0\x9F\x98", {R}},
        {"broken sequence keeps the next character",
         "\xE2\x82"
         "A",
         {R, 'A'}},
        {"lead followed by a lead", "\xC3\xC3\xA9", {R, 0xE9}},
        {"mixed",
         "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         {0x61, R, R, R, 0x62, R, 0x63, R, R, 0x64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeAll(c.text), c.decoded);
        EXPECT_EQ(engine::CodePointCount(c.text), c.decoded.size());
    }
}

TEST(Utf8, NeverReadsPastTheEndOfTheView) {
    const std::string buffer = "\xE2\x82\xAC";
    // The view ends inside the sequence: the byte after it must not complete it.
    const engine::Utf8Char c = engine::DecodeUtf8(std::string_view(buffer).substr(0, 2), 0);
    EXPECT_FALSE(c.valid);
    EXPECT_EQ(c.code_point, R);
    // The length covers both bytes of the cut sequence, so a caller steps over it as one unit.
    EXPECT_EQ(c.length, 2u);
}

TEST(Utf8, AppendAndLastCharacter) {
    std::string text;
    // One character for each encoded length, 1 + 2 + 3 + 4 = 10 bytes, so the last one starts at
    // byte 6.
    for (char32_t cp : {char32_t{'a'}, char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600}})
        engine::AppendUtf8(text, cp);
    EXPECT_EQ(text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(engine::LastCodePointStart(text), 6u);
    EXPECT_EQ(engine::LastCodePointStart("ab"), 1u);
    // Empty text gives 0, as a text of one character does, so the result alone does not tell them
    // apart.
    EXPECT_EQ(engine::LastCodePointStart(""), 0u);
    std::string bad;
    engine::AppendUtf8(bad, 0xD800);  // a surrogate is no scalar value
    EXPECT_EQ(bad, "\xEF\xBF\xBD");
}

TEST(Utf8, TextLayoutMeasuresABrokenSequenceAsOneReplacementGlyph) {
    const auto font = engine::Font::GetBuiltin("Arial.ttf");
    ASSERT_NE(font, nullptr);
    // Taken from the font itself, so the comparisons do not depend on its actual metrics.
    const float replacement = font->LineWidth("\xEF\xBF\xBD", 10);
    EXPECT_FLOAT_EQ(font->LineWidth("\xE2\x82", 10), replacement);
    EXPECT_FLOAT_EQ(font->LineWidth("\xC0\xAF", 10), 2 * replacement) << "overlong: two subparts";
    EXPECT_FLOAT_EQ(font->LineWidth("a\xE2\x82\xAC", 10),
                    font->LineWidth("a", 10) + font->LineWidth("\xE2\x82\xAC", 10));
}

}  // namespace utf8_test
