#include "tools/kit/RankingArt.h"
#include "tools/kit/FighterNames.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/Utf8.h"

namespace kit {

namespace {

constexpr float kLayoutX = 40.0f;  // the screen draws every item 40 pixels left
constexpr int kItems = 337, kAnims = 39, kEffects = 7;

const uint32_t kHues[15] = {0xFFB03A2E, 0xFF2E6DB0, 0xFF3A8F4A, 0xFF8F6A2E, 0xFF8A3AA8, 0xFF2E9AA0, 0xFFB0602E, 0xFF5A5A9A,
                            0xFF9A2E5A, 0xFF4A7A2E, 0xFF2E4AA0, 0xFFA08A2E, 0xFF7A2EA0, 0xFF2E8A6A, 0xFFA02E2E};

// The titles' pictures, title by title in the order the screen lays them
// side by side (numbers 24..36 carry the page panels and the header bar
// instead), and the English words they spell when the texts give none.
struct TitlePieces {
    const char* key;
    const char* english;
    std::vector<int> numbers;
};
const std::vector<TitlePieces>& Titles() {
    static const std::vector<TitlePieces> kTitles = {
        {"rk.score", "Score", {40, 54, 52, 46, 49}},
        {"rk.wins", "Wins", {37, 59, 43, 47}},
        {"rk.usage", "UseRate", {39, 55, 53, 38, 48, 58, 51}},
        {"rk.survival", "Survival", {41, 42, 56, 44, 60, 45, 57, 50}},
        {"rk.time", "TimeAttack", {15, 21, 14, 20, 16, 22, 23, 19, 18, 17}},
    };
    return kTitles;
}
// The screen moves the piece drawn in this picture 5 pixels right of its
// place; the piece leaves that much room on its right.
constexpr int kNudgedPiece = 18, kNudge = 5;

// The word's characters shared out over n pieces in order, the first ones
// taking one more when they do not share evenly; a word shorter than n
// leaves the last pieces empty.
std::vector<std::string> SplitWord(const std::string& word, size_t n) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < word.size();) {
        size_t j = i + 1;
        while (j < word.size() && (static_cast<unsigned char>(word[j]) & 0xC0u) == 0x80u) ++j;
        chars.push_back(word.substr(i, j - i));
        i = j;
    }
    std::vector<std::string> pieces(n);
    size_t at = 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t take = chars.size() / n + (k < chars.size() % n ? 1 : 0);
        for (size_t t = 0; t < take; ++t) pieces[k] += chars[at++];
    }
    return pieces;
}

void Gradient(Picture& p, int x, int y, int w, int h, uint32_t top, uint32_t bottom) {
    for (int r = 0; r < h; ++r) {
        const uint32_t t = h > 1 ? static_cast<uint32_t>(r) * 255u / static_cast<uint32_t>(h - 1) : 0u;
        uint32_t c = 0;
        for (int s = 0; s < 32; s += 8) {
            const uint32_t a = (top >> s) & 0xFF, b = (bottom >> s) & 0xFF;
            c |= ((a * (255 - t) + b * t) / 255) << s;
        }
        p.FillRect(x, y + r, w, 1, c);
    }
}

void Frame(Picture& p, int x, int y, int w, int h, uint32_t colour, int thick) {
    p.FillRect(x, y, w, thick, colour);
    p.FillRect(x, y + h - thick, w, thick, colour);
    p.FillRect(x, y, thick, h, colour);
    p.FillRect(x + w - thick, y, thick, h, colour);
}

constexpr int kPortraitW = 80, kPortraitH = 48;

void Portrait(Picture& p, int x, int y, int c, const ArcadeTexts&) {
    const std::string name = FighterName(c);
    Gradient(p, x, y, kPortraitW, kPortraitH, kHues[c], 0xFF101010u);
    Frame(p, x, y, kPortraitW, kPortraitH, 0xFFF4E9C8u, 2);
    p.DrawTextCentered(TypeFace(FontStyle::Bold, 26), name.substr(0, 1), x + 20, y + kPortraitH / 2, 0xFFFFFFFFu);
    int size = 14;
    while (size > 8 && TypeFace(FontStyle::Regular, size).Measure(DecodeUtf8(name)) > kPortraitW - 38) --size;
    p.DrawTextCentered(TypeFace(FontStyle::Regular, size), name, x + 56, y + kPortraitH / 2, 0xFFFFFFFFu);
}

