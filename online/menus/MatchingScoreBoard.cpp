/*
 * Feeds a leaderboard page to the table task through its callbacks. Request lays the table out for
 * the page and asks data_ for its rows; until they are loaded, IsMessageMode makes the window show
 * the waiting text instead of cells. The text getters then read straight from data_, with window
 * rows shifted by its scroll position. The page has to be set before OnOpen, because opening is
 * what starts the request.
 */
#include "online/menus/MatchingScoreBoard.h"

#include <new>

#include "input/GameInputMenu.h"
#include "app/Application.h"
#include "text/MessageData.h"
#include "engine/NextDebug.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/Window.h"

namespace kdcs::match {

namespace {
constexpr int32_t kTitleless = -1;
// Alignment words of the table task: 0 centred, 1 left.
constexpr int32_t kAlign[5][4] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}};
}  // namespace

MatchingScoreBoard::MatchingScoreBoard(INextTaskManager* manager, CNextScene* scene, uint32_t priority,
                                       plat::store::StoreBackend* store)
    : CNetScoreBoardTask(manager, scene, priority, static_cast<int32_t>(priority)), data_(store) {}

MatchingScoreBoard::~MatchingScoreBoard() = default;

MatchingScoreBoard* MatchingScoreBoard::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority,
                                               plat::store::StoreBackend* store) {
    // A failed allocation gives null, which is passed on to the caller; otherwise the widgets and
    // a first table exist before the board is returned.
    auto* board = new (std::nothrow) MatchingScoreBoard(manager, scene, priority, store);
    if (board) board->OnSetup();
    return board;
}

void MatchingScoreBoard::OnSetup() {
    CreateWidgets(1);
    const ScoreBoardData::Layout* l = ScoreBoardData::LayoutOf(0);
    // Layout 0 only gives the table a starting shape, as the page is chosen later; Request sets it
    // again for page_.
    SetTable(kRenderWidth / 2, kRenderHeight / 2, l->widths, kAlign[0], 4, ScoreBoardData::kShown);
    rowsShown_ = ScoreBoardData::kShown;
}

void MatchingScoreBoard::Request() {
    const ScoreBoardData::Layout* l = ScoreBoardData::LayoutOf(page_);
    // A page without a layout keeps the previous table and title, but its data is still requested.
    if (l) {
        SetTable(kRenderWidth / 2, kRenderHeight / 2, l->widths, kAlign[page_], 4, ScoreBoardData::kShown);
        rowsShown_ = ScoreBoardData::kShown;
        if (scn::IWindow* w = Window()) {
            w->SetTitle(l->titleMessage);
            w->SetTitleVisible(true);
        }
    }
    (void)kTitleless;
    data_.Request(page_);
    loggedShown_ = false;
    highlight_ = 0;
    highlightEnabled_ = 0;
}

void MatchingScoreBoard::OnOpen() { Request(); }

void MatchingScoreBoard::OnRunBegin() {
    if (!data_.Loaded()) {
        // Raised only on a frame that finds the rows still missing; it then stays up until the
        // next Request clears it, and OnRunEnd needs it to accept a selection.
        highlight_ = 1;
        if (rowsShown_ <= 0) empty_ = 1;
    }
    highlightEnabled_ = highlight_;
    data_.RefreshNames();
    // loggedShown_ limits the line to one per Request, not one per frame.
    if (data_.Loaded() && !loggedShown_) {
        loggedShown_ = true;
        CApplication* app = GetApplication();
        NextDebug::Printf("kd10: frame %u: the score board shows %d rows of board %d\n",
                          app ? app->GetUpdateCount() : 0u, data_.RowsReceived(), page_);
    }
}

void MatchingScoreBoard::OnRunEnd() {
    // The decide button on a row that arrived opens that player's page.
    if (data_.Loaded() && highlight_ && IsMenuButtonBPressedActive() && data_.RowsReceived() > 0)
        data_.Select(CursorRow());
}

void MatchingScoreBoard::OnClose() { highlightEnabled_ = 0; }
void MatchingScoreBoard::OnCursorMoved() { PlayCursorSE(); }
void MatchingScoreBoard::OnCursorAtTop() {
    // No sound at the end of the list, where ScrollUp reports no movement.
    if (data_.ScrollUp()) PlayCursorSE();
}
void MatchingScoreBoard::OnCursorAtBottom() {
    if (data_.ScrollDown()) PlayCursorSE();
}

const char* MatchingScoreBoard::GetHeaderText(int32_t column) {
    const ScoreBoardData::Layout* l = ScoreBoardData::LayoutOf(page_);
    return l && column >= 0 && column < 4 ? GetAsciiMessage(l->columnMessages[column]) : nullptr;
}

const char* MatchingScoreBoard::GetCellText(int32_t column, int32_t row) {
    if (row < 0 || row >= rowsShown_ || page_ > 2) return nullptr;
    // With FirstShown() at 20, window row 3 is entry 23, which exists only if at least 24 rows
    // arrived.
    const int32_t i = data_.FirstShown() + row;
    if (i >= data_.RowsReceived()) return nullptr;
    const ScoreBoardData::Row& r = data_.RowAt(i);
    switch (column) {
        case 0: return r.rank.c_str();
        case 2: return r.wins.c_str();
        case 3: return r.battles.c_str();
        default: return nullptr;
    }
}

// Names are UTF-16, so column 1 goes through GetCellUnicodeText and GetCellText has no case for
// it.
bool MatchingScoreBoard::IsCellUnicode(int32_t column, int32_t) { return column == 1; }

const char16_t* MatchingScoreBoard::GetCellUnicodeText(int32_t column, int32_t row) {
    if (column != 1 || row < 0 || row >= rowsShown_) return nullptr;
    const int32_t i = data_.FirstShown() + row;
    return i < data_.RowsReceived() ? data_.RowAt(i).name.c_str() : nullptr;
}

bool MatchingScoreBoard::IsMessageMode() { return !(rowsShown_ > 0 && data_.Loaded()); }

const char16_t* MatchingScoreBoard::GetMessageText() {
    if (data_.Loaded()) return nullptr;
    const char16_t* m = GetUnicodeMessage(225);
    // Kept in a member because the returned pointer must outlive this call; the next call
    // overwrites it.
    waiting_ = data_.WaitingText(m ? m : u"");
    return waiting_.c_str();
}

}  // namespace kdcs::match
