// The action-script interpreter of CharaTask.
#include <cmath>

#include "actor/CharaServices.h"
#include "actor/CharaTask.h"
#include "actor/KDScript.h"
#include "engine/NextDebug.h"
#include "engine/NextMath.h"
#include "engine/NextRandom.h"

int32_t ScriptParams::I(uint32_t offset) const { return static_cast<int32_t>(U(offset)); }
uint32_t ScriptParams::U(uint32_t offset) const {
    // The sum is made in 64 bits so that an offset near the 32-bit limit cannot wrap round and
    // pass the test. A word that does not fit wholly inside the parameters reads as 0, so a short
    // instruction acts as if padded with zeros.
    return uint64_t(offset) + 4 <= size ? kro::ReadU32(bytes + offset) : 0u;
}
float ScriptParams::F(uint32_t offset) const {
    return uint64_t(offset) + 4 <= size ? kro::ReadF32(bytes + offset) : 0.0f;
}
ActionKey ScriptParams::Key(uint32_t offset) const {
    return uint64_t(offset) + 8 <= size ? ActionKey::FromBytes(bytes + offset) : ActionKey{};
}

double CountedRandomRealD() {
    IncrementRandomDrawCounter();
    return RandomReal();
}

float CountedRandomReal() {
    // Rounding to float could give 1.0; stay below it.
    float f = static_cast<float>(CountedRandomRealD());
    return f < 1.0f ? f : 0.99999994f;
}

uint32_t CountedRandomInt() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}

namespace {

int32_t Trunc(float v) { return NextMath::TruncToInt32(v); }

}  // namespace

uint32_t CharaTask::OpcodeAt(uint32_t offset) const { return kro::ReadU32(scriptState.image + offset); }

// Steps the cursor over one instruction. At the end of the list it returns false and leaves the
// cursor on the terminator with the index unchanged, so a repeated call stays there. Offset 0
// stands for no list.
bool CharaTask::Advance(ScriptCursor& c) const {
    if (!c.current) return false;
    kro::ScriptInstruction ins = kro::ReadInstruction(scriptState.image + c.current);
    if (ins.opcode == kro::OpTerminate) return false;
    c.current += kro::kInstHeader + ins.paramBytes;
    if (OpcodeAt(c.current) == kro::OpTerminate) return false;
    ++c.index;
    return true;
}

int32_t CharaTask::ExecInstruction(uint32_t offset) {
    const uint8_t* at = scriptState.image + offset;
    kro::ScriptInstruction ins = kro::ReadInstruction(at);
    // An opcode out of range gives result 0, so a running list carries on past it.
    if (ins.opcode >= kro::kOpcodeCount) return 0;
    ++executed_;
    ScriptParams p{at + kro::kInstHeader, ins.opcode, ins.paramBytes};
    return (this->*GetCommand(ins.opcode))(p);
}

void CharaTask::AttachScript(IKDScript* script) {
    scriptState.script = script;
    scriptState.image = script ? script->At(0) : nullptr;
    scriptState.cursor = nullptr;
    scriptState.initDone = 0;
    scriptState.inDone = 0;
    scriptState.passEnded = 0;
}

void CharaTask::RunListToEnd(ScriptCursor* cursor) {
    if (!scriptState.script || !cursor || !cursor->current) return;
    scriptState.cursor = cursor;
    cursor->Rewind();
    const uint32_t serial = selectSerial_;
    for (int budget = kScriptPassBudget;; --budget) {
        if (budget <= 0) {
            NextDebug::Printf("CharaTask: script list of actor %d does not end; stopped after %d instructions\n",
                              kindNo, kScriptPassBudget);
            return;
        }
        ExecInstruction(cursor->current);
        // A change of action re-aimed this cursor at another list: stop.
        if (serial != selectSerial_) return;
        if (!Advance(*cursor)) return;
    }
}

void CharaTask::RunScriptInit() {
    if (!scriptState.script) return;
    RunListToEnd(scriptState.script->GetInitCursor());
    scriptState.initDone = 1;
}

void CharaTask::RunScriptIn() {
    if (!scriptState.script) return;
    const uint32_t serial = selectSerial_;
    RunListToEnd(scriptState.script->GetInCursor());
    if (serial != selectSerial_) return;  // the new action's in list runs next
    scriptState.script->GetLoopCursor()->Rewind();
    scriptState.inDone = 1;
}

void CharaTask::RunScriptOut() {
    if (!scriptState.script) return;
    // While this is set, EnterActionChange stores a requested action instead of starting it, so
    // the out list runs on and is not entered again from within itself.
    scriptState.runningOut = 1;
    RunListToEnd(scriptState.script->GetOutCursor());
    scriptState.runningOut = 0;
}

// Runs one frame of the script: the init list once per attached script, the in list once per
// action, then a pass of the loop list. If the in list changes the action, inDone stays 0 and this
// frame ends there; the new action's in list runs on the next call.
void CharaTask::RunScript() {
    CharaScriptState& s = scriptState;
    if (!s.script) return;
    if (s.waitCount > 0) --s.waitCount;
    if (!s.initDone) RunScriptInit();
    if (!s.inDone) RunScriptIn();
    if (!s.inDone) return;
    ScriptCursor* c = s.script->GetLoopCursor();
    s.passEnded = 0;
    s.cursor = c;
    if (!c->current) return;
    const uint32_t serial = selectSerial_;
    for (int budget = kScriptPassBudget;; --budget) {
        if (budget <= 0) {
            NextDebug::Printf("CharaTask: loop list of actor %d runs on within one frame; pass ended after %d "
                              "instructions\n",
                              kindNo, kScriptPassBudget);
            return;
        }
        const uint32_t at = c->current;
        const int32_t r = ExecInstruction(at);
        if (serial != selectSerial_) return;  // the action changed: the pass is over
        // Result 0 goes on to the next instruction and, after the last, rewinds and ends the pass.
        // Result 1 ends this frame's run with the cursor left in place, so the next frame resumes
        // at it. Other results loop without advancing, so a command that moved the cursor itself
        // continues from there.
        if (r == 0) {
            if (!Advance(*c)) {
                c->Rewind();
                s.passEnded = 1;
                return;
            }
        } else if (r == 1) {
            // When the terminator is the first instruction and gives result 1, the list is empty
            // and its pass counts as ended.
            if (OpcodeAt(at) == kro::OpTerminate && c->index == 0) s.passEnded = 1;
            return;
        }
    }
}

