/*
 * Draws the sample effect textures pixel by pixel and builds the effect entries and sets that show
 * them. A picture function fills a Picture, Own turns it into DDS bytes and hangs them on an entry
 * as texture callbacks, and SwordImage builds a model from the kit cube instead. The sets first go
 * through PlainSet, which lays down every number as a plain spot, and then overwrite chosen
 * numbers. That order matters, because the later steps address entries by number and replace what
 * is there.
 */
#include "tools/kit/PooledEffectArt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "tools/kit/DdsWriter.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/ModelWriter.h"

namespace kit {

namespace {

constexpr float kPi = 3.14159265f;

// Channels run from 0 to 1 and are clamped before scaling, so an overshoot cannot spill into the
// neighbouring byte. Rounding is to nearest: 0.5 gives 127.5 and is stored as 128.
uint32_t Argb(float a, float r, float g, float b) {
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The shift picks the channel: 16 red, 8 green, 0 blue. It undoes Argb, so the green of
// 0xFFFFD27A, 210, comes back as about 0.82.
float Channel(uint32_t argb, int shift) { return float((argb >> shift) & 0xFFu) / 255.0f; }

// Maps a pixel's centre, not its corner, to -1..1 so that pictures are symmetric. At width 32, x 0
// gives -0.969 and x 31 gives 0.969. Positive dy is towards the last row.
void Centred(uint32_t x, uint32_t y, uint32_t w, uint32_t h, float* dx, float* dy) {
    *dx = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f;
    *dy = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
}

// A step that shows one cell of an atlas; u and v are the cell's corner in texels, as the callers'
// multiples of the cell size show.
EffectStep Cell(int32_t duration, float u, float v, float w, float h, uint32_t flags = 0) {
    EffectStep s = EffectSetBuilder::Step(duration, w, h, flags);
    s.u = u;
    s.v = v;
    return s;
}

// Entry n: one sprite of its own part, endless unless given a length.
EffectSpriteDef& Own(EffectSetBuilder& b, int32_t n, std::vector<EffectStep> steps, std::vector<Picture> pictures,
                     int32_t length = 0) {
    // The entry may already hold a shared part or a model, so everything that decides its look is
    // reset before the new sprite goes in. Only the facing is carried over, into the sprite.
    EffectEntry& e = b.Entry(n);
    e.kind = 0;
    e.part = -1;
    e.models.clear();
    e.sprites.clear();
    EffectSpriteDef d;
    d.facing = e.facing;
    d.length = length;
    d.layer = 10;
    d.blend = 1;
    d.steps = std::move(steps);
    e.sprites.push_back(std::move(d));
    EffectPartSource& src = b.Source(n);
    // Clears the old source first, since the extra textures below are appended and would otherwise
    // pile up behind earlier ones.
    src = EffectPartSource{};
    if (!pictures.empty()) {
        const Bytes first = pictures[0].ToDds();
        // The bytes are captured by value, so the callback outlives the pictures. It ignores its
        // argument and hands out the same texture each time. Picture 0 becomes the main texture
        // and the rest follow in order as the further ones.
        src.texture = [first](int32_t) { return first; };
        for (size_t i = 1; i < pictures.size(); ++i) {
            const Bytes more = pictures[i].ToDds();
            src.moreTextures.push_back([more](int32_t) { return more; });
        }
    }
    // The reference points into the entry's sprite vector and is good only until that vector
    // changes.
    return e.sprites.back();
}

// An endless step: a loop of one step back to itself, counted for ever.
EffectStep Endless(float w, float h) { return EffectSetBuilder::Step(60, w, h, EffectStepFlag::Loop, 0, 0); }

// Scales about the origin, then lifts by dy, so dy is in final units: with sy 8 and dy 5, a y of
// 0.5 ends at 9. Factors must be positive, or the box's minimum and maximum would swap.
void ScaleMesh(NxbMesh& m, float sx, float sy, float sz, float dy) {
    for (NxbPrimitive& p : m.primitives)
        for (size_t at = 0; at + 12 <= p.vertices.size(); at += p.stride) {
            // Vertices are raw bytes with the position in the first 12 of each stride, hence the
            // copies in and out. The rest of the vertex is left as it was.
            float xyz[3];
            std::memcpy(xyz, &p.vertices[at], sizeof xyz);
            xyz[0] *= sx, xyz[1] = xyz[1] * sy + dy, xyz[2] *= sz;
            std::memcpy(&p.vertices[at], xyz, sizeof xyz);
        }
    // A radius has no axes, so it takes the largest factor.
    m.bounds.radius *= std::max({sx, sy, sz});
    const float s[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i) {
        m.bounds.boxMin[size_t(i)] = m.bounds.boxMin[size_t(i)] * s[i] + (i == 1 ? dy : 0.0f);
        m.bounds.boxMax[size_t(i)] = m.bounds.boxMax[size_t(i)] * s[i] + (i == 1 ? dy : 0.0f);
    }
}

// Entries 0..last plain 2D spots, the given ones left for the caller.
EffectSetBuilder PlainSet(int32_t last, uint32_t argb) {
    EffectSetBuilder b;
    int32_t first = -1;
    for (int32_t i = 0; i <= last; ++i) {
        // Only the first pass makes a textured part; later entries share it. The loop counts on
        // the builder numbering entries from 0 in step with i. The sets below replace only later
        // numbers, so entry 0 keeps the part the others lean on.
        if (first >= 0) {
            b.AddEntry(0);
            b.SharePart(i, first);
            continue;
        }
        first = b.AddPlain2D("", 20, 24.0f, 24.0f);
        b.Source(first).texture = [argb](int32_t) { return EffectSpotTexture(24, 24, argb); };
    }
    return b;
}

}  // namespace

Picture GlintPicture(uint32_t size) {
    Picture p(size, size, 0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float dx, dy;
            Centred(x, y, size, size, &dx, &dy);
            const float r = std::sqrt(dx * dx + dy * dy);
            // Two crossed bars, each gone at 1/8 from its axis and fading towards its tips: at dx
            // 0.5, dy 0 the alpha is 0.5. The shape lives in alpha alone.
            const float cross = std::clamp(1.0f - std::fabs(dx) * 8.0f, 0.0f, 1.0f) * (1.0f - std::fabs(dy)) +
                                std::clamp(1.0f - std::fabs(dy) * 8.0f, 0.0f, 1.0f) * (1.0f - std::fabs(dx));
            // The round core ends at radius 0.4. Near the middle bars and core add up to more than
            // 1, hence the clamp on the sum.
            const float core = std::clamp(1.0f - r * 2.5f, 0.0f, 1.0f);
            p.argb[size_t(y) * size + x] = Argb(std::clamp(cross + core, 0.0f, 1.0f), 1.0f, 1.0f, 1.0f);
        }
    return p;
}

Picture SoftGlintPicture(uint32_t size) {
    Picture p(size, size, 0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float dx, dy;
            Centred(x, y, size, size, &dx, &dy);
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
            // Squaring softens the falloff: halfway out alpha is 0.25 instead of 0.5. From radius
            // 1 on, so in the corners, it is 0.
            p.argb[size_t(y) * size + x] = Argb(a * a, 1.0f, 1.0f, 1.0f);
        }
    return p;
}

Picture LampLightPicture(uint32_t size) {
    Picture p(size, size, 0);
    const float r0 = Channel(kLampLight, 16), g0 = Channel(kLampLight, 8), b0 = Channel(kLampLight, 0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float dx, dy;
            Centred(x, y, size, size, &dx, &dy);
            const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            // The colour is the same in every pixel, even the clear ones; only alpha falls off,
            // linearly from a half at the centre.
            p.argb[size_t(y) * size + x] = Argb(0.5f * a, r0, g0, b0);
        }
    return p;
}

Picture RibbonPicture(uint32_t w, uint32_t h) {
    Picture p(w, h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
            const float across = std::sin(v * kPi);
            // Alpha along the ribbon climbs from about a half at the left end to full at the
            // right, so the picture has a direction and cannot be mirrored freely.
            const float along = 0.5f + 0.5f * u;
            p.argb[size_t(y) * w + x] = Argb(across * along, 1.0f, 1.0f, 1.0f);
        }
    return p;
}

Picture FlakePicture(uint32_t size, uint32_t argb) {
    Picture p(size, size, 0);
    const float r0 = Channel(argb, 16), g0 = Channel(argb, 8), b0 = Channel(argb, 0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float dx, dy;
            Centred(x, y, size, size, &dx, &dy);
            // A drop pointing up: wider below.
            const float r = std::sqrt(dx * dx * (1.6f - dy * 0.6f) + dy * dy);
            // The weight on dx runs from 2.2 at the top to 1 at the bottom and never goes
            // negative. At dy -0.5 the edge lies at dx 0.63, at dy 0.5 at 0.76.
            const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
            // Inside radius 0.5 the given colour blends towards white, reaching it at the centre.
            const float heart = std::clamp(1.0f - r * 2.0f, 0.0f, 1.0f);
            p.argb[size_t(y) * size + x] =
                Argb(a, r0 + (1.0f - r0) * heart, g0 + (1.0f - g0) * heart, b0 + (1.0f - b0) * heart);
        }
    return p;
}

Picture FireAtlasPicture(uint32_t size) {
    Picture p(size * 4, size * 2, 0);
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t f = 0; f < 4; ++f)
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x) {
                    float dx, dy;
                    Centred(x, y, size, size, &dx, &dy);
                    // The sway shifts the flame sideways by at most 0.15, with a phase that
                    // changes by frame and by height, so each frame bends differently. At size 32
                    // a cell's side edges still lie past radius 1 (0.82 * 1.34 is 1.1), so frames
                    // do not bleed sideways into each other.
                    const float wob = 0.15f * std::sin(float(f) * 1.7f + dy * 5.0f);
                    const float r = std::sqrt((dx + wob) * (dx + wob) * 1.8f + dy * dy);
                    const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
                    const float heart = std::clamp(1.0f - r * 1.8f, 0.0f, 1.0f);
                    // Row 1 burns bluer, the boss's darker fire.
                    const float g = row == 0 ? 0.45f + 0.5f * heart : 0.2f + 0.4f * heart;
                    const float b = row == 0 ? 0.1f + 0.6f * heart : 0.5f + 0.5f * heart;
                    // The atlas is four cells wide, so a line is size * 4 texels. At size 32, row
                    // 1, frame 2, x 3, y 4 lands at 36 * 128 + 64 + 3 = 4675.
                    p.argb[size_t(row * size + y) * size * 4 + f * size + x] = Argb(a, 1.0f, g, b);
                }
    return p;
}

