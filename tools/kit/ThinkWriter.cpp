/*
 * Turns a readable text of lists and nodes into a binary table of lists. ParseThinkSource fills a
 * ThinkSource line by line and stops at the first bad line; WriteThinkFile lays that structure out
 * as a header, an offset table and the lists. The two share only the ThinkSource, so one built by
 * hand can be written as well.
 */
#include "tools/kit/ThinkWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kit {

namespace {

// Low byte first whatever the host's own order: 0x01020304 is stored as 04 03 02 01.
void PutWord(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFloat(Bytes& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    PutWord(b, u);
}
// Twelve fields of four bytes make 48 bytes, the node size WriteThinkFile counts on for its
// offsets. A field added here must change that number too.
void PutNode(Bytes& b, const ThinkNodeSource& n) {
    PutWord(b, static_cast<uint32_t>(n.weight));
    PutWord(b, n.weightFlags);
    PutWord(b, n.ownMask);
    PutWord(b, n.oppMask);
    PutFloat(b, n.minDx);
    PutFloat(b, n.minDy);
    PutFloat(b, n.maxDx);
    PutFloat(b, n.maxDy);
    PutWord(b, n.action);
    PutWord(b, n.actionFlags);
    PutWord(b, static_cast<uint32_t>(n.param));
    PutWord(b, static_cast<uint32_t>(n.next));
}

bool ParseInt(const std::string& s, int64_t* v) {
    // With no digits to read, the end pointer would stand on the terminator and the empty text
    // would pass as 0.
    if (s.empty()) return false;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long x = std::strtoll(s.c_str(), &end, 0);
    if (errno || *end) return false;
    *v = x;
    return true;
}

bool ParseFloat(const std::string& s, float* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtof(s.c_str(), &end);
    return !*end;
}

}  // namespace

// Works on a local copy, so a failed parse leaves the caller's structure as it was. Both out and
// error may be null.
bool ParseThinkSource(std::string_view text, ThinkSource* out, std::string* error) {
    ThinkSource parsed;
    std::istringstream in{std::string(text)};
    std::string line;
    int current = -1;
    auto fail = [&](int n, const std::string& what) {
        if (error) *error = "think source line " + std::to_string(n) + ": " + what;
        return false;
    };
    for (int n = 1; std::getline(in, line); ++n) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string word;
        // Blank and comment-only lines are skipped but still counted, which keeps the line numbers
        // in messages right.
        if (!(fields >> word)) continue;
        if (word == "list") {
            std::string number;
            int64_t v = 0;
            if (!(fields >> number) || !ParseInt(number, &v) || v < 0 || v > 255) return fail(n, "expected list <0..255>");
            current = static_cast<int>(v);
            // Lists may come in any order: a first "list 3" grows the table to four entries, with
            // 0 to 2 marked absent. Naming a list again goes on adding to it.
            if (parsed.lists.size() <= static_cast<size_t>(current)) {
                parsed.lists.resize(static_cast<size_t>(current) + 1);
                parsed.present.resize(static_cast<size_t>(current) + 1, false);
            }
            parsed.present[static_cast<size_t>(current)] = true;
            continue;
        }
        if (word != "node") return fail(n, "expected \"list\" or \"node\"");
        if (current < 0) return fail(n, "a node before any list");
        ThinkNodeSource node;
        std::string field;
        while (fields >> field) {
            const size_t eq = field.find('=');
            if (eq == std::string::npos) return fail(n, "expected name=value, got " + field);
            const std::string name = field.substr(0, eq), value = field.substr(eq + 1);
            int64_t i = 0;
            float f = 0;
            bool ok = true;
            if (name == "mindx" || name == "mindy" || name == "maxdx" || name == "maxdy") {
                ok = ParseFloat(value, &f);
                (name == "mindx" ? node.minDx : name == "mindy" ? node.minDy : name == "maxdx" ? node.maxDx : node.maxDy) = f;
            } else if ((ok = ParseInt(value, &i))) {
                // The value is parsed before the name is checked, so foo=x reports a bad value and
                // foo=1 an unknown field.
                if (name == "weight") node.weight = static_cast<int32_t>(i);
                else if (name == "wflags") node.weightFlags = static_cast<uint32_t>(i);
                else if (name == "own") node.ownMask = static_cast<uint32_t>(i);
                else if (name == "opp") node.oppMask = static_cast<uint32_t>(i);
                else if (name == "action") node.action = static_cast<uint32_t>(i);
                else if (name == "aflags") node.actionFlags = static_cast<uint32_t>(i);
                else if (name == "param") node.param = static_cast<int32_t>(i);
                else if (name == "next") node.next = static_cast<int32_t>(i);
                else return fail(n, "unknown field " + name);
            }
            if (!ok) return fail(n, "bad value for " + name);
        }
        // The default weight is 1, so only an explicit zero is refused here.
        if (node.weight == 0) return fail(n, "weight 0 ends a list: leave the node out");
        parsed.lists[static_cast<size_t>(current)].push_back(node);
    }
    if (out) *out = std::move(parsed);
    return true;
}

Bytes WriteThinkFile(const ThinkSource& source) {
    Bytes b;
    const uint32_t n = static_cast<uint32_t>(source.lists.size());
    PutTag(b, "CTT ");
    PutWord(b, 0);
    PutWord(b, 16);
    PutWord(b, n);
    // Offsets count from the start of the file. With two lists, the first of one node and the
    // second absent, list 0 starts at 16 + 8 = 24 and takes 96 bytes with its end node, and the
    // second entry is 0.
    uint32_t at = 16 + 4 * n;
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < n; ++i) {
        const bool present = i < source.present.size() && source.present[i];
        offsets.push_back(present ? at : 0);
        if (present) at += static_cast<uint32_t>((source.lists[i].size() + 1) * 48);
    }
    for (uint32_t o : offsets) PutWord(b, o);
    for (size_t i = 0; i < n; ++i) {
        // A real offset is at least 20, so zero can only mean an absent list. A present but empty
        // list still gets its end node.
        if (!offsets[i]) continue;
        for (const ThinkNodeSource& node : source.lists[i]) PutNode(b, node);
        ThinkNodeSource end;
        end.weight = 0;
        end.ownMask = end.oppMask = 0;
        PutNode(b, end);
    }
    return b;
}

}  // namespace kit
