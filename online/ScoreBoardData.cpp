/*
 * Fetches a leaderboard from the store in two asynchronous steps and keeps its rows as text for
 * display. Request starts the search for the board, OnFound asks for the entries, and OnEntries
 * fills the rows and sets loaded_; a failure in either step leaves it false. RefreshNames then
 * fills in names that came empty, while scrolling and Select work on the rows that arrived.
 */
#include "online/ScoreBoardData.h"

#include "engine/NextDebug.h"

#include <cstdio>

#include "app/Application.h"
#include "online/LobbyData.h"
#include "online/SteamRankingManager.h"
#include "platform/Calendar.h"
#include "platform/os.h"

namespace kdcs::match {

namespace ps = plat::store;

namespace {

// Makes a store scope current for one block and puts the former one back on leaving it, early
// returns included.
class ScopeGuard {
public:
    explicit ScopeGuard(ps::Scope scope) : before_(ps::CurrentScope()) { ps::SetCurrentScope(scope); }
    ~ScopeGuard() { ps::SetCurrentScope(before_); }

private:
    ps::Scope before_;
};

// Indexed by kind, which differs from the board code: kind 0 has code 6 and kind 3 has code 8.
constexpr ScoreBoardData::Layout kLayouts[5] = {
    {6, 233, {243, 247, 244, 245}, {150, 360, 200, 200}, {true, false, true, true}},
    {1, 234, {243, 247, 244, 245}, {150, 360, 200, 200}, {true, false, true, true}},
    {2, 235, {243, 247, 244, 245}, {150, 360, 200, 200}, {true, false, true, true}},
    {8, 241, {243, 247, 250, 244}, {150, 360, 280, 180}, {true, false, false, true}},
    {9, 242, {243, 247, 250, 252}, {150, 360, 280, 180}, {true, false, false, true}},
};

std::string Decimal(int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", v);
    return text;
}

}  // namespace

const ScoreBoardData::Layout* ScoreBoardData::LayoutOf(int kind) {
    return kind >= 0 && kind < 5 ? &kLayouts[kind] : nullptr;
}

// Monthly and weekly names follow the local clock at the call, so the same kind can name another
// board later.
std::string ScoreBoardData::BoardName(int kind) {
    const plat::LocalDateTime now = plat::LocalNow();
    switch (kind) {
    case 0: return OverallBoardName();
    case 1: return MonthlyBoardName(now);
    case 2: return WeeklyBoardName(now);
    default: return {};
    }
}

ScoreBoardData::ScoreBoardData(ps::StoreBackend* store, ps::Scope scope) : store_(store), scope_(scope) {
    ScopeGuard g(scope_);
    found_ = std::make_unique<ps::StoreCallResult<ps::BoardFindResult>>();
    entries_ = std::make_unique<ps::StoreCallResult<ps::BoardScoresDownloaded>>();
}

ScoreBoardData::~ScoreBoardData() {
    // The handlers are released here, under the scope they were made in, rather than by the
    // members' own destruction after the guard has gone.
    ScopeGuard g(scope_);
    found_.reset();
    entries_.reset();
}

ps::StoreBackend* ScoreBoardData::Store() const { return store_ ? store_ : GetApplicationStore(); }

// A kind outside 0 to 4 keeps the former layout, and only 0 to 2 ask the store; loaded_ drops to
// false in each case. The earlier search is cancelled before a new one takes its place.
void ScoreBoardData::Request(int kind) {
    ScopeGuard g(scope_);
    if (const Layout* l = LayoutOf(kind)) {
        kind_ = kind;
        boardCode_ = l->boardCode;
    }
    if (kind >= 0 && kind <= 2) {
        ps::StoreBackend* s = Store();
        ps::IUserStats* stats = s ? s->UserStats() : nullptr;
        found_->Cancel();
        if (!stats) NextDebug::Printf("kd10: score board %d asked for with no store statistics\n", kind);
        if (stats)
            found_->Set(stats->FindOrCreateLeaderboard(BoardName(kind).c_str(), ps::BoardSort::kDescending,
                                                       ps::BoardDisplay::kNumeric),
                        [this](const ps::BoardFindResult& r, bool io) { OnFound(r, io); });
    }
    loaded_ = false;
    highlight_ = false;
    dots_ = 0;
}

void ScoreBoardData::OnFound(const ps::BoardFindResult& r, bool io) {
    if (io || !r.found) {
        NextDebug::Printf("kd10: the score board is not found%s\n", io ? " (a store failure)" : "");
        return;
    }
    plat::SleepMs(500);
    board_ = r.board;
    ps::StoreBackend* s = Store();
    if (ps::IUserStats* stats = s ? s->UserStats() : nullptr)
        entries_->Set(stats->DownloadLeaderboardEntries(board_, ps::BoardRequest::kGlobal, 1, kRows),
                      [this](const ps::BoardScoresDownloaded& d, bool io2) { OnEntries(d, io2); });
}

void ScoreBoardData::OnEntries(const ps::BoardScoresDownloaded& r, bool io) {
    plat::SleepMs(200);
    if (io) {
        NextDebug::Printf("kd10: the score board's rows failed to come\n");
        return;
    }
    ps::StoreBackend* s = Store();
    ps::IUserStats* stats = s ? s->UserStats() : nullptr;
    ps::IFriends* friends = s ? s->Friends() : nullptr;
    if (!stats) return;
    const int count = std::min(std::max(r.count, 0), kRows);
    int n = 0;
    for (int i = 0; i < count; ++i) {
        ps::BoardEntry e;
        int32_t details[ps::kMaxBoardDetails] = {};
        if (!stats->GetDownloadedLeaderboardEntry(r.entries, i, &e, details, ps::kMaxBoardDetails)) continue;
        // n moves on only for an entry that could be read, so the rows have no gaps: 10 entries
        // with one unreadable fill rows 0 to 8.
        Row& row = rows_[static_cast<size_t>(n++)];
        row.globalRank = e.globalRank;
        row.steamId = e.user;
        row.rank = Decimal(e.globalRank);
        const bool hasDetails = e.detailCount > 0;
        row.wins = hasDetails ? Decimal(details[0]) : "-";
        row.battles = hasDetails && e.detailCount > 1 ? Decimal(details[1]) : "-";
        char16_t name[kNameChars + 1];
        Utf8ToUtf16(friends ? friends->GetFriendPersonaName(e.user) : std::string(), name);
        row.name = name;
    }
    received_ = rowCount_ = n;
    // Only the first screen is blanked. With 4 entries rows 4 to 9 are cleared; older text past
    // that is out of the scroll's reach, because scrolling stops at rowCount_ - kShown.
    for (int i = n; i < kShown; ++i) rows_[static_cast<size_t>(i)] = Row{};
    first_ = 0;
    loaded_ = true;
    highlight_ = true;
}

// Without the friends interface it returns 0 even when names are empty, so 0 does not prove that
// all are known.
int ScoreBoardData::RefreshNames() {
    ps::StoreBackend* s = Store();
    ps::IFriends* friends = s ? s->Friends() : nullptr;
    int missing = 0;
    for (int i = 0; i < received_; ++i) {
        Row& row = rows_[static_cast<size_t>(i)];
        if (!row.name.empty() || !friends) continue;
        char16_t name[kNameChars + 1];
        Utf8ToUtf16(friends->GetFriendPersonaName(row.steamId), name);
        row.name = name;
        if (row.name.empty()) ++missing;
    }
    return missing;
}

bool ScoreBoardData::ScrollUp() {
    if (first_ <= 0) return false;
    --first_;
    return true;
}

bool ScoreBoardData::ScrollDown() {
    // With 37 rows the last start is 27, showing rows 27 to 36; with 10 or fewer the limit is 0 or
    // below and nothing scrolls.
    if (first_ >= rowCount_ - kShown) return false;
    ++first_;
    return true;
}

bool ScoreBoardData::Select(int cursorRow) {
    if (!loaded_ || !highlight_ || cursorRow < 0 || cursorRow >= kShown) return false;
    const int row = first_ + cursorRow;
    if (row >= received_) return false;
    ps::StoreBackend* s = Store();
    ps::IFriends* friends = s ? s->Friends() : nullptr;
    if (!friends) return false;
    friends->ActivateGameOverlayToUser("steamid", rows_[static_cast<size_t>(row)].steamId);
    return true;
}

std::u16string ScoreBoardData::WaitingText(const std::u16string& message) {
    if (loaded_) return {};
    // The counter runs from 0 to 39: at 25 it gives two dots on each side, and after 39 it starts
    // again with none.
    const size_t n = static_cast<size_t>(dots_ / 10);
    dots_ = (dots_ + 1) % 40;
    const std::u16string dots(n, u'.');
    std::u16string text = dots + message + dots;
    if (text.size() > kWaitingUnits - 1) text.resize(kWaitingUnits - 1);
    return text;
}

}  // namespace kdcs::match