MenuLayoutAnim FadeIn(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
MenuLayoutAnim SlideIn(float dx, uint32_t n) {
    MenuLayoutAnim a;
    a.position = {{0, dx, 0, 0, 0}, {n, 0, 0, 0, 9}};
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
MenuLayoutAnim Hold(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 1, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}

MenuSpriteStep Step(int anim, int delay = 0, bool hide = false) {
    return MenuSpriteStep{static_cast<uint32_t>(anim), delay, hide ? 1u : 0u, 1.0f, 0u};
}

}  // namespace

MenuLayout MakeRankingLayout(const ArcadeTexts& t) {
    MenuLayout layout;
    // Picture 0: the ground. 1: the letters, panels and bar. 2: portraits of
    // characters 2..14. 3 and 4: the portraits of characters 0 and 1.
    Picture ground(640, 384, 0xFF000000u);
    Gradient(ground, 0, 0, 640, 384, 0xFF141A38u, 0xFF04040Au);
    for (int y = 0; y < 384; y += 24) ground.FillRect(0, y, 640, 1, 0xFF1C2448u);
    Picture sheet(1024, 1024, 0x00000000u);
    Picture faces(512, 256, 0x00000000u);
    Picture face0(kPortraitW, kPortraitH, 0), face1(kPortraitW, kPortraitH, 0);
    Portrait(face0, 0, 0, 0, t);
    Portrait(face1, 0, 0, 1, t);
    std::vector<MenuComposeRect> rects;  // numbers 5..60
    auto rect = [&](uint32_t picture, int x, int y, int w, int h) {
        rects.push_back(MenuComposeRect{picture, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                        static_cast<uint32_t>(w), static_cast<uint32_t>(h)});
    };
    // 5..13: characters 2..10.
    for (int c = 2; c <= 10; ++c) {
        const int k = c - 2, x = (k % 6) * kPortraitW, y = (k / 6) * kPortraitH;
        Portrait(faces, x, y, c, t);
        rect(2, x, y, kPortraitW, kPortraitH);
    }
    // 14..60 on the sheet: the titles' pieces, and at 24..36 the panels
    // and the bar. Each character takes its advance and a few pixels, so a
    // title reads evenly across its pieces; the shadow falls in that gap.
    for (int n = 14; n <= 60; ++n) rect(1, 0, 0, 4, 4);  // the panels are set below
    constexpr int kTrack = 4, kRowH = 80, kLettersBottom = 400;
    int size = 64;
    auto place = [&](bool draw) {
        const TypeFace letters(FontStyle::Bold, size);
        int penX = 0, penY = 0;
        for (const TitlePieces& title : Titles()) {
            const std::vector<std::string> pieces = SplitWord(t.Get(title.key, title.english), title.numbers.size());
            for (size_t k = 0; k < pieces.size(); ++k) {
                const int number = title.numbers[k];
                const std::u32string chars = DecodeUtf8(pieces[k]);
                int w = 2 + (number == kNudgedPiece ? 2 * kNudge : 0);
                for (char32_t c : chars) w += letters.Advance(c) + kTrack;
                if (penX + w > 1024) penX = 0, penY += kRowH;
                if (draw) {
                    int x = penX + 1;
                    for (char32_t c : chars) {
                        std::string one;
                        common::AppendUtf8(one, c);
                        sheet.DrawText(letters, one, x + 2, penY + 62, 0xFF402000u);
                        sheet.DrawText(letters, one, x, penY + 60, 0xFFFFD860u);
                        x += letters.Advance(c) + kTrack;
                    }
                    rects[static_cast<size_t>(number - 5)] = MenuComposeRect{
                        1, static_cast<uint32_t>(penX), static_cast<uint32_t>(penY), static_cast<uint32_t>(w), kRowH};
                }
                penX += w;
            }
        }
        return penY + kRowH <= kLettersBottom;
    };
    // A language whose words run long draws its letters smaller.
    while (size > 40 && !place(false)) size -= 4;
    place(true);
    // Panels (24: the rows' panel, 25: the usage panel) and the header bar (26).
    constexpr int kPanelY = 400;
    sheet.FillRect(0, kPanelY, 1000, 300, 0xA0101830u);
    Frame(sheet, 0, kPanelY, 1000, 300, 0xFFC89B3Cu, 3);
    rects[24 - 5] = MenuComposeRect{1, 0, kPanelY, 1000, 300};
    sheet.FillRect(0, 720, 1000, 260, 0xA0182818u);
    Frame(sheet, 0, 720, 1000, 260, 0xFF6ACB7Au, 3);
    rects[25 - 5] = MenuComposeRect{1, 0, 720, 1000, 260};
    Gradient(sheet, 0, 990, 1000, 30, 0xFFC89B3Cu, 0xFF402000u);
    rects[26 - 5] = MenuComposeRect{1, 0, 990, 1000, 30};
    // 27..30: characters 11..14, whose own numbers are title letters.
    for (int c = 11; c <= 14; ++c) {
        const int k = c - 2, x = (k % 6) * kPortraitW, y = (k / 6) * kPortraitH;
        Portrait(faces, x, y, c, t);
        rects[static_cast<size_t>(27 + c - 11 - 5)] = MenuComposeRect{2, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                                       kPortraitW, kPortraitH};
    }
    layout.pictures = {ground.ToDds(), sheet.ToDds(), faces.ToDds(), face0.ToDds(), face1.ToDds()};
    layout.compose = rects;

    auto item = [&](float x, float y, int picture, int priority, float scale = 1.0f) {
        MenuSpriteItem it = DefaultMenuItem();
        it.x = x + kLayoutX;
        it.y = y;
        it.picture = picture;
        it.priority = priority;
        it.scaleX = it.scaleY = scale;
        layout.items.push_back(it);
    };
    auto spare = [&](int upTo) {
        while (static_cast<int>(layout.items.size()) < upTo) {
            item(640, 384, -1, 0);
            layout.items.back().visible = 0;
        }
    };
    item(640, 384, 0, 0, 2.0f);   // 0 the ground
    item(640, 128, 26, 5, 1.2f);  // 1 the bar under the title
    // 2: the panel of the score, survival and time pages, scaled to fit.
    item(640, 420, 24, 2);
    layout.items.back().scaleX = 1.2f, layout.items.back().scaleY = 1.85f;
    // 3..22: the row texts, two columns of ten; 43..62 their portraits.
    auto rowX = [](int r) { return r < 10 ? 330.0f : 930.0f; };
    auto rowY = [](int r) { return 188.0f + 52.0f * static_cast<float>(r % 10); };
    for (int r = 0; r < 20; ++r) item(rowX(r), rowY(r), -1, 20);
    spare(43);
    for (int r = 0; r < 20; ++r) item(rowX(r) - 270.0f, rowY(r), 3, 20);
    spare(154);
    item(640, 420, 25, 2);  // 154 the usage panel
    layout.items.back().scaleX = 1.2f, layout.items.back().scaleY = 2.1f;
    spare(167);
    // 167..178: usage rows, portrait with the share to its right, two columns.
    for (int r = 0; r < 12; ++r) item(r < 6 ? 220.0f : 780.0f, 200.0f + 80.0f * static_cast<float>(r % 6), 3, 20);
    spare(254);
    item(640, 384, -1, 899);  // 254: the labels' priority
    layout.items.back().visible = 0;
    spare(270);
    for (int k = 0; k < 10; ++k) item(640, 76, 40, 30);  // 270..279 the title letters
    spare(308);
    // 308..319: the match-up grid's rows; 320..331 their portraits.
    for (int r = 0; r < 12; ++r) item(150, 180.0f + 46.0f * static_cast<float>(r), -1, 20);
    for (int r = 0; r < 12; ++r) item(100, 180.0f + 46.0f * static_cast<float>(r), 3, 20, 0.8f);
    spare(kItems);

    // Animations: 0 a fade-in, 1 a slide from the left, 2 from the right,
    // 3 the page hold; the rest are holds that keep the list's count.
    layout.anims.push_back(FadeIn(20));
    layout.anims.push_back(SlideIn(-120.0f, 24));
    layout.anims.push_back(SlideIn(120.0f, 24));
    layout.anims.push_back(Hold(kRankingPageFrames));
    while (static_cast<int>(layout.anims.size()) < kAnims) layout.anims.push_back(Hold(1));

    layout.effects.resize(kEffects);
    auto drive = [&](int effect, int target, std::vector<MenuSpriteStep> steps) {
        layout.effects[static_cast<size_t>(effect)].push_back(
            MenuLayoutEffectItem{static_cast<uint32_t>(target), std::move(steps)});
    };
    auto page = [&](int effect, int firstPicture, int firstText, int rows, int panel) {
        drive(effect, 0, {Step(3)});
        drive(effect, 1, {Step(0)});
        if (panel >= 0) drive(effect, panel, {Step(0)});
        for (int r = 0; r < rows; ++r) {
            const int anim = (r % 10) < 5 || rows == 12 ? 1 : 2;
            drive(effect, firstPicture + r, {Step(anim, 3 * (r % 10), true)});
            if (firstText >= 0 && firstText != firstPicture) drive(effect, firstText + r, {Step(anim, 3 * (r % 10), true)});
        }
    };
    drive(0, 0, {Step(38)});  // the last page: one frame, then the fade-out
    page(1, 320, 308, 12, -1);
    drive(2, 0, {Step(38)});
    page(3, 43, 3, 12, 2);
    page(4, 43, 3, 20, 2);
    page(5, 167, 167, 12, 154);
    page(6, 43, 3, 20, 2);
    return layout;
}

}  // namespace kit
