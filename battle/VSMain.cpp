/*
 * Runs one battle, or the demo battle, as a numbered state machine: set-up (0), online wait (1),
 * ready check (2), loading and start (3), entrance (4), round reset (5), fight (6), fade-out (7)
 * and hand-over (8). Run executes one state per call and Go moves to the next. The tasks made in
 * Setup and StartBattle do the fighting, and UpdateBattle drives them in a fixed order. How the
 * battle ended is kept in abort_, exitKind_, joiningSide_ and the shared BattleState, from which
 * NextSequenceId picks what follows. A broken online session takes over from the states until
 * OnlineExit has finished.
 */
#include "battle/VSMain.h"

#include <algorithm>
#include <new>

#include "actor/CharaEvent.h"
#include "actor/CharaTask.h"
#include "actor/HitDetect.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/Application.h"
#include "app/BattleState.h"
#include "text/CockpitFont.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "app/InfoText.h"
#include "records/LevelInfo.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/NetInfo.h"
#include "app/SequenceFactory.h"
#include "records/StoryInfo.h"
#include "records/TrainingInfo.h"
#include "records/UnlockRecord.h"
#include "app/ViewSettings.h"
#include "battle/BattleNames.h"
#include "battle/BattleNet.h"
#include "battle/BattleView.h"
#include "battle/GameCamera.h"
#include "battle/GameLight.h"
#include "battle/PauseMenu.h"
#include "battle/RoundManager.h"
#include "battle/StoryBranchBattleInfo.h"
#include "battle/stage/BGTask.h"
#include "battle/hud/Gauge.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextDebug.h"
#include "engine/NextLight.h"
#include "engine/NextPass.h"
#include "engine/NextPostEffect.h"
#include "engine/NextRandom.h"
#include "engine/NextShader.h"
#include "engine/NextSoundBank.h"
#include "engine/NextView.h"

namespace {

constexpr int32_t kRenderWidth = 1280;
constexpr int32_t kDemoCharacterRange = 14;
constexpr int32_t kColourRange = 7;
constexpr int32_t kBossCharacter = 14;
constexpr int32_t kBossMusic = 10;
// Indexed by stage number. Tracks 2 and 5 serve two stages each: 1 and 10, 4 and 11.
constexpr int32_t kStageMusic[VSMain::kStages] = {7, 2, 1, 8, 5, 3, 9, 6, 4, 11, 2, 5};
constexpr uint32_t kManagerLevel = 250;
constexpr uint32_t kLightLevel = 256;
constexpr uint32_t kRoundLevel = 260;
constexpr uint32_t kCameraPriority = 0x1000000u;
constexpr uint32_t kInfoTextPriority = 1000;
// The online names: plates on level 22, their text just above.
constexpr uint32_t kNamePlateLevel = 22;
constexpr float kNameX = 435.0f, kNameY = 140.0f, kNameScale = 0.6f;
// Priority levels of the render passes.
constexpr uint32_t kStageBrightnessLevel = 1;
constexpr uint32_t kCompositeLevel = 3;
constexpr uint32_t kParticleSurfaceBeginLevel = 11;
constexpr uint32_t kParticleSurfaceEndLevel = 13;
constexpr uint32_t kSpriteBeginLevel = 16;
constexpr uint32_t kSpriteEndLevel = 18;
// The states test for more than this value, so the demo ends once its count reaches kDemoFrames.
constexpr int32_t kDemoBusyFrames = VSMain::kDemoFrames - 1;

int32_t g_lastHandOver = -1;
// Borrowed: Setup copies the pointer into net_, and nothing here deletes the session.
IBattleNetSession* g_netSession = nullptr;
BattleFrameHook g_frameHook = nullptr;

// The counter moves once for each number taken, so a pick that has to draw again counts its
// rejected tries too.
uint32_t Draw() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}

// VersusComputer and Training are not in the list although one person may play them; they get the
// move list of both characters instead of the human's alone.
bool IsSingle(int32_t mode) {
    return mode == GameMode::ArcadeSide0 || mode == GameMode::ArcadeSide1 || mode == GameMode::Survival ||
           mode == GameMode::Story || mode == GameMode::TimeAttack;
}

bool CockpitBusy() {
    ICockpitManager* cockpit = GetGameState().cockpit;
    return cockpit && cockpit->IsAnyBusy();
}

void SetCockpitVisible(int first, int second) {
    if (ICockpitManager* cockpit = GetGameState().cockpit) cockpit->SetVisible(first, second);
}

// Sets colours only; the fade itself has to be started by someone else.
void BlackFade(uint32_t clearColour) {
    SetFadeColor(0xFF000000u);
    GetApplication()->SetClearColor(clearColour);
}

// A device number out of range counts as not pressed, so a side without a valid device cannot
// skip.
bool PressedSkip(int32_t device) {
    if (device < 0 || device >= GameInputs::kSlots) return false;
    const CGameInput& r = GetGameInputs().Record(GameInputs::kMenuGroup, device);
    for (int32_t bit : {InputBits::Start, InputBits::C, InputBits::D, InputBits::B, InputBits::A, InputBits::Gachi})
        if (r.IsPressed(bit)) return true;
    return false;
}

}  // namespace

void SetBattleNetSession(IBattleNetSession* session) { g_netSession = session; }
IBattleNetSession* GetBattleNetSession() { return g_netSession; }
int32_t GetLastBattleHandOver() { return g_lastHandOver; }
void ResetLastBattleHandOver() { g_lastHandOver = -1; }
void SetBattleFrameHook(BattleFrameHook hook) { g_frameHook = hook; }

CNextSequence* VSMain::Create() { return new (std::nothrow) VSMain(kBattle); }
CNextSequence* VSMain::CreateAlt() { return new (std::nothrow) VSMain(kDemo); }

