#include "tools/kit/HudArt.h"
#include "tools/kit/FighterNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/FighterPortrait.h"

namespace kit {
namespace hud {

Size GaugeTextureSize(int index) {
    static constexpr Size kSizes[kGaugeTextures] = {
        {256, 16}, {256, 16}, {256, 16}, {4, 4},     {592, 192}, {592, 192},
        {1024, 256}, {128, 128}, {256, 128}, {256, 128}, {512, 256}, {512, 256},
    };
    return index >= 0 && index < kGaugeTextures ? kSizes[index] : Size{0, 0};
}

uint32_t WinMarkColor(int kind) {
    static constexpr uint32_t kColors[4] = {0xFFFFD040u, 0xFF40A0FFu, 0xFFFF60FFu, 0xFF40FF80u};
    return kind >= 0 && kind < 4 ? kColors[kind] : 0xFFFFFFFFu;
}

}  // namespace hud

namespace {

constexpr uint32_t kRim = 0xFF101010u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kFrameNormal = 0xFFC8D0E0u;
constexpr uint32_t kFrameCaution = 0xFFFFA020u;
constexpr uint32_t kFrameDanger = 0xFFFF2020u;
constexpr uint32_t kPanel = 0xA0000000u;
constexpr uint32_t kGold = 0xFFD0A040u;

void Border(Picture& p, int x, int y, int w, int h, int t, uint32_t c) {
    p.FillRect(x, y, w, t, c);
    p.FillRect(x, y + h - t, w, t, c);
    p.FillRect(x, y, t, h, c);
    p.FillRect(x + w - t, y, t, h, c);
}

// White text with a dark rim two pixels wide, centred on (cx, cy).
void Label(Picture& p, const TypeFace& face, const std::string& text, int cx, int cy, uint32_t color = kWhite) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (dx || dy) p.DrawTextCentered(face, text, cx + dx, cy + dy, kRim);
    p.DrawTextCentered(face, text, cx, cy, color);
}

void Disc(Picture& p, float cx, float cy, float r, uint32_t c) {
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
        for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            if (dx * dx + dy * dy <= r * r) p.FillRect(x, y, 1, 1, c);
        }
}

uint32_t Grey(uint32_t alpha, uint32_t v) { return alpha << 24 | v << 16 | v << 8 | v; }

// Bars are white so the vertex colour gives their hue; diagonal stripes show
// the texture scrolling.
Picture Bar(uint32_t w, uint32_t h, int period, bool sparkle) {
    Picture p(w, h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool stripe = ((static_cast<int>(x) + static_cast<int>(y)) / (period / 2)) % 2 == 0;
            uint32_t c;
            if (sparkle) {
                const bool spot = (x * 7 + y * 13) % 23 == 0;
                c = spot ? Grey(255, 255) : Grey(stripe ? 120 : 40, 255);
            } else {
                const uint32_t shade = 255 - y * 40 / h;
                c = Grey(255, stripe ? shade : shade - 30);
            }
            p.argb[static_cast<size_t>(y) * w + x] = c;
        }
    return p;
}

// A side frame, in the layout of side 0: an outline round the life bar, a
// panel under the life number and a box round the portrait; inside them it is
// clear, so the bars and the portrait show through.
void DrawSideFrame(Picture& p, int ox, int oy, uint32_t color, int thickness) {
    Border(p, ox + 116, oy + 44, 456, 34, thickness, color);
    p.FillRect(ox + 176, oy + 82, 156, 68, kPanel);
    Border(p, ox + 176, oy + 82, 156, 68, 2, color);
    Border(p, ox + 22, oy + 34, 140, 140, 4, color);
    p.FillRect(ox + 162, oy + 58, 12, 4, color);
}

Picture SideFrame(uint32_t color, int thickness) {
    Picture p(592, 192, 0);
    DrawSideFrame(p, 0, 0, color, thickness);
    return p;
}

