// A collision object with one fixed sphere, for actors that have no model to
// carry a collision set (projectiles): no motion, one bone, the sphere's
// radius, its sizes as the key offset, frame 0, its position, and its offset
// as the bone's previous position (the swept test's start).
#pragma once

#include "actor/CollisionSet.h"

class CDummyCollision final : public CCollision {
public:
    NextMotion* GetMotion() const override { return nullptr; }
    uint32_t GetBoneCount() const override { return 1; }
    float GetRadius(uint32_t, float) const override { return Radius; }
    void GetOffset(uint32_t, float, float* x, float* y, float* z) const override;
    float GetFrame() const override { return 0.0f; }
    m3d::Vec3 GetBonePosition(uint32_t) const override { return position; }
    m3d::Vec3 GetPrevBonePosition(uint32_t) const override { return offset; }

    m3d::Vec3 position;
    m3d::Vec3 offset;
    m3d::Vec3 sizes;
    float Radius = 1.0f;
};
