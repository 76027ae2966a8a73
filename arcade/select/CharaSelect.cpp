/*
 * Runs the fighter select as a state machine that Run advances one step per call: loading,
 * opening, picking, an optional challenger, the hold after the last pick, the stage select and the
 * exit to the next sequence. Input becomes a cursor or a decision in the two side records of
 * data_, which the drawing helpers and the state changes read back. Run asks CheckQuit first, so
 * an open question box holds back input in the same call. Once picking has begun, a lost online
 * session replaces the normal states with DisconnectStep. Decisions also go into the shared
 * GameState, which must be filled before Leave names the next sequence.
 */
#include "arcade/select/CharaSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "app/Application.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "app/GameUtil.h"
#include "records/LevelInfo.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/NetInfo.h"
#include "app/SequenceFactory.h"
#include "records/StoryInfo.h"
#include "records/UnlockRecord.h"
#include "arcade/ArcadeScreens.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextRandom.h"
#include "frontend/stageselect/BgSelect.h"
#include "frontend/widgets/MessageBox.h"

namespace {

// Frame number for the log lines; 0 while there is no application.
uint32_t UpdateCount() { return GetApplication() ? GetApplication()->GetUpdateCount() : 0; }

// The four numbers after the character are cell indexes, not characters, because ReadSide follows
// them straight back into this table. Characters 8, 11 and 14 have no cell; 14 borrows the cell of
// 10 in CharaSelectCellOf.
const CharaSelectCell kCells[kCharaSelectCells] = {
    {13, 10, 1, 3, 1}, {0, 11, 0, 4, 0},  {2, 9, 3, 6, 5},   {4, 0, 4, 7, 2},  {1, 1, 5, 8, 3},
    {3, 12, 2, 9, 4},  {7, 2, 7, 10, 9},  {9, 3, 8, 11, 6},  {6, 4, 9, 12, 7}, {5, 5, 6, 2, 8},
    {10, 6, 11, 0, 12}, {15, 7, 12, 1, 10}, {12, 8, 10, 5, 11},
};
// Indexed by character. Some entries share a picture: 14 shows the name of 10 (51), 11 that of 0
// (57) and 8 that of 13 (61).
const int32_t kNamePictures[15] = {57, 58, 55, 53, 54, 60, 56, 59, 61, 49, 51, 57, 50, 61, 51};
constexpr int32_t kRandomNamePicture = 52;
constexpr int32_t kRandomLargePicture = 4;
// The position in this array is the colour number handed to Decide, so reordering it changes which
// button gives which colour. Entries 5 and 6 are the colours that need an unlock.
const int32_t kColourBits[7] = {InputBits::A,     InputBits::B,      InputBits::C,    InputBits::D,
                                InputBits::Gachi, InputBits::Appeal, InputBits::Throw};
// The layout items that belong to one side and are shown or hidden together. 112 and 118 (113 and
// 119 for side 1) are also switched alone by ShowSideCursor as the side's cursor.
const int32_t kSideItems[2][9] = {{27, 29, 31, 32, 33, 37, 112, 114, 118}, {28, 30, 34, 35, 36, 38, 113, 115, 119}};
constexpr int32_t kQuitMessage = 233;
constexpr int32_t kIncompleteMessage = 268;
constexpr int32_t kCompleteMessage = 270;
constexpr float kScreenCentreX = 640.0f, kScreenCentreY = 384.0f;
// The guides: between the item batches (which close at 1000 and open again
// at 2000), so over every item below 1000; their caps' middles this far
// down, under the large pictures and their names.
constexpr uint32_t kGuidePriority = 1500;
constexpr float kGuideY = 690.0f;
// The help bar's cap size, and words a size up from the message box's.
constexpr float kGuideCapScale = 44.0f / 64.0f, kGuideWordScale = 1.5f;
constexpr int32_t kConfirmMessage = 20, kBackMessage = 21;

// The game state's device indexes the menu records 0..3; anything else reads nothing.
const CGameInput* DeviceRecord(int device) {
    // A device outside the menu slots, such as the -1 that the time limit passes to Decide, gives
    // null, and the helpers below read null as nothing pressed.
    if (device < 0 || device >= GameInputs::kSlots) return nullptr;
    return &GetGameInputs().Record(GameInputs::kMenuGroup, device);
}
bool Pressed(const CGameInput* r, int32_t bit) { return r && r->IsPressed(bit); }
// Includes the first press, so a cursor moves at once and then again at the repeat rate.
bool Repeat(const CGameInput* r, int32_t bit) { return r && (r->IsPressed(bit) || r->IsRepeat(bit)); }
bool StartOrBack(int device) {
    const CGameInput* r = DeviceRecord(device);
    return Pressed(r, InputBits::Start) || Pressed(r, InputBits::Back);
}
// Enter is Start's key and, among the menus' keys, a confirm as well: such a
// press picks (or answers yes) and neither asks to leave nor closes the box.
bool StartThatConfirms(int device) {
    const CGameInput* r = DeviceRecord(device);
    return GetGameInputs().menuKeys && Pressed(r, InputBits::Start) && Pressed(r, InputBits::B) &&
           !Pressed(r, InputBits::Back);
}

// The modes that go through states 6 to 13 before leaving; the others go straight from the last
// pick to the exit.
bool IsStageSelectMode(int32_t mode) {
    return mode == GameMode::VersusComputer || mode == GameMode::Versus || mode == GameMode::Training;
}
bool IsOneSideMode(int32_t mode) {
    return mode == GameMode::Survival || mode == GameMode::Story || mode == GameMode::TimeAttack;
}
bool IsOnlineMatch() { return kdcs::net::GetNetInfo().IsOnline(); }

}  // namespace

// An index outside the grid is clamped to the nearest cell, so the reference is valid for any
// input.
const CharaSelectCell& GetCharaSelectCell(int32_t cell) { return kCells[std::clamp(cell, 0, kCharaSelectCells - 1)]; }

// Finds the cell by character. 14 is looked up as 10, since it is a hidden choice on that cell; a
// character without a cell, such as 8, gives -1.
int32_t CharaSelectCellOf(int32_t character) {
    if (character == 14) character = 10;
    for (int32_t c = 0; c < kCharaSelectCells; ++c)
        if (kCells[c].character == character) return c;
    return -1;
}

// Tells which characters the grid and the random draw may offer. 14 is refused here although
// Decide can turn a pick of 10 into it, so callers that take over a stored character map 14 to 10
// first.
bool IsCharaSelectable(int32_t character) {
    return character >= 0 && character <= 13 && character != 8 && character != 11;
}

bool HasStoryCompletion(int32_t character) {
    return character >= 0 && character < 15 && character != 8 && character != 11 && character != 14;
}

int32_t CharaSelectNamePicture(int32_t character) {
    return character >= 0 && character < 15 ? kNamePictures[character] : kRandomNamePicture;
}

// Shuffles the numbers 0 to 14 into order without repeats and answers the first selectable one.
// The full shuffle is drawn even when its first number would do, so one call takes 15 random
// values.
int32_t ResolveRandomCharacter(int32_t order[15]) {
    bool used[15] = {};
    for (int32_t j = 0; j < 15; ++j) {
        IncrementRandomDrawCounter();
        // k counts among the numbers still unused. If the first draw gives k = 3, number 3 is
        // taken; a second k = 3 then skips it and lands on 4.
        int32_t k = static_cast<int32_t>(RandomUInt32() % static_cast<uint32_t>(15 - j));
        for (int32_t n = 0; n < 15; ++n) {
            if (used[n]) continue;
            if (k-- == 0) {
                used[n] = true;
                order[j] = n;
                break;
            }
        }
    }
    for (int32_t j = 0; j < 15; ++j)
        if (IsCharaSelectable(order[j])) return order[j];
    // Not reached in practice: order holds each number from 0 to 14 once, and that includes
    // selectable ones.
    return 0;
}

