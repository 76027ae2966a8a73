// A rank match's result to the store: the statistics read, the overall board
// uploaded (keep best), the statistics set and stored, the month's and the
// week's boards updated; then both players swap {rank, wins, battles} over a
// stream on peer port 4000.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/PeerAddress.h"
#include "online/MatchPackets.h"
#include "online/NetSocket.h"
#include "platform/Calendar.h"
#include "store/Store.h"

namespace kdcs::match {

// Board names from the local date: "%m_%Y" and "%W_%m_%Y" (the week of the
// year with Monday as its first day, 00-53).
std::string MonthlyBoardName(const plat::LocalDateTime& t);
std::string WeeklyBoardName(const plat::LocalDateTime& t);
inline const char* OverallBoardName() { return "OVERALL"; }

struct RankRecord {
    int32_t rank = 0, score = 0, wins = 0, battles = 0;
};

class SteamRankingManager {
public:
    enum UploadState : int32_t { kUploadIdle = 0, kUploading = 1, kStored = 2, kUploadFailed = 3 };

    // Null store: the application's. Handlers register in the scope.
    SteamRankingManager(plat::store::StoreBackend* store, plat::store::Scope scope);
    ~SteamRankingManager();
    SteamRankingManager(const SteamRankingManager&) = delete;
    SteamRankingManager& operator=(const SteamRankingManager&) = delete;

    void SetPeer(const net::PeerAddress& peer) { peer_ = peer; }
    void Start(int32_t winValue);
    // One frame of the exchange, while the upload is stored.
    void ExchangeStep();

    int32_t Upload() const { return upload_; }
    int32_t Exchange() const { return exchange_; }
    const RankRecord& Own() const { return own_; }
    const RankRecord& Peer() const { return peerRecord_; }
    // What the overall upload sent: score and details.
    int32_t UploadedScore() const { return uploadedScore_; }
    int32_t UploadedWins() const { return uploadedDetails_[0]; }
    int32_t UploadedBattles() const { return uploadedDetails_[1]; }

private:
    plat::store::IUserStats* Stats() const;
    plat::store::UserId OwnId() const;
    void Reset();
    void OnStatsReceived(const plat::store::UserStatsReceived& r);
    void OnOverallFound(const plat::store::BoardFindResult& r, bool io);
    void OnOverallUploaded(const plat::store::BoardScoreUploaded& r, bool io);
    void OnPeriodFound(const plat::store::BoardFindResult& r, bool io, bool monthly);
    void OnPeriodEntry(const plat::store::BoardScoresDownloaded& r, bool io);
    void OnOwnOverallEntry(const plat::store::BoardScoresDownloaded& r, bool io);
    void SendReply();

    plat::store::StoreBackend* store_;
    plat::store::Scope scope_;
    std::unique_ptr<plat::store::StoreCallResult<plat::store::BoardFindResult>> overallFind_, monthlyFind_, weeklyFind_;
    std::unique_ptr<plat::store::StoreCallResult<plat::store::BoardScoreUploaded>> overallUpload_;
    std::unique_ptr<plat::store::StoreCallResult<plat::store::BoardScoresDownloaded>> overallEntries_, weeklyEntries_,
        monthlyEntries_;
    std::unique_ptr<plat::store::StoreCallback<plat::store::UserStatsReceived>> statsReceived_;
    std::unique_ptr<plat::store::StoreCallback<plat::store::UserStatsStored>> statsStored_;

    int32_t exchange_ = 0;
    int32_t upload_ = kUploadIdle;
    int32_t answer_ = 0;
    net::PeerAddress peer_;
    RankRecord own_, peerRecord_;
    int32_t win_ = 0;
    bool chainStarted_ = false;  // the own statistics came; later copies change nothing
    bool ownStore_ = false;      // the chain's own store was asked for
    net::INextSocket* socket_ = nullptr;
    std::unique_ptr<net::CNextSocketManager> manager_;
    PacketReader reader_{kRankPort};
    plat::store::BoardHandle overall_ = 0;
    int32_t uploadedScore_ = 0;
    int32_t uploadedDetails_[2] = {};
};

}  // namespace kdcs::match
