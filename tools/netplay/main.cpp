// netplay_probe: one side of an online match without a window, through a
// store hub: the character select's session, goodbye, the battle's session
// with real selections and key maps, goodbye. Each phase runs --frames
// exchanged frames of lock-step. Writes the trail (what both machines must
// agree on, one line a frame) and the words (sent and applied) to files and
// prints one JSON line of counters. --solo writes the trail both machines
// must produce, from the two scripts alone. Loss, duplication and delay
// come from the store's test network (KD_NET_*, on the sealed datagrams
// under the channels) or, above the store, from --loss, --dup, --delay and
// --jitter; --evil adds hostile packets to what this side sends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/NextFPS.h"
#include "online/SyncNetwork.h"
#include "platform/os.h"
#include "store/Store.h"
#include "store/HubStore.h"
#include "tools/netplay/FaultyStore.h"
#include "tools/duel/DuelHarness.h"
#include "tools/netplay/NetplaySide.h"

namespace ps = plat::store;
namespace kn = kdcs::net;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string hub = "127.0.0.1:28900", user, keys = "save", trail, words, staging;
    bool host = false, join = false, solo = false, thirdPad = false, stranger = false;
    uint32_t frames = 600, rtt = 0, fps = 120, seed = 7;
    std::vector<uint64_t> to;  // the stranger's targets
    uint32_t rounds = 20;      // the stranger's bursts, 50 ms apart
    int maxSeconds = 100;
    netplay::Faults faults;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: netplay_probe (--host | --join) --user NAME [--hub host:port] [--keys DIR]\n"
                 "         [--frames N] [--rtt MS] [--fps T] [--seed N] [--max-seconds S] [--trail FILE] [--words FILE]\n"
                 "         [--loss P] [--dup P] [--delay MS] [--jitter MS] [--evil] [--evil-setup] [--third-pad]\n"
                 "         [--duel STAGING]\n"
                 "       netplay_probe --solo [--frames N] [--rtt MS] [--seed N] [--duel STAGING] --trail FILE\n"
                 "       netplay_probe --stranger --to USER[,USER] --user NAME [--hub host:port] [--keys DIR] [--rounds N]\n"
                 "         [--max-seconds S]\n"
                 "The versus phase runs duel frames of the sample fighters when --duel names the staged data.\n"
                 "KD10_SLEEP_PACING=1 makes the frame pacer sleep instead of spinning.\n");
    return 2;
}

struct Phase {
    const char* name;
    NetSessionKind kind;
};
constexpr Phase kPhases[2] = {{"select", NetSessionKind::kCharaSelect}, {"versus", NetSessionKind::kVersus}};

void WriteRow(FILE* f, int phase, const netplay::TrailRow& r) {
    if (!f) return;
    std::fprintf(f, "%d %u %016llx %08x %u", phase, r.frame, static_cast<unsigned long long>(r.hash), r.generator,
                 r.draws);
    for (int g = 0; g < GameInputs::kGroups; ++g)
        std::fprintf(f, " %x %x", r.masks[g * GameInputs::kSlots], r.masks[g * GameInputs::kSlots + 1]);
    std::fprintf(f, "\n");
}

// The versus selection of a side, from the seed both machines share.
SideSelection SelectionOf(int side, uint32_t seed) {
    SideSelection s{};
    s.side = side;
    s.character = static_cast<int32_t>((seed * 7 + static_cast<uint32_t>(side) * 5) % 15);
    s.colour = static_cast<int32_t>((seed + static_cast<uint32_t>(side)) % 5);
    s.extra = static_cast<int32_t>((seed + 2 * static_cast<uint32_t>(side)) % 3);
    return s;
}

void ChooseSelection(GameState& gs, int side, uint32_t seed) {
    const SideSelection chosen = SelectionOf(side, seed);
    SideSelection& s = gs.selection[side];
    s.side = chosen.side;
    s.character = chosen.character;
    s.colour = chosen.colour;
    s.extra = chosen.extra;
}

