/*
 * Draws the pictures of the arcade screens and describes how each screen lays them out and
 * animates them. A text table supplies most captions, with built-in English words behind it. One
 * function per screen paints its sheets with small drawing helpers, then hands them to a builder
 * that appends pictures, rectangles, animations, items and effects to a layout. Everything refers
 * to everything else by position in those lists, so the order of the calls is part of the data:
 * pictures come before rectangles, and effects are sized before they are filled. A kind number
 * selects the screen and its file name.
 */
#include "tools/kit/ArcadeArt.h"
#include "tools/kit/FighterNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/Utf8.h"
#include "platform/os.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/FighterPortrait.h"

namespace kit {

// Adds to the table without clearing it, so a second text laid over the first replaces only the
// keys it repeats. On a malformed line it stops with false, and the entries read before that line
// stay in the table.
bool ArcadeTexts::Parse(const std::string& text, std::string* error) {
    size_t at = 0, lineNo = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line feed ends at the end of the text; the next start then lies
        // past the size and ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Blank lines and comment lines are counted too, so the number in the error message is the
        // one a text editor shows.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // The first " = " divides the line, so a text may hold further ones but a key may not. In
        // "im.vs = VS" it is found at 5, the key is the first five characters and the text starts
        // at 8. A line ending in "=" without the space after it is an error.
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            if (error) *error = "line " + std::to_string(lineNo) + ": expected <key> = <text>";
            return false;
        }
        texts_[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return true;
}

// Returns false either when the file cannot be read, which leaves the table as it was, or when
// Parse rejects a line. The error pointer may be null in both cases.
bool ArcadeTexts::Read(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes)) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    return Parse(std::string(bytes.begin(), bytes.end()), error);
}

// The fallback is for a missing key only. A key with an empty text counts as present and gives the
// empty string, with which Plate draws its box without a caption.
std::string ArcadeTexts::Get(const std::string& key, const std::string& fallback) const {
    auto it = texts_.find(key);
    return it != texts_.end() ? it->second : fallback;
}

std::vector<std::string> ArcadeTexts::Keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, text] : texts_) keys.push_back(key);
    return keys;
}

namespace {

// Layout x is screen x + 40: the screens draw every item 40 pixels left.
constexpr float kLayoutX = 40.0f;
// The middle of a 1280 x 768 screen. It is why the backdrops are drawn at 640 x 384 and shown at
// scale 2.
constexpr float kCentreX = 640.0f, kCentreY = 384.0f;

// One opaque colour per character number, 0 to 14. The drawing code indexes it directly, so a
// character number has to be in that range before it gets here.
const uint32_t kHues[15] = {0xFFB03A2E, 0xFF2E6DB0, 0xFF3A8F4A, 0xFF8F6A2E, 0xFF8A3AA8, 0xFF2E9AA0, 0xFFB0602E, 0xFF5A5A9A,
                            0xFF9A2E5A, 0xFF4A7A2E, 0xFF2E4AA0, 0xFFA08A2E, 0xFF7A2EA0, 0xFF2E8A6A, 0xFFA02E2E};

// Capitals of the Latin-1 letters too ("DÜNENMEER", "FORÊT"); other
// scripts stand as written.
std::string Upper(const std::string& s) {
    // Works on code points, since a Latin-1 letter takes two bytes in UTF-8. Small and capital
    // letters lie 0x20 apart: 0xFC (ü) becomes 0xDC (Ü). 0xF7 is the division sign and has no
    // capital, and 0xFF (ÿ) is left out because its capital lies outside Latin-1.
    std::string out;
    for (char32_t c : DecodeUtf8(s)) {
        if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 0x20;
        common::AppendUtf8(out, c);
    }
    return out;
}

std::string CharaName(int c) { return FighterName(c); }

// Scales red, green and blue by num/den and keeps alpha. A ratio above one brightens; nothing is
// clamped, so a channel has to stay below 256 or it runs into its neighbour. The largest channel
// in kHues is 0xB0, which 5/4 takes to 220 and 4/3 to 234.
uint32_t Darker(uint32_t argb, int num, int den) {
    uint32_t out = argb & 0xFF000000u;
    for (int s = 0; s < 24; s += 8) out |= (((argb >> s) & 0xFF) * static_cast<uint32_t>(num) / static_cast<uint32_t>(den)) << s;
    return out;
}

// The four strips lie inside the box, so x, y, w and h are the outer edge and whatever was painted
// in the outermost thick pixels is drawn over. Call it after the contents.
void Frame(Picture& p, int x, int y, int w, int h, uint32_t colour, int thick) {
    p.FillRect(x, y, w, thick, colour);
    p.FillRect(x, y + h - thick, w, thick, colour);
    p.FillRect(x, y, thick, h, colour);
    p.FillRect(x + w - thick, y, thick, h, colour);
}

// Paints one row at a time, mixing alpha along with the colours, which is how the ribbons go from
// clear to coloured. The first row is exactly top and the last exactly bottom. With h 24, row 12
// has t = 12 * 255 / 23 = 133, so an alpha rising from 0 to 192 stands at 100 there.
void Gradient(Picture& p, int x, int y, int w, int h, uint32_t top, uint32_t bottom) {
    for (int r = 0; r < h; ++r) {
        // A single row takes the top colour; the test also keeps h - 1 from being a zero divisor.
        const uint32_t t = h > 1 ? static_cast<uint32_t>(r) * 255u / static_cast<uint32_t>(h - 1) : 0u;
        uint32_t c = 0;
        for (int s = 0; s < 32; s += 8) {
            const uint32_t a = (top >> s) & 0xFF, b = (bottom >> s) & 0xFF;
            c |= ((a * (255 - t) + b * t) / 255) << s;
        }
        p.FillRect(x, y + r, w, 1, c);
    }
}

// The largest size up to size at which text fits in width.
int FitSize(const std::string& text, int width, int size, FontStyle style = FontStyle::Bold) {
    // Goes down in steps of two and stops at 8 without measuring that size, so a very long text is
    // returned at 8 even where it is still wider than the width asked for.
    for (; size > 8; size -= 2)
        if (TypeFace(style, size).Measure(DecodeUtf8(text)) <= width) break;
    return size;
}

// A plate: a filled box with a frame and a centred caption.
void Plate(Picture& p, int x, int y, int w, int h, uint32_t ground, uint32_t ink, const std::string& text, int size,
           FontStyle style = FontStyle::Bold) {
    p.FillRect(x, y, w, h, ground);
    // A ground with zero alpha means a caption on its own, so it gets no frame either.
    if ((ground >> 24) != 0) Frame(p, x, y, w, h, Darker(ink, 3, 4), 2);
    if (!text.empty()) {
        // A longer word of another language takes a smaller size, not the frame.
        const TypeFace face(style, FitSize(text, w - 8, size, style));
        p.DrawTextCentered(face, text, x + w / 2, y + h / 2, ink);
    }
}

// Collects one MenuLayout by appending to its lists. The adding methods return the number of what
// they added, and the screens use those numbers, or the same ones written out, to connect items,
// animations and effects. Inserting a call in the middle therefore shifts every number after it.
class Builder {
public:
    // The picture is encoded at this moment, so all drawing on it has to be finished first. The
    // parameter is written kit::Picture because inside this class the plain name means this
    // method.
    int Picture(const kit::Picture& p) {
        layout.pictures.push_back(p.ToDds());
        return static_cast<int>(layout.pictures.size()) - 1;
    }
    // Picture numbers count the pictures first: add every picture before the first rectangle.
    int Compose(uint32_t picture, int x, int y, int w, int h) {
        // Here picture is the sheet the rectangle is cut from, and the rectangle is in that
        // sheet's pixels.
        layout.compose.push_back(MenuComposeRect{picture, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                 static_cast<uint32_t>(w), static_cast<uint32_t>(h)});
        // Rectangles are numbered on from the pictures: with 3 pictures the first rectangle is 3.
        // A picture added later would shift the numbers already handed out.
        return static_cast<int>(layout.pictures.size() + layout.compose.size()) - 1;
    }
    int Item(float screenX, float screenY, int picture, int priority, bool shown = true, float alpha = 1.0f,
             float scale = 1.0f) {
        // Starts from the default item, so fields not set here, such as the parent, keep their
        // default values until a caller changes them through At.
        MenuSpriteItem item = DefaultMenuItem();
        item.x = screenX + kLayoutX;
        item.y = screenY;
        item.picture = picture;
        item.priority = std::min(priority, 998);
        item.visible = shown ? 1 : 0;
        item.alpha = alpha;
        item.scaleX = item.scaleY = scale;
        layout.items.push_back(item);
        return static_cast<int>(layout.items.size()) - 1;
    }
    // An item that only keeps its index in the list: never drawn.
    int Spare() { return Item(kCentreX, kCentreY, -1, 0, false); }
    // Returns the number that Step takes. It depends only on how many animations were added
    // before.
    int Anim(const MenuLayoutAnim& a) {
        layout.anims.push_back(a);
        return static_cast<int>(layout.anims.size()) - 1;
    }
    // Must come before the first Drive, which indexes the effect list without growing it.
    void Effects(size_t count) { layout.effects.resize(count); }
    // Gives one item its sequence of steps within one effect. The item is named by its number in
    // the list, so it has to be the value Item returned or the position known from counting.
    void Drive(size_t effect, int item, std::vector<MenuSpriteStep> steps) {
        layout.effects[effect].push_back(MenuLayoutEffectItem{static_cast<uint32_t>(item), std::move(steps)});
    }
    // The reference points into the item list and may dangle once another Item call makes the list
    // grow. Keep the number and call At again.
    MenuSpriteItem& At(int i) { return layout.items[static_cast<size_t>(i)]; }

