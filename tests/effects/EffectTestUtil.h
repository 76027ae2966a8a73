// The effect tests' fixture: a task manager, an owner whose list the
// effects join, a factory bound to a set the test builds, and a frame step
// (the manager's passes, then the actors' counters).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "actor/CharaEvent.h"
#include "actor/EffectEvent.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "engine/NextTask.h"
#include "tools/kit/EffectSetBuilder.h"

namespace fxtest {

using kit::EffectSetBuilder;

struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

struct Fx {
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "fx");
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    EffectFactory* factory = nullptr;

    explicit Fx(std::shared_ptr<const EffectSetDesc> set, int32_t chara = 0) {
        InstallEffectServices();
        ClearCharaEvents();
        BGOffCounter::Reset();
        factory = EffectFactory::CreateByIndex(chara, manager, nullptr);
        factory->Resource().Bind(std::move(set));
    }
    ~Fx() {
        manager->Release();
        owner.reset();
        if (factory) factory->Release();
        UninstallEffectServices();
        ClearCharaEvents();
    }

    EffectEvent Event(int32_t n) const {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.priSub = 100;
        e.ownerList = &owner->effects;
        return e;
    }
    IEffect* Make(const EffectEvent& e) { return factory->CreateFromEvent(e); }
    IEffect* Make(int32_t n) { return Make(Event(n)); }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }
    // Frames run until the owner's list is empty (at most limit); the count.
    int32_t RunUntilGone(int32_t limit = 1000) {
        for (int32_t f = 1; f <= limit; ++f) {
            Frame();
            if (owner->effects.Count() == 0) return f;
        }
        return -1;
    }
    bool Alive() const { return owner->effects.Count() > 0; }
};

// A 2D entry: one step longer than the life, so only the length ends it.
inline int32_t Add2D(EffectSetBuilder& b, int32_t length, int32_t fadeIn = 0, int32_t fadeOut = 0,
                     uint32_t entryFlags = 0) {
    const int32_t n = b.AddEntry(0, entryFlags);
    EffectSpriteDef& d = b.AddSprite(n);
    d.length = length;
    d.fadeIn = fadeIn;
    d.fadeOut = fadeOut;
    d.steps.push_back(EffectSetBuilder::Step(100000, 16, 16));
    return n;
}

// A 2D entry that never ends by itself (its step loops, its motion loops).
inline int32_t AddEndless2D(EffectSetBuilder& b, uint32_t entryFlags = 0) {
    const int32_t n = b.AddEntry(0, entryFlags);
    EffectSpriteDef& d = b.AddSprite(n);
    d.motion = 0;
    d.endMode = EffectEndMode::Loop;
    d.steps.push_back(EffectSetBuilder::Step(5, 16, 16, EffectStepFlag::Loop, 0, 0));
    return n;
}

inline int32_t Add3D(EffectSetBuilder& b, int32_t length, int32_t fadeIn = 0, int32_t fadeOut = 0) {
    const int32_t n = b.AddEntry(1);
    EffectModelDef& d = b.AddModel(n);
    d.length = length;
    d.fadeIn = fadeIn;
    d.fadeOut = fadeOut;
    d.endMode = EffectEndMode::Stop;
    return n;
}

}  // namespace fxtest