// The versus phase's battle: the duel of the sample fighters, its frames
// reading the input records the exchange fills.
struct Duel {
    std::unique_ptr<duel::DuelHarness> harness;
    bool Start(const Options& o) {
        if (o.staging.empty()) return true;
        if (!harness) {
            duel::DuelConfig c;
            c.stagingDir = o.staging;
            // The battle loads the two sides' selections, as the character
            // select left them; the set-up then tells the peer's.
            for (int p = 0; p < 2; ++p) {
                const SideSelection sel = SelectionOf(p, o.seed);
                c.character[p] = sel.character;
                c.colour[p] = sel.colour;
            }
            harness = std::make_unique<duel::DuelHarness>(c);
        }
        std::string error;
        if (!harness->Start(&error)) {
            std::fprintf(stderr, "duel: %s\n", error.c_str());
            return false;
        }
        harness->SetExternalInput(true);
        return true;
    }
    void Use(netplay::Side& side, bool on) {
        if (on && harness)
            side.SetGameStep([this] { return harness->Step(); });
        else
            side.SetGameStep(nullptr);
    }
};

uint32_t PadOf(const Options& o, int phase, int player, uint32_t frame) {
    return netplay::ScriptWord(o.seed * 2 + static_cast<uint32_t>(phase), player, frame);
}

// Both machines' game from the two scripts: word k of each player used at
// frame k + B, the first D words zero, the generator seeded as the host
// seeds it.
int RunSolo(const Options& o) {
    FILE* trail = std::fopen(o.trail.c_str(), "w");
    if (!trail) return Usage();
    uint32_t D = 0, B = 0;
    kn::GameNetwork::DelayForRoundTrip(o.rtt, &D, &B);
    // With the duel the game's own records and generators, as the probes run.
    netplay::Side side(nullptr, 0, o.fps, o.staging.empty());
    Duel duel;
    for (int phase = 0; phase < 2; ++phase) {
        side.exchangedFrames = 0;
        // The battle loads first; then the host's session draws its seed
        // twice (made, then started).
        if (kPhases[phase].kind == NetSessionKind::kVersus && !duel.Start(o)) return 1;
        duel.Use(side, kPhases[phase].kind == NetSessionKind::kVersus);
        side.SoloDraw();
        const uint32_t seed = side.SoloDraw();
        side.SoloSeed(seed);
        for (uint32_t k = 0; k < o.frames; ++k) {
            uint32_t w[2];
            for (int p = 0; p < 2; ++p) w[p] = k >= B && k - B >= D ? PadOf(o, phase, p, k - B) : 0u;
            WriteRow(trail, phase, side.SoloFrame(w[0], w[1]));
        }
    }
    std::fclose(trail);
    return 0;
}

