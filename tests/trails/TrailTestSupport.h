// A two-bone skeleton placed by hand (bone 1 sits 10 units above bone 0),
// a trail manager outside any task manager, and descs of each kind.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "effects/trail/TrackEffect.h"
#include "engine/NextBone.h"
#include "engine/NextRandom.h"
#include "tools/kit/MotionWriter.h"

namespace trailtest {

struct Bones {
    CNextKinetic kinetic;
    bool ok = false;
    Bones() {
        std::vector<kit::KntcBone> bones(2);
        bones[0].name = "base";
        bones[1].name = "tip";
        bones[1].parent = 0;
        bones[1].localBind[13] = 10.0f;
        std::array<int32_t, 16> palette{};
        palette[1] = 2;
        const kit::Bytes chunk = kit::WriteKntc(bones, 1, palette);
        ok = kinetic.LoadSkeleton(chunk.data(), chunk.size()) == 0 && kinetic.GetBoneCount() == 2;
        if (ok) kinetic.BuildHierarchy();
        if (ok) Place({0, 0, 0});
    }
    // The base bone to p, the tip 10 above it.
    void Place(const m3d::Vec3& p) { kinetic.Animate(0.0f, m3d::Translation(p.x, p.y, p.z), false); }
    m3d::Vec3 At(uint32_t bone) const {
        const m3d::Mat4* m = kinetic.GetWorldMatrix(bone);
        return m ? m3d::Vec3(m->m[3][0], m->m[3][1], m->m[3][2]) : m3d::Vec3{};
    }
};

inline TrackEffectDesc Desc(int32_t kind, const CNextKinetic* bones, int32_t id = 1) {
    TrackEffectDesc d;
    d.id = id;
    d.kind = kind;
    d.priority = 10;
    d.density = 1.0f;
    d.start = 0;
    d.end = 20;
    d.bones = bones;
    d.bone = 0;
    d.secondBone = 1;
    return d;
}

struct Manager {
    CTrackEffectManager* m = nullptr;
    Manager() {
        CTrackResourceManager::SetGraphic(nullptr);
        RandomSeed(99);
        SetRandomDrawCounter(0);
        m = CTrackEffectManager::Create(nullptr, nullptr, 0);
    }
    ~Manager() { delete m; }
    CTrackEffectManager* operator->() const { return m; }
    // One fighter frame that is not stopped.
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            m->MarkAllRunning();
            m->UpdateGroups();
        }
    }
};

}  // namespace trailtest
