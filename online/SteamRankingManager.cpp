/*
 * Takes a finished match through a chain of asynchronous store calls, then trades records with the
 * opponent. Start requests the statistics, and from there each handler issues the next call:
 * overall board, upload, statistics store, month's board, week's board. upload_ holds the outcome
 * up to the statistics store; failures on the period boards do not change it. ExchangeStep does
 * nothing until upload_ is kStored, and sends the totals the chain left in own_.
 */
#include "online/SteamRankingManager.h"

#include <cstdio>

#include "app/Application.h"

namespace kdcs::match {

namespace ps = plat::store;

namespace {

// Makes a scope current and puts the previous one back on every way out, early returns included.
class ScopeGuard {
public:
    explicit ScopeGuard(ps::Scope scope) : before_(ps::CurrentScope()) { ps::SetCurrentScope(scope); }
    ~ScopeGuard() { ps::SetCurrentScope(before_); }

private:
    ps::Scope before_;
};

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, so the leap day falls at its end. 1970-01-01 becomes year
    // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // Division truncates towards zero, so a negative year is lowered by 399 first; yoe then stays
    // within 0-399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

std::string MonthlyBoardName(const plat::LocalDateTime& t) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d_%04d", t.month, t.year);
    return name;
}

// Monday 2024-01-01 has yday 0 and mondayBased 0, so week is 7 / 7 = 1; Sunday 2023-01-01 has
// mondayBased 6, so week is 1 / 7 = 0. A week that spans two months gets two names.
std::string WeeklyBoardName(const plat::LocalDateTime& t) {
    const int64_t days = DaysFromCivil(t.year, t.month, t.day);
    const int64_t yday = days - DaysFromCivil(t.year, 1, 1);
    // Day 0 gives 3, Thursday; the second modulo keeps days before 1970 within 0-6.
    const int64_t mondayBased = ((days + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
    const int week = static_cast<int>((yday + 7 - mondayBased) / 7);
    char name[16];
    std::snprintf(name, sizeof name, "%02d_%02d_%04d", week, t.month, t.year);
    return name;
}

SteamRankingManager::SteamRankingManager(ps::StoreBackend* store, ps::Scope scope) : store_(store), scope_(scope) {
    ScopeGuard g(scope_);
    overallFind_ = std::make_unique<ps::StoreCallResult<ps::BoardFindResult>>();
    monthlyFind_ = std::make_unique<ps::StoreCallResult<ps::BoardFindResult>>();
    weeklyFind_ = std::make_unique<ps::StoreCallResult<ps::BoardFindResult>>();
    overallUpload_ = std::make_unique<ps::StoreCallResult<ps::BoardScoreUploaded>>();
    overallEntries_ = std::make_unique<ps::StoreCallResult<ps::BoardScoresDownloaded>>();
    weeklyEntries_ = std::make_unique<ps::StoreCallResult<ps::BoardScoresDownloaded>>();
    monthlyEntries_ = std::make_unique<ps::StoreCallResult<ps::BoardScoresDownloaded>>();
    statsReceived_ = std::make_unique<ps::StoreCallback<ps::UserStatsReceived>>(
        [this](const ps::UserStatsReceived& r) { OnStatsReceived(r); });
    statsStored_ = std::make_unique<ps::StoreCallback<ps::UserStatsStored>>([this](const ps::UserStatsStored& r) {
        // Achievements store the statistics too: only the chain's own store counts.
        if (upload_ != kUploading || !ownStore_) return;
        upload_ = r.result == ps::Result::kOk ? kStored : kUploadFailed;
    });
}

SteamRankingManager::~SteamRankingManager() {
    // The handlers capture this, so they are dropped here, under the scope they were created in.
    ScopeGuard g(scope_);
    statsReceived_.reset();
    statsStored_.reset();
    overallFind_.reset();
    monthlyFind_.reset();
    weeklyFind_.reset();
    overallUpload_.reset();
    overallEntries_.reset();
    weeklyEntries_.reset();
    monthlyEntries_.reset();
    manager_.reset();
}

ps::IUserStats* SteamRankingManager::Stats() const {
    ps::StoreBackend* s = store_ ? store_ : GetApplicationStore();
    return s ? s->UserStats() : nullptr;
}

ps::UserId SteamRankingManager::OwnId() const {
    ps::StoreBackend* s = store_ ? store_ : GetApplicationStore();
    ps::IUser* u = s ? s->User() : nullptr;
    return u ? u->GetSteamID() : 0;
}

// The socket is released before its manager is destroyed, and the cleared pointer makes
// ExchangeStep connect anew.
void SteamRankingManager::Reset() {
    exchange_ = 0;
    upload_ = kUploadIdle;
    answer_ = 0;
    win_ = 0;
    chainStarted_ = ownStore_ = false;
    reader_.Clear();
    if (socket_) socket_->Release();
    socket_ = nullptr;
    manager_.reset();
    own_ = peerRecord_ = RankRecord{};
}

// upload_ must be kUploading before the request, because OnStatsReceived ignores results in any
// other state.
void SteamRankingManager::Start(int32_t winValue) {
    ScopeGuard g(scope_);
    Reset();
    win_ = winValue;
    upload_ = kUploading;
    ps::IUserStats* stats = Stats();
    if (!stats || !stats->RequestCurrentStats()) upload_ = kUploadFailed;
}

// The opponent's statistics only fill peerRecord_; the first own result starts the chain.
// chainStarted_ keeps a repeated result from counting the match twice, and from then on the
// opponent's are ignored too.
void SteamRankingManager::OnStatsReceived(const ps::UserStatsReceived& r) {
    if (upload_ != kUploading || chainStarted_) return;
    const bool peer = peer_.user != 0 && r.user == peer_.user;
    if (peer || r.user != OwnId()) {
        // The opponent's statistics are not what the chain uploads.
        if (peer && r.result == ps::Result::kOk)
            if (ps::IUserStats* s = Stats()) {
                s->GetUserStat(r.user, "score", &peerRecord_.score);
                s->GetUserStat(r.user, "rank", &peerRecord_.rank);
                s->GetUserStat(r.user, "wins", &peerRecord_.wins);
                s->GetUserStat(r.user, "totalBattle", &peerRecord_.battles);
            }
        return;
    }
    chainStarted_ = true;
    ps::IUserStats* s = Stats();
    if (r.result == ps::Result::kOk && s) {
        s->GetUserStat(r.user, "score", &own_.score);
        s->GetUserStat(r.user, "rank", &own_.rank);
        s->GetUserStat(r.user, "wins", &own_.wins);
        s->GetUserStat(r.user, "totalBattle", &own_.battles);
    }
    // Without statistics the player starts from nothing, so this match is
    // counted once by the upload below.
    if (!s) {
        upload_ = kUploadFailed;
        return;
    }
    overallFind_->Set(s->FindLeaderboard(OverallBoardName()),
                      [this](const ps::BoardFindResult& f, bool io) { OnOverallFound(f, io); });
    // Without a pending call no handler would run, and the chain would stay in kUploading.
    if (!overallFind_->IsActive()) upload_ = kUploadFailed;
}

void SteamRankingManager::OnOverallFound(const ps::BoardFindResult& r, bool io) {
    ps::IUserStats* s = Stats();
    if (io || !r.found || !s) {
        upload_ = kUploadFailed;
        return;
    }
    overall_ = r.board;
    // Score 50, 10 wins, 14 battles and win_ 1 send score 55 with details 11 and 15. own_ is left
    // alone until the upload succeeds.
    uploadedScore_ = own_.score + 5 * win_;
    uploadedDetails_[0] = own_.wins + win_;
    uploadedDetails_[1] = own_.battles + 1;
    overallUpload_->Set(
        s->UploadLeaderboardScore(overall_, ps::BoardUpload::kKeepBest, uploadedScore_, uploadedDetails_, 2),
        [this](const ps::BoardScoreUploaded& u, bool io2) { OnOverallUploaded(u, io2); });
    if (!overallUpload_->IsActive()) upload_ = kUploadFailed;
}

// A failed upload returns before the statistics are touched. The score comes from the result,
// while wins and battles advance by what was sent.
void SteamRankingManager::OnOverallUploaded(const ps::BoardScoreUploaded& r, bool io) {
    ps::IUserStats* s = Stats();
    if (io || !r.success || !s) {
        upload_ = kUploadFailed;
        return;
    }
    own_.score = r.score;
    s->SetStat("score", own_.score);
    own_.rank = r.globalRankNew;
    s->SetStat("rank", own_.rank);
    own_.wins += win_;
    s->SetStat("wins", own_.wins);
    own_.battles += 1;
    s->SetStat("totalBattle", own_.battles);
    // Set before StoreStats, since the stored callback ignores results until then.
    ownStore_ = true;
    if (!s->StoreStats()) upload_ = kUploadFailed;
    const plat::LocalDateTime now = plat::LocalNow();
    monthlyFind_->Set(s->FindOrCreateLeaderboard(MonthlyBoardName(now).c_str(), ps::BoardSort::kDescending,
                                                 ps::BoardDisplay::kNumeric),
                      [this](const ps::BoardFindResult& f, bool io2) { OnPeriodFound(f, io2, true); });
}

// Serves both period boards. The month's pass starts the week's search even if its own board was
// not found; the week's pass ends the sequence.
void SteamRankingManager::OnPeriodFound(const ps::BoardFindResult& r, bool io, bool monthly) {
    ps::IUserStats* s = Stats();
    if (!s) return;
    if (!io && r.found) {
        auto& entries = monthly ? monthlyEntries_ : weeklyEntries_;
        entries->Set(s->DownloadLeaderboardEntries(r.board, ps::BoardRequest::kAroundUser, 0, 0),
                     [this](const ps::BoardScoresDownloaded& d, bool io2) { OnPeriodEntry(d, io2); });
    }
    if (monthly) {
        const plat::LocalDateTime now = plat::LocalNow();
        weeklyFind_->Set(s->FindOrCreateLeaderboard(WeeklyBoardName(now).c_str(), ps::BoardSort::kDescending,
                                                    ps::BoardDisplay::kNumeric),
                         [this](const ps::BoardFindResult& f, bool io2) { OnPeriodFound(f, io2, false); });
    }
}

// Adds this match to the player's row on a period board. Without a row, or after a failed download
// or with fewer than two details, the period starts from zero.
void SteamRankingManager::OnPeriodEntry(const ps::BoardScoresDownloaded& r, bool io) {
    ps::IUserStats* s = Stats();
    if (!s) return;
    int32_t wins = 0, battles = 0;
    if (!io && r.count > 0) {
        ps::BoardEntry e;
        int32_t details[ps::kMaxBoardDetails] = {};
        if (s->GetDownloadedLeaderboardEntry(r.entries, 0, &e, details, ps::kMaxBoardDetails) && e.user == OwnId() &&
            e.detailCount >= 2) {
            wins = details[0];
            battles = details[1];
        }
    }
    // 3 wins and 7 battles with win_ 1 become 4 and 8, score 20. The update is forced because with
    // win_ 0 battles grows while the score does not.
    const int32_t row[2] = {wins + win_, battles + 1};
    s->UploadLeaderboardScore(r.board, ps::BoardUpload::kForceUpdate, 5 * row[0], row, 2);
}

// exchange_ goes from 0 (not connected) to 1 (request sent, reading) to 2 (reply received).
// answer_ turns from 1 to 2 at the peer's first request, so a repeated one does not start a second
// reply.
void SteamRankingManager::ExchangeStep() {
    if (upload_ != kStored) return;
    ScopeGuard g(scope_);
    if (exchange_ == 0) {
        if (!manager_) manager_ = net::CreateSteamSocketManager(store_ ? store_ : GetApplicationStore());
        if (!socket_) {
            peer_.port = kRankPort;
            socket_ = manager_->Connect(peer_);
            manager_->Listen(kRankPort);
        }
        if (socket_) {
            net::OutPacket p(kStatsRequest, 4);
            socket_->SendTo(p.bytes.data(), p.length, peer_);
        }
        reader_.Clear();
        exchange_ = 1;
        answer_ = 1;
    }
    while (exchange_ == 1 && socket_) {
        const PacketReader::Step step = reader_.Read(socket_);
        // Leaving here skips Clear, so a partial packet stays in reader_ for the next frame.
        if (step == PacketReader::Step::kNothing || step == PacketReader::Step::kPartial) break;
        if (step == PacketReader::Step::kComplete && reader_.Id() == kStatsRequest) {
            if (answer_ == 1) {
                answer_ = 2;
                ps::IUserStats* s = Stats();
                if (s && overall_)
                    overallEntries_->Set(s->DownloadLeaderboardEntries(overall_, ps::BoardRequest::kAroundUser, 0, 0),
                                         [this](const ps::BoardScoresDownloaded& d, bool io) { OnOwnOverallEntry(d, io); });
                // With no download pending, the reply leaves at once with the known rank;
                // otherwise OnOwnOverallEntry sends it.
                if (!overallEntries_->IsActive()) SendReply();
            }
        } else if (step == PacketReader::Step::kComplete && reader_.Id() == kStatsReply) {
            const uint8_t* b = reader_.Bytes();
            // Same offsets as in SendReply. The score is not sent, so peerRecord_.score keeps what
            // OnStatsReceived stored.
            peerRecord_.rank = static_cast<int32_t>(net::GetU32(b + 4));
            peerRecord_.wins = static_cast<int32_t>(net::GetU32(b + 8));
            peerRecord_.battles = static_cast<int32_t>(net::GetU32(b + 12));
            exchange_ = 2;
        }
        reader_.Clear();
    }
    // Still runs once exchange_ is 2, as our own reply may leave after the peer's has arrived.
    if (manager_) manager_->Update();
}

// Refreshes the rank, which may have moved since the upload. The reply is sent on failure too, or
// the peer would keep waiting for it.
void SteamRankingManager::OnOwnOverallEntry(const ps::BoardScoresDownloaded& r, bool io) {
    ps::IUserStats* s = Stats();
    if (!io && r.count > 0 && s) {
        ps::BoardEntry e;
        int32_t details[ps::kMaxBoardDetails] = {};
        if (s->GetDownloadedLeaderboardEntry(r.entries, 0, &e, details, ps::kMaxBoardDetails)) {
            own_.rank = e.globalRank;
            s->SetStat("rank", own_.rank);
        }
    }
    SendReply();
}

void SteamRankingManager::SendReply() {
    if (!socket_) return;
    ScopeGuard g(scope_);
    net::OutPacket p(kStatsReply, 16);
    net::PutU32(&p.bytes[4], static_cast<uint32_t>(own_.rank));
    net::PutU32(&p.bytes[8], static_cast<uint32_t>(own_.wins));
    net::PutU32(&p.bytes[12], static_cast<uint32_t>(own_.battles));
    socket_->SendTo(p.bytes.data(), p.length, peer_);
}

}  // namespace kdcs::match
