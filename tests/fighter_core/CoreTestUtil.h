// Helpers of the fighter-core tests: a resource whose fighter record holds the
// sample fighter's skeleton-only model with all its motions, and counting
// effect services and computer opponent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "actor/FighterServices.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "engine/NextModel.h"
#include "tools/mkfighter/SampleFighter.h"

namespace coretest {

constexpr int32_t kMotion40 = 15;  // "win1", 40 frames

// The sample fighter's model (no graphic) with every motion of the pack.
inline void LoadSkeleton(PlayerResource& res) {
    static const kit::Bytes nxb = fighter::ModelFile();
    auto m = std::make_unique<CNextAffModelManager>();
    ASSERT_EQ(0, m->CreateFromNxb(nullptr, 0, nxb.data(), nxb.size()));
    ASSERT_NE(nullptr, m->Kinetic().GetData());
    for (uint32_t n = 0; n < fighter::Motions().size(); ++n) {
        kit::Bytes img = fighter::MotionImage(n);
        ASSERT_EQ(0, m->Kinetic().GetData()->AddMotion(img.data(), img.size(), true)) << "motion " << n;
    }
    res.models[0].model = std::move(m);
}

struct CountingEffects : IEffectServices {
    std::vector<EffectEvent> spawned;
    void SpawnCommon(const EffectEvent& e, INextTaskManager*, CNextScene*) override { spawned.push_back(e); }
};

// Installs itself for the test's lifetime.
struct EffectsScope {
    CountingEffects fx;
    EffectsScope() { SetEffectServices(&fx); }
    ~EffectsScope() { SetEffectServices(nullptr); }
};

struct ThinkCounts {
    int updates = 0, ticks = 0;
};

// Owned (and deleted) by the resource; the counts outlive it.
struct CountingThink : ICpuThink {
    explicit CountingThink(ThinkCounts& c) : counts(c) {}
    void Update() override { ++counts.updates; }
    void Tick() override { ++counts.ticks; }
    ThinkCounts& counts;
};

}  // namespace coretest
