// The direct peer channels: an ENet connection a peer, a channel a game port,
// and under it a tunnel that seals every datagram ENet sends. ENet itself
// speaks only to sockets of this tunnel on 127.0.0.1 (one inner socket a
// peer stands for that peer); what leaves the machine is the sealed datagram,
// sent to the peer's UDP address the hub gave, or through the hub when that
// address does not answer within 2 s or the relay is asked for. A test
// network may lose, duplicate and delay the sealed datagrams; ENet's resends
// mend what it does. Used by the hub client's I/O thread alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "store/Store.h"
#include "store/HubStore.h"
#include "store/SealedDatagram.h"

struct _ENetHost;
struct _ENetPeer;
struct pollfd;

namespace plat::store {

// Seal kinds: a game packet carried by the hub's stream, an ENet datagram,
// and a probe asking whether the direct path answers.
constexpr uint8_t kKindHubStream = 1, kKindTunnel = 2, kKindProbe = 3;

struct TunnelCounters {
    uint64_t sentDirect = 0, sentRelayed = 0, receivedDirect = 0, receivedRelayed = 0;
    uint64_t lost = 0, duplicated = 0;  // by the test network
    uint64_t unknown = 0, forged = 0, badSeal = 0, replayed = 0, pausedDrops = 0, fellBack = 0;
    uint64_t bytesOut = 0;  // sealed datagram bytes sent, either way
};

class PeerTunnel {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // A sealed datagram for the hub to pass on to the peer.
        virtual void Relay(UserId to, std::vector<uint8_t> sealed) = 0;
        // Whether the peer's packets wait for room: its datagrams are then
        // left to ENet's resends.
        virtual bool Backlogged(UserId from) = 0;
        // A whole packet ENet delivered: the inner header and the game packet.
        virtual void Received(UserId from, const uint8_t* data, size_t size) = 0;
        // ENet gave up on the peer (its time-out).
        virtual void Lost(UserId peer) = 0;
    };

    using Tap = std::function<void(std::vector<std::vector<uint8_t>>&)>;
    PeerTunnel(Sink& sink, NetImpairment net, bool relayOnly, Tap directTap = {});
    ~PeerTunnel();
    PeerTunnel(const PeerTunnel&) = delete;
    PeerTunnel& operator=(const PeerTunnel&) = delete;

    // Binds the outer socket on localIp (network order: the address of the
    // hub connection) and the ENet host on 127.0.0.1. False when ENet could
    // not start; with relayOnly no outer socket is bound.
    bool Open(uint32_t localIp);
    // The user the hub logged this side in as; before it nothing is taken.
    void SetSelf(UserId me) { me_ = me; }
    bool IsOpen() const { return host_ != nullptr; }
    // The outer socket's port, 0 when there is none.
    uint16_t Port() const { return outerPort_; }

    // The hub vouched for the peer's run key; ip (network order) and port are
    // its outer socket, 0 when it has none.
    void AddPeer(UserId peer, const SessionKeys& keys, uint32_t ip, uint16_t port, uint64_t nowMs);
    bool Knows(UserId peer) const { return peers_.count(peer) != 0; }
    void Forget(UserId peer);
    void ForgetAll();

    // A packet for the peer on the channel of a game port (its index).
    void Send(UserId peer, int channelIndex, bool reliable, const uint8_t* data, size_t size);
    // A sealed datagram the hub passed on from the user it names.
    void FromRelay(UserId from, const uint8_t* data, size_t size, uint64_t nowMs);

    void AddPollFds(std::vector<pollfd>& fds) const;
    int PollTimeoutMs(uint64_t nowMs, int idleMs) const;
    // Moves datagrams both ways and runs ENet; events reach the sink.
    void Pump(uint64_t nowMs);

    TunnelCounters Counters() const;

    // For ENet's intercept hook: whether a datagram ENet received came from
    // one of this tunnel's inner sockets.
    bool FromInner(uint32_t host, uint16_t port) const;

private:
    struct Waiting {
        int channel = 0;
        bool reliable = false;
        std::vector<uint8_t> data;
    };
    enum class Path { kProbing, kDirect, kRelay };
    struct Peer {
        UserId id = 0;
        SessionKeys keys;
        uint64_t nextCounter = 1;
        ReplayWindow window;
        uint32_t ip = 0;
        uint16_t port = 0;
        int innerFd = -1;
        uint16_t innerPort = 0;
        _ENetPeer* enet = nullptr;
        bool connected = false;
        Path path = Path::kProbing;
        uint64_t sinceMs = 0, nextProbeMs = 0;
        bool heardRelayed = false;
        int relayProbes = 0;
        std::deque<Waiting> waiting;  // until ENet's connection is up
        bool heard = false;           // any datagram of it opened
    };
    struct Delayed {
        UserId to = 0;
        std::vector<uint8_t> bytes;
    };

    Peer* ByEnet(_ENetPeer* p);
    void Inbound(const uint8_t* data, size_t size, bool viaRelay, UserId namedSender, uint64_t nowMs);
    void Output(Peer& p, uint8_t kind, const uint8_t* payload, size_t size, uint64_t nowMs);
    void Emit(UserId to, const std::vector<uint8_t>& bytes);
    // The datagrams read, at most max.
    int ReadOuter(uint64_t nowMs, int max);
    void ReadInner(uint64_t nowMs);
    void Service(uint64_t nowMs);
    void Connected(Peer& p, uint64_t nowMs);
    void CapBackoff(uint64_t nowMs);
    void Trace(uint64_t nowMs, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void Close(Peer& p);

    Sink& sink_;
    NetImpairment net_;
    bool relayOnly_;
    Tap tap_;
    UserId me_ = 0;
    _ENetHost* host_ = nullptr;
    uint16_t hostPort_ = 0;
    int outerFd_ = -1;
    uint16_t outerPort_ = 0;
    std::map<UserId, Peer> peers_;
    std::multimap<uint64_t, Delayed> delayed_;
    // The next counter of each peer forgotten: one added again (the hub
    // vouches for the same run key) goes on from it, so no nonce repeats.
    std::map<UserId, uint64_t> spent_;
    std::map<_ENetPeer*, uint32_t> traced_;  // with KD_NET_TRACE: resends seen a host peer
    struct Atomic {
        std::atomic<uint64_t> sentDirect{0}, sentRelayed{0}, receivedDirect{0}, receivedRelayed{0}, lost{0},
            duplicated{0}, unknown{0}, forged{0}, badSeal{0}, replayed{0}, pausedDrops{0}, fellBack{0}, bytesOut{0};
    } c_;
};

}  // namespace plat::store
