/*
 * Carries sockets over the store's peer packets, with a manager that owns them. Accept, Connect or
 * Open makes a socket, and the manager's Update moves it along once a frame. Release only lowers a
 * count; Update finds it at 0, marks the socket closing, lets CloseStep finish and deletes it. On
 * the way in, RecvFrom takes one store packet into the socket's buffer and hands it out in pieces.
 */
#include "online/NetSocket.h"

#include <algorithm>
#include <cstring>

namespace kdcs::net {

namespace ps = plat::store;

// A handle of -1 stops Update's work, and the manager deletes a closed socket at its next pass at
// the latest, whatever its references.
void CNextSocket::Close() {
    if (closed) return;
    handle = -1;
    connected = 0;
    closed = 1;
}

void CNextSocket::Update() {
    if (handle == -1) return;
    if (closing) {
        CloseStep();
        return;
    }
    if (kind == kStream && !connected) PollConnect(address);
}

SteamSocket::SteamSocket(ps::StoreBackend* store, int32_t handle, int32_t kind)
    : CNextSocket(handle, kind), store_(store) {
    onRequest_ = std::make_unique<ps::StoreCallback<ps::P2PSessionRequest>>([this](const ps::P2PSessionRequest& r) {
        if (ps::INetworking* net = Net()) net->AcceptP2PSessionWithUser(r.remote);
    });
    onFail_ = std::make_unique<ps::StoreCallback<ps::P2PSessionConnectFail>>(
        [this](const ps::P2PSessionConnectFail& f) {
            // Only the socket's own peer failing costs it the connection: a
            // ping probe or a stranger that quit must not end a live match.
            if (address.user == 0 || f.remote != address.user) return;
            connected = 0;
            // Stays set until a send or read succeeds, so the failure can still be seen after a
            // stream's next Update has set connected again.
            reset = 1;
        });
}

SteamSocket::~SteamSocket() = default;

// Gives length or 0, never a part of it. Streams go out reliable and datagrams unreliable; a
// refused packet sets reset but leaves connected as it is.
uint32_t SteamSocket::SendTo(const void* data, uint32_t length, const PeerAddress& to) {
    ps::INetworking* net = Net();
    if (!net || !IsWritable() || !IsConnected() || length == 0) return 0;
    const ps::P2PSend type = kind == kDatagram ? ps::P2PSend::kUnreliable : ps::P2PSend::kReliable;
    if (net->SendP2PPacket(to.user, data, length, type, to.port)) {
        reset = 0;
        return length;
    }
    reset = 1;
    return 0;
}

uint32_t SteamSocket::RecvFrom(void* buffer, uint32_t size, PeerAddress* from) {
    ps::INetworking* net = Net();
    if (!net || !IsConnected()) return 0;
    // The store is asked only once the buffer is used up, so a read never joins two packets: 10
    // bytes read 8 at a time give 8, then 2.
    if (readPos_ >= buffered_) {
        uint32_t got = 0;
        ps::UserId sender = 0;
        buffered_ = readPos_ = 0;
        // A stranger's packet is dropped and the next one read, so that it
        // cannot end a frame's reads early; the channel's queue bounds this.
        for (uint32_t skipped = 0;; ++skipped) {
            if (skipped >= kMaxStrangersARead ||
                !net->ReadP2PPacket(buffer_.data(), static_cast<uint32_t>(buffer_.size()), &got, &sender, address.port))
                return 0;
            // Two filters apply: the socket's own peer, and the user the caller put in from. A
            // user of 0 lifts its filter.
            const bool stranger = (address.user != 0 && sender != address.user) ||
                                  (from && from->user != 0 && sender != from->user);
            if (!stranger) break;
            ++strangersDropped_;
        }
        if (from) {
            from->user = sender;
            from->port = address.port;
            from->ipv4 = 0;
        }
        buffered_ = got;
    } else if (from) {
        from->user = address.user;
        from->port = address.port;
    }
    const uint32_t n = std::min(size, buffered_ - readPos_);
    std::memcpy(buffer, buffer_.data() + readPos_, n);
    readPos_ += n;
    lastRead_ = n;
    reset = 0;
    return n;
}

// The queued packet may be a stranger's, so a 1 here can still be followed by a RecvFrom of 0.
int SteamSocket::IsReadable() {
    ps::INetworking* net = Net();
    if (!net || !IsConnected()) return 0;
    if (readPos_ < buffered_) return 1;
    uint32_t size = 0;
    return net->IsP2PPacketAvailable(&size, address.port) ? 1 : 0;
}

void SteamSocket::PollConnect(const PeerAddress&) {
    if (Net()) {
        connected = 1;
        return;
    }
    connected = 0;
    reset = 1;
    error = 1;
}

void SteamSocket::CloseChannel() {
    if (ps::INetworking* net = Net())
        if (address.user != 0) net->CloseP2PChannelWithUser(address.user, address.port);
    readPos_ = buffered_ = 0;
}

// Runs once a frame while closing. A datagram closes at once; a stream waits a frame, then
// discards up to 512 bytes a frame until a read finds none. With 1200 bytes buffered that is 512,
// 512 and 176, and the frame after them closes it.
void SteamSocket::CloseStep() {
    if (!Net()) return;
    if (kind == kDatagram) {
        Close();
        return;
    }
    if (closeStep == 0) {
        closeStep = 1;  // one frame's grace
        return;
    }
    uint8_t drain[512];
    if (RecvFrom(drain, sizeof drain, nullptr) > 0) return;
    closeStep = 2;
    Close();
}

void SteamSocket::Close() {
    if (closed) return;
    CloseChannel();
    CNextSocket::Close();
}

// ---- Manager ----

CNextSocketManager::~CNextSocketManager() {
    for (Entry& e : sockets_) delete e.socket;
    sockets_.clear();
    StopListeningAll();
}

void CNextSocketManager::Remove(size_t i) {
    delete sockets_[i].socket;
    sockets_.erase(sockets_.begin() + static_cast<std::ptrdiff_t>(i));
}

void CNextSocketManager::Update() {
    size_t i = 0;
    while (i < sockets_.size()) {
        CNextSocket* s = sockets_[i].socket;
        if (s->closed) {
            // Removal shifts the next socket into place i, so i is not advanced.
            Remove(i);
            continue;
        }
        if (s->references <= 0 && !s->closing) {
            s->closeStep = 0;
            s->closing = 1;
            s->error = 0;
        }
        s->Update();
        if (s->HasError()) error_ = 1;
        if (s->closing && !s->connected && s->references <= 0) {
            Remove(i);
            continue;
        }
        ++i;
    }
}

int CNextSocketManager::IsBusy() {
    for (const Entry& e : sockets_)
        if (e.socket->connected) return 1;
    return 0;
}

void CNextSocketManager::Listen(uint16_t port) {
    for (const auto& l : listening_)
        if (l.second == port) return;
    listening_.push_back({1, port});
}

void CNextSocketManager::StopListening(uint16_t port) {
    std::erase_if(listening_, [port](const auto& l) { return l.second == port; });
}

// Waits for no peer: a listed port gives a socket that counts as connected at once. port replaces
// the one in peer as the channel to read.
INextSocket* CNextSocketManager::Accept(uint16_t port, const PeerAddress& peer) {
    const bool listed = std::any_of(listening_.begin(), listening_.end(), [port](const auto& l) { return l.second == port; });
    if (!listed) {
        error_ = 1;
        return nullptr;
    }
    CNextSocket* s = CreateSocket(1, kStream);
    s->connected = 1;
    s->address = peer;
    s->address.port = port;
    sockets_.push_back({1, port, s});
    return s;
}

INextSocket* CNextSocketManager::Connect(const PeerAddress& peer) {
    const int32_t handle = CreateStreamHandle();
    if (handle == -1) return nullptr;
    CNextSocket* s = CreateSocket(handle, kStream);
    s->connected = 0;
    s->address.port = peer.port;
    // Entered before Connect, so that on a failure the manager already owns the socket and the
    // Release lets its next Update delete it.
    sockets_.push_back({handle, peer.port, s});
    if (!s->Connect(peer)) {
        s->Release();
        return nullptr;
    }
    return s;
}

INextSocket* CNextSocketManager::Open(bool bind, uint16_t port) {
    const int32_t handle = CreateDatagramHandle(bind, port);
    if (handle == -1) {
        error_ = 1;
        return nullptr;
    }
    CNextSocket* s = CreateSocket(handle, kDatagram);
    s->connected = 1;
    s->address.port = port;
    sockets_.push_back({handle, port, s});
    return s;
}

// Only marks the sockets: Update must still run to finish and delete them. References are dropped
// even if holders remain, so their pointers must not be used afterwards.
void CNextSocketManager::CloseAll() {
    for (Entry& e : sockets_) {
        e.socket->DropReferences();
        if (!e.socket->closing) {
            e.socket->closing = 1;
            e.socket->closeStep = 0;
            e.socket->error = 0;
        }
    }
}

void CNextSocketManager::StopListeningAll() { listening_.clear(); }

CNextSocket* SteamSocketManager::CreateSocket(int32_t handle, int32_t kind) {
    return new SteamSocket(store_, handle, kind);
}

std::unique_ptr<CNextSocketManager> CreateSteamSocketManager(ps::StoreBackend* store) {
    return std::make_unique<SteamSocketManager>(store);
}

}  // namespace kdcs::net