VSMain::VSMain(int32_t kind) : kind_(kind) {}

VSMain::~VSMain() {
    ReleaseSkillListResources();
    delete connecting_;
    delete names_;
    // The plates are members, not heap objects, so they must leave the section's list before their
    // memory goes.
    for (CNextSquare& plate : plates_) plate.Detach();
    BattleState& b = GetBattleState();
    // The tasks go with the sequence: the record must not keep them.
    if (b.playerManager == players_) b.playerManager = nullptr;
    // Compared first, like the player manager above, so a pointer that another battle has stored
    // stays in place.
    if (b.camera == camera_) b.camera = nullptr;
    b.infoText[0] = b.infoText[1] = nullptr;
    b.dimmingFade = nullptr;
    if (GetFighterBoundsView() == GetBattleView()) SetFighterBoundsView(nullptr);
}

// The downcast holds because round_ comes from RoundManager::Create. A null round_ stays null, so
// callers test the result.
RoundManager* VSMain::GetRoundManager() const { return static_cast<RoundManager*>(round_); }

// Raises entered_ so that the new state can do its first-frame work on the next Run. Going to the
// state already running would lose the flag, since Run clears it whenever the state number is
// unchanged at the end of the call.
void VSMain::Go(int32_t state) {
    ChangeState(state);
    entered_ = true;
}

// --- picks -------------------------------------------------------------------------

int32_t VSMain::PickDemoCharacter(int32_t exclude) {
    // Draws until a character is allowed. Characters 8 and 11 are refused, which leaves twelve of
    // the fourteen; an exclude of -1 refuses nobody further.
    for (;;) {
        const int32_t c = static_cast<int32_t>(Draw() % kDemoCharacterRange);
        if (c != 8 && c != 11 && c != exclude) return c;
    }
}

// Colours 0 to 4 are open to all characters; 5 and 6 need the character's own unlock. For
// character 3 those are secrets 5 and 20. A locked colour is drawn again, and the loop ends
// because the first five always pass.
int32_t VSMain::PickDemoColour(int32_t character) {
    const UnlockRecord& unlocks = GetUnlockRecord();
    for (;;) {
        const int32_t colour = static_cast<int32_t>(Draw() % kColourRange);
        if (colour < 5) return colour;
        if (colour == 5 && unlocks.Secret(2 + character)) return colour;
        if (colour == 6 && unlocks.Secret(17 + character)) return colour;
    }
}

// Gives two different values from 0 to 2 by redrawing the second while it equals the first.
void VSMain::DrawExtraValues(int32_t out[2]) {
    out[0] = static_cast<int32_t>(Draw() % 3);
    do {
        out[1] = static_cast<int32_t>(Draw() % 3);
    } while (out[1] == out[0]);
}

// -1 stands for no music; PlayStageBGM plays nothing for a negative track.
int32_t VSMain::StageMusic(int32_t stage) { return stage >= 0 && stage < kStages ? kStageMusic[stage] : -1; }

// A bit mask of the sides whose device may skip the entrance or open the pause menu: 1 is side 0,
// 2 is side 1, 3 is both. In the modes with one human the bit follows playerSide, so playerSide 1
// gives 2. The demo gives 0 and listens to nobody.
int32_t VSMain::SkipSides(int32_t kind, int32_t mode) {
    if (kind == kDemo) return 0;
    switch (mode) {
        case GameMode::ArcadeSide0: return 1;
        case GameMode::ArcadeSide1: return 2;
        case GameMode::ArcadeSide0Challenged:
        case GameMode::ArcadeSide1Challenged:
        case GameMode::ArcadeTwoPlayers:
        case GameMode::Versus: return 3;
        case GameMode::VersusComputer:
        case GameMode::Survival:
        case GameMode::Training:
        case GameMode::Story:
        case GameMode::TimeAttack: return 1 << (kdcs::GetKDCSInfo().playerSide == 1 ? 1 : 0);
        default: return 0;
    }
}

bool VSMain::IsSkipPressed() const {
    const int32_t sides = SkipSides(kind_, GetGameState().mode);
    for (int s = 0; s < 2; ++s)
        if ((sides >> s & 1) && PressedSkip(GetGameState().selection[s].device)) return true;
    return false;
}

// --- the battle frame -----------------------------------------------------------------

bool VSMain::IsPaused() {
    return (devPause_ && devPause_->IsActive()) || (pause_ && pause_->IsActive());
}

// One frame of battle. A freeze stops the characters, hits, events and shake, while the task
// manager and the sound banks still run. With skipHits the characters move but cannot hit each
// other, as the entrance and the reset fade need.
void VSMain::UpdateBattle(bool freeze, bool skipHits) {
    BattleState& b = GetBattleState();
    if (kind_ == kDemo) {
        // The demo counts its own length here instead of running the round timer.
        ++demoFrames_;
    } else if (!IsPaused()) {
        b.TickTimer();
        if (!IsPaused() && GetGameState().mode == GameMode::TimeAttack) kdcs::ta::GetTAInfo().Tick();
    }
    if (taskManager_) taskManager_->Run();
    if (!freeze) {
        // The order matters: characters move first, so hits are judged on this frame's positions.
        // Throw clashes and simultaneous hits are then settled while their outcome can still be
        // weighed together, and the events are delivered last.
        TickAllCharaTasks();
        if (!skipHits) CheckAllHits(GetCharaChainHead());
        if (players_) {
            players_->ResolveThrowClash();
            players_->ResolveSimultaneousHits();
        }
        FlushCharaEvents();
        // A camera that is held also holds the shake where it is.
        if (!camera_ || !camera_->IsHeld()) UpdateShake();
    }
    if (players_) {
        for (PlayerResource& r : players_->resources) {
            for (auto& bank : r.voiceBanks)
                if (bank) bank->Update();
            if (r.seBank) r.seBank->Update();
        }
    }
}