    MenuLayout layout;
};

// Packs the flags as 1 or 0. The looping steps in these layouts come last in their sequence, after
// a step that brings the item in.
MenuSpriteStep Step(int anim, int delay = 0, bool hide = false, bool loop = false) {
    return MenuSpriteStep{static_cast<uint32_t>(anim), delay, hide ? 1u : 0u, 1.0f, loop ? 1u : 0u};
}

// Every track of an animation ends on the same frame, so none repeats
// while the others finish.
MenuLayoutAnim FadeIn(uint32_t n) {
    // A colour key is the frame, then red, green, blue and alpha. Only alpha moves here, so the
    // picture's own colours are kept.
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
MenuLayoutAnim FadeOut(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 1, 0}, {n, 1, 1, 1, 0, 0}};
    return a;
}
// Two equal keys: nothing changes for n frames. It serves as a plain appearance after a delay and
// as filler where a layout needs a fixed number of animations.
MenuLayoutAnim Hold(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 1, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
// The offsets are relative to the item's own place. The last key is zero, so the item comes to
// rest where Item put it, whatever dx and dy were.
MenuLayoutAnim SlideIn(float dx, float dy, uint32_t n) {
    MenuLayoutAnim a;
    a.position = {{0, dx, dy, 0, 0}, {n, 0, 0, 0, 9}};
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
// From an offset to another, at full colour.
MenuLayoutAnim Slide(float fromX, float toX, float fromY, float toY, uint32_t n) {
    MenuLayoutAnim a;
    a.position = {{0, fromX, fromY, 0, 0}, {n, toX, toY, 0, 9}};
    return a;
}
// Shrinks from double size to normal while fading in, so the item seems to land on the screen.
// BlowOut is the opposite: it grows to 1.8 and fades away.
MenuLayoutAnim Pop(uint32_t n) {
    MenuLayoutAnim a;
    a.pairs[0] = {{0, 2.0f, 2.0f, 0}, {n, 1.0f, 1.0f, 9}};
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
MenuLayoutAnim GrowIn(uint32_t n) {
    MenuLayoutAnim a;
    a.pairs[0] = {{0, 0.0f, 0.0f, 0}, {n, 1.0f, 1.0f, 9}};
    return a;
}
MenuLayoutAnim BlowOut(uint32_t n) {
    MenuLayoutAnim a;
    a.pairs[0] = {{0, 1.0f, 1.0f, 0}, {n, 1.8f, 1.8f, 7}};
    a.color = {{0, 1, 1, 1, 1, 0}, {n, 1, 1, 1, 0, 0}};
    return a;
}
// Starts and ends at scale 1, so it can loop without a jump. The peak is at n / 2 in whole frames:
// 30 of 60 for the versus mark.
MenuLayoutAnim Pulse(uint32_t n, float amount) {
    MenuLayoutAnim a;
    a.pairs[0] = {{0, 1, 1, 0}, {n / 2, amount, amount, 2}, {n, 1, 1, 2}};
    return a;
}
// Swings to one side and then the other before returning to the middle. Shake(12, 6) has its keys
// at frames 0, 3, 6 and 12 with offsets 0, 6, -6 and 0. An n below 4 would put the first two keys
// on the same frame.
MenuLayoutAnim Shake(uint32_t n, float amount) {
    MenuLayoutAnim a;
    a.position = {{0, 0, 0, 0, 0}, {n / 4, amount, 0, 0, 0}, {n / 2, -amount, 0, 0, 0}, {n, 0, 0, 0, 0}};
    return a;
}
// Rises in the first third and fades over the rest: with n 30 it is full at frame 10 and clear
// again at 30. The item ends invisible as far as this animation goes.
MenuLayoutAnim Flash(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 0, 0}, {n / 3, 1, 1, 1, 1, 0}, {n, 1, 1, 1, 0, 0}};
    return a;
}

// ---------------------------------------------------------------------------
// The shared intermission pack (kind 3): 7 pictures, 103 rectangles (picture
// numbers 7..97, then the own rows' 98..109), 104 items, 31 animations, 3
// effects.
// ---------------------------------------------------------------------------

// Large portraits: which characters a picture number stands for.
const int kLargeNumbers[12] = {7, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
// Row i belongs to the picture number at kLargeNumbers[i], and i is also the cell on the sheet.
// Picture 22 is at index 3, so it shows fighter 4. The -1 entries only fill the row; the drawing
// code reads the first column, so that one must be a real character.
const int kLargeOwners[12][3] = {{12, -1, -1}, {9, -1, -1},  {10, 14, -1}, {4, -1, -1},
                                 {7, -1, -1},  {6, -1, -1},  {5, -1, -1},  {13, -1, -1},
                                 {1, -1, -1},  {3, -1, -1},  {2, -1, -1},  {0, 8, 11}};
// Works as the large table does: picture 9 is at index 1, which is the cell shared by fighters 10
// and 14 and painted as fighter 10.
const int kSmallNumbers[12] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
const int kSmallOwners[12][3] = {{4, -1, -1}, {10, 14, -1}, {2, -1, -1},  {6, -1, -1}, {9, -1, -1},  {5, -1, -1},
                                 {7, -1, -1}, {0, 8, 11},   {12, -1, -1}, {1, -1, -1}, {13, -1, -1}, {3, -1, -1}};
// These two run the other way, from character to picture number, one table for each side. Together
// they use every number from 36 to 59 and have none in common, so a number alone tells which side
// a title belongs to.
const int kTitle0[15] = {45, 49, 47, 42, 43, 55, 48, 44, 45, 40, 36, 45, 37, 56, 36};
const int kTitle1[15] = {57, 53, 52, 50, 51, 58, 46, 54, 57, 41, 38, 57, 39, 59, 38};
// Indexed by letter, A first: A is picture 64 and Z is 78. The numbers fill 60 to 86 except 63,
// which is the fallback.
const int kLetterNumbers[26] = {64, 79, 85, 77, 82, 83, 71, 68, 86, 80, 65, 75, 61,
                                62, 81, 76, 72, 69, 84, 73, 74, 66, 60, 70, 67, 78};
constexpr int kLetterFallback = 63;
// After picture 97, the own pictures of the three fighters that share one
// above (8, 11, 14): large portraits 98..100, small ones 101..103, side 0's
// titles 104..106 and side 1's 107..109 (as arcade/ArcadeScreens.cpp).
const int kOwnRowFighters[3] = {8, 11, 14};
constexpr int kOwnFirst = 98, kOwnLast = 109;

// A picture that several characters share (a guest or a boss in another's
// colours) is the first one's and spells that one's name only.
std::string Owners(const int owners[3]) { return Upper(CharaName(owners[0])); }

// For a 256 x 340 cell the portrait is 192 wide and 240 high, starting 32 in and 30 down. It ends
// at 270, so the name centred at 300 stays clear of it. The frame goes on after the portrait to
// cover its edges.
void LargePortrait(Picture& p, int x, int y, int w, int h, int firstOwner, const std::string& names) {
    const uint32_t hue = kHues[firstOwner];
    Gradient(p, x, y, w, h, Darker(hue, 5, 4) | 0xFF000000u, Darker(hue, 1, 3));
    PaintFighterPortrait(p, x + w / 8, y + 30, w * 3 / 4, h - 100, firstOwner, 0, false);
    Frame(p, x, y, w, h, 0xFFF4E9C8u, 4);
    const TypeFace caption(FontStyle::Bold, FitSize(names, w - 16, 26));
    p.DrawTextCentered(caption, names, x + w / 2, y + h - 40, 0xFFFFFFFFu);
}

// Paints seven sheets, cuts rectangles from the first five under fixed numbers, then lists
// animations, items and effects. The tables above decide which cell a number means; the painting
// loops and the rectangle loop both derive the cell from the same table index, so a change of grid
// has to be made in both.
MenuLayout InterMission(const ArcadeTexts& t) {
    Builder b;
    // Picture 0: the twelve large portraits, 256 x 340 each, and a fifth
    // column of the own rows' three.
    kit::Picture large(1280, 1024, 0x00000000u);
    // Four columns and three rows take 1024 x 1020 pixels, which leaves the column from x 1024 for
    // the three extra portraits.
    for (int i = 0; i < 12; ++i)
        LargePortrait(large, (i % 4) * 256, (i / 4) * 340, 256, 340, kLargeOwners[i][0], Owners(kLargeOwners[i]));
    for (int k = 0; k < 3; ++k)
        LargePortrait(large, 1024, k * 340, 256, 340, kOwnRowFighters[k], Upper(CharaName(kOwnRowFighters[k])));
    // Picture 1: twelve small portraits, 128 x 128, then the own rows' three.
    kit::Picture small(512, 512, 0x00000000u);
    // Cell i in a grid four wide, so cells 12 to 14 form the fourth row. The portrait takes the
    // upper 96 rows and leaves 32 for the name.
    const auto smallPortrait = [&small](int i, int owner) {
        const int x = (i % 4) * 128, y = (i / 4) * 128;
        const uint32_t hue = kHues[owner];
        Gradient(small, x, y, 128, 128, hue, Darker(hue, 1, 3));
        PaintFighterPortrait(small, x, y, 128, 96, owner, 0, false);
        Frame(small, x, y, 128, 128, 0xFFFFFFFFu, 3);
        const std::string name = Upper(CharaName(owner));
        small.DrawTextCentered(TypeFace(FontStyle::Bold, FitSize(name, 120, 14)), name, x + 64, y + 108, 0xFFFFFFFFu);
    };
    for (int i = 0; i < 12; ++i) smallPortrait(i, kSmallOwners[i][0]);
    for (int k = 0; k < 3; ++k) smallPortrait(12 + k, kOwnRowFighters[k]);
    // Picture 2: the 24 name titles, 256 x 64 (36..59).
    kit::Picture titles(512, 1024, 0x00000000u);
    // Turns the two title tables round, from picture number to characters. They are added in
    // ascending order, so the first owner is the lowest: 45 belongs to 0, 8 and 11 and is written
    // with title.0.
    std::map<int, std::vector<int>> titleOwners;
    for (int c = 0; c < 15; ++c) titleOwners[kTitle0[c]].push_back(c), titleOwners[kTitle1[c]].push_back(c);
    for (int n = 36; n <= 59; ++n) {
        // Two cells across: number 45 is cell 9, at x 256, y 256. The 24 cells take rows 0 to 11,
        // so the extra titles can start at row 12.
        const int i = n - 36, x = (i % 2) * 256, y = (i / 2) * 64;
        const std::vector<int>& owners = titleOwners[n];
        const int first = owners.empty() ? 0 : owners[0];
        std::string title = t.Get("title." + std::to_string(first), "The fighter");
        // The side only changes the ground colour, reddish for side 1 and bluish for side 0.
        const bool side1 = std::find(std::begin(kTitle1), std::end(kTitle1), n) != std::end(kTitle1);
        Plate(titles, x + 4, y + 6, 248, 52, side1 ? 0xE0301010u : 0xE0101830u, 0xFFF4E9C8u, Upper(title),
              FitSize(Upper(title), 232, 20));
    }
    // The own rows' titles: side 0's in rows 12..14 on the left, side 1's
    // on the right.
    for (int k = 0; k < 3; ++k) {
        // The key uses the fighter's own number, so these three can have titles of their own
        // although they share a picture in the tables above.
        const std::string title = Upper(t.Get("title." + std::to_string(kOwnRowFighters[k]), "The fighter"));
        for (int side = 0; side < 2; ++side)
            Plate(titles, side * 256 + 4, (12 + k) * 64 + 6, 248, 52, side ? 0xE0301010u : 0xE0101830u, 0xFFF4E9C8u,
                  title, FitSize(title, 232, 20));
    }
    // Picture 3: the letters, one 64 x 80 cell each, and the fallback.
    kit::Picture letters(512, 512, 0x00000000u);
    const TypeFace letterFace(FontStyle::Bold, 60);
    int letterWidth[27];
    // Cell 26 stands for any other character, the space between the two
    // words of a name: a blank gap.
    for (int i = 0; i < 27; ++i) {
        // Nothing is painted for this cell, so the rectangle cut from it later is 24 pixels of
        // clear sheet. Being the last index, it can end the loop.
        if (i == 26) {
            letterWidth[i] = 24;
            break;
        }
        const std::string glyph(1, static_cast<char>('A' + i));
        const int x = (i % 8) * 64, y = (i / 8) * 80;
        letters.DrawTextCentered(letterFace, glyph, x + 32, y + 40, 0xFFFFF4D8u);
        // The rectangle becomes as wide as the glyph and 4 pixels more, within 16 to 64, so that
        // narrow letters do not carry the full cell's width. The glyph is centred in its cell, and
        // the rectangle is later cut around the same middle.
        letterWidth[i] = std::clamp(letterFace.Measure(DecodeUtf8(glyph)) + 4, 16, 64);
    }
    // Picture 4: plates: the versus mark, the final-battle words, the stage
    // introduction's banners and the decorations (31..35, 87..97).
    kit::Picture plates(512, 512, 0x00000000u);
    // The position in this list is the cell on the sheet and also the index into plateText, so the
    // two lists have to keep the same order. Number 97 is at position 15, the cell at x 384, y
    // 192.
    const int plateNumbers[16] = {31, 32, 33, 34, 35, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97};
    const std::string plateText[16] = {t.Get("im.vs", "VS"),
                                       t.Get("si.next", "NEXT STAGE"),
                                       t.Get("im.final", "FINAL"),
                                       t.Get("im.battle", "BATTLE"),
                                       t.Get("im.warning", "WARNING"),
                                       t.Get("im.round", "ROUND"),
                                       t.Get("im.ready", "READY"),
                                       t.Get("im.player1", "1P"),
                                       t.Get("im.player2", "2P"),
                                       "*",
                                       "+",
                                       "-",
                                       "<",
                                       ">",
                                       "|",
                                       t.Get("si.route", "ROUTE")};
    for (int i = 0; i < 16; ++i) {
        const int x = (i % 4) * 128, y = (i / 4) * 64;
        // Only the "next stage" and "route" captions get a box; the other words and marks are
        // drawn straight onto the clear sheet.
        const bool banner = plateNumbers[i] == 32 || plateNumbers[i] == 97;
        Plate(plates, x + 2, y + 4, 124, 56, banner ? 0xE0183050u : 0x00000000u, 0xFFFFE08Au, plateText[i],
              FitSize(plateText[i], 116, plateNumbers[i] == 31 ? 50 : 30));
    }
    // Picture 5: the backdrop; picture 6: a plain white block for bands.
    kit::Picture backdrop(640, 384, 0xFF000000u);
    Gradient(backdrop, 0, 0, 640, 384, 0xFF101C3Cu, 0xFF04060Cu);
    // Diagonal stripes 6 wide and 48 apart, each row one pixel further right than the one above.
    // Starting at -384 covers the lower left corner: in row 383 the first stripe spans x -1 to 4.
    for (int k = -384; k < 640; k += 48)
        for (int r = 0; r < 384; ++r) backdrop.FillRect(k + r, r, 6, 1, 0xFF16264Au);
    kit::Picture white(32, 32, 0xFF060A18u);  // a dark block for the bands
    // This order gives the sheets their numbers 0 to 6. The Compose calls below name 0 to 4, and
    // the items use 5 and 6 whole.
    b.Picture(large), b.Picture(small), b.Picture(titles), b.Picture(letters), b.Picture(plates), b.Picture(backdrop),
        b.Picture(white);

    // Rectangles by picture number 7..97.
    for (int n = 7; n <= 97; ++n) {
        // Every number from 7 to 97 is in exactly one of these groups: a table, the title range or
        // the letter fallback. That is why the last branch can use the plate position without
        // testing it. Each pass adds one rectangle, which keeps n equal to the number Compose
        // assigns.
        const int* large_ = std::find(std::begin(kLargeNumbers), std::end(kLargeNumbers), n);
        const int* small_ = std::find(std::begin(kSmallNumbers), std::end(kSmallNumbers), n);
        const int* letter = std::find(std::begin(kLetterNumbers), std::end(kLetterNumbers), n);
        const int* plate = std::find(std::begin(plateNumbers), std::end(plateNumbers), n);
        if (large_ != std::end(kLargeNumbers)) {
            const int i = static_cast<int>(large_ - kLargeNumbers);
            b.Compose(0, (i % 4) * 256, (i / 4) * 340, 256, 340);
        } else if (small_ != std::end(kSmallNumbers)) {
            const int i = static_cast<int>(small_ - kSmallNumbers);
            b.Compose(1, (i % 4) * 128, (i / 4) * 128, 128, 128);
        } else if (n >= 36 && n <= 59) {
            const int i = n - 36;
            b.Compose(2, (i % 2) * 256, (i / 2) * 64, 256, 64);
        } else if (letter != std::end(kLetterNumbers) || n == kLetterFallback) {
            const int i = n == kLetterFallback ? 26 : static_cast<int>(letter - kLetterNumbers);
            const int w = letterWidth[i];
            // Cuts the middle of the cell. A glyph 36 wide has w = 40, so the rectangle starts (64
            // - 40) / 2 = 12 pixels in.
            b.Compose(3, (i % 8) * 64 + (64 - w) / 2, (i / 8) * 80, w, 80);
        } else {
            const int i = static_cast<int>(plate - plateNumbers);
            b.Compose(4, (i % 4) * 128, (i / 4) * 64, 128, 64);
        }
    }
    // These three groups receive 98 to 109 purely by coming next, so their order has to match the
    // numbering described at kOwnRowFighters.
    for (int k = 0; k < 3; ++k) b.Compose(0, 1024, k * 340, 256, 340);
    for (int k = 0; k < 3; ++k) b.Compose(1, (12 + k) % 4 * 128, (12 + k) / 4 * 128, 128, 128);
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 3; ++k) b.Compose(2, side * 256, (12 + k) * 64, 256, 64);
    // Compares the constants with each other only; it does not count the Compose calls above, so
    // both have to change together.
    static_assert(kOwnLast - kOwnFirst + 1 == 12, "three fighters' large, small and two titles");

    // Animations.
    const int aFade = b.Anim(FadeIn(20));                  // 0
    // The numbers beside these lines follow from the order of the calls. Filler animations after
    // them bring the list to 31.
    const int aLeft = b.Anim(SlideIn(-420, 0, 30));        // 1
    const int aRight = b.Anim(SlideIn(420, 0, 30));        // 2
    const int aPop = b.Anim(Pop(16));                      // 3
    const int aFlash = b.Anim(Flash(30));                  // 4
    const int aUp = b.Anim(SlideIn(0, 60, 24));            // 5
    const int aPulse = b.Anim(Pulse(60, 1.12f));           // 6
    const int aGrow = b.Anim(GrowIn(20));                  // 7
    const int aHold = b.Anim(Hold(10));                    // 8
    const int aFinal = b.Anim(SlideIn(0, -40, 40));        // 9
    const int aBandL = b.Anim(Slide(-1400, 0, 0, 0, 24));  // 10
    const int aBandR = b.Anim(Slide(1400, 0, 0, 0, 24));   // 11
    while (b.layout.anims.size() < 31) b.Anim(Hold(1 + static_cast<uint32_t>(b.layout.anims.size())));

    // Items 0..8: the backdrop, two bands, the versus mark and its frame.
    b.Item(kCentreX, kCentreY, 5, 0, true, 1.0f, 2.0f);                // 0 backdrop
    const int bandTop = b.Item(kCentreX, 48, 6, 2, true, 0.8f);          // 1
    const int bandLow = b.Item(kCentreX, 720, 6, 2, true, 0.8f);         // 2
    // The block is 32 pixels square, so a band becomes 1312 x 96: wider than the screen, and as
    // high as the strips centred on y 48 and 720 need.
    b.At(bandTop).scaleX = b.At(bandLow).scaleX = 41.0f;
    b.At(bandTop).scaleY = b.At(bandLow).scaleY = 3.0f;
    const int vs = b.Item(kCentreX, 360, 31, 40);                        // 3 versus mark
    b.At(vs).scaleX = b.At(vs).scaleY = 1.6f;
    // Spares hold places so that the following items get the numbers the code below writes out,
    // such as 33, 39 + k and 94. Turning one into a real item is harmless to the count; removing
    // one is not.
    for (int i = 4; i <= 8; ++i) b.Spare();
    // 9..18: the rays around the versus mark, following its scale.
    for (int i = 0; i < 10; ++i) {
        // A tenth of a full turn for each ray, on an ellipse 90 wide and 55 high from the middle:
        // ray 0 is at x 730 and ray 5 at x 550.
        const float a = static_cast<float>(i) * 0.6283185f;
        const int ray = b.Item(kCentreX + std::cos(a) * 90.0f, 360 + std::sin(a) * 55.0f, 91, 38, true, 0.8f, 0.6f);
        b.At(ray).parent = vs;
    }
    for (int i = 19; i <= 32; ++i) b.Spare();
    b.Item(100, 190, -1, 30);                                           // 33 small portrait, side 0
    b.Item(1180, 190, -1, 30);                                          // 34 small portrait, side 1
    // Picture 15 is cell 7 of the small sheet, the portrait that fighters 0, 8 and 11 share.
    b.At(33).picture = 15, b.At(34).picture = 15;
    for (int i = 35; i <= 38; ++i) b.Spare();
    // 39..64: the names (side 0 then side 1); 65..90: their shadows.
    const float nameY = 640, nameX[2] = {300, 980};
    for (int layer = 0; layer < 2; ++layer)
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < 13; ++k) {
                // The item number is 39 + 26 * layer + 13 * side + k, so the shadow of side 1's
                // first letter is 78. Shadows lie 4 pixels right and down at priority 60, below
                // the letters' 62. All 13 letters of a name start on the same point with the blank
                // gap as their picture.
                const float shadow = layer == 1 ? 4.0f : 0.0f;
                b.Item(nameX[side] + shadow, nameY + shadow, 63, layer == 1 ? 60 : 62, true, layer == 1 ? 0.45f : 1.0f);
            }
    for (int i = 91; i <= 93; ++i) b.Spare();
    b.Item(300, 370, 30, 20);                                           // 94 large portrait, side 0
    b.Item(980, 370, 30, 20);                                           // 95 large portrait, side 1
    for (int i = 96; i <= 98; ++i) b.Spare();
    b.Item(300, 572, 36, 64);                                           // 99 title, side 0
    b.Item(980, 572, 57, 64);                                           // 100 title, side 1
    // 101..103: the final battle's backdrop and words, clear until effect 0.
    const int fBack = b.Item(kCentreX, kCentreY, 6, 90, true, 0.0f);
    // 32 pixels times 41 and 25 gives 1312 x 800, enough to cover the whole 1280 x 768 screen.
    b.At(fBack).scaleX = 41.0f, b.At(fBack).scaleY = 25.0f;
    const int fWord1 = b.Item(kCentreX - 130, 360, 33, 92, true, 0.0f, 2.0f);
    const int fWord2 = b.Item(kCentreX + 130, 360, 34, 92, true, 0.0f, 2.0f);

    b.Effects(3);
    // Effect 0: the final battle's words.
    b.Drive(0, fBack, {Step(aFade)});
    // The words start at delays 20 and 40, so the first begins once the 20 frames of the
    // backdrop's fade are over and the second follows it.
    b.Drive(0, fWord1, {Step(aFinal, 20, true)});
    b.Drive(0, fWord2, {Step(aFinal, 40, true)});
    // Effect 1: the face-off builds up.
    b.Drive(1, 0, {Step(aFade)});
    b.Drive(1, bandTop, {Step(aBandL)});
    b.Drive(1, bandLow, {Step(aBandR)});
    // Side 1 repeats side 0's entrance with 80 added to each delay: portrait 10 and 90, small
    // portrait 30 and 110, title 40 and 120, letters from 50 and from 130. A change to one side's
    // timing needs the same change on the other.
    b.Drive(1, 94, {Step(aLeft, 10, true)});
    b.Drive(1, 95, {Step(aRight, 90, true)});
    b.Drive(1, 33, {Step(aGrow, 30, true)});
    b.Drive(1, 34, {Step(aGrow, 110, true)});
    b.Drive(1, 99, {Step(aUp, 40, true)});
    b.Drive(1, 100, {Step(aUp, 120, true)});
    for (int k = 0; k < 13; ++k) {
        // Each letter starts 2 after the one before, so side 0's thirteen run from 50 to 74. The
        // shadow has the same delay as its letter but only fades in, without the change of size.
        b.Drive(1, 39 + k, {Step(aPop, 50 + 2 * k, true)});
        b.Drive(1, 65 + k, {Step(aFade, 50 + 2 * k, true)});
        b.Drive(1, 52 + k, {Step(aPop, 130 + 2 * k, true)});
        b.Drive(1, 78 + k, {Step(aFade, 130 + 2 * k, true)});
    }
    // Lands once and then pulses without end. The delay of 150 comes after side 1's portraits and
    // title have started.
    b.Drive(1, vs, {Step(aPop, 150, true), Step(aPulse, 0, false, true)});
    for (int r = 9; r <= 18; ++r) b.Drive(1, r, {Step(aHold, 160, true), Step(aPulse, 0, false, true)});
    // Effect 2 (frame 75): the versus mark flashes.
    b.Drive(2, vs, {Step(aFlash), Step(aPulse, 0, false, true)});
    return b.layout;
}

