#include "tools/kit/StrikeEffectArt.h"

#include <algorithm>
#include <cmath>


#include "tools/kit/AcbWriter.h"
#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"

namespace kit {

namespace {

// The block's texture: red rises toward the middle of a face (the palette's
// look-up runs from its edge colour to its white heart) and alpha falls off
// softly to nothing at the face's rim, so the block shows as a glowing band
// with no hard edge.
Picture StrikeGlowPicture() {
    constexpr uint32_t kSize = 32;
    Picture p(kSize, kSize, 0);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const float dx = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
            const float d = std::min(1.0f, std::sqrt(dx * dx * 0.35f + dy * dy));
            const float heart = 1.0f - d, alpha = heart * heart * (3.0f - 2.0f * heart);
            p.argb[size_t(y) * kSize + x] = uint32_t(std::lround(alpha * 255.0f)) << 24 |
                                            uint32_t(std::lround(heart * 255.0f)) << 16;
        }
    return p;
}

// A box of the half sizes skinned whole to the root bone of the two-bone
// skeleton (so the block stays whole while the tip bone moves), white
// vertices, the glow texture on each face, drawn adding its light.
Bytes StrikeBlock() {
    using gfx::DeclType;
    using gfx::DeclUsage;
    NxbPrimitive p;
    p.textured = 1;
    p.material = 0;
    p.stride = 44;
    p.elements = {Element(0, DeclType::Float3, DeclUsage::Position),
                  Element(12, DeclType::Float1, DeclUsage::BlendWeight),
                  Element(16, DeclType::UByte4, DeclUsage::BlendIndices),
                  Element(20, DeclType::Float3, DeclUsage::Normal), Element(32, DeclType::Color, DeclUsage::Color),
                  Element(36, DeclType::Float2, DeclUsage::TexCoord)};
    const float h[3] = {kStrikeHalfWidth, kStrikeHalfHeight, kStrikeHalfDepth};
    const int axes[6][2] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
    for (int f = 0; f < 6; ++f) {
        const int a = axes[f][0], u = (a + 1) % 3, v = (a + 2) % 3;
        const float sign = float(axes[f][1]);
        for (int k = 0; k < 4; ++k) {
            float pos[3], n[3] = {0, 0, 0};
            pos[a] = h[a] * sign;
            pos[u] = (k & 1) ? h[u] : -h[u];
            pos[v] = (k & 2) ? h[v] : -h[v];
            n[a] = sign;
            PutF32(p.vertices, pos[0]);
            PutF32(p.vertices, pos[1]);
            PutF32(p.vertices, pos[2]);
            PutF32(p.vertices, 1.0f);
            for (int i = 0; i < 4; ++i) PutU8(p.vertices, 0);
            for (float c : n) PutF32(p.vertices, c);
            PutU32(p.vertices, 0xFFFFFFFFu);
            PutF32(p.vertices, (k & 1) ? 1.0f : 0.0f);
            PutF32(p.vertices, (k & 2) ? 1.0f : 0.0f);
        }
        const uint16_t b = static_cast<uint16_t>(4 * f);
        for (uint16_t i : {0, 1, 2, 2, 1, 3}) p.indices.push_back(static_cast<uint16_t>(b + i));
    }
    p.draws = {{4, 36, 0}};
    NxbMesh mesh;
    mesh.name = "strike_block";
    mesh.materialCount = 1;
    mesh.kntc = BarSkeleton();
    mesh.bounds.radius = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    mesh.bounds.boxMin = {-h[0], -h[1], -h[2]};
    mesh.bounds.boxMax = {h[0], h[1], h[2]};
    mesh.bounds.influences = 2;
    mesh.bounds.palette = 0;
    mesh.primitives = {p};
    NxbMaterial mat;
    mat.textures[0] = 0;
    mat.blend = 1;  // add
    NxbModel m;
    m.meshes = {mesh};
    m.materials = {mat};
    m.textures = {StrikeGlowPicture().ToDds()};
    return WriteNxb(m);
}

}  // namespace

Picture StrikePalettePicture() {
    Picture p(32, 256, 0xFF606060u);
    for (uint32_t x = 0; x < 32; ++x) {
        // From the strike's colour at u 0 to white at u 1, growing brighter.
        const float t = float(x) / 31.0f;
        uint32_t c = uint32_t(std::lround((0.45f + 0.55f * t) * float(kStrikeColour >> 24))) << 24;
        for (int s = 0; s < 24; s += 8) {
            const float v = float((kStrikeColour >> s) & 255u);
            c |= uint32_t(std::lround(v + (255.0f - v) * t * t)) << s;
        }
        for (uint32_t y = 0; y < 16; ++y) p.argb[size_t(y) * 32 + x] = c;
    }
    return p;
}

void AddStrikeEntry(EffectSetBuilder& b) {
    const int32_t n = b.AddEntry(1);
    EffectModelDef& d = b.AddModel(n);
    d.modelImage = b.AddModelImage(StrikeBlock());
    d.length = kStrikeLength;
    d.layer = 10;
    d.fadeOut = 6;
    d.flags = EffectDefFlag::MaskAll;
    d.endMode = EffectEndMode::Loop;
    d.offset[0] = kStrikeForward;
    d.offset[1] = kStrikeHeight;
    d.motion = 0;
    d.extraObject = 0;  // the part's first palette
    EffectModelMotion record;
    record.motionFile = b.AddMotionImage(BendMotion());
    record.collisionImage[0] = b.AddCollisionImage(WriteAcb({{"root", 0, kStrikeAttackRadius, 0, 0, 0}}));
    record.collisionImage[1] = b.AddCollisionImage(WriteAcb({{"root", 0, kStrikeBodyRadius, 0, 0, 0}}));
    d.motionTable = {record};
    // What the set files carry for it: the bar skeleton's rest pose (the tip
    // one unit above the root) and the bend's 30 frames.
    d.bones = BoneWorlds({{-1, {0.0f, 0.0f, 0.0f}}, {0, {0.0f, 1.0f, 0.0f}}});
    d.motionFrames = {30.0f};
    const Bytes palette = StrikePalettePicture().ToDds();
    b.Source(n).palettes = {[palette](int32_t) { return palette; }};
}

}  // namespace kit
