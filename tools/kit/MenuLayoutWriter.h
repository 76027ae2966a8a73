// Content kit: menu layout packs. A pack has five members: the "KWM " item
// list (v2), the "ASM " animation list (v1), a texture pack of DDS pictures,
// the "ESM " effect list (v1) and the "TCSM" compose list (v1), whose
// offsets count from each list's first byte. The item records are the
// game's own (frontend/menu/MenuSpriteList.h).
#pragma once

#include <vector>

#include "frontend/menu/MenuSpriteList.h"
#include "tools/kit/Kit.h"

namespace kit {

// An item as the kit writes one by default: shown, normal alpha blend (the
// batch's kind 4 is opaque), alpha and scale 1, no parent (-1), no picture.
MenuSpriteItem DefaultMenuItem();

struct MenuLayoutAnim {
    std::vector<MenuAnimKey3> position;
    std::vector<MenuAnimKey2> pairs[3];  // scale, rotation, spare
    std::vector<MenuAnimKey4> color;
};

struct MenuLayoutEffectItem {
    uint32_t item = 0;
    std::vector<MenuSpriteStep> steps;
};
using MenuLayoutEffect = std::vector<MenuLayoutEffectItem>;

struct MenuLayout {
    std::vector<MenuSpriteItem> items;
    std::vector<MenuLayoutAnim> anims;
    std::vector<Bytes> pictures;  // DDS files
    std::vector<MenuLayoutEffect> effects;
    std::vector<MenuComposeRect> compose;
};

Bytes WriteMenuItemList(const std::vector<MenuSpriteItem>& items);
Bytes WriteMenuAnimList(const std::vector<MenuLayoutAnim>& anims);
Bytes WriteMenuEffectList(const std::vector<MenuLayoutEffect>& effects);
Bytes WriteMenuComposeList(const std::vector<MenuComposeRect>& rects);
Bytes WriteMenuLayoutPack(const MenuLayout& layout);

}  // namespace kit
