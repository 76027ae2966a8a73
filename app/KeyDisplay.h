// The training key display: the last inputs of the training player as a row
// of icons from the training key texture over a translucent band.
#pragma once

#include <cstdint>

#include "engine/NextPrimitive.h"
#include "engine/NextScene.h"
#include "engine/NextSprite.h"

class INextSpriteManager;
class INextTex;

namespace kdcs {
namespace scn {

class CSTrKeyDispScene final : public CNextScene {
public:
    static constexpr int kIcons = 15;
    static constexpr int kMaxItems = 30;
    static constexpr int kShown = 15;
    static constexpr int kCell = 64;
    static constexpr int32_t kFirstX = 136;
    static constexpr int32_t kStep = 72;
    enum Cell : int { kUp, kDown, kLeft, kRight, kUpLeft, kUpRight, kDownLeft, kDownRight, kBase, kOverlayA };

    // With the application's sprite batch and the training key texture.
    CSTrKeyDispScene();
    CSTrKeyDispScene(INextSpriteManager* batch, INextTex* texture);
    ~CSTrKeyDispScene() override;

    // keyMap: the 8 slots A, B, C, D, GACHI, Appeal, Throw, Heat Up (input
    // bit numbers); entries: {direction, buttons} pairs, count of them.
    void SetEntries(const int32_t keyMap[8], const int32_t (*entries)[2], int32_t count, int32_t position);
    void Draw(CNextGraphic* graphic) override;

    int32_t DrawDirection(CNextGraphic* graphic, int32_t x, int32_t y, int32_t mask);
    int32_t DrawButtons(CNextGraphic* graphic, int32_t x, int32_t y, int32_t mask);

    int32_t GetItemCount() const { return count_; }
    const int32_t* GetItems() const { return items_; }
    int32_t RowY() const;
    const CNextSquare& Band() const { return band_; }

private:
    void Build(INextSpriteManager* batch, INextTex* texture);
    void DrawIcon(CNextGraphic* graphic, int cell, int32_t x, int32_t y);
    bool HasSlot(int32_t mask, int slot) const;

    CNextSprite icons_[kIcons];
    int32_t keyMap_[8] = {};
    int32_t items_[kMaxItems] = {};
    int32_t count_ = 0;
    int32_t position_ = 0;
    CNextSquare band_;
    INextSpriteManager* batch_ = nullptr;
};

}  // namespace scn
}  // namespace kdcs
