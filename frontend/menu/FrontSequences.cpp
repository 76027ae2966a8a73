/*
 * Runs small screens around the main menu, such as the auto-save screen, the story notices and the
 * start-up storage notice, as state machines advanced by Run. Where a sequence owns a screen task,
 * it creates it in its task manager, runs that manager from Run and polls the task for its end. On
 * the way out it forgets its task pointers before KillAll destroys the tasks, and then passes
 * control on. A sequence with entered_ compares it with the state to do entry work once.
 * RegisterFrontSequences has to run before these sequences or menu kinds are asked for by number.
 */
#include "frontend/menu/FrontSequences.h"

#include <cstdio>
#include <new>
#include <string>

#include "app/Application.h"
#include "app/Fade.h"
#include "input/GameInputMenu.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "frontend/widgets/NowLoading.h"
#include "app/SequenceFactory.h"
#include "records/UnlockRecord.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextSoundBank.h"
#include "frontend/gallery/EndingRoll.h"
#include "frontend/gallery/Gallery.h"
#include "frontend/menu/MessageScene.h"
#include "frontend/widgets/MessageBox.h"

namespace kdcs {

namespace {

void PlaySound(int32_t number) {
    if (CNextSoundBank* bank = GetSEBank()) bank->Play(number, false);
}

void SetCockpitLines() {
    if (ICockpitManager* cockpit = GetGameState().cockpit) cockpit->SetVisible(0, 1);
}

uint32_t FrameNumber() { return GetApplication()->GetUpdateCount(); }

}  // namespace

// ---------------------------------------------------------------------------
// Auto-save
// ---------------------------------------------------------------------------

namespace menu {

MenuManagerTaskBase* AutoSaveManagerTask::Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) AutoSaveManagerTask(manager, scene, priority);
}

// Starting the operation and polling it are separate states, so the busy flag is first read in a
// later update than StartOperation. Without a storage task the states still run through to
// finished_, so the waiting sequence is not held up.
void AutoSaveManagerTask::UpdateMenu() {
    mc::IMCTask* storage = mc::GetMCTask();
    switch (state_) {
    case 0:
        if (storage) storage->StartOperation();
        ChangeState(1);
        break;
    case 1:
        if (!storage || !storage->IsBusy()) ChangeState(2);
        break;
    default: finished_ = 1; break;
    }
}

}  // namespace menu

CNextSequence* CSAutoSaveSequence::Create() { return new (std::nothrow) CSAutoSaveSequence; }

void CSAutoSaveSequence::Run() {
    // entered_ starts at -1, so the first Run counts as entering state 0. After a ChangeState, the
    // next Run is the entering one for the new state, which is how the fades are started once per
    // visit.
    const bool entering = entered_ != state_;
    entered_ = state_;
    switch (state_) {
    case 0:
        ShowSequenceSection(this);
        screen_ = menu::CreateMenuManager(8, taskManager_, &section_, 1);
        if (screen_) load_.Add(screen_);
        load_.StartAll();
        ChangeState(1);
        break;
    case 1:
        if (load_.IsLoading() || load_.Step()) break;
        SetCockpitLines();
        ChangeState(2);
        break;
    case 2:
        if (entering) FadeIn();
        if (!IsFadeEnd()) break;
        if (taskManager_) taskManager_->Run();
        // Without its screen there is nothing to wait for.
        if (!screen_ || screen_->IsFinished()) ChangeState(3);
        break;
    case 3:
        if (entering) FadeOut();
        if (!IsFadeEnd()) break;
        // The load helper's list and screen_ are emptied before KillAll, because both refer to the
        // task that the manager is about to destroy. The state then moves on, so RecordCoin is
        // called once per auto-save screen.
        load_.Tasks().clear();
        GetGameState().RecordCoin();
        screen_ = nullptr;
        if (taskManager_) taskManager_->KillAll();
        HideSequenceSection(this);
        NextDebug::Printf("kd10: frame %u: the auto-save screen is done\n", FrameNumber());
        ChangeState(4);
        RequestSequenceEnd(this);
        break;
    default: RequestSequenceEnd(this); break;
    }
}

