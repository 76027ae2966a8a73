// The shared fighter effect: skinned drawing, palette animation, the depth
// and heat-mask pass, the after-image copies and a depth-only pass. Every
// technique picks its vertex program by "g_Variant" (0 static, 1..4 skinned
// with that many influences).
#pragma once

#include "engine/NextEffect.h"

namespace FighterShader {

enum Technique : int { kSkinnedMesh = 0, kPaletteAnime, kDepthWrite, kAfterImage, kZWriteOnly, kTechniqueCount };

extern const char* const kTechniqueNames[kTechniqueCount];

// Texture stages of the palette maps (the shadow map is on stage 5).
constexpr int kPaletteStage = 6;
constexpr int kAfterImageStage = 7;

const NextEffectDesc& Desc();

}  // namespace FighterShader
