/*
 * Turns the line-based message source into one text array per language and converts texts between
 * encodings. Reading a file loads it whole and passes a view of its bytes to the parser, which
 * stops at the first bad line. Parsed texts stay UTF-8 with their backslash sequences untouched;
 * line breaks and encodings are converted by separate calls.
 */
#include "tools/kit/MessageText.h"

#include <cstdlib>

#include "platform/os.h"
#include "common/Utf8.h"
#include "tools/kit/TypeFace.h"

namespace kit {

const char* const kMessageLanguageCodes[kMessageLanguages] = {"jpn", "eng", "ger", "fra", "ita", "spa", "kor"};

namespace {

constexpr unsigned long kHighestNumber = 65535;

int LanguageIndex(std::string_view code) {
    for (int l = 0; l < kMessageLanguages; ++l)
        if (code == kMessageLanguageCodes[l]) return l;
    return -1;
}

bool Fail(std::string* error, size_t line, const std::string& why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return false;
}

}  // namespace

bool ParseMessageSource(std::string_view source, MessageSource& out, std::string* error) {
    // Rows collect in a local result, so a failed parse leaves the caller's object unchanged.
    MessageSource result;
    std::vector<std::array<bool, kMessageLanguages>> seen;
    size_t lineNo = 0;
    while (!source.empty()) {
        ++lineNo;
        const size_t end = source.find('\n');
        std::string_view line = source.substr(0, end);
        source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
        // Accepts files with CR LF line ends; otherwise the CR would become part of the text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        // At most five digits keeps the conversion below far from overflow, and a line of digits
        // alone is rejected before line[digits] is read.
        if (digits == 0 || digits > 5 || digits == line.size() || (line[digits] != ' ' && line[digits] != '\t'))
            return Fail(error, lineNo, "expected <number> <language> <text>");
        const unsigned long number = std::strtoul(std::string(line.substr(0, digits)).c_str(), nullptr, 10);
        if (number > kHighestNumber) return Fail(error, lineNo, "message number above 65535");
        const int language = LanguageIndex(line.substr(digits + 1, 3));
        // For "12 eng Hello", digits is 2, the code is taken from index 3, textAt is 6 and the
        // text starts at index 7.
        const size_t textAt = digits + 4;
        if (language < 0 || (textAt < line.size() && line[textAt] != ' ' && line[textAt] != '\t'))
            return Fail(error, lineNo, "unknown language (jpn eng ger fra ita spa kor)");
        // All languages grow together, which keeps their row counts equal. If the first number is
        // 5, six rows appear and 0 to 4 stay empty until a line fills them.
        if (number >= seen.size()) {
            seen.resize(number + 1, {});
            for (auto& rows : result.texts) rows.resize(number + 1);
        }
        // A separate flag is needed because an empty text is a legal entry and can't show that a
        // row was already given.
        if (seen[number][static_cast<size_t>(language)])
            return Fail(error, lineNo, "message " + std::to_string(number) + " " +
                                           kMessageLanguageCodes[language] + " is given twice");
        seen[number][static_cast<size_t>(language)] = true;
        // Just one separator is dropped, so further leading blanks belong to the text.
        result.texts[static_cast<size_t>(language)][number] =
            textAt < line.size() ? std::string(line.substr(textAt + 1)) : std::string();
    }
    out = std::move(result);
    return true;
}

bool ReadMessageSource(const std::string& path, MessageSource& out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes)) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!ParseMessageSource(text, out, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    for (char32_t c : DecodeUtf8(utf8)) common::AppendUtf16(out, c);
    return out;
}

// Writes one byte per decoded character and carries on after a misfit, so out is complete even
// when the result is false.
bool Utf8ToLatin1(std::string_view utf8, std::string& out) {
    out.clear();
    bool all = true;
    for (char32_t c : DecodeUtf8(utf8)) {
        const bool fits = c < 0x100;
        all = all && fits;
        out.push_back(fits ? static_cast<char>(c) : '?');
    }
    return all;
}

std::string ExpandLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end, or before any other character, is copied as it is. The text
        // a\nb, four characters in the source, becomes three.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace kit
