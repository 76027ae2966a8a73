/*
 * Keeps the store's users, friendships, lobbies, statistics, achievements and boards in memory,
 * linked by numeric ids. A call changes the maps first and reports afterwards: lobby changes go to
 * the members through the sink, while new users, boards, scores, stats and achievements go to the
 * journal; either may be null. The Restore methods refill the maps without writing to the journal.
 * Those for users, boards and rows also push the counters past what they load, so they belong
 * before new entries are added. A board's rows stay sorted, so a row's index plus one is its rank.
 */
#include "store/StoreWorld.h"

#include <algorithm>

namespace plat::store {

// A known name returns the id it already has, so adding it twice makes one user and one journal
// record. 0 means refused; ids start at 1.
UserId StoreWorld::AddUser(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes) return 0;
    auto it = byName_.find(name);
    if (it != byName_.end()) return it->second;
    const UserId id = nextUser_++;
    users_[id] = name;
    byName_[name] = id;
    if (journal_) journal_->UserAdded(id, name);
    return id;
}

void StoreWorld::RestoreUser(UserId user, const std::string& name) {
    if (user == 0 || name.empty()) return;
    users_[user] = name;
    byName_[name] = user;
    // Keeps new ids clear of restored ones: user 7 restored with the counter at 3 moves it to 8.
    // Records may come in any order.
    nextUser_ = std::max(nextUser_, user + 1);
}

UserId StoreWorld::FindUser(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? 0 : it->second;
}

std::string StoreWorld::NameOf(UserId user) const {
    auto it = users_.find(user);
    return it == users_.end() ? std::string() : it->second;
}

void StoreWorld::MakeFriends(UserId a, UserId b) {
    if (a == b || !users_.count(a) || !users_.count(b)) return;
    // The smaller id goes first, so (7, 3) and (3, 7) are one entry and AreFriends needs a single
    // lookup.
    friends_.insert({std::min(a, b), std::max(a, b)});
}

bool StoreWorld::AreFriends(UserId a, UserId b) const { return friends_.count({std::min(a, b), std::max(a, b)}) != 0; }

void StoreWorld::DropUser(UserId user) {
    // The ids are collected first because LeaveLobby erases a lobby that becomes empty, which
    // would break a loop over lobbies_.
    std::vector<LobbyId> in;
    for (const auto& [id, lobby] : lobbies_)
        if (std::find(lobby.members.begin(), lobby.members.end(), user) != lobby.members.end()) in.push_back(id);
    for (LobbyId id : in) LeaveLobby(user, id);
}

StoreWorld::Lobby* StoreWorld::MutableLobby(LobbyId lobby) {
    auto it = lobbies_.find(lobby);
    return it == lobbies_.end() ? nullptr : &it->second;
}

const StoreWorld::Lobby* StoreWorld::FindLobby(LobbyId lobby) const {
    auto it = lobbies_.find(lobby);
    return it == lobbies_.end() ? nullptr : &it->second;
}

// Reports to the members at the time of the call: EnterLobby adds the user before it, so the
// newcomer hears too, and LeaveLobby removes the user before it. The sink must not change the
// member list from inside the call, as the loop walks it directly.
void StoreWorld::SendChat(const Lobby& lobby, UserId changed, UserId by, uint32_t state) {
    if (!sink_) return;
    LobbyChatUpdate u;
    u.lobby = lobby.id;
    u.changed = changed;
    u.makingChange = by;
    u.state = state;
    for (UserId m : lobby.members) sink_->ChatUpdate(m, u);
}

void StoreWorld::SendData(const Lobby& lobby) {
    if (!sink_) return;
    LobbyDataUpdate u;
    u.lobby = lobby.id;
    // The lobby's own id stands in the member field because the changed data is the lobby's, not a
    // member's.
    u.member = lobby.id;
    u.success = true;
    for (UserId m : lobby.members) sink_->DataUpdate(m, u);
}

