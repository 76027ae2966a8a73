// The score-board menus: the choice of a leaderboard, one board's page, and
// the local-data branch with its registration.
#include <new>

#include "app/GameInputMenu.h"
#include "frontend/RenderSpace.h"
#include "online/menus/MatchingMenu.h"
#include "online/menus/MatchingScoreBoard.h"

namespace kdcs::ezmenu {

namespace {

constexpr int32_t kCentreX = kRenderWidth / 2, kCentreY = kRenderHeight / 2;
using K = EzMenuItem;

class ScoreBoardMenu final : public MatchingMenuTask {
public:
    using MatchingMenuTask::MatchingMenuTask;
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        // No row leads into the local-data branch (id 3).
        static const EzMenuItem items[] = {{233, 0, K::kAction, 0, 0, 0, 0},
                                           {234, 1, K::kAction, 0, 0, 0, 0},
                                           {235, 2, K::kAction, 0, 0, 0, 0},
                                           {203, 4, K::kAction, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY - 20, 30, items, 4, 231, 0);
        MakeButtons(MatchingButtonTask::kNormal);
    }
    void OnOpened() override {
        ShowButtons();
        SetHelp(255);
    }
    int32_t Run() override {
        if (state_ != 0) {
            CloseButtons();
            return 0;
        }
        const int32_t decided = UpdateItems();
        static const int32_t help[] = {255, 256, 257, 250};
        SetHelp(help[Cursor() >= 0 && Cursor() < 4 ? Cursor() : 0]);
        if (state_ == 0 && !decided && BackPressed()) {
            PlayCancelSE();
            Back(CreateMatchingTopMenu(manager_, scene_, priority_));
            SetState(1);
        }
        return 1;
    }
    void OnItem(int32_t id, int32_t) override {
        if (id >= 0 && id <= 2)
            Forward(CreateMatchingScoreBoardDisp(manager_, scene_, priority_, id));
        else if (id == 3)
            Forward(CreateMatchingScoreBoardLocalDataMenu(manager_, scene_, priority_));
        else if (id == 4)
            Back(CreateMatchingTopMenu(manager_, scene_, priority_));
        else
            return;
        SetState(1);
    }
};

class LocalDataMenu final : public MatchingMenuTask {
public:
    using MatchingMenuTask::MatchingMenuTask;
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        static const EzMenuItem items[] = {{241, 0, K::kAction, 0, 0, 0, 0},
                                           {242, 1, K::kAction, 0, 0, 0, 0},
                                           {238, 2, K::kAction, 0, 0, 0, 0},
                                           {203, 3, K::kAction, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY - 10, 30, items, 4, 237, 0);
        MakeButtons(MatchingButtonTask::kNormal);
    }
    void OnOpened() override {
        ShowButtons();
        SetHelp(260);
    }
    int32_t Run() override {
        if (state_ == 2) {
            CloseButtons();
            return 0;
        }
        if (state_ == 1) {
            const int32_t a = BoxAnswer();
            if (a == 1) {
                Forward(CreateMatchingRegistLocalDataMenu(manager_, scene_, priority_));
                SetState(2);
            } else if (a == 2) {
                SetState(0);
            }
            return 1;
        }
        const int32_t decided = UpdateItems();
        static const int32_t help[] = {261, 262, 263, 250};
        SetHelp(help[Cursor() >= 0 && Cursor() < 4 ? Cursor() : 0]);
        if (state_ == 0 && !decided && BackPressed()) {
            PlayCancelSE();
            Back(CreateMatchingScoreBoardMenu(manager_, scene_, priority_));
            SetState(2);
        }
        return 1;
    }
    void OnItem(int32_t id, int32_t) override {
        switch (id) {
            case 0:
            case 1:
                Forward(CreateMatchingScoreBoardDisp(manager_, scene_, priority_, id + 3));
                SetState(2);
                break;
            case 2:
                ShowFailure(226, 0);
                SetState(1);
                break;
            case 3:
                Back(CreateMatchingScoreBoardMenu(manager_, scene_, priority_));
                SetState(2);
                break;
            default: break;
        }
    }
};

class RegistMenu final : public MatchingMenuTask {
public:
    using MatchingMenuTask::MatchingMenuTask;
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        static const EzMenuItem row[] = {{239, 0, K::kAction, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY, 30, row, 1, -1, 0);
        SetInputLocked(true);
    }
    void OnOpened() override { Net()->RegisterLocalData(); }
    int32_t Run() override {
        if (BoxAnswer() != 0) return state_ == 3 ? 0 : 1;
        UpdateItems();
        switch (state_) {
            case 0: {
                const int s = Net()->GetRegisterStatus();
                if (s == 2) Net()->ResetMatching(), SetState(1);
                if (s == 3) Net()->ResetMatching(), SetState(2);
                return 1;
            }
            case 1:
            case 2:
                if (Net()->IsIdle()) {
                    ShowFailure(state_ == 1 ? 227 : 228);
                    Back(CreateMatchingScoreBoardLocalDataMenu(manager_, scene_, priority_));
                    SetState(3);
                }
                return 1;
            default: return 0;
        }
    }
};

class BoardDisp final : public MatchingMenuTask {
public:
    BoardDisp(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t type)
        : MatchingMenuTask(m, s, p, "MatchingScoreBoardDisp"), type_(type) {}
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(5);
        SetItems(kCentreX, kCentreY, 30, nullptr, 0, -1, 0);
        view_ = match::MatchingScoreBoard::Create(manager_, scene_, EzMenuTask::kTaskPriority + 10);
    }
    void OnDead() override {
        if (view_) view_->SetAlive(false);
        view_ = nullptr;
        MatchingMenuTask::OnDead();
    }
    void OnOpened() override {
        if (!view_) return;
        view_->SetPage(type_);
        view_->Open(device_);
    }
    int32_t Run() override {
        if (state_ != 0) {
            CloseButtons();
            Info().PopMenuCursor();
            return 0;
        }
        UpdateItems();
        if (view_ && !view_->HighlightFlag()) return 1;
        if (view_ && !buttons_) {
            MakeButtons(view_->EmptyFlag()     ? MatchingButtonTask::kRankWait
                        : view_->RankingFlag() ? MatchingButtonTask::kScoreBoard
                                               : MatchingButtonTask::kScoreBoardNoRank);
            ShowButtons();
        }
        if (BackPressed()) {
            PlayCancelSE();
            if (view_) view_->StartClose();
            if (type_ >= 3)
                Back(CreateMatchingScoreBoardLocalDataMenu(manager_, scene_, priority_), 0);
            else
                Back(CreateMatchingScoreBoardMenu(manager_, scene_, priority_), 0);
            SetState(1);
        }
        return 1;
    }
    match::MatchingScoreBoard* View() const { return view_; }

private:
    int32_t type_;
    match::MatchingScoreBoard* view_ = nullptr;
};

}  // namespace

MatchingMenuTask* CreateMatchingScoreBoardMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) ScoreBoardMenu(m, s, p, "MatchingScoreBoardMenu");
}
MatchingMenuTask* CreateMatchingScoreBoardLocalDataMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) LocalDataMenu(m, s, p, "MatchingScoreBoardLocalDataMenu");
}
MatchingMenuTask* CreateMatchingRegistLocalDataMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) RegistMenu(m, s, p, "MatchingRegistLocalDataMenu");
}
MatchingMenuTask* CreateMatchingScoreBoardDisp(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t type) {
    return new (std::nothrow) BoardDisp(m, s, p, type);
}

}  // namespace kdcs::ezmenu
