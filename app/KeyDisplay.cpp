/*
 * Draws a strip of input icons over a dark band near the top or bottom of the screen. SetEntries
 * flattens pairs of input masks into one list, and Draw shows the tail of that list from left to
 * right. Each mask passes through DrawDirection and then DrawButtons, which take the current x and
 * return where the next icon goes, so a part with nothing held takes up no room.
 */
#include "app/KeyDisplay.h"

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "app/StartupList.h"
#include "engine/NextSprite.h"

namespace kdcs {
namespace scn {

namespace {

constexpr float kScreenWidth = 1280.0f;
enum Slot { kSlotA, kSlotB, kSlotC, kSlotD, kSlotGachi, kSlotAppeal, kSlotThrow, kSlotHeatUp };

}  // namespace

CSTrKeyDispScene::CSTrKeyDispScene() : CNextScene(0) {
    CApplication* app = GetApplication();
    Build(app ? app->GetSpriteManager() : nullptr, GetTrainingKeyTexture());
}

CSTrKeyDispScene::CSTrKeyDispScene(INextSpriteManager* batch, INextTex* texture) : CNextScene(0) {
    Build(batch, texture);
}

CSTrKeyDispScene::~CSTrKeyDispScene() = default;

void CSTrKeyDispScene::Build(INextSpriteManager* batch, INextTex* texture) {
    batch_ = batch;
    for (int i = 0; i < kIcons; ++i) {
        CNextSprite& s = icons_[i];
        s.SetManager(batch);
        s.SetTexture(texture);
        // The texture is a sheet eight cells wide: icon 10 comes from column 2, row 1.
        s.SetSrcRect((i % 8) * kCell, (i / 8) * kCell, kCell, kCell);
        s.SetEnabled(true);
    }
    band_.SetColor(0x00000020u);
    band_.SetAlpha(0.4f);
    band_.SetEnabled(true);
}

void CSTrKeyDispScene::SetEntries(const int32_t keyMap[8], const int32_t (*entries)[2], int32_t count,
                                  int32_t position) {
    for (int i = 0; i < 8; ++i) keyMap_[i] = keyMap ? keyMap[i] : 0;
    count_ = 0;
    if (!entries || count < 0) count = 0;
    // Each entry gives at most two items, so 15 entries fill the 30.
    for (int32_t e = 0; e < count && count_ < kMaxItems; ++e) {
        // A zero mask is skipped, so the items stay packed with no gaps.
        if (entries[e][0] != 0) items_[count_++] = entries[e][0];
        if (entries[e][1] != 0 && count_ < kMaxItems) items_[count_++] = entries[e][1];
    }
    position_ = position;
}

int32_t CSTrKeyDispScene::RowY() const { return position_ == 1 ? GetHudTop() + 96 : GetHudBottom() - 48; }

void CSTrKeyDispScene::DrawIcon(CNextGraphic* graphic, int cell, int32_t x, int32_t y) {
    CNextSprite& s = icons_[cell];
    s.SetPosition(static_cast<float>(x), static_cast<float>(y));
    s.Draw(graphic);
}

int32_t CSTrKeyDispScene::DrawDirection(CNextGraphic* graphic, int32_t x, int32_t y, int32_t mask) {
    const bool up = mask & InputBit(0), down = mask & InputBit(1);
    const bool left = mask & InputBit(2), right = mask & InputBit(3);
    int cell;
    // When opposites are held together, up wins over down and left over right.
    if (up)
        cell = left ? kUpLeft : (right ? kUpRight : kUp);
    else if (down)
        cell = left ? kDownLeft : (right ? kDownRight : kDown);
    else if (left)
        cell = kLeft;
    else if (right)
        cell = kRight;
    else
        return x;
    DrawIcon(graphic, cell, x, y);
    return x + kStep;
}

bool CSTrKeyDispScene::HasSlot(int32_t mask, int slot) const {
    const int32_t bit = keyMap_[slot];
    // A mapping outside 0 to 31 counts as not held, and the range test comes first so that
    // InputBit is not asked for such a bit.
    return bit >= 0 && bit < 32 && (static_cast<uint32_t>(mask) & InputBit(bit)) != 0;
}

int32_t CSTrKeyDispScene::DrawButtons(CNextGraphic* graphic, int32_t x, int32_t y, int32_t mask) {
    bool on[5];
    for (int i = 0; i < 5; ++i) on[i] = HasSlot(mask, i);
    // Throw and heat-up have no icons of their own here and show as the buttons they stand for: A
    // with B, and A with C.
    if (HasSlot(mask, kSlotThrow)) on[kSlotA] = on[kSlotB] = true;
    if (HasSlot(mask, kSlotHeatUp)) on[kSlotA] = on[kSlotC] = true;
    if (!(on[0] || on[1] || on[2] || on[3] || on[4])) return x;
    // The base goes first because the overlays for the held buttons are drawn on top of it at the
    // same position.
    DrawIcon(graphic, kBase, x, y);
    for (int i = 0; i < 5; ++i)
        if (on[i]) DrawIcon(graphic, kOverlayA + i, x, y);
    return x + kStep;
}

void CSTrKeyDispScene::Draw(CNextGraphic* graphic) {
    int32_t x = kFirstX;
    const int32_t y = RowY();
    // The band reaches 32 pixels above and below the row, and is drawn before the icons so that it
    // lies behind them.
    band_.SetRectXYWH(0.0f, static_cast<float>(y - 32), kScreenWidth, 64.0f);
    band_.Draw(graphic);
    if (batch_) batch_->Begin(false, false);
    // Only the last kShown items are drawn, so a longer list loses its earliest ones.
    const int32_t first = count_ > kShown ? count_ - kShown : 0;
    for (int32_t i = first; i < count_; ++i) {
        // An item with both a direction and buttons takes two steps of width, the direction first.
        x = DrawDirection(graphic, x, y, items_[i]);
        x = DrawButtons(graphic, x, y, items_[i]);
    }
    if (batch_) batch_->End();
}

}  // namespace scn
}  // namespace kdcs
