// The record with which an actor asks the effects framework for an effect,
// and the placement block from which an actor's script fills it.
#pragma once

#include <cstdint>

class CharaTask;
class CharaEffectList;

struct EffectEvent {
    float position[3];
    float rotation[3];  // radians
    float velocity[3];
    float scale[3];
    float basePoint[3];
    float screenOffset[2];
    float matrix[16];   // row-major
    uint32_t colour[2];  // A, R, G, B from the top byte down
    int32_t dispAlways;
    float screenRot;
    int32_t screenView;
    int32_t timeSwitch;
    int32_t fadeIn;
    int32_t fadeOut;
    int32_t length;
    int32_t delay;
    int32_t facing;
    int32_t effectNo;
    int32_t priGroup;
    int32_t priority;
    int32_t priSub;
    int32_t priOffset;
    int32_t side;
    int32_t hitParam;
    int32_t extraA;
    float extraRate;
    int32_t extraB;
    int32_t drawFlag;
    CharaEffectList* ownerList;
    float exParam[4];
    void* block;
    int32_t attachA;
    int32_t attachB;  // kept by Reset
    int32_t attachC;  // kept by Reset
    float offset2[3];
    int32_t attachD;  // kept by Reset
    CharaTask* owner;
    CharaTask* ownerTask;

    // The initial values; attachB, attachC and attachD are left as they are.
    void Reset();
};

// How an effect's base point and orientation are found.
struct EffectPlacement {
    uint32_t headWord;
    int32_t baseType;     // 0..6
    uint32_t offsetFlags;  // PlacementFlag
    int32_t baseBone;
    int32_t orientKind;   // 0 none, 1 own bone, 2 the target's bone
    int32_t orientBone;
    EffectEvent event;

    // Zero-fill, reset event, base type 6.
    void Reset();
};

namespace PlacementFlag {
enum : uint32_t {
    AddX = 0x1,
    AddY = 0x2,
    AddZ = 0x4,
    AboveFloor = 0x8,
    ClampToStage = 0x10,
};
}