Picture WaterAtlasPicture(uint32_t size) {
    Picture p(size * 4, size, 0);
    for (uint32_t f = 0; f < 4; ++f)
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
                // Three whole waves fit across a cell, so its left and right sides join. Each
                // frame moves the wave a quarter cycle, so going from frame 3 back to 0 is the
                // same step as the others.
                const float wave = 0.5f + 0.5f * std::sin((u * 3.0f + float(f) * 0.25f) * 2.0f * kPi + v * 4.0f);
                const float edge = std::sin(v * kPi);
                p.argb[size_t(y) * size * 4 + f * size + x] =
                    Argb(edge * (0.5f + 0.5f * wave), 0.4f + 0.5f * wave, 0.7f + 0.3f * wave, 1.0f);
            }
    return p;
}

Bytes SwordImage() {
    const NxbModel cube = CubeModel();
    NxbModel m;
    const uint32_t colours[2] = {0xFFC8D0FFu, 0xFF604030u};
    for (int part = 0; part < 2; ++part) {
        NxbMesh mesh = cube.meshes[0];
        mesh.name = part == 0 ? "blade" : "hilt";
        if (part == 0) ScaleMesh(mesh, 0.4f, 8.0f, 0.15f, 5.0f);
        else ScaleMesh(mesh, 2.0f, 0.5f, 0.5f, 0.5f);
        // Mesh, material and texture share the index part. Each mesh has a range of one material,
        // and its primitives pick number 0 within that range.
        mesh.firstMaterial = part;
        mesh.materialCount = 1;
        for (NxbPrimitive& pr : mesh.primitives) pr.material = 0;
        m.meshes.push_back(mesh);
        NxbMaterial mat = cube.materials[0];
        mat.textures = {part, -1, -1, -1};
        m.materials.push_back(mat);
        DdsDesc desc;
        desc.width = desc.height = 4;
        const std::vector<uint32_t> texels(16, colours[part]);
        m.textures.push_back(WriteDds(desc, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4));
    }
    return WriteNxb(m);
}

