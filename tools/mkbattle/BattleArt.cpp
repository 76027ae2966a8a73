/*
 * Builds the battle's sample assets in memory, each returned as finished file bytes. Most
 * functions first fill plain arrays of keys, texels, vertices or samples, then pass them to a kit
 * writer that adds the file format. ButtonIconsDds wraps the texels of ButtonIconPixels, and
 * CommonSoundBank asks CommonWave for one wave per sound number. The model function packs its
 * mesh, material and three painted textures together. Nothing is kept between calls, so the public
 * functions can run in any order.
 */
#include "tools/mkbattle/BattleArt.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/SoundSynth.h"
#include "tools/kit/WaveWriter.h"

namespace kit {

namespace {

constexpr uint32_t kCell = 64;
constexpr uint32_t kCellsPerRow = 8;
constexpr uint32_t kRate = 11025;
constexpr float kPi = 3.14159265358979f;

// 3 x 5 digits, one row of three bits per entry, top row first.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Writes only the set bits, so the cell's fill shows through the gaps. Nothing is range-checked:
// digit must be 0 to 9, and the block of 3 * scale by 5 * scale texels must lie inside px.
void DrawDigit(std::vector<uint32_t>& px, uint32_t width, uint32_t x0, uint32_t y0, int digit, uint32_t scale,
               uint32_t colour) {
    for (uint32_t row = 0; row < 5; ++row)
        for (uint32_t col = 0; col < 3; ++col) {
            // Bit 2 is the left column. Row 1 of digit 1 is 6, binary 110, so columns 0 and 1 are
            // drawn and column 2 is skipped.
            if (!(kDigits[digit][row] >> (2 - col) & 1)) continue;
            for (uint32_t dy = 0; dy < scale; ++dy)
                for (uint32_t dx = 0; dx < scale; ++dx)
                    px[static_cast<size_t>(y0 + row * scale + dy) * width + x0 + col * scale + dx] = colour;
        }
}

}  // namespace

// Each track gets a key at both ends of the motion. Target, rotation and angle repeat their value,
// so d0 and d1 are the sole difference between the first and the last key.
Bytes CameraMotion(const char* name, uint32_t length, float x, float y, float z, float d0, float d1) {
    CamTracks t;
    t.target = {VecKey{0, x, y, z}, VecKey{length, x, y, z}};
    // After the frame come x, y, z, w, so 0, 0, 0, 1 is the identity rotation.
    t.rotation = {QuatKey{0, 0, 0, 0, 1}, QuatKey{length, 0, 0, 0, 1}};
    t.angle = {ScalarKey{0, kPi / 4.0f}, ScalarKey{length, kPi / 4.0f}};
    t.distance = {ScalarKey{0, d0}, ScalarKey{length, d1}};
    return WriteCam(name, length, t);
}

Bytes CameraBin() {
    return MakeBlob({CameraMotion("push", 60, 0.0f, 12.0f, 0.0f, 80.0f, 40.0f),
                     CameraMotion("pan", 60, -20.0f, 12.0f, 0.0f, 60.0f, 60.0f)});
}

std::vector<uint32_t> ButtonIconPixels() {
    const uint32_t w = kButtonIconsWidth, h = kButtonIconsHeight;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0x00000000u);
    // 512 / 64 = 8 columns by 192 / 64 = 3 rows gives 24 cells, numbered 0 to 23. kCellsPerRow has
    // to stay equal to w / kCell, or cells land outside their row.
    const uint32_t cells = (w / kCell) * (h / kCell);
    for (uint32_t n = 0; n < cells; ++n) {
        // Icon 13 sits in column 5 of row 1, so its corner is at (320, 64).
        const uint32_t cx = n % kCellsPerRow * kCell, cy = n / kCellsPerRow * kCell;
        for (uint32_t y = 0; y < kCell; ++y)
            for (uint32_t x = 0; x < kCell; ++x) {
                const bool edge = x < 2 || y < 2 || x >= kCell - 2 || y >= kCell - 2;
                px[static_cast<size_t>(cy + y) * w + cx + x] = edge ? 0xFFFFFFFFu : 0xC0303060u;
            }
        // Two digits of 4-pixel blocks: 12 x 20 each, centred.
        const uint32_t scale = 4, gap = 4;
        // The text is 2 * 3 * 4 + 4 = 28 texels wide, which leaves 18 on either side of it in the
        // cell and 22 above and below.
        const uint32_t textW = 2 * 3 * scale + gap;
        const uint32_t x0 = cx + (kCell - textW) / 2, y0 = cy + (kCell - 5 * scale) / 2;
        // The tens digit is drawn even when it is zero, so icon 7 reads "07".
        DrawDigit(px, w, x0, y0, static_cast<int>(n / 10 % 10), scale, 0xFFFFFFFFu);
        DrawDigit(px, w, x0 + 3 * scale + gap, y0, static_cast<int>(n % 10), scale, 0xFFFFFFFFu);
    }
    return px;
}