// ---------------------------------------------------------------------------
// Information
// ---------------------------------------------------------------------------

namespace {

// Indexed by notice number, which is also the index into the release flags, so the row order has
// to match them. The first message is the notice's own and the second is shared: notices 0 to 11
// end with 282, 12 to 23 with 296, and 24 with 310.
const int32_t kNoticeTable[CSInformationSequence::kNotices][2] = {
    {295, 282}, {290, 282}, {291, 282}, {293, 282}, {294, 282}, {284, 282}, {289, 282}, {286, 282}, {285, 282},
    {288, 282}, {287, 282}, {292, 282}, {309, 296}, {304, 296}, {305, 296}, {307, 296}, {308, 296}, {298, 296},
    {303, 296}, {300, 296}, {299, 296}, {302, 296}, {301, 296}, {306, 296}, {312, 310},
};

void AppendUtf16(std::u16string& out, const char16_t* text) {
    for (; text && *text; ++text) out.push_back(*text);
}

void ReportStoryAchievements() {
    IAchievement* achievements = GetKDCSInfo().achievements;
    if (!achievements) return;
    const int32_t device = GetKDCSInfo().menuDevice;
    const UnlockRecord& unlocks = GetUnlockRecord();
    bool every = true;
    // c picks a slot in two runs of unlock numbers, 2 to 16 and 17 to 31. Slots 8, 11 and 14 are
    // passed over, so 12 slots count and each needs both of its numbers: slot 0 needs 2 and 17,
    // slot 13 needs 15 and 30.
    for (int c = 0; c < 15; ++c) {
        if (c == 8 || c == 11 || c == 14) continue;
        // The 50 % and 90 % rewards are the fourth and fifth colours.
        if (!unlocks.Secret(2 + c) || !unlocks.Secret(17 + c)) every = false;
    }
    if (every) achievements->Unlock(17, device);
    // Reads the release flags and not copy_, whose entries have been cleared by the time the last
    // notice is answered. Flag 24 is the last row of the notice table.
    if (secret::GetSecretRelease().flags[24]) achievements->Unlock(48, device);
}

}  // namespace

bool StoryNoticeMessages(int32_t notice, int32_t* first, int32_t* second) {
    if (notice < 0 || notice >= CSInformationSequence::kNotices) return false;
    if (first) *first = kNoticeTable[notice][0];
    if (second) *second = kNoticeTable[notice][1];
    return true;
}

CNextSequence* CSInformationSequence::Create() { return new (std::nothrow) CSInformationSequence; }