// Keeps two equal fighters apart by colour. If the other side has fighter 3 in colour 2 and this
// side asks for the same, it gets 0; had both asked for 0, it would get 1. An undecided other side
// blocks nothing.
int32_t CharaSelectColour(int32_t mode, int32_t asked, bool otherDecided, int32_t otherCharacter,
                          int32_t otherColour, int32_t character) {
    // In story mode, too, the other side never chose: its preset is no choice to avoid.
    const bool alone = mode == GameMode::ArcadeSide0 || mode == GameMode::ArcadeSide1 || mode == GameMode::Survival ||
                       mode == GameMode::TimeAttack || mode == GameMode::Story;
    if (!alone && otherDecided && otherCharacter == character && otherColour == asked) return asked == 0 ? 1 : 0;
    return asked;
}

// The cast drops the fraction, so 99.9 reads as 99 and 100 appears only when it is really reached.
// The space flag pads the number: 99 becomes " 99%".
void FormatCompletion(char* out, size_t size, float completion) {
    std::snprintf(out, size, "% 3d%%", static_cast<int>(completion));
}

// ---------------------------------------------------------------------------
// CMenuCharaSelect
// ---------------------------------------------------------------------------

CNextSequence* CMenuCharaSelect::Create() { return new (std::nothrow) CMenuCharaSelect; }

CMenuCharaSelect::CMenuCharaSelect() : CMenuSequence(ArcadeMenuKind::CharaSelect) {
    data_[0].side = 0, data_[1].side = 1;
    // Both players steer: the arrow keys stay player 2's. Enter and Space
    // pick as the B button does, and Backspace asks to leave as Back does.
    GetGameInputs().menuArrows = false;
}

CMenuCharaSelect::~CMenuCharaSelect() {
    // Set back here whatever state the screen ends in, because the menus that follow steer with
    // the arrow keys.
    GetGameInputs().menuArrows = true;
    // The tasks (stage select, box) go with the manager in the base.
    loading_.Tasks().clear();
    if (connecting_) {
        // Init put this text into a draw list, so it is detached before it is deleted; otherwise
        // the list would keep a pointer to freed memory. The completion texts below follow the
        // same order.
        connecting_->Detach();
        delete connecting_;
        connecting_ = nullptr;
    }
    for (CCSData& d : data_)
        if (d.completion) {
            d.completion->Detach();
            delete d.completion;
            d.completion = nullptr;
        }
}

// The items must be CChaSelSpriteTask: LayoutOffset, OneSideLayout and ShowLargePicture downcast
// them with an unchecked static_cast.
CMenuSpriteTask* CMenuCharaSelect::MakeItem(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) CChaSelSpriteTask(manager, scene, priority);
}

int32_t CMenuCharaSelect::StartingSide() const { return kdcs::GetKDCSInfo().playerSide == 1 ? 1 : 0; }

// In the modes for one player only that player's side has to pick. The modes against the computer
// and in training answer true for both sides, since the player picks the opponent too.
bool CMenuCharaSelect::MustChoose(int side) const {
    switch (GetGameState().mode) {
    case GameMode::ArcadeSide0: return side == 0;
    case GameMode::ArcadeSide1: return side == 1;
    case GameMode::Survival:
    case GameMode::Story:
    case GameMode::TimeAttack: return side == StartingSide();
    default: return true;
    }
}

// A side that need not choose is skipped, so its decided flag has no influence here.
bool CMenuCharaSelect::AllChosen() const {
    for (int s = 0; s < 2; ++s)
        if (MustChoose(s) && !data_[s].decided) return false;
    return true;
}

// Online, the host starts the select's session on side 0 with the round
// trip the matching measured, the guest on side 1 towards the host.
void CMenuCharaSelect::StartOnline() {
    NetSession* net = GetNetSession();
    if (!net || !online_) return;
    kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
    net->CreateCharaSelectNetwork();
    // A negative ping is raised to 0 before the unsigned cast; -1 would otherwise turn into
    // 4294967295.
    if (info.hostFlag) net->StartHost(0, static_cast<uint32_t>(info.peerPing > 0 ? info.peerPing : 0));
    else net->StartClient(1, info.peer);
    NextDebug::Printf("kd10: the online character select starts as the %s\n", info.hostFlag ? "host" : "client");
}

// The session broke: the match is scored for the one left, the result
// steps are skipped, the rules restored, the lost connection told, and the
// online menus follow.
void CMenuCharaSelect::DisconnectStep() {
    // Takes one step per call while Run bypasses the normal states. disconnectState_ goes from 0
    // to 4 and waits in 1, 2 and 3 for the matching or for the player's answer.
    NetSession* net = GetNetSession();
    kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
    kdcs::IMatchingNetwork* matching = info.Matching();
    if (connecting_) connecting_->SetEnabled(true);
    if (net) net->DrawConnectingText(connecting_);
    // Compared at the end to set disconnectChanged_, which is 1 during the first call of a new
    // step, so a step can do its one-time work there.
    const int32_t before = disconnectState_;
    switch (disconnectState_) {
    case 0: {
        NextDebug::Printf("kd10: the online character select lost its peer in state %d\n", state_);
        if (info.voice) info.voice->Stop();
        kdcs::vs::KDCSVSModeInfo& vs = kdcs::vs::GetVSModeInfo();
        vs.ClearSideWins(0);
        vs.ClearSideWins(1);
        // The win goes to the side of this machine: 0 for the host, 1 for the guest. Both counts
        // are cleared first, so it stands alone.
        vs.AddWin(info.hostFlag ? 0 : 1);
        if (matching) matching->StartRankResult(info.matchKind == 0 ? 1 : 0);
        disconnectState_ = 1;
        break;
    }
    case 1:
        // The step stays here while the status is 1. Without a matching there is nothing to wait
        // for and the next step follows at once.
        if (!matching || matching->GetRankResultStatus() != 1) {
            if (matching) matching->SkipResultExchange();
            disconnectState_ = 2;
        }
        break;
    case 2:
        if (!matching || matching->GetResultEndStatus() != 1) {
            info.ApplyOptions();
            disconnectState_ = 3;
        }
        break;
    case 3: {
        // Done once on entering the step. The menu input is enabled and its records are emptied,
        // so presses made during the match cannot answer the message box.
        if (disconnectChanged_) {
            GameInputs& inputs = GetGameInputs();
            inputs.groupDisabled[GameInputs::kMenuGroup] = 0;
            for (int s = 0; s < GameInputs::kSlots; ++s) inputs.Record(GameInputs::kMenuGroup, s).Clear();
            if (matching) matching->ResetMatching();
        }
        // Returns to this test in later calls until the matching is idle; the message about the
        // lost connection comes after that.
        if (matching && !matching->IsIdle()) {
            if (disconnectChanged_) NextDebug::Printf("kd10: the select waits for the matching to end\n");
            break;
        }
        CApplication* app = GetApplication();
        auto* box = app ? dynamic_cast<kdcs::scn::IMessageBox*>(app->GetMessageBox()) : nullptr;
        // The box is used in two phases. First any earlier answer must be gone (result 0), then
        // message 217 opens and lostShown_ is set; later calls wait until the result is neither 0
        // nor busy. Without a box the screen leaves unannounced.
        if (box) {
            const int32_t answer = box->GetResult();
            if (!lostShown_) {
                if (answer != 0) {
                    NextDebug::Printf("kd10: the select waits for the message box (%d)\n", answer);
                    break;
                }
                box->ShowMessage(217, 1, kdcs::GetKDCSInfo().menuDevice, static_cast<int32_t>(kScreenCentreX),
                                 static_cast<int32_t>(kScreenCentreY));
                ResetFade();
                lostShown_ = true;
                NextDebug::Printf("kd10: the character select tells the lost connection (message 217)\n");
                break;
            }
            if (answer == 0 || answer == kdcs::scn::MessageBoxA::kResultBusy) break;
        }
        if (net) net->ClearDisconnected();
        // From 4 on Run no longer enters this function, and finished_ below stops Run entirely.
        // The early return leaves disconnectChanged_ untouched, since no further step follows.
        disconnectState_ = 4;
        if (net) net->DestroyNetwork();
        GameState& game = GetGameState();
        game.Reset();
        if (ICockpitManager* c = game.cockpit) c->SetVisible(0, 1);
        StopBGM();
        if (connecting_) connecting_->SetEnabled(false);
        kdcs::GetKDCSInfo().MainMenuReturnFlag() = 0;
        NextDebug::Printf("kd10: the character select goes back to the online menus; sequence %d follows\n",
                          SequenceId::Matching);
        next_ = SequenceId::Matching;
        finished_ = true;
        GoToSequence(SequenceId::Matching);
        return;
    }
    default: break;
    }
    disconnectChanged_ = disconnectState_ != before ? 1 : 0;
    if (disconnectChanged_) NextDebug::Printf("kd10: the select's disconnect step %d\n", disconnectState_);
}