// ---------------------------------------------------------------------------
// Stage introduction (kind 2): 3 pictures, 67 rectangles (3..69), 29 items,
// 28 animations, 2 effects.
// ---------------------------------------------------------------------------

struct StageRow {
    // All but the last two fields are picture numbers within this pack. The ones ending in Line
    // are the plates that lie behind the matching text.
    int view, name, nameLine, place, placeLine, region;
    // The stage's point on the map in layout coordinates, 40 to the right of the screen position.
    float x, y;
};
// The row index is the stage number in the text keys and also the cell of its view on the first
// sheet. The name and place numbers run from 29 to 69 without 49, which is the glint.
const StageRow kStageRows[10] = {
    {19, 46, 45, 61, 60, 28, 540, 330},  {21, 48, 47, 63, 62, 28, 340, 470}, {9, 42, 41, 57, 56, 28, 970, 380},
    {18, 44, 43, 59, 58, 28, 830, 520},  {15, 36, 35, 65, 64, 28, 1110, 520}, {17, 30, 29, 51, 50, 27, 235, 305},
    {20, 34, 33, 53, 52, 27, 950, 175},  {22, 40, 39, 55, 54, 28, 370, 360}, {16, 32, 31, 67, 66, 27, 1060, 420},
    {14, 38, 37, 69, 68, 28, 640, 510},
};
// Used when the text table has no entry for the stage, as the places below are.
const char* const kStageNames[10] = {"Planet Rim", "Old Town", "Chapel", "Eastern Court", "Dune Sea",
                                     "Deep Forest", "Iron Ship", "Waterway", "Dwarf Hall", "Darkness"};
