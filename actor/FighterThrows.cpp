// Throws: the catch, the clinch in which the held fighter may break free,
// the throw and thrown actions, the push apart after a break, and the
// binding of the defence and throw rows. Whether a catch connects and what
// each side plays next is handed over by the throw connection
// (actor/FighterDamage_throw.cpp).
#include "actor/BattleTuning.h"
#include "actor/FighterCommands.h"
#include "actor/PlayerTask.h"
#include "input/GameInputHistory.h"

namespace {
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kBackThrowTurn = 0x400000;  // BranchFlag: the connection turns the thrower round
// ActionFlag 0x80000: the catch is open (catch), the throw was broken (clinch).
constexpr uint32_t kCatchOpen = FighterBit::ThrowPrepared;
constexpr uint32_t kBroken = FighterBit::ThrowPrepared;
constexpr uint32_t kBreakSlide = FighterBit::NoJuggle;  // ActionFlag 0x10 throughout "throwDF"

// The break input counts on the first frames of the clinch; it ends on the
// frame after them.
constexpr int32_t kBreakFrames = 5;
constexpr int32_t kClinchFrames = 6;
constexpr int32_t kEscapeVoice = 9;
}  // namespace

void PlayerTask::SetThrowInfo(int32_t catchFrame, float reach, float heightLimit, int32_t immediate,
                              ActionKey throwAction, ActionKey thrownAction, ActionKey heldReaction) {
    if (catchFrame < 0) return;
    throwBlock.catchFrame = catchFrame;
    throwBlock.reach = reach;
    throwBlock.heightLimit = heightLimit;
    throwBlock.immediate = immediate;
    throwBlock.throwAction = throwAction;
    throwBlock.thrownAction = thrownAction;
    throwBlock.heldReaction = heldReaction;
}

void PlayerTask::CountCatchFrame() {
    if (!IsStopped()) AddClamped(catchFrameCount, 1);
}

// --- catch -------------------------------------------------------------------------

void PlayerTask::thrcatch_Enter() {
    actionFlag.Set(kCatchOpen);
    neutralAction = 1;
}

void PlayerTask::thrcatch_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    actionFlag.Set(FighterBit::ThrowAttempt);
    StopHorizontal();
    SetPushBack(0.0f, false);
    CountCatchFrame();
    // An immediate throw keeps the bit as the enter handler left it.
    if (throwBlock.immediate == 0) actionFlag.Put(kCatchOpen, catchFrameCount <= throwBlock.catchFrame);
    ChangeActionStand0();
}

void PlayerTask::thrcatch_Exit() {
    catchFrameCount = 0;
    actionFlag.Clear(FighterBit::ThrowAttempt);
    branchFlag.Clear(kBackThrowTurn);
}

void PlayerTask::ThrowCatchReset_Enter() {
    actionFlag.Clear(kCatchOpen);
    neutralAction = 0;
}

void PlayerTask::StandReturn_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(FighterBit::ThrowAttempt);
    actionFlag.Clear(kCatchOpen | FighterBit::Crouching | FighterBit::Crouching200);
    StopHorizontal();
    SetPushBack(0.0f, false);
    CountCatchFrame();
    ChangeActionOnEnd("Stand0");
}

// --- clinch ------------------------------------------------------------------------

void PlayerTask::thrint_Enter() { clinchCount = 0; }

void PlayerTask::thrint_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    const bool held = actionFlag.Test(FighterBit::Held) != 0;
    if (!IsStopped()) {
        // Only a fighter caught in a neutral action may break free.
        if (held && neutralAction != 0 && clinchCount < kBreakFrames) {
            const CGameInput* input = fightercmd::PlayerRecord(*this);
            if (input && ArePressedTogetherAB(*input, *this)) actionFlag.Set(kBroken);
        }
        if (held && actionFlag.Test(kBroken) && opponent) opponent->actionFlag.Set(kBroken);
        AddClamped(clinchCount, 1);
    }
    if (clinchCount < kClinchFrames) return;
    if (actionFlag.Test(kBroken)) {
        if (held) {
            PlayVoice(GetVoiceId(kEscapeVoice), false);
            SpawnThrowEscapeEffect();
        }
        SwitchAction("throwDF");
        return;
    }
    if (held) {
        const ActionKey thrown = keptRequests[KeptRequest::Thrown];
        keptRequests[KeptRequest::Thrown] = ActionKey{};
        keptPending[KeptRequest::Thrown] = 0;
        SwitchAction(thrown);
    } else {
        SwitchAction(throwBlock.throwAction);
    }
    facing = savedFacing;
}

void PlayerTask::thrint_Exit() { actionFlag.Clear(kBroken); }

// --- throw and thrown actions --------------------------------------------------------

// Only the common forward throw counts: back throws and a class's own
// throws are not in the statistics.
void PlayerTask::throwF_Enter() {
    if (actionKey == ActionKey("throwF")) AddClamped(throwsMade, 1);
}

void PlayerTask::throwF_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(FighterBit::InThrow);
    ChangeActionStand0();
}

void PlayerTask::throwF_Exit() { actionFlag.Clear(FighterBit::InThrow | FighterBit::ThrowPrepared); }

