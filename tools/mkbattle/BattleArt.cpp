#include "tools/mkbattle/BattleArt.h"

#include <cmath>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/MotionWriter.h"
#include "tools/kit/SoundBankWriter.h"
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

void DrawDigit(std::vector<uint32_t>& px, uint32_t width, uint32_t x0, uint32_t y0, int digit, uint32_t scale,
               uint32_t colour) {
    for (uint32_t row = 0; row < 5; ++row)
        for (uint32_t col = 0; col < 3; ++col) {
            if (!(kDigits[digit][row] >> (2 - col) & 1)) continue;
            for (uint32_t dy = 0; dy < scale; ++dy)
                for (uint32_t dx = 0; dx < scale; ++dx)
                    px[static_cast<size_t>(y0 + row * scale + dy) * width + x0 + col * scale + dx] = colour;
        }
}

}  // namespace

Bytes CameraMotion(const char* name, uint32_t length, float x, float y, float z, float d0, float d1) {
    CamTracks t;
    t.target = {VecKey{0, x, y, z}, VecKey{length, x, y, z}};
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
    const uint32_t cells = (w / kCell) * (h / kCell);
    for (uint32_t n = 0; n < cells; ++n) {
        const uint32_t cx = n % kCellsPerRow * kCell, cy = n / kCellsPerRow * kCell;
        for (uint32_t y = 0; y < kCell; ++y)
            for (uint32_t x = 0; x < kCell; ++x) {
                const bool edge = x < 2 || y < 2 || x >= kCell - 2 || y >= kCell - 2;
                px[static_cast<size_t>(cy + y) * w + cx + x] = edge ? 0xFFFFFFFFu : 0xC0303060u;
            }
        // Two digits of 4-pixel blocks: 12 x 20 each, centred.
        const uint32_t scale = 4, gap = 4;
        const uint32_t textW = 2 * 3 * scale + gap;
        const uint32_t x0 = cx + (kCell - textW) / 2, y0 = cy + (kCell - 5 * scale) / 2;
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
    return WriteDds(d, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4);
}

uint32_t CommonSoundPitch(int n) { return 220u + 20u * static_cast<uint32_t>(n); }

Bytes CommonSoundBank() {
    std::vector<Bytes> waves;
    WaveLayout layout;
    layout.rate = kRate;
    const uint32_t frames = kRate / 10;
    for (int n = 0; n < kCommonSounds; ++n) {
        std::vector<int16_t> samples(frames);
        const float step = 2.0f * kPi * static_cast<float>(CommonSoundPitch(n)) / static_cast<float>(kRate);
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(step * static_cast<float>(i))));
        waves.push_back(MakeWave16(layout, samples));
    }
    return MakeSoundBank(waves);
}

}  // namespace kit