// One call per frame. The order matters: the quit question first, then the text, then either the
// disconnect or the current state, and the guides and tasks last, so that they work with what the
// state has just set.
void CMenuCharaSelect::Run() {
    if (finished_) return;
    messages_.Clear();
    // Kept for the whole call: Main, the stage select and the guides look at boxBusy_ and ignore
    // or hide the players' input while the question is up.
    boxBusy_ = CheckQuit() ? 1 : 0;
    if (finished_) return;
    GameState& game = GetGameState();
    if (game.mode == GameMode::Story) {
        // Both sides are asked, but DrawCompletion draws for a side only after Opening has set its
        // completionShown.
        for (int s = 0; s < 2; ++s) DrawCompletion(s);
        const CCSData& d = data_[StartingSide()];
        const int32_t shown = d.decided ? d.chosen : d.cursor;
        if (d.completionShown)
            if (CMenuSpriteTask* back = Item(StartingSide() == 0 ? 129 : 133)) back->SetVisible(HasStoryCompletion(shown));
    }
    if (connecting_) connecting_->ClearText();
    NetSession* net = GetNetSession();
    // A break during loading or the opening is held until state 3, because DisconnectStep takes
    // over only when state_ is above 2. It ends at step 4.
    if (net && online_ && net->IsDisconnected() && state_ > 2 && disconnectState_ < 4) {
        DisconnectStep();
        // The matching still has to be updated here, because the steps wait for its status to
        // change.
        if (!finished_)
            if (kdcs::IMatchingNetwork* m = kdcs::net::GetNetInfo().Matching()) m->Update();
        return;
    }
    switch (state_) {
    case 0: Init(); break;
    case 1: WaitLoad(); break;
    case 2: Opening(); break;
    case 3: Main(); break;
    case 4: ChallengerJoined(); break;
    case 5: AllDecided(); break;
    // Passes on after one call, so state 7 sees stateChanged_ on its first call and opens the
    // stage select there.
    case 6: ChangeState(7); break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13: StageSelectStep(); break;
    // Idle while the screen fades out after a yes to the quit question; CheckQuit, called above,
    // notices the end of the fade and leaves.
    case 14: break;
    case 15: Leave(); break;
    default: break;
    }
    if (!finished_) UpdateGuides();
    if (!finished_ && taskManager_) taskManager_->Run();
}

// The device whose keys pick for a side: in the modes where one player picks
// both fighters, the starting side's.
int32_t CMenuCharaSelect::ChoosingDevice(int side) const {
    const GameState& game = GetGameState();
    return game.selection[pickBoth_ ? StartingSide() : side & 1].device;
}

void CMenuCharaSelect::UpdateGuides() {
    const bool canLeave = !online_ && kdcs::GetKDCSInfo().MainMenuReturnFlag();
    for (int s = 0; s < 2; ++s) {
        kdcs::scn::KeyCapGuideRow& g = guides_[s];
        const bool wanted = guideWanted_[s] && state_ == 3 && !boxBusy_;
        // A request lasts one call. Main sets it again while the side is choosing, so the guide
        // disappears by itself as soon as Main stops asking.
        guideWanted_[s] = false;
        if (!wanted) {
            g.Show(false);
            continue;
        }
        const int32_t device = ChoosingDevice(s);
        // The caps are rebuilt only when the device or the right to leave changes, or when the row
        // is still empty; otherwise only the position is refreshed.
        if (device != guideDevice_[s] || canLeave != guideBack_[s] || g.Count() == 0) {
            g.Clear();
            g.Set(0, InputBits::B, kConfirmMessage, device);
            if (canLeave) g.Set(1, InputBits::Back, kBackMessage, device);
            guideDevice_[s] = device, guideBack_[s] = canLeave;
        }
        // Under the side's large picture, wherever the layout puts it.
        const CMenuSpriteTask* picture = Item(27 + s);
        const float x = picture ? picture->GetPositionX() : (s == 0 ? 220.0f : 1060.0f);
        const float half = g.Width() / 2;
        // x is the middle of the bar, so the limits include half its width plus a margin of 8. A
        // bar 200 wide is kept at 108 or more from the left edge.
        g.Place(std::clamp(x, half + 8.0f, kArcadeScreenWidth - half - 8.0f), kGuideY, kGuideCapScale,
                kGuideWordScale);
        g.Show(true);
    }
}

void CMenuCharaSelect::Init() {
    CMenuSequence::Init();
    // The match's rules end with the lost session, the online screen not.
    online_ = IsOnlineMatch();
    GameState& game = GetGameState();
    if (ICockpitManager* c = game.cockpit) {
        c->SetWaitMessage(1);
        c->SetVisible(1, 1);
        c->SetInfoNumber(0);
    }
    // Default cursors, on the first two cells of the grid. WaitLoad replaces them when a side has
    // a usable character from earlier.
    const int32_t starts[2] = {13, 0};
    for (int s = 0; s < 2; ++s) {
        CCSData& d = data_[s];
        d.decided = 0;
        d.cursor = d.previous = d.chosen = starts[s];
        // -1 marks a pick that did not come from the random cell; Decide sets 0 when it draws one.
        d.randomPosition = -1;
        d.changed = 0;
        if (!d.completion) d.completion = CockpitFont::Create(0, 4);
        if (d.completion) section_.InsertByPriority(d.completion, TaskPriority(21));
    }
    if (!connecting_) {
        connecting_ = CockpitFont::Create(0, 4);
        if (connecting_ && GetApplication()) {
            // Hidden until DisconnectStep enables it. It goes into the application's second draw
            // list, not into section_.
            GetApplication()->GetSecondDrawList()->InsertByPriority(connecting_, 0xFFFFFFFEu);
            connecting_->SetEnabled(false);
        }
    }
    disconnectState_ = disconnectChanged_ = 0;
    lostShown_ = false;
    // Counts the opening down in Opening: a sound at 75, the cursors at 5, input at 0.
    introCountdown_ = 80;
    challengerCountdown_ = decideHold_ = leaveCountdown_ = 0;
    timeCounter_ = timeReset_ = 0;
    pickBoth_ = opponentDelay_ = 0;
    // -1 means that no stage was chosen on this screen; Leave then asks the game state to pick
    // one.
    chosenStage_ = -1;
    leaveEffect_ = leaveEffectFrames_ = 0;
    game.playing = 0;
    if (ICockpitManager* c = game.cockpit) c->SetWaitMessage(1);
    StartOnline();
    // 14 has no cell of its own, so a kept 14 is taken as 10 and has to be chosen again with the
    // held button.
    for (PlayerProgress& p : game.progress)
        if (p.character == 14) p.character = 10;
    // Created in every mode so that it loads with the rest of the screen, although AllDecided
    // opens it only in the stage select modes. If creation fails, those modes leave without it.
    stageSelect_ = kdcs::menu::CSBgSelectTask::Create(taskManager_, &section_, 0);
    if (stageSelect_) {
        loading_.Add(stageSelect_);
        loading_.StartAll();
    }
    // This flag is what allows CheckQuit to open the quit question and the guides to offer the way
    // back.
    if (IsStageSelectMode(game.mode)) kdcs::GetKDCSInfo().MainMenuReturnFlag() = 1;
    ChangeState(1);
}