// Adds no entries, only overwrites these numbers, so it has to run after whatever fills them.
void AddPooledCommonEntries(EffectSetBuilder& b) {
    Own(b, 37, {Endless(32, 32)}, {GlintPicture(32)});
    Own(b, 57, {Endless(32, 32)}, {GlintPicture(32)});
    Own(b, 38, {Endless(32, 32)}, {SoftGlintPicture(32)});
    Own(b, 52, {Endless(64, 16)}, {RibbonPicture(64, 16)});
    Own(b, 83, {Endless(64, 16)}, {RibbonPicture(64, 16)});
}

// The number depends on how many entries the builder already holds, so callers should use the
// returned one.
int32_t AddShipLampEntry(EffectSetBuilder& b) {
    const int32_t n = b.AddEntry(0);
    Own(b, n, {Endless(64, 64)}, {LampLightPicture(64)});
    return n;
}

void AddWaterEntry(EffectSetBuilder& b, int32_t n) {
    std::vector<EffectStep> steps;
    // Four cells at u 0, 64, 128 and 192, matching the 64-texel cells of the atlas below; one
    // round lasts 20 duration units.
    for (int f = 0; f < 4; ++f) steps.push_back(Cell(5, float(f * 64), 0, 64, 64));
    Own(b, n, std::move(steps), {WaterAtlasPicture(64)});
}