// In slow motion the tick lets only some calls through, so the battle advances on those frames
// alone.
void VSMain::GatedFrame(bool paused) {
    if (GetBattleState().TickSlowMotion()) UpdateBattle(paused, false);
}

void VSMain::HoldFighters() {
    if (!players_) return;
    for (int s = 0; s < 2; ++s)
        if (PlayerTask* f = players_->GetFighter(s)) f->StopControl();
}

// Both sides are asked before either answer is used, so a join on side 0 does not keep side 1 from
// being tried. If both join in the same frame, side 1 is the one remembered. NextAfterAbort later
// reads joiningSide_.
bool VSMain::TryJoin() {
    const bool join0 = TryJoinPlayer(0);
    const bool join1 = TryJoinPlayer(1);
    if (!join0 && !join1) return false;
    joiningSide_ = join1 ? 1 : 0;
    return true;
}

// A pause can be opened only offline and while the round manager reports fighting. The first
// permitted side with Start pressed opens the menu for its device; side 0 is looked at first.
void VSMain::CheckPauseRequest() {
    if (net_ || !round_ || !round_->IsFighting() || !pause_) return;
    const int32_t sides = SkipSides(kind_, GetGameState().mode);
    for (int s = 0; s < 2; ++s) {
        if (!(sides >> s & 1)) continue;
        const int32_t device = GetGameState().selection[s].device;
        if (IsStartPressedOnDevice(device)) {
            pause_->Open(device);
            return;
        }
    }
}

void VSMain::PlayStageBGM() {
    GameState& game = GetGameState();
    // Story music already chosen for the battle is left playing.
    if (game.mode == GameMode::Story && game.StoryMusic()) return;
    int32_t track = game.MusicOverride();
    if (!track) {
        // The track is picked in this order: the override, where 0 means none; the boss track if
        // either fighter is the boss character; then the stage's own.
        const bool boss = game.selection[0].character == kBossCharacter || game.selection[1].character == kBossCharacter;
        track = boss ? kBossMusic : StageMusic(GetBattleState().stage);
    }
    if (track >= 0) PlayBGM(track, true);
}

// --- states -------------------------------------------------------------------------------

void VSMain::Setup() {
    GameState& game = GetGameState();
    BattleState& b = GetBattleState();
    // Null for an offline battle. From here on net_ is what tells the two kinds apart.
    net_ = GetBattleNetSession();
    if (net_) net_->Start();
    InitBattleState();
    b.singlePlayer = IsSingle(game.mode) ? 1 : 0;
    GetApplication()->SetClearColor(0);
    CharaChain::Reset();
    ClearCharaEvents();
    load_.Tasks().clear();
    if (kind_ == kDemo) {
        SideSelection* sel = game.selection;
        sel[0].character = PickDemoCharacter(-1);
        // The first pick is passed as the exclusion, so the demo never sets a character against
        // itself.
        sel[1].character = PickDemoCharacter(sel[0].character);
        sel[0].colour = PickDemoColour(sel[0].character);
        sel[1].colour = PickDemoColour(sel[1].character);
        sel[0].side = 0;
        sel[1].side = 1;
        sel[0].device = 0;
        sel[1].device = 1;
        // The demo's fighters are both steered by the computer opponent.
        b.allComputer = 1;
        game.PickNextStage();
    } else if (game.mode == GameMode::Survival) {
        kdcs::sr::GetSrInfo().NextBattle(game.selection);
        game.PickNextStage();
    } else if (game.mode == GameMode::TimeAttack) {
        game.SetNextOpponent();
        game.PickNextStage();
    }
    int32_t extra[2];
    DrawExtraValues(extra);
    game.selection[0].extra = extra[0];
    game.selection[1].extra = extra[1];

    players_ = PlayerManagerTask::Create(taskManager_, &section_, kManagerLevel);
    if (players_) {
        for (int s = 0; s < 2; ++s) {
            const SideSelection& sel = game.selection[s];
            // The entries are filled in before the manager joins the load list, so it knows whom
            // to load when loading starts.
            players_->SetPlayerEntry(s, sel.device, sel.character, sel.colour, sel.extra);
        }
        load_.Add(players_);
    }
    b.playerManager = players_;
    gauges_ = Gauge::Create(taskManager_, &section_);
    if (gauges_) load_.Add(gauges_);
    b.gauges = gauges_;
    if (BGTask* stage = BGTask::CreateStage(game.nextStage, taskManager_, &section_)) load_.Add(stage);
    if (game.mode == GameMode::Training &&
        GetTrainingInfo().GetDummyAction() == kdcs::GetKDCSInfo().menuDevice + 4)
        GetTrainingInfo().SetDummyAction(0);
    b.stage = game.nextStage;
    devPause_ = PauseMenuDummy::Create(taskManager_, &section_);
    light_ = GameLight::Create(taskManager_, &section_, TaskPriority(kLightLevel));
    round_ = RoundManager::Create(players_, taskManager_, &section_, TaskPriority(kRoundLevel));
    pause_ = CreatePauseMenuForMode(taskManager_, &section_, game.mode);
    // The move list reads its pages with the rest of the set-up.
    CNextTask* moveList = IsSingle(game.mode)
                              ? GetMoveList().CreateReaderForSide(GetHumanSide(),
                                                                  game.selection[GetHumanSide()].character)
                              : GetMoveList().CreateReader(game.selection[0].character, game.selection[1].character);
    if (moveList) load_.Add(moveList);
    b.infoText[0] = CInfoFontTask::Create(96, 245, 0, taskManager_, &section_, kInfoTextPriority);
    b.infoText[1] = CInfoFontTask::Create(kRenderWidth - 248, 245, 1, taskManager_, &section_, kInfoTextPriority);
    // Starts what has been gathered in load_, so anything the battle must load has to be added
    // above. The loading sequence gets a pointer to the same list, and StartBattle steps it until
    // it is finished.
    load_.StartAll();
    if (CNextSequence* loading = CreateSequence(SequenceId::InterMission, &load_)) InsertBefore(loading);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    NextShader::SetFog(0.0f, 3000.0f, white);
    if (net_) {
        connecting_ = CockpitFont::Create(0, 4);
        if (connecting_) {
            // This text goes into the application's own draw list, not the section, and the
            // destructor deletes it.
            GetApplication()->GetFirstDrawList()->InsertByPriority(connecting_, 0xFFFFFFFEu);
            connecting_->SetEnabled(false);
        }
    }
    for (CNextSquare& plate : plates_) {
        section_.InsertByPriority(&plate, TaskPriority(kNamePlateLevel));
        plate.SetEnabled(false);
    }
    ShowSequenceSection(this);
    // Offline there is nobody to wait for, so state 1 is passed over.
    Go(net_ ? 1 : 2);
}