// Waits for three things in turn: the files, the loading list and, online, the session's setup.
// Then it builds the screen in one call and moves on to the opening.
void CMenuCharaSelect::WaitLoad() {
    if (NextFile::IsBusy() || loading_.IsLoading()) return;
    if (loading_.Step()) return;
    NetSession* net = GetNetSession();
    // A session that breaks during setup does not hold the screen here; it goes on to state 3,
    // where Run starts the disconnect steps.
    if (net && online_ && !net->IsSetupDone() && !net->IsDisconnected()) return;
    BuildLayout(nullptr);
    // Everything is shown first and exceptions are hidden below, so an item that must start hidden
    // has to be dealt with after this line.
    for (CMenuSpriteTask* item : items_) item->SetVisible(true);
    for (int32_t c = 0; c < kCharaSelectCells; ++c) {
        const bool selectable = kCells[c].character == kRandomCharacter || IsCharaSelectable(kCells[c].character);
        for (int32_t base : {47, 60})
            if (CMenuSpriteTask* t = Item(base + c)) t->SetVisible(selectable);
        // A cell's light shows while a cursor is on it.
        for (int32_t base : {86, 99})
            if (CMenuSpriteTask* t = Item(base + c)) t->SetVisible(false);
    }
    GameState& game = GetGameState();
    // The completion plates show with the story's completion line.
    for (int32_t i : {129, 133})
        if (CMenuSpriteTask* t = Item(i)) t->SetVisible(false);
    // A mode outside the known range becomes the one for two players, before any layout or side is
    // derived from it.
    if (game.mode <= 0 || game.mode > GameMode::TimeAttack) game.mode = GameMode::ArcadeTwoPlayers;
    const int32_t mode = game.mode;
    const int32_t start = StartingSide();
    // Puts a side's cursor on the character in its progress record. Without always, the side must
    // be active; an unselectable character leaves the default from Init.
    auto route = [&](int side, bool always) {
        const PlayerProgress& p = game.progress[side];
        if (always || p.active) {
            const int32_t c = p.character == 14 ? 10 : p.character;
            if (IsCharaSelectable(c)) data_[side].cursor = data_[side].previous = data_[side].chosen = c;
        }
    };
    switch (mode) {
    case GameMode::ArcadeSide0:
    // mode - 1 is used as the side number here, so the values of these two modes must stay 1 and
    // 2.
    case GameMode::ArcadeSide1: OneSideLayout(mode == GameMode::ArcadeSide0 ? 0 : 1); route(mode - 1, false); break;
    case GameMode::ArcadeSide0Challenged:
    // n is the side that was already playing. It keeps its colour, and also its fighter without a
    // new pick unless the rules allow reselection; the challenger picks normally.
    case GameMode::ArcadeSide1Challenged: {
        const int n = mode == GameMode::ArcadeSide0Challenged ? 0 : 1;
        route(n, true);
        data_[n].colour = game.selection[n].colour;
        route(1 - n, false);
        data_[n].decided = GetGameOptions().rules.reselection ? 0 : 1;
        if (data_[n].decided) data_[n].chosen = game.selection[n].character;
        break;
    }
    case GameMode::VersusComputer:
    case GameMode::Training:
        route(start, true);
        route(1 - start, true);
        // The opponent counts as decided until the player has picked, which keeps its cursor
        // hidden. Decide clears the flag and so opens the second pick.
        data_[1 - start].decided = 1;
        pickBoth_ = 1;
        break;
    case GameMode::Versus: route(0, true), route(1, true); break;
    case GameMode::Survival:
    case GameMode::Story:
    case GameMode::TimeAttack: OneSideLayout(start); route(start, false); break;
    default: break;
    }
    for (int s = 0; s < 2; ++s) ShowSideCursor(s, false);
    if (fade_) fade_->FadeIn(3, GetFadeColor() & 0xFFFFFFu, 0);
    PlayEffect(16);
    const bool alone0 = mode == GameMode::ArcadeSide0 || (IsOneSideMode(mode) && start == 0);
    const bool alone1 = mode == GameMode::ArcadeSide1 || (IsOneSideMode(mode) && start == 1);
    if (alone0) {
        SetItemParticle(105, 27, 35, 30001, 0, 0);
        PlayEffect(18);
    } else if (alone1) {
        SetItemParticle(105, 28, 35, 30001, 0, 0);
        PlayEffect(19);
    } else {
        SetItemParticle(105, 27, 35, 30001, 0, 0);
        SetItemParticle(105, 28, 35, 30001, 0, 0);
        PlayEffect(17);
    }
    FadeIn();
    // Passing true changes the pictures at once; a cross-fade would have no earlier picture to
    // start from.
    UpdateLargePictures(true);
    // Online play and the arcade modes below VersusComputer start from 30 seconds; -1 hides the
    // count. This matches the test at the top of UpdateTimeLimit.
    if (online_ || mode < GameMode::VersusComputer) ShowDigits(30);
    else ShowDigits(-1);
    for (kdcs::scn::KeyCapGuideRow& g : guides_) g.Insert(&section_, kGuidePriority);
    box_ = kdcs::scn::MessageBoxA::Create(taskManager_, &section_, static_cast<int32_t>(TaskPriority(24)), 7);
    quitting_ = 0;
    // Sent after the layout is complete, so the other machine is not told before this one can go
    // on.
    if (net && online_) net->SetReady();
    quitDialogue_ = 1;
    NextDebug::Printf("kd10: frame %u: character select shown, mode %d\n", UpdateCount(), mode);
    ChangeState(2);
}

// The sideways shift of an item in the layout for one player, 0 otherwise. Code that sets extraX
// directly has to add it, or the item would jump back to its place for two players.
float CMenuCharaSelect::LayoutOffset(const CMenuSpriteTask* item) const {
    return oneSide_ >= 0 ? static_cast<const CChaSelSpriteTask*>(item)->OneSideOffset(oneSide_) : 0.0f;
}

// Shows one side, hides the other and shifts the items. The absent side is marked decided, so that
// Main and the time limit never wait for it or read its input.
void CMenuCharaSelect::OneSideLayout(int side) {
    oneSide_ = side;
    ShowSideItems(side, true);
    ShowSideItems(1 - side, false);
    for (CMenuSpriteTask* item : items_) {
        item->extraX = static_cast<CChaSelSpriteTask*>(item)->OneSideOffset(side);
        item->extraY = item->extraZ = 0;
    }
    data_[1 - side].decided = 1;
}

// Undoes the shift for one player. It clears every extraX, including the one ShowDigits uses to
// centre a single digit, which ChallengerJoined therefore puts back.
void CMenuCharaSelect::ResetItemOffsets() {
    oneSide_ = -1;
    for (CMenuSpriteTask* item : items_) item->extraX = item->extraY = item->extraZ = 0;
}

void CMenuCharaSelect::ShowSideItems(int side, bool shown) {
    for (int32_t i : kSideItems[side & 1])
        if (CMenuSpriteTask* t = Item(i)) t->SetVisible(shown);
}

void CMenuCharaSelect::ShowSideCursor(int side, bool shown) {
    for (int32_t i : {112 + side, 118 + side})
        if (CMenuSpriteTask* t = Item(i)) t->SetVisible(shown);
}

// Moves both cursor items onto the cell's plate. The cursor must be a character with a cell: an
// index of -1 would address item 46, which belongs to the timer.
void CMenuCharaSelect::PlaceCursor(int side) {
    const int32_t cell = CharaSelectCellOf(data_[side].cursor);
    CMenuSpriteTask* base = Item(47 + cell);
    if (!base) return;
    const float x = base->WorldX(), y = base->WorldY();
    const float dx = side == 0 ? -1.2f : 1.2f, dy = -2.4f;
    // The item's own extra offset is added again when it is drawn, so it is subtracted here. With
    // a plate at 400 and an extra of 50, the position becomes 350 and the cursor appears at 400.
    if (CMenuSpriteTask* on = Item(118 + side)) on->SetPosition(x - on->extraX, y - on->extraY);
    if (CMenuSpriteTask* beside = Item(112 + side)) beside->SetPosition(x + dx - beside->extraX, y + dy - beside->extraY);
}

// Raises the cell's four items five above their resting priority, so a lit cell lies over its
// neighbours, and switches on the two light items (86 and 99).
void CMenuCharaSelect::Highlight(int cell) {
    if (cell < 0 || cell >= kCharaSelectCells) return;
    const int32_t runs[4] = {47, 60, 86, 99};
    for (int32_t base : runs)
        if (CMenuSpriteTask* t = Item(base + cell)) {
            t->SetDrawPriority(static_cast<uint32_t>(std::max(t->GetEntry().priority, 0)) + 1 + 5);
            if (base == 86 || base == 99) t->SetVisible(true);
        }
    // The new priorities take effect through this sorting, so it follows the loop and not each
    // single item.
    section_.ResortPending();
    PlayItemAnime(47 + cell, 47);
    PlayItemAnime(86 + cell, 45);
    PlayItemAnime(99 + cell, 46);
}

