// Line and field reading shared by the text forms of the collision sets and
// the motion events: lines end in LF (a CR before it is dropped), fields are
// split at commas, spaces before a field are skipped and a field may stand
// in double quotes, inside which commas do not split.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace actor_text {

constexpr size_t kMaxLine = 255;

// The next line from *pos; false at the end of the buffer. *tooLong is set
// when the line holds more than kMaxLine characters.
inline bool NextLine(const char* text, size_t size, size_t* pos, std::string_view* line, bool* tooLong) {
    if (*pos >= size) return false;
    size_t end = *pos;
    while (end < size && text[end] != '\n') ++end;
    size_t len = end - *pos;
    if (len > 0 && text[*pos + len - 1] == '\r') --len;
    *line = std::string_view(text + *pos, len);
    *tooLong = len > kMaxLine;
    *pos = end < size ? end + 1 : end;
    return true;
}

// Splits a line into its fields (quotes removed).
inline void SplitFields(std::string_view line, std::vector<std::string_view>* fields) {
    fields->clear();
    size_t i = 0;
    const size_t n = line.size();
    while (true) {
        while (i < n && line[i] == ' ') ++i;
        size_t start = i, end = i;
        if (i < n && line[i] == '"') {
            start = ++i;
            while (i < n && line[i] != '"') ++i;
            end = i;
            if (i < n) ++i;  // the closing quote
            while (i < n && line[i] != ',') ++i;
        } else {
            while (i < n && line[i] != ',') ++i;
            end = i;
        }
        fields->push_back(line.substr(start, end - start));
        if (i >= n) break;
        ++i;  // the comma
    }
}

}  // namespace actor_text