Picture FrameAtlas() {
    Picture p(1024, 256, 0);
    DrawSideFrame(p, 0, 0, kFrameNormal, 3);
    // Timer back and its centre piece.
    // Only between the two life bars' inner ends (566..714 on screen).
    p.FillRect(658, 4, 148, 136, 0xE0101828u);
    Border(p, 658, 4, 148, 136, 4, kGold);
    for (float r = 54; r > 48; r -= 1) Disc(p, 936, 72, r, r > 51 ? kGold : 0x60FFFFFFu);
    Disc(p, 936, 72, 48, 0x80203048u);
    // Magic frame: a box round the level digit and an outline round the bar.
    Border(p, 666 + 56, 152 + 29, 274, 26, 3, kFrameNormal);
    Border(p, 666 + 14, 152 + 4, 52, 64, 3, kFrameNormal);
    // Bar backs.
    p.FillRect(104, 200, 456, 26, 0xFF202028u);
    Border(p, 104, 200, 456, 26, 1, 0xFF606070u);
    p.FillRect(720, 224, 272, 24, 0xFF202028u);
    Border(p, 720, 224, 272, 24, 1, 0xFF606070u);
    return p;
}

Picture LifeDigits() {
    Picture p(128, 128, 0);
    const TypeFace face(FontStyle::Bold, 26);
    const TypeFace small(FontStyle::Bold, 18);
    Label(p, small, "HP", 20, 16);
    Label(p, small, "%", 52, 16);
    Label(p, small, "LV", 24, 112);
    for (int d = 0; d < 10; ++d) Label(p, face, std::to_string(d), 24 * (d % 5) + 12, 32 + 32 * (d / 5) + 16);
    return p;
}

Picture BigDigits(int perRow, bool sign) {
    Picture p(256, 128, 0);
    const TypeFace face(FontStyle::Bold, 42);
    for (int d = 0; d < 10; ++d) Label(p, face, std::to_string(d), 32 * (d % perRow) + 16, 48 * (d / perRow) + 24);
    if (sign) Label(p, face, "\u221E", 128 + 32, 48 + 24);
    return p;
}

Picture WinLight() {
    Picture p(512, 256, 0);
    for (int k = 0; k < 30; ++k) {
        const float cx = 64.0f * static_cast<float>(k % 8) + 32.0f, cy = 64.0f * static_cast<float>(k / 8) + 32.0f;
        const float r = 8.0f + static_cast<float>(k) * 0.8f;
        const uint32_t a = static_cast<uint32_t>(255.0f * (1.0f - static_cast<float>(k) / 30.0f));
        Disc(p, cx, cy, r, a << 24 | 0xFFF0A0u);
        Disc(p, cx, cy, r * 0.5f, a << 24 | 0xFFFFFFu);
    }
    return p;
}

Picture WinMarks() {
    Picture p(512, 256, 0);
    const TypeFace face(FontStyle::Bold, 30);
    static constexpr int kCounts[4] = {9, 6, 6, 5};
    static constexpr const char* kLetters[4] = {"P", "V", "S", "T"};
    for (int kind = 0; kind < 4; ++kind)
        for (int i = 0; i < kCounts[kind]; ++i) {
            const float cx = 56.0f * static_cast<float>(i) + 28.0f, cy = 56.0f * static_cast<float>(kind) + 28.0f;
            Disc(p, cx, cy, 26, kRim);
            Disc(p, cx, cy, 23, hud::WinMarkColor(kind));
            // The highlight runs round the mark as the cells play.
            const float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(kCounts[kind]);
            Disc(p, cx + 14.0f * std::cos(t), cy + 14.0f * std::sin(t), 5, 0xFFFFFFFFu);
            Label(p, face, kLetters[kind], static_cast<int>(cx), static_cast<int>(cy));
        }
    // The empty cell: a hollow ring.
    Disc(p, 336 + 28, 168 + 28, 22, 0xFF505058u);
    Disc(p, 336 + 28, 168 + 28, 17, 0xC0181820u);
    return p;
}

uint32_t PortraitBack(int index) {
    static constexpr uint32_t kBacks[hud::kPortraits] = {
        0xFF803030u, 0xFF306080u, 0xFF308040u, 0xFF806030u, 0xFF603080u, 0xFF307878u,
        0xFF785030u, 0xFF404080u, 0xFF805070u, 0xFF507030u, 0xFF306050u, 0xFF606060u,
    };
    return kBacks[index % hud::kPortraits];
}

}  // namespace