// A third user who knows the players' ids and sends each every kind of the
// session's packets in bursts 50 ms apart (from the lock-step through a
// goodbye and the next session's handshake, when it runs long enough), then
// one more, and goes without a word: no session may hear any of it.
int RunStranger(const Options& o) {
    ps::HubClientOptions ho;
    ho.hub = o.hub;
    ho.user = o.user;
    ho.keyDir = o.keys;
    ps::ApplyNetEnvironment(&ho);
    auto store = ps::CreateHubStore(ho);
    store->Start();
    const auto end = Clock::now() + std::chrono::seconds(o.maxSeconds);
    const auto until = [&](const auto& done) {
        while (Clock::now() < end) {
            store->RunCallbacks();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    // A full lobby is never listed: the ids come from outside.
    const bool ok = !o.to.empty() && until([&] { return store->HasInterface(); });
    uint64_t sent = 0;
    const auto send = [&](uint16_t id, uint16_t length, const auto& fill) {
        kn::OutPacket p(id, length);
        fill(p);
        for (const uint64_t to : o.to)
            sent += store->Networking()->SendP2PPacket(to, p.bytes.data(), p.length, ps::P2PSend::kUnreliable, 10000);
    };
    const auto none = [](kn::OutPacket&) {};
    for (uint32_t round = 0; ok && round < o.rounds; ++round) {
        for (uint16_t id : {kn::kPacketConnect, kn::kPacketAccept, kn::kPacketSetupAck, kn::kPacketVSPlayerInfoAck,
                            kn::kPacketKeepAlive, kn::kPacketResendAll, kn::kPacketBye})
            send(id, kn::kPacketHeaderSize, none);
        send(kn::kPacketSetup, kn::kSetupSize, [](kn::OutPacket& p) {
            kn::PutU32(&p.bytes[12], 2);
            kn::PutU32(&p.bytes[16], 2);
        });
        send(kn::kPacketVSPlayerInfo, kn::kVSPlayerInfoSize, [](kn::OutPacket& p) { p.bytes[4] = 1; });
        send(kn::kPacketReady, kn::kReadySize, none);
        send(kn::kPacketInputs, kn::kInputsHeaderSize + 8, [round](kn::OutPacket& p) {
            kn::PutU32(&p.bytes[4], round * 2);
            p.bytes[8] = 2;
            kn::PutU32(&p.bytes[16], 0xFFFFFFFFu);
        });
        until([t = Clock::now()] { return Clock::now() - t > std::chrono::milliseconds(50); });
    }
    if (ok) send(kn::kPacketConnect, kn::kPacketHeaderSize, none);
    std::printf("{\"ok\":%s,\"role\":\"stranger\",\"targets\":%zu,\"sent\":%llu}\n", ok ? "true" : "false",
                o.to.size(), static_cast<unsigned long long>(sent));
    std::fflush(stdout);
    // Gone at once, without a goodbye.
    std::_Exit(ok ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    // As kd10 under KD10_SLEEP_PACING: the pacer sleeps through the ends of
    // its waits instead of spinning, for test runs that share few cores.
    if (const char* pacing = std::getenv("KD10_SLEEP_PACING"); pacing && std::strcmp(pacing, "1") == 0)
        plat::SetActiveClock(&plat::SleepingSystemClock());
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool v = i + 1 < argc;
        if (a == "--hub" && v) o.hub = argv[++i];
        else if (a == "--user" && v) o.user = argv[++i];
        else if (a == "--keys" && v) o.keys = argv[++i];
        else if (a == "--trail" && v) o.trail = argv[++i];
        else if (a == "--words" && v) o.words = argv[++i];
        else if (a == "--duel" && v) o.staging = argv[++i];
        else if (a == "--host") o.host = true;
        else if (a == "--join") o.join = true;
        else if (a == "--solo") o.solo = true;
        else if (a == "--stranger") o.stranger = true;
        else if (a == "--to" && v) {
            for (const char* t = argv[++i]; *t;) {
                char* next = nullptr;
                o.to.push_back(std::strtoull(t, &next, 10));
                if (next == t) return Usage();
                t = *next == ',' ? next + 1 : next;
            }
        } else if (a == "--rounds" && v) o.rounds = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--third-pad") o.thirdPad = true;
        else if (a == "--evil") o.faults.evil = true;
        else if (a == "--evil-setup") o.faults.evilSetup = true;
        else if (a == "--frames" && v) o.frames = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--rtt" && v) o.rtt = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--fps" && v) o.fps = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--seed" && v) o.seed = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--max-seconds" && v) o.maxSeconds = std::atoi(argv[++i]);
        else if (a == "--loss" && v) o.faults.loss = std::atof(argv[++i]);
        else if (a == "--dup" && v) o.faults.duplication = std::atof(argv[++i]);
        else if (a == "--delay" && v) o.faults.delayMs = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--jitter" && v) o.faults.jitterMs = static_cast<uint32_t>(std::atoi(argv[++i]));
        else return Usage();
    }
    if (o.frames == 0 || o.fps == 0 || o.maxSeconds <= 0) return Usage();
    if (o.solo) return o.trail.empty() ? Usage() : RunSolo(o);
    if (o.stranger) return o.user.empty() ? Usage() : RunStranger(o);
    if (o.user.empty() || o.host == o.join) return Usage();
    o.faults.seed = o.seed * 31 + (o.host ? 1 : 2);

    ps::HubClientOptions ho;
    ho.hub = o.hub;
    ho.user = o.user;
    ho.keyDir = o.keys;
    // The store's own test network (KD_NET_*) under its channels.
    ps::ApplyNetEnvironment(&ho);
    auto hub = ps::CreateHubStore(ho);
    hub->Start();
    netplay::FaultyStore store(hub.get(), o.faults);
    const auto end = Clock::now() + std::chrono::seconds(o.maxSeconds);
    const auto until = [&](const auto& done) {
        while (Clock::now() < end) {
            store.RunCallbacks();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };

    // Meeting: the host opens a lobby and learns the joiner from its entry;
    // the joiner finds the lobby and its host's id.
    bool ok = until([&] { return store.HasInterface(); });
    ps::UserId peer = 0;
    ps::LobbyId lobby = 0;
    // The store's connect failures this side heard, and the last one's
    // user and error.
    uint64_t connectFailures = 0, failedUser = 0;
    int failError = 0;
    ps::StoreCallback<ps::P2PSessionConnectFail> onFail([&](const ps::P2PSessionConnectFail& f) {
        ++connectFailures;
        failedUser = f.remote;
        failError = f.error;
    });
    ps::StoreCallback<ps::LobbyChatUpdate> onChat([&](const ps::LobbyChatUpdate& u) {
        if (o.host && (u.state & ps::kChatEntered)) peer = u.changed;
    });
    ps::IMatchmaking* mm = ok ? store.Matchmaking() : nullptr;
    ps::StoreCallResult<ps::LobbyCreated> created;
    ps::StoreCallResult<ps::LobbyMatchList> listed;
    ps::StoreCallResult<ps::LobbyEnter> entered;
    if (ok && o.host) {
        created.Set(mm->CreateLobby(ps::LobbyType::kPublic, 2), [&](const ps::LobbyCreated& r, bool) { lobby = r.lobby; });
        ok = until([&] { return lobby != 0; }) &&
             mm->SetLobbyData(lobby, "steam_id", std::to_string(store.User()->GetSteamID()).c_str());
        if (ok)
            std::printf("{\"lobby\":%llu,\"user\":%llu}\n", static_cast<unsigned long long>(lobby),
                        static_cast<unsigned long long>(store.User()->GetSteamID())),
                std::fflush(stdout);
        ok = ok && until([&] { return peer != 0; });
    } else if (ok) {
        int count = -1;
        ok = until([&] {
            if (count > 0) return true;
            if (!listed.IsActive()) {
                count = -1;
                listed.Set(mm->RequestLobbyList(), [&](const ps::LobbyMatchList& l, bool) { count = static_cast<int>(l.count); });
            }
            return false;
        });
        lobby = ok ? mm->GetLobbyByIndex(0) : 0;
        peer = std::strtoull(mm->GetLobbyData(lobby, "steam_id").c_str(), nullptr, 10);
        uint32_t response = 0;
        entered.Set(mm->JoinLobby(lobby), [&](const ps::LobbyEnter& e, bool) { response = e.response; });
        ok = ok && peer && until([&] { return response != 0; }) && response == ps::kEnterSuccess;
        if (ok)
            std::printf("{\"user\":%llu,\"peer\":%llu}\n", static_cast<unsigned long long>(store.User()->GetSteamID()),
                        static_cast<unsigned long long>(peer)),
                std::fflush(stdout);
    }

    FILE* trail = o.trail.empty() ? nullptr : std::fopen(o.trail.c_str(), "w");
    FILE* words = o.words.empty() ? nullptr : std::fopen(o.words.c_str(), "w");
    // Line by line, so a test can watch the frames go by.
    if (trail) std::setvbuf(trail, nullptr, _IOLBF, 0);
    netplay::Side side(&store, 0, o.fps, false);
    const int own = o.host ? 0 : 1;
    side.Mode().menuDevice = own;
    side.Mode().otherDevice = 1 - own;
    side.NetInfo().peer.user = peer;
    store.SetPeer(peer);
    if (o.thirdPad) side.thirdPad = 0x33;
    CNextFPS pacer;
    pacer.SetFps(o.fps);
    Duel duel;
    uint64_t frames = 0, stalls = 0, resends = 0, resendAnswers = 0, duplicates = 0, rejected = 0, mismatches = 0,
             drawChecks = 0;
    uint32_t maxQueue = 0, maxInputs = 0, phasesDone = 0;
    int disconnected = 0, failCause = 0, finalState = -1;
    const auto frame = [&](uint32_t pad) {
        side.Frame(pad);
        ++frames;
        pacer.Wait();
    };
    for (int phase = 0; ok && phase < 2; ++phase) {
        // A second apart, as a battle's loading keeps the two sessions
        // apart: the peer's next session must not overtake this one's BYE.
        for (uint32_t k = 0; phase > 0 && k < o.fps; ++k) {
            store.RunCallbacks();
            pacer.Wait();
        }
        if (kPhases[phase].kind == NetSessionKind::kVersus) {
            // The battle loads before its session starts: a load that
            // blocks the frame must not starve the session of its updates.
            if (!duel.Start(o)) {
                ok = false;
                break;
            }
            duel.Use(side, true);
            ChooseSelection(side.State(), own, o.seed);
        }
        side.trail.clear();
        side.exchangedFrames = 0;
        const uint64_t stallsBefore = side.stallFrames;
        kdcs::CharaSelectNetwork* s = side.Create(kPhases[phase].kind);
        kn::PeerAddress h;
        h.user = peer;
        if (o.host)
            s->StartHost(0, o.rtt);
        else
            s->StartClient(1, h);
        bool syncStarted = false, goodbye = false;
        int lastState = -1;
        while (Clock::now() < end && !s->IsDisconnected()) {
            if (!syncStarted && s->IsSetupDone()) {
                if (kPhases[phase].kind == NetSessionKind::kVersus && !o.staging.empty()) {
                    const SideSelection want = SelectionOf(1 - own, o.seed);
                    const SideSelection& got = side.State().selection[1 - own];
                    if (got.character != want.character || got.colour != want.colour) {
                        std::fprintf(stderr, "versus: the peer chose character %d colour %d, the battle loaded %d colour %d\n",
                                     got.character, got.colour, want.character, want.colour);
                        ok = false;
                        break;
                    }
                }
                s->SetReady();
                s->BeginBattleSync();
                syncStarted = true;
            }
            const uint32_t k = side.exchangedFrames;
            const bool done = k >= o.frames;
            if (!done) {
                frame(PadOf(o, phase, own, k));
            } else {
                // Stay until the peer is known to have run its last frame
                // (its last batch is here), then say goodbye.
                const uint32_t D = s->BatchSize() ? s->BatchSize() : 1;
                if (!goodbye && (s->LastAppliedRemoteFrame() + D >= o.frames / D * D || !s->IsConnected())) {
                    s->BeginDisconnect();
                    goodbye = true;
                }
                s->Update();
                store.RunCallbacks();
                if (std::getenv("KD_NETPLAY_TRACE") && frames % 60 == 0)
                    std::fprintf(stderr, "done-wait: state %d sync %d R %u D %u remote %d pendingUse %u inputsQ %zu\n", s->State(),
                                 s->IsSynchronised(), s->LastAppliedRemoteFrame(), s->BatchSize(), s->HasRemoteInput(),
                                 s->RemoteRing().PendingUse(), s->InputsQueue().size());
                ++frames;
                pacer.Wait();
                if (goodbye && s->State() == 0) break;
            }
            if (std::getenv("KD_NETPLAY_TRACE") && (s->State() != lastState || s->IsDisconnected())) {
                std::fprintf(stderr, "@%lld frame %llu: state %d -> %d, exchanged %u, sync %d, remote %d, R %u, cause %d\n",
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now().time_since_epoch())
                                                        .count()),
                             static_cast<unsigned long long>(frames), lastState, s->State(), side.exchangedFrames,
                             s->IsSynchronised(), s->HasRemoteInput(), s->LastAppliedRemoteFrame(), s->Counters().failCause);
                lastState = s->State();
            }
            if (side.trail.size() > k) {
                const netplay::TrailRow& r = side.trail.back();
                WriteRow(trail, phase, r);
                if (words) {
                    // The words used, then this machine's 12 records (a pad
                    // only one side has shows here, never in the trail).
                    std::fprintf(words, "%d %u %x %x", phase, r.frame, r.localWord, r.remoteWord);
                    for (uint32_t m : r.masks) std::fprintf(words, " %x", m);
                    std::fprintf(words, "\n");
                }
            }
        }
        duel.Use(side, false);
        const kn::NetCounters& c = s->Counters();
        stalls += side.stallFrames - stallsBefore;
        resends += c.resendRequests;
        resendAnswers += c.resendAnswers;
        duplicates += c.duplicatesDropped + c.batchesSkipped;
        rejected += c.inputsRejected + c.malformedDropped + c.unwantedDropped + c.strangerDropped;
        mismatches += c.drawMismatches;
        drawChecks += c.drawChecks;
        maxQueue = std::max(maxQueue, c.maxQueue);
        maxInputs = std::max(maxInputs, c.maxInputsQueue);
        disconnected |= s->IsDisconnected();
        if (!failCause) failCause = c.failCause;
        finalState = s->State();
        ok = ok && !s->IsDisconnected() && side.exchangedFrames == o.frames && s->State() == 0;
        if (ok) ++phasesDone;
        std::fprintf(stderr, "phase %s: %u frames, state %d, sub-state %d, disconnected %d, cause %d, R %u, sent %u\n",
                     kPhases[phase].name, side.exchangedFrames, s->State(), s->SubState(), s->IsDisconnected(),
                     c.failCause, s->LastAppliedRemoteFrame(), s->LocalWordsSent());
    }
    if (trail) std::fclose(trail);
    if (words) std::fclose(words);
    const netplay::FaultCounters& fc = store.Counters();
    std::printf("{\"ok\":%s,\"role\":\"%s\",\"user\":%llu,\"peer\":%llu,\"phases\":%u,\"frames\":%llu,\"stalls\":%llu,"
                "\"resend_requests\":%llu,\"resend_answers\":%llu,\"duplicates\":%llu,\"rejected\":%llu,"
                "\"draw_checks\":%llu,\"draw_mismatches\":%llu,\"max_queue\":%u,\"max_inputs_queue\":%u,"
                "\"disconnected\":%d,\"fail_cause\":%d,\"state\":%d,\"sent\":%llu,\"lost\":%llu,\"duplicated\":%llu,"
                "\"evil\":%llu,\"bad_setups\":%llu,\"early\":%llu,\"strangers\":%llu,\"connect_failures\":%llu,"
                "\"failed_user\":%llu,\"fail_error\":%d}\n",
                ok ? "true" : "false", o.host ? "host" : "join",
                static_cast<unsigned long long>(store.User() ? store.User()->GetSteamID() : 0),
                static_cast<unsigned long long>(peer), phasesDone, static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(stalls), static_cast<unsigned long long>(resends),
                static_cast<unsigned long long>(resendAnswers), static_cast<unsigned long long>(duplicates),
                static_cast<unsigned long long>(rejected), static_cast<unsigned long long>(drawChecks),
                static_cast<unsigned long long>(mismatches), maxQueue, maxInputs, disconnected, failCause, finalState,
                static_cast<unsigned long long>(fc.sent), static_cast<unsigned long long>(fc.lost),
                static_cast<unsigned long long>(fc.duplicated), static_cast<unsigned long long>(fc.evil),
                static_cast<unsigned long long>(fc.badSetups), static_cast<unsigned long long>(fc.early), static_cast<unsigned long long>(fc.foreignReads),
                static_cast<unsigned long long>(connectFailures), static_cast<unsigned long long>(failedUser), failError);
    std::fflush(stdout);
    // What is still held back goes out, and the hub gets a moment to pass
    // the goodbye on before this client leaves it.
    // The peer may still be on its last frames or its goodbye: a player
    // does not leave the game the moment the match ends.
    for (uint32_t k = 0; k < 2 * o.fps; ++k) {
        store.RunCallbacks();
        pacer.Wait();
    }
    store.Shutdown();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ok ? 0 : 1;
}