LobbyId StoreWorld::CreateLobby(UserId owner, LobbyType type, int32_t maxMembers) {
    if (!users_.count(owner) || maxMembers < 1 || maxMembers > 250) return 0;
    // Checked by number, since a cast can give the enum a value outside 0 to 3.
    if (static_cast<int32_t>(type) < 0 || static_cast<int32_t>(type) > 3) return 0;
    Lobby lobby;
    lobby.id = nextLobby_++;
    lobby.owner = owner;
    lobby.type = type;
    lobby.maxMembers = maxMembers;
    // The owner is the first member, so a stored lobby starts with one and LeaveLobby erases it
    // when the last one goes.
    lobby.members.push_back(owner);
    const LobbyId id = lobby.id;
    lobbies_[id] = std::move(lobby);
    return id;
}

uint32_t StoreWorld::EnterLobby(UserId user, LobbyId id) {
    Lobby* lobby = MutableLobby(id);
    if (!lobby || !users_.count(user)) return kEnterMissing;
    // Tested before the closed and full checks, so entering again succeeds even then, without a
    // duplicate or an update.
    if (std::find(lobby->members.begin(), lobby->members.end(), user) != lobby->members.end()) return kEnterSuccess;
    if (!lobby->joinable) return kEnterClosed;
    if (static_cast<int32_t>(lobby->members.size()) >= lobby->maxMembers) return kEnterFull;
    lobby->members.push_back(user);
    SendChat(*lobby, user, user, kChatEntered);
    return kEnterSuccess;
}

void StoreWorld::LeaveLobby(UserId user, LobbyId id) {
    Lobby* lobby = MutableLobby(id);
    if (!lobby) return;
    auto it = std::find(lobby->members.begin(), lobby->members.end(), user);
    if (it == lobby->members.end()) return;
    lobby->members.erase(it);
    if (lobby->members.empty()) {
        // This ends the life of what lobby points to, and no member is left to tell, hence the
        // return.
        lobbies_.erase(id);
        return;
    }
    // Members stand in order of entry, so ownership passes to the one who has been in longest.
    if (lobby->owner == user) lobby->owner = lobby->members.front();
    SendChat(*lobby, user, user, kChatLeft);
}

bool StoreWorld::SetLobbyData(UserId user, LobbyId id, const std::string& key, const std::string& value) {
    Lobby* lobby = MutableLobby(id);
    if (!lobby || lobby->owner != user) return false;
    if (key.empty() || key.size() > kMaxKeyBytes || value.size() > kMaxValueBytes) return false;
    // The limit stops new keys only: a lobby with 64 keys can still change those it has.
    if (!lobby->data.count(key) && lobby->data.size() >= kMaxLobbyKeys) return false;
    // Searchers connect to the user this key names: it may name only the owner.
    if (key == "steam_id" && value != std::to_string(lobby->owner)) return false;
    lobby->data[key] = value;
    SendData(*lobby);
    return true;
}

bool StoreWorld::SetLobbyType(UserId user, LobbyId id, LobbyType type) {
    Lobby* lobby = MutableLobby(id);
    if (!lobby || lobby->owner != user) return false;
    if (static_cast<int32_t>(type) < 0 || static_cast<int32_t>(type) > 3) return false;
    lobby->type = type;
    return true;
}

bool StoreWorld::SetLobbyJoinable(UserId user, LobbyId id, bool joinable) {
    Lobby* lobby = MutableLobby(id);
    if (!lobby || lobby->owner != user) return false;
    // Closing keeps the present members; it blocks new entries and hides the lobby from
    // ListLobbies.
    lobby->joinable = joinable;
    return true;
}