const char* const kStagePlaces[10] = {"Outer orbit", "Market square", "Hill abbey", "Palace garden", "Red desert",
                                      "Old growth", "Open sea", "Canal city", "Under the mountain", "The last gate"};

MenuLayout StageIntro(const ArcadeTexts& t) {
    Builder b;
    // Picture 0: the ten stage views, 320 x 192.
    kit::Picture views(1024, 1024, 0x00000000u);
    for (int s = 0; s < 10; ++s) {
        const int x = (s % 3) * 320, y = (s / 3) * 192;
        // Steps of four through fifteen colours do not repeat within ten stages: they give 0, 4,
        // 8, 12, 1, 5, 9, 13, 2 and 6.
        const uint32_t sky = kHues[(s * 4) % 15];
        Gradient(views, x, y, 320, 192, Darker(sky, 4, 3) | 0xFF000000u, 0xFF101010u);
        views.FillRect(x, y + 130, 320, 62, Darker(sky, 1, 3));
        Frame(views, x, y, 320, 192, 0xFFF4E9C8u, 3);
        const std::string name = Upper(t.Get("stage." + std::to_string(s), kStageNames[s]));
        const std::string place = t.Get("place." + std::to_string(s), kStagePlaces[s]);
        views.DrawTextCentered(TypeFace(FontStyle::Bold, FitSize(name, 300, 34)), name, x + 160, y + 80, 0xFFFFFFFFu);
        // The view is the place's, shown before whichever battle is fought
        // there: its tag is the place, not a number of the route.
        views.DrawTextCentered(TypeFace(FontStyle::Regular, FitSize(place, 300, 18, FontStyle::Regular)), place, x + 160,
                               y + 160, 0xFFE0E0E0u);
    }
    // Picture 1: the name and place lines (two layers each), the region
    // tags, the map marker, the glint and the decorations.
    kit::Picture lines(1024, 1024, 0x00000000u);
    // The same function places the painting and later the rectangles, so both agree on the cell.
    // Number 49 is cell 22, at x 340, y 448. The last of the fifteen rows ends at y 960, which
    // leaves the marker the space under it.
    auto lineCell = [](int n, int* x, int* y) {
        const int i = n - 27;  // 27..69: 43 cells of 340 x 64, three across
        *x = (i % 3) * 340, *y = (i / 3) * 64;
    };
    for (int s = 0; s < 10; ++s) {
        const StageRow& r = kStageRows[s];
        const std::string name = Upper(t.Get("stage." + std::to_string(s), kStageNames[s]));
        const std::string place = t.Get("place." + std::to_string(s), kStagePlaces[s]);
        int x = 0, y = 0;
        lineCell(r.nameLine, &x, &y);
        Plate(lines, x, y + 4, 340, 56, 0xD0202830u, 0x00000000u, "", 10);
        // One face serves both layers. The bluish name on the plate and the white one in its own
        // cell therefore have the same size and the same middle, and coincide when the items are
        // stacked.
        const TypeFace nameFit(FontStyle::Bold, FitSize(name, 330, 40));
        lines.DrawTextCentered(nameFit, name, x + 170, y + 32, 0xFF90A0C0u);
        lineCell(r.name, &x, &y);
        lines.DrawTextCentered(nameFit, name, x + 170, y + 32, 0xFFFFFFFFu);
        lineCell(r.placeLine, &x, &y);
        Plate(lines, x + 20, y + 10, 300, 44, 0xC0302010u, 0x00000000u, "", 10);
        lineCell(r.place, &x, &y);
        lines.DrawTextCentered(TypeFace(FontStyle::Regular, FitSize(place, 290, 26, FontStyle::Regular)), place, x + 170,
                               y + 32, 0xFFFFE0A0u);
    }
    int x = 0, y = 0;
    lineCell(27, &x, &y);
    Plate(lines, x + 90, y + 8, 160, 48, 0xE0402020u, 0xFFFFFFFFu, t.Get("si.city", "CITY"), 26);
    lineCell(28, &x, &y);
    Plate(lines, x + 90, y + 8, 160, 48, 0xE0204020u, 0xFFFFFFFFu, t.Get("si.wilds", "WILDS"), 26);
    lineCell(49, &x, &y);
    lines.FillRect(x + 160, y, 20, 64, 0xC0FFFFFFu);  // the glint
    // The marker: a red pin with its caption above it, in the last row. The
    // pin's tip is the cell's middle, on the map's point, so the point's name
    // under it stays clear.
    for (int r = 0; r < 19; ++r) lines.FillRect(32 - (24 - r) / 2, 974 + r, 24 - r, 1, 0xFFE03020u);
    // The caption stands no taller than capitals do (a taller script would
    // reach down over the pin and the name of the stage under it).
    const std::string here = t.Get("si.here", "HERE");
    // The height of an H at the starting size is the limit for the caption in any language.
    const int caps = TypeFace(FontStyle::Bold, 14).Render(U'H').height;
    int hereSize = 14;
    for (;; --hereSize) {
        const TypeFace face(FontStyle::Bold, hereSize);
        int tallest = 0;
        for (char32_t c : DecodeUtf8(here)) tallest = std::max(tallest, face.Render(c).height);
        // Stops at the first size whose tallest character fits the limit, or at 8 if none does.
        // Latin capitals normally pass at 14 straight away.
        if (tallest <= caps || hereSize <= 8) break;
    }
    lines.DrawTextCentered(TypeFace(FontStyle::Bold, hereSize), here, 32, 966, 0xFFFFFFFFu);
    // Picture 2: the map with the route's points.
    kit::Picture map(640, 384, 0xFF0C1830u);
    Gradient(map, 0, 0, 640, 384, 0xFF16305Au, 0xFF08101Eu);
    for (int gx = 0; gx < 640; gx += 40) map.FillRect(gx, 0, 1, 384, 0xFF1E3A66u);
    for (int gy = 0; gy < 384; gy += 40) map.FillRect(0, gy, 640, 1, 0xFF1E3A66u);
    const TypeFace mapFace(FontStyle::Regular, 11);
    for (int s = 0; s < 10; ++s) {
        // The map is shown at scale 2, so its pixels are half the screen's. Stage 0 at 540, 330
        // lands on (540 - 40) / 2 = 250 and 330 / 2 = 165.
        const int mx = static_cast<int>((kStageRows[s].x - 40.0f) / 2.0f), my = static_cast<int>(kStageRows[s].y / 2.0f);
        map.FillRect(mx - 4, my - 4, 8, 8, 0xFFFFD060u);
        map.DrawTextCentered(mapFace, t.Get("stage." + std::to_string(s), kStageNames[s]), mx, my + 14, 0xFFC0D0F0u);
    }
    b.Picture(views), b.Picture(lines), b.Picture(map);
    // Rectangles 3..69.
    for (int n = 3; n <= 69; ++n) {
        // The views are not in number order, so the row is looked up by its number, and the row's
        // index gives the cell. This has to be tested before the plain ranges, because the views
        // lie among the numbers below 27 that otherwise fall to the map piece.
        const StageRow* view = nullptr;
        for (const StageRow& r : kStageRows)
            if (r.view == n) view = &r;
        if (view) {
            const int s = static_cast<int>(view - kStageRows);
            b.Compose(0, (s % 3) * 320, (s / 3) * 192, 320, 192);
        } else if (n >= 27) {
            lineCell(n, &x, &y);
            b.Compose(1, x, y, 340, 64);
        } else if (n == 3) {
            // The same place the marker was painted at: 64 pixels square, just under the last row
            // of line cells.
            b.Compose(1, 0, 960, 64, 64);  // the marker
        } else {
            b.Compose(2, 0, 0, 64, 64);  // a piece of the map's sea
        }
    }
    const int glint = 49;
    // Animations.
    const int aFade = b.Anim(FadeIn(20));
    // As in the other layouts, filler animations follow these, here up to 28.
    const int aLeft = b.Anim(SlideIn(-300, 0, 24));
    const int aRight = b.Anim(SlideIn(300, 0, 24));
    const int aDrop = b.Anim(SlideIn(0, -200, 24));
    const int aPulse = b.Anim(Pulse(40, 1.25f));
    const int aHold = b.Anim(Hold(30));
    const int aFlash = b.Anim(Flash(45));
    const int aGlint = b.Anim(Flash(30));
    while (b.layout.anims.size() < 28) b.Anim(Hold(1 + static_cast<uint32_t>(b.layout.anims.size())));

    // The band and its plates stand under the cockpit's lines (y 24 to 40).
    b.Item(kCentreX, kCentreY, 2, 0, true, 1.0f, 2.0f);   // 0 the map
    // Picture 4 is a 64-pixel piece of the map, so a scale of 21 makes the band 1344 wide, more
    // than the screen.
    const int band = b.Item(kCentreX, 84, 4, 1, true, 0.6f);  // 1 a sea-coloured band
    b.At(band).scaleX = 21.0f;
    b.Item(200, 84, -1, 10);                                 // 2 "next stage" (shared pack)
    b.Item(540, 330, 3, 12);                                 // 3 the marker
    b.Spare(), b.Spare();                                     // 4, 5
    b.Item(1080, 84, -1, 10);                                // 6 "route" (shared pack)
    for (int i = 7; i <= 13; ++i) b.Spare();
    // The items from here on start with the pictures of row 0 of kStageRows: view 19, region 28,
    // name 46 on plate 45 and place 61 on plate 60.
    b.Item(980, 230, 19, 8);                                 // 14 the stage view
    for (int i = 15; i <= 18; ++i) b.Spare();
    b.Item(860, 140, 28, 9);                                 // 19 the region tag
    // The priorities make the stack: plates at 20, the text over them at 21 and the glint at 22.
    // Text, plate and glint share one position, so moving a line means moving all three.
    b.Item(640, 620, 46, 21);                                // 20 the name
    b.Item(640, 690, 61, 21);                                // 21 the place
    b.Item(640, 620, 45, 20);                                // 22 the name's plate
    b.Item(640, 690, 60, 20);                                // 23 the place's plate
    b.Item(640, 620, glint, 22);                             // 24 glint over the name
    b.Item(640, 690, glint, 22);                             // 25 glint over the place
    for (int i = 26; i <= 28; ++i) b.Spare();

    b.Effects(2);
    // Effect 0: the darkness stage flashes its view.
    b.Drive(0, 14, {Step(aFlash, 0), Step(aFade)});
    // Effect 1: map, banners, view, tag, then the lines wipe in.
    b.Drive(1, 0, {Step(aFade)});
    b.Drive(1, 2, {Step(aLeft, 5, true)});
    b.Drive(1, 6, {Step(aRight, 5, true)});
    b.Drive(1, 3, {Step(aDrop, 30, true), Step(aPulse, 0, false, true)});
    b.Drive(1, 14, {Step(aRight, 20, true)});
    b.Drive(1, 19, {Step(aFade, 40, true)});
    // Hold changes nothing on screen; the delays alone make the order. The name's plate comes at
    // 45 with its text and glint at 50, the place's plate at 60 with its text and glint at 65.
    b.Drive(1, 22, {Step(aHold, 45, true)});
    b.Drive(1, 20, {Step(aHold, 50, true)});
    b.Drive(1, 23, {Step(aHold, 60, true)});
    b.Drive(1, 21, {Step(aHold, 65, true)});
    b.Drive(1, 24, {Step(aGlint, 50, true)});
    b.Drive(1, 25, {Step(aGlint, 65, true)});
    return b.layout;
}