Bytes ButtonIconsDds() {
    const std::vector<uint32_t> px = ButtonIconPixels();
    DdsDesc d;
    d.width = kButtonIconsWidth;
    d.height = kButtonIconsHeight;
    // The size is in bytes, four per texel. The cast takes the words in the machine's own byte
    // order, which on a little-endian host gives the same B, G, R, A order that Texture writes
    // explicitly.
    return WriteDds(d, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4);
}

// Clamping comes before the cast so that a negative n cannot wrap to a huge value. Sound 3 gives
// 780, and anything from 9 up gives 1140.
uint32_t CommonSoundPitch(int n) { return 600u + 60u * static_cast<uint32_t>(std::clamp(n, 0, 9)); }

namespace {

// The words of the announcer's and the character calls' entries.
struct Spoken {
    int number;
    const char* word;
    double pitch;
};
// CommonWave searches this table before its switch, so an entry here overrides a case of the same
// number. The order of the rows does not matter.
constexpr Spoken kSpoken[] = {
    {106, "fight", 120},      {107, "are you ready", 125}, {108, "knock out", 110}, {109, "time up", 118},
    {110, "you win", 125},    {111, "you lose", 105},      {112, "draw game", 115}, {113, "perfect", 130},
    {114, "great", 128},      {122, "round one", 120},     {123, "round two", 120}, {124, "round three", 120},
    {125, "round four", 120}, {126, "round five", 120},    {127, "round six", 120}, {128, "round seven", 120},
    {129, "round eight", 120}, {130, "final round", 112},  {131, "round nine", 120}, {132, "double knock out", 110},
    // The character calls: one name each, said a little higher.
    {84, "odile", 150},       {85, "yusya", 140},          {86, "hime", 170},       {87, "gunner", 135},
    {88, "dancer", 165},      {89, "ninja", 140},          {90, "souryo", 130},     {91, "wizard", 125},
    {92, "dwarf", 110},       {93, "captain", 130},        {94, "necro", 115},      {138, "hero", 145},
};

// Every number yields a wave: the spoken table is tried first, then the switch, then a fallback by
// range.
Bytes CommonWave(const WaveLayout& layout, int n) {
    using kit::BlipShape;
    const uint32_t rate = layout.rate;
    for (const Spoken& s : kSpoken)
        if (s.number == n) {
            // Length grows with the letters, spaces included: "draw game" has 9 characters and
            // lasts 1.06 s. "double knock out" would reach 1.69 s and is cut to 1.4.
            const double seconds = 0.25 + 0.09 * static_cast<double>(std::string_view(s.word).size());
            return MakeWave16(layout, kit::VowelWord(rate, s.word, s.pitch, std::min(seconds, 1.4)));
        }
    const double pitch = CommonSoundPitch(n);
    switch (n) {
    case 1: return MakeWave16(layout, kit::MenuBlip(rate, pitch, BlipShape::kFalling));   // back
    case 3: return MakeWave16(layout, kit::MenuBlip(rate, pitch, BlipShape::kRising));    // confirm
    case 9: return MakeWave16(layout, kit::MenuBlip(rate, pitch, BlipShape::kChime));     // found
    case 10: return MakeWave16(layout, kit::Whoosh(rate, 0.16, 10));                       // a swing
    case 14: case 134: return MakeWave16(layout, kit::MenuBlip(rate, 880.0, BlipShape::kChime));  // level up
    case 25: return MakeWave16(layout, kit::GuardClank(rate, 25));                         // guard, wall
    case 29: return MakeWave16(layout, kit::HitSound(rate, 1, 29));                        // a landed hit
    case 26: return MakeWave16(layout, kit::HitSound(rate, 0, 26));
    case 27: return MakeWave16(layout, kit::HitSound(rate, 1, 27));
    case 28: return MakeWave16(layout, kit::HitSound(rate, 2, 28));
    case 36: return MakeWave16(layout, kit::GuardClank(rate, 36));                         // a defence
    case 37: return MakeWave16(layout, kit::Thud(rate, 0.3, 37));                          // passive landing
    case 40: case 41: return MakeWave16(layout, kit::Whoosh(rate, 0.12, static_cast<uint32_t>(n)));  // jumps
    case 42: return MakeWave16(layout, kit::Thud(rate, 0.5, 42));                          // landings
    case 43: return MakeWave16(layout, kit::Thud(rate, 1.0, 43));
    case 44: return MakeWave16(layout, kit::Thud(rate, 0.15, 44));                         // a step
    case 50: case 51: return MakeWave16(layout, kit::Whoosh(rate, 0.3, static_cast<uint32_t>(n)));  // flashes
    case 52: case 69: case 95: case 139: return MakeWave16(layout, kit::HitSound(rate, 2, static_cast<uint32_t>(n)));
    case 64: return MakeWave16(layout, kit::GuardClank(rate, 64));                         // a throw escape
    case 70: return MakeWave16(layout, kit::Thud(rate, 1.0, 70));                          // a fall
    default: break;
    }
    // Reached by 0, 2 and 4 to 8, since 1, 3 and 9 have returned above.
    if (n < 10) return MakeWave16(layout, kit::MenuBlip(rate, pitch, BlipShape::kBlip));
    // The rest: a hit of a strength by number, so every entry still sounds.
    return MakeWave16(layout, kit::HitSound(rate, n % 3, static_cast<uint32_t>(n)));
}

}  // namespace