std::vector<LobbyId> StoreWorld::ListLobbies(UserId user, const std::vector<ListFilter>& filters, int32_t count) const {
    std::vector<LobbyId> out;
    // A count of zero or less asks for the full 64, and a larger one is cut to 64.
    const size_t limit = count > 0 ? std::min<size_t>(count, kMaxListLobbies) : kMaxListLobbies;
    for (const auto& [id, lobby] : lobbies_) {
        if (out.size() >= limit) break;
        if (lobby.type != LobbyType::kPublic && lobby.type != LobbyType::kInvisible) continue;
        if (!lobby.joinable || static_cast<int32_t>(lobby.members.size()) >= lobby.maxMembers) continue;
        if (std::find(lobby.members.begin(), lobby.members.end(), user) != lobby.members.end()) continue;
        bool pass = true;
        for (const ListFilter& f : filters) {
            auto it = lobby.data.find(f.key);
            // A lobby without the key is compared as if its value were empty, so it fails an equal
            // filter on "eu" and passes a not-equal one.
            const std::string& have = it == lobby.data.end() ? std::string() : it->second;
            const bool equal = have == f.value;
            if (f.cmp == LobbyComparison::kEqual ? !equal : equal) pass = false;
        }
        if (pass) out.push_back(id);
    }
    return out;
}

bool StoreWorld::SetStat(UserId user, const std::string& name, int32_t value) {
    if (!users_.count(user) || name.empty() || name.size() > kMaxKeyBytes) return false;
    stats_[user][name] = value;
    if (journal_) journal_->StatWritten(user, name, value);
    return true;
}

// Null means no stat is stored for the user. Map nodes stay in place, so a returned pointer also
// shows later writes.
const std::map<std::string, int32_t>* StoreWorld::StatsOf(UserId user) const {
    auto it = stats_.find(user);
    return it == stats_.end() ? nullptr : &it->second;
}

bool StoreWorld::SetAchievement(UserId user, const std::string& name) {
    if (!users_.count(user) || name.empty() || name.size() > kMaxKeyBytes) return false;
    // The insert reports true only for a new name, so a repeat or a restored achievement still
    // succeeds but is not written to the journal again.
    if (achievements_[user].insert(name).second && journal_) journal_->AchievementWritten(user, name);
    return true;
}

bool StoreWorld::HasAchievement(UserId user, const std::string& name) const {
    auto it = achievements_.find(user);
    return it != achievements_.end() && it->second.count(name);
}

BoardHandle StoreWorld::FindBoard(const std::string& name) const {
    for (const auto& [h, b] : boards_)
        if (b.name == name) return h;
    return 0;
}

BoardHandle StoreWorld::FindOrCreateBoard(const std::string& name, BoardSort sort, BoardDisplay display) {
    // An existing board is returned as it is; the sort and display passed in are then ignored.
    if (BoardHandle h = FindBoard(name)) return h;
    if (name.empty() || name.size() > kMaxNameBytes) return 0;
    if (sort != BoardSort::kAscending && sort != BoardSort::kDescending) return 0;
    const BoardHandle h = nextBoard_++;
    boards_[h] = Board{name, sort, display, {}};
    if (journal_) journal_->BoardAdded(h, name, sort, display);
    return h;
}

void StoreWorld::RestoreBoard(BoardHandle board, const std::string& name, BoardSort sort, BoardDisplay display) {
    // Replaces whatever the handle held with a board without rows, so rows are restored after
    // their board.
    boards_[board] = Board{name, sort, display, {}};
    nextBoard_ = std::max(nextBoard_, board + 1);
}

void StoreWorld::RestoreRow(BoardHandle board, const BoardRow& row) {
    auto it = boards_.find(board);
    if (it == boards_.end()) return;
    it->second.rows.push_back(row);
    // Moves the counter past the restored row, so a later upload that ties with it ranks behind
    // it.
    nextOrder_ = std::max(nextOrder_, row.order + 1);
    Rank(it->second);
}

void StoreWorld::RestoreRows(BoardHandle board, const std::vector<BoardRow>& rows) {
    auto it = boards_.find(board);
    if (it == boards_.end() || rows.empty()) return;
    it->second.rows.insert(it->second.rows.end(), rows.begin(), rows.end());
    for (const BoardRow& row : rows) nextOrder_ = std::max(nextOrder_, row.order + 1);
    Rank(it->second);
}

bool StoreWorld::Before(const Board& board, const BoardRow& a, const BoardRow& b) const {
    // With a descending board 900 stands before 700, and two rows of 700 stand in upload order.
    if (a.score != b.score) return board.sort == BoardSort::kAscending ? a.score < b.score : a.score > b.score;
    return a.order < b.order;
}

