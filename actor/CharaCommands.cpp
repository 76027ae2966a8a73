// The instruction handlers of CharaTask that are not effect placement.
#include <cmath>
#include <cstring>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/CharaTask.h"
#include "engine/NextDebug.h"
#include "engine/NextMath.h"
#include "engine/NextRandom.h"

namespace {

// Pi / 180. Scripts give angles in degrees and rotation holds radians, so 90 becomes about 1.5708.
constexpr float kDegToRad = 0.017453292f;

int32_t Trunc(float v) { return NextMath::TruncToInt32(v); }

// Copies the bits instead of converting the value: 1.0 gives 0x3F800000. Going through memcpy
// avoids reading a float through an int pointer, which is undefined.
int32_t FloatBits(float v) {
    int32_t i;
    std::memcpy(&i, &v, 4);
    return i;
}

// "which" 0 writes both records, any other value the counter record only.
template <class Fn>
void ForRecords(CharaTask& a, int32_t which, Fn&& fn) {
    // With 0 the callback runs twice, so it should change nothing but the record it is given.
    if (which == 0) fn(a.attack);
    fn(a.counterAttack);
}

// Unlike ForRecords this picks exactly one record, so 0 means the attack record alone.
AttackRecord& Selected(CharaTask& a, int32_t which) { return which == 0 ? a.attack : a.counterAttack; }

}  // namespace

// --- base values -------------------------------------------------------------

int32_t CharaTask::CmdBaseSetValue(const ScriptParams& p) {
    // Operand offsets are in bytes: numbers take 4 and an action key takes 8. Here the kind is at
    // 0 and its two values are at 4 and 8.
    const int32_t kind = p.I(0);
    const float a2 = p.F(4), a3 = p.F(8);
    switch (kind) {
        case 0: SetParamI(CharaParam::BaseLife, Trunc(a2)); break;
        case 1: SetParamF(CharaParam::AttackScale, a2); break;
        case 2: SetParamF(CharaParam::Defence, a2); break;
        case 3: SetMeshDefaultDisplay(Trunc(a2), Trunc(a3)); break;
        // Sets both gravity words, while kind 9 sets the second alone. A script that wants them
        // different must therefore run kind 9 after kind 4.
        case 4:
            SetParamF(CharaParam::Gravity13, a2);
            SetParamF(CharaParam::Gravity14, a2);
            break;
        case 5: SetMeshPointSample(Trunc(a2), Trunc(a3)); break;
        case 6: SetMeshOption(Trunc(a2), Trunc(a3)); break;
        case 7: SetMeshPassDefault(Trunc(a2), Trunc(a3)); break;
        case 8: SetMeshPass(Trunc(a2), Trunc(a3)); break;
        case 9: SetParamF(CharaParam::Gravity14, a2); break;
        case 10: SetParamF(CharaParam::Word16, a2); break;
        case 11: SetModelVariant(Trunc(a2)); break;
        case 12: {
            // The guts grade indexes a table of five rows.
            int32_t g = Trunc(a2 < 5.0f ? a2 : 5.0f);
            // The value was capped at 5 before the conversion, so 7 arrives as 5 and ends as 4;
            // the debug line then shows 5. NaN takes the same path, because it fails the
            // comparison with 5.
            if (g < 0 || g > 4) {
                NextDebug::Printf("CharaTask: guts grade %d clamped to 0..4\n", g);
                g = g < 0 ? 0 : 4;
            }
            SetParamI(CharaParam::GutsGrade, g);
            break;
        }
        case 13: SetParamF(CharaParam::Word15, a2); break;
        // Kinds not handled here go on with all their operands, and that function's result becomes
        // the command's result.
        default: return SetBaseValueEx(p);
    }
    return 0;
}

