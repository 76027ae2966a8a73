// KRTScanner: turns preprocessed action-script text into tokens. The whole
// text is held in memory for the compile, so token texts are views into it.
#pragma once

#include <cstdint>
#include <string_view>

namespace krt {

// Where a token stands: its bytes in the text and its line.
struct TokRef {
    uint32_t off;
    uint32_t len;
    int32_t line;
};

enum class Tok {
    End,
    LineEnd,
    Initialize,
    Action,
    In,
    Out,
    Loop,
    Keyword,     // keyword: index into kro::kKeywords
    Punct,       // one of { } ( ) , ; + - * / | & ~
    OrOr,        // tokens that no rule accepts
    AndAnd,
    Caret,
    Word,
    QName,       // text with the quotes
    Number,      // num
    Hex,         // bits
    Illegal,     // one character that starts no token
    BadNumber,   // a number that does not fit: message says why
};

struct Token {
    Tok kind = Tok::End;
    TokRef ref{0, 0, 1};
    char punct = 0;
    int keyword = -1;
    double num = 0.0;
    uint32_t bits = 0;
    const char* message = nullptr;
};

class KRTScanner {
public:
    explicit KRTScanner(std::string_view text) : text_(text) {}

    Token Next();
    int Line() const { return line_; }
    std::string_view Text(const TokRef& r) const { return text_.substr(r.off, r.len); }

private:
    Token Make(Tok kind, size_t start, size_t end);
    void SkipBlanksAndComments();
    Token ScanWordOrNumber(size_t start);

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
};

// Keyword index of a word, or -1.
int FindKeyword(std::string_view word);

}  // namespace krt
