// Content kit: little-endian byte writers shared by the format writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kit {

using Bytes = std::vector<uint8_t>;

inline void PutU8(Bytes& out, uint8_t v) { out.push_back(v); }
inline void PutU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutF32(Bytes& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}
inline void PutBytes(Bytes& out, const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}
inline void PutTag(Bytes& out, std::string_view tag) {
    for (size_t i = 0; i < 4; ++i) out.push_back(i < tag.size() ? static_cast<uint8_t>(tag[i]) : ' ');
}
// One copy of the four bytes: gcc 12 took a loop storing four equal bytes
// into a copied vector for a memset past its end (-Wstringop-overflow).
inline void SetU32(Bytes& out, size_t at, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    std::memcpy(&out[at], bytes, 4);
}
inline void PadTo(Bytes& out, size_t alignment, uint8_t fill = 0) {
    while (out.size() % alignment) out.push_back(fill);
}

// Writes bytes to a file (creating its folders); false on failure.
bool WriteFile(const std::string_view path, const Bytes& bytes);

}  // namespace kit
