#include "tools/kit/BannerArt.h"
#include "tools/kit/FighterNames.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "tools/kit/ScreenFxArt.h"
#include "tools/kit/SmfWriter.h"
#include "tools/kit/TypeFace.h"

namespace kit {

namespace {


// One picture of an atlas: its text and font size, and where it lands.
struct Cell {
    std::string text;
    int size = 96;
    int x = 0, y = 0, w = 0, h = 0;
};

// The pictures of one banner, packed in rows.
struct Atlas {
    std::vector<Cell> cells;
    uint32_t width = 0, height = 0;

    int Add(const std::string& text, int size) {
        cells.push_back({text, size});
        return int(cells.size()) - 1;
    }
    void Pack() {
        constexpr int kRowWidth = 1024, kPad = 6;
        int x = 0, y = 0, rowH = 0;
        for (Cell& c : cells) {
            TypeFace face(FontStyle::Bold, c.size);
            const int ink = face.IsOpen() ? face.Measure(DecodeUtf8(c.text)) : c.size * int(c.text.size()) / 2;
            c.w = ink + 2 * kPad;
            c.h = (face.IsOpen() ? face.Ascent() + face.Descent() : c.size) + 2 * kPad;
            if (x + c.w > kRowWidth) x = 0, y += rowH, rowH = 0;
            c.x = x, c.y = y;
            x += c.w;
            rowH = std::max(rowH, c.h);
        }
        int used = 0;
        for (const Cell& c : cells) used = std::max(used, c.x + c.w);
        width = uint32_t((used + 3) / 4 * 4);
        height = uint32_t((y + rowH + 3) / 4 * 4);
    }
};

// How one texture of a banner draws its cells: a fill over a rim.
struct Ink {
    uint32_t fill;
    uint32_t rim;
    int rimWidth = 3;
};

std::function<Bytes(int32_t)> Texture(std::shared_ptr<const Atlas> atlas, Ink ink) {
    return [atlas, ink](int32_t) {
        Picture p(atlas->width, atlas->height, 0);
        std::unique_ptr<TypeFace> face;
        int faceSize = 0;
        for (const Cell& c : atlas->cells) {
            if (!face || faceSize != c.size) face = std::make_unique<TypeFace>(FontStyle::Bold, c.size), faceSize = c.size;
            const int cx = c.x + c.w / 2, cy = c.y + c.h / 2;
            const int r = ink.rimWidth;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if ((dx || dy) && dx * dx + dy * dy <= r * r + 1) p.DrawTextCentered(*face, c.text, cx + dx, cy + dy, ink.rim);
            p.DrawTextCentered(*face, c.text, cx, cy, ink.fill);
        }
        return p.ToDds();
    };
}

EffectStep CellStep(const Atlas& a, int cell, int32_t duration, int32_t texture) {
    const Cell& c = a.cells[size_t(cell)];
    EffectStep s = EffectSetBuilder::Step(duration, float(c.w), float(c.h), EffectStepFlag::End);
    s.u = float(c.x);
    s.v = float(c.y);
    s.texture = texture;
    return s;
}

// A banner under construction: its entry, atlas and textures.
struct Banner {
    EffectSetBuilder& b;
    int32_t entry;
    std::string key;
    std::shared_ptr<Atlas> atlas = std::make_shared<Atlas>();