void CSInformationSequence::Run() {
    const bool entering = entered_ != state_;
    entered_ = state_;
    switch (state_) {
    case 0:
        ShowSequenceSection(this);
        SetCockpitLines();
        ChangeState(1);
        break;
    case 1: {
        if (entering) FadeIn();
        if (!IsFadeEnd()) break;
        const int32_t* flags = secret::GetSecretRelease().flags;
        bool any = false;
        for (int32_t i = 0; i < kNotices; ++i) any = any || flags[i] != 0;
        if (!any) {
            ChangeState(5);
            break;
        }
        // Only the copy is cleared as the notices are answered.
        for (int32_t i = 0; i < kNotices; ++i) copy_[i] = flags[i];
        PlaySound(147);
        ChangeState(3);
        break;
    }
    case 3:
        // Picks the lowest notice still waiting, and is visited again after each answer. With
        // flags 3 and 24 set, it leads to 293 with 282, then 312 with 310; the third visit finds
        // nothing, leaves current_ at -1 and goes to state 5.
        current_ = -1;
        for (int32_t i = 0; i < kNotices && current_ < 0; ++i)
            if (copy_[i]) current_ = i;
        ChangeState(current_ < 0 ? 5 : 4);
        shown_ = false;
        break;
    case 4: {
        scn::IMessageBox* box = box_ ? box_ : scn::GetGlobalMessageBox();
        // First pass for a notice: the box is filled and shown, and its result is read from the
        // next Run on, not in the call that opens it.
        if (entering || !shown_) {
            if (!box) {  // nothing to answer it on
                // Counting the notice as answered keeps states 3 and 4 moving, so the sequence
                // still reaches its end when there is no box.
                copy_[current_] = 0;
                ChangeState(3);
                break;
            }
            std::u16string text;
            AppendUtf16(text, GetUnicodeMessage(kNoticeTable[current_][0]));
            text.push_back(u'\n');
            AppendUtf16(text, GetUnicodeMessage(kNoticeTable[current_][1]));
            // Caps the joined text at 511 UTF-16 units, 512 with the terminator. A longer text
            // loses its end, which is where the shared second message stands.
            if (text.size() > 511) text.resize(511);
            CNextGraphic* graphic = GetGraphic();
            const int32_t w = graphic ? static_cast<int32_t>(graphic->RenderWidth()) : 1280;
            const int32_t h = graphic ? static_cast<int32_t>(graphic->RenderHeight()) : 768;
            box->Show(text.c_str(), 1, GetKDCSInfo().menuDevice, w / 2, h / 2);
            PlaySound(9);
            NextDebug::Printf("kd10: frame %u: information notice %d\n", FrameNumber(), current_);
            shown_ = true;
            break;
        }
        if (box->GetResult() == 0) {
            copy_[current_] = 0;
            ChangeState(3);
        }
        break;
    }
    case 5: {
        if (entering) {
            FadeOut();
            ReportStoryAchievements();
        }
        if (!IsFadeEnd()) break;
        if (taskManager_) taskManager_->KillAll();
        HideSequenceSection(this);
        // The successor is inserted before this sequence asks to end: the auto-save screen, with
        // the title passed as its target, or the title directly when auto-save is off.
        if (GetGameOptions().system.AutoSave() != 0) {
            InsertAutoSaveSequence(this, SequenceId::Title);
        } else if (CNextSequence* title = CreateSequence(SequenceId::Title)) {
            InsertAfter(title);
        }
        ChangeState(6);
        RequestSequenceEnd(this);
        break;
    }
    default: RequestSequenceEnd(this); break;
    }
}

// ---------------------------------------------------------------------------
// Auto-load notice
// ---------------------------------------------------------------------------

namespace zm {

namespace {
constexpr int32_t kPageFrames = 120;
constexpr int32_t kNoticeFrames = 600;
bool PageShowsLine0(int32_t page) { return page == 2 || page == 4 || page == 5 || page == 6; }
}  // namespace

CStorageAccessTask::CStorageAccessTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, "StAccess") {}

CStorageAccessTask* CStorageAccessTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) CStorageAccessTask(manager, scene, priority);
}

CStorageAccessTask::~CStorageAccessTask() = default;

// Answers from shownPage_, since page_ has already moved on to the page to come. Before the first
// page shownPage_ is 0 and neither line counts as shown.
bool CStorageAccessTask::LineShown(int32_t line) const {
    if (line == 1) return shownPage_ > 0;
    return line == 0 && PageShowsLine0(shownPage_);
}

void CStorageAccessTask::Cycle() {
    // The counter runs from 0 to 600 with a new page at each multiple of 120: page 1 at 0, page 2
    // at 120, up to page 6 at 600. The next call finds 601 and ends the notice, so page 6 is up
    // for a single call.
    if (counter_ > kNoticeFrames) {
        ChangeState(3);
        counter_ = 0;
        page_ = 1;
        for (CMainMenuMessageTask* t : lines_)
            if (t) t->Hide();
        return;
    }
    if (counter_ % kPageFrames == 0) {
        if (lines_[1]) {
            lines_[1]->Scene().Clear();
            MessageLine line;
            line.message = page_, line.x = 300, line.y = 300;
            lines_[1]->AddLine(line, 0.0f);
        }
        if (lines_[0]) {
            if (PageShowsLine0(page_)) lines_[0]->Show();
            else lines_[0]->Hide();
        }
        shownPage_ = page_;
        ++page_;
    }
    ++counter_;
}

