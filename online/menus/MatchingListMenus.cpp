// The online list menus: a column of action rows, a help text for the row
// under the cursor and the menu each row leads to. One class reads a table
// per menu; the top menu, the match kind, the choice of a leaderboard and
// the local-data branch are rows of those tables.
#include <algorithm>
#include <new>
#include <vector>

#include "frontend/RenderSpace.h"
#include "online/menus/MatchingMenu.h"

namespace kdcs::ezmenu {

namespace {

constexpr int32_t kCentreX = kRenderWidth / 2, kCentreY = kRenderHeight / 2;
using K = EzMenuItem;

// What choosing a row does.
enum class RowAction : uint8_t {
    kForward,     // opens the next menu, remembering the cursor
    kBack,        // returns to the menu before
    kLeaveLobby,  // leaves the lobby and online play
    kAsk,         // asks with a message box; yes opens the next menu
};

struct ListRow {
    int32_t message;  // the row's ASCII message
    int32_t id;
    int32_t help;  // the help text while the cursor is on the row
    RowAction action;
    MenuMaker next = nullptr;
    int32_t arg = 0;  // the next menu's argument; the question of an ask
    void (*prepare)(MatchingMenuContext&, int32_t id) = nullptr;  // before the hand-over
};

struct ListTable {
    const char* name;
    int32_t dy, gap;  // offset of the column from the centre, gap of its rows
    int32_t title, playerMatchTitle;
    int32_t openHelp;  // the help text when the menu opens
    const ListRow* rows;
    int32_t count;
    // Back (D) does what the last row does. The top menu starts matching
    // and takes no input before the network has started; while a message
    // box is open it waits.
    bool startsMatching = false;
};

class ListMenu final : public MatchingMenuTask {
public:
    ListMenu(INextTaskManager* m, CNextScene* s, uint32_t p, const ListTable& table)
        : MatchingMenuTask(m, s, p, table.name), table_(table) {}

    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        items_.clear();
        for (int32_t r = 0; r < table_.count; ++r)
            items_.push_back(EzMenuItem{table_.rows[r].message, table_.rows[r].id, K::kAction, 0, 0, 0, 0});
        const int32_t title = context_->playerMatch ? table_.playerMatchTitle : table_.title;
        SetItems(kCentreX, kCentreY + table_.dy, table_.gap, items_.data(), table_.count, title, 0);
        if (table_.startsMatching) context_->topMenuShown = 1;
        MakeButtons(MatchingButtonTask::kNormal);
        if (table_.startsMatching) {
            Net()->StartMatching();
        } else {
            SetState(kChoosing);
        }
    }
    void OnOpened() override {
        ShowButtons();
        SetHelp(table_.openHelp);
    }
    int32_t Run() override {
        if (table_.startsMatching && BoxAnswer() != 0) return 1;
        switch (state_) {
            case kStarting: {
                const int s = Net()->GetStartStatus();
                if (s == 2) SetState(kChoosing);
                if (s == 3) {
                    ShowFailure(msg::kStartFailed);
                    Net()->LeaveLobby();
                    Leave();
                    SetState(kDone);
                }
                SetInputLocked(true);
                UpdateItems();
                SetInputLocked(false);
                return 1;
            }
            case kChoosing: {
                const int32_t decided = UpdateItems();
                SetHelp(table_.rows[std::clamp(Cursor(), 0, table_.count - 1)].help);
                if (state_ == kChoosing && !decided && BackPressed()) {
                    PlayCancelSE();
                    Choose(table_.rows[table_.count - 1]);
                }
                return 1;
            }
            case kAsking: {
                const int32_t a = BoxAnswer();
                if (a == 1) {
                    Forward(asked_->next(manager_, scene_, priority_, 0));
                    SetState(kDone);
                } else if (a == 2) {
                    SetState(kChoosing);
                }
                return 1;
            }
            default: CloseButtons(); return 0;
        }
    }
    void OnItem(int32_t id, int32_t) override {
        for (int32_t r = 0; r < table_.count; ++r)
            if (table_.rows[r].id == id) return Choose(table_.rows[r]);
    }

private:
    enum { kStarting, kChoosing, kAsking, kDone };