int32_t CharaTask::CmdSetBasePushCollision(const ScriptParams& p) {
    const float a2 = p.F(4), a3 = p.F(8), a4 = p.F(12), a5 = p.F(16);
    // Each posture has its own half width, height and centre; the fourth value is used only in the
    // air. An unknown kind changes nothing.
    switch (p.I(0)) {
        case 0:
            SetParamF(CharaParam::StandHalfWidth, a2);
            SetParamF(CharaParam::StandHeight, a3);
            SetParamF(CharaParam::StandCentre, a4);
            break;
        case 1:
            SetParamF(CharaParam::SitHalfWidth, a2);
            SetParamF(CharaParam::SitHeight, a3);
            SetParamF(CharaParam::SitCentre, a4);
            break;
        case 2:
            SetParamF(CharaParam::AirHalfWidth, a2);
            SetParamF(CharaParam::AirHeight, a3);
            SetParamF(CharaParam::AirCentre, a4);
            SetParamF(CharaParam::AirLift, a5);
            break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdSetBaseWalkSpeed(const ScriptParams& p) {
    SetParamF(CharaParam::WalkForward, p.F(0));
    SetParamF(CharaParam::WalkBack, p.F(4));
    return 0;
}

int32_t CharaTask::CmdSetBaseDash(const ScriptParams& p) {
    // Relies on the four dash parameters having consecutive indices from Dash0; inserting one
    // between them would shift the writes.
    for (int i = 0; i < 4; ++i) SetParamF(CharaParam::Dash0 + i, p.F(4 * i));
    return 0;
}

int32_t CharaTask::CmdSetBaseBackStep(const ScriptParams& p) {
    // Needs three consecutive parameter indices from BackStep0 in the same way.
    for (int i = 0; i < 3; ++i) SetParamF(CharaParam::BackStep0 + i, p.F(4 * i));
    return 0;
}

int32_t CharaTask::CmdSetBaseJump(const ScriptParams& p) {
    // Parameter index for each operand in script order. The order is not ascending: the second
    // value, at offset 8, goes to word 20 in set A and to 25 in set B.
    static constexpr int kSetA[5] = {17, 20, 18, 21, 19};
    static constexpr int kSetB[5] = {22, 25, 23, 26, 24};
    const int* words = p.I(0) == 0 ? kSetA : kSetB;
    for (int i = 0; i < 5; ++i) SetParamF(words[i], p.F(4 + 4 * i));
    return 0;
}

// --- action changes ----------------------------------------------------------

int32_t CharaTask::CmdNextActionSet(const ScriptParams& p) {
    const ActionKey key = p.Key(0);
    // With 0 the actor changes its own action now and returns 1. Otherwise the key is only stored
    // in the target's nextActionKey, and the command returns 0 even when there is no target.
    if (p.I(8) == 0) {
        ChangeAction(key);
        return 1;
    }
    if (target) target->nextActionKey = key;
    return 0;
}

int32_t CharaTask::CmdNextActionRandSetEntry(const ScriptParams& p) { return CmdNextActionRandSet(p); }

int32_t CharaTask::CmdNextActionRandSet(const ScriptParams& p) {
    // Drawn before the operands are checked, so the number of counted draws does not depend on
    // whether the modulus is 0 or the change happens.
    const uint32_t draw = CountedRandomInt();
    const uint32_t modulus = p.U(8);
    if (modulus == 0) return 0;  // drawn, but no change
    // The change happens when the draw is a multiple of the modulus: with 4, draws 0, 4, 8 and so
    // on, about one in four.
    if (draw % modulus != 0) return 0;
    const ActionKey key = p.Key(0);
    if (p.I(12) == 0) {
        ChangeAction(key);
        return 1;
    }
    if (target) target->nextActionKey = key;
    return 0;
}

// --- motion and waits ----------------------------------------------------------

int32_t CharaTask::CmdMotion(const ScriptParams& p) {
    SetMotion(p.I(0), p.I(12) != 0);
    // A one-shot request, set by kind 1 of CmdSetCharaState. It makes this motion start at 0 in
    // place of the script's start frames, and is cleared so that the next motion uses its own.
    if (scriptState.motionRestart) {
        SetMotionStartFrame(0, 0);
        scriptState.motionRestart = 0;
    } else {
        SetMotionStartFrame(p.I(4), p.I(8));
    }
    return 0;
}

int32_t CharaTask::CmdMotionLength(const ScriptParams& p) {
    const float v = p.F(4);
    // Kinds 0 and 1 take whole numbers, so a fraction in the operand is dropped; the speed of kind
    // 2 keeps it.
    switch (p.I(0)) {
        case 0: SetMotionDuration(Trunc(v)); break;
        case 1: AddMotionDuration(Trunc(v)); break;
        case 2: SetMotionSpeed(v); break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdFrameWait(const ScriptParams& p) {
    const float frame = GetMotionFrame();
    float mark = static_cast<float>(p.I(0));
    // A relative wait counts from the frame at which the last frame or progress wait passed: with
    // a mark of 10, an operand of 5 passes at frame 15.
    if (p.I(4) != 0) mark += scriptState.frameMark;
    if (frame >= mark) {
        // Stores the frame reached, not the one asked for. A wait for 15 that passes at 16 makes
        // the next relative wait count from 16.
        scriptState.frameMark = frame;
        return 0;
    }
    return 1;
}

int32_t CharaTask::CmdFrameWaitPer(const ScriptParams& p) {
    const float progress = GetMotionProgress();
    const float a1 = p.F(0);
    float need = a1;
    if (p.I(4) != 0) {
        // The mark as a share of the motion's length (frame / progress).
        const float frame = GetMotionFrame();
        // Stays 0 when the length cannot be worked out, for example at the motion's first frame;
        // the operand then counts from the start of the motion.
        float base = 0.0f;
        if (progress > 0.0f && frame > 0.0f) {
            // At frame 20 with progress 0.5 the length is 40. A mark of 10 is then a share of
            // 0.25, so an operand of 0.5 passes at progress 0.75, which is frame 30.
            const float length = frame / progress;
            // A tiny progress can push the division to infinity, and such a length must not be
            // used.
            if (length > 0.0f && std::isfinite(length)) base = scriptState.frameMark / length;
        }
        need = base + a1;
    }
    if (progress >= need) {
        // Kept in frames rather than progress, because CmdFrameWait reads the same mark.
        scriptState.frameMark = GetMotionFrame();
        return 0;
    }
    return 1;
}

int32_t CharaTask::CmdWaitMotion(const ScriptParams&) { return IsMotionEnd() ? 0 : 1; }

int32_t CharaTask::CmdWaitCount(const ScriptParams& p) {
    CharaScriptState& s = scriptState;
    // waitArmed means that no wait is running. The first call loads the count and returns 1, so
    // even a count of 0 holds for that one call. Later calls ignore the operand and only test
    // waitCount, which this command does not count down itself.
    if (s.waitArmed) {
        int32_t n = p.I(0);
        if (n < 0) {
            NextDebug::Printf("CharaTask: WaitCount %d taken as 0\n", n);
            n = 0;
        }
        s.waitCount = n;
        s.waitArmed = 0;
        return 1;
    }
    if (s.waitCount != 0) return 1;
    // Arms the state again so that the next WaitCount loads its own operand instead of finding the
    // old count at 0 and passing at once.
    s.waitArmed = 1;
    return 0;
}

int32_t CharaTask::CmdWaitSignal(const ScriptParams& p) {
    const int32_t kind = p.I(0), a = p.I(4), b = p.I(8);
    bool pass = false;
    // Returns 0 once the condition holds and 1 until then. A kind without a case, such as 4, never
    // passes.
    switch (kind) {
        case 0: pass = GetSignal() != 0; break;
        case 1: pass = !effects.Contains(a, b, 0); break;
        case 2: pass = !effects.Contains(a, b, 1); break;
        case 3: pass = GetHitStop() < 1; break;
        // Side 0 passes at once; any other side waits until the first introDone word is set.
        case 5: pass = side == 0 || GetBattleState().introDone[0] != 0; break;
        case 6: pass = TakeHitLanded() != 0; break;
        case 7: pass = TakeWasHit() != 0; break;
        case 8: pass = IsSEPlaying(a, b); break;
        default: pass = false; break;
    }
    return pass ? 0 : 1;
}

// --- world -------------------------------------------------------------------

int32_t CharaTask::CmdScreenShake(const ScriptParams& p) {
    PostCharaEvent1(p.I(0), p.F(4), p.F(8), p.I(12));
    return 0;
}

int32_t CharaTask::CmdChangeCamera(const ScriptParams& p) {
    const float a2 = p.F(4), a3 = p.F(8), a4 = p.F(12), a5 = p.F(16);
    // May be null. Kinds 3 to 5 then do nothing, while kinds 0 to 2 post events and do not need
    // it.
    IGameCamera* camera = GetBattleState().camera;
    switch (p.I(0)) {
        case 0: {
            // A nonzero fifth operand aims the event at link 0 instead of this actor; without such
            // a link no event is posted.
            CharaTask* actor = Trunc(a5) != 0 ? GetLink(0) : this;
            if (actor) PostCharaEvent4(Trunc(a2), Trunc(a3), Trunc(a4), actor);
            break;
        }
        case 1: PostCharaEvent5(a2, a3, a4, this); break;
        case 2: PostCharaEvent6(a2, a3, a4); break;
        case 3:
            if (camera) camera->SetLocks(Trunc(a2), Trunc(a3), Trunc(a4));
            break;
        case 4:
            // The x offset changes sign with the facing, so one script value serves both
            // directions; y and z stay as given.
            if (camera) camera->SetEyeOffset(facing == 1 ? -a2 : a2, a3, a4);
            break;
        case 5:
            if (camera) camera->SetTargetOffset(facing == 1 ? -a2 : a2, a3, a4);
            break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdForceStop(const ScriptParams& p) {
    // Bits 0x1 and 0x4 act on the target, 0x2 and 0x8 on this actor; the higher bit of each pair
    // uses SetHitStopNext. Flags 3 stop both with the same count. Without a target its bits are
    // skipped.
    const uint32_t flags = p.U(0);
    const int32_t n = p.I(4);
    if (target && (flags & 0x1)) target->SetHitStop(n);
    if (target && (flags & 0x4)) target->SetHitStopNext(n);
    if (flags & 0x2) SetHitStop(n);
    if (flags & 0x8) SetHitStopNext(n);
    return 0;
}

int32_t CharaTask::CmdSetLight(const ScriptParams& p) {
    const int32_t a1 = p.I(0);
    // 0 becomes this actor's side and 1 the opposite side; any other number is sent as it is.
    int32_t sideWord = a1;
    if (a1 == 0) sideWord = side;
    else if (a1 == 1) sideWord = side == 0 ? 1 : 0;
    const uint32_t words[4] = {uint32_t(sideWord), p.U(4), p.U(8), p.U(12)};
    const float vec[3] = {p.F(16), p.F(20), p.F(24)};
    BroadcastCharaEvent(words, vec);
    return 0;
}

int32_t CharaTask::CmdSendMessage(const ScriptParams& p) { return OnScriptMessage(p); }

int32_t CharaTask::CmdSetAttackID(const ScriptParams& p) {
    attackId = p.I(0);
    return 0;
}

int32_t CharaTask::CmdSECommon(const ScriptParams& p) {
    PlaySECommon(p.I(0));
    return 0;
}

int32_t CharaTask::CmdSESelf(const ScriptParams& p) {
    PlaySESelf(p.I(0), p.I(4), p.I(8), p.I(12));
    return 0;
}

// Does nothing and reads no operands, which is why GetCommand can also return it for an opcode out
// of range.
int32_t CharaTask::CmdParticle(const ScriptParams&) { return 0; }

// --- after-images and physics ----------------------------------------------------

int32_t CharaTask::CmdZanzoStart(const ScriptParams& p) {
    ZanzoStart(p);
    return 0;
}
int32_t CharaTask::CmdZanzoFlag(const ScriptParams& p) {
    ZanzoFlag(p);
    return 0;
}
int32_t CharaTask::CmdZanzoOffset(const ScriptParams& p) {
    ZanzoOffset(p);
    return 0;
}

namespace {

// Writes one value chosen by group and kind, packed as group x 16 + kind, so group 2 kind 1 is
// case 0x21. Group 0 is position, 1 rotation in degrees, 2 movement and 3 a position relative to
// the other actor. The caller must keep kind within 0 to 15: group 0 with kind 16 would otherwise
// land on 0x10.
void PhysicSet(CharaTask& a, CharaTask* other, int32_t group, int32_t kind, float v) {
    float* pos = a.GetPosition();
    const bool right = a.facing == 1;
    switch (group * 16 + kind) {
        case 0x00: pos[0] = v; break;
        case 0x01: pos[1] = v; break;
        case 0x02: pos[2] = v; break;
        case 0x10: a.rotation[0] = v * kDegToRad; break;
        // The second and third angles mirror with the facing, with opposite signs to each other;
        // the first does not.
        case 0x11: a.rotation[1] = (right ? -v : v) * kDegToRad; break;
        case 0x12: a.rotation[2] = (right ? v : -v) * kDegToRad; break;
        // A positive speed moves along the facing: +x when facing is 1, -x otherwise.
        case 0x20: a.velocity[0] = right ? v : -v; break;
        case 0x21: a.SetVelocityY(v); break;
        case 0x22: a.velocity[2] = v; break;
        case 0x23: a.gravity = v; break;
        case 0x24: a.SetPushBack(v, false); break;
        case 0x25: a.pushBackDecay = v; break;
        case 0x26: a.accelX = v; break;
        case 0x30:
            // Measured along the other actor's facing, not this one's. With the other at x 5, a
            // value of 2 gives 7 when its facing is 1 and 3 when it is not. Without another actor
            // nothing moves.
            if (other) pos[0] = other->GetPosition()[0] + (other->facing == 1 ? v : -v);
            break;
        case 0x31:
            if (other) pos[1] = other->GetPosition()[1] + v;
            break;
        case 0x32:
            if (other) pos[2] = other->GetPosition()[2] + v;
            break;
        default: break;
    }
}

// The adding form of PhysicSet, with the same case numbers and mirroring. Group 3 has no case
// here, so it passes the caller's range check and does nothing. Case 0x00 goes through
// MoveForward, while PhysicSet writes x directly.
void PhysicAdd(CharaTask& a, int32_t group, int32_t kind, float v) {
    float* pos = a.GetPosition();
    const bool right = a.facing == 1;
    switch (group * 16 + kind) {
        case 0x00: a.MoveForward(v); break;
        case 0x01: pos[1] += v; break;
        case 0x02: pos[2] += v; break;
        case 0x10: a.rotation[0] += v * kDegToRad; break;
        case 0x11: a.rotation[1] += (right ? -v : v) * kDegToRad; break;
        case 0x12: a.rotation[2] += (right ? v : -v) * kDegToRad; break;
        case 0x20: a.velocity[0] += right ? v : -v; break;
        case 0x21: a.AddVelocityY(v); break;
        case 0x22: a.velocity[2] += v; break;
        case 0x23: a.gravity += v; break;
        case 0x24: a.AddPushBack(v, false); break;
        case 0x25: a.pushBackDecay += v; break;
        case 0x26: a.accelX += v; break;
        default: break;
    }
}

}  // namespace

int32_t CharaTask::CmdPhysicSetParam(const ScriptParams& p) {
    const int32_t group = p.I(0), kind = p.I(4);
    // Keeps the packed case number unambiguous, since a larger kind would run into the next group.
    if (group < 0 || group > 3 || kind < 0 || kind > 15) return 0;
    const bool onTarget = p.I(8) != 0;
    CharaTask* a = onTarget ? target : this;
    if (!a) return 0;
    // The roles swap with the third operand: when the target is changed, this actor becomes the
    // one that group 3 measures from.
    PhysicSet(*a, onTarget ? this : target, group, kind, p.F(12));
    return 0;
}

int32_t CharaTask::CmdPhysicAddParam(const ScriptParams& p) {
    const int32_t group = p.I(0), kind = p.I(4);
    if (group < 0 || group > 3 || kind < 0 || kind > 15) return 0;
    CharaTask* a = p.I(8) != 0 ? target : this;
    if (!a) return 0;
    PhysicAdd(*a, group, kind, p.F(12));
    return 0;
}

// --- attacks -------------------------------------------------------------------

int32_t CharaTask::CmdAttackParam(const ScriptParams& p) {
    // Flags at 4, level at 8 and power at 12; the operand at 0 selects the records.
    AttackParams params{p.U(4), p.I(8), p.F(12)};
    if (params.level < 0 || params.level > 4) {
        NextDebug::Printf("CharaTask: attack level %d clamped to 0..4\n", params.level);
        params.level = params.level < 0 ? 0 : 4;
    }
    // Only 0 fills the main record and activates the attack; the counter record below is filled in
    // either case. Both fills write the level defaults again, so changes made earlier by the
    // AtkSet commands to a filled record are lost and must follow this command.
    if (p.I(0) == 0) {
        SetAttackParam(params, &attack);
        actionFlag.Set(ActionBit::AttackActive);
    }
    SetAttackParam(params, &counterAttack);
    actionFlag.Clear(ActionBit::Bit1);
    return 0;
}

int32_t CharaTask::CmdAttackRenew(const ScriptParams&) {
    // Activates the attack again with the record as it stands; nothing is reloaded.
    actionFlag.Set(ActionBit::AttackActive);
    return 0;
}

int32_t CharaTask::CmdAtkSetFlag(const ScriptParams& p) {
    const int32_t kind = p.I(0);
    const uint32_t flags = p.U(4);
    switch (kind) {
        case 0:
            // For this kind flags is only an on/off value. Switching off also forgets that the
            // attack landed in this action.
            if (flags != 0) {
                actionFlag.Set(ActionBit::AttackActive);
            } else {
                actionFlag.Clear(ActionBit::AttackActive);
                hitLandedInAction = 0;
            }
            break;
        case 2:
        case 6:
            // Each of these paired kinds runs both the Set and the Merge call and differs from its
            // partner only in the last argument. Kinds 11 to 13 run the Merge call alone.
            SetAttackFlagWord0(flags, kind == 6);
            MergeAttackFlagWord0(flags, kind == 6);
            break;
        case 3: SetAttackFlagWord3(flags, 0); break;
        case 4:
        case 7:
            SetAttackFlagWord1(flags, kind == 7);
            MergeAttackFlagWord1(flags, kind == 7);
            break;
        case 5:
        case 8:
            SetAttackFlagWord2(flags, kind == 8);
            MergeAttackFlagWord2(flags, kind == 8);
            break;
        case 9: attackSweep = static_cast<int32_t>(flags); break;
        // Ignores the flags operand and resets the script marks and the landed hit.
        case 10:
            scriptMarks[0] = scriptMarks[1] = 0;
            hitLanded = 0;
            break;
        case 11: MergeAttackFlagWord0(flags, 0); break;
        case 12: MergeAttackFlagWord1(flags, 0); break;
        case 13: MergeAttackFlagWord2(flags, 0); break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdAtkSet1(const ScriptParams& p) {
    const int32_t which = p.I(0), kind = p.I(4);
    const float v = p.F(8);
    // reach belongs to the actor and not to a record, so this kind is handled before the loop and
    // the record selector has no effect.
    if (kind == 4) {
        reach = v;
        return 0;
    }
    // Kind 14 stores the reciprocal, and 0 would give infinity. An operand of 8 stores 0.125, the
    // same value the level defaults use.
    if (kind == 14 && v == 0.0f) {
        NextDebug::Printf("CharaTask: _AtkSet1 kind 14 with 0 ignored\n");
        return 0;
    }
    ForRecords(*this, which, [&](AttackRecord& r) {
        switch (kind) {
            case 0: r.stunFactor = v; break;
            case 1: r.knockSpeed[0] = v; break;
            case 2: r.reactionFactor = v; break;
            case 3: r.atkParamA = Trunc(v); break;
            case 5: r.atkParamC = Trunc(v); break;
            case 6: r.atkParamG = Trunc(v); break;
            case 7: r.atkParamH = v; break;
            case 8: r.atkParamM = Trunc(v); break;
            // Scales each record's own number and drops the fraction: 55 x 1.5 = 82.5 is stored as
            // 82. With both records selected, their results differ if their values did.
            case 9: r.atkParamM = Trunc(float(r.atkParamM) * v); break;
            case 10: r.atkParamB = Trunc(v); break;
            case 11: r.knockSpeed[0] *= v; break;
            case 12: r.knockSpeed[1] = v; break;
            case 13: r.knockSpeed[1] *= v; break;
            case 14: r.atkParamD = 1.0f / v; break;
            case 15: r.atkParamI = v; break;
            case 16: r.atkParamQ[0] = Trunc(v); break;
            case 18: r.atkParamQ[1] = Trunc(v); break;
            case 19: r.atkParamQ[3] = Trunc(v); break;
            case 17: r.atkParamB = Trunc(float(r.atkParamB) + v); break;
            case 20: r.atkParamT = Trunc(v); break;
            // Kinds 21 and 22 store a plain 0 or 1, whatever nonzero number the script gives.
            case 21: r.atkParamQ[2] = v != 0.0f ? 1 : 0; break;
            case 22: r.atkParamS = v != 0.0f ? 1 : 0; break;
            default: break;
        }
    });
    return 0;
}

// Script values added to attack numbers stay within the int32 range.
static void AddSaturated(int32_t& value, int32_t amount) {
    // The sum of two int32 values always fits in 64 bits, so the limits can be tested after
    // adding: 2147483647 + 1 stays at 2147483647.
    const int64_t sum = int64_t(value) + amount;
    value = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

int32_t CharaTask::CmdAtkSet2(const ScriptParams& p) {
    const int32_t which = p.I(0), kind = p.I(4);
    const float x = p.F(8), y = p.F(12);
    const int32_t ix = Trunc(x), iy = Trunc(y);
    AttackRecord& sel = Selected(*this, which);
    switch (kind) {
        case 0:
        case 3: {
            // Kind 0 uses stunFrames 0 and 1, kind 3 uses 2 and 3; StunFramesFromHit chooses among
            // these four.
            const int base = kind == 0 ? 0 : 2;
            // A negative operand means leave this number as it is, so a script can change one of
            // the pair.
            if (x >= 0.0f) sel.stunFrames[base] = ix;
            if (y >= 0.0f) sel.stunFrames[base + 1] = iy;
            // The counter record receives the whole pair, including a number that was left alone.
            // With 12 and -1 on the attack record, the counter record gets 12 and the attack
            // record's second value. When the counter record itself is selected, this changes
            // nothing.
            counterAttack.stunFrames[base] = sel.stunFrames[base];
            counterAttack.stunFrames[base + 1] = sel.stunFrames[base + 1];
            break;
        }
        case 1:
            ForRecords(*this, which, [&](AttackRecord& r) {
                // The first operand sets both numbers and the second then replaces only atkParamF:
                // 10 and -1 give 10 and 10, while 10 and 12 give 10 and 12.
                if (x >= 0.0f) r.atkParamE = r.atkParamF = ix;
                if (y >= 0.0f) r.atkParamF = iy;
            });
            break;
        case 2:
            ForRecords(*this, which, [&](AttackRecord& r) {
                // Negative operands subtract here; they do not mean "leave alone" as in kind 1.
                AddSaturated(r.atkParamE, ix);
                AddSaturated(r.atkParamF, iy);
            });
            break;
        case 4:
        case 5: {
            const int base = kind == 4 ? 0 : 2;
            // Changes the selected record only, without the copy to the counter record that kinds
            // 0 and 3 make.
            AddSaturated(sel.stunFrames[base], ix);
            AddSaturated(sel.stunFrames[base + 1], iy);
            break;
        }
        case 6:
            // The first operand is an array index here, so it is checked before any record is
            // written.
            if (ix < 0 || ix > 3) {
                NextDebug::Printf("CharaTask: _AtkSet2 kind 6 index %d ignored\n", ix);
                break;
            }
            ForRecords(*this, which, [&](AttackRecord& r) { r.atkParamU[ix] = iy; });
            break;
        case 7:
            ForRecords(*this, which, [&](AttackRecord& r) {
                // -1 is a value that can be stored, being the default of atkParamR, so only
                // operands below -1 leave the number alone.
                if (x >= -1.0f) r.atkParamR[0] = ix;
                if (y >= -1.0f) r.atkParamR[1] = iy;
            });
            break;
        default: break;
    }
    return 0;
}

namespace {
uint32_t ColourChannel(float c) {
    // The self-comparison catches NaN, which would otherwise reach the conversion to an integer.
    if (!(c == c) || c <= 0.0f) return 0;
    if (c >= 1.0f) return 255;
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The limits above keep the result
    // within 0 to 255, so it cannot spill into the next channel.
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}
}  // namespace

int32_t CharaTask::CmdAtkSet3(const ScriptParams& p) {
    const int32_t which = p.I(0), kind = p.I(4);
    const float a2 = p.F(8), a3 = p.F(12), a4 = p.F(16);
    ForRecords(*this, which, [&](AttackRecord& r) {
        if (kind == 0) {
            // These words are integers that carry float bits, so they must be read back as bits
            // and not converted.
            r.atkParamK[0] = FloatBits(a2);
            r.atkParamK[1] = FloatBits(a3);
            r.atkParamK[2] = FloatBits(a4);
        } else if (kind == 1) {
            // Top byte fixed at 255, then one byte for each operand in order: 1, 0.5 and 0 give
            // 0xFFFF8000.
            uint32_t colour = 0xFF000000u + ColourChannel(a2) * 65536u + ColourChannel(a3) * 256u + ColourChannel(a4);
            r.atkParamL = static_cast<int32_t>(colour);
        }
    });
    return 0;
}

int32_t CharaTask::CmdAtkSet4(const ScriptParams& p) {
    const int32_t which = p.I(0), kind = p.I(4);
    const float v[3] = {p.F(8), p.F(12), p.F(16)};
    const float a5 = p.F(20);
    switch (kind) {
        case 0:
        case 1:
            // The last operand chooses the place: 0 or less writes the selected records, more than
            // 0 writes this actor's own reactionVector and ignores the record selector.
            if (a5 <= 0.0f) {
                ForRecords(*this, which, [&](AttackRecord& r) {
                    // Kind 0 replaces the vector and kind 1 multiplies it component by component,
                    // so a factor of 1 keeps a component.
                    for (int i = 0; i < 3; ++i) r.reactionVector[i] = kind == 0 ? v[i] : r.reactionVector[i] * v[i];
                });
            } else {
                for (int i = 0; i < 3; ++i) reactionVector[i] = kind == 0 ? v[i] : reactionVector[i] * v[i];
            }
            break;
        case 2:
            ForRecords(*this, which, [&](AttackRecord& r) {
                // Any value but -1 here stops ApplyFighterAttackModifiers from putting its counter
                // or heat-up marks into atkParamN and the first three words of atkParamO.
                r.atkParamN = Trunc(v[0]);
                r.atkParamO[0] = FloatBits(v[1]);
                r.atkParamO[1] = FloatBits(v[2]);
                r.atkParamO[2] = Trunc(a5);
            });
            break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdThrowInfo(const ScriptParams& p) {
    const int32_t a1 = p.I(0);
    // A negative first operand only selects the relative form and is not passed on; that form
    // takes whole numbers and two keys. The other form passes the number itself, keeps the floats
    // and takes a third key.
    if (a1 < 0) SetThrowInfoRelative(Trunc(p.F(4)), Trunc(p.F(8)), p.Key(16), p.Key(24));
    else SetThrowInfo(a1, p.F(4), p.F(8), p.I(12), p.Key(16), p.Key(24), p.Key(32));
    return 0;
}

// --- actor state -------------------------------------------------------------------

int32_t CharaTask::CmdDirection(const ScriptParams& p) {
    // May be null; kinds 3 and 6 then leave the facing as it was.
    CharaTask* link = GetLink(0);
    switch (p.I(0)) {
        case 0: facing = 0; break;
        case 1: facing = 1; break;
        case 2: facing = facing ? 0 : 1; break;
        case 3:
            if (link) facing = link->facing;
            break;
        // Side 0 faces 1 and every other side faces 0, whatever the actor's position.
        case 4: facing = side == 0 ? 1 : 0; break;
        case 5: TurnToTarget(); break;
        case 6:
            if (link) facing = link->facing == 1 ? 0 : 1;
            break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdActFlag(const ScriptParams& p) {
    const bool on = p.I(4) != 0;
    ActionFlag& f = actionFlag;
    switch (p.I(0)) {
        case 0: f.Put(ActionBit::ForwardStep, on); break;
        case 1:
            // Both bits are cleared whether the operand is on or off; on also forgets the landed
            // hit.
            f.Clear(ActionBit::AttackActive | ActionBit::Unhittable400);
            if (on) hitLanded = 0;
            break;
        case 2:
            // Only ever sets the mark, so the on/off operand has no effect.
            if (target) target->actionFlag.Set(ActionBit::TargetMark);
            break;
        case 3: f.Put(ActionBit::Unhittable10, on); break;
        // Kinds 4 to 6 are inverted because their bits forbid something: on clears the bit and so
        // allows the push, the vertical or the horizontal movement.
        case 4: f.Put(ActionBit::NoPushApart, !on); break;
        case 5: jumpFlag.Put(JumpBit::NoVertical, !on); break;
        case 6: f.Put(ActionBit::NoHorizontalStep, !on); break;
        case 7: f.Put(ActionBit::Bit2000000, on); break;
        case 8:
            if (on) {
                f.Set(ActionBit::Crouching);
                // Crouching and Bit200 are not left set together here. Switching crouching off
                // does not bring Bit200 back.
                f.Clear(ActionBit::Bit200);
            } else {
                f.Clear(ActionBit::Crouching);
            }
            break;
        case 9: f.Put(ActionBit::Bit8000000, on); break;
        case 10: f.Put(ActionBit::Bit20000000, on); break;
        case 11: f.Put(ActionBit::Bit40000000, on); break;
        case 12: f.Put(ActionBit::Bit1, on); break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdRootToPos(const ScriptParams& p) {
    if (p.U(0) == 0) {
        // Releases the lock only; the stored coordinates keep their last values.
        xLocked = 0;
        return 0;
    }
    xLocked = 1;
    // Falls back to this actor when the target is asked for but absent.
    CharaTask* base = p.U(4) != 0 && target ? target : this;
    const float* pos = base->GetPosition();
    const float a3 = p.F(12);
    // The point is worked out once, so it does not follow the anchor later. The x offset mirrors
    // with this actor's facing even when the target is the anchor.
    lockedX = pos[0] + (facing == 1 ? -a3 : a3);
    lockedY = pos[1] + p.F(16);
    lockedZ = pos[2] + p.F(20);
    return 0;
}

// Delivers the attack record straight to a receiver, without testing for contact. The receiver is
// the target, or this actor when toSelf is set or there is no target. The record is copied into
// the receiver's storedHit, and the reaction vector and factor are also copied to the receiver
// itself.
void CharaTask::ApplyDirectHit(int32_t toSelf, int32_t valid) {
    actionFlag.Clear(ActionBit::AttackActive);
    CharaTask* receiver = (toSelf != 0 || !target) ? this : target;
    if (receiver != this) receiver->receivedHit.valid = 0;
    // Adjusts this actor's record in place, so it has to run before the copy below; the adjusted
    // numbers also stay in attack afterwards.
    AdjustDirectHit(&attack);
    HitRecord& h = receiver->storedHit;
    h.hit = attack;
    h.valid = 1;
    // Both contact points are the receiver's position when the attack has OwnContactPoint,
    // otherwise the attacker's.
    const float* at = (attack.flags & AttackFlag::OwnContactPoint) ? receiver->GetPosition() : GetPosition();
    for (int i = 0; i < 3; ++i) h.contactA[i] = h.contactB[i] = at[i];
    h.other = this;
    // The value that stays: kind 2 of CmdSetCharaState passes 1, while kinds 7 and 11 pass 0 and
    // set a branchFlag bit instead.
    h.valid = valid;
    for (int i = 0; i < 3; ++i) receiver->reactionVector[i] = attack.reactionVector[i];
    receiver->reactionFactor = attack.reactionFactor;
}

int32_t CharaTask::CmdSetCharaState(const ScriptParams& p) {
    const int32_t kind = p.I(0), a2 = p.I(4), a3 = p.I(8), a4 = p.I(12), a5 = p.I(16);
    switch (kind) {
        case 0: SetMotionParam(a2); break;
        case 1: scriptState.motionRestart = a2; break;
        case 2: ApplyDirectHit(a2, 1); break;
        case 7:
        case 11: {
            ApplyDirectHit(a2, 0);
            // Must choose the same actor as ApplyDirectHit does, or the branch bit would go to one
            // that did not receive the hit.
            CharaTask* who = (a2 == 0 && target) ? target : this;
            who->branchFlag.Set(kind == 7 ? 0x20000u : 0x100000u);
            break;
        }
        case 9: SetMotionTime(static_cast<float>(a2)); break;
        case 12: SetModelTint(a2, a3, a4, static_cast<float>(a5), 100); break;
        // The operand is a cost, so 30 adds -30. The lowest int32 has no positive counterpart and
        // negating it would overflow, so it becomes 2147483647.
        case 13: AddMagicPoint(a2 == -2147483647 - 1 ? 2147483647 : -a2); break;
        case 17: scriptMark3 = a2 != 0 ? 1 : 0; break;
        case 24: actionFlag.Put(ActionBit::Bit2, a2 != 0); break;
        default: {
            // Kinds without a case here are passed on with all four operands.
            const int32_t values[4] = {a2, a3, a4, a5};
            SetCharaStateValue(kind, 4, values);
            break;
        }
    }
    return 0;
}

int32_t CharaTask::CmdSetCharaStateF(const ScriptParams& p) {
    const float values[4] = {p.F(4), p.F(8), p.F(12), p.F(16)};
    SetCharaStateFloat(p.I(0), 4, values);
    return 0;
}

int32_t CharaTask::CmdMeshSwitch(const ScriptParams& p) {
    // Acts on this actor when the target is asked for but absent.
    CharaTask* who = p.I(4) != 0 && target ? target : this;
    who->SetMeshDisplay(p.I(0), p.I(8));
    return 0;
}

int32_t CharaTask::CmdUVScrollPos(const ScriptParams& p) {
    SetUVScrollPos(p.I(0), p.I(4), p.F(8), p.F(12));
    return 0;
}
int32_t CharaTask::CmdUVScrollSpd(const ScriptParams& p) {
    SetUVScrollSpeed(p.I(0), p.I(4), p.F(8), p.F(12));
    return 0;
}
int32_t CharaTask::CmdDmyColSetSize(const ScriptParams& p) {
    DummyCollisionSetSize(p.I(0), p.I(4), p.F(8));
    return 0;
}
int32_t CharaTask::CmdDmyColSetOffset(const ScriptParams& p) {
    DummyCollisionSetOffset(p.I(0), p.I(4), p.F(8), p.F(12), p.F(16));
    return 0;
}
int32_t CharaTask::CmdDmyColAddSize(const ScriptParams& p) {
    DummyCollisionAddSize(p.I(0), p.I(4), p.F(8));
    return 0;
}
int32_t CharaTask::CmdDmyColAddOffset(const ScriptParams& p) {
    DummyCollisionAddOffset(p.I(0), p.I(4), p.F(8), p.F(12), p.F(16));
    return 0;
}

// --- control -------------------------------------------------------------------

int32_t CharaTask::CmdJumpLabel(const ScriptParams&) { return 0; }

int32_t CharaTask::CmdJump(const ScriptParams& p) {
    JumpToLabel(p.I(0));
    // The jump is made in both cases; the second operand only chooses the result, 1 for zero and 0
    // otherwise.
    return p.I(4) == 0 ? 1 : 0;
}

int32_t CharaTask::CmdJumpIf(const ScriptParams& p) {
    const uint32_t code = p.U(4);
    // Bit 0x8000 of the code selects the flag test; codes without it use the general condition.
    const bool holds = (code & 0x8000) ? EvalScriptFlagCondition(p) : EvalScriptCondition(p) != 0;
    // A condition that fails returns 0 without jumping, so the third operand matters only when the
    // jump is made.
    if (!holds) return 0;
    JumpToLabel(p.I(0));
    return p.I(8) == 0 ? 1 : 0;
}

int32_t CharaTask::CmdTerminate(const ScriptParams&) { return 1; }

// --- the table ---------------------------------------------------------------------

struct CharaCommandTable {
    // Indexed by opcode, so the order of the names in the included list is the opcode numbering.
    // Too many names fail to compile; too few leave null rows at the end, which
    // SortScriptOpcodeTable finds.
    static constexpr CharaTask::Command kTable[kro::kOpcodeCount] = {
#define KD_CHARA_COMMAND(name) &CharaTask::name,
#include "actor/CharaCommands.inc"
#undef KD_CHARA_COMMAND
    };
};

CharaTask::Command CharaTask::GetCommand(uint32_t opcode) {
    // An opcode past the end gets the command that does nothing. A null row inside the table is
    // not caught here, which is why the start-up check matters.
    return opcode < kro::kOpcodeCount ? CharaCommandTable::kTable[opcode] : &CharaTask::CmdParticle;
}

// Moves nothing, since the table is constant; it only checks that each opcode has a handler. The
// start-up entry turns false into -1.
bool SortScriptOpcodeTable() {
    for (uint32_t op = 0; op < kro::kOpcodeCount; ++op)
        if (!CharaCommandTable::kTable[op]) return false;
    return true;
}
