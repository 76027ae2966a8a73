#include "tools/kit/OptionMenuArt.h"

#include "tools/kit/TypeFace.h"

namespace kit {

namespace {

MenuSpriteItem Row(float x, float y, int32_t priority) {
    MenuSpriteItem item = DefaultMenuItem();
    item.x = x, item.y = y;
    item.priority = priority;
    return item;
}

}  // namespace

MenuLayout MakeOptionLayout() {
    MenuLayout layout;
    layout.pictures.push_back(Picture(64, 64, 0xFFFFFFFFu).ToDds());
    std::vector<MenuSpriteItem>& items = layout.items;
    items.assign(kOptionEntries, Row(kOptionLabelX, 0.0f, 10));
    for (MenuSpriteItem& item : items) item.visible = 0;

    // 0: the backdrop over the whole screen (64 x 64 texels scaled up).
    items[0] = Row(640.0f, 384.0f, 0);
    items[0].picture = 0;
    items[0].scaleX = 1280.0f / 64.0f, items[0].scaleY = 768.0f / 64.0f;
    // 1: the cursor, placed on its row at screen start.
    items[1] = Row(kOptionCursorX, 0.0f, 5);
    items[1].type = 1;
    // 2: what effect 0 drives; nothing to see.
    items[2] = Row(640.0f, 384.0f, 10);

    auto column = [&](std::initializer_list<int> entries, float firstY, float step, float x) {
        float y = firstY;
        for (int e : entries) {
            items[static_cast<size_t>(e)] = Row(x, y, 10);
            y += step;
        }
    };
    // Group 0: game rules, display, sound, keys, save, rankings, back; 10
    // takes no cursor and has no label.
    column({3, 4, 5, 20, 21, 8, 9}, 252.0f, 36.0f, kOptionLabelX);
    items[10] = Row(kOptionLabelX, 468.0f, 10);
    // Entry 6 stays on entry 5's line within a quarter pixel: the
    // framework's lift of entries 6 to 9 is then nothing.
    items[6] = Row(kOptionLabelX, items[5].y + 0.25f, 10);
    items[7] = Row(kOptionLabelX, items[5].y, 10);
    // Group 1: four rules, reset, back; the value texts on the rules' lines.
    column({12, 13, 14, 15, 16, 17}, 260.0f, kOptionRowStep, kOptionLabelX);
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 5; ++k) items[static_cast<size_t>(46 + 5 * v + k)] = Row(kOptionValueX, 260.0f + 40.0f * v, 10);
    // Group 3: entry 19 is stored on the second line; the reader copies it
    // there as entry 86 and lifts 19 by its distance below entry 18 to the
    // first line, and puts the copies of 70 and 71 (entries 87, 88) one line
    // lower, on 86's.
    items[18] = Row(kOptionLabelX, 245.0f, 10);
    items[19] = Row(kOptionLabelX, 285.0f, 10);
    items[24] = Row(kOptionLabelX, 325.0f, 10);
    items[25] = Row(kOptionLabelX, 365.0f, 10);
    items[70] = Row(kOptionValueX, 245.0f, 10);
    items[71] = Row(kOptionValueX, 245.0f, 10);
    // Group 4: three volumes, the tests, reset, back; the values beside.
    column({26, 27, 28, 29, 30, 31, 32, 33, 34, 35}, kOptionSoundFirstY, kOptionRowStep, kOptionLabelX);
    column({72, 73, 74, 75, 76, 77, 78, 79}, kOptionSoundFirstY, kOptionRowStep, kOptionValueX);
    // Group 5: two notes, the auto-save switch and back.
    column({36, 37, 38, 43}, 245.0f, kOptionRowStep, kOptionLabelX);
    items[80] = Row(kOptionValueX, 325.0f, 10);
    items[81] = Row(kOptionValueX, 325.0f, 10);

    // Animation 0: a steady white; effect 0 plays it on entry 2.
    MenuLayoutAnim steady;
    steady.color = {MenuAnimKey4{0, 1, 1, 1, 1, 1}, MenuAnimKey4{4, 1, 1, 1, 1, 1}};
    layout.anims.push_back(steady);
    layout.effects.push_back({MenuLayoutEffectItem{2, {MenuSpriteStep{0, 0, 0, 1.0f, 0}}}});
    return layout;
}

}  // namespace kit