int CharaTask::SelectScriptAction(ActionKey key) {
    CharaScriptState& s = scriptState;
    if (!s.script) return -1;
    actionKey = key;
    // The old action's out list must run before Select re-aims the cursors. It already sees the
    // new key in actionKey, so condition 0x8005 compares with the action being entered; under
    // ChangeAction, prevActionKey holds the one being left.
    RunScriptOut();
    int r = s.script->Select(key);
    // Tells the run loops further up the stack that their cursor now belongs to another list.
    ++selectSerial_;
    s.inDone = 0;
    s.passEnded = 0;
    s.waitArmed = 1;
    s.waitCount = 0;
    s.condArmed = 1;
    s.condCount = 0;
    s.frameMark = 0.0f;
    return r;
}

void CharaTask::JumpToLabel(int32_t label) {
    ScriptCursor* c = scriptState.cursor;
    if (!scriptState.script || !c || !c->current) return;
    // Searches from the head of the current list, so jumps can go backwards as well as forwards
    // and the first of equal labels wins. Without a match the cursor ends on the terminator.
    c->Rewind();
    for (;;) {
        const uint8_t* at = scriptState.image + c->current;
        if (kro::ReadU32(at) == kro::OpJumpLabel &&
            static_cast<int32_t>(kro::ReadU32(at + kro::kInstHeader)) == label)
            return;
        if (!Advance(*c)) return;
    }
}

bool CharaTask::EvalScriptFlagCondition(const ScriptParams& p) {
    CharaScriptState& s = scriptState;
    const uint32_t code = p.U(4);
    const float fd = p.F(12), fe = p.F(16), ff = p.F(20);
    const int32_t d = Trunc(fd), e = Trunc(fe);
    const ActionKey key = p.Key(32);
    switch (code) {
        case 0x8000:
            // Counts evaluations, not frames: the first one stores the count and fails. With d = 3
            // the next two fail as well, and the fourth succeeds and arms the counter again. All
            // uses of this condition share the one counter.
            if (s.condArmed) {
                s.condCount = d;
                s.condArmed = 0;
                return false;
            }
            if (s.condCount > 0) --s.condCount;
            if (s.condCount <= 0) {
                s.condArmed = 1;
                return true;
            }
            return false;
        case 0x8001: return target && target->kindNo == d;
        case 0x8002: return IsMotionEnd();
        case 0x8003: return CheckButtonHeld(d);
        case 0x8004: return CheckButtonNotHeld(d);
        case 0x8005: return actionKey == key;
        case 0x8006: return actionKey != key;
        case 0x8007: return prevActionKey == key;
        case 0x8008: return prevActionKey != key;
        case 0x8009: return jumpFlag.Test(JumpBit::Rising);
        case 0x800A: return jumpFlag.Test(JumpBit::NearApex);
        case 0x800B: return jumpFlag.Test(JumpBit::Falling);
        case 0x800C: return jumpFlag.Test(JumpBit::Landing);
        case 0x800D: return !actionFlag.Test(ActionBit::Airborne);
        case 0x800E: return actionFlag.Test(ActionBit::Airborne);
        case 0x800F: return GetPrevMotionNo() == d;
        case 0x8010: return GetPrevMotionNo() != d;
        case 0x8011: return GetMotionNo() == d;
        case 0x8012: return GetMotionNo() != d;
        case 0x8013: return actionFlag.Test(ActionBit::DrawFlag);
        case 0x8014: return !actionFlag.Test(ActionBit::DrawFlag);
        case 0x8015: return hitLanded != 0 && scriptMarks[0] == 0 && scriptMarks[1] == 0;
        case 0x8016:
            // Puts the counter of 0x8000 back to its start; the condition itself does not hold.
            s.condArmed = 1;
            s.condCount = 0;
            return false;
        case 0x8017: {
            if (!IsPlayer() || !target) return false;
            // An open band round fd: fd 3 and fe 0.5 hold for distances between 2.5 and 3.5, ends
            // excluded. A non-zero ff measures between centres.
            float dist = GetDistanceTo(target, ff != 0.0f);
            return dist > fd - fe && dist < fd + fe;
        }
        case 0x8018:
            if (!IsPlayer() || !target) return false;
            return fd > GetDistanceTo(target, fe != 0.0f);
        case 0x8019: return scriptMarks[0] != 0;
        case 0x801A: return scriptMarks[1] != 0;
        case 0x801B: return d <= Trunc(GetMotionFrame());
        // Each evaluation takes one counted draw, so evaluating it more often shifts the random
        // sequence for later draws.
        case 0x801C: return double(fd) >= CountedRandomRealD();
        case 0x801D: {
            if (!IsPlayer()) return false;
            CharaTask* who = e != 0 ? this : target;
            return who && who->GetCharaStateWord() == d;
        }
        case 0x801E: return !IsSEPlaying(d, e);
        case 0x801F: return d == GetBattleState().stage;
        case 0x8020: return true;
        default: return false;
    }
}
