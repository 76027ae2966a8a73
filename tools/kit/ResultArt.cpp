/*
 * Paints 25 pictures and arranges 72 sprite items, seven animations and five effects into one menu
 * layout that two result screens share. Small painters produce the backdrop, plates and face
 * cards, and row helpers put a face and its plate into fixed item slots. Pictures, items,
 * animations and effects refer to one another by plain index, so a number changed in one table
 * must change wherever it is used. The two intro effects decide which screen's title slides in.
 */
#include "tools/kit/ResultArt.h"
#include "tools/kit/FighterNames.h"

#include <algorithm>

#include "tools/kit/ArcadeArt.h"
#include "tools/kit/FighterPortrait.h"
#include "tools/kit/TypeFace.h"

namespace kit {

namespace {

// Layout sprite of each character's face (pictures 9 to 24).
const int kFaceOfCharacter[15] = {20, 16, 18, 19, 9, 14, 11, 10, 23, 13, 12, 24, 17, 15, 21};

// This enum hides the kit's Picture class inside the namespace, hence the ::kit::Picture spelling
// below. Numbers 7 and 8 have no name and stay blank.
enum Picture : int32_t {
    kBackdrop = 0, kSurvivalTitle, kTimeTitle, kSurvivalPlate, kRecordBanner, kClear, kTimePlate, kFirstFace = 9,
};
// The values index layout.anims, so a new entry also needs the resize there raised.
enum Anim : uint32_t { kShown = 0, kHidden, kTitleIn, kRowIn, kBannerPop, kFaceIn, kFaceOut };

// t runs from 0 (all a) to 255 (all b). The top byte of both colours is ignored and the result is
// opaque.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t t) {
    uint32_t c = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) c |= ((((a >> s) & 255) * (255 - t) + ((b >> s) & 255) * t) / 255) << s;
    return c;
}

::kit::Picture Backdrop() {
    ::kit::Picture p(256, 154, 0);
    // Dividing by height - 1 makes the last row reach t = 255 exactly: 153 * 255 / 153.
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            p.argb[y * p.width + x] = Mix(0xFF1A2448u, 0xFF06080Eu, y * 255 / (p.height - 1));
    return p;
}

::kit::Picture Plate(uint32_t w, uint32_t h, uint32_t ground, uint32_t rule, int size, const std::string& text) {
    ::kit::Picture p(w, h, ground);
    p.FillRect(0, 0, static_cast<int>(w), 3, rule), p.FillRect(0, static_cast<int>(h) - 3, static_cast<int>(w), 3, rule);
    p.FillRect(0, 0, 3, static_cast<int>(h), rule), p.FillRect(static_cast<int>(w) - 3, 0, 3, static_cast<int>(h), rule);
    // Plates without text pass size 0, which is harmless because no typeface is made for them.
    if (!text.empty()) {
        // The largest size up to the given one whose line keeps a margin
        // of 24 pixels each side.
        const std::u32string codes = DecodeUtf8(text);
        while (size > 12 && TypeFace(FontStyle::Bold, size).Measure(codes) > static_cast<int>(w) - 48) --size;
        const TypeFace face(FontStyle::Bold, size);
        // The shadow goes first, two pixels down and right, so the white text covers it.
        p.DrawTextCentered(face, text, static_cast<int>(w) / 2 + 2, static_cast<int>(h) / 2 + 2, 0xC0000000u);
        p.DrawTextCentered(face, text, static_cast<int>(w) / 2, static_cast<int>(h) / 2, 0xFFFFFFFFu);
    }
    return p;
}