void VSMain::WaitOnline() {
    // The names are built on the first frame of the wait and stay hidden until the session is
    // ready.
    if (entered_ && net_ && !names_) {
        names_ = new (std::nothrow) BattleNameText;
        if (names_) {
            section_.InsertByPriority(names_, TaskPriority(kNamePlateLevel) + 1);
            names_->SetEnabled(false);
            for (int slot = 0; slot < 2; ++slot) names_->SetName(slot, net_->PlayerName(slot));
            const float height = names_->FontHeight();
            SetNamePlate(&plates_[0], kNameX, kNameY, height);
            // Mirrors the first plate: 1280 - 435 puts it at x 845. Run draws the second name at
            // the same place.
            SetNamePlate(&plates_[1], kRenderWidth - kNameX, kNameY, height);
        }
    }
    // A session whose set-up failed goes on too: the online exit takes it.
    if (!net_ || net_->IsSetupDone() || net_->IsDisconnected()) {
        // Plates appear only if the name text could be made; otherwise they would stand empty.
        for (CNextSquare& plate : plates_) plate.SetEnabled(names_ != nullptr);
        if (names_) names_->SetEnabled(true);
        Go(2);
    }
}

void VSMain::WaitReady() {
    GameState& game = GetGameState();
    // A cancelled battle has nothing loaded to fade out, so it goes straight to the hand-over,
    // where abort_ selects the next sequence and the cancel flag is lowered.
    if (game.BattleCancel()) {
        game.KeepMusic() = 0;
        StopBGM();
        abort_ = 1;
        Go(8);
        return;
    }
    // Stopped this early so that StartBattle can wait for the music's fade before it starts the
    // stage track.
    if (!game.KeepMusic() && !(game.mode == GameMode::Story && game.StoryMusic())) StopBGM();
    if (net_) net_->SetReady();
    SetCockpitVisible(1, 1);
    Go(3);
}

void VSMain::StartBattle() {
    GameState& game = GetGameState();
    BattleState& b = GetBattleState();
    // This test and the two waits after it return with nothing created, so they can repeat each
    // frame. Past them the state leaves on the same call, and the set-up below runs once.
    if (!IsFadeEnd()) return;
    // The music is still playing while a stop's fade runs; a second stop
    // raises the stopping flag again without a fade, and nothing would clear it.
    if (!game.KeepMusic() && !(game.mode == GameMode::Story && game.StoryMusic()) && IsBGMStopping() &&
        !IsBGMFadeDone())
        return;
    if (load_.Step()) return;
    // The code below uses both fighters without testing them, so a failed load must leave here.
    if (!players_ || players_->LoadFailed() || !players_->GetFighter(0) || !players_->GetFighter(1)) {
        NextDebug::Printf("VSMain: the fighters could not be set up; the battle ends\n");
        abort_ = 1;
        Go(8);
        return;
    }
    PlayerTask* f0 = players_->GetFighter(0);
    PlayerTask* f1 = players_->GetFighter(1);
    // The gauges are tied to the fighters now but stay hidden through the entrance.
    if (gauges_) {
        gauges_->SetFighters(f0, f1);
        gauges_->Hide();
    }
    if (net_) net_->BeginBattleSync();
    camera_ = GameCamera::Create(taskManager_, &section_, kCameraPriority);
    if (camera_) {
        camera_->SetView(GetBattleView());
        camera_->AddTarget(f0);
        camera_->AddTarget(f1);
    }
    b.camera = camera_;
    FadeExecuteTask* dim = FadeExecuteTask::Create(taskManager_, &section_, TaskPriority(4) - 1000);
    if (dim) dim->SetAlphaScale(0.6f);
    b.dimmingFade = dim;

    ResetBattleView();
    CNextView* view = GetBattleView();
    view->eye = m3d::Vec3(0.0f, 50.0f, -50.0f);
    view->target = m3d::Vec3(0.0f, 7.0f, 0.0f);
    view->pitch = view->yaw = 0.0f;
    // Dividing by the aspect gives a wider view a smaller angle: at 5:3 it comes to about 0.471
    // radians.
    view->fov = 0.7853982f / view->aspect;
    view->Apply(true);
    // The fighters' bounds use this same view; the destructor takes it back if it is still set.
    SetFighterBoundsView(view);
    ResetShake();
    CNextLightManager* lights = GetBattleLights();
    lights->Light(0).position = m3d::Vec3(0.0f, 200.0f, 0.0f);
    lights->Light(0).pitch = lights->Light(0).yaw = lights->Light(0).reserved = 0.0f;
    MakeRenderPasses();
    SaveViewSettings(lights);

    if (devPause_) {
        devPause_->SetFighter(f0);
        devPause_->SetFighter(f1);
    }
    CParticleTask::Create(taskManager_, &section_, TaskPriority(CParticleTask::kBattlePriorityLevel));
    // KeepMusic lets the previous battle's track run on. It is lowered right after, so it covers
    // one battle and has to be raised again for another.
    if (!game.KeepMusic()) PlayStageBGM();
    game.KeepMusic() = 0;

    b.Reset();
    PostCharaEvent7(0);
    FlushCharaEvents();
    if (kind_ == kDemo) {
        b.demo = b.hudHidden = b.noDamage = 1;
        demoFrames_ = 0;
    } else {
        b.hudHidden = b.demo = 0;
    }
    b.SetTimerStopped(1);
    SetBattleRulesForMode();
    // Training has no entrance: both intros are marked done and the battle goes straight to the
    // round reset.
    if (game.mode == GameMode::Training) {
        GetTrainingInfo().ClearRecording();
        b.introDone[0] = b.introDone[1] = 1;
        Go(5);
        return;
    }
    PostCharaEvent8(0, 0, 0);
    FlushCharaEvents();
    // Runs the battle once with hits off before the entrance state takes its first frame.
    UpdateBattle(false, true);
    Go(4);
}

