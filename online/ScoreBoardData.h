// The data half of the online score board: a board found or made by kind,
// up to 100 entries downloaded into row texts, the scrolling and selection
// rules and the waiting text. The table view draws what it holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "store/Store.h"

namespace kdcs::match {

class ScoreBoardData {
public:
    static constexpr int kRows = 100;
    static constexpr int kShown = 10;
    static constexpr int kWaitingUnits = 512;

    struct Row {
        std::string rank, battles, wins;  // "%d", or "-" without details
        std::u16string name;
        uint64_t steamId = 0;
        int32_t globalRank = 0;
    };
    // Kinds 0..4: the board's window and columns.
    struct Layout {
        int32_t boardCode, titleMessage;
        int32_t columnMessages[4], widths[4];
        bool centred[4];
    };
    static const Layout* LayoutOf(int kind);
    // The board a kind reads on the day given; empty for the local-data kinds.
    static std::string BoardName(int kind);

    // Null store: the application's. Handlers register in the scope.
    explicit ScoreBoardData(plat::store::StoreBackend* store = nullptr, plat::store::Scope scope = 0);
    ~ScoreBoardData();

    void Request(int kind);
    bool Loaded() const { return loaded_; }
    int Kind() const { return kind_; }
    int BoardCode() const { return boardCode_; }
    int RowsReceived() const { return received_; }
    const Row& RowAt(int i) const { return rows_[static_cast<size_t>(i < 0 || i >= kRows ? 0 : i)]; }
    int FirstShown() const { return first_; }
    // The cursor's row at the top or bottom and the player pushes on: one row
    // further when there is one; true when it moved (the cursor sound plays).
    bool ScrollUp();
    bool ScrollDown();
    // The decide button on the cursor's row: the store's page of that player,
    // only for a row that arrived. True when it opened.
    bool Select(int cursorRow);
    // Names the store did not know yet when the rows came (it asks on the
    // first look); the view calls this each frame. The names still missing.
    int RefreshNames();
    bool Waiting() const { return !(loaded_ && kShown > 0); }
    // Dots, the message, dots: 0 to 3 of each, 10 calls apiece.
    std::u16string WaitingText(const std::u16string& message);

private:
    plat::store::StoreBackend* Store() const;
    void OnFound(const plat::store::BoardFindResult& r, bool io);
    void OnEntries(const plat::store::BoardScoresDownloaded& r, bool io);

    plat::store::StoreBackend* store_;
    plat::store::Scope scope_;
    std::unique_ptr<plat::store::StoreCallResult<plat::store::BoardFindResult>> found_;
    std::unique_ptr<plat::store::StoreCallResult<plat::store::BoardScoresDownloaded>> entries_;
    int kind_ = 0, boardCode_ = 6;
    bool loaded_ = false, highlight_ = false;
    int dots_ = 0;
    int first_ = 0, received_ = 0, rowCount_ = 0;
    std::array<Row, kRows> rows_;
    plat::store::BoardHandle board_ = 0;
};

}  // namespace kdcs::match
