// The common-effect tests' fixture: the global common factory bound to a
// set whose class keys are the entry numbers, a task manager, an owner
// whose list the effects join, the sample particle pack and task, and a
// frame step.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/EffectEvent.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/particle/ParticleData.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextRandom.h"
#include "engine/NextTask.h"
#include "tools/kit/EffectSetBuilder.h"
#include "tools/kit/ParticlePackWriter.h"

namespace cfx {

using kit::EffectSetBuilder;

inline bool Is3D(int32_t i) { return i == 2 || i == 3 || i == 15 || i == 26 || i == 51 || i == 130 || i == 131; }

inline std::string Key(int32_t i) { return std::to_string(i); }

// Entries 0..132 named by their numbers: plain 2D effects of 12 frames on
// one 16 x 16 step, the common 3D keys as 30-frame cubes; 17 a 1 x 1 step,
// 20 nine pieces of ten steps (step 9 the layout: 64 x 24, border 16 x 16).
inline EffectSetBuilder CommonSet(bool frameLayout = true) {
    EffectSetBuilder b;
    for (int32_t i = 0; i <= 132; ++i) {
        const std::string k = Key(i);
        if (Is3D(i)) {
            b.AddPlain3D(k.c_str(), 30, 2.0f);
            continue;
        }
        const int32_t n = b.AddPlain2D(k.c_str(), 12, i == 17 ? 1.0f : 16.0f, i == 17 ? 1.0f : 16.0f);
        if (i == 20) {
            EffectEntry& e = b.Entry(n);
            e.facing = 2;
            std::vector<EffectStep> steps;
            for (int s = 0; s < 9; ++s) steps.push_back(EffectSetBuilder::Step(100000, 16, 16));
            if (frameLayout) {
                EffectStep layout = EffectSetBuilder::Step(100000, 64, 24);
                layout.u = 8, layout.v = 8;
                steps.push_back(layout);
            }
            EffectSpriteDef d = e.sprites[0];
            d.facing = 2;
            d.positionMode = 1;
            d.steps = steps;
            e.sprites.assign(9, d);
        }
    }
    return b;
}

struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

struct Fx {
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "commonfx");
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    CParticleTask* particles = nullptr;

    explicit Fx(std::shared_ptr<const EffectSetDesc> set, bool withParticles = true) {
        InstallEffectServices();
        ClearCharaEvents();
        BGOffCounter::Reset();
        RandomSeed(1234);
        SetRandomDrawCounter(0);
        CommonEffectFactory::LoadGlobal();
        CommonEffectFactory::Global()->Resource().Bind(std::move(set));
        if (withParticles) {
            const kit::Bytes pack = kit::SampleParticlePack();
            particle::CParticleResourceManager::Instance().BuildFrom(pack.data(), pack.size(), nullptr);
            CParticleTask::SetGraphic(nullptr);
            particles = CParticleTask::Create(manager, nullptr, 0);
        }
    }
    ~Fx() {
        manager->Release();
        owner.reset();
        CommonEffectFactory::ReleaseGlobal();
        UninstallEffectServices();
        ClearCharaEvents();
        BGOffCounter::Reset();
    }

    EffectEvent Event(int32_t n) const {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.priSub = 100;
        e.ownerList = &owner->effects;
        return e;
    }
    IEffect* Spawn(const EffectEvent& e) { return CommonEffectFactory::Spawn(e, manager, nullptr); }
    IEffect* Spawn(int32_t n) { return Spawn(Event(n)); }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The attached effects' numbers, first to last.
    std::vector<int32_t> Numbers() {
        std::vector<int32_t> out;
        EffectListForEach(owner->effects, [&](IEffect& e) { out.push_back(e.GetEffectIndex()); });
        return out;
    }
    template <class T>
    T* Find(int32_t n) {
        T* found = nullptr;
        EffectListForEach(owner->effects, [&](IEffect& e) {
            if (!found && e.GetEffectIndex() == n) found = dynamic_cast<T*>(&e);
        });
        return found;
    }
    int32_t RunUntilGone(int32_t limit = 1000) {
        for (int32_t f = 1; f <= limit; ++f) {
            Frame();
            if (owner->effects.Count() == 0) return f;
        }
        return -1;
    }
};

// The events of a type in the queue.
inline std::vector<const CharaEvent*> EventsOf(uint32_t type) {
    std::vector<const CharaEvent*> out;
    for (uint32_t i = 0; i < GetCharaEventCount(); ++i)
        if (const CharaEvent* e = GetCharaEvent(i); e && e->type == type) out.push_back(e);
    return out;
}

}  // namespace cfx
