// Line and field reading shared by the text forms of the collision sets and
// the motion events: lines end in LF (a CR before it is dropped), fields are
// split at commas, spaces before a field are skipped and a field may stand
// in double quotes, inside which commas do not split.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/NextDebug.h"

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

// Reads a text whose first line starts with the field `heading`: each
// further line goes to handle(line), and one over kMaxLine characters is
// skipped with a debug line naming `what`. False without the heading.
template <class Handle>
bool ForEachLineAfter(const char* text, size_t size, std::string_view heading, const char* what, Handle handle) {
    size_t pos = 0;
    std::string_view line;
    bool tooLong = false;
    std::vector<std::string_view> fields;
    if (!NextLine(text, size, &pos, &line, &tooLong)) return false;
    SplitFields(line, &fields);
    if (fields.empty() || fields[0] != heading) return false;
    while (NextLine(text, size, &pos, &line, &tooLong)) {
        if (tooLong) {
            NextDebug::Printf("%s: a text line over %zu characters is skipped\n", what, kMaxLine);
            continue;
        }
        handle(line);
    }
    return true;
}

}  // namespace actor_text