Picture HudGaugePicture(int index) {
    using namespace hud;
    switch (index) {
    case kLifeBar: return Bar(256, 16, 32, false);
    case kMagicBar: return Bar(256, 16, 16, false);
    case kMagicOverlay: return Bar(256, 16, 24, true);
    case kUnused: return Picture(4, 4, kWhite);
    case kCautionFrame: return SideFrame(kFrameCaution, 4);
    case kDangerFrame: return SideFrame(kFrameDanger, 6);
    case kFrameAtlas: return FrameAtlas();
    case kLifeDigits: return LifeDigits();
    case kMagicDigits: return BigDigits(5, false);
    case kTimerDigits: return BigDigits(6, true);
    case kWinLight: return WinLight();
    case kWinMarks: return WinMarks();
    default: return Picture();
    }
}

// No text on a portrait: side 0 draws it mirrored, so the number would read
// backwards there. The plate under it, never mirrored, carries the number;
// the portraits differ by their colour and by the count of pips on the
// shoulders, which reads the same either way round.
Picture HudPortraitPicture(int index) {
    // The character each portrait stands for (the first when it is shared).
    static constexpr int kOwners[hud::kOwnPortraits] = {4, 7, 6, 10, 9, 5, 13, 1, 12, 2, 3, 0, 8, 11, 14};
    const int at = ((index % hud::kOwnPortraits) + hud::kOwnPortraits) % hud::kOwnPortraits;
    Picture p(hud::kPortraitSize, hud::kPortraitSize, PortraitBack(at));
    PaintFighterPortrait(p, 0, -10, 128, 128, kOwners[at]);
    Disc(p, 64, 128, 46, 0xFF303038u);
    const int pips = at + 1;
    for (int i = 0; i < pips; ++i) {
        const int row = i / 6, column = i % 6;
        const int inRow = std::min(6, pips - 6 * row);  // each row centred
        const float x = 64.0f + (static_cast<float>(column) - 0.5f * static_cast<float>(inRow - 1)) * 12.0f;
        Disc(p, x, 100.0f + 12.0f * static_cast<float>(row), 4.0f, kGold);
    }
    Border(p, 0, 0, 128, 128, 3, 0xFF000000u);
    return p;
}

int HudPlateFighter(int index) {
    // Plate of each fighter, as battle/hud/Gauge.cpp's nameplate table.
    static constexpr int kPlateOf[kFighterNames] = {11, 7, 9, 10, 0, 5, 2, 1, 11, 4, 3, 11, 8, 6, 3};
    static constexpr int kOwnRows[hud::kOwnPortraits - hud::kPortraits] = {8, 11, 14};
    for (int c = 0; c < kFighterNames; ++c)
        if (kPlateOf[c] == index) return c;
    if (index >= hud::kPortraits && index < hud::kOwnPortraits) return kOwnRows[index - hud::kPortraits];
    return -1;
}

Picture HudPlatePicture(int index) {
    Picture p(hud::kPlateWidth, hud::kPlateHeight, 0xE0182030u);
    Border(p, 0, 0, hud::kPlateWidth, hud::kPlateHeight, 2, kGold);
    const std::string name = FighterNameUpper(HudPlateFighter(index));
    const std::u32string wide(name.begin(), name.end());
    // A long name takes a smaller size, so it and its rim stay inside the border.
    int size = 20;
    while (size > 12 && TypeFace(FontStyle::Bold, size).Measure(wide) + 4 > static_cast<int>(hud::kPlateWidth) - 12)
        --size;
    const TypeFace face(FontStyle::Bold, size);
    Label(p, face, name, hud::kPlateWidth / 2, hud::kPlateHeight / 2);
    return p;
}

Bytes HudGaugePack() {
    std::vector<Bytes> files;
    for (int i = 0; i < hud::kGaugeTextures; ++i) files.push_back(HudGaugePicture(i).ToDds());
    return MakeBlob(files);
}

Bytes HudNameplatePack() {
    std::vector<Bytes> files;
    for (int i = 0; i < hud::kPortraits; ++i) files.push_back(HudPortraitPicture(i).ToDds());
    for (int i = 0; i < hud::kPortraits; ++i) files.push_back(HudPlatePicture(i).ToDds());
    for (int i = hud::kPortraits; i < hud::kOwnPortraits; ++i) files.push_back(HudPortraitPicture(i).ToDds());
    for (int i = hud::kPortraits; i < hud::kOwnPortraits; ++i) files.push_back(HudPlatePicture(i).ToDds());
    return MakeBlob(files);
}

}  // namespace kit
