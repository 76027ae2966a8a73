// A fighter's portrait painted from its look (tools/kit/FighterLooks.h): head
// and shoulders seen from the front, in its skin, hair, headgear and clothing
// colours, over a backdrop in its own colour.
#pragma once

#include "tools/kit/TypeFace.h"

namespace kit {

// Paints character chara's bust (colour variant 0-6) into the box (x, y, w,
// h) of p, over its own backdrop or, without one, over what is there;
// smiling, its eyes shut in arcs and its mouth open.
void PaintFighterPortrait(Picture& p, int x, int y, int w, int h, int chara, int variant = 0, bool backdrop = true,
                          bool smile = false);

}  // namespace kit
