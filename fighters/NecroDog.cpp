/*
 * Script messages drive the attacks, jumps and sitting, while the standing and walking updates
 * keep the dog near its master. OnScriptMessage strips the message bit and HandleMessage turns the
 * number into an action. Stand_Update takes up a reserved action first and only then looks at the
 * distance to ownerFighter; walking goes on until StopWhenClose sends it back to "Stand0", where
 * the next decision is made. The sitting mark links both paths, since a seated dog does not
 * follow.
 */
#include "fighters/NecroDog.h"

#include <cmath>
#include <new>

#include "fighters/FighterClass.h"

namespace {

// "Stand0" repeats the common row, which the lookup finds first; one row
// needs no sorting.
ActionTableEntry g_table[NecroDog::kActionCount] = {
    {"Stand0", &PlayerTask::Stand_Update},
};

constexpr uint32_t kHiddenPair = 0x100010;
constexpr uint32_t kCollisionBit = 0x10;
constexpr uint32_t kIgnoreJumps = 0x10;
constexpr uint32_t kForwardJump = 0x1, kBackJump = 0x2, kHighJump = 0x8000;

const roster::Constants& MasterRow() { return *roster::ConstantsOf(roster::kNecro); }

}  // namespace

// --- SubPlayerTask ------------------------------------------------------------------

void SubPlayerTask::UpdateCommandInput() {
    if (actionFlag.Test(FighterBit::OutOfControl)) return;
    if (CGameInput* input = PlayerInput()) RunInputChecks(*input);
}

void SubPlayerTask::InitForRound() {
    PlayerTask::InitForRound();
    // Set after the base round set-up, so nothing that does to these flags can undo them.
    actionFlag.Set(kHiddenPair);
    screenClampFlag.Clear(kCollisionBit);
    stageClampFlag.Clear(kCollisionBit);
}

// --- NecroDog -----------------------------------------------------------------------

PlayerTask* NecroDog::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) NecroDog(manager, scene, priority);
}

const ActionTableEntry* NecroDog::ActionTable() { return g_table; }

NecroDog::NecroDog(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : SubPlayerTask(kBuiltIndex, manager, scene, priority) {}

// The dog is built on another index, so these getters read the master's row; the roster must hold
// one for kNecro, as the pointer is dereferenced directly.
int32_t NecroDog::GetCharaRank() { return MasterRow().rank; }
int32_t NecroDog::GetCharaKindValue() { return MasterRow().kindValue; }
float NecroDog::GetCharaFactor() { return MasterRow().factor; }
float NecroDog::GetReservedValue() { return MasterRow().reserved; }

int32_t NecroDog::MasterFacing() const { return ownerFighter ? ownerFighter->facing : 0; }

// Without a master the distance reads 0, the same as standing exactly on him, so callers that must
// tell the two apart test ownerFighter themselves.
float NecroDog::MasterDx() const { return ownerFighter ? ownerFighter->position[0] - position[0] : 0.0f; }

void NecroDog::PlaceAtMaster(float dx, float dy) {
    if (!ownerFighter) return;
    position[0] = ownerFighter->position[0] + dx;
    position[1] = ownerFighter->position[1] + dy;
    position[2] = ownerFighter->position[2];
}

int32_t NecroDog::OnScriptMessage(const ScriptParams& p) {
    const int32_t number = p.I(0);
    // Number 0x8003, for example, arrives in HandleMessage as 3 and starts "AtHB"; a number
    // without the bit does nothing.
    if (number & kMessageBit) HandleMessage(number & ~kMessageBit, p.F(4), p.F(8));
    return 0;
}

void NecroDog::HandleMessage(int32_t n, float v1, float v2) {
    const char* attack = nullptr;
    switch (n) {
        case 0: case 4: case 5: case 6: case 7: attack = "AtS"; break;
        case 1: attack = "AtB"; break;
        case 2: attack = "AtHS"; break;
        case 3: attack = "AtHB"; break;
        // Jumps and sitting return before the placement below, so they start from where the dog
        // is; only attacks move it to its master.
        case 8: Jump(0); return;
        case 9: Jump(kForwardJump); return;
        case 10: Jump(kBackJump); return;
        case 11:
            if (sitting) {
                RequestAction("Sit2");
                sitting = 0;
            } else {
                RequestAction("Sit0");
                sitting = 1;
            }
            return;
        default: return;
    }
    // A master's command places the dog in world units, not by its facing.
    PlaceAtMaster(v1, v2);
    facing = MasterFacing();
    RequestAction(attack);
}

void NecroDog::Jump(uint32_t directionBits) {
    // Standing assigns 0x1 to this mask, which leaves the jump bit clear, whereas taking up a
    // reserved action sets every bit and so refuses jumps until the mask is assigned anew.
    if (ignoreCommand.Test(kIgnoreJumps)) return;
    risingMark = 0;
    TurnToTarget();
    if (directionBits) branchFlag.Set(directionBits);
    else branchFlag.Clear(kForwardJump | kBackJump);
    branchFlag.Clear(kHighJump);
    ChangeAction("NJBegin");
}

// Standing is where it decides to follow: from 5 units off it walks back
// to its master, turning first when he is more than 8 behind it.
void NecroDog::Stand_Update() {
    if (!reservedAction.Empty()) {
        ignoreCommand.Assign(0xFFFFFFFFu);
        enableCommand.Assign(0);
        // Copied before the field is emptied, so the switch still has its key and the request is
        // not taken twice.
        const ActionKey reserved = reservedAction;
        reservedAction = ActionKey{};
        SwitchAction(reserved);
        return;
    }
    if (firstFrameCountdown != 0) ResetMotionFlags();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ignoreCommand.Assign(0x1);
    enableCommand.Assign(~(0x80u | 0x200u | 0x400u));
    velocity[0] = 0.0f;
    if (sitting || !ownerFighter) return;
    const float d = MasterDx();
    // Walking starts at 5 units but stops only under 2; the gap keeps the dog from flickering
    // between walk and stand.
    if (std::fabs(d) >= kWalkFrom) {
        // Facing 0 looks towards negative x, so a positive d means the master is behind: 9 turns,
        // 6 walks backwards, -6 walks forwards. The other facing mirrors the signs.
        if (facing == 0) SwitchAction(d > kTurnBeyond ? "TurnR" : d > kBackWalkBeyond ? "BWalk" : "FWalk");
        else SwitchAction(d < -kTurnBeyond ? "TurnR" : d < -kBackWalkBeyond ? "BWalk" : "FWalk");
        return;
    }
    if (facing != MasterFacing()) SwitchAction(MasterFacing() != 0 ? "TurnR" : "TurnL");
}

void NecroDog::StopWhenClose() {
    if (ownerFighter && std::fabs(MasterDx()) < kStopWithin) SwitchAction("Stand0");
}

void NecroDog::FWalk_Update() {
    // The base walk runs first, so the distance test sees the position it leaves.
    PlayerTask::FWalk_Update();
    StopWhenClose();
}

void NecroDog::BWalk_Update() {
    PlayerTask::BWalk_Update();
    StopWhenClose();
}

// Its master's dust clouds.
void NecroDog::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