// A face card: a coloured ground by character with the fighter's bust on
// it and the name on a dark strip along its foot; an unknown one is grey
// with a question mark.
::kit::Picture Face(int character) {
    // Grounds repeat every five characters: character 7 takes entry 2, the green one.
    const uint32_t grounds[5] = {0xFF8A2A2Au, 0xFF2A5A8Au, 0xFF2A7A4Au, 0xFF7A5A2Au, 0xFF5A2A7Au};
    ::kit::Picture p(96, 64, character < 0 ? 0xFF404040u : grounds[character % 5]);
    const TypeFace big(FontStyle::Bold, 26), small(FontStyle::Bold, 11);
    if (character < 0) {
        p.DrawTextCentered(big, "?", 48, 24, 0xFFFFFFFFu);
    } else {
        PaintFighterPortrait(p, 8, -8, 80, 80, character, 0, false);
        // Strip and border come after the portrait so that they cover it where they overlap.
        p.FillRect(2, 48, 92, 14, 0xFF101018u);
        p.DrawTextCentered(small, ResultFaceName(character), 48, 55, 0xFFFFFFFFu);
    }
    p.FillRect(0, 0, 96, 2, 0xFFFFFFFFu), p.FillRect(0, 62, 96, 2, 0xFFFFFFFFu);
    p.FillRect(0, 0, 2, 64, 0xFFFFFFFFu), p.FillRect(94, 0, 2, 64, 0xFFFFFFFFu);
    return p;
}

MenuSpriteItem At(float x, float y, int32_t picture, int32_t priority, bool shown = true) {
    MenuSpriteItem item = DefaultMenuItem();
    item.x = x, item.y = y;
    item.picture = picture;
    item.priority = priority;
    item.visible = shown ? 1 : 0;
    return item;
}

MenuLayoutAnim Fade(uint32_t length, float from, float to) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, from, 0}, {length, 1, 1, 1, to, 0}};
    return a;
}

MenuSpriteStep Step(uint32_t anim) { return MenuSpriteStep{anim, 0, 0, 1.0f, 0}; }

// Survival row k's face and plate sit in column k % 3 of four lines; the
// layout numbers its items down the columns.
void SurvivalRow(std::vector<MenuSpriteItem>& items, int item, int companion, int column, int line) {
    const float plateX = 250.0f + 390.0f * static_cast<float>(column), y = 300.0f + 86.0f * static_cast<float>(line);
    items[static_cast<size_t>(item)] = At(plateX - 124, y, kClear, 1030);
    items[static_cast<size_t>(companion)] = At(plateX, y, kSurvivalPlate, 1020);
}

void TimeRow(std::vector<MenuSpriteItem>& items, int item, int companion, int column, int line) {
    // Lines are 70 apart, closer than the survival rows' 86, since a fifth line has to fit.
    const float plateX = 250.0f + 390.0f * static_cast<float>(column), y = 290.0f + 70.0f * static_cast<float>(line);
    items[static_cast<size_t>(item)] = At(plateX - 124, y, kClear, 1030);
    items[static_cast<size_t>(companion)] = At(plateX, y, kTimePlate, 1020);
}

}  // namespace

std::string ResultFaceName(int character) { return FighterNameUpper(character); }