// Reverses Highlight when a cursor leaves a cell or a pick is made there. With decisionOnly, items
// other than the plate keep their raised priority.
void CMenuCharaSelect::Release(int cell, int side, bool decisionOnly) {
    if (cell < 0 || cell >= kCharaSelectCells) return;
    const CCSData& other = data_[1 - side];
    // In a versus mode both cursors may rest on one cell; while the other side is still choosing
    // there, the cell stays lit.
    if (GetGameState().IsVersusMode() && !other.decided && CharaSelectCellOf(other.cursor) == cell) return;
    const int32_t runs[4] = {47, 60, 86, 99};
    for (int32_t base : runs) {
        CMenuSpriteTask* t = Item(base + cell);
        if (!t) continue;
        if (base == 86 || base == 99) t->SetVisible(false);
        if (decisionOnly && base != 47) continue;
        t->SetDrawPriority(static_cast<uint32_t>(std::max(t->GetEntry().priority, 0)) + 1);
    }
    section_.ResortPending();
    PlayItemAnime(47 + cell, 50);
    PlayItemAnime(86 + cell, 48);
    PlayItemAnime(99 + cell, 49);
}

// Counts 80 calls: the sound comes with the 5th, the cursors with the 75th, and the screen takes
// input after the 80th.
void CMenuCharaSelect::Opening() {
    GameState& game = GetGameState();
    --introCountdown_;
    if (introCountdown_ == 75) PlaySE(116);
    if (introCountdown_ == 5) {
        for (int s = 0; s < 2; ++s) {
            // A side that keeps its earlier fighter, or that has no player, gets no cursor and no
            // lit cell.
            if (data_[s].decided || !MustChoose(s)) continue;
            PlaceCursor(s);
            Highlight(CharaSelectCellOf(data_[s].cursor));
            ShowSideCursor(s, true);
        }
        // Gives the opponent's cursor items other pictures when the player picks for both sides,
        // so the second pick can be told from the first.
        if (pickBoth_) {
            const int o = 1 - StartingSide();
            SetItemPicture(112 + o, o == 0 ? 14 : 15);
            SetItemPicture(114 + o, o == 0 ? 16 : 17);
        }
    }
    if (introCountdown_ <= 0) {
        if (game.mode == GameMode::Story) data_[StartingSide()].completionShown = 1;
        NextDebug::Printf("kd10: frame %u: character select takes input\n", UpdateCount());
        ChangeState(3);
    }
}

// Reads the sides, then updates pictures, cursors and cells, then the time limit, and looks for
// the end of picking last, so a pick made by input or by the time limit changes the state in the
// same call.
void CMenuCharaSelect::Main() {
    GameState& game = GetGameState();
    ++frame_;
    bool shared = true;
    if (stateChanged_) {
        if (NetSession* net = GetNetSession(); net && online_) {
            net->BeginBattleSync();
            // This frame runs before the exchange starts: no input of it is shared.
            shared = false;
        }
        game.SetPlaying();
        if (ICockpitManager* c = game.cockpit) c->SetWaitMessage(0);
    }
    if (!boxBusy_ && shared) {
        if (pickBoth_) {
            const int start = StartingSide(), other = 1 - start;
            if (!data_[start].decided) {
                ReadSide(start, game.selection[start].device);
            } else if (!data_[other].decided) {
                // A pause of 20 calls between the two picks, during which the second cursor is
                // visible but takes no input.
                if (opponentDelay_ > 0) {
                    --opponentDelay_;
                } else {
                    // The opponent's pick on the player's device, for this call only.
                    const int32_t own = game.selection[other].device;
                    // Decide passes selection[other].device on to SetupSide, so it holds the
                    // player's device during the call. Both branches below put the old number
                    // back.
                    game.selection[other].device = game.selection[start].device;
                    ReadSide(other, game.selection[start].device);
                    if (!data_[other].decided) game.selection[other].device = own;
                    else game.selection[other].device = own;
                }
            }
        } else {
            for (int s = 0; s < 2; ++s) {
                // In these modes the other side has no player yet; its device may not move
                // anything before TryChallenger lets it in.
                if (s == 0 && game.mode == GameMode::ArcadeSide1) continue;
                if (s == 1 && game.mode == GameMode::ArcadeSide0) continue;
                ReadSide(s, game.selection[s].device);
            }
        }
    }
    UpdateLargePictures(false);
    for (int s = 0; s < 2; ++s) {
        CCSData& d = data_[s];
        // When one player picks both, the second side becomes active only after the starting side
        // has decided.
        const bool choosing = pickBoth_ ? (s == StartingSide() || data_[StartingSide()].decided) : MustChoose(s);
        PlaceCursor(s);
        // A decided side is skipped because Decide has already released its cell. The old cell is
        // released before the new one is lit.
        if (d.changed && !d.decided) {
            Release(CharaSelectCellOf(d.previous), s, false);
            Highlight(CharaSelectCellOf(d.cursor));
            PlaySE(8);
        }
        ShowSideCursor(s, choosing && !d.decided);
        guideWanted_[s] = choosing && !d.decided;
    }
    UpdateTimeLimit();
    if (finished_) return;
    if (AllChosen()) {
        game.playing = 0;
        // Starts to run down only in AllDecided, after the hold set by Decide, and in the stage
        // select modes only after the stage has been chosen.
        leaveCountdown_ = 65;
        ChangeState(5);
    } else if (TryChallenger()) {
        ChangeState(4);
    }
}

// Turns one device's input into a decision or a cursor move. A pick is looked for first and, if it
// succeeds, ends the call, so a direction held at the same moment does not move the cursor.
void CMenuCharaSelect::ReadSide(int side, int device) {
    CCSData& d = data_[side];
    if (d.decided) return;
    const CGameInput* r = DeviceRecord(device);
    // Backspace is Back's key and, among the menus' keys, D as well: it goes
    // back and picks nothing.
    const bool backKey = Pressed(r, InputBits::Back);
    // If several buttons are pressed together, the lowest colour number counts. A refused colour
    // ends the search, and the directions are still read.
    for (int32_t k = 0; k < 7; ++k)
        if (Pressed(r, kColourBits[k]) && !(backKey && kColourBits[k] == InputBits::D)) {
            if (Decide(side, k, device)) return;
            break;
        }
    int32_t cell = CharaSelectCellOf(d.cursor);
    if (cell < 0) cell = 0;
    // Up or down is applied first and left or right starts from the cell reached, so a diagonal
    // makes two steps in one call.
    if (Repeat(r, InputBits::Up)) cell = kCells[cell].up;
    else if (Repeat(r, InputBits::Down)) cell = kCells[cell].down;
    if (Repeat(r, InputBits::Left)) cell = kCells[cell].left;
    else if (Repeat(r, InputBits::Right)) cell = kCells[cell].right;
    const int32_t next = kCells[cell].character;
    // 14 is compared as 10, the character of its cell; otherwise standing still there would count
    // as a move.
    const int32_t shown = d.cursor == 14 ? 10 : d.cursor;
    if (next != shown) {
        d.previous = d.cursor;
        d.cursor = next;
        d.changed = 1;
    } else {
        // Cleared when nothing moves, so the sound and the cell animation in Main play once per
        // step.
        d.changed = 0;
    }
}