// The frame's passes in draw order: the stage brightened, the frame so far
// resolved, copied for the effects that sample it and bloomed; then the
// fighters at full brightness, the particles on their own surface and the
// sprite batch. The shadow pair wraps the section's update walk.
void VSMain::MakeRenderPasses() {
    CApplication* app = GetApplication();
    CNextPostEffect* post = app ? app->GetPostEffect() : nullptr;
    INextSpriteManager* batch = app ? app->GetSpriteManager() : nullptr;
    ShadowMapBeginEndManager::Create(&section_, nullptr);
    ParticleSurfaceBeginEndManager::Create(&section_, post, TaskPriority(kParticleSurfaceBeginLevel),
                                           TaskPriority(kParticleSurfaceEndLevel));
    // Begin and end are made as a pair or not at all, so the sprite batch is never opened without
    // being closed.
    if (batch) {
        SpriteBeginEndManager::Create(&section_, batch, TaskPriority(kSpriteBeginLevel), true);
        SpriteBeginEndManager::CreateEnd(&section_, batch, TaskPriority(kSpriteEndLevel));
    }
    // The offsets set the order within one level: the back buffer is switched at -10, copied at -2
    // and composited at -1.
    SwitchBackBuffer::Create(&section_, TaskPriority(kCompositeLevel) - 10);
    ScreenCopyManager::Create(&section_, TaskPriority(kCompositeLevel) - 2);
    composite_ = PostEffectManager::Create(&section_, post, TaskPriority(kCompositeLevel) - 1);
    if (composite_) composite_->mode = 0;
    BGBrightnessSetter::Create(&section_, post, TaskPriority(kStageBrightnessLevel));
    // Undoes the stage brightness after the composite, so the fighters on later levels are not
    // tinted by it.
    BGBrightnessSetter::CreateReset(&section_, post, TaskPriority(kCompositeLevel) + 1000);
}

void VSMain::Intro() {
    BattleState& b = GetBattleState();
    if (entered_) {
        SetFadeTimeDefault();
        FadeIn();
        GameState& game = GetGameState();
        if (game.mode == GameMode::Story && game.StoryBranch()) StoryBranchBattleInfo::Create(taskManager_, &section_);
        if (kind_ != kDemo)
            if (RoundManager* r = GetRoundManager()) r->ShowVersusMessage();
    }
    if (kind_ == kDemo) {
        // Leaving during the entrance sets abort_, which sends the demo to the title; when the
        // demo ends in Fight, abort_ stays clear.
        if (CockpitBusy() || demoFrames_ > kDemoBusyFrames) {
            GatedFrame(IsPaused());
            abort_ = 1;
            Go(7);
            return;
        }
    } else if (TryJoin()) {
        // A challenger ends the entrance: the fighters stop taking control, one last frame runs,
        // and NextAfterAbort decides where the joiner goes.
        HoldFighters();
        GatedFrame(false);
        abort_ = 1;
        b.introDone[0] = b.introDone[1] = 1;
        Go(7);
        return;
    }
    UpdateBattle(false, true);
    const bool done = b.introDone[0] && b.introDone[1];
    if (kind_ == kDemo) {
        if (!done) return;
    } else {
        // An entrance neither ends nor can be skipped while a pause is active.
        if (IsPaused()) return;
        if (!done && !IsSkipPressed()) return;
    }
    b.introDone[0] = b.introDone[1] = 1;
    // The message leaves with the white fade that ends the entrance.
    if (RoundManager* r = GetRoundManager()) r->EndVersusMessage();
    // The state changes first and the white fade of half a second follows; RoundReset waits behind
    // it before moving anything.
    Go(5);
    SetFadeColor(0xFFFFFFFFu);
    SetFadeTime(0.5f);
    FadeOut();
}

void VSMain::RoundReset() {
    BattleState& b = GetBattleState();
    // The entrance keeps moving, without hits, until the screen is fully covered. The camera and
    // fighters are reset only then, so the jump is not seen.
    if (!IsFadeEnd()) {
        UpdateBattle(false, true);
        return;
    }
    if (camera_) camera_->ResetForFight();
    SetStageClampOff(false);
    SetScreenClampOff(false);
    // Lets the round manager begin; it holds its first round until this call raises its started
    // flag.
    if (round_) round_->Start();
    PostCharaEvent7(1);
    FlushCharaEvents();
    if (b.dimmingFade) b.dimmingFade->Reset();
    if (composite_) composite_->mode = 0;
    // The demo keeps the display hidden and the timer stopped, and leaves out the state reset that
    // a played battle gets.
    if (kind_ == kDemo) {
        b.hudHidden = 1;
        b.SetTimerStopped(1);
    } else {
        b.hudHidden = 0;
        b.Reset();
    }
    // Empties this input group so that what it recorded during the entrance does not reach the
    // fight.
    for (int s = 0; s < GameInputs::kSlots; ++s) GetGameInputs().Record(GameInputs::kSecondGroup, s).Clear();
    Go(6);
}