void CStorageAccessTask::Step() {
    switch (state_) {
    case 0: {
        for (CMainMenuMessageTask*& t : lines_) {
            t = CMainMenuMessageTask::Create(GetManager(), GetScene(), 1);
            if (t) {
                t->Scene().SetFont(&GetMessageFont());
                t->Show();
            }
        }
        MessageLine line0;
        line0.message = 0, line0.x = 300, line0.y = 500;
        if (lines_[0]) lines_[0]->AddLine(line0, 0.0f);
        ResetFade();
        GetApplication()->SetClearColor(0xFF000000u);
        ready_ = cleaned_ = 0;
        ChangeState(1);
        break;
    }
    case 1:
        if (NextFile::IsBusy()) break;
        ChangeState(2);
        break;
    case 2:
        if (IsDeviceCancelPressed(-1)) ChangeState(3);
        Cycle();
        break;
    default:
        if (!cleaned_) {
            lines_[0] = lines_[1] = nullptr;  // they die with the task manager
            mode_ = 6, counter_ = 0, page_ = 1, ready_ = 1, cleaned_ = 1;
        }
        break;
    }
}

}  // namespace zm

CNextSequence* CAutoLoadSequence::Create() { return new (std::nothrow) CAutoLoadSequence; }

CAutoLoadSequence::~CAutoLoadSequence() { TearDown(); }

void CAutoLoadSequence::TearDown() {
    // tornDown_ starts at 1 and drops to 0 in state 0, so destroying a sequence that has not been
    // run does nothing here. Run and the destructor both come this way, and the flag lets the
    // second call return at once.
    if (tornDown_) return;
    tornDown_ = 1;
    section_.SetEnabled(false);
    section_.Detach();
    task_ = nullptr;
    if (taskManager_) taskManager_->KillAll();
    SetDelete();
}

void CAutoLoadSequence::Run() {
    switch (state_) {
    case 0:
        ResetFade();
        GetApplication()->SetClearColor(0xFF000000u);
        task_ = zm::CStorageAccessTask::Create(taskManager_, &section_, 1);
        if (task_) task_->SetMode(3);
        tornDown_ = 0;
        ChangeState(1);
        break;
    case 1:
        ShowSequenceSection(this);
        ChangeState(2);
        break;
    case 2:
        if (taskManager_) taskManager_->Run();
        // The notice ends on a decide press, on the task reaching state 3, or when the task could
        // not be created. The fall through hands over in this same call, and tornDown_ then keeps
        // later calls from inserting the logos again.
        if (!IsMenuDecidePressedAny() && task_ && task_->GetState() != 3) break;
        ChangeState(3);
        [[fallthrough]];
    default: {
        if (tornDown_) break;
        TearDown();
        NextDebug::Printf("kd10: frame %u: the auto-load notice hands over to the logos\n", FrameNumber());
        if (CNextSequence* logos = CreateSequence(SequenceId::CorpLogo)) InsertAfter(logos);
        break;
    }
    }
}

// ---------------------------------------------------------------------------
// Menu screen sequences
// ---------------------------------------------------------------------------

CNextSequence* CSMenuSeq::Create(int32_t kind) { return new (std::nothrow) CSMenuSeq(kind); }

