/*
 * Reduces the state of a battle to one 64-bit number, so that two states can be compared by
 * comparing their hashes. HashBattle makes a StateHash and passes it by reference through the
 * helpers, which feed it both fighters with their effects, the round, its banners and the camera.
 * It then adds the records that exist without a battle object: the battle state, the screen shake
 * and the random counter. Values go in a fixed order, and the code only reads the game state.
 */
#include "battle/BattleHash.h"

#include <cstring>

#include "actor/KDScript.h"
#include "actor/PlayerManager.h"
#include "actor/FighterServices.h"
#include "actor/PlayerTask.h"
#include "app/BattleServices.h"
#include "app/BattleState.h"
#include "battle/GameCamera.h"
#include "battle/RoundManager.h"
#include "battle/VSMain.h"
#include "effects/EffectLists.h"
#include "engine/NextRandom.h"

namespace battlehash {

namespace {

// Takes the whole name field rather than stopping at a terminator, so bytes after the end of the
// text count too.
void HashKey(StateHash& h, const ActionKey& key) { h.Bytes(key.name, sizeof key.name); }

void HashVec3(StateHash& h, const float v[3]) {
    for (int i = 0; i < 3; ++i) h.F32(v[i]);
}

// A null cursor goes in as 0, 0, -1. Three values are fed either way, so those that follow keep
// their places.
void HashCursor(StateHash& h, const ScriptCursor* c) {
    h.U32(c ? c->begin : 0);
    h.U32(c ? c->current : 0);
    h.I32(c ? c->index : -1);
}

// The flags and level are fed even when valid is 0, so leftovers of an old hit still affect the
// result.
void HashHitRecord(StateHash& h, const HitRecord& r) {
    h.I32(r.valid);
    h.U32(r.hit.flags);
    h.I32(r.hit.level);
}

}  // namespace

// Leaves out the fighter's effects, which HashFighterEffects adds; a full picture of a fighter
// needs both calls.
void HashFighter(StateHash& hash, const PlayerTask& f) {
    StateHash h = hash;  // a local copy stays in a register through the inlined steps
    HashVec3(h, f.position);
    HashVec3(h, f.workPosition);
    h.I32(f.workPositionSet);
    HashVec3(h, f.velocity);
    HashVec3(h, f.rotation);
    h.F32(f.knockVelocityX);
    h.F32(f.pushBack);
    h.F32(f.slideVelocity);
    h.U32(f.xLocked);
    h.F32(f.lockedX);
    h.I32(f.facing);
    h.I32(f.inputSide);
    for (uint32_t w : {f.actionFlag.value, f.enableCommand.value, f.ignoreCommand.value, f.guardFlag.value,
                       f.jumpFlag.value, f.branchFlag.value, f.screenClampFlag.value, f.stageClampFlag.value})
        h.U32(w);
    for (int32_t w : {f.life, f.lifeMax, f.magic, f.magicMax}) h.I32(w);
    for (int m = 0; m < PlayerParam::kMeterCount; ++m) {
        const PlayerMeter& meter = f.param[static_cast<PlayerParam::Meter>(m)];
        h.I32(meter.max);
        h.I32(meter.value);
    }
    for (int32_t w : {f.stunCount, f.stunLength, f.hitStop, f.freeze, f.cpuControlled}) h.I32(w);
    HashKey(h, f.actionKey);
    HashKey(h, f.prevActionKey);
    HashKey(h, f.nextActionKey);
    HashKey(h, f.reservedAction);
    h.U32(f.actionFrameCount);
    h.I32(f.firstFrameCountdown);
    for (int32_t w : {f.motionNo, f.loop, f.motionEnded, f.ticks, f.duration, f.lastFrame, f.forcedStep}) h.I32(w);
    h.F32(f.frame);
    h.F32(f.frameStep);
    h.F32(f.speed);
    const CharaScriptState& s = f.scriptState;
    HashCursor(h, s.cursor);
    // Without a script the four cursors are skipped, not filled in, so the fighter feeds 4 x 3 =
    // 12 values fewer.
    if (IKDScript* script = s.script) {
        HashCursor(h, script->GetInitCursor());
        HashCursor(h, script->GetInCursor());
        HashCursor(h, script->GetOutCursor());
        HashCursor(h, script->GetLoopCursor());
    }
    // The elements of a braced list in a range-for must share one type, so a field of another type
    // needs a cast like the first three.
    for (int32_t w : {int32_t(s.initDone), int32_t(s.inDone), int32_t(s.passEnded), s.signal, s.waitCount,
                      s.waitArmed, s.condCount, s.condArmed, s.motionRestart})
        h.I32(w);
    h.F32(s.frameMark);
    // The key of a kept request counts whether or not it is pending.
    for (int i = 0; i < KeptRequest::kCount; ++i) {
        HashKey(h, f.keptRequests[i]);
        h.I32(f.keptPending[i]);
    }
    h.F32(f.comboDamageFactor);
    h.I32(f.jugglePoints);
    HashHitRecord(h, f.storedHit);
    HashHitRecord(h, f.landedHit);
    HashHitRecord(h, f.receivedHit);
    for (int32_t w : {f.hitLanded, f.wasHit, f.hitThisFrame, f.risingMark, f.voiceChannel}) h.I32(w);
    // Hands the local copy back to the caller. A return placed before this line would drop the
    // whole fighter from the hash.
    hash = h;
}

namespace {

// Lets the camera feed its bytes through a plain function pointer; ctx must point to a StateHash.
void AddBytes(void* ctx, const void* data, size_t size) { static_cast<StateHash*>(ctx)->Bytes(data, size); }

void HashRecord(StateHash& h, const BattleState& b) {
    // Side 0 feeds its five values before side 1 begins.
    for (int s = 0; s < BattleState::kSides; ++s)
        for (int32_t w : {b.introDone[s], b.settled[s], b.winPoseDone[s], b.winActionStarted[s], b.roundWins[s]})
            h.I32(w);
    for (int32_t w : {b.revivalDone, b.timer, b.timerStopped, b.finalRound, b.hudHidden, b.slowLevel, b.slowStep,
                      b.slowDelay, b.slowDuration, b.demo, b.specialFinish, b.noDamage, b.roundDecided, b.matchResult,
                      b.matchOver, b.finishKind, b.resultShown, b.matchWinnerSide, b.matchLoserSide, b.stage,
                      b.particleClearRequest, b.roundIntro, b.revivalPending, b.singlePlayer, b.scoringOn,
                      b.roundsSetting, b.timerSpeed})
        h.I32(w);
    h.F32(b.timerFraction);
}

void HashRound(StateHash& h, const RoundManager& r) {
    for (int32_t w : {r.GetState(), r.roundNumber, r.roundResult, r.counter, r.resultPosted, r.declaredDefeat,
                      r.started, r.scoreDone, r.roundAwarded, r.resultShownRaised, r.banner, r.fighting,
                      r.survivalBooked})
        h.I32(w);
}

}  // namespace

void HashFighterEffects(StateHash& h, PlayerTask& f) {
    HashEffects(h, f.effects);
    // Without track effects a zero is fed, so this step adds eight bytes in both cases.
    const uint64_t trails = f.trackEffects ? f.trackEffects->StateHash() : 0;
    h.Bytes(&trails, sizeof trails);
}

// The count goes first, so even an empty list leaves a mark. Each effect then adds eight values,
// five integers and three coordinates: a list of two feeds 1 + 2 x 8 = 17.
void HashEffects(StateHash& h, CharaEffectList& list) {
    h.I32(list.Count());
    EffectListForEach(list, [&h](IEffect& e) {
        h.I32(e.GetEffectIndex());
        h.I32(e.GetCharaIndex());
        h.I32(e.GetElapsed());
        h.I32(e.IsRunning() ? 1 : 0);
        h.I32(e.GetHitStop());
        float p[3];
        e.GetPosition(&p[0], &p[1], &p[2]);
        HashVec3(h, p);
    });
}

// A null battle is allowed and leaves just the global records in the hash. A missing manager,
// fighter, round or camera is skipped with no filler value.
uint64_t HashBattle(const VSMain* battle) {
    StateHash h;
    if (battle) {
        if (PlayerManagerTask* m = battle->GetPlayerManager())
            for (int side = 0; side < 2; ++side)
                if (PlayerTask* f = m->GetFighter(side)) {
                    HashFighter(h, *f);
                    HashFighterEffects(h, *f);
                }
        h.I32(battle->GetState());
        h.I32(battle->GetDemoFrames());
        h.I32(battle->GetAbort());
        h.I32(battle->GetExitKind());
        if (RoundManager* r = battle->GetRoundManager()) {
            HashRound(h, *r);
            HashEffects(h, r->effects);  // the banners
        }
        if (const GameCamera* c = battle->GetCamera()) c->HashInto(AddBytes, &h);
    }
    HashRecord(h, GetBattleState());
    const ShakeRecord& s = GetShakeRecord();
    for (int32_t w : {s.kind, s.duration, s.frame}) h.I32(w);
    for (float v : {s.amplitudeX, s.amplitudeY, s.offsetX, s.offsetY}) h.F32(v);
    // Makes two states differ once their random counters part, even while every field above still
    // agrees.
    h.U32(GetRandomDrawCounter());
    return h.Value();
}

}  // namespace battlehash