void VSMain::Fight() {
    BattleState& b = GetBattleState();
    if (entered_) {
        SetFadeTime(0.5f);
        FadeIn();
    }
    // Here abort_ is left alone, so a demo that got as far as the fight is followed by the
    // ranking, not the title.
    if (kind_ == kDemo && (CockpitBusy() || demoFrames_ > kDemoBusyFrames)) {
        GatedFrame(IsPaused());
        Go(7);
        return;
    }
    if (kind_ != kDemo && !IsPaused() && TryJoin()) {
        // While the match is open, a join breaks it off at once. If it is already decided, the
        // joiner gets the wait message, abort_ is raised, and the fight runs on until matchOver.
        if (b.matchResult == BattleState::kMatchOpen) {
            HoldFighters();
            GatedFrame(false);
            abort_ = 1;
            Go(7);
            return;
        }
        if (ICockpitManager* cockpit = GetGameState().cockpit) cockpit->SetWaitMessage(1);
        abort_ = 1;
    }
    if (pause_ && !pause_->IsActive()) CheckPauseRequest();
    if (pause_ && pause_->IsActive()) {
        const int32_t result = pause_->GetResult();
        // Other menu results, such as simply closing it, fall through and the fight goes on.
        if (result == kExitCharaSelect || result == kExitLeave) {
            exitKind_ = result;
            abort_ = 1;
            Go(7);
            return;
        }
    }
    const bool paused = IsPaused();
    // Sent each frame, so the tasks pause and resume with the menu. UpdateBattle below gets the
    // same value to freeze the characters.
    if (taskManager_) taskManager_->PauseAll(paused ? 1 : 0);
    if (b.TickSlowMotion()) UpdateBattle(paused, false);
    // A finished match skips the fade state. Online, the disconnect begins here, and HandOver
    // waits for the peer to follow.
    if (b.matchOver) {
        if (net_) net_->BeginDisconnect();
        Go(8);
        return;
    }
    // The request is lowered once served, so particles started later are kept.
    if (b.particleClearRequest) {
        if (CParticleTask* particles = CParticleTask::Get()) particles->EndAllWorks();
        b.particleClearRequest = 0;
    }
}

void VSMain::FadeOutState() {
    if (entered_) {
        SetFadeColor(0xFF000000u);
        SetFadeTime(0.25f);
        FadeOut();
    }
    // The battle keeps running behind the quarter-second fade, frozen only if a pause is active.
    GatedFrame(IsPaused());
    if (IsFadeEnd()) Go(8);
}

void VSMain::HandOver() {
    if (net_) {
        // The peer's goodbye is waited for a while; then the battle goes on
        // as disconnected.
        if (net_->IsConnected() && goodbyeFrames_ < kGoodbyeFrames) {
            ++goodbyeFrames_;
            return;
        }
        net_->DestroyNetwork();
    }
    CharaChain::Reset();
    // The choice reads the match result, so it must come before InitBattleState sets the record up
    // anew.
    const int32_t id = NextSequenceId();
    InitBattleState();
    StopBGM();
    ReleaseSkillListResources();
    if (HandsOverThroughAutoSave(exitKind_, id))
        InsertAutoSaveSequence(this, id);
    else if (CNextSequence* next = CreateSequence(id))
        InsertAfter(next);
    // Stored for later readers too: GetLastBattleHandOver returns this number after the sequence
    // is gone.
    handedOver_ = g_lastHandOver = id;
    RequestSequenceEnd(this);
    HideSequenceSection(this);
}

// Leaves a broken session one step at a time: book the win and leave (0), wait for the leave (1),
// wait for a result (2), have the message answered (3), then fade out (4). It replaces the battle
// states while it runs, and the session is updated on each call so that the waits can end.
void VSMain::OnlineExit() {
    const int32_t before = onlineStep_;
    switch (onlineStep_) {
        case 0: {
            NextDebug::Printf("kd10: the online session broke in battle state %d\n", GetState());
            kdcs::vs::KDCSVSModeInfo& vs = kdcs::vs::GetVSModeInfo();
            vs.ClearWins();
            // The earlier win counts are wiped first; the single win then goes to side 0 on the
            // host and side 1 on the other machine.
            vs.AddWin(net_->IsHost() ? 0 : 1);
            net_->Leave();
            onlineStep_ = 1;
            break;
        }
        case 1:
            if (net_->IsLeaveDone()) {
                net_->Finish();
                onlineStep_ = 2;
            }
            break;
        case 2:
            if (net_->HasResult()) onlineStep_ = 3;
            break;
        case 3:
            // The frame after the step became 3 is its first.
            if (onlineStepChanged_) {
                GetGameInputs().groupDisabled[GameInputs::kPlayerGroup] = 0;
                for (int s = 0; s < GameInputs::kSlots; ++s) GetGameInputs().Record(GameInputs::kMenuGroup, s).Clear();
                net_->ResetMatching();
            }
            // The lost connection is told; the exit goes on once answered.
            if (!net_->LostMessageAnswered()) break;
            net_->ClearDisconnected();
            onlineStep_ = 4;
            // The tasks stay paused through the fade, as Fight no longer runs to release them.
            if (taskManager_) taskManager_->PauseAll(1);
            exitKind_ = kExitLeave;
            abort_ = 1;
            Go(7);
            break;
        default: break;
    }
    // Compared with the step at the start of this call, so it holds for exactly one following
    // call.
    onlineStepChanged_ = onlineStep_ != before ? 1 : 0;
    net_->Update();
}