void CSMenuSeq::Run() {
    const bool entering = entered_ != state_;
    entered_ = state_;
    switch (state_) {
    case 0:
        ShowSequenceSection(this);
        menu::SetMenuView(GetGraphic(), true);
        menu::GetMenuParticles().Clear();
        if (kind_ == 2) {
            // The rolls play inside the gallery without their pictures.
            menu::EndingPictureFlag() = 0;
            screen_ = menu::CreateMenuManager(2, taskManager_, &section_, 100);
            storyEnding_ = menu::CreateMenuManager(3, taskManager_, &section_, 100);
            arcadeEnding_ = menu::CreateMenuManager(7, taskManager_, &section_, 100);
        } else {
            screen_ = menu::CreateMenuManager(1, taskManager_, &section_, 100);
        }
        ChangeState(1);
        break;
    case 1:
        if (entering) {
            for (menu::MenuManagerTaskBase* m : {screen_, storyEnding_, arcadeEnding_})
                if (m) load_.Add(m);
            load_.StartAll();
        }
        if (load_.IsLoading() || load_.Step()) break;
        if (kind_ == 2 && screen_) {
            menu::GalleryEndingsCommand endings(storyEnding_, arcadeEnding_);
            screen_->Command(&endings);
            NextDebug::Printf("kd10: frame %u: the gallery is shown\n", FrameNumber());
        }
        // An option screen whose layout could not be read has no cursor to
        // answer with: there is nothing to show.
        if (screen_ && !screen_->HasInput()) {
            // The task belongs to taskManager_, so it is marked as not alive and not deleted here.
            // With screen_ null, state 2 goes on to state 3 after one more run of the manager.
            screen_->SetAlive(false);
            screen_ = nullptr;
        }
        ChangeState(2);
        step_ = 0;
        break;
    case 2: {
        if (taskManager_) taskManager_->Run();
        if (!screen_) {
            ChangeState(3);
            break;
        }
        if (kind_ == 2) {
            if (screen_->IsFinished()) ChangeState(3);
            break;
        }
        // The option screen alone: opened, asked whether it is done, closed,
        // and saved when it asks for it, as the main menu does.
        if (step_ == 0) {
            // step_ spreads the exchange with the option screen over several calls: 0 sends open,
            // 1 asks again in each call whether the screen is done, and 2 waits for the storage
            // task.
            menu::MenuCommand open{0, 8, 0};
            screen_->Command(&open);
            step_ = 1;
            break;
        }
        if (step_ == 1) {
            menu::MenuCommand done{1, 12, 0};
            screen_->Command(&done);
            if (!done.answer) break;
            menu::MenuCommand close{2, 12, 0};
            screen_->Command(&close);
            // A nonzero answer to the close command asks for a save, and the sequence stays until
            // storage is idle. A zero answer leaves at once.
            if (close.answer) {
                if (mc::IMCTask* storage = mc::GetMCTask()) storage->StartOperation();
                step_ = 2;
            } else {
                ChangeState(3);
            }
            break;
        }
        mc::IMCTask* storage = mc::GetMCTask();
        if (!storage || !storage->IsBusy()) ChangeState(3);
        break;
    }
    case 3:
        load_.Tasks().clear();
        screen_ = storyEnding_ = arcadeEnding_ = nullptr;
        if (taskManager_) taskManager_->KillAll();
        HideSequenceSection(this);
        ChangeState(4);
        EndSequence(this, SequenceId::MainMenu);
        break;
    default: RequestSequenceEnd(this); break;
    }
}

}  // namespace kdcs

namespace {

CNextSequence* MakeOptions(void*) { return kdcs::CSMenuSeq::Create(1); }
CNextSequence* MakeGallery(void*) { return kdcs::CSMenuSeq::Create(2); }
CNextSequence* MakeAutoLoad(void*) { return kdcs::CAutoLoadSequence::Create(); }
CNextSequence* MakeAutoSave(void*) { return kdcs::CSAutoSaveSequence::Create(); }
CNextSequence* MakeInformation(void*) { return kdcs::CSInformationSequence::Create(); }

}  // namespace

// The kinds are the numbers that CreateMenuManager is given above: 8 for auto-save, 2 for the
// gallery, 3 and 7 for its two ending screens. A number changed here has to be changed there too.
void RegisterFrontSequences() {
    kdcs::menu::RegisterMenuManagerKind(8, kdcs::menu::AutoSaveManagerTask::Make);
    kdcs::menu::RegisterMenuManagerKind(2, kdcs::menu::GalleryManagerTask::Make);
    kdcs::menu::RegisterMenuManagerKind(3, kdcs::menu::StoryEndingManagerTask::Make);
    kdcs::menu::RegisterMenuManagerKind(7, kdcs::menu::ArcadeEndingManagerTask::Make);
    RegisterSequenceCreator(SequenceId::MenuKind1, MakeOptions);
    RegisterSequenceCreator(SequenceId::MenuKind2, MakeGallery);
    RegisterSequenceCreator(SequenceId::AutoLoad, MakeAutoLoad);
    RegisterSequenceCreator(SequenceId::AutoSave, MakeAutoSave);
    RegisterSequenceCreator(SequenceId::Information, MakeInformation);
}
