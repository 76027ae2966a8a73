// Back-end independent parts of the graphics device interface.
#include "platform/gfx.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gfx {

namespace {

// A function-local static is built on the first call, so a hook added while other static objects
// are being constructed already finds the list.
std::vector<DeviceReleaseHook>& ReleaseHooks() {
    static std::vector<DeviceReleaseHook> hooks;
    return hooks;
}

}  // namespace

// A null hook is ignored, and one already listed keeps its first place, so adding a hook twice
// still runs it once per release.
void AddDeviceReleaseHook(DeviceReleaseHook hook) {
    std::vector<DeviceReleaseHook>& hooks = ReleaseHooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

// Hooks run newest first. One added during the run goes into the shared list, not the copy, so it
// waits for the next run.
void RunDeviceReleaseHooks(Device* device) {
    // A copy: a hook may add another (a service that registers on release).
    const std::vector<DeviceReleaseHook> hooks = ReleaseHooks();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)(device);
}

bool IsCompressed(Format f) { return f == Format::DXT1 || f == Format::DXT3 || f == Format::DXT5; }

bool IsDepthFormat(Format f) { return f == Format::D24S8; }

// Bytes per pixel, or per 4x4 block for the DXT formats. A format not listed gives 0, which makes
// LevelSize 0 as well.
uint32_t FormatBytes(Format f) {
    switch (f) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::R32F:
    case Format::D24S8: return 4;
    case Format::R5G6B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::A8L8:
    case Format::Index16: return 2;
    case Format::A8:
    case Format::L8: return 1;
    case Format::DXT1: return 8;
    case Format::DXT3:
    case Format::DXT5: return 16;
    default: return 0;
    }
}

// Compressed levels count whole blocks, each side rounded up: a 10x6 DXT1 level is 3 x 2 blocks of
// 8 bytes, 48 in all, and a 1x1 level still takes one block.
size_t LevelSize(Format f, uint32_t w, uint32_t h) {
    if (IsCompressed(f)) {
        size_t bw = (static_cast<size_t>(w) + 3) / 4, bh = (static_cast<size_t>(h) + 3) / 4;
        return bw * bh * FormatBytes(f);
    }
    return static_cast<size_t>(w) * h * FormatBytes(f);
}

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

uint32_t DefaultRenderState(RS state) {
    switch (state) {
    // The device is made without an automatic depth buffer, so depth testing
    // starts off; drawers that want it switch it on.
    case RS::ZEnable: return 0;
    case RS::ZWriteEnable: return 1;
    case RS::ZFunc: return static_cast<uint32_t>(Cmp::LessEqual);
    case RS::CullMode: return static_cast<uint32_t>(Cull::CounterClockwise);
    case RS::SrcBlend: return static_cast<uint32_t>(Blend::One);
    case RS::DestBlend: return static_cast<uint32_t>(Blend::Zero);
    case RS::BlendOp: return static_cast<uint32_t>(BlendOp::Add);
    case RS::BlendFactor: return 0xFFFFFFFFu;
    case RS::AlphaFunc: return static_cast<uint32_t>(Cmp::Always);
    case RS::StencilFunc: return static_cast<uint32_t>(Cmp::Always);
    case RS::StencilMask:
    case RS::StencilWriteMask: return 0xFFFFFFFFu;
    case RS::StencilFail:
    case RS::StencilZFail:
    case RS::StencilPass: return static_cast<uint32_t>(StencilOp::Keep);
    case RS::FogEnd: return FloatBits(1.0f);
    case RS::Lighting: return 1;
    case RS::MultisampleAntialias: return 1;
    case RS::ColorWriteEnable: return 0xF;
    default: return 0;
    }
}

uint32_t DefaultSamplerState(SS state) {
    switch (state) {
    case SS::MinFilter:
    case SS::MagFilter: return static_cast<uint32_t>(Filter::Point);
    case SS::MipFilter: return static_cast<uint32_t>(Filter::None);
    default: return static_cast<uint32_t>(Address::Wrap);
    }
}

