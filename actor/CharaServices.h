// What the actor core uses of the battle, the effects framework and the
// common sound bank. Each service is an interface with do-nothing bodies;
// until the part of the game that implements it installs itself, callers
// meet that null object.
#pragma once

#include <cstdint>

#include "app/BattleState.h"

class CharaTask;
class CharaEffectList;
class IEffectPlacer;
class CNextScene;
class CNextSoundBank;
class INextTaskManager;
struct EffectEvent;

// The battle camera as actors and the round flow reach it: its mode, its
// targets, the axis locks and the move offsets of action scripts, the
// start-of-round set-up and the world freeze.
class IGameCamera {
public:
    virtual ~IGameCamera() = default;
    virtual int32_t GetMode() const = 0;
    virtual void SetMode(int32_t mode) = 0;
    virtual void AddTarget(CharaTask* fighter) = 0;
    virtual void ClearTargets() = 0;
    // Non-zero freezes that axis (x, height, distance) of the fight mode.
    virtual void SetLocks(int32_t x, int32_t height, int32_t distance) = 0;
    virtual void SetEyeOffset(float x, float y, float z) = 0;
    virtual void SetTargetOffset(float x, float y, float z) = 0;
    virtual void ResetForFight() = 0;
    virtual void SetFreeze(int32_t frames) = 0;
    // While the camera's stun, hit-stop or freeze count is at least 1.
    virtual bool IsHeld() const = 0;
};

// The battle-round record (battle/BattleState.h) is what actors read and
// write of the battle.

// The effects framework: the common effect factory and the operations on an
// actor's list of attached effects.
class IEffectServices {
public:
    virtual ~IEffectServices() = default;
    virtual void SpawnCommon(const EffectEvent&, INextTaskManager*, CNextScene*) {}
    virtual bool Contains(const CharaEffectList&, int32_t /*index*/, int32_t /*subId*/, int32_t /*active*/) {
        return false;
    }
    virtual void FindAndNotify(CharaEffectList&, int32_t /*index*/, int32_t /*subId*/, int32_t /*common*/) {}
    virtual void FindAndNotify2(CharaEffectList&, int32_t, int32_t, int32_t) {}
    virtual void BroadcastA(CharaEffectList&, int32_t /*value*/) {}
    virtual int32_t QueryAny(CharaEffectList&, int32_t /*frames*/) { return 0; }
    // Before the list's nodes are released: unhook the attached effects.
    virtual void DetachAll(CharaEffectList&) {}
    // A hit-stop (B), resp. freeze (C), value for every attached effect.
    virtual void BroadcastB(CharaEffectList&, int32_t /*value*/) {}
    virtual void BroadcastC(CharaEffectList&, int32_t /*value*/) {}
    // Asks the placer where each attached effect goes (its owner knows the
    // bones) and moves the effects that follow a bone.
    virtual void PlaceAttached(CharaEffectList&, IEffectPlacer&) {}
    // A particle burst of the common set, and a hit or guard spark, at the
    // event's position.
    virtual void SpawnBurst(int32_t /*number*/, const EffectEvent&) {}
    // kind: the hit kind (0..4) or, with guard, the guard kind (0..3).
    virtual void SpawnSpark(bool /*guard*/, int32_t /*kind*/, const EffectEvent&) {}
    // The small spinning ring; word B of the caller's event is cleared.
    virtual void SpawnSmallSpark(EffectEvent&) {}
    // Stop every attached effect of a character factory (1) or of the
    // common one (0); every attached effect; count the running ones of a
    // number (sub id -1: any); a stun for every attached effect.
    virtual void EndFiltered(CharaEffectList&, int32_t /*characterOnly*/) {}
    virtual void EndAll(CharaEffectList&) {}
    virtual int32_t CountRunning(const CharaEffectList&, int32_t /*index*/, int32_t /*subId*/,
                                 int32_t /*characterOnly*/) {
        return 0;
    }
    virtual void BroadcastSetStun(CharaEffectList&, int32_t /*value*/) {}

    // What a fighter class asks of one of its attached effects. The effect
    // is looked up anew each time (FindAttached: the first attached effect
    // of the number, sub id -1 any, of a character factory or the common
    // one) and named by its task for the calls that follow in the same
    // frame. A null effect is not alive: nothing is sent, a query has no
    // answer (false, value untouched), frames and position read 0.
    virtual CharaTask* FindAttached(const CharaEffectList&, int32_t /*index*/, int32_t /*subId*/,
                                    int32_t /*characterOnly*/) {
        return nullptr;
    }
    virtual bool SendMessage(CharaTask* /*effect*/, int32_t /*type*/, const int32_t* /*args*/, int32_t /*count*/) {
        return false;
    }
    virtual bool Query(CharaTask* /*effect*/, int32_t /*type*/, float* /*value*/) { return false; }
    virtual int32_t GetElapsed(CharaTask* /*effect*/) { return 0; }
    virtual bool GetPosition(CharaTask* /*effect*/, float out[3]) {
        out[0] = out[1] = out[2] = 0.0f;
        return false;
    }
    virtual void SetParams(CharaTask* /*effect*/, const float* /*words*/, int32_t /*count*/) {}
    virtual void RequestEnd(CharaTask* /*effect*/) {}
};

// How an attached effect wants to be placed (answered by the effect).
struct EffectAttachment {
    int32_t kind = 0;  // 1: follows a bone
    int32_t useOpponent = 0;
    int32_t bone = 0;
    float offset[3] = {};
    int32_t orientMode = 0;  // 1: takes the bone's rotation
};

class IEffectPlacer {
public:
    virtual ~IEffectPlacer() = default;
    // False leaves the effect where it is; with true the effect moves to
    // position and, when rotate is set, takes matrix (row-major 4 x 4).
    virtual bool Place(const EffectAttachment& a, float position[3], float matrix[16], bool& rotate) = 0;
};

IEffectServices& GetEffectServices();
// Null puts the null object back.
void SetEffectServices(IEffectServices* services);
// False while the null object stands in.
bool HasEffectServices();

// The common sound bank ("data/common/secmn.bin"), owned by the application;
// null while none is loaded.
CNextSoundBank* GetCommonSoundBank();
void SetCommonSoundBank(CNextSoundBank* bank);