// ---------------------------------------------------------------------------
// Character introduction (kind 1): 14 pictures, 3 items.
// ---------------------------------------------------------------------------

MenuLayout CharaIntro(const ArcadeTexts& t) {
    // The backdrop is picture 0 and character c's name plate is picture c + 1, for characters 0 to
    // 12. The two name items start without a picture.
    Builder b;
    kit::Picture back(640, 384, 0xFF000000u);
    Gradient(back, 0, 0, 640, 384, 0xFF2A1010u, 0xFF080404u);
    back.DrawTextCentered(TypeFace(FontStyle::Bold, 30), t.Get("ci.title", "YOUR FIGHTER"), 320, 40, 0xFFF4E9C8u);
    b.Picture(back);
    for (int c = 0; c < 13; ++c) {
        kit::Picture p(256, 64, 0x00000000u);
        Plate(p, 0, 0, 256, 64, Darker(kHues[c], 1, 2), 0xFFFFFFFFu, Upper(CharaName(c)), 26);
        b.Picture(p);
    }
    b.Item(kCentreX, kCentreY, 0, 0, true, 1.0f, 2.0f);
    b.Item(kCentreX, 420, -1, 10, true, 1.0f, 1.5f);
    b.Item(kCentreX, 420, -1, 10, true, 1.0f, 1.5f);
    return b.layout;
}

