// Blend presets addressed by number, used by meshes, primitives, effects and
// sprites, and the cull word that model files store.
#pragma once

#include <cstdint>

#include "platform/gfx.h"

class CNextGraphic;

enum NextBlendKind : int32_t {
    kBlendNormal = 0,    // "normal"
    kBlendAdd = 1,       // "add"
    kBlendSub = 2,       // "sub"
    kBlendMul = 3,       // "mul"
    kBlendYakikomi = 4,  // "yakikomi"
    kBlendAddHarf = 5,   // "addharf"
    kBlendNone = 6,      // "none"
};

namespace NextRender {

// Source and destination factors of the kind; only "sub" sets the operation
// (reverse subtract) and only "addharf" the blend factor (0x80808080).
// Other kinds change nothing.
void SetBlendMode(CNextGraphic* graphic, int32_t kind);
void SetBlendMode(gfx::Device* device, int32_t kind);
// Blend factor back to 0xFFFFFFFF and the operation back to add; the
// factors stay as they are.
void ResetBlendMode(CNextGraphic* graphic);
void ResetBlendMode(gfx::Device* device);

// The cull word of a model (0 none, 1 clockwise, 2 counter-clockwise) as a
// device cull mode; other words cull nothing.
gfx::Cull CullModeOf(int32_t modelWord);

}  // namespace NextRender
