#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace Brumo {

// `a` equals `b` ignoring the letter case of ASCII letters (scene and member names are ASCII;
// other bytes compare as they are, whatever the locale).
[[nodiscard]] inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace Brumo