    void Choose(const ListRow& row) {
        if (row.prepare) row.prepare(*context_, row.id);
        switch (row.action) {
            case RowAction::kForward: Forward(row.next(manager_, scene_, priority_, row.arg)); break;
            case RowAction::kBack: Back(row.next(manager_, scene_, priority_, row.arg)); break;
            case RowAction::kLeaveLobby:
                Net()->LeaveLobby();
                Leave();
                break;
            case RowAction::kAsk:
                ShowFailure(row.arg, 0);
                asked_ = &row;
                SetState(kAsking);
                return;
        }
        SetState(kDone);
    }

    const ListTable& table_;
    std::vector<EzMenuItem> items_;
    const ListRow* asked_ = nullptr;
};

// ---- the tables

void PickMatchKind(MatchingMenuContext& c, int32_t id) { c.playerMatch = id; }
// The custom search starts with every setting open.
void OpenFilter(MatchingMenuContext& c, int32_t) { c.rounds = c.timer = c.voiceChat = c.system = c.sameLanguage = 0; }
// A hosted lobby starts from the default rules, public.
void DefaultLobby(MatchingMenuContext& c, int32_t) {
    c.rounds = c.timer = c.voiceChat = c.system = 2;
    c.hostType = c.sameLanguage = 0;
}

constexpr ListRow kTopRows[] = {
    {197, 0, 239, RowAction::kForward, MakerOf<CreateMatchingModeMenu>, 0, PickMatchKind},
    {198, 1, 240, RowAction::kForward, MakerOf<CreateMatchingModeMenu>, 0, PickMatchKind},
    {231, 2, 241, RowAction::kForward, MakerOf<CreateMatchingScoreBoardMenu>},
    {204, 3, 251, RowAction::kLeaveLobby},
};
constexpr ListRow kModeRows[] = {
    {200, 0, 242, RowAction::kForward, MakerOf<CreateMatchingQuickSearchPlayerMenu>},
    {201, 1, 243, RowAction::kForward, MakerOf<CreateMatchingCustomModeMenu>, 0, OpenFilter},
    {202, 2, 244, RowAction::kForward, MakerOf<CreateMatchingHostModeMenu>, 0, DefaultLobby},
    {203, 3, 250, RowAction::kBack, MakerOf<CreateMatchingTopMenu>},
};
// No row leads into the local-data branch (id 3).
constexpr ListRow kBoardRows[] = {
    {233, 0, 255, RowAction::kForward, CreateMatchingScoreBoardDisp, 0},
    {234, 1, 256, RowAction::kForward, CreateMatchingScoreBoardDisp, 1},
    {235, 2, 257, RowAction::kForward, CreateMatchingScoreBoardDisp, 2},
    {203, 4, 250, RowAction::kBack, MakerOf<CreateMatchingTopMenu>},
};
constexpr ListRow kLocalDataRows[] = {
    {241, 0, 261, RowAction::kForward, CreateMatchingScoreBoardDisp, 3},
    {242, 1, 262, RowAction::kForward, CreateMatchingScoreBoardDisp, 4},
    {238, 2, 263, RowAction::kAsk, MakerOf<CreateMatchingRegistLocalDataMenu>, 226},
    {203, 3, 250, RowAction::kBack, MakerOf<CreateMatchingScoreBoardMenu>},
};

constexpr ListTable kTop{"MatchingTopMenu", 0, 0, 196, 196, 239, kTopRows, 4, true};
constexpr ListTable kMode{"MatchingModeMenu", 0, 0, 197, 198, 242, kModeRows, 4};
constexpr ListTable kBoards{"MatchingScoreBoardMenu", -20, 30, 231, 231, 255, kBoardRows, 4};
constexpr ListTable kLocalData{"MatchingScoreBoardLocalDataMenu", -10, 30, 237, 237, 260, kLocalDataRows, 4};

}  // namespace

MatchingMenuTask* CreateMatchingTopMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) ListMenu(m, s, p, kTop);
}
MatchingMenuTask* CreateMatchingModeMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) ListMenu(m, s, p, kMode);
}
MatchingMenuTask* CreateMatchingScoreBoardMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) ListMenu(m, s, p, kBoards);
}
MatchingMenuTask* CreateMatchingScoreBoardLocalDataMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) ListMenu(m, s, p, kLocalData);
}

}  // namespace kdcs::ezmenu
