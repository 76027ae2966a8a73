#include "store/PeerTunnel.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <enet/time.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "store/PeerInbox.h"

namespace plat::store {
namespace {

constexpr uint64_t kDirectAnswerMs = 2000;  // no answer by then: through the hub
constexpr uint64_t kProbeEveryMs = 100;
constexpr int kRelayProbes = 100;
constexpr int kBatch = 64;
constexpr size_t kWaitingSends = 4096;      // a peer's packets before ENet's connection is up
constexpr size_t kDelayedDatagrams = 65536;  // the test network's queue
constexpr size_t kMaxDatagram = 4096;
// ENet doubles a resend's wait each time; under heavy loss a packet could
// then wait longer than the time-out. The wait stays near the round trip.
constexpr uint32_t kResendCapMinMs = 500;
constexpr uint32_t kConnectResendMs = 200;
constexpr uint32_t kTimeoutMinMs = 10000, kTimeoutMaxMs = 30000;

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
double Unit(uint64_t x) { return static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0); }

double EnvUnit(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return 0;
    const double d = std::atof(v);
    return d < 0 ? 0 : d > 1 ? 1 : d;
}
uint32_t EnvMs(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return 0;
    const long n = std::atol(v);
    return n < 0 ? 0 : static_cast<uint32_t>(std::min<long>(n, 60000));
}

int UdpSocket(uint32_t ip, uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    *port = ntohs(a.sin_port);
    return fd;
}

sockaddr_in Address(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = htons(port);
    return a;
}

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// ENet's intercept hook has no user pointer; the tunnel servicing its host
// is this thread's.
thread_local PeerTunnel* tServicing = nullptr;

// KD_NET_TRACE=1: each step of a peer's connection to stderr, with the
// steady clock's milliseconds (one clock for every process on the machine).
bool TraceOn() {
    static const bool on = [] {
        const char* v = std::getenv("KD_NET_TRACE");
        return v && *v && *v != '0';
    }();
    return on;
}

int Intercept(ENetHost* host, ENetEvent*) {
    // Anything but the tunnel's own inner sockets is swallowed unread.
    return tServicing && tServicing->FromInner(host->receivedAddress.host, host->receivedAddress.port) ? 0 : 1;
}

bool StartEnet() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    return ok;
}

}  // namespace

NetImpairment NetImpairment::FromEnvironment() {
    NetImpairment n;
    n.loss = EnvUnit("KD_NET_LOSS");
    n.duplicate = EnvUnit("KD_NET_DUP");
    n.delayMs = EnvMs("KD_NET_DELAY_MS");
    n.jitterMs = EnvMs("KD_NET_JITTER_MS");
    if (const char* v = std::getenv("KD_NET_SEED")) n.seed = std::strtoull(v, nullptr, 10);
    return n;
}

PeerTunnel::PeerTunnel(Sink& sink, NetImpairment net, bool relayOnly, Tap directTap)
    : sink_(sink), net_(net), relayOnly_(relayOnly), tap_(std::move(directTap)) {}

PeerTunnel::~PeerTunnel() {
    ForgetAll();
    if (host_) enet_host_destroy(host_);
    if (outerFd_ >= 0) close(outerFd_);
}

bool PeerTunnel::Open(uint32_t localIp) {
    if (host_) return true;
    if (!StartEnet()) return false;
    ENetAddress a{};
    a.host = Loopback();
    a.port = 0;
    host_ = enet_host_create(&a, 64, PeerInbox::kChannels, 0, 0);
    if (!host_) return false;
    host_->intercept = Intercept;
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    hostPort_ = bound.port;
    if (!relayOnly_) outerFd_ = UdpSocket(localIp, &outerPort_);
    return true;
}

bool PeerTunnel::FromInner(uint32_t host, uint16_t port) const {
    if (host != Loopback()) return false;
    for (const auto& [id, p] : peers_)
        if (p.innerPort == port) return true;
    return false;
}

