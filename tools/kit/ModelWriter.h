// Writer of binary model files (".nxb"): the header and mesh table, the
// material records ("MATR"), one "MESH" chunk per mesh holding a "FORM"
// image ("KNTC", "MDLD" with "MGBL" and "MAGR" primitives, "NAME"), the
// "_DDS" textures and the UV animation frames ("UVAN"); plus the generated
// fixtures: a textured cube, the two-bone skinned bar and a land plane.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "tools/kit/Kit.h"
#include "tools/kit/MotionWriter.h"

namespace kit {

struct NxbDraw {
    uint32_t type = 4;  // 4 triangle list, 5 triangle strip
    uint32_t count = 0;
    uint32_t start = 0;
};

struct NxbPrimitive {
    uint32_t textured = 0;
    int32_t material = 0;
    std::vector<gfx::VertexElement> elements;  // without the end marker
    uint32_t stride = 0;
    Bytes vertices;
    std::vector<uint16_t> indices;
    std::vector<NxbDraw> draws;
    // Knobs for malformed files: no "VTEL" chunk, no end marker after the
    // elements, a "PIDX" byte count other than the data's.
    bool writeVtel = true;
    bool endMarker = true;
    int64_t pidxBytes = -1;
};

struct NxbBounds {
    std::array<float, 3> centre{0, 0, 0};
    float radius = 0;
    std::array<float, 3> boxMin{0, 0, 0}, boxMax{0, 0, 0};
    uint32_t influences = 0;
    int32_t palette = 0;
    uint32_t flags = 0;  // 1 view-facing, 2 land
};

struct NxbMesh {
    std::string name;
    int32_t display = 1;
    std::array<float, 3> offset{0, 0, 0};
    int32_t firstMaterial = 0;
    int32_t materialCount = 0;
    Bytes kntc;  // a whole "KNTC" chunk, or empty
    NxbBounds bounds;
    std::vector<NxbPrimitive> primitives;
};

struct NxbMaterial {
    std::array<int32_t, 4> textures{-1, -1, -1, -1};
    int32_t firstFrame = -1;
    int32_t frameCount = 0;
    float uSpeed = 0, vSpeed = 0;
    int32_t blend = 6;
    int32_t face = 0;
    float value = 1.0f;
};

struct NxbModel {
    std::vector<NxbMesh> meshes;
    std::vector<NxbMaterial> materials;
    std::vector<Bytes> textures;  // DDS images
    std::vector<UVFrame> uvFrames;
};

Bytes WriteNxb(const NxbModel& model);

// Element records of the fixtures' vertex layouts.
gfx::VertexElement Element(uint16_t offset, gfx::DeclType type, gfx::DeclUsage usage, uint8_t index = 0);

// A unit cube centred on the origin: 24 vertices (position, normal, UV),
// one triangle list, one material whose slot 0 is a 4 x 4 checker texture.
NxbModel CubeModel();
// The two-bone bar of BarSkeleton: 0.2 wide, 2 high from the origin along
// +y, in front of the z = 0 plane; the lower half on "root", the upper half
// on "tip", the middle row shared half and half (two influences), in the
// given vertex colour (red unless told).
NxbModel SkinnedBarModel(uint32_t colour = 0xFFFF0000u);
// A 4 x 4 plane at y = 0 marked as land, one triangle strip, grey.
NxbModel LandPlaneModel();

Bytes TexturedCube();
Bytes SkinnedBar(uint32_t colour = 0xFFFF0000u);
Bytes LandPlane();

}  // namespace kit
