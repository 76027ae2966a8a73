// Hit detection over the actor chain, and the spacing of the two fighters:
// push-apart, the stage clamp and the screen clamp.
#pragma once

#include <cstdint>

#include "actor/CharaTask.h"

class CCollision;
class CNextView;

namespace HitConst {
constexpr float kStageHalfWidth = 60.0f;
constexpr float kCeiling = 120.0f;
constexpr float kOutOfStageMargin = 30.0f;
constexpr float kPushShareDivisor = 2.0f;
// The screen clamp works in the fixed render size, so a fighter's place
// never depends on the window's size.
constexpr float kScreenWidth = 1280.0f;
constexpr float kScreenHeight = 768.0f;
constexpr float kScreenMarginX = 120.0f;
constexpr float kScreenMarginY = 32.0f;
constexpr float kScreenTolerance = 0.1f;
}  // namespace HitConst

// Clamp request and result bits of stageClampFlag and screenClampFlag.
namespace ClampBit {
enum : uint32_t {
    HeldLeft = 0x1,
    HeldRight = 0x2,
    HeldTop = 0x4,
    HeldBottom = 0x8,
    KeepHorizontal = 0x10,
    KeepVertical = 0x20,
    OutOfStage = 0x40,
};
}

// The actor's collision sets, as the actor answers them.
const CCollision* GetAttackSet(CharaTask* actor);
const CCollision* GetBodySet(CharaTask* actor);

// The per-frame hit pass: clears the pending hit records, then tests every
// actor whose attack is active against the actors of the chain.
void CheckAllHits(CharaNode* head);
// One attacker against the actors from node on, in chain order.
void CheckHitsOf(CharaTask* attacker, CharaNode* node);
// True when the attacker cannot hit the defender now.
bool IsSameSideOrImmune(CharaTask* attacker, CharaTask* defender);
bool IsAnyAttackerInReach(CharaTask* defender, CharaNode* node, float scale, bool includePrepared);
// The attack flags of the nearest actor that could hit the defender within
// its reach; 0 when none.
uint32_t FindNearestTarget(CharaTask* defender, CharaNode* node, float scale, bool includePrepared);

// The base push box of the actor's posture in world units, placed at the
// actor: x from left to right (the centre offset mirrored by facing), y from
// its base (airborne: raised by the base lift) to its top.
struct PushBoxExtent {
    enum Posture : int32_t { kStanding, kCrouching, kAirborne };
    int32_t posture;
    float left, right, bottom, top, z;
};
PushBoxExtent GetBasePushBox(CharaTask& actor);

// Separates two overlapping fighters.
void PushApart(CharaTask* a, CharaTask* b);
// Keeps a fighter inside the camera's view.
void UpdateFighterBounds(CharaTask* fighter);
// Keeps an actor inside the stage.
void ClampToStage(CharaTask* actor);

void SetStageClampOff(bool off);
void SetScreenClampOff(bool off);
bool IsStageClampOff();
bool IsScreenClampOff();
// The camera view that the screen clamp projects with; the battle sets it.
// Without one the screen clamp holds nothing.
void SetFighterBoundsView(const CNextView* view);
const CNextView* GetFighterBoundsView();

void GetStageLimits(float* min, float* max);
float GetDistanceToStageEdge(CharaTask* fighter);