void PeerTunnel::AddPeer(UserId peer, const SessionKeys& keys, uint32_t ip, uint16_t port, uint64_t nowMs) {
    if (!host_ || me_ == 0 || peer == me_ || peers_.count(peer)) return;
    Peer& p = peers_[peer];
    p.id = peer;
    p.keys = keys;
    p.ip = ip;
    p.port = port;
    p.sinceMs = p.nextProbeMs = nowMs;
    if (auto spent = spent_.find(peer); spent != spent_.end()) p.nextCounter = spent->second;
    p.path = outerFd_ < 0 || ip == 0 || port == 0 ? Path::kRelay : Path::kProbing;
    p.innerFd = UdpSocket(Loopback(), &p.innerPort);
    if (p.innerFd < 0) {
        peers_.erase(peer);
        return;
    }
    // The lower user id connects; the other side's ENet answers.
    if (me_ < peer) {
        ENetAddress to{};
        to.host = Loopback();
        to.port = p.innerPort;
        p.enet = enet_host_connect(host_, &to, PeerInbox::kChannels, 0);
        if (p.enet) enet_peer_timeout(p.enet, ENET_PEER_TIMEOUT_LIMIT, kTimeoutMinMs, kTimeoutMaxMs);
    }
    Trace(nowMs, "peer %llu added: %s, %s", static_cast<unsigned long long>(peer), me_ < peer ? "connects" : "answers",
          p.path == Path::kRelay ? "through the hub" : "probing the direct path");
}

void PeerTunnel::Trace(uint64_t nowMs, const char* format, ...) const {
    if (!TraceOn()) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "tunnel %llu @%llu: %s\n", static_cast<unsigned long long>(me_),
                 static_cast<unsigned long long>(nowMs), line);
}

void PeerTunnel::Close(Peer& p) {
    spent_[p.id] = p.nextCounter;
    if (p.enet) enet_peer_reset(p.enet);
    p.enet = nullptr;
    if (p.innerFd >= 0) close(p.innerFd);
    p.innerFd = -1;
}

void PeerTunnel::Forget(UserId peer) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    Close(it->second);
    peers_.erase(it);
}

void PeerTunnel::ForgetAll() {
    for (auto& [id, p] : peers_) Close(p);
    peers_.clear();
    delayed_.clear();
}

void PeerTunnel::Send(UserId peer, int channelIndex, bool reliable, const uint8_t* data, size_t size) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    Peer& p = it->second;
    if (!p.connected) {
        if (p.waiting.size() < kWaitingSends) p.waiting.push_back({channelIndex, reliable, {data, data + size}});
        return;
    }
    ENetPacket* packet =
        enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet && enet_peer_send(p.enet, static_cast<enet_uint8>(channelIndex), packet) != 0)
        enet_packet_destroy(packet);
}

