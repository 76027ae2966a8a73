/*
 * Loads motion-event records from a binary or a text buffer into one vector and looks them up by
 * frame. Load picks the form by the leading magic; both paths end in appended MotionEventRecords,
 * which FindAtFrame scans in stored order. Nothing is sorted here, so the data must list its
 * frames in ascending order.
 */
#include "actor/MotionEvent.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "actor/CollisionSet_fields.h"
#include "engine/NextBytes.h"
#include "engine/NextDebug.h"

namespace {

int64_t ReadI64(const uint8_t* p) {
    const uint64_t lo = NextBytes::ReadU32(p);
    const uint64_t hi = NextBytes::ReadU32(p + 4);
    return static_cast<int64_t>(lo | hi << 32);
}

template <typename T>
T ParseInt(std::string_view s) {
    T v = 0;
    // from_chars neither skips leading spaces nor takes a plus sign. Text without a number, or a
    // number out of range for T, gives 0, while digits followed by other characters still count.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : T{0};
}

int64_t PackName(std::string_view s) {
    uint64_t v = 0;
    // The first character goes into the lowest byte, so "ab" packs to 0x6261; short names are
    // filled up with zero bytes and characters past the eighth are dropped.
    for (size_t i = 0; i < s.size() && i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(s[i])) << (8 * i);
    return static_cast<int64_t>(v);
}

}  // namespace

int CMotionEvent::Load(const void* buffer, size_t size) {
    if (!buffer) return -1;
    if (size >= 4 && std::memcmp(buffer, "MEB ", 4) == 0) return LoadBinary(buffer, size);
    std::vector<MotionEventRecord>().swap(data_.records);
    const char* text = static_cast<const char*>(buffer);
    const bool read = actor_text::ForEachLineAfter(text, size, "Evnet", "motion events",
                                                   [&](std::string_view line) { ParseLine(line.data(), line.size()); });
    return read ? 0 : -1;
}

int CMotionEvent::LoadBinary(const void* buffer, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    if (!p || size < kHeaderSize || std::memcmp(p, "MEB ", 4) != 0) return -1;
    if (NextBytes::ReadU32(p + 4) != 1) return -1;
    const uint64_t n = NextBytes::ReadU32(p + 8);
    // Each record takes 40 bytes plus a 4-byte list index, so a 104-byte buffer holds (104 - 16) /
    // 44 = 2, and a header that asks for 3 is refused.
    if (n > (size - kHeaderSize) / (kRecordSize + 4)) {
        NextDebug::Printf("motion events: %llu records do not fit %zu bytes\n", static_cast<unsigned long long>(n),
                          size);
        return -1;
    }
    const uint8_t* lists = p + kHeaderSize + n * kRecordSize;
    // The list indices are all checked before the first append, so a refused file leaves no
    // partial records behind.
    for (uint64_t i = 0; i < n; ++i) {
        if (NextBytes::ReadU32(lists + 4 * i) != 0) {
            NextDebug::Printf("motion events: record %llu names a list other than 0\n",
                              static_cast<unsigned long long>(i));
            return -1;
        }
    }
    data_.records.reserve(data_.records.size() + static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* r = p + kHeaderSize + i * kRecordSize;
        MotionEventRecord rec;
        rec.frame = static_cast<int32_t>(NextBytes::ReadU32(r));
        rec.spare = NextBytes::ReadU32(r + 4);
        rec.value1 = ReadI64(r + 8);
        rec.value2 = ReadI64(r + 16);
        rec.value3 = ReadI64(r + 24);
        rec.value4 = ReadI64(r + 32);
        data_.records.push_back(rec);
    }
    return 0;
}

void CMotionEvent::ParseLine(const char* line, size_t length) {
    if (!line) return;
    std::vector<std::string_view> f;
    actor_text::SplitFields(std::string_view(line, length), &f);
    if (f.empty()) return;
    if (ParseInt<int64_t>(f[0]) != 0) {
        NextDebug::Printf("motion events: a line naming a list other than 0 is skipped\n");
        return;
    }
    MotionEventRecord rec;
    // Fields missing at the end of the line keep their zero defaults.
    if (f.size() > 1) rec.frame = ParseInt<int32_t>(f[1]);
    if (f.size() > 2) rec.value1 = PackName(f[2]);
    if (f.size() > 3) rec.value2 = ParseInt<int64_t>(f[3]);
    if (f.size() > 4) rec.value3 = ParseInt<int64_t>(f[4]);
    if (f.size() > 5) rec.value4 = ParseInt<int64_t>(f[5]);
    data_.records.push_back(rec);
}

const MotionEventRecord* CMotionEvent::FindAtFrame(uint32_t list, uint32_t frame) const {
    const std::vector<MotionEventRecord>& r = data_.records;
    if (list != 0 || r.empty()) return nullptr;
    for (size_t i = 0; i < r.size(); ++i) {
        // Signed: a record before frame 0 stays before every frame.
        const int64_t f = r[i].frame;
        if (f == static_cast<int64_t>(frame)) return &r[i];
        // With frames 0, 10 and 20, frame 15 gives the record at 10; frame 25 runs off the loop
        // and gives the one at 20.
        if (f > static_cast<int64_t>(frame)) return i == 0 ? nullptr : &r[i - 1];
    }
    return &r.back();
}
