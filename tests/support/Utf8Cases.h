// Well-formed and malformed UTF-8, for the decoder in common/ and for every
// reader built on it: what each input decodes to when each malformed byte
// becomes U+FFFD, and whether it is well formed at all.
#pragma once

#include <string>
#include <vector>

namespace kdtest {

// In every row, valid is false exactly when replaced holds a U+FFFD, so strict and replacing
// readers can share the table.
struct Utf8Case {
    const char* what;
    std::string bytes;
    // Replacement goes by byte, not by sequence: E3 81 before 'a' gives two U+FFFD and keeps the
    // 'a', while C3 C3 A9 gives one and then U+00E9, because the second lead starts a new
    // character.
    std::u32string replaced;  // each malformed byte one U+FFFD
    bool valid;
};

inline const std::vector<Utf8Case>& Utf8Cases() {
    // A hex escape takes in every hex digit that follows, so a letter such as 'a' or 'b' after one
    // needs a separate literal. The limits are tested from both sides: ED 9F BF is U+D7FF and
    // valid, ED A0 80 would be U+D800 and is not; F4 8F BF BF is U+10FFFF, F4 90 80 80 lies one
    // past it.
    static const std::vector<Utf8Case> cases = {
        {"empty", "", U"", true},
        {"ASCII", "abc", U"abc", true},
        {"2-byte", "\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9", true},
        {"3-byte", "\xE3\x81\x82", U"\u3042", true},
        {"4-byte", "\xF0\x9F\x98\x80", U"\U0001F600", true},
        {"the edges of each length", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         U"\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF", true},
        {"either side of the surrogates", "\xED\x9F\xBF\xEE\x80\x80", U"\uD7FF\uE000", true},
        {"overlong 2-byte NUL", std::string("a\xC0\x80") + "b", U"a\uFFFD\uFFFDb", false},
        {"overlong 2-byte", "\xC1\xBF", U"\uFFFD\uFFFD", false},
        {"overlong 3-byte", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD", false},
        {"overlong 3-byte NUL", "\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD", false},
        {"overlong 4-byte", "\xF0\x80\x80\xAF", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"overlong 4-byte of the last 3-byte", "\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"high surrogate", "x\xED\xA0\x80", U"x\uFFFD\uFFFD\uFFFD", false},
        {"low surrogate", "\xED\xBF\xBFy", U"\uFFFD\uFFFD\uFFFDy", false},
        {"surrogate pair in 3-byte halves", "\xED\xA0\xBD\xED\xB8\x80", std::u32string(6, U'\uFFFD'), false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::u32string(4, U'\uFFFD'), false},
        {"lead F5", "\xF5\x80\x80\x80", std::u32string(4, U'\uFFFD'), false},
        {"lead FF", "\xFF", U"\uFFFD", false},
        {"5-byte form", "\xF8\x88\x80\x80\x80", std::u32string(5, U'\uFFFD'), false},
        {"truncated 2-byte", "\xC3", U"\uFFFD", false},
        {"truncated 3-byte", "\xE3\x81", U"\uFFFD\uFFFD", false},
        {"truncated 4-byte", "ab\xF0\x9F\x98", U"ab\uFFFD\uFFFD\uFFFD", false},
        {"cut by an ASCII byte", "\xE3\x81" "a", U"\uFFFD\uFFFDa", false},
        {"cut by a new lead", "\xC3\xC3\xA9", U"\uFFFD\u00E9", false},
        {"stray continuation", "\x80", U"\uFFFD", false},
        {"stray continuation inside", "a\xBF" "b", U"a\uFFFDb", false},
    };
    // The table is built on the first call and lives until the program exits, so callers may keep
    // the reference.
    return cases;
}

}  // namespace kdtest
