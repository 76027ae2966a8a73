/*
 * Runs the game's whole battle screen without a window, one frame per Step. Start registers the
 * modules, has a DuelHarness serve the data, puts the process-wide records into a known state and
 * creates the screen in the sequence list. Step then feeds scripted input, runs the application
 * tasks and the list, and returns the state hash. Because that state is global, the resets must
 * come before the screen is created. The screen is kept by id and looked up when wanted, so it may
 * leave the list during a Step.
 */
#include "tools/battle/BattleHarness.h"

#include "actor/ActorStartup.h"
#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/CharaTask.h"
#include "actor/HitDetect.h"
#include "app/BattleServices.h"
#include "app/BattleState.h"
#include "app/Fade.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "records/TrainingInfo.h"
#include "records/ModeInfo.h"
#include "app/SequenceFactory.h"
#include "app/StartupList.h"
#include "battle/BattleHash.h"
#include "battle/BattleModules.h"
#include "battle/BattleView.h"
#include "battle/VSMain.h"
#include "chara_effects/CharaEffectFactories.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/trail/TrackEffect.h"
#include "engine/NextFile.h"
#include "engine/NextRandom.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"
#include "fighters/FighterModules.h"

namespace duel {

BattleHarness::BattleHarness(BattleConfig config) : config_(std::move(config)) {}

// The sequences go first, while the tasks, battle state and loader they were started with still
// exist. served_ goes last because destroying it stops the loader.
BattleHarness::~BattleHarness() {
    CNextSequence::DeleteAll();
    if (appTasks_) appTasks_->Release();
    InitBattleState();
    ResetCharaEvents();
    CharaChain::Reset();
    GetBattleServices().FreeCameraData();
    served_.reset();
}

bool BattleHarness::Start(std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    static const bool registered = [] {
        RegisterActorModules();
        RegisterBattleModules();
        GetStartupList().Start(StartupPhase::ResidentData);
        RegisterFighterModules();
        // The characters' own effects, as the game binds them.
        RegisterCharaEffectModules();
        RegisterTrackEffectModules();
        EffectTaskBase::SortActionTable();
        EffectLayout::Init();
        return true;
    }();
    (void)registered;
    // Each start: an earlier user in the program may have taken the effect
    // services away (a caller's own stay).
    if (!HasEffectServices()) InstallEffectServices();
    RegisterBattleModules();

    DuelConfig serve;
    // Only the folder and the path list matter here: served_ is used for PrepareData alone, never
    // for its own Start, so its fighters, seed and view settings play no part.
    serve.stagingDir = config_.stagingDir;
    serve.servedPaths = {"data/chara", "data/bg", "data/camera.bin", "data/common/button.dds", "data/cpu",
                         "data/effect_eng"};
    served_ = std::make_unique<DuelHarness>(serve);
    if (!served_->PrepareData(error)) return false;
    // The banners and the fighters' effects come from the staged sets.
    if (!CommonEffectFactory::Global() || !CommonEffectFactory::Global()->Resource().IsReady())
        CommonEffectFactory::LoadGlobal();
    GetBattleServices().LoadCameraData();

    GameOptions& options = GetGameOptions();
    options.SetDefaults();
    options.rules.versusRounds = options.rules.computerRounds = config_.rounds;
    // The seed and the draw counter are set on each start, so two runs with the same configuration
    // and script draw the same random numbers.
    RandomSeed(config_.seed);
    SetRandomDrawCounter(0);
    GameInputs& inputs = GetGameInputs();
    inputs.Reset();
    for (CGameInput& r : inputs.records) r.Clear();
    kdcs::GetKDCSInfo() = kdcs::KDCSInfo{};
    GameState& game = GetGameState();
    game.Reset();
    game.mode = config_.demo ? GameMode::None : config_.mode;
    for (int s = 0; s < 2; ++s)
        game.selection[s] = SideSelection{s, s, config_.character[s], config_.colour[s], 0};
    game.nextStage = config_.stage;
    GetTrainingInfo().Reset();
    GetTrainingInfo().SetLifeRecovery(config_.trainingLifeRefill);
    // A battle as after a fresh start: nothing kept from an earlier one.
    GetBattleState() = BattleState{};
    InitBattleState();
    ResetShake();
    kdcs::vs::GetVSModeInfo().ClearWins();
    SetBattleWindowSize(config_.windowWidth, config_.windowHeight);
    ResetLastBattleHandOver();
    SetStageClampOff(false);
    SetScreenClampOff(false);

    appTasks_ = CNextTaskManager::Create(nullptr, "AppTM");
    if (!appTasks_ || !CreateGlobalFade(appTasks_, &drawList_)) {
        *error = "no application tasks";
        return false;
    }
    CNextSequence* battle = CreateSequence(config_.demo ? SequenceId::AttractBattle : SequenceId::Battle);
    if (!battle) {
        *error = "no battle screen";
        return false;
    }
    battleId_ = battle->GetId();
    frame_ = 0;
    return true;
}

// Searches the sequence list for the id noted by Start. The answer is null once the battle has
// left the list, so a pointer from here should not be kept across a Step.
VSMain* BattleHarness::Battle() const {
    for (CNextSequence* s = CNextSequenceTop::Static().GetNext(); s; s = s->GetNext())
        if (s->GetId() == battleId_) return dynamic_cast<VSMain*>(s);
    return nullptr;
}

int32_t BattleHarness::HandedOver() const { return GetLastBattleHandOver(); }

void BattleHarness::FeedInput() {
    GameInputs& inputs = GetGameInputs();
    for (int p = 0; p < 2; ++p) {
        const uint32_t mask = input_ ? input_->MaskAt(frame_, p) : 0u;
        for (int g = 0; g < GameInputs::kGroups; ++g) {
            // A disabled group is neither shifted nor updated, unlike in DuelHarness::FeedInput,
            // which feeds all groups.
            if (inputs.groupDisabled[g]) continue;
            CGameInput& r = inputs.Record(g, p);
            r.ShiftMasks();
            r.UpdateMasks(mask, false);
        }
    }
}

uint64_t BattleHarness::Step() {
    // The loader finishes first, so every run sees the same frames.
    NextFile::WaitIdle();
    FeedInput();
    if (appTasks_) appTasks_->Run();
    CNextSequenceTop::Static().RunAll();
    // The battle's set-up clears the battle state; the fighters read the
    // flag at each round start, well after it.
    if (config_.cpu) GetBattleState().allComputer = 1;
    // Counted after the input is read: the first Step plays script frame 0, and FrameNumber()
    // names the frame the next Step will play. A caller that adds input between steps must hold it
    // at that number.
    ++frame_;
    return Hash();
}

uint64_t BattleHarness::Hash() const { return battlehash::HashBattle(Battle()); }

}  // namespace duel
