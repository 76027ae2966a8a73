#include "tools/kit/CharaSelectArt.h"

#include <algorithm>
#include <string>

#include "common/Utf8.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FighterPortrait.h"

namespace kit {

namespace {

constexpr float kLayoutX = 40.0f;  // the screen draws every item 40 pixels left

// Capitals of the Latin-1 letters too; other scripts stand as written.
std::string Upper(const std::string& s) {
    std::string out;
    for (char32_t c : DecodeUtf8(s)) {
        if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 0x20;
        common::AppendUtf8(out, c);
    }
    return out;
}

uint32_t Darker(uint32_t argb, int num, int den) {
    uint32_t out = argb & 0xFF000000u;
    for (int s = 0; s < 24; s += 8)
        out |= (((argb >> s) & 0xFF) * static_cast<uint32_t>(num) / static_cast<uint32_t>(den)) << s;
    return out;
}

void Frame(Picture& p, int x, int y, int w, int h, uint32_t colour, int thick) {
    p.FillRect(x, y, w, thick, colour);
    p.FillRect(x, y + h - thick, w, thick, colour);
    p.FillRect(x, y, thick, h, colour);
    p.FillRect(x + w - thick, y, thick, h, colour);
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

int FitSize(const std::string& text, int width, int size) {
    for (; size > 8; size -= 2)
        if (TypeFace(FontStyle::Bold, size).Measure(DecodeUtf8(text)) <= width) break;
    return size;
}

void Caption(Picture& p, const std::string& text, int cx, int cy, int width, int size, uint32_t ink) {
    p.DrawTextCentered(TypeFace(FontStyle::Bold, FitSize(text, width, size)), text, cx, cy, ink);
}

MenuSpriteStep Step(int anim, int delay = 0, bool hide = false, bool loop = false) {
    return MenuSpriteStep{static_cast<uint32_t>(anim), delay, hide ? 1u : 0u, 1.0f, loop ? 1u : 0u};
}

MenuLayoutAnim Colour(uint32_t n, float from, float to) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, from, 0}, {n, 1, 1, 1, to, 0}};
    return a;
}
MenuLayoutAnim Scale(uint32_t n, float from, float to) {
    MenuLayoutAnim a;
    a.pairs[0] = {{0, from, from, 0}, {n, to, to, 9}};
    return a;
}
MenuLayoutAnim SlideIn(float dx, float dy, uint32_t n) {
    MenuLayoutAnim a;
    a.position = {{0, dx, dy, 0, 0}, {n, 0, 0, 0, 9}};
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
MenuLayoutAnim Pulse(uint32_t n, float amount) {
    MenuLayoutAnim a;
    a.pairs[0] = {{0, 1, 1, 0}, {n / 2, amount, amount, 2}, {n, 1, 1, 2}};
    return a;
}
MenuLayoutAnim Flash(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 0, 0}, {n / 3, 1, 1, 1, 1, 0}, {n, 1, 1, 1, 0, 0}};
    return a;
}

// The grid: four columns, rows at 250..580; the first and last rows sit
// between the columns of the rows they lead to.
const float kCellPlaces[13][2] = {
    {585, 250}, {695, 250},                          // 0, 1
    {475, 360}, {585, 360}, {695, 360}, {805, 360},  // 2..5
    {475, 470}, {585, 470}, {695, 470}, {805, 470},  // 6..9
    {530, 580}, {640, 580}, {750, 580},              // 10..12
};
const int kCellCharacters[13] = {13, 0, 2, 4, 1, 3, 7, 9, 6, 5, 10, 15, 12};
// Name pictures 49..61 by character 0..14 (52 is the random cell's).
const int kNamePictures[15] = {57, 58, 55, 53, 54, 60, 56, 59, 61, 49, 51, 57, 50, 61, 51};

}  // namespace

void CharaSelectCellPlace(int cell, float* x, float* y) {
    const int c = std::clamp(cell, 0, 12);
    *x = kCellPlaces[c][0];
    *y = kCellPlaces[c][1];
}

