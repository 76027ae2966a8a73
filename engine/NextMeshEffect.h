// The shared mesh effect: skinned techniques with one vertex shader per
// bone influence count (1 to 4, chosen by CurNumBones), static techniques,
// their point-sampled variants, the land mesh and a depth-only technique.
// Every technique reads the shadow map (stage 5) and the brightness switch.
#pragma once

#include "engine/NextEffect.h"

struct NextTechniqueHandleTable {
    NextTechniqueHandle drawing[4] = {};  // SkinnedMesh, SkinnedPointMesh, StandardMesh, StandardPointSampleMesh
    NextTechniqueHandle special[2] = {};  // LandMesh, ZWriteOnly
};

extern const char* const kNextMeshDrawingTechniques[4];
extern const char* const kNextMeshSpecialTechniques[2];

// The influence counts that skinned meshes may have.
constexpr uint32_t kNextMeshMinInfluences = 1;
constexpr uint32_t kNextMeshMaxInfluences = 4;

const NextEffectDesc& NextMeshEffectDesc();
