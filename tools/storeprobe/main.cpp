// storeprobe: a store client between processes. As host (--create) it opens
// a public lobby, waits for a member and reads numbered reliable messages and
// voice; as guest (--find) it enters the first lobby its search lists and
// sends them to the lobby's host (voice captured from a WAV file). Either,
// or a client without a lobby, can set and store statistics and upload to
// and download from boards. Prints one JSON line of counters.
//   storeprobe --write-tone FILE     a 440 Hz tone, 0.75 s at 22050 Hz
//   storeprobe --measure FILE        {"hz":...} of a 16-bit mono WAV
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "engine/NextWave.h"
#include "store/Store.h"
#include "store/HubStore.h"
#include "tools/kit/WaveWriter.h"

namespace ps = plat::store;
using Clock = std::chrono::steady_clock;

namespace {

// What the command line asks for. Empty stats, uploads and download mean that no table work was
// requested.
struct Options {
    std::string hub = "127.0.0.1:28900", user, keys = "save";
    bool create = false, find = false;
    int messages = 0;
    // One deadline for the whole run, counted from the store's start, not a limit for each step.
    int seconds = 30;
    std::string voiceIn, voiceOut;                         // WAV files
    std::vector<std::pair<std::string, int32_t>> stats;    // name=value
    std::vector<std::pair<std::string, int32_t>> uploads;  // board=score
    std::string download;                                  // board
    bool around = false;                                   // the download around this user
};

// Results gathered by main, Tables and the callbacks, and printed by Print. Zero in lobby or host
// means none is known yet.
struct Counters {
    uint64_t lobby = 0, host = 0;
    int sent = 0, received = 0, outOfOrder = 0, members = 0, failures = 0;
    uint64_t failedUser = 0;
    // entries starts at -1 so that a download that never completed differs from a board with no
    // rows, which gives 0.
    int statsStored = 0, uploads = 0, uploadsChanged = 0, globalRank = 0, entries = -1;
    int32_t topScore = 0, ownRank = 0;
    uint64_t topUser = 0;
    int voiceSent = 0, voiceHeard = 0, voiceRefused = 0;  // chunks sent, samples heard, chunks refused
};

// Every wait in the probe goes through here, since callbacks are delivered by RunCallbacks on this
// thread. The condition is tested after each round of callbacks and may do work of its own, such
// as reading packets. If end has already passed, it returns false without running callbacks or
// calling done.
bool Until(ps::StoreBackend* s, const Clock::time_point& end, const auto& done) {
    while (Clock::now() < end) {
        s->RunCallbacks();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void Print(bool ok, const Counters& c, ps::StoreBackend* store);

int Usage() {
    std::fprintf(stderr,
                 "usage: storeprobe --user NAME [--hub host:port] [--keys DIR] [--create | --find] [--messages N]\n"
                 "         [--seconds S] [--voice-in WAV] [--voice-out WAV] [--stat NAME=VALUE]... [--upload BOARD=SCORE]...\n"
                 "         [--download BOARD [--around]]\n"
                 "       storeprobe --write-tone WAV | --measure WAV\n");
    return 2;
}

// Splits at the first equals sign: "kills=12" gives {"kills", 12}. An empty name, a missing sign,
// an empty value or text after the number is refused, and out is then left alone.
bool Pair(const std::string& arg, std::vector<std::pair<std::string, int32_t>>* out) {
    const size_t eq = arg.find('=');
    if (eq == 0 || eq == std::string::npos || eq + 1 == arg.size()) return false;
    char* end = nullptr;
    const long v = std::strtol(arg.c_str() + eq + 1, &end, 10);
    if (*end) return false;
    out->emplace_back(arg.substr(0, eq), static_cast<int32_t>(v));
    return true;
}

// A path that can't be opened puts the stream in a failed state, the write then does nothing, and
// the result is false.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// The frequency of a 16-bit mono tone from its rising zero crossings, past
// the first 0.1 s.
int Measure(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    NextWaveInfo w;
    // Other layouts are refused because the samples are read below as one run of int16_t. The JSON
    // line is still printed, with hz 0, so a reader finds something to parse.
    if (NextWave::Read(image.data(), image.size(), &w) != 0 || w.format.bitsPerSample != 16 || w.format.channels != 1) {
        std::printf("{\"hz\":0}\n");
        return 1;
    }
    // Halving the byte count drops an odd last byte. The copy also avoids reading int16_t through
    // a byte pointer that may not be aligned for it.
    std::vector<int16_t> pcm(w.size / 2);
    std::memcpy(pcm.data(), w.data, pcm.size() * 2);
    int first = -1, last = -1, crossings = 0;
    // At 22050 Hz the scan starts at sample 2205. The minimum of 1 keeps pcm[i - 1] inside the
    // array at very low rates.
    for (size_t i = std::max<size_t>(1, w.format.samplesPerSec / 10); i < pcm.size(); ++i)
        if (pcm[i - 1] < 0 && pcm[i] >= 0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    // n crossings enclose n - 1 periods. Crossings at 100, 200 and 300 at 22050 Hz give 2 * 22050
    // / 200 = 220.5 Hz. Two crossings or more also mean last is greater than first, so the
    // division is never by zero.
    const double hz = crossings > 1 ? (crossings - 1) * static_cast<double>(w.format.samplesPerSec) / (last - first) : 0;
    std::printf("{\"hz\":%.1f,\"samples\":%zu}\n", hz, pcm.size());
    return crossings > 1 ? 0 : 1;
}

// Statistics set, stored and read back; board uploads; a download.
bool Tables(ps::StoreBackend* store, const Options& o, const Clock::time_point& end, Counters& c) {
    ps::IUserStats* st = store->UserStats();
    // A store without statistics is a failure only if table work was asked for.
    if (!st) return o.stats.empty() && o.uploads.empty() && o.download.empty();
    bool ok = true;
    if (!o.stats.empty()) {
        bool received = false, stored = false;
        ps::StoreCallback<ps::UserStatsReceived> onReceived([&](const ps::UserStatsReceived&) { received = true; });
        ps::StoreCallback<ps::UserStatsStored> onStored([&](const ps::UserStatsStored& r) {
            stored = true;
            ok = ok && r.result == ps::Result::kOk;
        });
        // The current values are fetched first, and nothing is set until they have arrived.
        ok = st->RequestCurrentStats() && Until(store, end, [&] { return received; });
        for (const auto& [name, value] : o.stats) ok = ok && st->SetStat(name.c_str(), value);
        ok = ok && st->StoreStats() && Until(store, end, [&] { return stored; });
        // Cleared so that the next wait ends on the new answer and not on the one already seen.
        // The values compared below are then those read back after the store.
        received = false;
        ok = ok && st->RequestCurrentStats() && Until(store, end, [&] { return received; });
        for (const auto& [name, value] : o.stats) {
            int32_t v = 0;
            // Only a value that reads back equal is counted. A difference shows as statsStored
            // being smaller than the number of --stat options and does not change ok.
            if (ok && st->GetUserStat(store->User()->GetSteamID(), name.c_str(), &v) && v == value) ++c.statsStored;
        }
    }
    // Turns the asynchronous lookup into a plain call that returns a handle. A board not found, an
    // I/O failure and a timeout all give 0, which the callers treat as failure. With create false
    // an unknown board is not made.
    const auto board = [&](const std::string& name, bool create) {
        ps::StoreCallResult<ps::BoardFindResult> found;
        ps::BoardHandle b = 0;
        bool done = false;
        found.Set(create ? st->FindOrCreateLeaderboard(name.c_str(), ps::BoardSort::kDescending, ps::BoardDisplay::kNumeric)
                         : st->FindLeaderboard(name.c_str()),
                  [&](const ps::BoardFindResult& r, bool io) {
                      // Set on failure as well, so the wait ends with the answer instead of
                      // running to the deadline.
                      done = true;
                      if (r.found && !io) b = r.board;
                  });
        return Until(store, end, [&] { return done; }) ? b : ps::BoardHandle{0};
    };
    for (const auto& [name, score] : o.uploads) {
        // After a failure the later uploads get handle 0, so no further board is looked up and no
        // score is sent.
        const ps::BoardHandle b = ok ? board(name, true) : 0;
        ps::StoreCallResult<ps::BoardScoreUploaded> uploaded;
        bool done = false;
        // Two values stored beside the score: for 1234 they are 34 and 2.
        const int32_t details[2] = {score % 100, 2};
        uploaded.Set(b ? st->UploadLeaderboardScore(b, ps::BoardUpload::kKeepBest, score, details, 2) : 0,
                     [&](const ps::BoardScoreUploaded& r, bool io) {
                         done = true;
                         if (!r.success || io) return;
                         ++c.uploads;
                         c.uploadsChanged += r.changed;
                         // With several uploads this ends as the rank from the last one that
                         // succeeded.
                         c.globalRank = r.globalRankNew;
                     });
        // Testing b first skips the wait when no upload was requested, since no answer would come.
        // ok tells that each answer arrived; whether a score was accepted is told by c.uploads.
        ok = b && Until(store, end, [&] { return done; }) && ok;
    }
    if (ok && !o.download.empty()) {
        // Looked up without creating, so downloading a board that doesn't exist fails instead of
        // leaving an empty one behind.
        const ps::BoardHandle b = board(o.download, false);
        ps::StoreCallResult<ps::BoardScoresDownloaded> got;
        bool done = false;
        ps::EntriesHandle entries = 0;
        got.Set(b ? (o.around ? st->DownloadLeaderboardEntries(b, ps::BoardRequest::kAroundUser, -1, 1)
                              : st->DownloadLeaderboardEntries(b, ps::BoardRequest::kGlobal, 1, ps::kMaxBoardEntries))
                  : 0,
                [&](const ps::BoardScoresDownloaded& r, bool io) {
                    done = true;
                    // On an I/O failure c.entries stays at -1, and the test after the wait turns
                    // that into a failure. A count of 0 passes.
                    if (!io) entries = r.entries, c.entries = r.count;
                });
        ok = b && Until(store, end, [&] { return done; }) && c.entries >= 0;
        for (int32_t i = 0; ok && i < c.entries; ++i) {
            ps::BoardEntry e;
            int32_t d[2];
            if (!st->GetDownloadedLeaderboardEntry(entries, i, &e, d, 2)) continue;
            // The first row of what was downloaded. With --around that is the start of the window
            // about the user, which need not be the top of the board.
            if (i == 0) c.topScore = e.score, c.topUser = e.user;
            // ownRank stays 0 if this user's row is not among the downloaded ones.
            if (e.user == store->User()->GetSteamID()) c.ownRank = e.globalRank;
        }
    }
    return ok;
}

}  // namespace

// Parses the options, starts the store, does the table work, then plays host, guest or neither.
// From there on ok carries the outcome: a failed step skips the ones that depend on it, but the
// run still reaches the final Print and Shutdown.
int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool v = i + 1 < argc;
        if (a == "--hub" && v) o.hub = argv[++i];
        else if (a == "--user" && v) o.user = argv[++i];
        else if (a == "--keys" && v) o.keys = argv[++i];
        else if (a == "--create") o.create = true;
        else if (a == "--find") o.find = true;
        else if (a == "--messages" && v) o.messages = std::atoi(argv[++i]);
        else if (a == "--seconds" && v) o.seconds = std::atoi(argv[++i]);
        else if (a == "--voice-in" && v) o.voiceIn = argv[++i];
        else if (a == "--voice-out" && v) o.voiceOut = argv[++i];
        else if (a == "--stat" && v) {
            if (!Pair(argv[++i], &o.stats)) return Usage();
        } else if (a == "--upload" && v) {
            if (!Pair(argv[++i], &o.uploads)) return Usage();
        } else if (a == "--download" && v) o.download = argv[++i];
        else if (a == "--around") o.around = true;
        else if (a == "--write-tone" && v) {
            // Acts as soon as it is met, so options after it are not looked at. The length is
            // integer arithmetic: 22050 * 3 / 4 is 16537 samples.
            kit::WaveLayout layout;
            layout.rate = 22050;
            return WriteFile(argv[++i], kit::MakeWave16(layout, kit::SineWave(22050 * 3 / 4, 1, 22050, 440.0, 12000.0)))
                       ? 0
                       : 1;
        } else if (a == "--measure" && v) return Measure(argv[++i]);
        else return Usage();
    }
    const bool tables = !o.stats.empty() || !o.uploads.empty() || !o.download.empty();
    // Host and guest exclude each other, and a client that is neither must have table work to do.
    if (o.user.empty() || (o.create && o.find) || (!o.create && !o.find && !tables) || o.messages < 0 ||
        o.seconds <= 0)
        return Usage();

    ps::HubClientOptions ho;
    ho.hub = o.hub;
    ho.user = o.user;
    ho.keyDir = o.keys;
    ho.voiceCapture = o.voiceIn;
    ps::ApplyNetEnvironment(&ho);
    auto store = ps::CreateHubStore(ho);
    store->Start();
    // A fixed point in time shared by the waits that follow, so a slow step leaves less time for
    // the later ones.
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    Counters c;
    // Accepts a session from whoever asks, in either role. This and the next two callbacks refer
    // to store and c, and being declared after them they are destroyed first.
    ps::StoreCallback<ps::P2PSessionRequest> onRequest(
        [&](const ps::P2PSessionRequest& r) { store->Networking()->AcceptP2PSessionWithUser(r.remote); });
    ps::StoreCallback<ps::P2PSessionConnectFail> onFail([&](const ps::P2PSessionConnectFail& f) {
        ++c.failures;
        c.failedUser = f.remote;
    });
    ps::StoreCallback<ps::LobbyChatUpdate> onChat([&](const ps::LobbyChatUpdate& u) {
        // Counts arrivals only. The state is a set of bits, hence the mask, and members is not
        // lowered when someone leaves.
        if (u.state & ps::kChatEntered) ++c.members;
    });
    // The interfaces are used only once the store reports that it has them. On a timeout mm is
    // null, and ok being false keeps the branches below from touching it.
    bool ok = Until(store.get(), end, [&] { return store->HasInterface(); });
    ps::IMatchmaking* mm = ok ? store->Matchmaking() : nullptr;
    // Sized for the largest packet and shared by the voice and message readers, so each packet
    // must be dealt with before the next read.
    std::vector<uint8_t> buf(ps::kMaxP2PPacket);
    ok = ok && Tables(store.get(), o, end, c);
    std::vector<int16_t> heard;
    // Voice on the lobby voice port, decoded as it comes.
    const auto hear = [&] {
        // Empties port 3000 without waiting, so it has to be called again and again from inside an
        // Until condition. Decoded samples are appended to heard, which becomes the --voice-out
        // file.
        uint32_t n = 0;
        ps::UserId from = 0;
        // 22000 bytes hold 11000 samples of 16 bits, one second at the 11000 Hz asked for below.
        uint8_t pcm[22000];
        while (store->Networking()->ReadP2PPacket(buf.data(), static_cast<uint32_t>(buf.size()), &n, &from, 3000)) {
            uint32_t out = 0;
            // A chunk that doesn't decode is counted and skipped, and the reading goes on with the
            // next packet.
            if (store->User()->DecompressVoice(buf.data(), n, pcm, sizeof pcm, &out, 11000) != ps::VoiceResult::kOk) {
                ++c.voiceRefused;
                continue;
            }
            const size_t at = heard.size();
            // out is in bytes, heard in samples. An odd byte is left out of both the resize and
            // the copy: 5 bytes add 2 samples and copy 4.
            heard.resize(at + out / 2);
            std::memcpy(heard.data() + at, pcm, out & ~1u);
        }
        // The total of samples, not chunks: 5500 is half a second.
        c.voiceHeard = static_cast<int>(heard.size());
    };

    if (ok && !o.create && !o.find) {
        // Tables only.
    } else if (ok && o.create) {
        ps::StoreCallResult<ps::LobbyCreated> created;
        created.Set(mm->CreateLobby(ps::LobbyType::kPublic, 2), [&](const ps::LobbyCreated& r, bool) { c.lobby = r.lobby; });
        // The lobby must exist before data can be attached to it. The host publishes its own id
        // under "steam_id", which is where the guest reads the address for its packets.
        ok = Until(store.get(), end, [&] { return c.lobby != 0; }) &&
             mm->SetLobbyData(c.lobby, "steam_id", std::to_string(store->User()->GetSteamID()).c_str());
        if (ok) {
            // Printed and flushed before the long wait, so whoever reads the output learns the
            // lobby while the host is still running.
            std::printf("{\"lobby\":%llu}\n", static_cast<unsigned long long>(c.lobby));
            std::fflush(stdout);
        }
        // Ends when the wanted number of messages is in or a session has failed. With --messages 0
        // the count can't end it, so it lasts until a failure or the deadline.
        ok = ok && Until(store.get(), end, [&] {
                 uint32_t n = 0;
                 ps::UserId from = 0;
                 // Voice has its own port and is read on each pass, so it doesn't pile up while
                 // messages are awaited.
                 hear();
                 while (store->Networking()->ReadP2PPacket(buf.data(), static_cast<uint32_t>(buf.size()), &n, &from, 1000)) {
                     int number = -1;
                     // A packet under 4 bytes keeps number at -1, which can't equal the count and
                     // so is counted as out of order.
                     if (n >= 4) std::memcpy(&number, buf.data(), 4);
                     // The number expected is the count received so far. After a gap each later
                     // message differs: 0, 1, 3, 4 gives 2 out of order, for 3 and 4.
                     if (number != c.received) ++c.outOfOrder;
                     ++c.received;
                 }
                 // A failed session brings no more: the count is told at once.
                 return (o.messages > 0 && c.received >= o.messages) || c.failures > 0;
             });
        // An early report, so the message counts are known while the host stays on. The line
        // printed at the end repeats the counters with what came later, such as a failed session.
        Print(ok, c, store.get());
        // Stay until the guest goes (or is killed), and tell who went.
        Until(store.get(), end, [&] {
            hear();
            return c.failures > 0;
        });
    } else if (ok) {
        ps::StoreCallResult<ps::LobbyMatchList> listed;
        ps::StoreCallResult<ps::LobbyEnter> entered;
        // -1 means no answer yet. An answer of 0 lobbies ends the wait at once but still fails the
        // count > 0 test.
        int count = -1;
        listed.Set(mm->RequestLobbyList(), [&](const ps::LobbyMatchList& l, bool) { count = static_cast<int>(l.count); });
        ok = Until(store.get(), end, [&] { return count >= 0; }) && count > 0;
        if (ok) {
            c.lobby = mm->GetLobbyByIndex(0);
            // Text without digits converts to 0, and the c.host test after joining then makes the
            // run fail instead of sending to nobody.
            c.host = std::strtoull(mm->GetLobbyData(c.lobby, "steam_id").c_str(), nullptr, 10);
            // 0 stands for no answer yet. A refusal is nonzero too, so it ends the wait and then
            // fails the comparison with kEnterSuccess.
            uint32_t response = 0;
            entered.Set(mm->JoinLobby(c.lobby), [&](const ps::LobbyEnter& e, bool) { response = e.response; });
            ok = Until(store.get(), end, [&] { return response != 0; }) && response == ps::kEnterSuccess && c.host;
        }
        for (int i = 0; ok && i < o.messages; ++i) {
            // 64 bytes filled with the low byte of i, then the first 4 replaced by i itself, in
            // the machine's byte order. Message 258 is filled with 2 and starts with the int 258.
            // The host reads only the number.
            std::vector<uint8_t> msg(64, static_cast<uint8_t>(i));
            std::memcpy(msg.data(), &i, 4);
            // A refused send ends the loop without clearing ok, so sent shows how far it got.
            if (!store->Networking()->SendP2PPacket(c.host, msg.data(), 64, ps::P2PSend::kReliable, 1000)) break;
            ++c.sent;
            // Callbacks are run between sends as well, so a session failure is counted during a
            // long burst and not only after it.
            store->RunCallbacks();
        }
        if (ok && !o.voiceIn.empty()) {
            // The capture file at wall-clock pace, chunk by chunk to the host,
            // until it has been quiet for half a second.
            store->User()->StartVoiceRecording();
            auto quietSince = Clock::now();
            // The half second of quiet counts only after a first chunk was sent, so a slow start
            // isn't taken for the end. If no chunk is ever sent, the wait lasts until the
            // deadline.
            Until(store.get(), end, [&] {
                uint8_t chunk[ps::kMaxVoiceChunk];
                uint32_t n = 0;
                if (store->User()->GetVoice(chunk, sizeof chunk, &n) == ps::VoiceResult::kOk && n > 0) {
                    // Adds 1 for a send that was accepted and 0 for one that was refused.
                    c.voiceSent += store->Networking()->SendP2PPacket(c.host, chunk, n, ps::P2PSend::kUnreliable, 3000);
                    quietSince = Clock::now();
                }
                return c.voiceSent > 0 && Clock::now() - quietSince > std::chrono::milliseconds(500);
            });
            store->User()->StopVoiceRecording();
            // Reported before leaving. The pause after it uses its own deadline, so this path can
            // outlast --seconds by up to half a second.
            Print(ok, c, store.get());
            // A moment for the last chunks, then away: the host hears the
            // guest go.
            Until(store.get(), Clock::now() + std::chrono::milliseconds(500), [] { return false; });
        } else {
            // Stay until told to end, so the host can see the messages through.
            Until(store.get(), end, [&] { return c.failures > 0; });
        }
    }
    // Written whatever ok says, even with no samples. Only the host calls hear, so a guest's file
    // holds no sound.
    if (!o.voiceOut.empty()) {
        kit::WaveLayout layout;
        // Must match the rate passed to DecompressVoice in hear, or the file plays at the wrong
        // speed and Measure gives a wrong frequency.
        layout.rate = 11000;
        if (!WriteFile(o.voiceOut, kit::MakeWave16(layout, heard))) ok = false;
    }
    // Comes after the voice file, so a failed write shows in "ok", and before Shutdown, because
    // Print still asks the store for the user id.
    Print(ok, c, store.get());
    store->Shutdown();
    return ok ? 0 : 1;
}

namespace {

// Writes all counters as one line of JSON. They are numbers apart from ok, so nothing needs
// escaping. The 64-bit ids are cast to match %llu, whose type can differ from uint64_t. If the
// store has no user interface yet, as after a failed start, the user is printed as 0.
void Print(bool ok, const Counters& c, ps::StoreBackend* store) {
    std::printf("{\"ok\":%s,\"lobby\":%llu,\"host\":%llu,\"sent\":%d,\"received\":%d,\"out_of_order\":%d,"
                "\"members\":%d,\"failures\":%d,\"failed_user\":%llu,\"stats_stored\":%d,\"uploads\":%d,"
                "\"uploads_changed\":%d,\"global_rank\":%d,\"entries\":%d,\"top_score\":%d,\"top_user\":%llu,"
                "\"own_rank\":%d,\"voice_sent\":%d,\"voice_heard\":%d,\"voice_refused\":%d,\"user\":%llu}\n",
                ok ? "true" : "false", static_cast<unsigned long long>(c.lobby), static_cast<unsigned long long>(c.host),
                c.sent, c.received, c.outOfOrder, c.members, c.failures, static_cast<unsigned long long>(c.failedUser),
                c.statsStored, c.uploads, c.uploadsChanged, c.globalRank, c.entries, c.topScore,
                static_cast<unsigned long long>(c.topUser), c.ownRank, c.voiceSent, c.voiceHeard, c.voiceRefused,
                static_cast<unsigned long long>(store->User() ? store->User()->GetSteamID() : 0));
    // The host and a guest with --voice-in print more than once, and the flush hands each line to
    // a reader on a pipe right away.
    std::fflush(stdout);
}

}  // namespace
