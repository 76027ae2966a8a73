// The vertex programs every built-in mesh effect shares (the engine's mesh
// effect, the fighters' and the effects' palette draws): the inputs of the
// model vertex layout, the outputs the fragment programs read, and the
// skinned and static bodies. A skinned body needs "#define KD_BONES n"
// (1..4) before the head.
#pragma once

#include <string>

// Inputs and outputs common to every vertex shader. Positions and normals
// come out in world space; the light's clip position feeds the shadow test
// and the world position the fighters' distance mask.
inline constexpr const char* kNextMeshVertexHead = R"(
uniform mat4 mWorld;
uniform mat4 mViewProj;
uniform mat4 mWorldViewProj;
uniform mat4 mLightViewProj;
uniform mat3x4 mWorldMatrixArray[60];
uniform vec4 UVAnime;
uniform vec2 UVScroll;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aWeights;
layout(location = 2) in vec4 aIndices;
layout(location = 3) in vec3 aNormal;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUV;
out vec4 vLight;
out vec3 vWorld;
void Finish(vec3 worldPos) {
    vColor = aColor;
    vWorld = worldPos;
    vUV = UVAnime.xy + aUV * UVAnime.zw + UVScroll;
    vLight = vec4(worldPos, 1.0) * mLightViewProj;
}
)";

// KD_BONES influences: the stored weights are the first KD_BONES - 1, the
// last one takes what they leave. Indices name entries of the palette run;
// they are checked at load and clamped here all the same.
inline constexpr const char* kNextMeshSkinnedBody = R"(
vec3 Bone(float index, vec4 v) { return v * mWorldMatrixArray[clamp(int(index), 0, 59)]; }
void main() {
    float w[4] = float[4](aWeights.x, aWeights.y, aWeights.z, 0.0);
    float idx[4] = float[4](aIndices.x, aIndices.y, aIndices.z, aIndices.w);
    vec3 p = vec3(0.0);
    vec3 n = vec3(0.0);
    float last = 1.0;
    for (int i = 0; i < KD_BONES - 1; ++i) {
        p += w[i] * Bone(idx[i], vec4(aPos, 1.0));
        n += w[i] * Bone(idx[i], vec4(aNormal, 0.0));
        last -= w[i];
    }
    p += last * Bone(idx[KD_BONES - 1], vec4(aPos, 1.0));
    n += last * Bone(idx[KD_BONES - 1], vec4(aNormal, 0.0));
    vNormal = n;
    gl_Position = vec4(p, 1.0) * mViewProj;
    Finish(p);
}
)";

inline constexpr const char* kNextMeshStaticBody = R"(
void main() {
    vec3 p = (vec4(aPos, 1.0) * mWorld).xyz;
    vNormal = (vec4(aNormal, 0.0) * mWorld).xyz;
    gl_Position = vec4(aPos, 1.0) * mWorldViewProj;
    Finish(p);
}
)";

// Appends the whole vertex program of a mesh drawn with `bones` influences
// (1..4), or with its world matrix alone for 0. The texts are built in place
// rather than moved in from a temporary, which gcc 12 misreads as a copy
// past the short-string buffer (-Warray-bounds).
void NextMeshAppendVertexProgram(std::string& text, int bones);