void VSMain::Run() {
    const int32_t state = GetState();
    if (names_) {
        // The lines are cleared and drawn again on each call, so text does not pile up.
        names_->ClearLines();
        if (net_) {
            names_->DrawCentered(0, kNameX, kNameY, kNameScale, 0xFFFFFFFFu);
            names_->DrawCentered(1, kRenderWidth - kNameX, kNameY, kNameScale, 0xFFFFFFFFu);
        }
    }
    if (connecting_) connecting_->ClearText();
    // Before state 4 a break is left to the normal states, which go on until the fight is set up.
    // Once step 4 is reached the test fails, and the fade-out and hand-over run as usual.
    if (net_ && net_->IsDisconnected() && state >= 4 && onlineStep_ < 4) {
        OnlineExit();
        return;
    }
    const int32_t before = state;
    switch (state) {
        case 0: Setup(); break;
        case 1: WaitOnline(); break;
        case 2: WaitReady(); break;
        case 3: StartBattle(); break;
        case 4: Intro(); break;
        case 5: RoundReset(); break;
        case 6: Fight(); break;
        case 7: FadeOutState(); break;
        case 8: HandOver(); break;
        default: break;
    }
    // A state change leaves the flag raised for the new state's first call; otherwise the first
    // frame is over.
    if (GetState() == before) entered_ = false;
    if (net_ && GetState() != before) NextDebug::Printf("kd10: online battle state %d -> %d\n", before, GetState());
    // From the intro on: the frames before depend on how fast the loader is.
    // Online, only the frames both machines ran in lock-step: not the
    // goodbye's hand-over nor anything after the session broke.
    const bool unshared = net_ && (state >= 7 || net_->IsDisconnected());
    if (g_frameHook && state >= 4 && !unshared) g_frameHook(*this);
}

// --- the hand-over ------------------------------------------------------------------

bool VSMain::HandsOverThroughAutoSave(int32_t exitKind, int32_t next) {
    // Auto-save comes in only when the player left through the exit and is not going to the
    // information or matching screens, with the option on.
    return exitKind == kExitLeave && next != SequenceId::Information && next != SequenceId::Matching &&
           GetGameOptions().system.AutoSave() != 0;
}

// Choosing also changes things: progress, win counts, story position, fade colours. HandOver
// therefore calls it once; a second call could count a win twice.
int32_t VSMain::NextSequenceId() {
    // Training leaves for the character select whatever the pause menu chose.
    if (GetGameState().mode == GameMode::Training) {
        exitKind_ = kExitCharaSelect;
        return NextAfterAbort();
    }
    // An aborted battle is sorted out before the mode is looked at, so its result is not booked as
    // a finished match.
    if (abort_) return NextAfterAbort();
    switch (GetGameState().mode) {
        case GameMode::None: return kind_ == kDemo ? NextAfterArcade() : SequenceId::Ranking;
        case GameMode::ArcadeSide0:
        case GameMode::ArcadeSide1:
        case GameMode::ArcadeSide0Challenged:
        case GameMode::ArcadeSide1Challenged:
        case GameMode::ArcadeTwoPlayers: return NextAfterArcade();
        case GameMode::VersusComputer:
        case GameMode::Versus: return NextAfterVersus();
        case GameMode::Survival: return NextAfterSurvival();
        case GameMode::Story: return NextAfterStory();
        case GameMode::TimeAttack: return NextAfterTimeAttack();
        default: return SequenceId::Title;
    }
}

int32_t VSMain::NextAfterArcade() {
    GameState& game = GetGameState();
    const BattleState& b = GetBattleState();
    if (kind_ == kDemo) return SequenceId::Ranking;
    if (game.mode == GameMode::ArcadeSide0 || game.mode == GameMode::ArcadeSide1) {
        const int h = game.mode == GameMode::ArcadeSide0 ? 0 : 1;
        PlayerProgress& p = game.progress[h];
        // maxWins is the run's extra-battle word.
        if (p.battleIndex == 8 && p.maxWins == 0) {
            p.maxWins = 1;
            game.SetNextOpponent();
            game.PickNextStage();
            game.KeepMusic() = 1;
            SetFadeColor(0xFFFFFFFFu);
            GetApplication()->SetClearColor(0xFFFFFFFFu);
            return SequenceId::Battle;
        }
        BlackFade(0);
        return SequenceId::WinComment;
    }
    // With two players, a drawn match leaves no winner to comment, so the game is over.
    return b.matchResult == BattleState::kMatchDrawn ? SequenceId::GameOver : SequenceId::WinComment;
}

int32_t VSMain::NextAfterVersus() {
    const BattleState& b = GetBattleState();
    kdcs::vs::KDCSVSModeInfo& vs = kdcs::vs::GetVSModeInfo();
    vs.AddWin(b.matchWinnerSide);
    // The winner's row grows and the loser's starts again: 3 wins against 2 become 4 and 0.
    vs.ClearSideWins(b.matchLoserSide);
    NextDebug::Printf("kd10: versus match won by side %d, %d wins in a row\n", b.matchWinnerSide,
                      vs.GetWins(b.matchWinnerSide));
    BlackFade(0);
    if (net_) {
        // The online result block: the winner's wins and the loser's losses,
        // unless the match was drawn or timed out (results 7 and 8).
        kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
        const bool decided = b.matchResult == BattleState::kMatchSide0 || b.matchResult == BattleState::kMatchSide1;
        if (decided) {
            // Counts stop at 9999. An undecided match changes neither wins nor losses, yet still
            // adds to the battles below.
            info.Wins(b.matchWinnerSide) = std::min(info.Wins(b.matchWinnerSide) + 1, 9999);
            info.Losses(b.matchLoserSide) = std::min(info.Losses(b.matchLoserSide) + 1, 9999);
        }
        info.Battles() = std::min(info.Battles() + 1, 9999);
        info.resultReady = 1;
        info.backFromBattle = 1;
        SetCockpitVisible(0, 1);
        return SequenceId::Matching;
    }
    return SequenceId::CharaSelect;
}

