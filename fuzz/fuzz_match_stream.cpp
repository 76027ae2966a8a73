// libFuzzer harness for the matching packets: the one reader on all four
// ports, fed in pieces, and a matched pair whose host hears the bytes from
// its peer on every port while the result channel is open. Nothing may
// crash, a read never passes 2048 bytes, and the host's state stays sane.
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "online/MatchPackets.h"
#include "tests/lobby/LobbyPair.h"

using namespace lobbytest;

namespace {

class PieceSocket final : public kdcs::net::CNextSocket {
public:
    PieceSocket() : CNextSocket(1, kdcs::net::kStream) { connected = 1; }
    uint32_t RecvFrom(void* buffer, uint32_t size, kdcs::net::PeerAddress* from) override {
        const uint32_t n = std::min<uint32_t>({size, static_cast<uint32_t>(bytes.size()), piece});
        for (uint32_t i = 0; i < n; ++i) {
            static_cast<uint8_t*>(buffer)[i] = bytes.front();
            bytes.pop_front();
        }
        if (from) from->user = 9;
        return n;
    }
    int IsReadable() override { return bytes.empty() ? 0 : 1; }
    std::deque<uint8_t> bytes;
    uint32_t piece = 1;
};

constexpr uint16_t kPorts[4] = {km::kMatchPort, km::kLobbyVoicePort, km::kRankPort, km::kPingPort};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The reader alone.
    for (uint16_t port : kPorts) {
        PieceSocket s;
        s.piece = 1 + data[0] % 64;
        s.bytes.assign(data + 1, data + size);
        km::PacketReader r(port);
        for (int k = 0; k < 4096 && !s.bytes.empty(); ++k) {
            const km::PacketReader::Step step = r.Read(&s);
            if (r.Size() > kdcs::net::kMaxPacket) std::abort();
            if (step == km::PacketReader::Step::kComplete &&
                !km::IsWellFormed(port, r.Bytes(), r.Size()))
                std::abort();
            if (step == km::PacketReader::Step::kComplete || step == km::PacketReader::Step::kForeign) r.Clear();
            if (step == km::PacketReader::Step::kNothing) break;
        }
        r.Take(data + 1, static_cast<uint32_t>(std::min<size_t>(size - 1, 4096)), 9);
    }
    // A matched pair: the joiner's bytes reach the host on every port.
    if ((data[0] & 0x80) == 0) return 0;
    World w;
    Player& host = w.Add("host");
    Player& joiner = w.Add("joiner");
    host.info.voiceChat = joiner.info.voiceChat = 1;
    kdcs::SteamLobbySettings s = Settings(data[1] & 1, 2, 2, 1, 1);
    if (!HostAndFind(w, host, joiner, s)) return 0;
    joiner.m->JoinLobby(0, &s, nullptr);
    w.RunUntil([&] { return host.m->GetJoinerStatus() == 2; }, 600);
    host.m->JoinLobby(0, &s, nullptr);
    w.RunUntil([&] { return host.m->GetJoinStatus() >= 2 && joiner.m->GetJoinStatus() >= 2; }, 600);
    host.m->OpenResultChannel();
    joiner.m->OpenResultChannel();
    w.RunUntil([&] { return host.m->GetResultChannelStatus() == 2; }, 600);
    ps::INetworking* net = joiner.store->Networking();
    size_t at = 2;
    while (at + 3 <= size) {
        const uint16_t port = kPorts[data[at] & 3];
        const size_t n = std::min<size_t>(static_cast<size_t>(data[at + 1] | (data[at + 2] << 8)) % 2100, size - at - 3);
        at += 3;
        if (n > 0)
            net->SendP2PPacket(host.id, data + at, static_cast<uint32_t>(n),
                               port == km::kMatchPort || port == km::kRankPort ? ps::P2PSend::kReliable
                                                                              : ps::P2PSend::kUnreliable,
                               port);
        at += n;
        w.Frame();
    }
    for (int k = 0; k < 5; ++k) w.Frame();
    const int c = host.m->Command();
    if (c < 0 || c > 34) std::abort();
    return 0;
}
