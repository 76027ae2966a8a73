// Small packs for the particle tests: one group record built from a few
// fields, loaded into the resident manager, and a task with no device.
#pragma once

#include <gtest/gtest.h>

#include "effects/particle/ParticleData.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextRandom.h"
#include "tools/kit/ParticlePackWriter.h"

namespace ptest {

inline particle::TableError Load(const kit::Bytes& pack) {
    return particle::CParticleResourceManager::Instance().BuildFrom(pack.data(), pack.size(), nullptr);
}
inline const particle::CParticleBaseData& Table() { return particle::CParticleResourceManager::Instance().Table(); }

// A writer with one look, shape and motion at index 0 of each.
struct Pack {
    kit::ParticlePackWriter w;
    kit::ParticleLook look;
    kit::ParticleShape shape;
    kit::ParticleMotion motion;

    int32_t Add(const kit::ParticleGroup& g) { return w.AddGroup(g); }
    kit::Bytes Build(const kit::ParticlePackFaults& faults = {}) {
        w.AddLook(look);
        w.AddShape(shape);
        w.AddMotion(motion);
        return w.Build(faults);
    }
};

inline kit::ParticleGroup Group(uint32_t count, uint32_t life, uint64_t flags = 0x8) {
    kit::ParticleGroup g;
    g.flags = flags;
    g.countMax = g.countMin = count;
    g.lifeMax = g.lifeMin = life;
    return g;
}

// A particle task on no device, gone with the fixture.
struct Task {
    CParticleTask* task = nullptr;
    Task() {
        CParticleTask::SetGraphic(nullptr);
        RandomSeed(1234);
        SetRandomDrawCounter(0);
        task = CParticleTask::Create(nullptr, nullptr, 0);
    }
    ~Task() { delete task; }
    CParticleTask* operator->() const { return task; }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) task->LateUpdate();
    }
};

}  // namespace ptest
