/*
 * Runs the pause menus as small state machines. Each menu's Run switches on state_, and OnItem
 * picks the next state through Go; the move list and the confirmations count their own progress in
 * step_, which Go resets. A menu ends either by reaching its last state, where Run returns false,
 * or by setting phase_ to 3 directly, and closeCode_ tells how it ended. CreatePauseMenu must make
 * the widgets before Build, and RegisterBattleMenuModules hands the creator and the move list
 * reader to the battle.
 */
#include "frontend/battlemenu/PauseKinds.h"

#include <cstdio>
#include <new>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "input/GameInputMenu.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "records/StoryInfo.h"
#include "records/UnlockRecord.h"
#include "frontend/RenderSpace.h"
#include "frontend/battlemenu/TrainingMenu.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/TextBox.h"
#include "frontend/widgets/WidgetKit.h"
#include "frontend/widgets/Window.h"

namespace kdcs::pause {

namespace {

constexpr int32_t kCompletionMessage = 269;
constexpr int32_t kMoveListPriorityOffset = 10;

void PlaySound(int32_t entry) { scn::PlayMenuSound(entry); }

// Null means the global message box is used. The box is borrowed and is not deleted here.
scn::IMessageBox* g_confirmationBox = nullptr;

// The battle's pause interface over the menus.
IPauseMenu* CreateForBattle(INextTaskManager* manager, CNextScene* scene, int32_t mode) {
    return CreatePauseMenuForMode(mode, manager, scene, TaskPriority(24));
}

// Holds no state; it forwards to the skill functions, whose shared record keeps the files and
// textures.
class MoveListReader final : public IMoveList {
public:
    CNextTask* CreateReader(int32_t page0, int32_t page1) override {
        return skill::CreateSkillListReader(page0, page1);
    }
    CNextTask* CreateReaderForSide(int32_t side, int32_t character) override {
        return skill::CreateSkillListReaderForSide(side, character);
    }
    void Release() override { skill::ReleaseSkillListResources(); }
};

}  // namespace

// The second number of each row matches an id in the menu's OnItem, here 0, 2 and 3, so a row and
// its case must change together.
const PauseMenuItem kArcadeItems[3] = {{58, 0, 0, 0, 0, 185}, {61, 2, 0, 0, 0, 189}, {65, 3, 0, 0, 0, 192}};
const PauseMenuItem kStoryItems[2] = {{58, 0, 0, 0, 0, 186}, {65, 1, 0, 0, 0, 192}};
const PauseMenuItem kVS2PItems[4] = {
    {58, 0, 0, 0, 0, 185}, {61, 2, 0, 0, 0, 189}, {64, 3, 0, 0, 0, 191}, {65, 4, 0, 0, 0, 192}};

void SetConfirmationBox(scn::IMessageBox* box) { g_confirmationBox = box; }

scn::IMessageBox* GetConfirmationBox() { return g_confirmationBox ? g_confirmationBox : scn::GetGlobalMessageBox(); }

void RestoreFighterKeyMaps() {
    // The battle record is never null; its fighter links may be.
    const PlayerManagerTask* players = GetBattleState().playerManager;
    if (!players) return;
    for (int32_t s = 0; s < 2; ++s) {
        PlayerTask* f = players->GetFighter(s);
        // The side number picks both the fighter and the key map, so fighter 0 gets the map
        // selected for side 0.
        if (f && f->keyConfig) f->keyConfig = GetGameOptions().SelectedKeyMap(s);
    }
}

int32_t SideOfDevice(int32_t device) {
    const SideSelection* selection = GameStateSelections();
    if (selection[0].device == device) return 0;
    if (selection[1].device == device) return 1;
    return 2;
}

void FormatCompletion(const char* label, float percent, int32_t language, char* out, int32_t size, int32_t* x) {
    if (!out || size <= 0) return;
    // Both parts are cut, not rounded: 87.46 gives 87 and 874 % 10 = 4, so the line reads 87.4%.
    const int32_t whole = static_cast<int32_t>(percent);
    const int32_t tenth = static_cast<int32_t>(percent * 10.0f) % 10;
    const bool wide = language == 0 || language == 1;
    // The space flag keeps a blank before the number even when it fills the width: 5 prints as two
    // blanks and 5, 100 as one blank and 100.
    std::snprintf(out, static_cast<size_t>(size), wide ? "%s :% 3d.%d%%" : "%s:% 3d.%d%%", label ? label : "", whole,
                  tenth);
    if (x) *x = wide ? kRenderWidth - 100 : kRenderWidth - 140;
}

// --- the shared states ------------------------------------------------------------------

CSPauseMenuStates::~CSPauseMenuStates() { CloseMessageBox(); }

// The base call comes last and no member is touched after it, so the move list must be released
// first.
void CSPauseMenuStates::OnDead() {
    if (skillList_) skillList_->Release();
    skillList_ = nullptr;
    CSPauseMenu::OnDead();
}

void CSPauseMenuStates::Go(int32_t state) {
    ChangeState(state);
    stateChanged_ = 1;
    // RunMoveList and RunConfirmation both start at step 0; a leftover step would drop them into
    // the middle of their sequence.
    step_ = 0;
}

void CSPauseMenuStates::BuildMoveList() {
    // Ten above the priority CreateForBattle gives the menu. Create can return null, so users of
    // skillList_ check it before the list is first shown.
    skillList_ = skill::CSkillList::Create(GetManager(), GetScene(),
                                           static_cast<int32_t>(TaskPriority(24)) + kMoveListPriorityOffset);
}

void CSPauseMenuStates::CloseMessageBox() {
    // The box is shared, so it is closed here just when this menu has a question open in it.
    if (!boxShown_) return;
    boxShown_ = false;
    if (scn::IMessageBox* box = GetConfirmationBox()) box->Close();
}

// Swaps the menu window for the move list and back, one step at a time: wait for the window to
// close, wait for the list to be shown, read input, wait for the list to go idle, wait for the
// window to open. OnItem must have called HideWindow beforehand, or step 0 would wait on an open
// window.
void CSPauseMenuStates::RunMoveList() {
    switch (step_) {
    case 0:
        if (!IsWindowClosed()) break;
        // No page for the pausing side (the dummy's device, a missing
        // file): back to the list.
        if (!skillList_ || !skillList_->SetPage(SideOfDevice(device_))) {
            PlaySound(scn::kSoundBack);
            ShowWindow();
            step_ = 4;
            break;
        }
        step_ = 1;
        break;
    case 1:
        if (skillList_ && skillList_->GetState() == skill::CSkillList::kShown) step_ = 2;
        break;
    case 2:
        // No null check is needed from here on, since step 1 moves on just when the list exists.
        if (IsMenuDecidePressed(device_)) {
            PlaySound(scn::kSoundBack);
            skillList_->Close();
            step_ = 3;
            // Leaving here keeps the closing frame from also scrolling or turning the page.
            break;
        }
        // Scrolling goes on each frame while the button is held, and up wins over down when both
        // are.
        if (IsMenuUpHeld(device_)) skillList_->ScrollUp();
        else if (IsMenuDownHeld(device_)) skillList_->ScrollDown();
        if (IsMenuLeftRepeat(device_)) skillList_->PrevPage();
        else if (IsMenuRightRepeat(device_)) skillList_->NextPage();
        break;
    case 3:
        if (skillList_->GetState() == skill::CSkillList::kIdle) {
            ShowWindow();
            step_ = 4;
        }
        break;
    case 4:
        if (IsWindowOpen()) Go(0);
        break;
    default: break;
    }
}

// Asks a question in the shared box and waits. Answer 1 stores code as the close code and goes to
// closingState, answer 2 returns to the item list, and any other result means the question is
// still open.
void CSPauseMenuStates::RunConfirmation(int32_t message, int32_t code, int32_t closingState) {
    scn::IMessageBox* box = GetConfirmationBox();
    switch (step_) {
    case 0:
        if (!box) {
            // Without the box there is nothing to confirm with.
            Go(0);
            break;
        }
        box->ShowMessage(message, 0, device_, kRenderWidth / 2, kRenderHeight / 2);
        boxShown_ = true;
        step_ = 1;
        break;
    case 1: {
        // A box that disappears while the question is open counts as a refusal, so the menu does
        // not wait for an answer that cannot come.
        const int32_t answer = box ? box->GetResult() : 2;
        if (answer == 1) {
            // Cleared once answered, so a later CloseMessageBox leaves the shared box alone.
            boxShown_ = false;
            closeCode_ = code;
            Go(closingState);
        } else if (answer == 2) {
            boxShown_ = false;
            Go(0);
        }
        break;
    }
    default: break;
    }
}

// Can be called from the item list as well as from the move list, whose window it also closes.
void CSPauseMenuStates::CloseAtOnce() {
    if (skillList_) skillList_->Close();
    RestoreFighterKeyMaps();
    closeCode_ = kCloseResume;
    HideWindow();
    phase_ = 3;
}

// --- arcade -------------------------------------------------------------------------------

void CSPauseMenuArcade::Build() {
    // The list is made together with the menu and stays idle until RunMoveList asks it for a page.
    BuildMoveList();
    Layout(kRenderWidth / 2, 360, 400.0f, kArcadeItems, 3, 57, 0);
}

void CSPauseMenuArcade::OnItem(int32_t id, int32_t) {
    switch (id) {
    case 0: closeCode_ = kCloseResume, Go(4); break;
    // Go comes with HideWindow because the first step of RunMoveList waits for the closed window.
    case 2: Go(2), HideWindow(); break;
    case 3: Go(3); break;
    default: HideWindow(); break;
    }
}

// State 0 is the item list, 2 the move list, 3 the exit question and 4 the end. Choosing resume
// sets state 4 during one frame, which still draws the banner; the next call returns false.
bool CSPauseMenuArcade::Run() {
    switch (state_) {
    case 0: RunItemList(); break;
    case 2: RunMoveList(); break;
    case 3: RunConfirmation(207, kCloseExit207, 4); break;
    case 4: return false;
    default: break;
    }
    // Tested after the state has run, so it sees a state chosen in this same frame. While the
    // question is up its box has the buttons, and in state 4 the menu is already ending.
    if (state_ != 3 && state_ != 4) {
        if (IsMenuStartPressed(device_)) {
            CloseAtOnce();
        } else if (state_ == 0 && IsMenuDecidePressed(device_)) {
            // Whatever its name says, this button acts as back here. It is limited to state 0
            // because the move list uses the same button to close itself.
            PlaySound(scn::kSoundBack);
            CloseAtOnce();
        }
    }
    DrawPauseBanner();
    return true;
}

// --- two players --------------------------------------------------------------------------

void CSPauseMenuVS2P::Build() {
    BuildMoveList();
    Layout(kRenderWidth / 2, 360, 400.0f, kVS2PItems, 4, 57, 0);
}

void CSPauseMenuVS2P::OnItem(int32_t id, int32_t) {
    switch (id) {
    case 0: closeCode_ = kCloseResume, Go(5); break;
    case 2: Go(2), HideWindow(); break;
    case 3: Go(3); break;
    case 4: Go(4); break;
    default: HideWindow(); break;
    }
}

bool CSPauseMenuVS2P::Run() {
    switch (state_) {
    case 0: RunItemList(); break;
    // Both questions end in state 5; the message and the close code tell the two exits apart.
    case 2: RunMoveList(); break;
    case 3: RunConfirmation(208, kCloseExit208, 5); break;
    case 4: RunConfirmation(207, kCloseExit207, 5); break;
    case 5: return false;
    default: break;
    }
    // One more state is left out than in the arcade menu, because two of the states here are
    // questions.
    if (state_ != 3 && state_ != 4 && state_ != 5) {
        if (IsMenuStartPressed(device_)) {
            CloseMessageBox();
            CloseAtOnce();
        } else if (state_ == 0 && IsMenuDecidePressed(device_)) {
            PlaySound(scn::kSoundBack);
            CloseAtOnce();
        }
    }
    DrawPauseBanner();
    return true;
}

// --- story --------------------------------------------------------------------------------

void CSPauseMenuStory::Build() {
    // No move list is built, so skillList_ stays null and the story menu has no state for it.
    Layout(kRenderWidth / 2, 360, 400.0f, kStoryItems, 2, -1, 200);
    if (window_) window_->SetStyle(7);
    // The help box stands over the scene's message window: an opaque body
    // keeps the scene's lines from showing through the help line.
    if (help_ && help_->Window()) help_->Window()->SetBackgroundAlpha(1.0f);
}

void CSPauseMenuStory::OnItem(int32_t id, int32_t) {
    switch (id) {
    case 0: closeCode_ = kCloseResume, Go(2); break;
    case 1: Go(1); break;
    default: break;
    }
}

void CSPauseMenuStory::RequestClose() {
    // An open question is withdrawn before the base closes the menu, otherwise it would stay up in
    // the shared box.
    CloseMessageBox();
    CSPauseMenu::RequestClose();
}

bool CSPauseMenuStory::Run() {
    switch (state_) {
    case 0:
        if (IsMenuDecidePressed(device_)) {
            closeCode_ = kCloseResume;
            PlaySound(scn::kSoundBack);
            // RunItemList still runs in this frame; the menu ends on the next call, when state 2
            // returns false.
            Go(2);
        }
        RunItemList();
        break;
    case 1: RunConfirmation(207, kCloseExit207, 2); break;
    case 2: return false;
    default: break;
    }
    // A back press in state 0 has already moved state_ on, so it is not handled a second time
    // here. Start from the item list ends the menu at once through phase_.
    if (state_ != 1 && state_ != 2 &&
        (IsMenuStartPressed(device_) || IsMenuDecidePressed(device_))) {
        closeCode_ = kCloseResume;
        PlaySound(scn::kSoundBack);
        HideWindow();
        phase_ = 3;
    }
    // Worked out anew on each call that gets this far, and stored even without a font, so
    // CompletionText and CompletionX stay current.
    const float percent = GetUnlockRecord().GetCharaCompletion(GetStoryInfo().character);
    FormatCompletion(AsciiOrEmpty(GetAsciiMessage(kCompletionMessage)), percent, GetKDCSInfo().language,
                     completion_, static_cast<int32_t>(sizeof completion_), &completionX_);
    // The line sits at y 768 - 190 = 578, and completionX_ is 1180 for languages 0 and 1 and 1140
    // for the others.
    if (bannerFont_) bannerFont_->DrawTextRight(completion_, completionX_, kRenderHeight - 190, 0xFFFFFFFFu);
    return true;
}

// --- creation -----------------------------------------------------------------------------

CSPauseMenu* CreatePauseMenu(int32_t kind, INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    CSPauseMenu* menu = nullptr;
    switch (kind) {
    case kPauseArcade: menu = new (std::nothrow) CSPauseMenuArcade(manager, scene, priority); break;
    case kPauseTraining: menu = new (std::nothrow) CSPauseMenuTraining(manager, scene, priority); break;
    case kPauseStory: menu = new (std::nothrow) CSPauseMenuStory(manager, scene, priority); break;
    case kPauseVS2P: menu = new (std::nothrow) CSPauseMenuVS2P(manager, scene, priority); break;
    default: return nullptr;
    }
    if (!menu) return nullptr;
    // Build is virtual, so it is called on the finished object and not from the base constructor.
    // The widgets come first because the story Build styles the window and the help box.
    menu->CreateWidgets();
    menu->Build();
    return menu;
}

// No mode leads to the story kind; that menu is made by passing kPauseStory to CreatePauseMenu.
int32_t PauseMenuKindForMode(int32_t mode) {
    if (mode == 6 || mode == 7) return kPauseVS2P;
    if (mode == 9) return kPauseTraining;
    return kPauseArcade;
}

CSPauseMenu* CreatePauseMenuForMode(int32_t mode, INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return CreatePauseMenu(PauseMenuKindForMode(mode), manager, scene, priority);
}

void RegisterBattleMenuModules() {
    // Static because its address is handed over. A repeated call installs the same object again.
    static MoveListReader reader;
    SetPauseMenuCreator(CreateForBattle);
    SetMoveList(&reader);
}

}  // namespace kdcs::pause