// Fixes a side's fighter and colour and answers false when the colour is still locked. Called by
// ReadSide with a button's colour, and by the time limit with colour 0, which needs no unlock and
// so cannot be refused.
bool CMenuCharaSelect::Decide(int side, int colour, int device) {
    GameState& game = GetGameState();
    CCSData& d = data_[side];
    CCSData& other = data_[1 - side];
    // Remembered before the opponent's flag is cleared below, because the stage chooser depends on
    // the state before this pick.
    const bool otherWasDecided = other.decided != 0;
    d.decided = 1;
    if (d.cursor == kRandomCharacter) {
        // The fighter is drawn before the colour is checked, because the unlocks belong to the
        // fighter actually drawn.
        d.chosen = ResolveRandomCharacter(d.order);
        d.randomPosition = 0;
    } else {
        d.chosen = d.cursor;
        d.randomPosition = -1;
    }
    const UnlockRecord& unlocks = GetUnlockRecord();
    bool unlocked5, unlocked6;
    if (online_) {
        // Each side's own flags, as its machine sent them.
        const kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
        const int32_t c = std::clamp(d.chosen, 0, 14);
        unlocked5 = info.colourUnlock5[side & 1][c] != 0;
        unlocked6 = info.colourUnlock6[side & 1][c] != 0;
    } else {
        unlocked5 = unlocks.IsColour5Unlocked(d.chosen);
        unlocked6 = unlocks.IsColour6Unlocked(d.chosen);
    }
    if ((colour == 6 && !unlocked6) || (colour == 5 && !unlocked5)) {
        // Takes the decision back completely. A random pick returns to the random cell, so the
        // next try draws a new fighter.
        d.decided = 0;
        if (d.randomPosition >= 0) d.chosen = d.cursor, d.randomPosition = -1;
        return false;
    }
    const CGameInput* r = DeviceRecord(device);
    // Holding HeatUp while picking 10 gives 14, if it is unlocked, the match is offline with a
    // stage select, and the other side has not taken 14 already. The time limit passes no device,
    // so it cannot choose 14.
    if (!online_ && IsStageSelectMode(game.mode) && unlocks.IsCharacter14Unlocked() &&
        !(other.decided && other.chosen == 14) && d.chosen == 10 && r && r->IsHeld(InputBits::HeatUp))
        d.chosen = 14;
    // Opens the second pick. It has to come before the colour is settled, or the opponent's preset
    // would count as a choice to avoid.
    if (pickBoth_ && side == StartingSide()) other.decided = 0;
    d.colour = CharaSelectColour(game.mode, colour, other.decided != 0, other.chosen, other.colour, d.chosen);
    game.SetupSide(side, game.selection[side].device, d.chosen, d.colour);
    // The first side to decide chooses the stage. When one player picks both fighters, that is the
    // starting side, and the opponent's later pick does not change it.
    if (!otherWasDecided || (pickBoth_ && side == StartingSide())) stageChooser_ = side;
    PlayEffect(14 + side);
    if (fade_) fade_->FadeIn(9, 0xFFFFFFu, 0);
    Release(CharaSelectCellOf(d.cursor), side, true);
    SetItemParticle(107, 27 + side, 0, 30001, 0, 0);
    PlaySE(9);
    // Set anew by each pick, so AllDecided waits the full 100 calls after the last one and not
    // after the first.
    decideHold_ = 100;
    PlaySE(GetCharaCallSE(d.chosen));
    if (pickBoth_ && side == StartingSide()) {
        const int o = 1 - side;
        PlaceCursor(o);
        Highlight(CharaSelectCellOf(data_[o].cursor));
        ShowSideCursor(o, true);
        opponentDelay_ = 20;
    }
    NextDebug::Printf("kd10: frame %u: side %d chose fighter %d, colour %d\n", UpdateCount(), side, d.chosen, d.colour);
    return true;
}

bool CChaSelSpriteTask::ShowPicture(CMenuSpriteData* data, int32_t picture, uint32_t fade, int32_t length, float dx,
                                    float dy) {
    // UpdateLargePictures asks for the same picture again in every call of Main; returning early
    // here keeps a running fade from starting over.
    if (data == shownData_ && picture == shownPicture_) return true;
    // On failure the remembered picture stays as it was, so the next call tries again.
    if (!SetPictureFrom(data, picture)) return false;
    shownData_ = data;
    shownPicture_ = picture;
    rect_.SetOffset(dx, dy);
    if (fade != 0 && length > 1) {
        fadeActive_ = 1;
        fadeCounter_ = 0;
        fadeLength_ = static_cast<float>(length);
        fadeFlags_ = fade;
    }
    return true;
}

// The large pictures cross-fade with a soft wipe over 8 frames while the
// cursor moves, and change at once when the screen is built.
void CMenuCharaSelect::ShowLargePicture(int32_t item, bool common, int32_t picture, bool built, float dx, float dy) {
    auto* task = static_cast<CChaSelSpriteTask*>(Item(item));
    // The fighters' pictures come from the common resource, while the names and the random picture
    // belong to this screen's own.
    CMenuResourceManager* pack = common ? GetCommonMenuResource() : resource_;
    if (!task || !pack) return;
    constexpr uint32_t kCrossWipe = CMenuSprite::kFadeCross | CMenuSprite::kFadeSoftWipe;
    // A fade of 0 and a length of 1 both switch the fade off in ShowPicture.
    task->ShowPicture(&pack->Data(), picture, built ? 0u : kCrossWipe, built ? 1 : 8, dx, dy);
}

void CMenuCharaSelect::UpdateLargePictures(bool built) {
    for (int s = 0; s < 2; ++s) {
        const CCSData& d = data_[s];
        // While undecided, the random cell shows its own picture and name. After the decision the
        // branch below shows the fighter that was drawn.
        if (d.cursor == kRandomCharacter && !d.decided) {
            ShowLargePicture(27 + s, false, kRandomLargePicture, built, 0, 0);
            ShowLargePicture(29 + s, false, kRandomLargePicture, built, 0, 0);
            ShowLargePicture(37 + s, false, kRandomNamePicture, true, 0, 0);
            continue;
        }
        const int32_t c = d.decided ? d.chosen : d.cursor;
        float dx = 0, dy = 0;
        GetCharaLayoutOffset(c, &dx, &dy);
        ShowLargePicture(27 + s, true, GetCharaLayoutAnime(c), built, dx, dy);
        ShowLargePicture(29 + s, true, GetCharaLayoutAnime(c), built, dx, dy);
        ShowLargePicture(37 + s, false, CharaSelectNamePicture(c), true, 0, 0);
    }
}

// Writes a number of seconds into the timer items, with the tens in 41 to 43 and the ones in 44 to
// 46. 27 uses pictures 65 and 70; a negative number hides the tens and shows picture 73.
void CMenuCharaSelect::ShowDigits(int32_t r) {
    const bool hidden = r < 0;
    // A single digit moves 20 to the left, into the middle of the space for two.
    const float ones = hidden || r < 10 ? -20.0f : 0.0f;
    // The last seconds, 3 to 0, have pictures of their own: 2 uses 47, while 7 uses 70.
    const int32_t picture = hidden ? 73 : (r < 4 ? 45 + r : 63 + r % 10);
    for (int32_t i : {44, 45, 46}) {
        SetItemPicture(i, picture);
        if (CMenuSpriteTask* t = Item(i)) t->extraX = LayoutOffset(t) + ones;
    }
    for (int32_t i : {41, 42, 43}) {
        CMenuSpriteTask* t = Item(i);
        if (!t) continue;
        if (!hidden && r >= 10) {
            SetItemPicture(i, 63 + r / 10);
            t->SetVisible(true);
        } else {
            t->SetVisible(false);
        }
    }
    shownSeconds_ = r;
}

void CMenuCharaSelect::UpdateTimeLimit() {
    const GameState& game = GetGameState();
    // Offline, the modes from VersusComputer on have no limit, and the counter stays at 0.
    if (!online_ && game.mode >= GameMode::VersusComputer) {
        timeCounter_ = 0;
        return;
    }
    ++timeCounter_;
    // A challenger gives both players the full time. TryChallenger sets the flag, and the counter
    // restarts with the next call of Main, since it stands still in the other states.
    if (timeReset_) {
        timeReset_ = 0;
        timeCounter_ = 0;
        PlayEffect(12);
    }
    // 60 calls count as one second: the 60th brings the display to 29, the 1800th to 0.
    const int32_t s = timeCounter_ / 60, r = 30 - s;
    const bool whole = timeCounter_ % 60 == 0;
    if (r >= 0) {
        if (r != shownSeconds_) ShowDigits(r);
        if (whole) PlaySE(r <= 3 ? 7 : 11);
        if (whole && r <= 3) PlayEffect(11);
    }
    // The choice is forced two seconds after 0, at count 1920; before that, players can still pick
    // for themselves. Requiring a whole second makes it happen once.
    if (r == -2 && whole) {
        PlayEffect(10);
        for (int side = 0; side < 2; ++side) {
            if (data_[side].decided) continue;
            if (side == 0 && game.mode == GameMode::ArcadeSide1) continue;
            if (side == 1 && game.mode == GameMode::ArcadeSide0) continue;
            Decide(side, 0, -1);
        }
        // Main has already updated the pictures in this call, so they are refreshed for the forced
        // picks.
        UpdateLargePictures(false);
        for (int side = 0; side < 2; ++side) ShowSideCursor(side, false);
    }
}

