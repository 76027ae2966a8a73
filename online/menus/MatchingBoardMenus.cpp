// The score-board menus: one board's page.
#include <new>

#include "input/GameInputMenu.h"
#include "frontend/RenderSpace.h"
#include "online/menus/MatchingMenu.h"
#include "online/menus/MatchingScoreBoard.h"

namespace kdcs::ezmenu {

namespace {

constexpr int32_t kCentreX = kRenderWidth / 2, kCentreY = kRenderHeight / 2;
using K = EzMenuItem;

// Shows one board through a separate view task and has no rows of its own, so the only input it
// handles is back. The view is made in Init but gets its page and opens only in OnOpened.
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
        // The view is a task of its own, so it is told to die and the pointer dropped before the
        // base class cleans up.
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
        // Until the view raises its highlight flag there are no buttons and back is ignored.
        // Without a view this wait is skipped, so the player can still leave.
        if (view_ && !view_->HighlightFlag()) return 1;
        if (view_ && !buttons_) {
            // Chosen once, when the buttons are first made; an empty board takes precedence over
            // the ranking flag.
            MakeButtons(view_->EmptyFlag()     ? MatchingButtonTask::kRankWait
                        : view_->RankingFlag() ? MatchingButtonTask::kScoreBoard
                                               : MatchingButtonTask::kScoreBoardNoRank);
            ShowButtons();
        }
        if (BackPressed()) {
            PlayCancelSE();
            if (view_) view_->StartClose();
            // Types 3 and 4 are opened from the local-data menu, 0 to 2 from the board menu, so
            // back returns to the menu that leads here.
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

MatchingMenuTask* CreateMatchingScoreBoardDisp(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t type) {
    return new (std::nothrow) BoardDisp(m, s, p, type);
}

}  // namespace kdcs::ezmenu