MenuLayout MakeCharaSelectLayout(const ArcadeTexts& t) {
    MenuLayout layout;
    // Picture 0: backdrop, title, random portrait, cell light, plates.
    Picture sheet(1024, 1024, 0x00000000u);
    Gradient(sheet, 0, 0, 640, 384, 0xFF20283Cu, 0xFF0A0C14u);
    for (int gx = 0; gx < 640; gx += 32) sheet.FillRect(gx, 0, 1, 384, 0xFF283248u);
    for (int gy = 0; gy < 384; gy += 32) sheet.FillRect(0, gy, 640, 1, 0xFF283248u);
    // The title plate stays under the cockpit's lines (y 24 to 40 on the
    // screen) and over the countdown.
    sheet.FillRect(0, 384, 800, 56, 0xE0182030u);
    Frame(sheet, 0, 384, 800, 56, 0xFFC89B3Cu, 3);
    Caption(sheet, t.Get("cs.title", "SELECT YOUR FIGHTER"), 400, 412, 760, 38, 0xFFFFFFFFu);
    Gradient(sheet, 0, 460, 256, 340, 0xFF505060u, 0xFF181820u);
    Frame(sheet, 0, 460, 256, 340, 0xFFF4E9C8u, 4);
    sheet.DrawTextCentered(TypeFace(FontStyle::Bold, 180), "?", 128, 600, 0xC0FFFFFFu);
    Caption(sheet, t.Get("cs.random", "RANDOM"), 128, 760, 236, 30, 0xFFFFFFFFu);
    sheet.FillRect(260, 460, 120, 120, 0x60FFE080u);  // the cell's glow
    Frame(sheet, 390, 460, 120, 120, 0xFFFFE080u, 6);  // the cell's lit border
    // The completion plate, opaque: it lies over the card's name.
    sheet.FillRect(520, 460, 240, 64, 0xFF101828u);
    Frame(sheet, 520, 460, 240, 64, 0xFFC89B3Cu, 2);
    layout.pictures.push_back(sheet.ToDds());

    // Picture 1: cells, names, digits, cursors and tags.
    Picture parts(1024, 1024, 0x00000000u);
    auto cellAt = [](int i, int* x, int* y) { *x = (i % 10) * 100, *y = (i / 10) * 100; };  // 96 x 96 cells
    for (int c = 0; c < 13; ++c) {
        int x = 0, y = 0;
        cellAt(c, &x, &y);
        const int who = kCellCharacters[c];
        const uint32_t hue = who == 15 ? 0xFF606070u : KitCharaHue(who);
        Gradient(parts, x, y, 96, 96, Darker(hue, 5, 4) | 0xFF000000u, Darker(hue, 1, 3));
        const std::string name = who == 15 ? t.Get("cs.random", "RANDOM") : Upper(KitCharaName(t, who));
        // The fighter's face over its colour; the random cell keeps its mark.
        if (who == 15) parts.DrawTextCentered(TypeFace(FontStyle::Bold, 56), "?", x + 48, y + 38, 0xE0FFFFFFu);
        else PaintFighterPortrait(parts, x + 2, y + 2, 92, 78, who, 0, false);
        parts.FillRect(x + 2, y + 70, 92, 24, 0xB0101018u);
        Frame(parts, x, y, 96, 96, 0xFF000000u, 2);
        Caption(parts, name, x + 48, y + 82, 90, 16, 0xFFFFFFFFu);
    }
    // Cell frame (one picture for every overlay number).
    Frame(parts, 300, 100, 100, 100, 0xFFE8E0D0u, 3);
    // Names: 256 x 56 at rows 200.., four across. A number two characters
    // share names the one on the grid.
    auto nameAt = [](int n, int* x, int* y) { *x = ((n - 49) % 4) * 256, *y = 200 + ((n - 49) / 4) * 56; };
    for (int n = 49; n <= 61; ++n) {
        std::string name;
        if (n == 52) name = t.Get("cs.random", "RANDOM");
        for (int c = 0; c < 14 && name.empty(); ++c)
            if (kNamePictures[c] == n && c != 8 && c != 11) name = Upper(KitCharaName(t, c));
        int x = 0, y = 0;
        nameAt(n, &x, &y);
        parts.FillRect(x + 4, y + 4, 248, 48, 0xD0101018u);
        Caption(parts, name, x + 128, y + 28, 236, 36, 0xFFFFFFFFu);
    }
    // Digits: small 0..9 (40 x 56) at y 440, large 0..3 (56 x 72) at y 500.
    const TypeFace small(FontStyle::Bold, 48), large(FontStyle::Bold, 64);
    for (int d = 0; d < 10; ++d)
        parts.DrawTextCentered(small, std::to_string(d), d * 40 + 20, 468, 0xFFFFFFFFu);
    for (int d = 0; d < 4; ++d)
        parts.DrawTextCentered(large, std::to_string(d), d * 56 + 28, 536, 0xFFFF5040u);
    // Cursors: side 0 red, side 1 blue (112 x 112) at y 580.
    Frame(parts, 0, 580, 112, 112, 0xFFFF3030u, 6);
    Frame(parts, 120, 580, 112, 112, 0xFF3060FFu, 6);
    // Tags at y 700: 1P, 2P, COM (side 0), COM (side 1), each 80 x 40 at the
    // top of a 80 x 170 cell, so that a tag placed on a cell stands above it;
    // pointers 40 x 40 at y 880.
    const char* tags[4] = {"1P", "2P", "COM", "COM"};
    const uint32_t tagInk[4] = {0xFFFF3030u, 0xFF3060FFu, 0xFFFF9030u, 0xFF30C0FFu};
    for (int i = 0; i < 4; ++i) {
        parts.FillRect(i * 84, 700, 80, 40, tagInk[i]);
        Caption(parts, t.Get(std::string("cs.tag") + std::to_string(i), tags[i]), i * 84 + 40, 720, 72, 26, 0xFFFFFFFFu);
        for (int r = 0; r < 20; ++r) parts.FillRect(i * 44 + 20 - r, 880 + r, 2 * r + 1, 1, tagInk[i]);
    }
    // The "TIME" caption.
    parts.FillRect(400, 940, 160, 40, 0xC0101018u);
    Caption(parts, t.Get("cs.time", "TIME"), 480, 960, 150, 28, 0xFFFFE080u);
    layout.pictures.push_back(parts.ToDds());

    // Rectangles: picture numbers 2..73.
    auto rect = [&](uint32_t picture, int x, int y, int w, int h) {
        layout.compose.push_back(MenuComposeRect{picture, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                 static_cast<uint32_t>(w), static_cast<uint32_t>(h)});
    };
    for (int n = 2; n <= 73; ++n) {
        int x = 0, y = 0;
        if (n == 2) rect(0, 0, 0, 640, 384);
        else if (n == 3) rect(0, 0, 384, 800, 56);
        else if (n == 4) rect(0, 0, 460, 256, 340);
        else if (n == 5) rect(0, 260, 460, 120, 120);
        else if (n == 6) rect(0, 390, 460, 120, 120);
        else if (n == 7) rect(0, 520, 460, 240, 64);
        else if (n == 8 || n == 9) rect(1, (n - 8) * 120, 580, 112, 112);
        else if (n == 10 || n == 11) rect(1, (n - 10) * 84, 700, 80, 170);
        else if (n == 12 || n == 13) rect(1, (n - 12) * 44, 880, 40, 40);
        else if (n == 14 || n == 15) rect(1, (n - 12) * 84, 700, 80, 170);
        else if (n == 16 || n == 17) rect(1, (n - 14) * 44, 880, 40, 40);
        else if (n >= 18 && n <= 30) {
            cellAt(n - 18, &x, &y);
            rect(1, x, y, 96, 96);
        } else if (n >= 31 && n <= 44) rect(1, 300, 100, 100, 100);
        else if (n >= 45 && n <= 48) rect(1, (n - 45) * 56, 500, 56, 72);
        else if (n >= 49 && n <= 61) {
            nameAt(n, &x, &y);
            rect(1, x, y, 256, 56);
        } else if (n == 62) rect(1, 400, 940, 160, 40);
        else if (n >= 63 && n <= 72) rect(1, (n - 63) * 40, 440, 40, 56);
        else rect(1, 1000, 1000, 8, 8);  // 73: nothing (the hidden digits)
    }

    // Animations 0..85; the screen addresses 45..50, the effects the rest.
    const MenuLayoutAnim fadeIn = Colour(20, 0, 1), hold = Colour(30, 1, 1);
    for (int i = 0; i < 86; ++i) layout.anims.push_back(hold);
    layout.anims[0] = fadeIn;
    layout.anims[1] = SlideIn(-300, 0, 24);
    layout.anims[2] = SlideIn(300, 0, 24);
    layout.anims[3] = SlideIn(0, -120, 20);
    layout.anims[4] = Pulse(30, 1.15f);
    layout.anims[5] = Flash(30);
    layout.anims[6] = Colour(20, 1, 0);
    layout.anims[7] = Scale(20, 1.0f, 1.6f);
    layout.anims[45] = Colour(6, 0, 1);        // glow on
    layout.anims[46] = Pulse(40, 1.08f);       // lit border
    layout.anims[47] = Scale(6, 1.0f, 1.1f);   // the cell grows
    layout.anims[48] = Colour(6, 1, 0);        // glow off
    layout.anims[49] = Colour(6, 1, 0);        // border off
    layout.anims[50] = Scale(6, 1.1f, 1.0f);   // the cell back

    // Items 0..133.
    auto item = [&](float x, float y, int picture, int priority, bool shown = true, float scale = 1.0f) {
        MenuSpriteItem it = DefaultMenuItem();
        it.x = x + kLayoutX;
        it.y = y;
        it.picture = picture;
        it.priority = std::min(priority, 998);
        it.visible = shown ? 1 : 0;
        it.scaleX = it.scaleY = scale;
        layout.items.push_back(it);
        return static_cast<int>(layout.items.size()) - 1;
    };
    auto spare = [&]() { return item(640, 384, -1, 0, false); };
    // One-side offsets: towards the single player (label 0: side 0 alone, label 1: side 1 alone).
    auto oneSide = [&](int i, float towards) {
        layout.items[static_cast<size_t>(i)].label[0] = -towards;
        layout.items[static_cast<size_t>(i)].label[1] = towards;
    };
    item(640, 384, 2, 0, true, 2.0f);  // 0 the backdrop
    item(640, 72, 3, 40);              // 1 the title, y 44 to 100
    while (layout.items.size() < 27) spare();
    item(200, 400, -1, 30);  // 27 side 0's portrait
    item(1080, 400, -1, 30); // 28 side 1's portrait
    item(200, 400, -1, 29);  // 29 side 0's second layer
    item(1080, 400, -1, 29); // 30 side 1's second layer
    item(200, 305, 10, 35);  // 31 side 0's tag
    spare(), spare();        // 32, 33
    item(1080, 305, 11, 35); // 34 side 1's tag
    spare(), spare();        // 35, 36
    item(200, 610, 49, 36);  // 37 side 0's name
    item(1080, 610, 49, 36); // 38 side 1's name
    spare(), spare();        // 39, 40
    item(620, 130, -1, 41);  // 41..43 tens
    item(620, 130, -1, 41, false);
    item(620, 130, -1, 41, false);
    item(660, 130, 63, 41);  // 44..46 ones
    item(660, 130, 73, 41, false);
    item(660, 130, 73, 41, false);
    for (int c = 0; c < 13; ++c) item(kCellPlaces[c][0], kCellPlaces[c][1], 18 + c, 10);  // 47..59 cells
    for (int c = 0; c < 13; ++c) item(kCellPlaces[c][0], kCellPlaces[c][1], 31 + c, 11);  // 60..72 frames
    for (int c = 0; c < 13; ++c) spare();                                                   // 73..85
    for (int c = 0; c < 13; ++c) item(kCellPlaces[c][0], kCellPlaces[c][1], 5, 9);        // 86..98 glow
    for (int c = 0; c < 13; ++c) item(kCellPlaces[c][0], kCellPlaces[c][1], 6, 12);       // 99..111 border
    item(560, 220, 10, 21);  // 112 side 0's tag beside the cursor
    item(720, 220, 11, 21);  // 113 side 1's
    item(560, 185, 12, 21);  // 114 side 0's pointer
    item(720, 185, 13, 21);  // 115 side 1's
    spare(), spare();        // 116, 117
    item(585, 250, 8, 20);   // 118 side 0's cursor frame
    item(695, 250, 9, 20);   // 119 side 1's
    while (layout.items.size() < 129) spare();
    item(296, 548, 7, 33);  // 129 side 0's completion plate, over the portrait
    spare(), spare(), spare();     // 130..132
    item(984, 548, 7, 33);  // 133 side 1's completion plate
    // The pointers follow their tags.
    layout.items[114].parent = 112;
    layout.items[115].parent = 113;
    // The grid, the digits and the cursors move towards a single player.
    for (int i = 41; i <= 46; ++i) oneSide(i, 0.0f);
    for (int i = 47; i <= 111; ++i) oneSide(i, 60.0f);
    for (int i : {112, 113, 118, 119}) oneSide(i, 60.0f);
    oneSide(0, 0.0f);

    // Effects 0..20.
    layout.effects.resize(21);
    auto drive = [&](int effect, int target, std::vector<MenuSpriteStep> steps) {
        layout.effects[static_cast<size_t>(effect)].push_back(
            MenuLayoutEffectItem{static_cast<uint32_t>(target), std::move(steps)});
    };
    drive(0, 27, {Step(5)});
    drive(1, 28, {Step(5)});
    drive(2, 1, {Step(4)});  // after the stage select: the title pulses
    drive(10, 44, {Step(7)});
    drive(11, 44, {Step(4)});
    drive(12, 44, {Step(5)});
    drive(13, 27, {Step(7)});
    drive(13, 28, {Step(7)});
    drive(14, 27, {Step(4)});
    drive(15, 28, {Step(4)});
    drive(16, 0, {Step(0)});
    drive(16, 1, {Step(3, 5, true)});
    for (int c = 0; c < 13; ++c) drive(16, 47 + c, {Step(0, 10 + c, true)});
    drive(17, 27, {Step(1, 10, true)});
    drive(17, 28, {Step(2, 10, true)});
    drive(18, 27, {Step(1, 10, true)});
    drive(19, 28, {Step(2, 10, true)});
    drive(20, 1, {Step(5)});
    return layout;
}