void PeerTunnel::Connected(Peer& p, uint64_t nowMs) {
    p.connected = true;
    Trace(nowMs, "ENet connected with %llu, %llu ms after it was added, %u resends", static_cast<unsigned long long>(p.id),
          static_cast<unsigned long long>(nowMs - p.sinceMs), p.enet->packetsLost);
    // Throttle at full: neither unreliable packets nor the window shrink.
    enet_peer_throttle_configure(p.enet, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    enet_peer_timeout(p.enet, ENET_PEER_TIMEOUT_LIMIT, kTimeoutMinMs, kTimeoutMaxMs);
    std::deque<Waiting> waiting;
    waiting.swap(p.waiting);
    for (const Waiting& w : waiting) Send(p.id, w.channel, w.reliable, w.data.data(), w.data.size());
}

void PeerTunnel::FromRelay(UserId from, const uint8_t* data, size_t size, uint64_t nowMs) {
    Inbound(data, size, true, from, nowMs);
}

void PeerTunnel::Inbound(const uint8_t* data, size_t size, bool viaRelay, UserId namedSender, uint64_t nowMs) {
    SealHeader h;
    if (!ReadSealHeader(data, size, &h) || h.receiver != me_ || (viaRelay && h.sender != namedSender) ||
        size > kMaxDatagram) {
        ++c_.forged;
        return;
    }
    auto it = peers_.find(h.sender);
    if (it == peers_.end()) {
        if (++c_.unknown <= 8) Trace(nowMs, "datagram from %llu, not yet known", static_cast<unsigned long long>(h.sender));
        return;
    }
    Peer& p = it->second;
    if (h.kind != kKindTunnel && h.kind != kKindProbe) {
        ++c_.badSeal;
        return;
    }
    if (!p.window.Fresh(h.counter)) {
        ++c_.replayed;
        return;
    }
    // A peer whose packets wait for the game: ENet resends this later.
    if (h.kind == kKindTunnel && sink_.Backlogged(p.id)) {
        ++c_.pausedDrops;
        return;
    }
    uint8_t plain[kMaxDatagram];
    const long n = OpenDatagram(data, size, p.keys.receive, plain, sizeof plain);
    if (n < 0) {
        ++c_.badSeal;
        return;
    }
    p.window.Accept(h.counter);
    if (!p.heard) {
        p.heard = true;
        Trace(nowMs, "first datagram from %llu (%s, %s), %llu ms after it was added", static_cast<unsigned long long>(p.id),
              h.kind == kKindProbe ? "probe" : "ENet", viaRelay ? "relayed" : "direct",
              static_cast<unsigned long long>(nowMs - p.sinceMs));
    }
    if (viaRelay) {
        ++c_.receivedRelayed;
        // The peer does not hear us directly: answer the way it speaks.
        p.path = Path::kRelay;
        p.heardRelayed = true;
    } else {
        ++c_.receivedDirect;
        if (p.path == Path::kProbing) p.path = Path::kDirect;
    }
    if (h.kind == kKindTunnel && n > 0) {
        const sockaddr_in to = Address(Loopback(), hostPort_);
        (void)!sendto(p.innerFd, plain, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

void PeerTunnel::Output(Peer& p, uint8_t kind, const uint8_t* payload, size_t size, uint64_t nowMs) {
    SealHeader h;
    h.kind = kind;
    h.sender = me_;
    h.receiver = p.id;
    h.counter = p.nextCounter++;
    std::vector<uint8_t> sealed(size + kSealOverhead);
    const size_t n = SealDatagram(h, p.keys.send, payload, size, sealed.data(), sealed.size());
    if (n == 0) return;
    sealed.resize(n);
    if (!net_.Any()) {
        Emit(p.id, sealed);
        return;
    }
    // Each datagram's fate follows from the seed and its own header alone.
    const uint64_t base = Mix(net_.seed ^ Mix(h.sender ^ Mix(h.receiver ^ Mix(h.counter))));
    if (Unit(Mix(base + 1)) < net_.loss) {
        ++c_.lost;
        return;
    }
    const int copies = Unit(Mix(base + 2)) < net_.duplicate ? 2 : 1;
    if (copies == 2) ++c_.duplicated;
    for (int i = 0; i < copies; ++i) {
        const double jitter = (Unit(Mix(base + 3 + static_cast<uint64_t>(i))) * 2 - 1) * net_.jitterMs;
        const double delay = std::max(0.0, net_.delayMs + jitter);
        if (delay <= 0 || delayed_.size() >= kDelayedDatagrams) {
            Emit(p.id, sealed);
            continue;
        }
        delayed_.emplace(nowMs + static_cast<uint64_t>(delay), Delayed{p.id, sealed});
    }
}

void PeerTunnel::Emit(UserId to, const std::vector<uint8_t>& bytes) {
    auto it = peers_.find(to);
    if (it == peers_.end()) return;
    const Peer& p = it->second;
    c_.bytesOut += bytes.size();
    if (p.path == Path::kRelay) {
        ++c_.sentRelayed;
        sink_.Relay(to, bytes);
        return;
    }
    ++c_.sentDirect;
    const sockaddr_in a = Address(p.ip, p.port);
    if (tap_) {
        std::vector<std::vector<uint8_t>> all{bytes};
        tap_(all);
        for (const auto& d : all)
            (void)!sendto(outerFd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        return;
    }
    (void)!sendto(outerFd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

int PeerTunnel::ReadOuter(uint64_t nowMs, int max) {
    if (outerFd_ < 0) return 0;
    uint8_t buf[kMaxDatagram + 1];
    int i = 0;
    for (; i < max; ++i) {
        const ssize_t n = recv(outerFd_, buf, sizeof buf, 0);
        if (n < 0) break;
        Inbound(buf, static_cast<size_t>(n), false, 0, nowMs);
    }
    return i;
}

void PeerTunnel::ReadInner(uint64_t nowMs) {
    uint8_t buf[kMaxDatagram];
    for (auto& [id, p] : peers_) {
        for (int i = 0; i < 4096 && p.innerFd >= 0; ++i) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(p.innerFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) break;
            // Only the tunnel's ENet host speaks to an inner socket.
            if (from.sin_addr.s_addr != Loopback() || ntohs(from.sin_port) != hostPort_) continue;
            Output(p, kKindTunnel, buf, static_cast<size_t>(n), nowMs);
        }
    }
}

PeerTunnel::Peer* PeerTunnel::ByEnet(ENetPeer* e) {
    for (auto& [id, p] : peers_)
        if (p.enet == e) return &p;
    return nullptr;
}

void PeerTunnel::Service(uint64_t nowMs) {
    tServicing = this;
    ENetEvent ev;
    while (host_ && enet_host_service(host_, &ev, 0) > 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                Peer* p = ByEnet(ev.peer);
                if (!p) {
                    // The other side connected to us: match its inner socket.
                    for (auto& [id, q] : peers_)
                        if (!q.enet && q.innerPort == ev.peer->address.port && me_ > id) p = &q;
                    if (p) p->enet = ev.peer;
                }
                if (p) Connected(*p, nowMs);
                else enet_peer_reset(ev.peer);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                if (Peer* p = ByEnet(ev.peer)) {
                    const UserId id = p->id;
                    sink_.Received(id, ev.packet->data, ev.packet->dataLength);
                }
                enet_packet_destroy(ev.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                if (Peer* p = ByEnet(ev.peer)) {
                    p->enet = nullptr;
                    p->connected = false;
                    const UserId id = p->id;
                    sink_.Lost(id);  // forgets the peer
                }
                break;
            }
            default: break;
        }
    }
    tServicing = nullptr;
}

void PeerTunnel::CapBackoff(uint64_t nowMs) {
    if (TraceOn()) {
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer* e = &host_->peers[i];
            if (e->state == ENET_PEER_STATE_DISCONNECTED) {
                traced_.erase(e);
                continue;
            }
            auto [t, fresh] = traced_.try_emplace(e, e->packetsLost);
            if (fresh) Trace(nowMs, "ENet peer on inner port %u, state %d", e->address.port, static_cast<int>(e->state));
            if (e->packetsLost != t->second) {
                t->second = e->packetsLost;
                Trace(nowMs, "ENet resend on inner port %u, state %d, rtt %u, next wait %u", e->address.port,
                      static_cast<int>(e->state), e->roundTripTime, e->nextTimeout - host_->serviceTime);
            }
        }
    }
    // Every peer of the host, also the answering side's own before its
    // CONNECT event: its handshake resends would double from 500 ms.
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* e = &host_->peers[i];
        if (e->state == ENET_PEER_STATE_DISCONNECTED || e->state == ENET_PEER_STATE_ZOMBIE) continue;
        const bool connecting = e->state < ENET_PEER_STATE_CONNECTED;
        if (connecting && e->timeoutMinimum != kTimeoutMinMs)
            enet_peer_timeout(e, ENET_PEER_TIMEOUT_LIMIT, kTimeoutMinMs, kTimeoutMaxMs);
        // The handshake's commands are a few bytes: before a round trip is
        // known they go again soon.
        const uint32_t cap = connecting ? kConnectResendMs : std::max<uint32_t>(kResendCapMinMs, 2 * e->roundTripTime);
        for (ENetList* list : {&e->sentReliableCommands, &e->outgoingCommands}) {
            for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
                auto* c = reinterpret_cast<ENetOutgoingCommand*>(it);
                if (c->roundTripTimeout > cap) c->roundTripTimeout = cap;
                // Reached, the cap lets ENet's time-out count from the last answer.
                if (c->roundTripTimeoutLimit > cap) c->roundTripTimeoutLimit = cap;
            }
        }
        // ENet looks at a peer's resends again at nextTimeout, which it set
        // from the doubled wait as the command went: without this the cap
        // would only start after that wait.
        bool any = false;
        enet_uint32 due = 0;
        for (ENetListIterator it = enet_list_begin(&e->sentReliableCommands); it != enet_list_end(&e->sentReliableCommands);
             it = enet_list_next(it)) {
            const auto* c = reinterpret_cast<const ENetOutgoingCommand*>(it);
            const enet_uint32 at = c->sentTime + c->roundTripTimeout;
            if (!any || ENET_TIME_LESS(at, due)) due = at;
            any = true;
        }
        if (any && ENET_TIME_LESS(due, e->nextTimeout)) e->nextTimeout = due;
    }
}

void PeerTunnel::Pump(uint64_t nowMs) {
    if (!host_) return;
    // A few datagrams at a time into ENet, so that its socket's buffer never
    // overflows from a burst.
    for (int round = 0; round < 64; ++round) {
        const int read = ReadOuter(nowMs, kBatch);
        Service(nowMs);
        CapBackoff(nowMs);
        ReadInner(nowMs);
        if (read < kBatch) break;
    }
    for (auto& [id, p] : peers_) {
        // Probes go on for the whole first 2 s, heard or not: the peer may
        // have dropped the first ones, before the hub told it of us.
        const bool early = nowMs < p.sinceMs + kDirectAnswerMs;
        if (p.path == Path::kDirect && !early) continue;
        if (p.path == Path::kProbing && !early) {
            p.path = Path::kRelay;
            ++c_.fellBack;
            Trace(nowMs, "no direct answer from %llu: through the hub", static_cast<unsigned long long>(p.id));
            p.nextProbeMs = nowMs;
        }
        // Probes through the hub tell a peer that hears us no other way to
        // answer through the hub too, until it does.
        if (p.path == Path::kRelay && (p.heardRelayed || p.relayProbes >= kRelayProbes)) continue;
        if (nowMs >= p.nextProbeMs) {
            p.nextProbeMs = nowMs + kProbeEveryMs;
            if (p.path == Path::kRelay) ++p.relayProbes;
            Output(p, kKindProbe, nullptr, 0, nowMs);
        }
    }
    while (!delayed_.empty() && delayed_.begin()->first <= nowMs) {
        const Delayed d = std::move(delayed_.begin()->second);
        delayed_.erase(delayed_.begin());
        Emit(d.to, d.bytes);
    }
}

void PeerTunnel::AddPollFds(std::vector<pollfd>& fds) const {
    if (outerFd_ >= 0) fds.push_back({outerFd_, POLLIN, 0});
    if (host_) fds.push_back({host_->socket, POLLIN, 0});
    for (const auto& [id, p] : peers_)
        if (p.innerFd >= 0) fds.push_back({p.innerFd, POLLIN, 0});
}

int PeerTunnel::PollTimeoutMs(uint64_t nowMs, int idleMs) const {
    int t = peers_.empty() ? idleMs : 5;  // ENet's resends and pings run on time
    if (!delayed_.empty()) {
        const uint64_t due = delayed_.begin()->first;
        t = std::min<int>(t, due <= nowMs ? 0 : static_cast<int>(std::min<uint64_t>(due - nowMs, 1000)));
    }
    return t;
}

TunnelCounters PeerTunnel::Counters() const {
    TunnelCounters t;
    t.sentDirect = c_.sentDirect;
    t.sentRelayed = c_.sentRelayed;
    t.receivedDirect = c_.receivedDirect;
    t.receivedRelayed = c_.receivedRelayed;
    t.lost = c_.lost;
    t.duplicated = c_.duplicated;
    t.unknown = c_.unknown;
    t.forged = c_.forged;
    t.badSeal = c_.badSeal;
    t.replayed = c_.replayed;
    t.pausedDrops = c_.pausedDrops;
    t.fellBack = c_.fellBack;
    t.bytesOut = c_.bytesOut;
    return t;
}

}  // namespace plat::store
