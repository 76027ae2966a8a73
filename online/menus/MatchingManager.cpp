/*
 * Runs the online menus as two nested state machines: a sequence loads and tears down a manager
 * task, and that task drives the current menu against the matching network. In its main state the
 * task updates the network first, then reads the menu's exit code to keep it, replace it or end
 * the visit. A lost connection aborts the menu, shows a message and starts again from the top menu
 * once the network is idle. After the task's fade-out the sequence takes the next sequence from it
 * and installs or removes the online battle to match.
 */
#include "online/menus/MatchingManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "app/Fade.h"
#include "app/GameState.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/NetInfo.h"
#include "app/SequenceFactory.h"
#include "engine/NextDebug.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/MessageBox.h"
#include "online/LobbyData.h"
#include "online/OnlineBattle.h"
#include "store/Store.h"

namespace kdcs {

namespace menu {

namespace {

// Offset of the letters, then their alpha, horizontal scale and vertical scale in that order.
struct BounceRecord {
    int32_t x, y;
    float factors[3];
};
// The waiting text's letters, by the bounce counter / 3.
constexpr BounceRecord kBounce[11] = {
    {0, 4, {1.0f, 1.5f, 0.7f}},   {0, 4, {1.0f, 1.5f, 0.7f}},   {0, -12, {1.0f, 0.6f, 1.5f}},
    {0, -15, {1.0f, 0.7f, 1.3f}}, {0, -17, {1.0f, 0.8f, 1.1f}}, {0, -18, {1.0f, 0.9f, 1.0f}},
    {0, -17, {1.0f, 1.0f, 1.1f}}, {0, -15, {1.0f, 1.0f, 1.3f}}, {0, -12, {1.0f, 1.0f, 1.5f}},
    {0, 0, {1.0f, 1.0f, 0.9f}},   {0, 4, {1.0f, 1.5f, 0.7f}},
};

// Null without an application or when its box is of another type, so callers test the result.
scn::IMessageBox* AppBox() {
    CApplication* app = GetApplication();
    return app ? dynamic_cast<scn::IMessageBox*>(app->GetMessageBox()) : nullptr;
}

IMatchingNetwork& Net() {
    // Stands in while no matching network is installed, so callers can use the reference without a
    // null test.
    static IMatchingNetwork idle;
    IMatchingNetwork* m = net::GetNetInfo().Matching();
    return m ? *m : idle;
}

}  // namespace

MenuManagerTaskBase* MatchingManagerTask::Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) MatchingManagerTask(manager, scene, priority);
}

MatchingManagerTask::MatchingManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : MenuManagerTaskBase(manager, scene, priority) {}

MatchingManagerTask::~MatchingManagerTask() {
    // The scene was handed this raw pointer in OnInitialised, so the font is detached before its
    // owner frees it.
    if (waiting_) waiting_->Detach();
    ezmenu::SetSharedCursorMemory(nullptr);
}

ezmenu::MatchingMenuTask* MatchingManagerTask::FirstMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    net::KDCSNetInfo& info = net::GetNetInfo();
    // Coming back from a battle skips the Reset below, so the match's details stay for the result
    // menus. A matchKind other than 0 or 1 falls through to the next checks.
    if (info.backFromBattle) {
        if (info.matchKind == 1) return ezmenu::CreateMatchingResultWaitMenu(m, s, p);
        if (info.matchKind == 0) return ezmenu::CreateMatchingRankMatchResultMenu(m, s, p);
    }
    // A store invitation taken, or the lobby named at start-up.
    if (info.invitedJoin || info.openFriendWait) {
        // Both flags are cleared together, so one invitation opens the friend menu only once.
        info.invitedJoin = info.openFriendWait = 0;
        return ezmenu::CreateMatchingWaitBattleStartMenuFriend(m, s, p);
    }
    info.Reset();
    return ezmenu::CreateMatchingTopMenu(m, s, p);
}