    Banner(EffectSetBuilder& builder, int32_t n) : b(builder), entry(n), key(std::to_string(n)) {
        EffectEntry& e = b.Entry(n);
        e.kind = 0;
        e.part = -1;
        e.flags = 0;
        e.sprites.clear();
        e.models.clear();
        b.Source(n) = EffectPartSource{};
    }
    // A member at (x, y) of the render space whose steps show the cells.
    EffectSpriteDef& Member(float x, float y, const std::vector<int>& cells, int32_t duration, int32_t texture = 0) {
        EffectSpriteDef& d = b.AddSprite(entry, key.c_str());
        d.positionMode = 1;
        d.offsetX = x;
        d.offsetY = y;
        // A set read from files places its sprites by their keyframe
        // motions: one standing motion a member.
        EffectPartSource& src = b.Source(entry);
        SmfDesc stand;
        stand.Key(SmfTrack::Trans, 0, x, y).Key(SmfTrack::Trans, 1, x, y);
        d.motion = int32_t(src.motions.size());
        d.endMode = EffectEndMode::Stop;
        src.motions.push_back(WriteSmf(stand));
        for (int c : cells) d.steps.push_back(CellStep(*atlas, c, duration, texture));
        return d;
    }
    void Textures(const std::vector<Ink>& inks) {
        EffectPartSource& src = b.Source(entry);
        for (size_t i = 0; i < inks.size(); ++i) {
            auto t = Texture(atlas, inks[i]);
            if (i == 0) src.texture = std::move(t);
            else src.moreTextures.push_back(std::move(t));
        }
    }
    float Width(int cell) const { return float(atlas->cells[size_t(cell)].w); }
    // The centres of cells laid edge to edge, the row centred on cx.
    std::vector<float> Row(const std::vector<int>& cells, float cx, float gap = 0.0f) const {
        float total = 0;
        for (int c : cells) total += Width(c);
        total += gap * float(cells.size() > 0 ? cells.size() - 1 : 0);
        std::vector<float> xs;
        float x = cx - total / 2.0f;
        for (int c : cells) {
            xs.push_back(x + Width(c) / 2.0f);
            x += Width(c) + gap;
        }
        return xs;
    }
};

std::vector<int> AddLetters(Atlas& a, const std::string& word, int size) {
    std::vector<int> cells;
    for (char ch : word) cells.push_back(a.Add(std::string(1, ch), size));
    return cells;
}

constexpr float kCx = kBannerCentreX, kCy = kBannerCentreY;
const char* const kDiamond = "\xE2\x97\x86";  // U+25C6

// Every part shows the cell of its index (frame = part index): one row.
void WordBanner(EffectSetBuilder& b, int32_t n, const std::vector<std::pair<std::string, int>>& rows, int32_t duration,
                const std::vector<Ink>& inks) {
    Banner w(b, n);
    std::vector<std::vector<int>> rowCells;
    std::vector<int> all;
    for (const auto& [text, size] : rows) {
        rowCells.push_back(AddLetters(*w.atlas, text, size));
        all.insert(all.end(), rowCells.back().begin(), rowCells.back().end());
    }
    w.atlas->Pack();
    const float rowStep = 120.0f;
    float y = kCy - rowStep * float(rows.size() - 1) / 2.0f;
    for (const auto& cells : rowCells) {
        const std::vector<float> xs = w.Row(cells, kCx);
        for (size_t i = 0; i < cells.size(); ++i) w.Member(xs[i], y, all, duration);
        y += rowStep;
    }
    w.Textures(inks);
}

void RoundBanner(EffectSetBuilder& b) {
    // Parts 0-4 "ROUND", 5 a bar above, 6 and 7 the number's shadow and
    // face (ten digit steps), 8 a bar below, 9-15 a row of marks.
    Banner r(b, 39);
    Atlas& a = *r.atlas;
    const std::vector<int> word = AddLetters(a, "ROUND", 110);
    const std::vector<int> digits = AddLetters(a, "0123456789", 130);
    const int bar = a.Add("\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94", 60);  // em dashes
    const int mark = a.Add(kDiamond, 36);
    a.Pack();
    constexpr int32_t kLength = 100;
    std::vector<int> line = word;
    line.push_back(digits[0]);
    const std::vector<float> xs = r.Row(line, kCx, 4.0f);
    for (int i = 0; i < 5; ++i) r.Member(xs[size_t(i)], kCy, {word[size_t(i)]}, kLength);
    r.Member(kCx, kCy - 90.0f, {bar}, kLength);
    const float dx = xs.back() + 20.0f;
    r.Member(dx + 5.0f, kCy + 5.0f, digits, kLength, 1);
    r.Member(dx, kCy, digits, kLength, 0);
    r.Member(kCx, kCy + 90.0f, {bar}, kLength);
    for (int i = 0; i < 7; ++i) {
        std::vector<int> steps;
        for (int k = 0; k < 7; ++k) steps.push_back(mark);
        EffectSpriteDef& d = r.Member(kCx + float(i - 3) * 48.0f, kCy + 140.0f, steps, kLength);
        for (int k = 0; k < 7; ++k) d.steps[size_t(k)].texture = k % 2;
    }
    r.Textures({{0xFFF0F4FFu, 0xFF101840u, 4}, {0xFF101840u, 0xFF101840u, 4}});
}

void FinalRoundBanner(EffectSetBuilder& b) {
    // Parts 0-4 marks, 5-9 "FINAL" (frame part - 5), 10 a bar, 11-17
    // "ROUND" and two marks (frame part - 11).
    Banner r(b, 54);
    Atlas& a = *r.atlas;
    const std::vector<int> finalWord = AddLetters(a, "FINAL", 110);
    std::vector<int> round = AddLetters(a, "ROUND", 110);
    const int mark = a.Add(kDiamond, 40);
    const int bar = a.Add("\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94", 60);
    a.Pack();
    constexpr int32_t kLength = 100;
    for (int i = 0; i < 5; ++i) r.Member(kCx + float(i - 2) * 60.0f, kCy - 160.0f, {mark}, kLength);
    const std::vector<float> fx = r.Row(finalWord, kCx, 4.0f);
    for (int i = 0; i < 5; ++i) r.Member(fx[size_t(i)], kCy - 60.0f, finalWord, kLength);
    r.Member(kCx, kCy + 10.0f, {bar}, kLength);
    std::vector<int> second = round;
    second.push_back(mark);
    second.push_back(mark);
    const std::vector<float> rx = r.Row(round, kCx, 4.0f);
    for (int i = 0; i < 5; ++i) r.Member(rx[size_t(i)], kCy + 80.0f, second, kLength);
    r.Member(rx.front() - 70.0f, kCy + 80.0f, second, kLength);
    r.Member(rx.back() + 70.0f, kCy + 80.0f, second, kLength);
    r.Textures({{0xFFFF5030u, 0xFF300000u, 4}});
}

void PerfectBanner(EffectSetBuilder& b) {
    // Parts 0-6 the shadow row, 7-13 the face row of "PERFECT".
    Banner p(b, 40);
    const std::vector<int> word = AddLetters(*p.atlas, "PERFECT", 120);
    p.atlas->Pack();
    constexpr int32_t kLength = 110;
    const std::vector<float> xs = p.Row(word, kCx, 2.0f);
    for (int i = 0; i < 7; ++i) p.Member(xs[size_t(i)] + 6.0f, kCy + 6.0f, word, kLength, 1);
    for (int i = 0; i < 7; ++i) p.Member(xs[size_t(i)], kCy, word, kLength, 0);
    p.Textures({{0xFFFFE860u, 0xFF603000u, 4}, {0xC0000000u, 0xC0000000u, 4}});
}

// "YOU WIN", "YOU LOSE", "DRAW": frame = part index; textures 0 and 1 by the
// split, then one per part for the fade-out.
void ResultBanner(EffectSetBuilder& b, int32_t n, const std::string& first, const std::string& second, float space,
                  Ink a, Ink c) {
    Banner r(b, n);
    std::vector<int> cells = AddLetters(*r.atlas, first + second, 100);
    r.atlas->Pack();
    // The two words side by side with a space between.
    std::vector<float> xs = r.Row(cells, kCx, 2.0f);
    for (size_t i = 0; i < cells.size(); ++i)
        r.Member(xs[i] + (i < first.size() ? -space : space), kCy, cells, 200);
    std::vector<Ink> inks = {a, c};
    for (size_t i = 0; i < cells.size(); ++i) inks.push_back({0xFFFFFFFFu, i < first.size() ? a.rim : c.rim, 4});
    r.Textures(inks);
}

void WinnerBanner(EffectSetBuilder& b, int32_t n) {
    // Parts 0-2 the word "WINS" in three pieces; parts 3-15 and 16-28 two
    // layers of up to 13 name letters, every member's steps the word pieces
    // and then each counted name's letters.
    Banner w(b, n);
    Atlas& a = *w.atlas;
    const int pieces[3] = {a.Add("W", 90), a.Add("IN", 90), a.Add("S", 90)};
    std::vector<int> all = {pieces[0], pieces[1], pieces[2]};
    for (int c = 0; c < 15; ++c) {
        if (c == 8 || c == 11 || c == 14) continue;
        for (char ch : BannerCharaName(c)) all.push_back(a.Add(std::string(1, ch), 64));
    }
    a.Pack();
    const std::vector<float> xs = w.Row({pieces[0], pieces[1], pieces[2]}, kCx);
    for (int i = 0; i < 3; ++i) w.Member(xs[size_t(i)], kCy + 60.0f, {pieces[i]}, 200);
    for (int i = 0; i < 13; ++i) w.Member(kCx + 5.0f, kCy - 60.0f + 5.0f, all, 200);
    for (int i = 0; i < 13; ++i) w.Member(kCx, kCy - 60.0f, all, 200);
    w.Textures({{0xFFFFD040u, 0xFF402000u, 4},
                {0xFF000000u, 0xFF000000u, 5},
                {0xFFFFFFFFu, 0xFF202060u, 4},
                {0xFFFFA030u, 0xFFFFF0C0u, 4}});
}

// Entry 53, the versus message: parts 0 and 1 the letters "V" and "S"
// between the sides, 2 and 3 the side labels, 4 and 5 the two names (one
// step per name of characters 0-11, chosen by the message's indices). Its
// 24 textures are drawn per part from that part's own small atlas: texture
// t serves part t mod 6, in player 0's blue (t < 12) or player 1's red,
// coloured while the message enters and white once it leaves.
void VersusMessage(EffectSetBuilder& b) {
    Banner v(b, 53);
    std::shared_ptr<Atlas> atlases[6];
    std::vector<int> cells[6];
    const char* const words[4] = {"V", "S", "1P", "2P"};
    const int sizes[4] = {150, 150, 48, 48};
    for (int p = 0; p < 6; ++p) {
        atlases[p] = std::make_shared<Atlas>();
        if (p < 4) {
            cells[p].push_back(atlases[p]->Add(words[p], sizes[p]));
        } else {
            for (int c = 0; c < 12; ++c) cells[p].push_back(atlases[p]->Add(BannerCharaName(c), 32));
        }
        atlases[p]->Pack();
    }
    const float at[6][2] = {{kCx - 55.0f, kCy}, {kCx + 55.0f, kCy},       {kCx - 320.0f, kCy - 80.0f},
                            {kCx + 320.0f, kCy - 80.0f}, {kCx - 320.0f, kCy}, {kCx + 320.0f, kCy}};
    for (int p = 0; p < 6; ++p) {
        v.atlas = atlases[p];
        EffectSpriteDef& d = v.Member(at[p][0], at[p][1], cells[p], 200, p);
        // The message holds until it is told to go: each step loops on itself.
        for (size_t j = 0; j < d.steps.size(); ++j) {
            d.steps[j].flags = EffectStepFlag::Loop;
            d.steps[j].loopTarget = int32_t(j);
            d.steps[j].repeat = 0;
        }
    }
    EffectPartSource& src = b.Source(53);
    for (int t = 0; t < 24; ++t) {
        const bool second = t >= 12, leaving = t % 12 >= 6;
        const uint32_t rim = second ? 0xFF300808u : 0xFF081030u;
        const uint32_t fill = leaving ? 0xFFFFFFFFu : second ? 0xFFFF6048u : 0xFF60B0FFu;
        auto texture = Texture(atlases[t % 6], {fill, rim, 4});
        if (t == 0) src.texture = std::move(texture);
        else src.moreTextures.push_back(std::move(texture));
    }
}

// Entry 16, the damage numbers: one part whose ten steps are the digits.
void DamageDigits(EffectSetBuilder& b) {
    Banner d(b, 16);
    const std::vector<int> digits = AddLetters(*d.atlas, "0123456789", 44);
    d.atlas->Pack();
    EffectSpriteDef& def = d.b.AddSprite(16, "16");
    for (int c : digits) def.steps.push_back(CellStep(*d.atlas, c, 1000, 0));
    // Digits keep their step for the number's life.
    for (EffectStep& s : def.steps) s.flags = 0;
    d.Textures({{0xFFFFF0A0u, 0xFFA01010u, 3}});
}

// The screen pictures draw in the battle's sprite batch, over the fighters.
constexpr int32_t kScreenPictureLayer = 17;

// Entry 33, the letterbox: the top (or left) bar and the bottom (or right)
// one, black by their colour over a white texel.
void LetterboxBars(EffectSetBuilder& b) {
    Banner l(b, 33);
    for (int32_t side : {0, 1}) {
        EffectSpriteDef& d = b.AddSprite(33, "33");
        d.positionMode = 1;
        d.side = side;
        d.fadeIn = d.fadeOut = 10;
        d.layer = kScreenPictureLayer;
        d.steps.push_back(EffectSetBuilder::Step(1000, 16, 96));
    }
    b.Source(33).texture = [](int32_t) { return Picture(16, 16, 0xFFFFFFFFu).ToDds(); };
}

// A cut-in picture: the name on a slanted band.
void CutInPicture(EffectSetBuilder& b, int32_t n, const std::string& name) {
    Banner c(b, n);
    EffectSpriteDef& d = b.AddSprite(n, std::to_string(n).c_str());
    d.positionMode = 1;
    d.layer = kScreenPictureLayer;
    constexpr uint32_t kW = 512, kH = 192;
    d.steps.push_back(EffectSetBuilder::Step(1000, float(kW), float(kH)));
    b.Source(n).texture = [name](int32_t) {
        Picture p(kW, kH, 0);
        for (uint32_t y = 24; y < kH - 24; ++y) {
            const int slant = int(kH - y) / 3;
            p.FillRect(slant, int(y), int(kW) - slant, 1, 0xE0102050u);
        }
        p.FillRect(0, 24, int(kW), 6, 0xFFFFFFFFu);
        p.FillRect(0, int(kH) - 30, int(kW), 6, 0xFFFFFFFFu);
        TypeFace face(FontStyle::Bold, 96);
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                if (dx * dx + dy * dy <= 17) p.DrawTextCentered(face, name, int(kW) / 2 + dx, int(kH) / 2 + dy, 0xFF301000u);
        p.DrawTextCentered(face, name, int(kW) / 2, int(kH) / 2, 0xFFFFD040u);
        return p.ToDds();
    };
}

// Entry 4, the speed lines: one texture, bright along its middle and fading
// toward the line's tip (v 0) and its sides.
void SpeedLineTexture(EffectSetBuilder& b) {
    Banner l(b, 4);
    EffectSpriteDef& d = b.AddSprite(4, "4");
    d.positionMode = 1;
    d.steps.push_back(EffectSetBuilder::Step(1000, 32, 64));
    b.Source(4).texture = [](int32_t) {
        Picture p(32, 64, 0);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const float across = 1.0f - std::fabs((float(x) + 0.5f) / 16.0f - 1.0f);
                const float along = (float(y) + 0.5f) / 64.0f;
                const uint32_t a = uint32_t(std::lround(255.0f * std::min(1.0f, across * 1.5f) * along));
                p.argb[size_t(y) * 32 + x] = a << 24 | 0xFFFFFFu;
            }
        return p.ToDds();
    };
}

// Entry 58, the speed-line background: the pictures are the model's, so its
// one step holds a small clear texture and keeps the effect alive.
void SpeedLineBackgroundEntry(EffectSetBuilder& b) {
    Banner l(b, 58);
    EffectSpriteDef& d = b.AddSprite(58, "58");
    d.steps.push_back(EffectSetBuilder::Step(1000, 4, 4));
    b.Source(58).texture = [](int32_t) { return Picture(4, 4, 0).ToDds(); };
}

// Entry 50, the defence ripple: one step of the ring that refracts the frame.
void DefenceRippleEntry(EffectSetBuilder& b) {
    Banner l(b, 50);
    EffectSpriteDef& d = b.AddSprite(50, "50");
    d.steps.push_back(EffectSetBuilder::Step(1000, 128, 128));
    b.Source(50).texture = [](int32_t) { return DefenceRipplePicture().ToDds(); };
}

// Entry 129, the screen blur: it draws the frame itself, so its one step
// holds a small clear texture and keeps the effect alive.
void ScreenBlurEntry(EffectSetBuilder& b) {
    Banner l(b, 129);
    EffectSpriteDef& d = b.AddSprite(129, "129");
    d.steps.push_back(EffectSetBuilder::Step(1000, 4, 4));
    b.Source(129).texture = [](int32_t) { return Picture(4, 4, 0).ToDds(); };
}

}  // namespace