// ---------------------------------------------------------------------------
// Win comment (kind 4): 1 picture, 20 items, 6 animations, 1 effect.
// ---------------------------------------------------------------------------

MenuLayout WinComment(const ArcadeTexts& t) {
    // Everything is painted on a single sheet, so the rectangles are numbered 1 to 4. The regions
    // below must not overlap, and each Compose has to repeat the numbers its region was painted
    // with.
    Builder b;
    kit::Picture p(1024, 512, 0x00000000u);
    Gradient(p, 0, 0, 640, 384, 0xFF2A2010u, 0xFF0A0804u);                 // backdrop
    Plate(p, 640, 0, 384, 96, 0xE0402008u, 0xFFFFE08Au, t.Get("wc.winner", "WINNER"), 48);
    Plate(p, 0, 384, 1000, 120, 0xF0F0E8D8u, 0x00000000u, "", 10);          // the quote's card
    Gradient(p, 640, 100, 384, 24, 0x00FFFFFFu, 0xC0FFE8A0u);              // a ribbon
    b.Picture(p);
    const int back = b.Compose(0, 0, 0, 640, 384);
    const int winner = b.Compose(0, 640, 0, 384, 96);
    const int card = b.Compose(0, 0, 384, 1000, 120);
    const int ribbon = b.Compose(0, 640, 100, 384, 24);

    const int aFade = b.Anim(FadeIn(20));
    // Slide has no colour track, so the ribbons cross at full strength instead of fading in. The
    // offset of 800 equals half their width.
    const int aLeft = b.Anim(Slide(800, 0, 0, 0, 40));    // in from the right
    const int aRight = b.Anim(Slide(-800, 0, 0, 0, 40));  // in from the left
    const int aPop = b.Anim(Pop(16));
    const int aUp = b.Anim(SlideIn(0, 80, 30));
    // The sixth animation, number 5.
    b.Anim(Hold(10));

    b.Item(kCentreX, kCentreY, back, 0, true, 1.0f, 2.0f);  // 0
    // Two ribbons 1600 wide slide in to the centre from either side; the
    // screen's sparkles ride on their leading ends (800 from the centre)
    // while they cross the screen, and stop once they come to rest.
    const int r1 = b.Item(kCentreX, 150, ribbon, 30, true, 1.0f, 2.5f);  // 1 slides left
    const int r2 = b.Item(kCentreX, 470, ribbon, 30, true, 1.0f, 2.5f);  // 2 slides right
    // Stretches the 384-pixel ribbon to 1600 across only; the height keeps its scale of 2.5, which
    // makes 24 rows 60.
    for (int r : {r1, r2}) b.layout.items[static_cast<size_t>(r)].scaleX = 1600.0f / 384.0f;
    b.Item(kCentreX, 560, card, 40, true, 0.92f);            // 3 the quote's card
    b.Item(kCentreX, 90, winner, 50);                        // 4 the title
    for (int i = 5; i <= 16; ++i) b.Spare();
    // Six pixels right and down of the winner and two priorities lower. Both get the same step
    // below, so they appear together.
    b.Item(kCentreX + 6, 300, -1, 18, true, 0.4f);           // 17 the winner's shadow
    b.Item(kCentreX, 294, -1, 20);                           // 18 the winner
    b.Spare();                                               // 19
    b.Effects(1);
    b.Drive(0, 0, {Step(aFade)});
    b.Drive(0, r1, {Step(aLeft)});
    b.Drive(0, r2, {Step(aRight)});
    b.Drive(0, 3, {Step(aUp, 30, true)});
    b.Drive(0, 4, {Step(aPop, 10, true)});
    b.Drive(0, 17, {Step(aFade, 20, true)});
    b.Drive(0, 18, {Step(aFade, 20, true)});
    return b.layout;
}