void StoreWorld::Rank(Board& board) {
    std::stable_sort(board.rows.begin(), board.rows.end(),
                     [&](const BoardRow& a, const BoardRow& b) { return Before(board, a, b); });
}

UploadOutcome StoreWorld::Upload(UserId user, BoardHandle handle, BoardUpload method, int32_t score,
                                 const int32_t* details, int32_t detailCount) {
    UploadOutcome out;
    auto bit = boards_.find(handle);
    if (bit == boards_.end() || !users_.count(user)) return out;
    if (detailCount < 0 || detailCount > kMaxBoardDetails || (detailCount > 0 && !details)) return out;
    if (method != BoardUpload::kKeepBest && method != BoardUpload::kForceUpdate) return out;
    Board& board = bit->second;
    BoardRow row;
    row.user = user;
    row.score = score;
    row.detailCount = detailCount;
    for (int32_t i = 0; i < detailCount; ++i) row.details[i] = details[i];
    auto it = std::find_if(board.rows.begin(), board.rows.end(), [&](const BoardRow& r) { return r.user == user; });
    // From here on the upload counts as a success, even when the old row is kept and changed stays
    // false.
    out.success = true;
    if (it != board.rows.end()) {
        out.rankPrevious = static_cast<int32_t>(it - board.rows.begin()) + 1;
        const bool better =
            board.sort == BoardSort::kAscending ? score < it->score : score > it->score;
        // An equal score is not better, so the older row keeps its place among ties.
        if (method == BoardUpload::kKeepBest && !better) {
            out.rankNew = out.rankPrevious;
            return out;
        }
        board.rows.erase(it);
    }
    // A replaced row gets a fresh order too: forcing the same score again puts it behind the
    // others tied with it.
    row.order = nextOrder_++;
    board.rows.push_back(row);
    Rank(board);
    out.changed = true;
    for (size_t i = 0; i < board.rows.size(); ++i)
        if (board.rows[i].user == user) out.rankNew = static_cast<int32_t>(i) + 1;
    if (journal_) journal_->RowWritten(handle, row);
    return out;
}

std::vector<BoardEntry> StoreWorld::Download(UserId user, BoardHandle handle, BoardRequest request, int32_t start,
                                             int32_t end,
                                             std::vector<std::array<int32_t, kMaxBoardDetails>>* details) const {
    std::vector<BoardEntry> out;
    if (details) details->clear();
    auto bit = boards_.find(handle);
    if (bit == boards_.end()) return out;
    const std::vector<BoardRow>& rows = bit->second.rows;
    const int64_t n = static_cast<int64_t>(rows.size());
    int64_t first = 0, last = -1;  // indexes into rows
    if (request == BoardRequest::kGlobal) {
        // Ranks become indexes: start 1 and end 10 give 0 to 9, and a start below 1 is read as 1.
        first = std::max<int64_t>(start, 1) - 1;
        last = static_cast<int64_t>(end) - 1;
    } else if (request == BoardRequest::kAroundUser) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const BoardRow& r) { return r.user == user; });
        if (it == rows.end()) return out;
        const int64_t at = it - rows.begin();
        // Offsets from the user's row: at index 4, a start of -2 and an end of 2 give 2 to 6,
        // which are ranks 3 to 7.
        first = std::max<int64_t>(0, at + start);
        last = at + static_cast<int64_t>(end);
    } else {
        return out;
    }
    // Cut to the last row first, then to the entry limit. On an empty board, or with a start past
    // the end, last is below first and the loop does not run.
    last = std::min(last, n - 1);
    last = std::min(last, first + kMaxBoardEntries - 1);
    for (int64_t i = first; i <= last; ++i) {
        const BoardRow& r = rows[static_cast<size_t>(i)];
        BoardEntry e;
        e.user = r.user;
        e.globalRank = static_cast<int32_t>(i) + 1;
        e.score = r.score;
        e.detailCount = r.detailCount;
        out.push_back(e);
        if (details) details->push_back(r.details);
    }
    return out;
}

}  // namespace plat::store