MenuLayout MakeResultLayout(const ArcadeTexts* texts) {
    const auto words = [texts](const char* key, const char* english) {
        return texts ? texts->Get(key, english) : std::string(english);
    };
    MenuLayout layout;
    // Slots not painted below remain 4 by 4 and transparent; kClear relies on this as the empty
    // face.
    std::vector<::kit::Picture> pictures(25, ::kit::Picture(4, 4, 0));
    pictures[kBackdrop] = Backdrop();
    pictures[kSurvivalTitle] = Plate(600, 72, 0xD0102040u, 0xFFC8A03Cu, 40, words("rs.survival", "SURVIVAL RESULTS"));
    pictures[kTimeTitle] = Plate(600, 72, 0xD0102040u, 0xFFC8A03Cu, 40, words("rs.time", "TIME ATTACK RESULTS"));
    pictures[kSurvivalPlate] = Plate(360, 72, 0xC0182038u, 0xFF6078B0u, 0, "");
    pictures[kRecordBanner] = Plate(520, 80, 0xE0802010u, 0xFFFFE080u, 44, words("rs.record", "NEW RECORD!"));
    pictures[kTimePlate] = Plate(360, 64, 0xC0182038u, 0xFF6078B0u, 0, "");
    // There are 16 face slots for 15 characters, so one (picture 22) keeps the question mark.
    for (int f = kFirstFace; f < 25; ++f) pictures[static_cast<size_t>(f)] = Face(-1);
    for (int c = 0; c < 15; ++c) pictures[static_cast<size_t>(kFaceOfCharacter[c])] = Face(c);
    for (const ::kit::Picture& p : pictures) layout.pictures.push_back(p.ToDds());

    // Filler items are hidden; 37, 68 and 69 are anchors only.
    std::vector<MenuSpriteItem>& items = layout.items;
    items.assign(72, At(0, 0, -1, 1010, false));
    for (int i = 0; i < 12; ++i) SurvivalRow(items, i, 15 + i, i / 4, i % 4);
    for (int i = 0; i < 12; ++i) TimeRow(items, 38 + i, 51 + i, i / 4, i % 4);
    // The thirteenth row stands alone under the middle column, at y 570.
    TimeRow(items, 50, 63, 1, 4);
    items[12] = At(640, 384, kBackdrop, 1005);
    // Stretches the 256 by 154 backdrop to 1280 by 768.
    items[12].scaleX = 5.0f, items[12].scaleY = 768.0f / 154.0f;
    // The titles stand below the cockpit's line of text (y 31).
    items[13] = At(640, 78, kSurvivalTitle, 1040);
    items[14] = At(640, 78, kTimeTitle, 1040);
    items[37] = At(640, 110, -1, 1010, false);
    items[64] = At(640, 110, kRecordBanner, 1060, false);
    items[68] = At(600, 176, -1, 1010, false);
    items[69] = At(470, 176, -1, 1010, false);
    items[71] = At(390, 224, kClear, 1030);

    layout.anims.resize(7);
    layout.anims[kShown] = Fade(1, 1, 1);
    layout.anims[kHidden] = Fade(1, 0, 0);
    // Every track of an animation repeats over its own last key, so the
    // title's fade holds to the end of its slide.
    layout.anims[kTitleIn].color = {{0, 1, 1, 1, 0, 0}, {30, 1, 1, 1, 1, 0}, {60, 1, 1, 1, 1, 0}};
    layout.anims[kTitleIn].position = {{0, 0, -50, 0, 0}, {30, 0, 0, 0, 0}, {60, 0, 0, 0, 0}};
    // Fade and slide both last 12 frames; with unequal lengths the shorter track would repeat on
    // its own.
    layout.anims[kRowIn] = Fade(12, 0, 1);
    layout.anims[kRowIn].position = {{0, 40, 0, 0, 0}, {12, 0, 0, 0, 0}};
    // Overshoots to 1.2 at frame 12, settles at 1.0 by frame 20 and holds until 60.
    layout.anims[kBannerPop].pairs[0] = {{0, 0.2f, 0.2f, 0}, {12, 1.2f, 1.2f, 0}, {20, 1.0f, 1.0f, 0}, {60, 1.0f, 1.0f, 0}};
    layout.anims[kFaceIn] = Fade(20, 0, 1);
    layout.anims[kFaceOut] = Fade(20, 1, 0);

    layout.effects.resize(5);
    layout.effects[0].push_back({71, {Step(kFaceOut)}});
    layout.effects[1].push_back({71, {Step(kFaceIn)}});
    layout.effects[2].push_back({64, {Step(kBannerPop)}});
    // The intros: the screen's title slides in, every row and the other
    // screen's items are hidden until they are revealed.
    for (int s = 0; s < 2; ++s) {
        // Effect 3 opens the survival screen and effect 4 the time-attack one: s = 0 slides in
        // item 13 and hides 14, s = 1 the reverse.
        MenuLayoutEffect& e = layout.effects[static_cast<size_t>(3 + s)];
        e.push_back({static_cast<uint32_t>(13 + s), {Step(kTitleIn)}});
        e.push_back({static_cast<uint32_t>(14 - s), {Step(kHidden)}});
        e.push_back({71, {Step(kHidden)}});
        // Items 12 to 14 are skipped: the backdrop must stay visible, and the titles already have
        // their steps.
        for (uint32_t i = 0; i < 27; ++i)
            if (i < 12 || i >= 15) e.push_back({i, {Step(kHidden)}});
        // Covers the thirteen time-attack faces (38..50) and their plates (51..63).
        for (uint32_t i = 38; i < 64; ++i) e.push_back({i, {Step(kHidden)}});
    }
    return layout;
}

}  // namespace kit