// ---------------------------------------------------------------------------
// Continue (kind 5): 3 pictures, 12 rectangles (3..14), 25 items, 19
// animations, 2 effects.
// ---------------------------------------------------------------------------

const int kDigitNumbers[10] = {6, 14, 5, 9, 7, 11, 12, 8, 10, 13};

// The digits are addressed through kDigitNumbers, since their picture numbers are not in the order
// of their values.
MenuLayout Continue(const ArcadeTexts& t) {
    Builder b;
    kit::Picture digits(1200, 256, 0x00000000u);
    const TypeFace digitFace(FontStyle::Bold, 180);
    for (int d = 0; d < 10; ++d)
        digits.DrawTextCentered(digitFace, std::to_string(d), d * 120 + 60, 128, 0xFFFFE040u);
    kit::Picture words(512, 256, 0x00000000u);
    Plate(words, 0, 0, 512, 96, 0xE0401010u, 0xFFFFFFFFu, t.Get("co.title", "CONTINUE?"), 56);
    Plate(words, 0, 128, 512, 64, 0xC0101010u, 0xFFFFE08Au, t.Get("co.press", "PRESS START"), 32);
    kit::Picture back(640, 384, 0xFF000000u);
    Gradient(back, 0, 0, 640, 384, 0xFF200808u, 0xFF000000u);
    b.Picture(digits), b.Picture(words), b.Picture(back);
    const int title = b.Compose(1, 0, 0, 512, 96);   // 3
    const int press = b.Compose(1, 0, 128, 512, 64);  // 4
    // Runs by picture number because Compose numbers in order of calls, and looks up which digit
    // that number stands for. Number 5 is at index 2, so it is cut from x 240, where the 2 was
    // painted.
    for (int n = 5; n <= 14; ++n) {
        const int d = static_cast<int>(std::find(std::begin(kDigitNumbers), std::end(kDigitNumbers), n) - kDigitNumbers);
        b.Compose(0, d * 120, 0, 120, 256);
    }
    const int aFade = b.Anim(FadeIn(20));            // 0
    const int aDown = b.Anim(SlideIn(0, -100, 30));  // 1
    // This animation and the next, like the shakes, are kept by position and not in a variable, so
    // adding one earlier would silently change what their numbers mean.
    b.Anim(Pop(12));                                  // 2 the digit arrives
    b.Anim(BlowOut(20));                              // 3 the digit before leaves
    const int aOut = b.Anim(FadeOut(30));             // 4
    b.Anim(Shake(12, 6));                             // 5
    b.Anim(Shake(12, 8));                             // 6
    b.Anim(Shake(12, 12));                            // 7
    b.Anim(Shake(12, 14));                            // 8
    const int aLeft = b.Anim(SlideIn(-300, 0, 30));  // 9
    while (b.layout.anims.size() < 15) b.Anim(Hold(static_cast<uint32_t>(b.layout.anims.size())));
    // The filler before this line brings the list to 15, which gives this pulse the number 15 and
    // the next one 16.
    b.Anim(Pulse(20, 1.2f));  // 15
    b.Anim(Pulse(30, 1.1f));  // 16
    while (b.layout.anims.size() < 19) b.Anim(Hold(static_cast<uint32_t>(b.layout.anims.size())));

    b.Item(kCentreX, kCentreY, 2, 0, true, 1.0f, 2.0f);  // 0
    b.Spare();                                             // 1
    b.Item(kCentreX + 220, 140, title, 30);                // 2 the question
    b.Item(kCentreX + 220, 660, press, 30);                // 3 the prompt
    b.Item(360, 400, -1, 10, true, 1.0f, 1.2f);            // 4 the portrait
    for (int i = 5; i <= 8; ++i) b.Spare();
    // The prompt's own picture a second time, one priority below it and at 0.3 alpha.
    b.Item(kCentreX + 220, 660, press, 29, true, 0.3f);    // 9 the prompt's glow
    for (int i = 10; i <= 18; ++i) b.Spare();
    // Two pairs at the same place, each a digit with a faint copy 6 pixels off as its shadow. The
    // new digit's pair has priorities 42 and 41 and covers the old one's 40 and 39. Both start on
    // the picture of 9, which is number 13.
    b.Item(kCentreX + 220, 400, kDigitNumbers[9], 40);     // 19 the digit before
    b.Item(kCentreX + 226, 406, kDigitNumbers[9], 39, true, 0.4f);  // 20
    b.Item(kCentreX + 220, 400, kDigitNumbers[9], 42);     // 21 the digit
    b.Item(kCentreX + 226, 406, kDigitNumbers[9], 41, true, 0.4f);  // 22
    b.Spare(), b.Spare();                                   // 23, 24
    b.At(19).visible = 1, b.At(21).visible = 1;
    b.Effects(2);
    // Effect 0: leaving.
    for (int i : {0, 2, 3, 4, 9, 19, 21}) b.Drive(0, i, {Step(aOut)});
    // Effect 1: the screen builds up.
    b.Drive(1, 0, {Step(aFade)});
    b.Drive(1, 2, {Step(aDown, 10, true)});
    b.Drive(1, 3, {Step(aFade, 20, true)});
    b.Drive(1, 4, {Step(aLeft, 0, true)});
    b.Drive(1, 19, {Step(aFade, 0, true)});
    b.Drive(1, 21, {Step(aFade, 0, true)});
    return b.layout;
}