int32_t VSMain::NextAfterSurvival() {
    const BattleState& b = GetBattleState();
    const int human = GetHumanSide();
    // A drawn or still open match counts as lost, whatever winner side is recorded. A win returns
    // to Battle, where Setup picks the next opponent.
    const bool won = b.matchResult != BattleState::kMatchDrawn && b.matchResult != BattleState::kMatchOpen &&
                     b.matchWinnerSide == human;
    BlackFade(0);
    return won ? SequenceId::Battle : SequenceId::SurvivalResult;
}

int32_t VSMain::NextAfterStory() {
    BlackFade(0);
    const int human = GetHumanSide();
    if (players_)
        if (PlayerTask* f = players_->GetFighter(human)) {
            const kdcs::lv::ILevelInfo& level = f->GetLevelInfo();
            // Level and experience are kept after a defeat as well as a win, and before the next
            // battle or scene is chosen.
            GetStoryInfo().SetPosition(level.GetLevel(), static_cast<int32_t>(level.GetExp()));
        }
    const BattleState& b = GetBattleState();
    const bool won = (b.matchResult == BattleState::kMatchSide0 || b.matchResult == BattleState::kMatchSide1) &&
                     b.matchWinnerSide == human;
    return AfterStoryBattle(won, human);
}

int32_t VSMain::AfterStoryBattle(bool won, int32_t humanSide) {
    // The next scene start reads the outcome: the "L" scene follows a lost battle.
    GetStorySession().battleWon = won ? 1 : 0;
    StoryInfo& info = GetStoryInfo();
    // A chained battle follows only a win. Its pending mark is lowered at once, so the battle
    // after it returns to the story.
    if (!won || !info.chainedPending) return SequenceId::Story;
    info.chainedPending = 0;
    info.opponent = info.chainedOpponent;
    info.opponentColour = info.chainedColour;
    info.stage = info.chainedStage;
    info.CountUp();
    GameState& game = GetGameState();
    const int32_t other = humanSide == 1 ? 0 : 1;
    // The opponent takes the side the human does not have: for a human on side 0 that is side 1.
    game.SetupSide(other, kdcs::GetKDCSInfo().otherDevice, info.opponent, info.opponentColour);
    game.nextStage = info.stage;
    return SequenceId::Battle;
}

int32_t VSMain::NextAfterTimeAttack() {
    const BattleState& b = GetBattleState();
    GameState& game = GetGameState();
    const int human = GetHumanSide();
    const bool won = (b.matchResult == BattleState::kMatchSide0 || b.matchResult == BattleState::kMatchSide1) &&
                     b.matchWinnerSide == human;
    kdcs::ta::KDCSTAInfo& ta = kdcs::ta::GetTAInfo();
    // A draw also comes here, since neither side is then recorded as the match result.
    if (!won) {
        if (ICockpitManager* cockpit = game.cockpit)
            if (ICockpitTask* task = cockpit->GetTask(human)) task->SetMode(7);
        return SequenceId::Continue;
    }
    // Read before AddStageTime, so the tests below do not depend on what that call does to the
    // index. From 10 another battle follows, from 11 another with the music kept, and from 12 the
    // result screen.
    const int32_t before = ta.stageIndex;
    ta.AddStageTime(game.selection[1 - human].character);
    BlackFade(0);
    if (before >= 12) return SequenceId::TimeAttackResult;
    if (before + 1 >= 12) game.KeepMusic() = 1;
    return SequenceId::Battle;
}

// Reasons are tried in order: demo, menu exit, challenger. A battle that was cancelled or could
// not load matches none of them and goes to the title.
int32_t VSMain::NextAfterAbort() {
    GameState& game = GetGameState();
    const BattleState& b = GetBattleState();
    int32_t id = SequenceId::Title;
    if (kind_ == kDemo) {
        id = SequenceId::Title;
    } else if (exitKind_ == kExitCharaSelect) {
        id = SequenceId::CharaSelect;
    } else if (exitKind_ == kExitLeave) {
        if (net_) {
            kdcs::net::GetNetInfo().ApplyOptions();
            id = SequenceId::Matching;
        } else {
            id = game.mode == GameMode::Story ? SequenceId::Information : SequenceId::Title;
        }
        game.RecordCoin();
        SetCockpitVisible(0, 1);
    } else if (joiningSide_ >= 0) {
        const bool side0Lost = game.mode == GameMode::ArcadeSide0 && b.matchResult == BattleState::kMatchSide1;
        const bool side1Lost = game.mode == GameMode::ArcadeSide1 && b.matchResult == BattleState::kMatchSide0;
        // The lone arcade player had already lost when the join came, so there is nobody to
        // challenge: the joiner starts an arcade run. Otherwise the joiner becomes the challenger,
        // unless the mode is already a versus one.
        if (side0Lost || side1Lost) {
            game.StartArcade(joiningSide_);
            id = SequenceId::CharaSelect;
        } else {
            if (!game.IsVersusMode()) game.JoinChallenger(joiningSide_);
            id = SequenceId::NewChallenger;
        }
    }
    // Lowered here, or WaitReady would cancel the next battle as well.
    game.BattleCancel() = 0;
    SetFadeColor(0xFF000000u);
    return id;
}