void PlayerTask::thrdmg_Enter() {
    ResetMotionFlags();
    if (opponent && opponent->actionKey == ActionKey("throwF")) AddClamped(timesThrown, 1);
}

// The thrown action's script and the throw's hits lead on from here.
void PlayerTask::thrdmg_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Clear(FighterBit::Crouching);
}

void PlayerTask::thrdmg_Exit() {
    actionFlag.Clear(FighterBit::InThrow | FighterBit::ThrowPrepared | FighterBit::Held);
}

// --- push apart after a break ----------------------------------------------------------

void PlayerTask::throwDF_Enter() {
    SetStun(BattleParam::GetThrowAction());
    stunFactor = BattleParam::GetThrowValueC();
    SetForwardVelocity(BattleParam::GetThrowValueA(), false);
    frictionRate = BattleParam::GetThrowValueB();
}

void PlayerTask::throwDF_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(kBreakSlide);
    if (firstFrameCountdown != 0) {
        SetMeshPass(-2, 1);
        SetModelTint(2, 3, 0, 1.0f, 0);
    }
    if (!IsStopped() && actionFrameCount % 3 == 0 && velocity[0] != 0.0f) SpawnMoveDustEffect();
    ApplyFriction(frictionRate, true, true);
    ChangeActionStand0();
}

void PlayerTask::throwDF_Exit() {
    knockVelocityX = facing == 0 ? 0.0f : -0.0f;
    SetModelTint(0, 0, 0, 0.0f, 0);
    actionFlag.Clear(kBreakSlide | FighterBit::InThrow | FighterBit::ThrowPrepared | FighterBit::Held);
}

// --- binding -------------------------------------------------------------------------

void PlayerTask::BindDefenceAndThrowActions() {
    using P = PlayerTask;
    struct Row {
        const char* name;
        PlayerHandler update, enter, exit;
    };
    static const Row kRows[] = {
        // defence stances
        {"dfbgnsky", &P::dfbgnsky_Update, &P::dfbgnsky_Enter, &P::dfbgnsky_Exit},
        {"dfbgnsit", &P::dfbgnsit_Update, &P::dfbgnsit_Enter, &P::dfbgn_Exit},
        {"dfbgnnt", &P::dfbgnnt_Update, &P::dfbgnnt_Enter, &P::dfbgn_Exit},
        {"dfbgnpu", &P::dfbgnpu_Update, &P::dfbgnpu_Enter, &P::dfbgn_Exit},
        {"dfbgnda", &P::dfbgnda_Update, &P::dfbgnda_Enter, &P::dfbgn_Exit},
        {"dfbgstda", &P::dfbgstda_Update, &P::dfbgstda_Enter, &P::dfbgn_Exit},
        // defence reactions and their ends
        {"dfpush", &P::dfpush_Update, &P::df_Enter, &P::df_Exit},
        {"dfdash", &P::dfdash_Update, &P::df_Enter, &P::df_Exit},
        {"dfsitdsh", &P::dfsitdsh_Update, &P::df_Enter, &P::df_Exit},
        {"dfsky", &P::dfsky_Update, nullptr, nullptr},
        {"dfsit", &P::dfsit_Update, &P::df_Enter, &P::df_Exit},
        {"dfnt", &P::dfnt_Update, &P::df_Enter, &P::df_Exit},
        {"dfskyend", &P::dfskyend_Update, nullptr, nullptr},
        {"dfskylnd", &P::dfskylnd_Update, nullptr, nullptr},
        {"dfend", &P::dfend_Update, nullptr, nullptr},
        {"dfdshend", &P::dfend_Update, nullptr, nullptr},
        {"dfsdsend", &P::dfsitend_Update, nullptr, nullptr},
        {"dfsitend", &P::dfsitend_Update, nullptr, nullptr},
        // catch, clinch, throw and break
        {"thrcatch", &P::thrcatch_Update, &P::thrcatch_Enter, &P::thrcatch_Exit},
        {"thcatchB", &P::thrcatch_Update, &P::thrcatch_Enter, &P::thrcatch_Exit},
        {"throwF", &P::throwF_Update, &P::throwF_Enter, &P::throwF_Exit},
        {"throwB", &P::throwF_Update, nullptr, &P::throwF_Exit},
        {"throwDF", &P::throwDF_Update, &P::throwDF_Enter, &P::throwDF_Exit},
    };
    for (const Row& r : kRows) BindCommonAction(r.name, r.update, r.enter, r.exit);

    static const char* const kClinch[] = {"thrint",  "thintyu", "thinthi", "thintso", "thintwi",
                                          "thintas", "thintgu", "thintda", "thintca", "thintdw",
                                          "thintdn", "thintod", "thinthr"};
    for (const char* name : kClinch) BindCommonAction(name, &P::thrint_Update, &P::thrint_Enter, &P::thrint_Exit);

    static const char* const kThrown[] = {"thrdmghi", "thrdmgyu", "thrdmgas", "thrdmggu", "thdmgFdw", "thdmgBdw",
                                          "thdmgda",  "thdmgdn",  "thdmgca",  "thdmgso",  "thdmgwi",  "sdmghi1"};
    for (const char* name : kThrown) BindCommonAction(name, &P::thrdmg_Update, &P::thrdmg_Enter, &P::thrdmg_Exit);
}