// ---------------------------------------------------------------------------
// Game over (kind 6): 1 picture, 13 items, 12 animations, 1 effect.
// ---------------------------------------------------------------------------

MenuLayout GameOver(const ArcadeTexts& t) {
    Builder b;
    // One sheet again. The title is centred on y 464 and cut from 400 to 528, the line on 570 and
    // cut from 540 to 600, so each stands in the middle of its rectangle.
    kit::Picture p(1024, 1024, 0x00000000u);
    Gradient(p, 0, 0, 640, 384, 0xFF0C0C18u, 0xFF000000u);
    const std::string title = t.Get("go.title", "GAME OVER"), line = t.Get("go.line", "Thank you for playing");
    p.DrawTextCentered(TypeFace(FontStyle::Bold, FitSize(title, 1000, 110)), title, 512, 464, 0xFFE04030u);
    p.DrawTextCentered(TypeFace(FontStyle::Regular, FitSize(line, 1000, 30, FontStyle::Regular)), line, 512, 570,
                       0xFFE0E0E0u);
    Gradient(p, 0, 620, 384, 24, 0x00FFFFFFu, 0xC0A0C0FFu);
    b.Picture(p);
    const int back = b.Compose(0, 0, 0, 640, 384);
    const int titleRect = b.Compose(0, 0, 400, 1024, 128);
    const int lineRect = b.Compose(0, 0, 540, 1024, 60);
    const int ribbon = b.Compose(0, 0, 620, 384, 24);
    const int aFade = b.Anim(FadeIn(30));
    const int aPop = b.Anim(Pop(20));
    const int aLeft = b.Anim(Slide(800, 0, 0, 0, 50));
    const int aRight = b.Anim(Slide(-800, 0, 0, 0, 50));
    const int aUp = b.Anim(SlideIn(0, 40, 30));
    while (b.layout.anims.size() < 12) b.Anim(Hold(static_cast<uint32_t>(b.layout.anims.size())));
    b.Item(kCentreX, kCentreY, back, 0, true, 1.0f, 2.0f);  // 0
    b.Item(kCentreX, 330, titleRect, 20);                   // 1
    b.Item(kCentreX, 440, lineRect, 20);                    // 2
    // Eight spares put the ribbons at items 11 and 12.
    for (int i = 3; i <= 10; ++i) b.Spare();
    // As the win comment's: the sparkles ride the ribbons' leading ends.
    const int r1 = b.Item(kCentreX, 210, ribbon, 10, true, 1.0f, 2.5f);  // 11
    const int r2 = b.Item(kCentreX, 560, ribbon, 10, true, 1.0f, 2.5f);  // 12
    for (int r : {r1, r2}) b.layout.items[static_cast<size_t>(r)].scaleX = 1600.0f / 384.0f;
    b.Effects(1);
    b.Drive(0, 0, {Step(aFade)});
    // The title and both ribbons start together at 30; the line waits until 60.
    b.Drive(0, 1, {Step(aPop, 30, true)});
    b.Drive(0, 2, {Step(aUp, 60, true)});
    b.Drive(0, r1, {Step(aLeft, 30)});
    b.Drive(0, r2, {Step(aRight, 30)});
    return b.layout;
}

// ---------------------------------------------------------------------------
// New challenger (kind 8): 2 pictures, 23 items, 8 animations, 1 effect.
// ---------------------------------------------------------------------------

MenuLayout NewChallenger(const ArcadeTexts& t) {
    // Two sheets, so the title and the line are rectangles 2 and 3 and the backdrop is picture 1.
    // Only three items are real; spares fill the list to 23.
    Builder b;
    kit::Picture words(1024, 256, 0x00000000u);
    Plate(words, 0, 0, 1024, 120, 0xE0600808u, 0xFFFFFFFFu, t.Get("nc.title", "A NEW CHALLENGER"), 72);
    Plate(words, 128, 136, 768, 80, 0xC0100000u, 0xFFFFE08Au, t.Get("nc.line", "ENTERS THE FIGHT"), 44);
    kit::Picture back(640, 384, 0xFF000000u);
    Gradient(back, 0, 0, 640, 384, 0xFF400000u, 0xFF080000u);
    for (int k = 0; k < 640; k += 32) back.FillRect(k, 0, 12, 384, 0xFF500808u);
    b.Picture(words), b.Picture(back);
    const int title = b.Compose(0, 0, 0, 1024, 120);
    const int line = b.Compose(0, 128, 136, 768, 80);
    const int aFade = b.Anim(FadeIn(20));
    const int aPop = b.Anim(Pop(20));
    const int aUp = b.Anim(SlideIn(0, 60, 30));
    const int aPulse = b.Anim(Pulse(30, 1.06f));
    while (b.layout.anims.size() < 8) b.Anim(Hold(static_cast<uint32_t>(b.layout.anims.size())));
    b.Item(kCentreX, kCentreY, 1, 0, true, 1.0f, 2.0f);  // 0
    b.Item(kCentreX, 330, title, 20);                     // 1
    b.Item(kCentreX, 460, line, 20);                      // 2
    while (b.layout.items.size() < 23) b.Spare();
    b.Effects(1);
    b.Drive(0, 0, {Step(aFade)});
    // Lands from double size, then swells by 6 percent every 30 frames for as long as the effect
    // runs.
    b.Drive(0, 1, {Step(aPop, 10, true), Step(aPulse, 0, false, true)});
    b.Drive(0, 2, {Step(aUp, 30, true)});
    return b.layout;
}

}  // namespace

// A language number outside the table gets the folder of entry 1.
std::string ArcadeLayoutFolder(int language) {
    return std::string("data/menu/menu_") + kMessageLanguageCodes[language >= 0 && language < kMessageLanguages ? language : 1];
}

// The kinds have to match those of MakeArcadeLayout. Kind 7 and any other unlisted number give an
// empty name here and an empty layout there.
std::string ArcadeLayoutFile(int kind) {
    switch (kind) {
    case 1: return "chara_intro.bin";
    case 2: return "stage_intro.bin";
    case 3: return "inter_mission.bin";
    case 4: return "win_comment.bin";
    case 5: return "continue.bin";
    case 6: return "game_over.bin";
    case 8: return "new_challenger.bin";
    default: return "";
    }
}

// Paints all sheets anew on each call and keeps nothing between calls, so the result depends only
// on the kind, the texts and the fonts and portraits drawn.
MenuLayout MakeArcadeLayout(int kind, const ArcadeTexts& texts) {
    switch (kind) {
    case 1: return CharaIntro(texts);
    case 2: return StageIntro(texts);
    case 3: return InterMission(texts);
    case 4: return WinComment(texts);
    case 5: return Continue(texts);
    case 6: return GameOver(texts);
    case 8: return NewChallenger(texts);
    default: return MenuLayout{};
    }
}

Picture MakeNoticePicture(const ArcadeTexts& t) {
    Picture p(1024, 512, 0xFF000000u);
    const TypeFace head(FontStyle::Bold, 48), body(FontStyle::Regular, 26);
    p.DrawTextCentered(head, t.Get("notice.title", "NOTICE"), 512, 90, 0xFFFFFFFFu);
    p.FillRect(312, 140, 400, 3, 0xFFC89B3Cu);
    for (int i = 0; i < 5; ++i) {
        // Each line has its own place, 50 pixels under the one before, from y 210 to 410. An empty
        // line leaves its gap and does not pull the next one up.
        const std::string line = t.Get("notice." + std::to_string(i));
        if (!line.empty()) p.DrawTextCentered(body, line, 512, 210 + i * 50, 0xFFD8DCE8u);
    }
    return p;
}

// The text table is not consulted: names come from FighterName, the same source the plates and
// portraits here use.
std::string KitCharaName(const ArcadeTexts&, int c) { return CharaName(c); }
// Unlike the drawing code above, this accepts any number and answers an opaque grey outside 0 to
// 14.
uint32_t KitCharaHue(int c) { return c >= 0 && c < 15 ? kHues[c] : 0xFF808080u; }

}  // namespace kit
