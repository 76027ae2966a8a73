// The projectile tests' fixture: a character's factory bound to a kit set
// of the keys a test names (2D or 3D plain entries; 3D ones with an attack
// and a body sphere), the global common factory with its kit set, the
// sample particle pack and task, and helpers that make an effect as its
// class.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/CharaProjectiles.h"
#include "effects/particle/ParticleData.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextRandom.h"
#include "actor/CharaEvent.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "engine/NextTask.h"
#include "tools/kit/EffectSetBuilder.h"
#include "tools/kit/ParticlePackWriter.h"

namespace projtest {

using kit::EffectSetBuilder;

struct Key {
    const char* key;
    int32_t kind;        // 0: 2D, 1: 3D
    int32_t length = 60;
    int32_t members = 1;
};

// Each key's entry at its number (the keys are entry numbers, as in the
// fighters' sets); the entries between are plain 2D ones of no key.
inline std::shared_ptr<const EffectSetDesc> KeySet(const std::vector<Key>& keys) {
    int32_t last = -1;
    for (const Key& k : keys) last = std::max(last, std::stoi(k.key));
    std::vector<const Key*> at(size_t(last + 1), nullptr);
    for (const Key& k : keys) at[size_t(std::stoi(k.key))] = &k;
    EffectSetBuilder b;
    for (const Key* k : at) {
        if (!k || k->kind == 0) {
            const int32_t n = b.AddPlain2D(k ? k->key : "", k ? k->length : 10, 8.0f, 8.0f);
            b.Entry(n).sprites[0].steps[0].duration = 100000;
            continue;
        }
        const int32_t n = b.AddProjectile3D(k->key, k->length, 1.0f, 1.0f, 1.0f);
        for (int32_t m = 1; m < k->members; ++m) b.Entry(n).models.push_back(b.Entry(n).models[0]);
    }
    return b.Build();
}

// The common set: entries 0..132 keyed by their numbers, 2D but for the
// common 3D keys.
inline std::shared_ptr<const EffectSetDesc> CommonKitSet() {
    EffectSetBuilder b;
    for (int32_t i = 0; i <= 132; ++i) {
        const std::string k = std::to_string(i);
        const bool is3D = i == 2 || i == 3 || i == 15 || i == 26 || i == 51 || i == 130 || i == 131;
        if (is3D) b.AddPlain3D(k.c_str(), 30, 2.0f);
        else b.AddPlain2D(k.c_str(), 12, 16.0f, 16.0f);
    }
    return b.Build();
}

struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

struct Pfx {
    CNextTaskManager* manager = nullptr;
    std::unique_ptr<Owner> owner;
    EffectFactory* factory = nullptr;
    CParticleTask* particles = nullptr;

    Pfx(std::shared_ptr<const EffectSetDesc> set, int32_t chara) {
        RegisterCharaEffectModules();
        InstallEffectServices();
        ClearCharaEvents();
        BGOffCounter::Reset();
        RandomSeed(1234);
        SetRandomDrawCounter(0);
        manager = CNextTaskManager::Create(nullptr, "projectiles");
        owner = std::make_unique<Owner>();
        factory = EffectFactory::CreateByIndex(chara, manager, nullptr);
        factory->Resource().Bind(std::move(set));
        CommonEffectFactory::LoadGlobal();
        CommonEffectFactory::Global()->Resource().Bind(CommonKitSet());
        const kit::Bytes pack = kit::SampleParticlePack();
        particle::CParticleResourceManager::Instance().BuildFrom(pack.data(), pack.size(), nullptr);
        CParticleTask::SetGraphic(nullptr);
        particles = CParticleTask::Create(manager, nullptr, 0);
    }
    ~Pfx() {
        manager->Release();
        owner.reset();
        if (factory) factory->Release();
        CommonEffectFactory::ReleaseGlobal();
        UninstallEffectServices();
        ClearCharaEvents();
        BGOffCounter::Reset();
    }
    Pfx(const Pfx&) = delete;
    Pfx& operator=(const Pfx&) = delete;

    EffectEvent Event(int32_t n) const {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.priSub = 100;
        e.ownerList = &owner->effects;
        return e;
    }
    IEffect* Make(const EffectEvent& e) { return factory->CreateFromEvent(e); }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }
    // Entry n made from the event, as class T (null when it is not one).
    template <class T>
    T* MakeAs(const EffectEvent& e) {
        return dynamic_cast<T*>(Make(e));
    }
    template <class T>
    T* MakeAs(int32_t n) {
        return MakeAs<T>(Event(n));
    }
    // Whether the effect is still a live actor (a stopped one is deleted in
    // its manager's pass; compares the address only).
    static bool Live(const void* effect) {
        bool found = false;
        ForEachCharaTask([&](CharaTask& t) { found = found || static_cast<const void*>(&t) == effect; });
        return found;
    }
    // Stopped, or deleted already.
    template <class T>
    static bool Ended(T* effect) {
        return !Live(static_cast<CharaTask*>(effect)) || !effect->IsRunning();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The effects attached to a list with effect number n.
    static std::vector<IEffect*> Attached(CharaEffectList& list, int32_t n) {
        std::vector<IEffect*> out;
        EffectListForEach(list, [&](IEffect& e) {
            if (e.GetEffectIndex() == n) out.push_back(&e);
        });
        return out;
    }
};

}  // namespace projtest