void AddCutInEntries(EffectSetBuilder& b, int32_t character) {
    for (int32_t n : {7, 26})
        if (n < b.Count()) CutInPicture(b, n, BannerCharaName(character));
}

const std::vector<BannerShape>& BannerShapes() {
    static const std::vector<BannerShape> kShapes = {
        {22, 6}, {23, 4}, {24, 6}, {27, 8}, {28, 10}, {30, 4}, {39, 16},
        {40, 14}, {41, 7}, {54, 18}, {55, 29}, {56, 29},
    };
    return kShapes;
}

std::string BannerCharaName(int32_t c) {
    return FighterNameUpper(c);
}

int32_t BannerNameFirstStep(int32_t c) {
    int32_t step = 3;
    for (int32_t i = 0; i < c && i < 15; ++i)
        if (i != 8 && i != 11 && i != 14) step += int32_t(BannerCharaName(i).size());
    return step;
}

void AddBannerEntry(EffectSetBuilder& b, int32_t n) {
    if (n < 0 || n >= b.Count()) return;
    const Ink gold{0xFFFFC030u, 0xFF501000u, 5};
    const Ink red{0xFFFF3020u, 0xFF200000u, 5};
    const Ink blue{0xFF60B0FFu, 0xFF001040u, 5};
    switch (n) {
        case 16: DamageDigits(b); break;
        case 33: LetterboxBars(b); break;
        case 4: SpeedLineTexture(b); break;
        case 58: SpeedLineBackgroundEntry(b); break;
        case 50: DefenceRippleEntry(b); break;
        case 129: ScreenBlurEntry(b); break;
        case 22: WordBanner(b, 22, {{"FIGHT!", 160}}, 80, {gold}); break;
        case 23: WordBanner(b, 23, {{"K.O.", 190}}, 200, {red}); break;
        case 28: WordBanner(b, 28, {{"DOUBLE", 110}, {"K.O.", 150}}, 200, {red}); break;
        case 27: WordBanner(b, 27, {{"TIME", 120}, {"OVER", 120}}, 200, {blue}); break;
        case 39: RoundBanner(b); break;
        case 54: FinalRoundBanner(b); break;
        case 40: PerfectBanner(b); break;
        case 24: ResultBanner(b, 24, "YOU", "WIN", 40.0f, {0xFFFFFFFFu, 0xFF104080u, 5}, gold); break;
        case 41:
            ResultBanner(b, 41, "YOU", "LOSE", 40.0f, {0xFFFFFFFFu, 0xFF303030u, 5}, {0xFF8090A0u, 0xFF101020u, 5});
            break;
        case 30: ResultBanner(b, 30, "DR", "AW", 0.0f, {0xFFE0E0E0u, 0xFF303030u, 5}, {0xFFE0E0E0u, 0xFF303030u, 5}); break;
        case 55: WinnerBanner(b, 55); break;
        case 53: VersusMessage(b); break;
        case 56:
            if (b.Entry(55).sprites.size() != 29) WinnerBanner(b, 55);
            // Player 2's banner is player 1's pictures under its own key.
            b.SharePart(56, 55);
            for (EffectSpriteDef& d : b.Entry(56).sprites) d.name = ActionKey{"56"};
            break;
        default: break;
    }
}

void AddBannerEntries(EffectSetBuilder& b) {
    if (b.Count() <= 56) return;
    for (int32_t n : {4, 16, 22, 23, 28, 27, 33, 39, 54, 40, 24, 41, 30, 53, 55, 56, 58, 50, 129}) AddBannerEntry(b, n);
}

}  // namespace kit
