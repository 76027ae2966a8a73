// The online score board's view: one page of a leaderboard in the table
// task's window (rank, name, wins, battles), over the board's data.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/widgets/ScoreBoard.h"
#include "online/ScoreBoardData.h"

namespace kdcs::match {

class MatchingScoreBoard final : public scn::CNetScoreBoardTask {
public:
    static MatchingScoreBoard* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority,
                                      plat::store::StoreBackend* store = nullptr);
    ~MatchingScoreBoard() override;

    // The page the display menu sets before it opens the view: 0 overall,
    // 1 monthly, 2 weekly, 3 and 4 the local-data boards.
    void SetPage(int32_t page) { page_ = page; }
    int32_t Page() const { return page_; }
    // Starts the board of the page: the waiting text until the rows arrive.
    void Request();

    bool HighlightFlag() const { return highlight_ != 0; }
    bool EmptyFlag() const { return empty_ != 0; }
    bool RankingFlag() const { return ranking_ != 0; }
    const ScoreBoardData& Data() const { return data_; }
    ScoreBoardData& Data() { return data_; }

    void OnOpen() override;
    void OnRunBegin() override;
    void OnRunEnd() override;
    void OnClose() override;
    void OnCursorMoved() override;
    void OnCursorAtTop() override;
    void OnCursorAtBottom() override;
    const char* GetHeaderText(int32_t column) override;
    const char* GetCellText(int32_t column, int32_t row) override;
    bool IsCellUnicode(int32_t column, int32_t row) override;
    const char16_t* GetCellUnicodeText(int32_t column, int32_t row) override;
    bool IsMessageMode() override;
    const char16_t* GetMessageText() override;
    void OnSetup() override;

private:
    MatchingScoreBoard(INextTaskManager* manager, CNextScene* scene, uint32_t priority,
                       plat::store::StoreBackend* store);
    ScoreBoardData data_;
    int32_t page_ = 0;
    int32_t highlight_ = 0, empty_ = 0, ranking_ = 0;
    int32_t rowsShown_ = 10;
    bool loggedShown_ = false;  // the debug line of the rows' arrival
    std::u16string waiting_;
};

}  // namespace kdcs::match
