/*
 * Serialises key animations, skeletons, camera motions and UV animation text into byte buffers or
 * a string, and builds three small fixtures through those same writers. Each binary writer appends
 * in file order. Where a size or offset is not known yet, it reserves the slot, writes the data
 * and patches the slot by index, which stays valid when the buffer reallocates. Stored offsets
 * count from the first byte of the buffer, so the result must stay one block. The key helpers fix
 * each record's size: 16 bytes for a vector key, 20 for a quaternion key, 8 for a scalar key.
 */
#include "tools/kit/MotionWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kit {

namespace {

// Fills exactly `room` bytes, so the fields after the name keep fixed positions. "bend" in 32
// bytes gives 4 letters and 28 zeros; a name of 32 bytes or more leaves no terminating zero.
void PutName(Bytes& out, std::string_view name, size_t room) {
    for (size_t i = 0; i < room; ++i) out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

void PutVecKeys(Bytes& out, const std::vector<VecKey>& keys) {
    for (const VecKey& k : keys) {
        PutU32(out, k.frame);
        PutF32(out, k.x);
        PutF32(out, k.y);
        PutF32(out, k.z);
    }
}

void PutQuatKeys(Bytes& out, const std::vector<QuatKey>& keys) {
    for (const QuatKey& k : keys) {
        PutU32(out, k.frame);
        PutF32(out, k.x);
        PutF32(out, k.y);
        PutF32(out, k.z);
        PutF32(out, k.w);
    }
}

void PutScalarKeys(Bytes& out, const std::vector<ScalarKey>& keys) {
    for (const ScalarKey& k : keys) {
        PutU32(out, k.frame);
        PutF32(out, k.value);
    }
}

}  // namespace

Bytes WriteNxa(std::string_view name, uint32_t length, const std::vector<NxaTrack>& tracks) {
    Bytes out;
    PutTag(out, "NXA ");
    PutU32(out, static_cast<uint32_t>(tracks.size()));
    PutU32(out, length);
    PutName(out, name, 32);
    PutU32(out, 0);
    // The table is reserved before any keys, as its offsets are known only while the keys are
    // written. Each 36-byte entry holds the bone, four key counts and four offsets. With two
    // tracks it spans bytes 48 to 119 and keys start at 120.
    const size_t table = out.size();
    out.resize(table + 36 * tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        const NxaTrack& t = tracks[i];
        const size_t at = table + 36 * i;
        SetU32(out, at, static_cast<uint32_t>(t.bone));
        SetU32(out, at + 4, static_cast<uint32_t>(t.scale.size()));
        SetU32(out, at + 8, static_cast<uint32_t>(t.translation.size()));
        SetU32(out, at + 12, static_cast<uint32_t>(t.rotation.size()));
        SetU32(out, at + 16, static_cast<uint32_t>(t.scaleOrient.size()));
        // The offset is taken just before its list is appended. An empty list still gets one,
        // equal to the start of whatever follows, so the count alone tells that it is empty.
        SetU32(out, at + 20, static_cast<uint32_t>(out.size()));
        PutVecKeys(out, t.scale);
        SetU32(out, at + 24, static_cast<uint32_t>(out.size()));
        PutVecKeys(out, t.translation);
        SetU32(out, at + 28, static_cast<uint32_t>(out.size()));
        PutQuatKeys(out, t.rotation);
        SetU32(out, at + 32, static_cast<uint32_t>(out.size()));
        PutQuatKeys(out, t.scaleOrient);
    }
    return out;
}

Bytes WriteKntc(const std::vector<KntcBone>& bones, int32_t paletteCount, const std::array<int32_t, 16>& palette) {
    Bytes out;
    PutTag(out, "KNTC");
    PutU32(out, 0);
    PutTag(out, "KGBL");
    // Payload size without the 8-byte chunk header: two counts and sixteen palette entries, 8 + 64
    // = 72. All sixteen entries are written whatever paletteCount says.
    PutU32(out, 72);
    PutU32(out, static_cast<uint32_t>(bones.size()));
    PutU32(out, static_cast<uint32_t>(paletteCount));
    for (int32_t e : palette) PutU32(out, static_cast<uint32_t>(e));
    for (const KntcBone& b : bones) {
        const std::string name = b.name.substr(0, 63);
        PutTag(out, "BONE");
        // 64 bytes of matrix, 4 of parent and 4 of word, then the name and its zero. "root" gives
        // 72 + 4 + 1 = 77; no padding follows, so the next chunk may start at an odd offset.
        PutU32(out, static_cast<uint32_t>(72 + name.size() + 1));
        for (float f : b.localBind) PutF32(out, f);
        PutU32(out, static_cast<uint32_t>(b.parent));
        PutU32(out, b.word);
        PutBytes(out, name.data(), name.size());
        PutU8(out, 0);
    }
    // The outer size was written as 0 and is filled in now that all chunks exist; it leaves out
    // the 8 bytes of tag and size.
    SetU32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

Bytes WriteCam(std::string_view name, uint32_t length, const CamTracks& tracks) {
    Bytes out;
    PutTag(out, "CAM ");
    PutU32(out, length);
    PutName(out, name, 32);
    PutU32(out, 0);
    const uint32_t counts[7] = {0,
                                static_cast<uint32_t>(tracks.target.size()),
                                static_cast<uint32_t>(tracks.rotation.size()),
                                static_cast<uint32_t>(tracks.angle.size()),
                                static_cast<uint32_t>(tracks.track4.size()),
                                static_cast<uint32_t>(tracks.track5.size()),
                                static_cast<uint32_t>(tracks.distance.size())};
    for (uint32_t c : counts) PutU32(out, c);
    const size_t offsets = out.size();
    out.resize(offsets + 28);
    // Track 0 has no keys and shares its offset, byte 100, with the target track.
    SetU32(out, offsets, static_cast<uint32_t>(out.size()));
    SetU32(out, offsets + 4, static_cast<uint32_t>(out.size()));
    PutVecKeys(out, tracks.target);
    SetU32(out, offsets + 8, static_cast<uint32_t>(out.size()));
    PutQuatKeys(out, tracks.rotation);
    SetU32(out, offsets + 12, static_cast<uint32_t>(out.size()));
    PutScalarKeys(out, tracks.angle);
    SetU32(out, offsets + 16, static_cast<uint32_t>(out.size()));
    PutScalarKeys(out, tracks.track4);
    SetU32(out, offsets + 20, static_cast<uint32_t>(out.size()));
    PutScalarKeys(out, tracks.track5);
    SetU32(out, offsets + 24, static_cast<uint32_t>(out.size()));
    PutScalarKeys(out, tracks.distance);
    return out;
}

std::string WriteUVAnimeText(const std::vector<UVFrame>& frames) {
    std::string text = "duration,u,v,width,height\r\n";
    char line[160];
    for (const UVFrame& f : frames) {
        // The longest line, an 11-character integer and four %g values, stays well under 160
        // characters. %g keeps six significant digits.
        std::snprintf(line, sizeof line, "%d,%g,%g,%g,%g\r\n", f.duration, f.u, f.v, f.w, f.h);
        text += line;
    }
    return text;
}

Bytes BarSkeleton() {
    KntcBone root;
    root.name = "root";
    KntcBone tip;
    tip.name = "tip";
    tip.parent = 0;
    tip.localBind[13] = 1.0f;  // fourth row, y
    std::array<int32_t, 16> palette{};
    palette[1] = 2;
    return WriteKntc({root, tip}, 1, palette);
}

Bytes BendMotion() {
    // A quaternion stores the sine and cosine of half the angle, so the 90-degree key uses 45
    // degrees: z and w are both about 0.7071.
    const float half = 0.78539816f;  // half of the 90-degree turn
    NxaTrack still;
    still.bone = 0;
    NxaTrack bend;
    bend.bone = 1;
    bend.rotation = {{0, 0, 0, 0, 1}, {30, 0, 0, std::sin(half), std::cos(half)}};
    return WriteNxa("bend", 30, {still, bend});
}

Bytes CameraPath() {
    CamTracks t;
    t.target = {{0, 0, 1, 0}, {60, 6, 1, 0}};
    return WriteCam("path", 60, t);
}

}  // namespace kit