void MatchingManagerTask::OnInitialised() {
    net::KDCSNetInfo& info = net::GetNetInfo();
    current_ = FirstMenu(manager_, scene_, priority_ + 1);
    info.rememberCursor = 1;
    ezmenu::SetSharedCursorMemory(&info.cursor);
    if (current_) {
        // The context must be set before Init: the list menus read playerMatch there to choose
        // their title.
        current_->SetContext(&context_);
        current_->Init();
    }
    waiting_.reset(CockpitFont::Create(0, 64));
    if (waiting_ && scene_) scene_->InsertByPriority(waiting_.get(), static_cast<uint32_t>(TaskPriority(24)));
    // Without a store or its friends interface, both copies of the player's name are left as they
    // were.
    if (plat::store::StoreBackend* store = GetApplicationStore(); store && store->Friends()) {
        match::Utf8ToUtf16(store->Friends()->GetPersonaName(), ownName_, net::KDCSNetInfo::kNameUnits);
        std::copy(std::begin(ownName_), std::end(ownName_), info.ownName);
    }
    Go(0);
}

void MatchingManagerTask::OpenCurrent() {
    if (current_) current_->Open(GetKDCSInfo().menuDevice, 1);
}

// Keeps the outgoing menu as previous_ so that it can finish closing while the new one opens. A
// still older one is killed at once, so no more than two are held. The new menu is initialised
// here but not opened.
void MatchingManagerTask::Switch(ezmenu::MatchingMenuTask* next) {
    if (previous_) previous_->SetAlive(false);
    previous_ = current_;
    current_ = next;
    if (current_) {
        current_->SetContext(&context_);
        current_->Init();
    }
}

void MatchingManagerTask::DrawWaiting() {
    if (!waiting_) return;
    // The counter runs from 0 to 30 and wraps, so each record lasts three frames except the last:
    // 27 to 29 give record 9, 30 alone gives record 10.
    bounce_ = bounce_ >= 30 ? 0 : bounce_ + 1;
    const BounceRecord& r = kBounce[std::min(bounce_ / 3, 10)];
    for (CockpitEffect& e : bounceEffects_) {
        e.x = r.x, e.y = r.y;
        e.alpha = r.factors[0], e.scaleX = r.factors[1], e.scaleY = r.factors[2];
    }
    if (const char* text = GetAsciiMessage(431))
        waiting_->DrawTextRight(text, kRenderWidth - 100, kRenderHeight - 150, 0xFFFFFFFFu, bounceEffects_);
}

void MatchingManagerTask::UpdateMenu() {
    const bool entering = !entered_;
    entered_ = true;
    net::KDCSNetInfo& info = net::GetNetInfo();
    // The text is drawn afresh each waiting frame; clearing it first makes it vanish as soon as
    // the network is idle.
    if (waiting_) waiting_->ClearText();
    switch (state_) {
        case 0:
            if (entering) FadeIn();
            if (IsFadeEnd()) {
                if (GetCurrentBGM() != kMusic) PlayBGM(kMusic, true);
                Go(1);
            }
            break;
        case 1: {
            if (entering) OpenCurrent();
            Net().Update();
            // While the network is busy, exit codes are not read, so no menu is switched or closed
            // under a running request.
            if (!Net().IsIdle()) {
                DrawWaiting();
                break;
            }
            bounce_ = 0;
            if (Net().IsConnectionLost()) {
                if (previous_) previous_->SetAlive(false);
                previous_ = nullptr;
                // The aborted menu moves to previous_, where state 1 removes it once it is no
                // longer active. The new top menu is only initialised here and opens when state 1
                // is entered again.
                if (current_ && current_->IsActive()) current_->Abort();
                previous_ = current_;
                current_ = nullptr;
                Net().LeaveLobby();
                current_ = ezmenu::CreateMatchingTopMenu(manager_, scene_, priority_ + 1);
                if (current_) {
                    current_->SetContext(&context_);
                    current_->Init();
                }
                info.ResetPlayerFlags();
                Go(2);
                break;
            }
            const int32_t code = current_ ? current_->ExitCode() : 1;
            // A missing menu counts as code 1, and code 2 with no next menu also ends the visit,
            // so a menu that could not be created does not leave the player stuck.
            if (code == 1 || (code == 2 && !current_->NextMenu())) {
                // A message box belongs to the application and would otherwise outlive the menus
                // that opened it.
                if (scn::IMessageBox* box = AppBox()) box->Close();
                Go(4);
                break;
            }
            if (code == 2) {
                Switch(current_->TakeNextMenu());
                OpenCurrent();
            }
            if (previous_ && !previous_->IsActive()) {
                previous_->SetAlive(false);
                previous_ = nullptr;
            }
            break;
        }
        case 2:
            if (entering)
                if (scn::IMessageBox* box = AppBox())
                    box->ShowMessage(ezmenu::msg::kConnectionLost, 1, GetKDCSInfo().menuDevice, kRenderWidth / 2,
                                     kRenderHeight / 2);
            Net().Update();
            // Without a message box there is nothing to confirm, so the recovery goes on at once.
            if (!AppBox() || AppBox()->GetResult() == 3) {
                info.ApplyOptions();
                Net().ResetMatching();
                Go(3);
            }
            break;
        case 3:
            Net().Update();
            // The menu opens only after the reset has settled; state 1 would otherwise show the
            // waiting text over it.
            if (Net().IsIdle()) Go(1);
            break;
        case 4:
            if (entering) {
                // Sequence 7 gets a white fade and silence; for the others the fade is black and
                // the menu music plays on.
                SetFadeColor(GetNextSequence() == 7 ? 0xFFFFFFFFu : 0xFF000000u);
                info.rememberCursor = 0;
                ezmenu::SetSharedCursorMemory(nullptr);
                FadeOut();
            }
            if (IsFadeEnd()) {
                if (GetCurrentBGM() != kMusic || GetNextSequence() == 7) StopBGM();
                // Set only after the fade has ended, because the sequence tears the menus down as
                // soon as it sees the task finished.
                SetFinished();
                Go(5);
            }
            break;
        default: break;
    }
}

}  // namespace menu

