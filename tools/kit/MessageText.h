// Content kit: the message texts of every language, read from one text
// source (data/text/messages.txt), and their conversions for the two kinds
// of message table (UTF-16, and 8-bit Latin-1).
//
// The source is line-oriented so that rows added by different changes merge
// cleanly: one line per message number and language,
//     <number> <language> <text>
// with the language one of jpn eng ger fra ita spa kor and the text (UTF-8)
// running to the end of the line as it stands. Blank lines and lines starting
// with '#' are comments. A message without a line is empty.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

constexpr int kMessageLanguages = 7;
// By language index: "jpn", "eng", "ger", "fra", "ita", "spa", "kor".
extern const char* const kMessageLanguageCodes[kMessageLanguages];

struct MessageSource {
    // By language, then message number; every language has count() rows.
    std::array<std::vector<std::string>, kMessageLanguages> texts;
    size_t Count() const { return texts[0].size(); }
};

// False with "line N: why" in error for a malformed line, an unknown
// language, a number above 65535 or a second line for one message and
// language.
bool ParseMessageSource(std::string_view source, MessageSource& out, std::string* error);
bool ReadMessageSource(const std::string& path, MessageSource& out, std::string* error);

// The two characters "\" "n" become a line feed (code 10), the one line
// break every text widget reads; everything else stands as written.
std::string ExpandLineBreaks(std::string_view text);

std::u16string Utf8ToUtf16(std::string_view utf8);
// False when a character has no Latin-1 form (out then holds '?' for it).
bool Utf8ToLatin1(std::string_view utf8, std::string& out);

}  // namespace kit