// Lets a second player into an arcade run for one player. It works only until the playing side has
// decided.
bool CMenuCharaSelect::TryChallenger() {
    GameState& game = GetGameState();
    if (game.mode != GameMode::ArcadeSide0 && game.mode != GameMode::ArcadeSide1) return false;
    const int playing = game.mode == GameMode::ArcadeSide0 ? 0 : 1, joining = 1 - playing;
    // The join is tried last, after the cheaper conditions, so nobody is let in when the screen
    // could not take them.
    if (data_[playing].decided || !TryJoinPlayer(joining)) return false;
    game.JoinChallenger(joining);
    const PlayerProgress& p = game.progress[joining];
    if (p.keptRoute || p.active) {
        const int32_t c = p.character == 14 ? 10 : p.character;
        if (IsCharaSelectable(c)) data_[joining].cursor = data_[joining].previous = c;
    }
    PlayEffect(playing == 0 ? 0 : 1);
    PlayEffect(20);
    if (fade_) fade_->FadeOutIn(10, 37, 0xFFFFFFu, 0);
    ShowSideItems(0, true), ShowSideItems(1, true);
    // Comes before PlaceCursor below, which reads the cells' positions; with the old shift the
    // cursor would land beside its cell.
    ResetItemOffsets();
    timeReset_ = 1;
    // The joining side was marked decided by the layout for one player; without clearing it, that
    // side could never pick.
    data_[0].decided = data_[1].decided = 0;
    challengerCountdown_ = 65;
    SetItemParticle(105, 27, 0, 30001, 0, 0);
    SetItemParticle(105, 28, 0, 30001, 0, 0);
    PlaceCursor(joining);
    ShowSideCursor(0, false), ShowSideCursor(1, false);
    NextDebug::Printf("kd10: a challenger joins on side %d: mode %d\n", joining, game.mode);
    return true;
}

void CMenuCharaSelect::ChallengerJoined() {
    GameState& game = GetGameState();
    if (stateChanged_) {
        if (ICockpitManager* c = game.cockpit) c->SetWaitMessage(1);
        game.playing = 0;
    }
    if (game.IsVersusMode()) --challengerCountdown_;
    // Lights the cells once, five calls before input returns; the cursors appear in the same call.
    if (challengerCountdown_ == 5)
        for (int s = 0; s < 2; ++s) {
            PlaceCursor(s);
            Highlight(CharaSelectCellOf(data_[s].cursor));
        }
    if (challengerCountdown_ <= 5)
        for (int s = 0; s < 2; ++s) ShowSideCursor(s, true);
    // ResetItemOffsets has removed the shift of a single digit, and the old time stays on display
    // until Main restarts it, so the shift is applied again here.
    if (30 - timeCounter_ / 60 < 10)
        for (int32_t i : {44, 45, 46})
            if (CMenuSpriteTask* t = Item(i)) t->extraX = LayoutOffset(t) - 20.0f;
    if (challengerCountdown_ <= 0) ChangeState(3);
}

// Stage select modes come here twice: first with decideHold_ running, which leads to state 6, and
// again from state 13 with the hold used up, where only leaveCountdown_ runs. The other modes do
// both parts in one stay.
void CMenuCharaSelect::AllDecided() {
    GameState& game = GetGameState();
    if (stateChanged_) {
        if (ICockpitManager* c = game.cockpit) c->SetWaitMessage(1);
        game.playing = 0;
    }
    if (decideHold_ > 0) {
        if (--decideHold_ > 0) return;
        if (IsStageSelectMode(game.mode) && stageSelect_) {
            ChangeState(6);
            return;
        }
        LeavePreparation();
        return;
    }
    // Without a stage select the exit was prepared when the hold ended, and after one it was
    // prepared in state 13; the flag keeps the effects from playing twice.
    if (!leavePrepared_) LeavePreparation();
    --leaveCountdown_;
    if (leaveCountdown_ == 20 && game.mode == GameMode::Story) data_[StartingSide()].completionShown = 0;
    if (leaveCountdown_ <= 0) ChangeState(15);
}

void CMenuCharaSelect::LeavePreparation() {
    leavePrepared_ = true;
    // No new quit question may open during the exit, and one already open is closed here.
    quitDialogue_ = 0;
    if (box_ && box_->GetResult() != 0) box_->Close();
    PlayEffect(13);
    if (fade_) fade_->FadeOut(20, 0xFFFFFFu, 46);
    for (int32_t i : {27, 28})
        if (CMenuSpriteTask* t = Item(i)) t->Rect().StartWipeY(65.0f, 0.2f, true);
    PlayLeaveSE();
    const int32_t mode = GetGameState().mode;
    // The side without a player has its picture hidden in these two modes and gets no particles.
    if (mode != GameMode::ArcadeSide1) SetItemParticle(106, 27, 0, 30001, 0, 0);
    if (mode != GameMode::ArcadeSide0) SetItemParticle(106, 28, 0, 30001, 0, 0);
}

void CMenuCharaSelect::StageSelectStep() {
    GameState& game = GetGameState();
    // Not checked for null: AllDecided enters state 6 only when the task exists.
    kdcs::menu::CSBgSelectTask* ss = stageSelect_;
    switch (state_) {
    case 7:
        if (stateChanged_) {
            ss->SetCentre(static_cast<int32_t>(kScreenCentreX), static_cast<int32_t>(kScreenCentreY));
            // Online, a chooser on the other machine has no keys here.
            const int32_t chooser = game.selection[stageChooser_].device;
            ss->SetChooserDevice(online_ && chooser != kdcs::GetKDCSInfo().menuDevice
                                     ? kdcs::menu::CSBgSelectTask::kRemoteChooser
                                     : chooser);
            if (online_) ss->Open(1, 31);
            else ss->Open(0, 0);
            NextDebug::Printf("kd10: frame %u: stage select opens\n", UpdateCount());
        }
        if (!ss->IsOpening()) {
            NextDebug::Printf("kd10: frame %u: stage select takes input\n", UpdateCount());
            ChangeState(8);
        }
        break;
    case 8:
        // One player chooses the stage: when it is the menus' player, the
        // arrow keys steer it too, as in every menu of his alone.
        GetGameInputs().menuArrows =
            game.selection[stageChooser_].device == kdcs::GetKDCSInfo().menuDevice;
        // The stage select takes input from state 9 on, one call after the arrow keys have been
        // assigned.
        ChangeState(9);
        break;
    case 9: {
        if (boxBusy_) break;
        const CGameInput* r = DeviceRecord(game.selection[stageChooser_].device);
        // Letting go of both directions clears the delay, so a fresh tap scrolls at once while a
        // held key waits between steps.
        if (!(r && (r->IsHeld(InputBits::Left) || r->IsHeld(InputBits::Right)))) repeatDelay_ = 0;
        const bool press = Pressed(r, InputBits::C) || Pressed(r, InputBits::D) || Pressed(r, InputBits::B) ||
                           Pressed(r, InputBits::A);
        // A choice is refused during scrolling, when no stage rests in the middle yet. Running out
        // of time counts as a press.
        if (!ss->IsDecided() && !ss->IsScrolling() && (press || ss->IsTimeUp())) {
            const int32_t value = ss->Decide();
            chosenStage_ = value;
            int32_t stage = value;
            // A value outside 0 to 11 stands for random and is replaced by one of the twelve
            // stages. chosenStage_ keeps the value before the draw.
            if (stage < 0 || stage > 11) {
                IncrementRandomDrawCounter();
                stage = static_cast<int32_t>(RandomUInt32() % 12u);
            }
            PlaySE(9);
            game.nextStage = stage;
            NextDebug::Printf("kd10: frame %u: stage select chose %d: stage %d\n", UpdateCount(), value, stage);
            GetGameInputs().menuArrows = false;
            ChangeState(10);
            break;
        }
        if (repeatDelay_ > 0) {
            --repeatDelay_;
        } else if (Repeat(r, InputBits::Right)) {
            if (!ss->IsBusy()) {
                // The strip moves against the key: pressing right brings the next stage in from
                // the right, so the row scrolls left.
                ss->ScrollLeft();
                PlaySE(8);
                repeatDelay_ = 7;
            }
        } else if (Repeat(r, InputBits::Left)) {
            if (!ss->IsBusy()) {
                ss->ScrollRight();
                PlaySE(8);
                repeatDelay_ = 7;
            }
        }
        if (Repeat(r, InputBits::Up)) {
            PlaySE(8);
            ss->PrevBgm();
        } else if (Repeat(r, InputBits::Down)) {
            PlaySE(8);
            ss->NextBgm();
        }
        break;
    }
    case 10:
        if (!ss->IsBusy()) ChangeState(11);
        break;
    case 11:
        if (stateChanged_) {
            ss->Close();
            int32_t track = 0;
            const int32_t flag = ss->GetSelectedBgm(&track);
            // The track is read on closing. A flag of 0 stores 0, which removes an override left
            // from an earlier match.
            game.MusicOverride() = flag ? track : 0;
        }
        // Goes on as soon as the closing has begun, not when it is over; state 13 waits for its
        // own effect instead.
        if (ss->IsBusy()) ChangeState(12);
        break;
    case 12: ChangeState(13); break;
    case 13:
        if (stateChanged_) {
            leaveEffect_ = PlayEffect(2);
            leaveEffectFrames_ = 0;
        }
        // The number PlayEffect returned is used as a count of calls. With 30, the 31st call
        // passes; with 0, the first does.
        if (leaveEffectFrames_++ >= leaveEffect_) {
            LeavePreparation();
            ChangeState(5);
        }
        break;
    default: break;
    }
}

