#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The engine's one UTF-8 decoder (text layout, input fields, name checks). Well-formed sequences
// are those of the Unicode standard's table: no overlong forms, no surrogates, nothing above
// U+10FFFF. Anything else decodes as U+FFFD, one per maximal subpart of an ill-formed sequence
// (a lead byte and the continuation bytes that could still have belonged to it), so a broken
// sequence never swallows the well-formed character after it, and decoding never reads past the
// end of the text.
struct Utf8Char {
    char32_t code_point = 0;
    std::size_t length = 0;  // bytes consumed, at least 1 unless at the end
    bool valid = false;
};

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character starting at byte `i` of `text` (`i` < text.size()).
[[nodiscard]] constexpr Utf8Char DecodeUtf8(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need = 0;
    char32_t cp = 0;
    // The range the second byte must fall in; it excludes overlong forms, surrogates and values
    // above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false};  // a stray continuation byte, C0, C1, F5..FF
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= text.size()) return {kReplacementCharacter, k, false};  // cut off
        const unsigned char b = byte(k);
        const bool fits = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!fits) return {kReplacementCharacter, k, false};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return {cp, need + 1, true};
}

// Decodes the character at `i` and moves `i` past it.
[[nodiscard]] constexpr char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const Utf8Char c = DecodeUtf8(text, i);
    i += c.length;
    return c.code_point;
}

// Characters in `text`, each ill-formed subpart counting as one.
[[nodiscard]] constexpr std::size_t CodePointCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) i += DecodeUtf8(text, i).length;
    return count;
}

// Where the last character of `text` starts (0 for an empty text).
[[nodiscard]] constexpr std::size_t LastCodePointStart(std::string_view text) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); i += DecodeUtf8(text, i).length) last = i;
    return last;
}

// Appends `code_point` (a scalar value; anything else appends U+FFFD) as UTF-8.
inline void AppendUtf8(std::string& out, char32_t code_point) {
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        code_point = kReplacementCharacter;
    const auto put = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
    const auto cp = static_cast<std::uint32_t>(code_point);
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

}  // namespace engine