Bytes MakeBgSelectPack(const ArcadeTexts& t) {
    // The sheet: 14 pictures of 320 x 192 (three across), then the digits.
    Picture sheet(1024, 1024, 0x00000000u);
    static const char* const kFallback[13] = {"Planet Rim", "Old Town",  "Chapel",   "Eastern Court", "Dune Sea",
                                              "Deep Forest", "Iron Ship", "Waterway", "Dwarf Hall",    "Darkness",
                                              "Sky Garden",  "Night Port", "Random"};
    // Compose entry of each stage (counted from 1); 5 is the decision frame.
    const int kEntryOfStage[13] = {9, 13, 1, 8, 3, 6, 11, 14, 4, 2, 7, 12, 10};
    const TypeFace nameFace(FontStyle::Bold, 34), tagFace(FontStyle::Regular, 20);
    std::vector<MenuComposeRect> rects;
    auto cell = [](int entry, int* x, int* y) { *x = ((entry - 1) % 3) * 320, *y = ((entry - 1) / 3) * 192; };
    for (int s = 0; s < 13; ++s) {
        int x = 0, y = 0;
        cell(kEntryOfStage[s], &x, &y);
        const uint32_t sky = KitCharaHue((s * 4) % 15);
        Gradient(sheet, x, y, 320, 192, s == 12 ? 0xFF404048u : (Darker(sky, 4, 3) | 0xFF000000u), 0xFF101010u);
        sheet.FillRect(x, y + 130, 320, 62, Darker(sky, 1, 3));
        Frame(sheet, x, y, 320, 192, 0xFFF4E9C8u, 3);
        const std::string name = Upper(t.Get("stage." + std::to_string(s), kFallback[s]));
        sheet.DrawTextCentered(TypeFace(FontStyle::Bold, FitSize(name, 300, 34)), name, x + 160, y + 80, 0xFFFFFFFFu);
        if (s == 12) sheet.DrawTextCentered(TypeFace(FontStyle::Bold, 60), "?", x + 160, y + 140, 0xC0FFFFFFu);
        else sheet.DrawTextCentered(tagFace, t.Get("si.stage", "Stage") + " " + std::to_string(s + 1), x + 160, y + 160, 0xFFE0E0E0u);
    }
    {  // entry 5: the decision frame
        int x = 0, y = 0;
        cell(5, &x, &y);
        Frame(sheet, x, y, 320, 192, 0xFFFFE040u, 8);
        Frame(sheet, x + 10, y + 10, 300, 172, 0x80FFE040u, 3);
    }
    const TypeFace small(FontStyle::Bold, 48), large(FontStyle::Bold, 96);
    for (int d = 0; d < 4; ++d) sheet.DrawTextCentered(large, std::to_string(d), 640 + d * 90 + 45, 768 + 56, 0xFFFF5040u);
    for (int d = 0; d < 10; ++d) sheet.DrawTextCentered(small, std::to_string(d), d * 40 + 20, 990, 0xFFFFFFFFu);
    for (int e = 1; e <= 14; ++e) {
        int x = 0, y = 0;
        cell(e, &x, &y);
        rects.push_back(MenuComposeRect{0, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 320, 192});
    }
    for (int d = 0; d < 4; ++d)
        rects.push_back(MenuComposeRect{0, static_cast<uint32_t>(640 + d * 90), 768, 90, 112});
    for (int d = 0; d < 10; ++d)
        rects.push_back(MenuComposeRect{0, static_cast<uint32_t>(d * 40), 960, 40, 60});
    return MakeBlob({sheet.ToDds(), WriteMenuComposeList(rects)});
}

}  // namespace kit
