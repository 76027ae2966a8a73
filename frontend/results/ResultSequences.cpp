/*
 * Carries a result screen through five states: build and start loading, wait for the load, run,
 * fade out and tear down, then ask for the end. Run does one state's work per call and keeps its
 * place in state_. The kind number, 5 or 6, picks the screen from the menu-manager registry, so
 * RegisterResultModules has to run before either sequence starts. The time-attack creator can also
 * fill the shared time-attack record from an environment variable before it makes its sequence.
 */
#include "frontend/results/ResultSequences.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "app/Application.h"
#include "app/GameStateWords.h"
#include "app/Fade.h"
#include "records/ModeInfo.h"
#include "app/SequenceFactory.h"
#include "engine/NextDebug.h"
#include "frontend/menu/MenuFramework.h"
#include "frontend/results/ResultScreens.h"
#include "platform/os.h"

namespace kdcs {

namespace {

uint32_t FrameNumber() { return GetApplication() ? GetApplication()->GetUpdateCount() : 0u; }

bool AnyCountedCharacter() {
    for (int c = 0; c < kCharacterCount; ++c)
        if (sr::GetSrInfo().GetValue(c) > 0) return true;
    return false;
}

// The cast yields null both for a null screen and for a screen of another type, so either one is
// reported as 0 rows.
int32_t RowsOf(menu::MenuManagerTaskBase* screen) {
    auto* results = dynamic_cast<menu::ZQResultManagerBase*>(screen);
    return results ? results->RowTotal() : 0;
}

}  // namespace

void ResultSequenceBase::Run() {
    switch (state_) {
    case 0:
        ShowSequenceSection(this);
        // A survival without a counted character has nothing to show.
        if (kind_ == 5 && !AnyCountedCharacter()) {
            NextDebug::Printf("kd10: frame %u: no character was beaten; the results are skipped\n", FrameNumber());
            ChangeState(3);
            break;
        }
        screen_ = menu::CreateMenuManager(kind_, taskManager_, &section_, 1);
        if (screen_) load_.Add(screen_);
        load_.StartAll();
        ChangeState(1);
        break;
    case 1:
        if (load_.IsLoading() || load_.Step()) break;
        NextDebug::Printf("kd10: frame %u: the %s results are shown with %d rows\n", FrameNumber(),
                          kind_ == 5 ? "survival" : "time-attack",
                          RowsOf(screen_));
        ChangeState(2);
        break;
    case 2:
        if (taskManager_) taskManager_->Run();
        // A screen that could not be created counts as finished, so the sequence goes on to the
        // fade instead of waiting forever.
        if (screen_ && !screen_->IsFinished()) break;
        ChangeState(3);
        break;
    case 3:
        // This state is entered once per frame until the fade ends; the flag keeps FadeOut from
        // being started again each time.
        if (!fadeStarted_) {
            FadeOut();
            fadeStarted_ = 1;
        }
        if (!IsFadeEnd()) break;
        // The load list and screen_ are emptied before KillAll, so neither keeps a pointer to a
        // killed task.
        load_.Tasks().clear();
        screen_ = nullptr;
        if (taskManager_) taskManager_->KillAll();
        HideSequenceSection(this);
        ChangeState(4);
        EndSequence(this, SequenceId::GameOver);
        break;
    default: RequestSequenceEnd(this); break;
    }
}

CNextSequence* sr::SurvivalResult::Create() { return new (std::nothrow) SurvivalResult; }
CNextSequence* ta::TimeAttackResult::Create() { return new (std::nothrow) TimeAttackResult; }

}  // namespace kdcs

namespace {

CNextSequence* MakeSurvivalResult(void*) { return kdcs::sr::SurvivalResult::Create(); }
// KD10_TIME_ATTACK="f0,f1,...,f12": the first time-attack result screen of
// the run shows a finished run of those stage times (frames), so a headless
// run can reach the screen without thirteen battles.
void SeedTimeAttackFromEnvironment() {
    static bool done = false;
    if (done) return;
    // Set before the variable is read, so a later result screen in the same run keeps its real
    // times even when the variable was empty the first time.
    done = true;
    const std::string list = plat::GetEnv("KD10_TIME_ATTACK");
    if (list.empty()) return;
    kdcs::ta::KDCSTAInfo& ta = kdcs::ta::GetTAInfo();
    ta.Reset();
    const char* p = list.c_str();
    for (int s = 0; s < kdcs::ta::KDCSTAInfo::kStages && *p; ++s) {
        char* end = nullptr;
        const unsigned long frames = std::strtoul(p, &end, 10);
        // Text that is no number ends the list: "600,abc" fills stage 0 with 600 frames and stops.
        if (end == p) break;
        ta.stageIndex = s;
        ta.stages[s].frames = static_cast<uint32_t>(std::min<unsigned long>(frames, kdcs::ta::KDCSTAInfo::kMaxFrames));
        ta.AddStageTime(kdcs::ta::KDCSTAInfo::OpponentOfStage(s));
        p = *end == ',' ? end + 1 : end;
    }
    GameStateMode() = GameMode::TimeAttack;
    NextDebug::Printf("kd10: a time attack of %d stages, %u frames in all, from the environment\n", ta.stageIndex,
                      ta.GetTotalTime());
}

CNextSequence* MakeTimeAttackResult(void*) {
    SeedTimeAttackFromEnvironment();
    return kdcs::ta::TimeAttackResult::Create();
}

}  // namespace

void RegisterResultModules() {
    // 5 and 6 must match the kinds that SurvivalResult and TimeAttackResult pass to their base.
    kdcs::menu::RegisterMenuManagerKind(5, kdcs::menu::ZQSurvResultManagerTask::Make);
    kdcs::menu::RegisterMenuManagerKind(6, kdcs::menu::ZQTatkResultManagerTask::Make);
    RegisterSequenceCreator(SequenceId::SurvivalResult, MakeSurvivalResult);
    RegisterSequenceCreator(SequenceId::TimeAttackResult, MakeTimeAttackResult);
}
