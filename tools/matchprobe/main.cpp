// match_probe: one side of lobby matching through a store hub, without the
// menus: host or join (by search, by an invitation, or by --invited-lobby as
// "+connect_lobby" gives it), player or rank match, refusal, voice from a
// WAV file, result choices, rank upload and exchange. Prints a line
// {"lobby":..} once a host's lobby exists, and one JSON line at the end.
// --stranger sends a host the matching packets of every port and goes.
// --board KIND reads one score board; --write-tone FILE writes a 2 s 440 Hz
// WAV and exits.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/BattleState.h"
#include "records/ModeInfo.h"
#include "app/NetInfo.h"
#include "engine/NextSound.h"
#include "online/LobbyData.h"
#include "online/MatchPackets.h"
#include "online/ScoreBoardData.h"
#include "online/SteamMatchingNetwork.h"
#include "online/SteamVoice.h"
#include "store/Store.h"
#include "store/HubStore.h"
#include "tools/kit/WaveWriter.h"
#include "tools/netplay/FaultyStore.h"

namespace ps = plat::store;
namespace km = kdcs::match;
namespace kn = kdcs::net;
using Clock = std::chrono::steady_clock;

namespace {

// Filled by main() and then only read. A negative board means no board was asked for, and a
// negative first seedStats entry means the stats are left alone, so "0,0,0" is a real seed.
struct Options {
    std::string hub = "127.0.0.1:28900", user, keys = "save", voice, tone;
    bool host = false, join = false, stranger = false, refuse = false, rank = false, waitInvite = false;
    bool makeOverall = false, voiceChat = false, result = false;
    int kind = 1, hostType = 0, win = 0, choice = -1, fps = 60, maxSeconds = 60;
    double loss = 0;
    int board = -1;
    int rounds = 5;  // the stranger's; 0 until the time is up
    uint32_t delayMs = 0;
    uint64_t invitedLobby = 0, friendId = 0, to = 0;
    int seedStats[3] = {-1, -1, -1};
};

int Usage() {
    std::fprintf(stderr,
                 "usage: match_probe (--host | --join) --user NAME [--hub host:port] [--keys DIR] [--max-seconds S]\n"
                 "         [--kind player|rank] [--host-type N] [--refuse] [--voice-chat] [--voice WAV]\n"
                 "         [--result CHOICE] [--rank --win 0|1] [--make-overall] [--seed-stats SCORE,WINS,BATTLES]\n"
                 "         [--wait-invite] [--invited-lobby ID --friend USER] [--fps N] [--loss P] [--delay MS]\n"
                 "       match_probe --stranger --to USER --user NAME [--rounds N (0: until --max-seconds)] [--hub host:port] [--keys DIR]\n"
                 "       match_probe --board KIND --user NAME [--hub host:port] [--keys DIR]\n"
                 "       match_probe --write-tone FILE\n");
    return 2;
}

// The power of one frequency.
double Goertzel(const int16_t* x, size_t n, double hz, double rate) {
    // Goertzel's recurrence needs one multiplication by c a sample and no table of sines. The
    // closing expression is the squared magnitude, so the tone's phase does not matter, and hz
    // need not fall on a whole bin.
    const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Holds the latest invitation only. RunSide() polls lobbyId, where 0 stands for none yet, while
// its frames run the store's callbacks.
class InviteListener final : public ps::IStoreListener {
public:
    void OnGameLobbyJoinRequested(uint64_t friendId, uint64_t lobbyId) override {
        this->friendId = friendId;
        this->lobbyId = lobbyId;
    }
    uint64_t friendId = 0, lobbyId = 0;
};

// Returns a started store that may not be connected yet: callers run its callbacks until
// HasInterface() is true before they use its interfaces. They also call Shutdown() themselves.
std::unique_ptr<ps::StoreBackend> Connect(const Options& o) {
    ps::HubClientOptions ho;
    ho.hub = o.hub;
    ho.user = o.user;
    ho.keyDir = o.keys;
    ho.voiceCapture = o.voice;
    ps::ApplyNetEnvironment(&ho);
    auto store = ps::CreateHubStore(ho);
    store->Start();
    return store;
}

// Succeeds when at least one packet was accepted for sending, which says nothing about its
// arrival. Without --to, or with no connection in time, nothing is sent and the result is 1.
int RunStranger(const Options& o) {
    auto store = Connect(o);
    const auto end = Clock::now() + std::chrono::seconds(o.maxSeconds);
    while (Clock::now() < end && !store->HasInterface()) {
        store->RunCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    uint64_t sent = 0;
    if (store->HasInterface() && o.to) {
        ps::INetworking* net = store->Networking();
        const auto send = [&](uint16_t id, uint16_t length, uint16_t port, ps::P2PSend type) {
            kn::OutPacket p(id, length);
            p.bytes[4] = 'X';
            sent += net->SendP2PPacket(o.to, p.bytes.data(), p.length, type, port) ? 1 : 0;
        };
        // Until the time is up (or the process is ended): a line after each round.
        for (int round = 0; Clock::now() < end && (o.rounds == 0 || round < o.rounds); ++round) {
            // One round is six packets over four ports. The count printed below is a running
            // total, so with every send accepted the lines read 6, 12, 18 and so on.
            send(km::kJoinRequest, 64, km::kMatchPort, ps::P2PSend::kReliable);
            send(km::kResultChoice, 16, km::kMatchPort, ps::P2PSend::kReliable);
            send(km::kGreeting, 4, km::kLobbyVoicePort, ps::P2PSend::kUnreliable);
            send(km::kVoice, static_cast<uint16_t>(kn::kVoiceSize), km::kLobbyVoicePort, ps::P2PSend::kUnreliable);
            send(km::kPingProbe, 6, km::kPingPort, ps::P2PSend::kUnreliable);
            send(km::kStatsRequest, 4, km::kRankPort, ps::P2PSend::kReliable);
            store->RunCallbacks();
            std::printf("{\"role\":\"stranger\",\"sent\":%llu}\n", static_cast<unsigned long long>(sent));
            // Flushed each round, so that a reader on a pipe sees the line at once and it survives
            // the process being ended.
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    store->Shutdown();
    return sent ? 0 : 1;
}

// Plays one whole side: connect, optional seeding, lobby or search, join, the exchange after the
// battle, then the report. Each step is gated by ok and waits through until(), so after a failure
// the later steps mostly fall through and the JSON line is still printed.
int RunSide(const Options& o) {
    // The faulty store below works on this one through a raw pointer, so hub is declared first and
    // destroyed last.
    auto hub = Connect(o);
    // Datagrams (voice, ping probes) lost and delayed on purpose; reliable
    // sends arrive, as the store promises.
    netplay::Faults faults;
    faults.loss = o.loss;
    faults.delayMs = o.delayMs;
    // Fixed seeds, but a different one for each side, so the two do not share a fault sequence.
    faults.seed = o.host ? 11 : 12;
    auto store = std::make_unique<netplay::FaultyStore>(hub.get(), faults);
    InviteListener invites;
    // The listener is a local of this function, so it has to be removed again before the return.
    ps::AddStoreListener(&invites);
    CNextSound sound;
    sound.InitOffline(44100, 16, 2);
    kn::SteamVoice voice(store.get(), &sound);
    kn::KDCSNetInfo info;
    info.voiceChat = o.voiceChat ? 1 : 0;
    kdcs::KDCSInfo mode;
    mode.language = 1;
    // The environment carries bare pointers to the locals above, which therefore have to outlive
    // the matching object built from it.
    km::MatchEnv env;
    env.store = store.get();
    env.frameRate = static_cast<uint32_t>(o.fps);
    env.netInfo = &info;
    env.voice = &voice;
    env.modeInfo = &mode;
    auto m = std::make_unique<km::SteamMatchingNetwork>(env);

    const auto end = Clock::now() + std::chrono::seconds(o.maxSeconds);
    // Two samples a moment for stereo: at 60 fps a frame is 735 moments, so mix holds 1470 values.
    std::vector<int16_t> heard, mix(static_cast<size_t>(2 * 44100 / o.fps));
    uint64_t frames = 0;
    // One game frame: callbacks, then the matching state machine, then the sound. Nothing else
    // advances them, so every wait in this function has to go through here.
    const auto frame = [&] {
        store->RunCallbacks();
        m->Update();
        if (sound.Device()) {
            sound.Device()->Render(mix.data(), static_cast<uint32_t>(44100 / o.fps));
            // Keeps the first channel alone, which makes heard a mono recording at 44100 Hz for
            // the tone measurement.
            for (size_t i = 0; i < mix.size(); i += 2) heard.push_back(mix[i]);
        }
        ++frames;
        std::this_thread::sleep_for(std::chrono::microseconds(1000000 / o.fps));
    };
    // Tests before it runs a frame, so a condition that already holds costs no time. All waits
    // share the one deadline; once it has passed, each tests its condition a single time and
    // returns that.
    const auto until = [&](const auto& done) {
        while (Clock::now() < end) {
            if (done()) return true;
            frame();
        }
        return done();
    };
    bool ok = until([&] { return store->HasInterface(); });
    ps::IUserStats* stats = ok ? store->UserStats() : nullptr;
    if (ok && o.seedStats[0] >= 0 && stats) {
        bool got = false;
        // The callback object exists before the request is made, so the answer cannot be missed.
        // It refers to got, and both live until the end of this block.
        ps::StoreCallback<ps::UserStatsReceived> onStats([&](const ps::UserStatsReceived&) { got = true; });
        stats->RequestCurrentStats();
        ok = until([&] { return got; });
        stats->SetStat("score", o.seedStats[0]);
        stats->SetStat("wins", o.seedStats[1]);
        stats->SetStat("totalBattle", o.seedStats[2]);
        bool stored = false;
        ps::StoreCallback<ps::UserStatsStored> onStored([&](const ps::UserStatsStored&) { stored = true; });
        // The new values count as seeded only once the store reports them stored; going on earlier
        // could let matching start with the old ones.
        stats->StoreStats();
        ok = ok && until([&] { return stored; });
    }
    if (ok && o.makeOverall && stats) {
        bool found = false;
        // The call result has to stay alive until its handler has run, hence the wait inside this
        // block.
        ps::StoreCallResult<ps::BoardFindResult> r;
        r.Set(stats->FindOrCreateLeaderboard("OVERALL", ps::BoardSort::kDescending, ps::BoardDisplay::kNumeric),
              [&](const ps::BoardFindResult&, bool) { found = true; });
        ok = until([&] { return found; });
    }
    m->StartMatching();
    // Both roles need start status 2 before they create a lobby or search for one.
    ok = ok && until([&] { return m->GetStartStatus() == 2; });
    kdcs::SteamLobbySettings settings;
    settings.matchKind = o.kind;
    settings.hostType = o.hostType;
    settings.rounds = 2, settings.timer = 2, settings.system = 1;
    // Off is 2 here but 0 in info.voiceChat above; the two fields do not share a coding.
    settings.voiceChat = o.voiceChat ? 1 : 2;
    uint64_t searchFrame = 0, joinedFrame = 0;
    int32_t peerChoice = -1;
    if (ok && o.host) {
        m->CreateLobby(&settings);
        // Any status from 2 up ends the wait, but only 2 is success. A failed creation is thus
        // noticed at once instead of at the deadline.
        ok = until([&] { return m->GetCreateStatus() >= 2; }) && m->GetCreateStatus() == 2;
        if (ok) {
            // Printed early and flushed, so that a script can hand the two numbers to the joining
            // side as --invited-lobby and --friend while this side waits.
            std::printf("{\"lobby\":%llu,\"user\":%llu}\n", static_cast<unsigned long long>(m->LobbyId()),
                        static_cast<unsigned long long>(store->User()->GetSteamID()));
            std::fflush(stdout);
        }
        m->WaitForJoiner();
        ok = ok && until([&] { return m->GetJoinerStatus() == 2 || m->IsConnectionLost(); }) && !m->IsConnectionLost();
        // The first argument is the answer to the joiner: 0 takes it, -1 refuses it.
        m->JoinLobby(o.refuse ? -1 : 0, &settings, nullptr);
    } else if (ok) {
        // The count starts before the wait for an invitation or the search, so frames_to_join
        // includes that time. A host leaves it at 0 and counts from its first frame.
        searchFrame = frames;
        if (o.waitInvite) {
            ok = until([&] { return invites.lobbyId != 0; });
            info.joinFriendId = invites.friendId;
            info.joinLobbyId = invites.lobbyId;
        } else if (o.invitedLobby) {
            // Both ways of being invited end in the same two fields, set before JoinInvitedLobby()
            // is called. They differ only in where the numbers come from, the listener or the
            // command line.
            info.joinFriendId = o.friendId;
            info.joinLobbyId = o.invitedLobby;
        }
        if (o.waitInvite || o.invitedLobby) {
            m->JoinInvitedLobby();
            ok = ok && until([&] { return m->GetHostInfoStatus() >= 2 && m->Command() == 7; });
        } else {
            kdcs::SteamLobbySettings query;
            query.matchKind = o.kind;
            // The host may still be making its lobby: search again.
            ok = ok && until([&] {
                     // Status 3 ends a search without a usable result. The reset takes the machine
                     // back, and a new search goes out only when search status, start status and
                     // command all show it idle again, so searches never overlap.
                     if (m->GetSearchStatus() == 3) m->ResetMatching();
                     if (m->GetSearchStatus() == 0 && m->GetStartStatus() == 2 && m->Command() == 2)
                         m->SearchLobbies(&query);
                     return m->GetSearchStatus() == 2;
                 });
        }
        // The joiner always takes entry 0, so the list must not be empty.
        ok = ok && m->GetLobbyList(nullptr) > 0;
        // The joiner keeps the kind and host type but sends zeros for the four rules, leaving
        // those values to the host's settings.
        kdcs::SteamLobbySettings mine = settings;
        mine.rounds = mine.timer = mine.system = mine.voiceChat = 0;
        if (ok) m->JoinLobby(0, &mine, nullptr);
    }
    // Host and joiner meet here. A lost connection ends the wait as well, so that the run need not
    // last until the deadline.
    ok = ok && until([&] { return m->GetJoinStatus() >= 2 || m->IsConnectionLost(); });
    joinedFrame = frames;
    // ok says only that the wait came to an end. After a refusal or a lost connection it can still
    // be 1 while matched is false, so a caller has to read "join" and "lost" as well as the exit
    // code.
    const bool matched = ok && m->GetJoinStatus() == 2;
    // The joiner's view of the lobby it entered: the host leaves it at two
    // members, so the joiner is soon alone in it.
    int32_t lobbyMembers = -1;
    if (matched && o.join) {
        std::vector<kdcs::SteamLobbySettings> listed;
        m->GetLobbyList(&listed);
        if (!listed.empty() && store->Matchmaking()) {
            const uint64_t lobby = listed[0].lobbyId;
            // Gives the host five seconds to leave, 300 frames at 60 fps. The outcome of the wait
            // is not tested: the member count read afterwards is reported as it is, and -1 means
            // it was not read.
            const uint64_t enough = frames + static_cast<uint64_t>(5 * o.fps);
            until([&] { return store->Matchmaking()->GetNumLobbyMembers(lobby) <= 1 || frames >= enough; });
            lobbyMembers = store->Matchmaking()->GetNumLobbyMembers(lobby);
        }
    }

    // After the battle: results, ranks and talk.
    if (matched && (o.result || o.rank || o.voiceChat)) {
        m->OpenResultChannel();
        ok = until([&] { return m->GetResultChannelStatus() == 2 || m->IsConnectionLost(); });
        bool sent = false;
        ok = ok && until([&] {
                 // Tried again each frame until the call returns 1, then not repeated. The
                 // exchange is complete when the own choice has gone out and at least one from the
                 // peer has come in; without --result it is complete at once.
                 if (o.result && !sent) sent = m->SendResultChoice(o.choice, 0, 0) == 1;
                 const bool resultsDone = !o.result || (m->GetResultSendStatus() == 2 && m->Count().choicesReceived > 0);
                 return resultsDone || m->IsConnectionLost();
             });
        peerChoice = m->GetPeerResultChoice();  // the end of the exchange clears it
        // The ranking exchange takes over the command machine from the choices.
        if (o.rank) {
            // The wins are stored by seat, host in 0 and joiner in 1, and are set before the
            // upload starts.
            kdcs::vs::GetVSModeInfo().wins[m->IsHost() ? 0 : 1] = o.win;
            m->StartRankResult(1);
            m->FinishRankUpload();
            ok = ok && until([&] { return m->GetRankUploadStatus() == 2 || m->IsConnectionLost(); });
        }
        if (o.voiceChat) {
            // Three seconds of frames, 180 at 60 fps, in which the voice is sent and the incoming
            // sound is recorded into heard.
            const uint64_t talkUntil = frames + static_cast<uint64_t>(3 * o.fps);
            until([&] { return frames >= talkUntil; });
        }
        // The peer may still want our answer: a second more, then close.
        const uint64_t linger = frames + static_cast<uint64_t>(o.fps);
        until([&] { return frames >= linger; });
        m->EndResultExchange();
        // Closing is given time, but its outcome does not change ok.
        until([&] { return m->GetResultEndStatus() == 2; });
    }

    int32_t own[3] = {}, peer[3] = {};
    m->GetRankResult(own, peer);
    // May be null; the upload fields are then printed as -1.
    const km::SteamRankingManager* r = m->Ranking();
    // The tone's power against its neighbours', summed over short blocks: a
    // busy machine renders the voice with gaps, and a gap breaks the tone's
    // phase, which over the whole recording would smear its power into the
    // neighbours' bins.
    double p440 = 0, p300 = 0, p600 = 0;
    // A block lasts about 46 ms, which makes a bin about 21.5 Hz wide, so 300 and 600 Hz lie more
    // than six bins away from the tone. A last part shorter than a block is left out.
    constexpr size_t kBlock = 2048;
    for (size_t at = 0; at + kBlock <= heard.size(); at += kBlock) {
        p440 += Goertzel(heard.data() + at, kBlock, 440, 44100);
        p300 += Goertzel(heard.data() + at, kBlock, 300, 44100);
        p600 += Goertzel(heard.data() + at, kBlock, 600, 44100);
    }
    // tone_ratio divides by at least 1.0, so a silent recording gives 0.0 and not a division by
    // zero. lost is the value of IsConnectionLost(), and the voice and stranger counts are running
    // totals.
    std::printf(
        "{\"role\":\"%s\",\"user\":%llu,\"ok\":%d,\"join\":%d,\"joiner\":%d,\"search\":%d,\"host_info\":%d,"
        "\"lost\":%d,\"peer\":%llu,\"opponent\":%llu,\"peer_ping\":%d,\"probe_rounds\":%d,\"listed\":%d,"
        "\"frames_to_join\":%llu,\"result_channel\":%d,\"peer_choice\":%d,\"choices\":%llu,\"rank_upload\":%d,"
        "\"upload_state\":%d,\"uploaded_score\":%d,\"uploaded_wins\":%d,\"uploaded_battles\":%d,"
        "\"own_rank\":%d,\"own_wins\":%d,\"own_battles\":%d,\"peer_rank\":%d,\"peer_wins\":%d,\"peer_battles\":%d,"
        "\"voice_sent\":%llu,\"voice_received\":%llu,\"voice_decoded\":%llu,\"strangers\":%llu,\"tone_ratio\":%.1f,"
        "\"lobby_members\":%d}\n",
        o.host ? "host" : "join", static_cast<unsigned long long>(store->User() ? store->User()->GetSteamID() : 0),
        ok ? 1 : 0, m->GetJoinStatus(), m->GetJoinerStatus(), m->GetSearchStatus(), m->GetHostInfoStatus(),
        m->IsConnectionLost(), static_cast<unsigned long long>(info.peer.user),
        static_cast<unsigned long long>(m->GetJoinerInfo()->steamId), info.peerPing, m->Probe().Rounds(),
        m->GetLobbyList(nullptr), static_cast<unsigned long long>(joinedFrame - searchFrame),
        m->GetResultChannelStatus(), peerChoice,
        static_cast<unsigned long long>(m->Count().choicesReceived), m->GetRankUploadStatus(), r ? r->Upload() : -1,
        r ? r->UploadedScore() : -1, r ? r->UploadedWins() : -1, r ? r->UploadedBattles() : -1, own[0], own[1],
        own[2], peer[0], peer[1], peer[2], static_cast<unsigned long long>(m->VoiceChannel().Count().voiceSent),
        static_cast<unsigned long long>(m->VoiceChannel().Count().voiceReceived),
        static_cast<unsigned long long>(voice.Count().decoded),
        static_cast<unsigned long long>(m->VoiceChannel().Count().strangerDropped),
        p440 / std::max(1.0, std::max(p300, p600)), lobbyMembers);
    std::fflush(stdout);
    // Stay on a little, as the game does after a match or a refusal: the store
    // sends from its own thread, and the last packet (a refusal, the start)
    // must leave before the connection closes.
    const auto lingerUntil = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < lingerUntil) frame();
    // Torn down from the user to the used: the matching object goes while the store, voice and
    // sound it points to still exist, then the listener, and the connection last.
    m.reset();
    ps::RemoveStoreListener(&invites);
    hub->Shutdown();
    return ok ? 0 : 1;
}

// One page of a score board as the menus would show it.
int RunBoard(const Options& o) {
    // Uses the hub store directly, with no injected faults and no matching object.
    auto store = Connect(o);
    const auto end = Clock::now() + std::chrono::seconds(o.maxSeconds);
    // The same contract as in RunSide(), but a step here only runs callbacks and sleeps for 5 ms.
    const auto until = [&](const auto& done) {
        while (Clock::now() < end) {
            store->RunCallbacks();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    bool ok = until([&] { return store->HasInterface(); });
    km::ScoreBoardData data(store.get());
    data.Request(o.board);
    ok = ok && until([&] { return data.Loaded(); });
    // The hub names the players when first asked.
    ok = ok && until([&] { return data.RefreshNames() == 0; });
    const int n = data.RowsReceived();
    int scrolls = 0;
    while (data.ScrollDown()) ++scrolls;
    // RowAt() is asked only when there are rows; an empty board prints zeros and an empty name.
    // Ranks and counts are strings already and go in without quotes, so they read as JSON numbers.
    // The temporary behind first_name lives until printf returns.
    std::printf("{\"role\":\"board\",\"ok\":%d,\"rows\":%d,\"first_rank\":%s,\"first_wins\":%s,"
                "\"last_rank\":%s,\"last_battles\":%s,\"first_name\":\"%s\",\"scrolls\":%d}\n",
                ok ? 1 : 0, n, n ? data.RowAt(0).rank.c_str() : "0", n ? data.RowAt(0).wins.c_str() : "0",
                n ? data.RowAt(n - 1).rank.c_str() : "0", n ? data.RowAt(n - 1).battles.c_str() : "0",
                n ? km::Utf16ToUtf8(data.RowAt(0).name.c_str(), 51).c_str() : "", scrolls);
    std::fflush(stdout);
    store->Shutdown();
    return ok ? 0 : 1;
}

// Writes 88200 mono samples. The 440 Hz has to match the frequency RunSide() measures, since this
// file is meant to be played back through --voice.
int WriteTone(const std::string& path) {
    kit::WaveLayout l;
    l.channels = 1;
    l.rate = 44100;
    const auto samples = kit::SineWave(2 * 44100, 1, 44100, 440.0, 8000.0);
    const kit::Bytes wav = kit::MakeWave16(l, samples);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    return f ? 0 : 1;
}

// All three numbers are required: "10,4" converts two and is refused. Text after the third number
// is ignored.
bool ParseStats(const char* s, int out[3]) {
    return std::sscanf(s, "%d,%d,%d", &out[0], &out[1], &out[2]) == 3;
}

}  // namespace

// Parses the options in one pass, then picks a single mode; when several are given, the order of
// the tests at the end decides.
int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // True when another argument follows. An option that needs a value but comes last matches
        // no branch and ends in Usage().
        const bool v = i + 1 < argc;
        if (a == "--hub" && v) o.hub = argv[++i];
        else if (a == "--user" && v) o.user = argv[++i];
        else if (a == "--keys" && v) o.keys = argv[++i];
        else if (a == "--host") o.host = true;
        else if (a == "--join") o.join = true;
        else if (a == "--stranger") o.stranger = true;
        else if (a == "--to" && v) o.to = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && v) o.rounds = std::atoi(argv[++i]);
        else if (a == "--kind" && v) o.kind = std::string(argv[++i]) == "rank" ? 0 : 1;
        else if (a == "--host-type" && v) o.hostType = std::atoi(argv[++i]);
        else if (a == "--refuse") o.refuse = true;
        else if (a == "--voice-chat") o.voiceChat = true;
        else if (a == "--voice" && v) o.voice = argv[++i];
        else if (a == "--result" && v) o.result = true, o.choice = std::atoi(argv[++i]);
        else if (a == "--rank") o.rank = true;
        else if (a == "--win" && v) o.win = std::atoi(argv[++i]);
        else if (a == "--make-overall") o.makeOverall = true;
        else if (a == "--seed-stats" && v) {
            if (!ParseStats(argv[++i], o.seedStats)) return Usage();
        } else if (a == "--wait-invite") o.waitInvite = true;
        else if (a == "--invited-lobby" && v) o.invitedLobby = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--friend" && v) o.friendId = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--fps" && v) o.fps = std::atoi(argv[++i]);
        else if (a == "--loss" && v) o.loss = std::atof(argv[++i]);
        else if (a == "--delay" && v) o.delayMs = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--max-seconds" && v) o.maxSeconds = std::atoi(argv[++i]);
        else if (a == "--write-tone" && v) o.tone = argv[++i];
        else if (a == "--board" && v) o.board = std::atoi(argv[++i]);
        else return Usage();
    }
    // Comes before the checks, so a tone can be written without a user name.
    if (!o.tone.empty()) return WriteTone(o.tone);
    // The frame rate is a divisor later on, so 0 has to be refused; atoi gives 0 for text that is
    // no number, which ends here too. At the upper limit of 1000 a frame still holds 44 stereo
    // moments.
    if (o.fps <= 0 || o.fps > 1000 || o.maxSeconds <= 0 || o.user.empty()) return Usage();
    if (o.stranger) return RunStranger(o);
    if (o.board >= 0) return RunBoard(o);
    // Equal means both or neither were given; a side needs exactly one role.
    if (o.host == o.join) return Usage();
    return RunSide(o);
}
