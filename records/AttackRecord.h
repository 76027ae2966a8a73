// An attack's description: 49 words, copied word by word between actors.
#pragma once

#include <cstdint>

// The flag bits the actor core and the level records act on.
namespace AttackFlag {
enum : uint32_t {
    ExtraStun = 0x400,           // stun + 1; more experience
    SpecialKind = 0x2000,        // stun + 1; no atkParamA; full combo factor; own power factor
    KeepKnockSpeed = 0x4000,     // knock-back speed not stored; half experience
    OwnContactPoint = 0x8000,    // a hit without contact points takes the storing actor's position
    HitsProjectiles = 0x40000,
    KeepKnockSpeed2 = 0x100000,  // knock-back speed not stored
    TestsFurtherActors = 0x200000,
    DefenderNotTold = 0x800000,
};
}

struct AttackRecord {
    float power;
    uint32_t flags;
    uint32_t flags2;
    int32_t level;  // 0..4
    int32_t atkParamA;
    int32_t stunFrames[4];
    float stunFactor;
    float knockSpeed[2];
    float reactionFactor;
    float reactionVector[3];
    int32_t atkParamB;
    int32_t atkParamC;
    float atkParamD;
    int32_t atkParamE;
    int32_t atkParamF;
    int32_t atkParamG;
    float atkParamH;
    float atkParamI;
    float atkParamJ;
    int32_t atkParamK[3];
    int32_t atkParamL;
    int32_t atkParamM;
    int32_t atkParamN;
    int32_t atkParamO[4];
    int32_t counterHit;
    int32_t atkParamP;
    int32_t atkParamQ[4];
    int32_t atkParamR[2];
    int32_t atkParamS;
    int32_t atkParamT;
    int32_t atkParamU[4];

    void CopyFrom(const AttackRecord& source) { *this = source; }
};

static_assert(sizeof(AttackRecord) == 49 * 4, "an attack record is 49 words");
