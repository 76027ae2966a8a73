/*
 * Collects particle looks, shapes, motions, groups and UV animation texts, and writes them as a
 * blob of up to three members: the record table, a texture and a nested blob of texts. Groups
 * refer to the other records by the index that the Add methods return, and only BuildTable turns
 * these into byte offsets, so records may be added and groups replaced in any order before Build.
 * The faults argument bends chosen fields to yield deliberately malformed packs. The rest paints
 * the textures in code and assembles a sample pack, whose texture cells, UV rectangles and
 * flip-book text must agree.
 */
#include "tools/kit/ParticlePackWriter.h"

#include <algorithm>
#include <cmath>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"

namespace kit {

namespace {

// Bytes per record as the writers below emit them; a group is 8 of flags, 15 words of 4 and a
// closing zero word. BuildTable computes all offsets from these before writing, so a field added
// to a record must be added here, or the later offsets point into the wrong place.
constexpr uint32_t kGroupSize = 72, kLookSize = 152, kShapeSize = 48, kMotionSize = 152;

// Low half first, so the 64-bit flags are little-endian as a whole when PutU32 is.
void PutU64(Bytes& out, uint64_t v) {
    PutU32(out, static_cast<uint32_t>(v));
    PutU32(out, static_cast<uint32_t>(v >> 32));
}
void PutFloats(Bytes& out, const float* f, int n) {
    for (int i = 0; i < n; ++i) PutF32(out, f[i]);
}

void WriteLook(Bytes& out, const ParticleLook& l) {
    PutU64(out, l.flags);
    PutU32(out, l.rotPeriodMax), PutU32(out, l.rotPeriodMin);
    PutF32(out, l.angleMax), PutF32(out, l.angleMin);
    PutF32(out, l.speedMax), PutF32(out, l.speedMin);
    PutF32(out, l.accelMax), PutF32(out, l.accelMin);
    PutF32(out, l.damping);
    PutU32(out, l.colourPeriodMax), PutU32(out, l.colourPeriodMin);
    PutU32(out, l.startColour), PutU32(out, l.endColour), PutU32(out, l.midColour);
    PutF32(out, l.midColourPos);
    PutU32(out, l.sizePeriodMax), PutU32(out, l.sizePeriodMin);
    PutFloats(out, l.startSizeMax, 2), PutFloats(out, l.startSizeMin, 2);
    PutFloats(out, l.endSizeMax, 2), PutFloats(out, l.endSizeMin, 2);
    PutFloats(out, l.midSizeMax, 2), PutFloats(out, l.midSizeMin, 2);
    PutF32(out, l.midSizePos);
    PutU32(out, static_cast<uint32_t>(l.uvAnim));
    PutFloats(out, l.uv, 4);
    PutU32(out, 0);  // the animation slot, filled by nobody
}

void WriteShape(Bytes& out, const ParticleShape& s) {
    PutU64(out, s.flags);
    PutF32(out, s.radius), PutF32(out, s.jitter), PutF32(out, s.angleOffset);
    PutFloats(out, s.boxMin, 3), PutFloats(out, s.boxMax, 3);
    PutF32(out, s.bounce);
}

void WriteMotion(Bytes& out, const ParticleMotion& m) {
    PutU64(out, m.flags);
    PutFloats(out, m.velocityMax, 3), PutFloats(out, m.velocityMin, 3);
    PutFloats(out, m.anglesMax, 2), PutFloats(out, m.anglesMin, 2);
    PutF32(out, m.dirSpeedMax), PutF32(out, m.dirSpeedMin);
    PutF32(out, m.dirJitter), PutF32(out, m.dirOffset);
    PutFloats(out, m.accelMax, 3), PutFloats(out, m.accelMin, 3);
    PutF32(out, m.damping);
    PutFloats(out, m.radiusStart, 3), PutFloats(out, m.radiusEnd, 3);
    PutFloats(out, m.orbitSpeedStart, 3), PutFloats(out, m.orbitSpeedEnd, 3);
    PutFloats(out, m.orbitAngles, 3);
}

}  // namespace

// The index returned is what a group's look field takes. Equal records are not merged, and indices
// stay valid because nothing here removes a record.
int32_t ParticlePackWriter::AddLook(const ParticleLook& look) {
    looks_.push_back(look);
    return static_cast<int32_t>(looks_.size() - 1);
}
int32_t ParticlePackWriter::AddShape(const ParticleShape& shape) {
    shapes_.push_back(shape);
    return static_cast<int32_t>(shapes_.size() - 1);
}
int32_t ParticlePackWriter::AddMotion(const ParticleMotion& motion) {
    motions_.push_back(motion);
    return static_cast<int32_t>(motions_.size() - 1);
}
int32_t ParticlePackWriter::AddGroup(const ParticleGroup& group) {
    groups_.push_back(group);
    return static_cast<int32_t>(groups_.size() - 1);
}
int32_t ParticlePackWriter::AddUVAnimation(const std::string& text) {
    anims_.push_back(text);
    return static_cast<int32_t>(anims_.size() - 1);
}

Bytes ParticlePackWriter::BuildTable(const ParticlePackFaults& faults) const {
    const uint32_t n = static_cast<uint32_t>(groups_.size());
    // Sections follow each other without gaps: a 16-byte header, groups, looks, shapes, motions.
    // With 2 groups and 3 looks, looks start at 16 + 144 = 160 and shapes at 160 + 456 = 616. The
    // write loops at the end must keep this order.
    const uint32_t lookBase = 16 + kGroupSize * n;
    const uint32_t shapeBase = lookBase + kLookSize * static_cast<uint32_t>(looks_.size());
    const uint32_t motionBase = shapeBase + kShapeSize * static_cast<uint32_t>(shapes_.size());
    const uint32_t end = motionBase + kMotionSize * static_cast<uint32_t>(motions_.size());
    // Forces an index into the list: with 3 records, -1 becomes 0 and 9 becomes 2. An empty list
    // gives 0, and the offset is then the start of that empty section. The 64-bit type keeps the
    // comparison signed.
    const auto clampIndex = [](int32_t i, size_t count) {
        return static_cast<uint32_t>(std::clamp<int64_t>(i, 0, count ? int64_t(count) - 1 : 0));
    };
    Bytes out;
    PutU32(out, faults.magic);
    PutU32(out, faults.version);
    // Only the stored count takes extraCount; the layout and the loop go on using n, so the header
    // can disagree with the records present.
    PutU32(out, static_cast<uint32_t>(static_cast<int64_t>(n) + faults.extraCount));
    PutU32(out, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const ParticleGroup& g = groups_[i];
        const int32_t gi = static_cast<int32_t>(i);
        PutU64(out, g.flags);
        PutU32(out, g.countMax), PutU32(out, g.countMin);
        PutU32(out, g.lifeMax), PutU32(out, g.lifeMin);
        PutU32(out, g.delayMax), PutU32(out, g.delayMin);
        PutU32(out, g.birthDelay), PutU32(out, g.intervalPeriod), PutU32(out, g.deathDelay);
        uint32_t look = lookBase + kLookSize * clampIndex(g.look, looks_.size());
        uint32_t shape = shapeBase + kShapeSize * clampIndex(g.shape, shapes_.size());
        uint32_t motion = motionBase + kMotionSize * clampIndex(g.motion, motions_.size());
        // Starts the look 76 bytes before the end of the table, so half of its 152 bytes lie
        // outside. Each of these faults hits the one group whose index it equals.
        if (faults.lookPastEnd == gi) look = end - kLookSize / 2;
        if (faults.shapeZero == gi) shape = 0;
        if (faults.motionHuge == gi) motion = 0xFFFFFF00u;
        PutU32(out, look), PutU32(out, shape), PutU32(out, motion);
        // A negative child index means no child and is stored as offset 0.
        const auto child = [&](int32_t c) { return c >= 0 ? GroupOffset(static_cast<uint32_t>(c)) : 0u; };
        uint32_t birth = child(g.birth), death = child(g.death);
        // Four bytes into group 0's record, so the offset is inside the group section but not on a
        // record's start. The next fault uses index n, one past the last group.
        if (faults.childMisaligned == gi) birth = GroupOffset(0) + 4;
        if (faults.childPastCount == gi) death = GroupOffset(n);
        PutU32(out, birth), PutU32(out, child(g.interval)), PutU32(out, death);
        // Closes the record: 8 + 9 x 4 + 3 x 4 + 3 x 4 = 68 bytes so far, and this word makes 72.
        PutU32(out, 0);
    }
    for (const ParticleLook& l : looks_) WriteLook(out, l);
    for (const ParticleShape& s : shapes_) WriteShape(out, s);
    for (const ParticleMotion& m : motions_) WriteMotion(out, m);
    // Cuts this many bytes off the end after everything is written, so the header and offsets
    // still describe the full table. Zero cuts nothing; a cut as long as the table or longer
    // leaves it empty.
    if (faults.truncateTable) out.resize(out.size() > faults.truncateTable ? out.size() - faults.truncateTable : 0);
    return out;
}

Bytes ParticlePackWriter::Build(const ParticlePackFaults& faults) const {
    // The order of members is part of the format, and a smaller faults.members drops them from the
    // end. The table goes in whatever the number is.
    std::vector<Bytes> members;
    members.push_back(BuildTable(faults));
    // A pack without a texture of its own gets the plain dot, so the second member is still
    // filled.
    if (faults.members >= 2) members.push_back(texture_.empty() ? ParticleDotDds() : texture_);
    if (faults.members >= 3) {
        std::vector<Bytes> texts;
        // Only the characters are copied, with no terminating zero.
        for (const std::string& t : anims_) texts.emplace_back(t.begin(), t.end());
        members.push_back(MakeBlob(texts));
    }
    return MakeBlob(members);
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

namespace {

// White texels whose alpha is the shape at (x, y) in a cell of size s.
using Shape = float (*)(float x, float y);

// Opaque at the centre, falling in a straight line to nothing at distance 1; the corners of the
// cell, farther out than 1, are clamped to 0.
float SoftDot(float x, float y) {
    const float d = std::sqrt(x * x + y * y);
    return std::clamp(1.0f - d, 0.0f, 1.0f);
}
float Star(float x, float y) {
    const float d = std::sqrt(x * x + y * y);
    const float a = std::atan2(y, x);
    // The absolute cosine of 2.5 times the angle peaks every 72 degrees, which gives five arms.
    // The eighth power narrows them: the outline reaches 1.0 at a tip and 0.35 between tips.
    const float arm = 0.35f + 0.65f * std::pow(std::fabs(std::cos(2.5f * a)), 8.0f);
    // The factor 4 makes a soft edge a quarter unit wide: solid up to arm - 0.25, clear from arm
    // outwards.
    return std::clamp((arm - d) * 4.0f, 0.0f, 1.0f);
}
float Ring(float x, float y) {
    const float d = std::sqrt(x * x + y * y);
    // Brightest at radius 0.7 and gone 1/8 to either side, so the band runs from 0.575 to 0.825.
    return std::clamp(1.0f - std::fabs(d - 0.7f) * 8.0f, 0.0f, 1.0f);
}

// Fills one square cell by sampling the shape at texel centres, mapped to -1..1 across the cell.
// It overwrites rather than blends and checks no bounds, so x0 + size and y0 + size must stay
// inside the texture.
void Paint(std::vector<uint8_t>& texels, uint32_t width, uint32_t x0, uint32_t y0, uint32_t size, Shape shape,
           float scale) {
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // Dividing by scale shrinks the shape: at 0.4 the cell spans -2.5..2.5, so a dot of
            // radius 1 fills 40 percent of the half width.
            const float fx = ((static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f) / scale;
            const float fy = ((static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f) / scale;
            const float a = shape(fx, fy);
            uint8_t* p = &texels[(size_t(y0 + y) * width + x0 + x) * 4];
            p[0] = p[1] = p[2] = 0xFF;  // B, G, R
            // The shapes clamp to 0..1, so rounding by adding a half stays within 0..255.
            p[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
        }
}

}  // namespace

Bytes ParticleDotDds(uint32_t size) {
    std::vector<uint8_t> texels(size_t(size) * size * 4);
    Paint(texels, size, 0, 0, size, SoftDot, 1.0f);
    DdsDesc desc;
    desc.width = desc.height = size;
    return WriteDds(desc, texels.data(), texels.size());
}

Bytes ParticleAtlasDds() {
    constexpr uint32_t kSize = 1024;
    std::vector<uint8_t> texels(size_t(kSize) * kSize * 4, 0);
    // Colour is white even where alpha is 0, so texture filtering at a shape's edge does not mix
    // in black.
    for (size_t i = 0; i < texels.size(); i += 4) texels[i] = texels[i + 1] = texels[i + 2] = 0xFF;
    // Dot, star and ring take 256-texel cells along the top row. The CellUV calls of the sample
    // pack name these positions again and must move with them.
    Paint(texels, kSize, 0, 0, 256, SoftDot, 1.0f);
    Paint(texels, kSize, 256, 0, 256, Star, 1.0f);
    Paint(texels, kSize, 512, 0, 256, Ring, 1.0f);
    // Four flip-book frames of 128 texels at y = 256, with the dot growing through scales 0.4,
    // 0.6, 0.8 and 1.0.
    for (uint32_t k = 0; k < 4; ++k) Paint(texels, kSize, 128 * k, 256, 128, SoftDot, 0.4f + 0.2f * float(k));
    // A fully opaque white cell for the opaque looks.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) texels[(size_t(512 + y) * kSize + 768 + x) * 4 + 3] = 0xFF;
    DdsDesc desc;
    desc.width = desc.height = kSize;
    return WriteDds(desc, texels.data(), texels.size());
}

// The last four numbers of each row are the x, y, width and height, in texels, of the four growing
// dots painted in the atlas.
std::string ParticleFlipBookText() {
    return "flipbook\n"
           "4,0,256,128,128\n"
           "4,128,256,128,128\n"
           "4,256,256,128,128\n"
           "4,384,256,128,128\n";
}

// ---------------------------------------------------------------------------
// The sample pack
// ---------------------------------------------------------------------------

namespace {

constexpr float kTexel = 1.0f / 1024.0f;
// UV rectangles of the atlas cells.
void CellUV(ParticleLook& l, float x, float y, float size) {
    // Corners as fractions of the 1024-texel atlas. The far corner stops one texel short to keep
    // off the next cell: the star at x = 256 runs from 0.25 to 511/1024, about 0.499.
    l.uv[0] = x * kTexel, l.uv[1] = y * kTexel;
    l.uv[2] = (x + size - 1) * kTexel, l.uv[3] = (y + size - 1) * kTexel;
}

// The common starting look: the soft dot, shrinking to a fifth of its size while going from start
// to end colour. Largest and smallest sizes are equal, so size is not random. Callers change the
// cell, flags or end size afterwards.
ParticleLook BurstLook(uint32_t start, uint32_t end, float size, uint64_t blend = 0x8000) {
    ParticleLook l;
    l.flags = blend | 0x800;
    l.startColour = start;
    l.endColour = end;
    l.midColour = start;
    l.startSizeMax[0] = l.startSizeMax[1] = l.startSizeMin[0] = l.startSizeMin[1] = size;
    l.endSizeMax[0] = l.endSizeMax[1] = l.endSizeMin[0] = l.endSizeMin[1] = size * 0.2f;
    CellUV(l, 0, 0, 256);
    return l;
}

// The slowest particle gets 40 percent of the top speed. Gravity is negated into the y
// acceleration, so a positive value pulls down and a negative one makes particles rise, as the
// smoke and dust use it.
ParticleMotion Spray(float speed, float gravity) {
    ParticleMotion m;
    m.flags = 0x2 | 0x80000 | 0x40 | 0x800000;  // moving, directed, random unit, random speed
    m.dirSpeedMax = speed;
    m.dirSpeedMin = speed * 0.4f;
    m.accelMax[1] = m.accelMin[1] = -gravity;
    m.damping = 0.97f;
    return m;
}

}  // namespace

Bytes SampleParticlePack() {
    namespace sp = sample_particles;
    ParticlePackWriter w;
    w.SetTexture(ParticleAtlasDds());
    // The index goes into the flip-book look's uvAnim further down.
    const int32_t flip = w.AddUVAnimation(ParticleFlipBookText());

    const int32_t pointShape = w.AddShape({});
    ParticleShape sphere;
    sphere.flags = 0x2 | 0x20;
    sphere.radius = 0.2f;
    const int32_t sphereShape = w.AddShape(sphere);

    // 0 and the numbers nobody spawns: a plain spark.
    const int32_t sparkLook = w.AddLook(BurstLook(0xFFFFE080u, 0x00FF4000u, 0.08f));
    const int32_t sparkMotion = w.AddMotion(Spray(0.08f, 0.002f));
    ParticleGroup spark;
    spark.flags = 0x8;
    spark.countMax = 12, spark.countMin = 8;
    spark.lifeMax = 30, spark.lifeMin = 20;
    spark.look = sparkLook, spark.shape = pointShape, spark.motion = sparkMotion;
    // Every number gets the spark first, so that w.Group(n) below has a record to replace and any
    // number not replaced still shows something.
    for (int32_t i = 0; i < sp::kCount; ++i) w.AddGroup(spark);

    // 1..7: the sparks' bursts: one soft glow at the point of contact that
    // adds its light and fades, warm for the hit levels, cool for the guard
    // levels. They take the still cloud's group (one particle, its life, no
    // motion), so a burst draws the same random numbers whatever its look.
    const int32_t stillMotion = w.AddMotion({});
    {
        static constexpr uint32_t kGlowColours[sp::kSparkGlows] = {0xFFFFF080u, 0xFFFFB040u, 0xFFFF8020u, 0xFFFF4020u,
                                                                   0xFFFFD060u, 0xFF80FFFFu, 0xFF60A0FFu};
        for (int32_t k = 0; k < sp::kSparkGlows; ++k) {
            // The end colour is the start colour with alpha 0, so a glow fades without changing
            // hue. Sizes grow from 0.30 to 0.46 over the first five, and k % 5 starts again at
            // 0.30 for the two cool ones.
            ParticleLook l = BurstLook(kGlowColours[k], kGlowColours[k] & 0x00FFFFFFu, 0.3f + 0.04f * float(k % 5));
            l.flags &= ~uint64_t(0x800);
            ParticleGroup g = spark;
            g.countMax = g.countMin = 1;
            g.lifeMax = g.lifeMin = 60;
            g.look = w.AddLook(l), g.motion = stillMotion;
            w.Group(sp::kHitSparkFirst + k) = g;
        }
    }
    // 440..446: one record per blend kind, a still cloud of dots.
    static constexpr uint64_t kBlendBits[7] = {0x4000, 0x8000, 0xC000, 0x10000, 0x14000, 0x18000, 0x1C000};
    // The seven flags are the multiples 1 to 7 of 0x4000, one value each of a three-bit field.
    // Start and end colours are equal, so the records differ only in blend kind, apart from the
    // last one's cell.
    for (int k = 0; k < 7; ++k) {
        ParticleLook l = BurstLook(0xFFFF8040u, 0xFFFF8040u, 0.3f, kBlendBits[k]);
        l.flags &= ~uint64_t(0x800);
        // The last kind uses the atlas's opaque block instead of the soft dot.
        if (k == 6) CellUV(l, 768, 512, 64);
        ParticleGroup g = spark;
        g.countMax = g.countMin = 1;
        g.lifeMax = g.lifeMin = 60;
        g.look = w.AddLook(l), g.motion = stillMotion;
        w.Group(sp::kBlendFirst + k) = g;
    }
    // 8: a fountain that loops for ever (a soft blue spray).
    {
        ParticleGroup g = spark;
        g.flags = 0x8 | 0x10;
        g.countMax = g.countMin = 64;
        g.lifeMax = 40, g.lifeMin = 20;
        // Random delays up to 40, as long as the longest life, spread out the starts of the 64
        // particles.
        g.delayMax = 40, g.delayMin = 0;
        g.look = w.AddLook(BurstLook(0xFF80C0FFu, 0x004080FFu, 0.06f));
        ParticleMotion m = Spray(0.06f, 0.003f);
        // Adds a fixed upward speed to Spray's directed one; equal limits leave no randomness in
        // it.
        m.velocityMax[1] = m.velocityMin[1] = 0.05f;
        g.motion = w.AddMotion(m);
        w.Group(sp::kLooping) = g;
    }
    // 9 with its birth (10), interval (11) and death (12) children.
    {
        ParticleGroup g = spark;
        g.flags = 0x8 | 0x80 | 0x100 | 0x200;
        g.countMax = g.countMin = 4;
        g.lifeMax = g.lifeMin = 30;
        g.intervalPeriod = 10;
        // These are group numbers; BuildTable turns them into offsets. They must match the
        // w.Group(10), (11) and (12) assignments below.
        g.birth = 10, g.interval = 11, g.death = 12;
        w.Group(sp::kWithChildren) = g;
        // Copied from spark, not from g, so the children take over neither g's child links nor its
        // flags.
        ParticleGroup c = spark;
        c.look = w.AddLook(BurstLook(0xFF40FF40u, 0x0040FF40u, 0.05f));
        w.Group(10) = c;
        c.look = w.AddLook(BurstLook(0xFF4040FFu, 0x004040FFu, 0.05f));
        w.Group(11) = c;
        c.look = w.AddLook(BurstLook(0xFFFF4040u, 0x00FF4040u, 0.12f));
        // Set after groups 10 and 11 have been stored, so only the death burst has 24 particles.
        // Moving this up would change the other two as well.
        c.countMax = c.countMin = 24;
        w.Group(12) = c;
    }
    // 13: points.
    {
        ParticleGroup g = spark;
        g.countMax = g.countMin = 200;
        ParticleLook l = BurstLook(0xFFFFFFFFu, 0x00FFFFFFu, 1.0f);
        // Added on top of BurstLook's flags, which stay; the sphere shape then scatters the 200
        // points within its 0.2 radius setting.
        l.flags |= 0x2000000;
        g.look = w.AddLook(l);
        g.shape = sphereShape;
        w.Group(sp::kPoints) = g;
    }
    // 14: depth-written, drawn back to front.
    {
        ParticleGroup g = spark;
        g.countMax = g.countMin = 32;
        // Both colours are opaque white, so these particles do not fade; only their size changes.
        ParticleLook l = BurstLook(0xFFFFFFFFu, 0xFFFFFFFFu, 0.1f, 0x4000);
        l.flags |= 0x4 | 0x8;
        g.look = w.AddLook(l);
        g.shape = sphereShape;
        w.Group(sp::kDepthSorted) = g;
    }
    // 15: the flip-book.
    {
        ParticleGroup g = spark;
        g.countMax = g.countMin = 1;
        g.lifeMax = g.lifeMin = 64;
        ParticleLook l = BurstLook(0xFFFFFFFFu, 0xFFFFFFFFu, 0.4f, 0x4000);
        l.flags &= ~uint64_t(0x800);
        l.uvAnim = flip;
        // Only the first corner is set here; the second keeps the 255/1024 that BurstLook wrote
        // for the dot's cell.
        l.uv[0] = l.uv[1] = 0;
        g.look = w.AddLook(l);
        g.motion = stillMotion;
        w.Group(sp::kFlipBook) = g;
    }
    // 16: an orbit round a still centre.
    {
        ParticleGroup g = spark;
        g.countMax = g.countMin = 16;
        g.lifeMax = g.lifeMin = 120;
        // Built from an empty motion rather than from Spray, so no spray speed or gravity disturbs
        // the orbit. Start and end values are equal, which keeps radius and speed constant over
        // the 120 of life.
        ParticleMotion m;
        m.flags = 0x4000 | 0x20000000;
        m.radiusStart[0] = m.radiusEnd[0] = 0.5f;
        m.orbitSpeedStart[0] = m.orbitSpeedEnd[0] = 0.05f;
        g.motion = w.AddMotion(m);
        g.look = w.AddLook(BurstLook(0xFFFFFF00u, 0x80FF8000u, 0.06f));
        w.Group(sp::kOrbit) = g;
    }
    // The numbers the game spawns: dust (60), jumps (62), heat-up (97) and
    // the banners, each with a look of its own.
    static constexpr uint32_t kColours[] = {0xFFC0A080u, 0xFFE0D0B0u, 0xFFFF6020u, 0xFFFFFF80u,
                                            0xFF80FFFFu, 0xFFFF80FFu, 0xFF80FF80u, 0xFFFFC040u,
                                            0xFF4080FFu, 0xFFFF4040u, 0xFFFFFFFFu, 0xFFC080FFu};
    // Steps through kColours in parallel with kSpawned, so the colour table needs at least as many
    // entries as there are spawned numbers; it has twelve.
    int k = 0;
    for (int32_t n : sp::kSpawned) {
        ParticleGroup g = spark;
        // Dust uses the soft dot, another blend, fewer particles and a slow rising motion. The
        // other numbers get stars and keep the spark's motion, copied with the group.
        const bool dust = n == 60 || n == 62;
        ParticleLook l = BurstLook(kColours[k], kColours[k] & 0x00FFFFFFu, dust ? 0.15f : 0.1f,
                                   dust ? 0x4000 : 0x8000);
        if (!dust) CellUV(l, 256, 0, 256);  // stars for the banners
        g.look = w.AddLook(l);
        g.countMax = dust ? 10 : 40, g.countMin = dust ? 6 : 30;
        if (dust) g.motion = w.AddMotion(Spray(0.02f, -0.0005f));
        w.Group(n) = g;
        ++k;
    }
    // The projectiles' own: smoke puffs that rise and spread, a flash, a
    // line of dots and a trail.
    struct Own {
        int32_t kind;
        uint32_t start, end;
        // lift is upward acceleration, the opposite sign of Spray's gravity.
        float size, speed, lift;
        uint32_t count, life;
        uint64_t blend;
    };
    const Own own[] = {
        {sp::kSmokeBall, 0xE0C8C8C8u, 0x00909090u, 0.6f, 0.04f, 0.0008f, 24, 50, 0x4000},
        {sp::kMuzzleSmoke, 0xC0B0B0B0u, 0x00808080u, 0.25f, 0.02f, 0.0005f, 8, 30, 0x4000},
        {sp::kSpectrumDot, 0xFF80FFFFu, 0x002080FFu, 0.12f, 0.0f, 0.0f, 1, 20, 0x8000},
        {sp::kMuzzleFlash, 0xFFFFF0A0u, 0x00FF8000u, 0.3f, 0.05f, 0.0f, 12, 10, 0x8000},
        {sp::kShotTrail, 0xFFFFA040u, 0x00FF2000u, 0.15f, 0.005f, 0.0f, 2, 16, 0x8000},
        {sp::kHeroSmoke[0], 0xD0505050u, 0x00202020u, 0.35f, 0.015f, 0.001f, 4, 40, 0x4000},
        {sp::kHeroSmoke[1], 0xD0F0F0F0u, 0x00C0C0C0u, 0.3f, 0.02f, 0.0012f, 4, 36, 0x4000},
        {sp::kDragonBreath, 0xFFFF6020u, 0x00FF2000u, 1.6f, 0.1f, 0.0f, 8, 30, 0x8000},
    };
    for (const Own& o : own) {
        ParticleGroup g = spark;
        ParticleLook l = BurstLook(o.start, o.end, o.size, o.blend);
        // Smoke grows as it fades; the bright ones shrink.
        if (o.blend == 0x4000) {
            // Replaces BurstLook's shrink to a fifth: the 0.6 smoke ball ends at 1.08. The blend
            // value doubles as the mark for smoke, so a new row with 0x4000 grows too.
            l.endSizeMax[0] = l.endSizeMax[1] = l.endSizeMin[0] = l.endSizeMin[1] = o.size * 1.8f;
        }
        g.look = w.AddLook(l);
        g.countMax = g.countMin = o.count;
        // The shortest life is three quarters of the longest in integer arithmetic: 50 gives 37
        // and 10 gives 7.
        g.lifeMax = o.life, g.lifeMin = o.life * 3 / 4;
        // A speed of 0, as the spectrum dot has, takes the shared still motion. Otherwise -lift
        // goes in as gravity, and Spray's own negation turns it back into a rise.
        g.motion = o.speed > 0.0f ? w.AddMotion(Spray(o.speed, -o.lift)) : stillMotion;
        w.Group(o.kind) = g;
    }
    // The menus' sparkles, stars of the atlas: a few small pale-gold ones
    // that drift up off the main menu's highlighted label and fade, and a
    // burst of larger gold ones that fall away from the survival total.
    {
        ParticleLook l = BurstLook(0xFFFFF4C0u, 0x00FFC040u, 0.5f);
        CellUV(l, 256, 0, 256);
        ParticleGroup g = spark;
        g.countMax = 3, g.countMin = 2;
        g.lifeMax = 36, g.lifeMin = 24;
        g.look = w.AddLook(l);
        // Negative gravity lifts these by 0.006, with speeds from 0.04 to 0.1.
        g.motion = w.AddMotion(Spray(0.1f, -0.006f));
        w.Group(sp::kMenuHighlightGlitter) = g;
        ParticleLook t = BurstLook(0xFFFFE060u, 0x00FF8000u, 0.9f);
        CellUV(t, 256, 0, 256);
        // Reuses g, which is already stored; count, life, look and motion are all replaced, so
        // nothing of the highlight's settings remains. The positive gravity makes this burst fall.
        g.countMax = 12, g.countMin = 8;
        g.lifeMax = 40, g.lifeMin = 28;
        g.look = w.AddLook(t);
        g.motion = w.AddMotion(Spray(0.35f, 0.008f));
        w.Group(sp::kTotalStarBurst) = g;
    }
    return w.Build();
}

}  // namespace kit
