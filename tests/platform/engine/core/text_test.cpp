#include "engine/core/text.h"

#include <string_view>

#include <gtest/gtest.h>

namespace {

TEST(TextTest, EqualsIgnoreCaseFoldsAsciiLettersOnly) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"MainMenu", "mainmenu", true},
        {"Content-Length", "CONTENT-LENGTH", true},
        {"", "", true},
        {"Level_1", "Level_10", false},   // a prefix is no match
        {"[", "{", false},                // 0x5B and 0x7B differ by 32 but are no letters
        {"\xC3\x89", "\xC3\xA9", false},  // UTF-8 letters are compared as bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_EQ(engine::ToLower("HTTPS://Host/\xC3\x89"), "https://host/\xC3\x89");
}

}  // namespace
