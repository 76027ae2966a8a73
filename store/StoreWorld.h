// What a store keeps for all its users: names, friends, lobbies, statistics,
// achievements and boards. No thread and no clock; the memory backend and the
// hub both run it, the hub behind its socket and over its database.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/Store.h"

namespace plat::store {

// Sizes the store takes; longer strings are refused.
constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxKeyBytes = 255;
constexpr size_t kMaxValueBytes = 8 * 1024;
constexpr size_t kMaxLobbyKeys = 64;
constexpr size_t kMaxListFilters = 8;
constexpr size_t kMaxListLobbies = 64;

struct ListFilter {
    std::string key, value;
    LobbyComparison cmp = LobbyComparison::kEqual;
};

struct BoardRow {
    UserId user = 0;
    int32_t score = 0;
    std::array<int32_t, kMaxBoardDetails> details{};
    int32_t detailCount = 0;
    uint64_t order = 0;  // upload order: ties go to the earlier
};

struct UploadOutcome {
    bool success = false;
    bool changed = false;
    int32_t rankNew = 0, rankPrevious = 0;
};

// Told of every change that must outlive the process (the hub's database).
class IWorldJournal {
public:
    virtual ~IWorldJournal() = default;
    virtual void UserAdded(UserId, const std::string& /*name*/) {}
    virtual void BoardAdded(BoardHandle, const std::string& /*name*/, BoardSort, BoardDisplay) {}
    virtual void RowWritten(BoardHandle, const BoardRow&) {}
    virtual void StatWritten(UserId, const std::string& /*name*/, int32_t) {}
    virtual void AchievementWritten(UserId, const std::string& /*name*/) {}
};

// Where the world's reports to a user go.
class IWorldSink {
public:
    virtual ~IWorldSink() = default;
    virtual void ChatUpdate(UserId to, const LobbyChatUpdate&) = 0;
    virtual void DataUpdate(UserId to, const LobbyDataUpdate&) = 0;
};

class StoreWorld {
public:
    struct Lobby {
        LobbyId id = 0;
        UserId owner = 0;
        LobbyType type = LobbyType::kPublic;
        int32_t maxMembers = 2;
        bool joinable = true;
        std::vector<UserId> members;
        std::map<std::string, std::string> data;
    };

    explicit StoreWorld(IWorldSink* sink = nullptr, IWorldJournal* journal = nullptr) : sink_(sink), journal_(journal) {}

    // Users. A name is bound to one id; 0 for a name the store cannot take.
    UserId AddUser(const std::string& name);
    UserId FindUser(const std::string& name) const;
    std::string NameOf(UserId user) const;
    void MakeFriends(UserId a, UserId b);
    bool AreFriends(UserId a, UserId b) const;
    // The user's process is gone: it leaves every lobby.
    void DropUser(UserId user);
    // Restores a stored user with its id (the hub at start).
    void RestoreUser(UserId user, const std::string& name);

    // Lobbies.
    LobbyId CreateLobby(UserId owner, LobbyType type, int32_t maxMembers);
    uint32_t EnterLobby(UserId user, LobbyId lobby);  // EnterResponse
    void LeaveLobby(UserId user, LobbyId lobby);
    bool SetLobbyData(UserId user, LobbyId lobby, const std::string& key, const std::string& value);
    bool SetLobbyType(UserId user, LobbyId lobby, LobbyType type);
    bool SetLobbyJoinable(UserId user, LobbyId lobby, bool joinable);
    const Lobby* FindLobby(LobbyId lobby) const;
    // Lobbies the user may find, in creation order.
    std::vector<LobbyId> ListLobbies(UserId user, const std::vector<ListFilter>& filters, int32_t count) const;
    const std::map<LobbyId, Lobby>& Lobbies() const { return lobbies_; }

    // Statistics and achievements.
    bool SetStat(UserId user, const std::string& name, int32_t value);
    const std::map<std::string, int32_t>* StatsOf(UserId user) const;
    bool SetAchievement(UserId user, const std::string& name);
    bool HasAchievement(UserId user, const std::string& name) const;
    void RestoreStat(UserId user, const std::string& name, int32_t value) { stats_[user][name] = value; }
    void RestoreAchievement(UserId user, const std::string& name) { achievements_[user].insert(name); }

    // Boards.
    BoardHandle FindBoard(const std::string& name) const;
    BoardHandle FindOrCreateBoard(const std::string& name, BoardSort sort, BoardDisplay display);
    UploadOutcome Upload(UserId user, BoardHandle board, BoardUpload method, int32_t score, const int32_t* details,
                         int32_t detailCount);
    // Global: ranks start..end (from 1); around the user: start..end about
    // its own rank (nothing when it has no entry). At most 100 rows.
    std::vector<BoardEntry> Download(UserId user, BoardHandle board, BoardRequest request, int32_t start, int32_t end,
                                     std::vector<std::array<int32_t, kMaxBoardDetails>>* details) const;
    void RestoreBoard(BoardHandle board, const std::string& name, BoardSort sort, BoardDisplay display);
    void RestoreRow(BoardHandle board, const BoardRow& row);
    // Many rows of one board, ranked once (a hub's start with long boards).
    void RestoreRows(BoardHandle board, const std::vector<BoardRow>& rows);
    // Every board's name and its ranked rows, for the hub's dump.
    template <class F>
    void ForEachBoard(F&& f) const {
        for (const auto& [handle, board] : boards_) f(board.name, board.rows);
    }

private:
    struct Board {
        std::string name;
        BoardSort sort = BoardSort::kDescending;
        BoardDisplay display = BoardDisplay::kNumeric;
        std::vector<BoardRow> rows;  // ranked
    };

    Lobby* MutableLobby(LobbyId lobby);
    void SendChat(const Lobby& lobby, UserId changed, UserId by, uint32_t state);
    void SendData(const Lobby& lobby);
    bool Before(const Board& board, const BoardRow& a, const BoardRow& b) const;
    void Rank(Board& board);

    IWorldSink* sink_;
    IWorldJournal* journal_;
    std::map<UserId, std::string> users_;
    std::map<std::string, UserId> byName_;
    std::set<std::pair<UserId, UserId>> friends_;
    std::map<LobbyId, Lobby> lobbies_;  // ids rise, so this is creation order
    std::map<UserId, std::map<std::string, int32_t>> stats_;
    std::map<UserId, std::set<std::string>> achievements_;
    std::map<BoardHandle, Board> boards_;
    UserId nextUser_ = 1;
    LobbyId nextLobby_ = 100001;
    BoardHandle nextBoard_ = 1;
    uint64_t nextOrder_ = 1;
};

}  // namespace plat::store
