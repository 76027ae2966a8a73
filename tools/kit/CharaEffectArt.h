// The fighters' companion models: Yusya's heat-up dragon and Hime's doves,
// built from boxes, with the bones and clips their classes read; and the
// sets that carry them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Math3D.h"

#include "tools/kit/EffectSetBuilder.h"

namespace kit {

// One box of a box model: centre, half sizes, colour.
struct ModelBox {
    float centre[3];
    float half[3];
    uint32_t argb;
};
// A model of one mesh per box, each with its own colour.
Bytes BoxModelImage(const ModelBox* boxes, int32_t count);
// A bone of a box model's skeleton: its parent (-1 the root) and its place
// from the parent's.
struct ModelBone {
    int32_t parent;
    float at[3];
};
// The same boxes on a skeleton: box i rides bone boneOf[i] whole.
Bytes SkinnedBoxModelImage(const ModelBox* boxes, int32_t count, const std::vector<ModelBone>& bones,
                           const int32_t* boneOf);
// The rest pose's world matrices of the bones (parents before children).
std::vector<m3d::Mat4> BoneWorlds(const std::vector<ModelBone>& bones);
// A clip: its frames and the bones it swings about z (to the angle at
// mid-clip and back).
struct ModelSwing {
    int32_t bone;
    float radians;
};
struct ModelClip {
    uint32_t frames;
    std::vector<ModelSwing> swings;
};
// The model's clips as motion images of the set, one record each, so the
// set files carry them.
void SetClips(EffectSetBuilder& b, EffectModelDef& d, const std::vector<ModelClip>& clips);
// A green dragon facing +x: body, neck and head, two wings, a tail.
Bytes DragonImage();
// A white dove facing +x: body, head, beak, two wings, a tail.
Bytes DoveImage();

// Entry n becomes the dragon: three bones (root, wing, neck), clips "Stand0".."Stand3" (0-3),
// the breath (4) and the charge (5); it lasts until it stops itself.
void SetDragonEntry(EffectSetBuilder& b, int32_t n);
// Entry n becomes a dove on two bones (root, wing) with clips of the
// frames given: "Stand0".."Stand3", the last its leaving.
void SetDoveEntry(EffectSetBuilder& b, int32_t n, const std::vector<uint32_t>& clipFrames = {40, 30, 30, 30});
// Entry n becomes the assassin's whip: four links on a chain of four bones,
// the lash (40 frames) and the pull back (20).
void SetWhipEntry(EffectSetBuilder& b, int32_t n);
// A gold coin: a thin disc-like box with a bright rim.
Bytes CoinImage();
// The receipt: a long paper strip with printed lines.
Bytes ReceiptImage();
// The ninja's set grows to entry 19: coins for 11 and 19 (and the rushes'
// 9, 12, 13), the receipt for 16, plain entries between.
void AddNinjaGoldEntries(EffectSetBuilder& b);
// The Souryo's model entries: the shots 0-3 and the super shot 4 (glowing
// orbs with two clips), the win light 6 and the appearing figure 11 (its
// second clip the leaving one).
void AddSouryoModelEntries(EffectSetBuilder& b);
// Yusya's small models: the emblem (5, three parts on a 60-frame motion),
// the beetle (22) and its floor shadow (23), the appeal items (24, four
// parts: sword, shield, potion, herb) and the win figure (28, two stands).
void AddYusyaModelEntries(EffectSetBuilder& b);
// The assassin's model entries: the entrance and win roses (4, 9: a red
// bloom and a green stem, one opening clip), the nails (7, 8: three bones
// along a dark blade, one clip) and the charge wing (11: two black wings,
// two clips).
void AddAssassinModelEntries(EffectSetBuilder& b);
// The poppy's picture: a red bloom on a green stem, 32 x 64.
Bytes PoppyTexture();
// Hime's set: the poppy (12), the heat-up dove (16) among plain entries.
EffectSetBuilder SampleHimeSet();

}  // namespace kit
