/*
 * Writes motion-event records as binary or as comma-separated text. The binary form stores value1
 * as a plain 64-bit word, while the text form turns it back into a quoted name for list 0.
 */
#include "tools/kit/MebWriter.h"

#include <cinttypes>
#include <cstdio>

namespace kit {

namespace {

// The low word goes first, which makes all eight bytes little-endian.
void PutU64(Bytes& out, int64_t v) {
    const uint64_t u = static_cast<uint64_t>(v);
    PutU32(out, static_cast<uint32_t>(u));
    PutU32(out, static_cast<uint32_t>(u >> 32));
}

std::string UnpackName8(int64_t v) {
    std::string name;
    const uint64_t u = static_cast<uint64_t>(v);
    // A zero byte ends the name; one of eight characters has none.
    for (int i = 0; i < 8; ++i) {
        const char c = static_cast<char>(u >> (8 * i));
        if (!c) break;
        name += c;
    }
    return name;
}

}  // namespace

// "AB" gives 0x4241; characters past the eighth are dropped.
int64_t PackName8(std::string_view name) {
    uint64_t v = 0;
    for (size_t i = 0; i < name.size() && i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(name[i])) << (8 * i);
    return static_cast<int64_t>(v);
}

Bytes WriteMeb(const std::vector<MebRecord>& records) {
    Bytes out;
    PutTag(out, "MEB ");
    PutU32(out, 1);
    PutU32(out, static_cast<uint32_t>(records.size()));
    PutU32(out, 0);
    for (const MebRecord& r : records) {
        PutU32(out, static_cast<uint32_t>(r.frame));
        PutU32(out, r.spare);
        PutU64(out, r.value1);
        PutU64(out, r.value2);
        PutU64(out, r.value3);
        PutU64(out, r.value4);
    }
    // The list indexes follow all the records, in the same order.
    for (const MebRecord& r : records) PutU32(out, r.list);
    return out;
}

std::string WriteMebText(const std::vector<MebRecord>& records) {
    std::string text = "Evnet,Frame,Value1,Value2,Value3,Value4\r\n";
    // The longest possible line is 108 characters, so nothing is cut.
    char line[256];
    for (const MebRecord& r : records) {
        const std::string v1 = r.list == 0 ? "\"" + UnpackName8(r.value1) + "\"" : std::to_string(r.value1);
        std::snprintf(line, sizeof line, "%u,%d,%s,%" PRId64 ",%" PRId64 ",%" PRId64 "\r\n", r.list, r.frame,
                      v1.c_str(), r.value2, r.value3, r.value4);
        text += line;
    }
    return text;
}

}  // namespace kit