EffectSetBuilder SampleDnightSet() {
    EffectSetBuilder b = PlainSet(28, 0xFFFF8040u);
    // The fire flakes, the thrown spiral and the sword rays.
    Own(b, 1, {Endless(32, 32)}, {FlakePicture(32, 0xFFFF8020u)});
    Own(b, 10, {Endless(32, 32)}, {FlakePicture(32, 0xFFFF4020u)});
    Own(b, 2, {Endless(32, 8)}, {RibbonPicture(32, 8)});
    // The gathering fire: two animations of four frames (the first row,
    // then the second), texture 0 the atlas, texture 1 the glow.
    {
        std::vector<EffectStep> steps;
        // The End flag on each row's fourth frame splits the eight steps into two animations,
        // steps 0..3 and 4..7.
        for (int row = 0; row < 2; ++row)
            for (int f = 0; f < 4; ++f)
                steps.push_back(Cell(3, float(f * 32), float(row * 32), 32, 32, f == 3 ? EffectStepFlag::End : 0u));
        Own(b, 11, std::move(steps), {FireAtlasPicture(32), SoftGlintPicture(32)});
    }
    // The boss's special-move backdrop.
    Own(b, 27, {Endless(64, 64)}, {SoftGlintPicture(64)});
    // The swords (18..21 the special move's, 28 the boss's) and the pillar.
    const int32_t sword = b.AddModelImage(SwordImage());
    for (int32_t n : {18, 19, 20, 21, 28}) {
        EffectEntry& e = b.Entry(n);
        // Wipes the plain spot before AddModel; done afterwards it would wipe the model too. All
        // five entries use the one sword image.
        e = EffectEntry{};
        e.kind = 1;
        EffectModelDef& d = b.AddModel(n, "");
        // Entry 28 has length 0 and loops, while the others stop at 60.
        d.length = n == 28 ? 0 : 60;
        d.endMode = n == 28 ? EffectEndMode::Loop : EffectEndMode::Stop;
        d.modelImage = sword;
        // Must match the two meshes SwordImage writes.
        d.partCount = 2;
        b.Source(n) = EffectPartSource{};
    }
    {
        EffectEntry& e = b.Entry(26);
        e = EffectEntry{};
        e.kind = 1;
        EffectModelDef& d = b.AddModel(26, "");
        d.length = 90;
        d.endMode = EffectEndMode::Stop;
        d.modelImage = b.AddModelImage(EffectSetBuilder::CubeImage(4.0f, 0xFFFF6020u));
        b.Source(26) = EffectPartSource{};
    }
    return b;
}

EffectSetBuilder SampleAssassinSet() {
    EffectSetBuilder b = PlainSet(13, 0xFFE0A0FFu);
    Own(b, 1, {Endless(64, 16)}, {RibbonPicture(64, 16)});
    return b;
}

EffectSetBuilder SampleSouryoSet() {
    EffectSetBuilder b = PlainSet(19, 0xFFA0E0FFu);
    AddWaterEntry(b, 18);
    return b;
}

}  // namespace kit