// Answers true while the question or the quit itself owns the input. The result 1 is the yes;
// other results that are not 0 hold the input back for the call in which they appear.
bool CMenuCharaSelect::CheckQuit() {
    if (!box_) return false;
    const int32_t result = box_->GetResult();
    if (result == 1) {
        quitting_ = 1;
        ChangeState(14);
        SetFadeColor(0xFF000000u);
        FadeOut();
        return true;
    }
    if (result == kdcs::scn::MessageBoxA::kResultBusy) {
        const int32_t d = box_->GetDevice();
        if (box_->IsOpen() && StartOrBack(d) && !StartThatConfirms(d)) {
            PlaySE(1);
            box_->Close();
        }
        return true;
    }
    if (result != 0) return true;
    // The quit branch below lies behind this test, so the flag must stay set until the fade has
    // ended; clearing it earlier would leave the screen stuck in state 14.
    if (online_ || !kdcs::GetKDCSInfo().MainMenuReturnFlag()) return false;
    GameState& game = GetGameState();
    if (quitting_) {
        if (IsFadeEnd()) {
            game.RecordCoin();
            if (ICockpitManager* c = game.cockpit) c->SetVisible(0, 1);
            NextDebug::Printf("kd10: character select quits to the main menu\n");
            next_ = SequenceId::MainMenu;
            kdcs::GetKDCSInfo().MainMenuReturnFlag() = 0;
            GoToSequence(SequenceId::MainMenu);
            StopBGM();
            finished_ = true;
        }
        return true;
    }
    if (!quitDialogue_ || !box_->IsClosed()) return false;
    int32_t device = -1;
    const int32_t own = game.selection[StartingSide()].device;
    const int32_t other = game.selection[1 - StartingSide()].device;
    const auto asks = [](int32_t d) { return StartOrBack(d) && !StartThatConfirms(d); };
    // The starting side's device is asked first and then answers the box; the other side may ask
    // only in a versus mode.
    if (asks(own)) device = own;
    else if (game.IsVersusMode() && asks(other)) device = other;
    if (device < 0) return false;
    box_->ShowMessage(kQuitMessage, 0, device, static_cast<int32_t>(kScreenCentreX),
                      static_cast<int32_t>(kScreenCentreY));
    // Main keeps running without reading input while the box is open. A changed flag left at 1
    // would replay the move sound and the cell animation in each of those calls.
    data_[0].changed = data_[1].changed = 0;
    return true;
}

void CMenuCharaSelect::DrawCompletion(int side) {
    CCSData& d = data_[side];
    if (!d.completion || !d.completionShown) return;
    const int32_t c = d.decided ? d.chosen : d.cursor;
    if (!HasStoryCompletion(c)) return;
    const UnlockRecord& unlocks = GetUnlockRecord();
    // Both positions lie 344 from the middle of the screen at 640.
    const int32_t x = side == 0 ? 296 : 984, y = 537;
    const int32_t line = d.completion->GetLineHeight(d.completion->GetFont());
    if (!unlocks.IsCharaComplete(c)) {
        const char* text = GetAsciiMessage(kIncompleteMessage);
        d.completion->DrawTextCentered(text ? text : "", x, y, 0xFFFFFFFFu);
        char value[16];
        FormatCompletion(value, sizeof value, unlocks.GetCharaCompletion(c));
        d.completion->DrawTextCentered(value, x, y + line, 0xFFFFFFFFu);
    } else {
        const double k = static_cast<double>(d.pulse);
        // The brightness swings between 191 and 255 over 20 calls: pulse 5 gives 255, pulse 15
        // gives 191. Red and green take it and blue stays 0, so the text pulses in yellow.
        const auto level = static_cast<uint8_t>(static_cast<int>(223.0 + 32.0 * std::sin(6.283185307179586 * k / 20.0)));
        const uint32_t colour = 0xFF000000u | (uint32_t{level} << 16) | (uint32_t{level} << 8);
        const char* text = GetAsciiMessage(kCompleteMessage);
        d.completion->DrawTextCentered(text ? text : "", x, y + line / 2, colour);
        // Runs from 1 to 20 and starts again at 1, one full swing of the sine.
        d.pulse = d.pulse % 20 + 1;
    }
}

// Ends the online session, then names the sequence that follows. Offline it finishes in its first
// call.
void CMenuCharaSelect::Leave() {
    GameState& game = GetGameState();
    NetSession* net = GetNetSession();
    if (stateChanged_) {
        if (net && online_) net->BeginDisconnect();
        kdcs::GetKDCSInfo().MainMenuReturnFlag() = 0;
    }
    if (net && online_) {
        // Comes back in later calls until the connection is closed; the session is destroyed only
        // then, and the code below runs once.
        if (net->IsConnected()) return;
        net->DestroyNetwork();
    }
    if (ICockpitManager* c = game.cockpit) c->SetWaitMessage(0);
    int32_t next = SequenceId::Battle;
    if (game.mode == GameMode::ArcadeSide0 || game.mode == GameMode::ArcadeSide1) {
        next = SequenceId::StageIntro;
        StopOtherBGM(ArcadeMenuKind::StageIntro);
    } else if (game.mode == GameMode::Story) {
        GetStoryInfo().SetBoth(1, static_cast<int32_t>(kdcs::lv::LevelExpForLevel(1)));
        next = SequenceId::Story;
        StopOtherBGM(ArcadeMenuKind::StageIntro);
    } else {
        // With a stage from the stage select, nextStage is already set; picking another here would
        // overwrite the player's choice.
        if (chosenStage_ < 0) game.PickNextStage();
        StopOtherBGM(ArcadeMenuKind::InterMission);
    }
    next_ = next;
    NextDebug::Printf("kd10: frame %u: character select leaves: mode %d, fighters %d and %d, stage %d; sequence %d follows\n",
                      UpdateCount(), game.mode, game.selection[0].character, game.selection[1].character,
                      game.nextStage, next);
    finished_ = true;
    GoToSequence(next);
}