Bytes CommonSoundBank() {
    std::vector<Bytes> waves;
    WaveLayout layout;
    layout.rate = kRate;
    // A wave's position in the list is its sound number, so leaving one out would shift all the
    // later ones.
    for (int n = 0; n < kCommonSounds; ++n) waves.push_back(CommonWave(layout, n));
    return MakeSoundBank(waves);
}

namespace {

// A picture as a DDS of A8R8G8B8 texels.
Bytes Texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb) {
    DdsDesc desc;
    desc.width = w;
    desc.height = h;
    std::vector<uint8_t> texels;
    texels.reserve(argb.size() * 4);
    // Shifting out the low byte first stores B, G, R, A whatever the host's byte order.
    for (uint32_t c : argb)
        for (int i = 0; i < 4; ++i) texels.push_back(static_cast<uint8_t>(c >> (8 * i)));
    return WriteDds(desc, texels.data(), texels.size());
}

// Components are not masked: a value over 255 would spill into the neighbouring channel.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

Bytes SpeedLineBackgroundModel() {
    using gfx::DeclType;
    using gfx::DeclUsage;
    NxbPrimitive p;
    p.textured = 1;
    p.material = 0;
    // Three position floats and two texture floats make 20 bytes. The elements' offsets and the
    // order of the PutF32 calls below must agree with this.
    p.stride = 20;
    p.elements = {Element(0, DeclType::Float3, DeclUsage::Position), Element(12, DeclType::Float2, DeclUsage::TexCoord)};
    // Each row is x, y, u, v, with v = 0 at the top edge.
    const float corners[4][4] = {{-6, 4.5f, 0, 0}, {6, 4.5f, 1, 0}, {-6, -4.5f, 0, 1}, {6, -4.5f, 1, 1}};
    for (const auto& c : corners) {
        PutF32(p.vertices, c[0]);
        PutF32(p.vertices, c[1]);
        PutF32(p.vertices, 0.0f);
        PutF32(p.vertices, c[2]);
        PutF32(p.vertices, c[3]);
    }
    // Two triangles share the diagonal from corner 1 to corner 2 and wind the same way. The 6 in
    // the draw below is this index count.
    p.indices = {0, 1, 2, 2, 1, 3};
    p.draws = {{4, 6, 0}};
    NxbMesh mesh;
    mesh.name = "gyunbg";
    mesh.materialCount = 1;
    // The distance from the centre to a corner: sqrt(6 * 6 + 4.5 * 4.5) = 7.5.
    mesh.bounds.radius = 7.5f;
    mesh.bounds.boxMin = {-6, -4.5f, 0};
    mesh.bounds.boxMax = {6, 4.5f, 0};
    mesh.primitives = {p};

    // Base: deep blue, darker toward the edges.
    constexpr uint32_t kBase = 64;
    std::vector<uint32_t> base(kBase * kBase);
    for (uint32_t y = 0; y < kBase; ++y)
        for (uint32_t x = 0; x < kBase; ++x) {
            // Sampling at texel centres maps 0 to 63 onto about -0.98 to 0.98, which keeps the
            // vignette symmetric.
            const float dx = (float(x) + 0.5f) / kBase * 2 - 1, dy = (float(y) + 0.5f) / kBase * 2 - 1;
            const float k = std::max(0.0f, 1.0f - 0.6f * std::sqrt(dx * dx + dy * dy));
            base[y * kBase + x] = Argb(230, uint32_t(10 + 30 * k), uint32_t(14 + 40 * k), uint32_t(40 + 90 * k));
        }
    // Lines: rows of streaks of fixed lengths and brightness, from a fixed
    // generator, fading at both ends.
    constexpr uint32_t kLineW = 256, kLineH = 64;
    std::vector<uint32_t> lines(kLineW * kLineH, Argb(255, 0, 0, 0));
    uint32_t seed = 12345;
    // Relies on unsigned wrap-around. The shift drops the low bits, which repeat after short
    // periods in a generator of this kind.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (uint32_t y = 0; y < kLineH; y += 2) {
        // Start, length and brightness are drawn in this order, so swapping them changes the
        // picture. Lengths run from 40 to 179, below the row's 256, so a streak never overlaps
        // itself.
        const uint32_t start = next() % kLineW, length = 40 + next() % 140, bright = 120 + next() % 136;
        for (uint32_t i = 0; i < length; ++i) {
            const float t = float(i) / float(length);
            // t stays below 1, so the sine is not negative and v fits in 0 to 255.
            const uint32_t v = uint32_t(float(bright) * std::sin(t * 3.14159265f));
            // A streak that passes the right edge continues at the left, so the texture tiles
            // along u: start 250 with i = 10 writes column 4.
            lines[y * kLineW + (start + i) % kLineW] = Argb(255, v, v, v);
        }
    }
    // Gradation: blue, cyan, white along u.
    constexpr uint32_t kGrade = 64;
    std::vector<uint32_t> grade(kGrade * 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < kGrade; ++x) {
            const float t = float(x) / float(kGrade - 1);
            // Red follows t squared and lags behind green, which gives the cyan middle: t = 0.5
            // yields about (93, 172, 255). Both reach 255 at the last texel.
            const uint32_t r = uint32_t(40 + 215 * t * t), g = uint32_t(90 + 165 * t), b = 255;
            grade[y * kGrade + x] = Argb(255, r, g, b);
        }

    NxbMaterial mat;
    // The first three values index model.textures below, so the order of base, lines and gradation
    // there must match.
    mat.textures = {0, 1, 2, -1};
    NxbModel model;
    model.meshes = {mesh};
    model.materials = {mat};
    model.textures = {Texture(kBase, kBase, base), Texture(kLineW, kLineH, lines), Texture(kGrade, 4, grade)};
    return WriteNxb(model);
}

}  // namespace kit
