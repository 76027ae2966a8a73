// The pooled tests' sets: the common set whose pooled entries are endless
// (no length of their own, so the event's timing holds), and a character
// set keyed by the given numbers, each endless too.
#pragma once

#include <initializer_list>
#include <string>

#include "../commonfx/CommonFxTestUtil.h"

namespace pooledtest {

inline void MakeEndless(EffectEntry& e) {
    for (EffectSpriteDef& d : e.sprites) {
        d.length = 0;
        d.steps = {kit::EffectSetBuilder::Step(5, 16, 16, EffectStepFlag::Loop, 0, 0)};
    }
}

inline std::shared_ptr<const EffectSetDesc> PooledCommonSet() {
    kit::EffectSetBuilder b = cfx::CommonSet();
    for (int32_t n : {37, 38, 57, 52, 83}) MakeEndless(b.Entry(n));
    return b.Build();
}

// Entry i keyed keys[i]; 2D entries endless, 3D ones cubes of 60 frames.
inline std::shared_ptr<const EffectSetDesc> KeyedSet(std::initializer_list<const char*> keys2D,
                                                     std::initializer_list<const char*> keys3D = {}) {
    kit::EffectSetBuilder b;
    for (const char* k : keys2D) {
        const int32_t n = b.AddEntry(0);
        b.AddSprite(n, k);
        MakeEndless(b.Entry(n));
    }
    for (const char* k : keys3D) b.AddPlain3D(k, 60, 2.0f);
    return b.Build();
}

}  // namespace pooledtest
