#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace engine {

// ASCII letter case only, whatever the process locale: names, keys, schemes and header names are
// ASCII, and other bytes (UTF-8 included) stay as they are.
[[nodiscard]] constexpr char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `a` equals `b` ignoring ASCII letter case.
[[nodiscard]] constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}

// `text` with its ASCII letters in lower case.
[[nodiscard]] inline std::string ToLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ToLowerAscii);
    return out;
}

}  // namespace engine