// Maps a vertex input to a shader location from 0 to 15, or -1 when there is no slot: Color 1
// gives 5, TexCoord 3 gives 9, TexCoord 8 gives -1. Position and PositionT share location 0, so a
// layout can feed one of them.
int AttributeLocation(DeclUsage usage, uint8_t usageIndex) {
    switch (usage) {
    case DeclUsage::Position:
    case DeclUsage::PositionT: return usageIndex == 0 ? 0 : -1;
    case DeclUsage::BlendWeight: return usageIndex == 0 ? 1 : -1;
    case DeclUsage::BlendIndices: return usageIndex == 0 ? 2 : -1;
    case DeclUsage::Normal: return usageIndex == 0 ? 3 : -1;
    case DeclUsage::Color: return usageIndex < 2 ? 4 + usageIndex : -1;
    case DeclUsage::TexCoord: return usageIndex < 8 ? 6 + usageIndex : -1;
    case DeclUsage::Tangent: return usageIndex == 0 ? 14 : -1;
    case DeclUsage::Binormal: return usageIndex == 0 ? 15 : -1;
    default: return -1;
    }
}

// Reads 8-byte records, 16-bit fields low byte first (0C 00 is offset 12), up to and including the
// end marker. Null bytes, data that stops before the marker, a stream other than 0 or an input
// without a location give false and an empty list.
bool ParseVertexElements(const uint8_t* bytes, size_t size, std::vector<VertexElement>& out) {
    out.clear();
    for (size_t at = 0; bytes && at + 8 <= size; at += 8) {
        VertexElement e;
        e.stream = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
        e.offset = static_cast<uint16_t>(bytes[at + 2] | bytes[at + 3] << 8);
        e.type = bytes[at + 4];
        e.method = bytes[at + 5];
        e.usage = bytes[at + 6];
        e.usageIndex = bytes[at + 7];
        out.push_back(e);
        if (IsDeclEnd(e)) return true;
        if (e.stream != 0 || e.type >= static_cast<uint8_t>(DeclType::Unused) ||
            AttributeLocation(static_cast<DeclUsage>(e.usage), e.usageIndex) < 0) {
            out.clear();
            return false;
        }
    }
    out.clear();
    return false;
}

// Lays the parts out in the fixed order below, each right after the last: position, diffuse and
// one texture set get offsets 0, 12 and 16 and a stride of 24. Unknown bits, both position kinds
// or more than 8 sets fail before stride is written.
bool ElementsFromFvf(uint32_t fvf, std::vector<VertexElement>& out, uint32_t* stride) {
    out.clear();
    uint32_t texCount = (fvf >> kFvfTexCountShift) & 0xF;
    uint32_t known = kFvfXyz | kFvfXyzRhw | kFvfNormal | kFvfDiffuse | kFvfSpecular | (0xFu << kFvfTexCountShift);
    if ((fvf & ~known) || ((fvf & kFvfXyz) && (fvf & kFvfXyzRhw)) || texCount > 8) return false;
    uint16_t at = 0;
    auto add = [&](DeclType t, DeclUsage u, uint8_t index, uint16_t bytes) {
        out.push_back({0, at, static_cast<uint8_t>(t), 0, static_cast<uint8_t>(u), index});
        at = static_cast<uint16_t>(at + bytes);
    };
    if (fvf & kFvfXyz) add(DeclType::Float3, DeclUsage::Position, 0, 12);
    if (fvf & kFvfXyzRhw) add(DeclType::Float4, DeclUsage::PositionT, 0, 16);
    if (fvf & kFvfNormal) add(DeclType::Float3, DeclUsage::Normal, 0, 12);
    if (fvf & kFvfDiffuse) add(DeclType::Color, DeclUsage::Color, 0, 4);
    if (fvf & kFvfSpecular) add(DeclType::Color, DeclUsage::Color, 1, 4);
    for (uint32_t i = 0; i < texCount; ++i) add(DeclType::Float2, DeclUsage::TexCoord, static_cast<uint8_t>(i), 8);
    out.push_back(kDeclEnd);
    if (stride) *stride = at;
    return true;
}

// Four triangles need 12 vertices as a list but 6 as a strip or fan. Zero is handled first, since
// n + 2 would otherwise ask for two vertices with nothing to draw.
uint32_t VertexCountFor(Primitive type, uint32_t n) {
    if (n == 0) return 0;
    switch (type) {
    case Primitive::PointList: return n;
    case Primitive::LineList: return n * 2;
    case Primitive::LineStrip: return n + 1;
    case Primitive::TriangleList: return n * 3;
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan: return n + 2;
    }
    return 0;
}

}  // namespace gfx
