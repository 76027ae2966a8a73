/*
 * Cuts script text into tokens, one per call of Next, by moving a single position forward through
 * the text. Next skips blanks and comments, then decides by the first character: line ends, words
 * and numbers, quoted names, or operators. Make builds the tokens and leaves the position behind
 * them, so a call resumes where the last token ended. Bad input does not stop the scan: it comes
 * back as an Illegal or BadNumber token, and the caller decides what to do.
 */
#include "scriptc/KrtScanner.h"

#include <charconv>
#include <string>
#include <unordered_map>

#include "scriptc/KroFormat.h"

namespace krt {

namespace {

bool IsWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

int FindKeyword(std::string_view word) {
    // Built once, on the first call. emplace keeps an existing entry, so a keyword listed twice in
    // the table answers with its lower index.
    static const std::unordered_map<std::string_view, int> table = [] {
        std::unordered_map<std::string_view, int> t;
        for (size_t i = 0; i < kro::kKeywordCount; ++i) t.emplace(kro::kKeywords[i].keyword, int(i));
        return t;
    }();
    auto it = table.find(word);
    return it == table.end() ? -1 : it->second;
}

// Stamps the token with the current line, so Next has to raise line_ after making a LineEnd token;
// that token then carries the number of the line it closes.
Token KRTScanner::Make(Tok kind, size_t start, size_t end) {
    Token t;
    t.kind = kind;
    t.ref = TokRef{uint32_t(start), uint32_t(end - start), line_};
    pos_ = end;
    return t;
}

void KRTScanner::SkipBlanksAndComments() {
    for (;;) {
        if (pos_ >= text_.size()) return;
        char c = text_[pos_];
        if (c == ' ' || c == '\t') {
            ++pos_;
            continue;
        }
        if (c == '/' && pos_ + 1 < text_.size()) {
            if (text_[pos_ + 1] == '/') {
                // Up to the line end, which is still a token of its own.
                size_t e = pos_ + 2;
                while (e < text_.size() && text_[e] != '\n' && text_[e] != '\r' && text_[e] != '\f') ++e;
                pos_ = e;
                continue;
            }
            if (text_[pos_ + 1] == '*') {
                size_t close = text_.find("*/", pos_ + 2);
                if (close == std::string_view::npos) return;  // no comment: "/" is a token
                pos_ = close + 2;  // line ends inside are not counted
                continue;
            }
        }
        return;
    }
}

// Needs a word character at start. The hex and digit forms count only if they reach wordEnd or go
// on past it with a fraction; otherwise the whole run is a word, so "12ab" is one Word and not a
// number followed by a name.
Token KRTScanner::ScanWordOrNumber(size_t start) {
    size_t wordEnd = start;
    while (wordEnd < text_.size() && IsWordChar(text_[wordEnd])) ++wordEnd;

    // Hex literal: "0x" and hex digits; beats a word of the same length.
    if (text_[start] == '0' && start + 2 < text_.size() && text_[start + 1] == 'x' &&
        IsHexDigit(text_[start + 2])) {
        size_t e = start + 2;
        while (e < text_.size() && IsHexDigit(text_[e])) ++e;
        // "0x1F" ends where the word ends and gives 31; in "0x1Fg" the word is longer, so the text
        // falls through to Word.
        if (e == wordEnd) {
            uint64_t v = 0;
            bool fits = true;
            for (size_t i = start + 2; i < e; ++i) {
                char c = text_[i];
                // Setting bit 0x20 turns an upper-case letter into lower case: 'B' becomes 'b',
                // which gives 11.
                uint32_t d = IsDigit(c) ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
                v = v * 16 + d;
                // Pinning v at the 32-bit maximum keeps it from overflowing 64 bits however many
                // digits follow, and fits stays false from here on.
                if (v > 0xFFFFFFFFull) fits = false, v = 0xFFFFFFFFull;
            }
            Token t = Make(fits ? Tok::Hex : Tok::BadNumber, start, e);
            t.bits = uint32_t(v);
            t.num = double(t.bits);
            if (!fits) t.message = "hex literal out of range";
            return t;
        }
    }

    if (IsDigit(text_[start])) {
        size_t digitsEnd = start;
        while (digitsEnd < text_.size() && IsDigit(text_[digitsEnd])) ++digitsEnd;
        // Digits, ".", digits (and an optional "f"): longer than any word here.
        if (digitsEnd == wordEnd && digitsEnd + 1 < text_.size() && text_[digitsEnd] == '.' &&
            IsDigit(text_[digitsEnd + 1])) {
            size_t e = digitsEnd + 1;
            while (e < text_.size() && IsDigit(text_[e])) ++e;
            // The number text ends before the optional "f": the suffix belongs to the token but is
            // kept from from_chars, so that the check on res.ptr can ask for every character to be
            // used.
            size_t numEnd = e;
            if (e < text_.size() && text_[e] == 'f') ++e;
            double v = 0.0;
            auto res = std::from_chars(text_.data() + start, text_.data() + numEnd, v,
                                       std::chars_format::fixed);
            bool ok = res.ec == std::errc() && res.ptr == text_.data() + numEnd;
            Token t = Make(ok ? Tok::Number : Tok::BadNumber, start, e);
            t.num = ok ? v : 0.0;
            if (!ok) t.message = "number out of range";
            return t;
        }
        if (digitsEnd == wordEnd) {
            // Digits alone are a 32-bit signed integer; longer ones keep
            // their exact value (rounded to a double) for the conversions.
            uint64_t v = 0;
            bool fits = true;
            for (size_t i = start; i < digitsEnd && fits; ++i) {
                v = v * 10 + uint64_t(text_[i] - '0');
                // Stops at the first value above 2147483647, long before v could overflow. v may
                // then hold only the leading digits, so the branch below reads the full text again
                // as a double: 2147483648 comes out as 2147483648.0.
                if (v > 0x7FFFFFFFull) fits = false;
            }
            double d = double(v);
            bool ok = true;
            if (!fits) {
                auto res = std::from_chars(text_.data() + start, text_.data() + digitsEnd, d,
                                           std::chars_format::fixed);
                ok = res.ec == std::errc();
            }
            Token t = Make(ok ? Tok::Number : Tok::BadNumber, start, digitsEnd);
            t.num = ok ? d : 0.0;
            if (!ok) t.message = "number out of range";
            return t;
        }
    }

    Token t = Make(Tok::Word, start, wordEnd);
    std::string_view w = text_.substr(start, wordEnd - start);
    // The block words are compared before the keyword table, so they win over a keyword of the
    // same spelling, and their keyword field stays -1. A failed lookup also leaves -1, with the
    // kind still Word.
    if (w == "Initialize") t.kind = Tok::Initialize;
    else if (w == "Action") t.kind = Tok::Action;
    else if (w == "in") t.kind = Tok::In;
    else if (w == "out") t.kind = Tok::Out;
    else if (w == "loop") t.kind = Tok::Loop;
    else if ((t.keyword = FindKeyword(w)) >= 0) t.kind = Tok::Keyword;
    return t;
}

Token KRTScanner::Next() {
    SkipBlanksAndComments();
    // The position does not move at the end, so further calls keep returning End.
    if (pos_ >= text_.size()) return Make(Tok::End, pos_, pos_);
    const size_t start = pos_;
    const char c = text_[start];

    if (c == '\r' || c == '\n' || c == '\f') {
        size_t e = start + 1;
        // "\r\n" is one token and counts one line; a lone "\r", "\n" or "\f" counts one as well.
        if (c == '\r' && e < text_.size() && text_[e] == '\n') ++e;
        Token t = Make(Tok::LineEnd, start, e);
        ++line_;
        return t;
    }
    if (IsWordChar(c)) return ScanWordOrNumber(start);
    if (c == '"') {
        size_t e = start + 1;
        while (e < text_.size() && IsWordChar(text_[e])) ++e;
        // Only word characters may stand between the quotes, and there may be none. If anything
        // else comes first, the opening quote alone becomes Illegal and scanning goes on with the
        // character after it.
        if (e < text_.size() && text_[e] == '"') return Make(Tok::QName, start, e + 1);
        return Make(Tok::Illegal, start, start + 1);
    }
    const char next = start + 1 < text_.size() ? text_[start + 1] : '\0';
    // Doubled operators are tested before the switch, which would otherwise return two separate
    // Punct tokens.
    if (c == '|' && next == '|') return Make(Tok::OrOr, start, start + 2);
    if (c == '&' && next == '&') return Make(Tok::AndAnd, start, start + 2);
    if (c == '^') return Make(Tok::Caret, start, start + 1);
    switch (c) {
    case '{': case '}': case '(': case ')': case ',': case ';':
    case '+': case '-': case '*': case '/': case '|': case '&': case '~': {
        Token t = Make(Tok::Punct, start, start + 1);
        t.punct = c;
        return t;
    }
    default:
        return Make(Tok::Illegal, start, start + 1);
    }
}

}  // namespace krt