CNextSequence* CSMatchingMenuSeq::Create() { return new (std::nothrow) CSMatchingMenuSeq; }

void CSMatchingMenuSeq::Run() {
    // True on the first run in a state, since entered_ still holds the state before.
    const bool entering = entered_ != state_;
    entered_ = state_;
    switch (state_) {
        case 0:
            ShowSequenceSection(this);
            menu::SetMenuView(GetGraphic(), true);
            menu::GetMenuParticles().Clear();
            // The cast relies on kind 4 being registered with MatchingManagerTask::Make, which
            // RegisterMatchingMenus does.
            manager_ = static_cast<menu::MatchingManagerTask*>(menu::CreateMenuManager(4, taskManager_, &section_, 100));
            ChangeState(1);
            break;
        case 1:
            if (entering) {
                load_.Tasks().clear();
                if (manager_) load_.Add(manager_);
                load_.StartAll();
            }
            // Stays here while loading is under way or Step reports more to do, so the manager is
            // not run half loaded.
            if (load_.IsLoading() || load_.Step()) break;
            ChangeState(2);
            break;
        case 2:
            if (taskManager_) taskManager_->Run();
            // With no manager there is nothing to run, and the sequence goes straight to the
            // tear-down.
            if (!manager_) {
                ChangeState(3);
            } else if (manager_->IsFinished()) {
                next_ = manager_->GetNextSequence();
                ChangeState(3);
            }
            break;
        case 3: {
            // The load list and manager_ hold plain pointers to the task, so both are emptied
            // before KillAll ends it.
            load_.Tasks().clear();
            manager_ = nullptr;
            if (taskManager_) taskManager_->KillAll();
            HideSequenceSection(this);
            // Going on to the character select means a match was made, so the game state is
            // prepared and the online battle installed; any other way out removes it.
            if (next_ == SequenceId::CharaSelect) {
                GameState& game = GetGameState();
                game.progress[0].character = 13;
                game.progress[1].character = 0;
                game.mode = 7;
                net::InstallOnlineBattle();
            } else {
                net::RemoveOnlineBattle();
            }
            NextDebug::Printf("kd10: the online menus hand over to sequence %d\n", next_);
            ChangeState(4);
            EndSequence(this, next_);
            break;
        }
        default: RequestSequenceEnd(this); break;
    }
}

}  // namespace kdcs

namespace {
CNextSequence* MakeMatchingMenus(void*) { return kdcs::CSMatchingMenuSeq::Create(); }
}  // namespace

// Must run before the sequence is requested: it ties the sequence to its creator and kind 4 to the
// manager that the sequence asks for.
void RegisterMatchingMenus() {
    kdcs::menu::RegisterMenuManagerKind(4, kdcs::menu::MatchingManagerTask::Make);
    RegisterSequenceCreator(SequenceId::Matching, MakeMatchingMenus);
}
