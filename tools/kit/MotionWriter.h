// Writers of the animation formats: "NXA " key animations, "KNTC" skeleton
// chunks, "CAM " camera motions and UV animation text; plus the generated
// fixtures (the two-bone bar and its bending motion, a camera path).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct VecKey {
    uint32_t frame = 0;
    float x = 0, y = 0, z = 0;
};

struct QuatKey {
    uint32_t frame = 0;
    float x = 0, y = 0, z = 0, w = 1;
};

struct ScalarKey {
    uint32_t frame = 0;
    float value = 0;
};

struct NxaTrack {
    int32_t bone = -1;
    std::vector<VecKey> scale;
    std::vector<VecKey> translation;
    std::vector<QuatKey> rotation;
    std::vector<QuatKey> scaleOrient;
};

// Header, the track table, then each track's lists in the order scale,
// translation, rotation, scale orientation. The name is cut to 32 bytes.
Bytes WriteNxa(std::string_view name, uint32_t length, const std::vector<NxaTrack>& tracks);

struct KntcBone {
    std::string name;  // cut to 63 characters
    int32_t parent = -1;
    std::array<float, 16> localBind{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t word = 0;
};

// A whole "KNTC" chunk: "KGBL" then one "BONE" per bone.
Bytes WriteKntc(const std::vector<KntcBone>& bones, int32_t paletteCount, const std::array<int32_t, 16>& palette);

struct CamTracks {
    std::vector<VecKey> target;      // track 1
    std::vector<QuatKey> rotation;   // track 2
    std::vector<ScalarKey> angle;    // track 3
    std::vector<ScalarKey> track4;
    std::vector<ScalarKey> track5;
    std::vector<ScalarKey> distance;  // track 6
};

// Track 0 is written empty.
Bytes WriteCam(std::string_view name, uint32_t length, const CamTracks& tracks);

struct UVFrame {
    int32_t duration = 0;
    float u = 0, v = 0, w = 0, h = 0;
};

// A header line, then "duration,u,v,w,h" per frame.
std::string WriteUVAnimeText(const std::vector<UVFrame>& frames);

// The two-bone bar: "root" at the origin, "tip" one unit up +y from it;
// one palette over both bones.
Bytes BarSkeleton();
// "bend": bone 0 holds still, bone 1 turns 0 to 90 degrees about z over
// frames 0 to 30.
Bytes BendMotion();
// A camera path: two target keys (frames 0 and 60), nothing else.
Bytes CameraPath();

}  // namespace kit
