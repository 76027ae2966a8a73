// The socket layer of online play: sockets made, owned, updated once a frame
// and deleted by a manager. The transport here is the store's peer channels;
// a port is a channel number.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/PeerAddress.h"
#include "store/Store.h"

namespace kdcs::net {

// Gives callers sockets to send and receive on, in layers: an interface, shared bookkeeping in
// CNextSocket, and SteamSocket, which moves the bytes; the managers are layered the same way.
// Callers get INextSocket pointers, while the manager keeps the sockets in its list and deletes
// them. Streams and datagrams differ in the store's send type, in how they become connected and in
// how they close. The manager's Update must keep being called, as closing advances there.
enum SocketKind : int32_t { kStream = 0, kDatagram = 1 };

class INextSocket {
public:
    virtual ~INextSocket() = default;
    virtual void AddRef() = 0;
    // Only counts down; the socket is closed and deleted in the manager's Update, so the pointer
    // must not be used after the last Release.
    virtual void Release() = 0;
    virtual void SetAddress(const PeerAddress& address) = 0;
    virtual uint32_t SendTo(const void* data, uint32_t length, const PeerAddress& to) = 0;
    virtual uint32_t Send(const void* data, uint32_t length) = 0;
    virtual uint32_t SendToChecked(const void* data, uint32_t length, int32_t reserved, const PeerAddress& to) = 0;
    // from: in, a filter (user 0 takes anybody); out, the sender.
    virtual uint32_t RecvFrom(void* buffer, uint32_t size, PeerAddress* from) = 0;
    virtual uint32_t Recv(void* buffer, uint32_t size) = 0;
    virtual int IsWritable() = 0;
    virtual int IsReadable() = 0;
    virtual uint32_t GetReadSize() = 0;
    virtual int IsConnected() = 0;
    virtual int IsReset() = 0;
    virtual int HasError() = 0;
    virtual void ClearError() = 0;
    virtual void DropReferences() = 0;
    // Closes at once, whatever the references, and the manager then deletes the socket; a Release
    // instead lets a stream drain first.
    virtual void Close() = 0;
    virtual void Update() = 0;
};

// The bookkeeping both transports share.
class CNextSocket : public INextSocket {
public:
    // A datagram starts connected; a stream gets there through Connect or PollConnect, or is set
    // so by the manager's Accept.
    CNextSocket(int32_t handle, int32_t kind) : handle(handle), kind(kind), connected(kind == kDatagram ? 1 : 0) {}
    void AddRef() override { ++references; }
    void Release() override { --references; }
    void SetAddress(const PeerAddress& a) override { address = a; }
    uint32_t SendTo(const void*, uint32_t, const PeerAddress&) override { return 0; }
    uint32_t Send(const void* data, uint32_t length) override { return SendTo(data, length, address); }
    uint32_t SendToChecked(const void* data, uint32_t length, int32_t, const PeerAddress& to) override {
        return IsWritable() ? SendTo(data, length, to) : 0;
    }
    uint32_t RecvFrom(void*, uint32_t, PeerAddress*) override { return 0; }
    uint32_t Recv(void* buffer, uint32_t size) override {
        PeerAddress any;
        return RecvFrom(buffer, size, &any);
    }
    // A datagram counts as writable even after its connection is lost; SteamSocket::SendTo
    // therefore tests IsConnected too.
    int IsWritable() override { return kind == kDatagram ? 1 : connected; }
    int IsReadable() override { return 0; }
    uint32_t GetReadSize() override { return 0; }
    int IsConnected() override { return connected; }
    int IsReset() override { return reset; }
    int HasError() override { return error; }
    void ClearError() override { error = 0; }
    void DropReferences() override { references = 0; }
    void Close() override;
    void Update() override;
    virtual void PollConnect(const PeerAddress&) {}
    virtual void CloseStep() { Close(); }
    // Takes the peer as connected without any exchange; a derived socket that must wait can leave
    // connected 0 for PollConnect to finish.
    virtual int Connect(const PeerAddress& peer) {
        connected = 1;
        SetAddress(peer);
        return 1;
    }

    int32_t handle;
    int32_t kind;
    int32_t connected;
    // Set by a failed send, a failed peer or a missing networking interface; cleared by the next
    // transfer that works.
    int32_t reset = 0;
    int32_t closing = 0;
    // Starts at 1 for the caller that gets the new socket, so each AddRef needs one more Release.
    int32_t references = 1;
    int32_t closeStep = 0;
    // user, when not 0, is the one peer packets are taken from; port is the channel read.
    PeerAddress address;
    int32_t error = 0;
    int32_t closed = 0;
};

// A socket on the store's peer channels. It hears the store's session
// requests (accepting the user) and connect failures (a failure of its own
// peer resets it; a stranger's failure changes nothing).
class SteamSocket final : public CNextSocket {
public:
    SteamSocket(plat::store::StoreBackend* store, int32_t handle, int32_t kind);
    ~SteamSocket() override;

    uint32_t SendTo(const void* data, uint32_t length, const PeerAddress& to) override;
    uint32_t RecvFrom(void* buffer, uint32_t size, PeerAddress* from) override;
    int IsReadable() override;
    uint32_t GetReadSize() override { return lastRead_; }
    void PollConnect(const PeerAddress&) override;
    void CloseStep() override;
    void Close() override;
    // Packets of users other than the one the socket or the read asked for.
    uint32_t StrangersDropped() const { return strangersDropped_; }

private:
    static constexpr uint32_t kMaxStrangersARead = 256;
    // Asked for at each use and possibly null, so callers test it.
    plat::store::INetworking* Net() const { return store_ ? store_->Networking() : nullptr; }
    void CloseChannel();

    plat::store::StoreBackend* store_;
    // Holds one store packet; the unread bytes run from readPos_ to buffered_, and the two being
    // equal means none are left.
    std::array<uint8_t, 2048> buffer_{};
    uint32_t buffered_ = 0, lastRead_ = 0, readPos_ = 0, strangersDropped_ = 0;
    std::unique_ptr<plat::store::StoreCallback<plat::store::P2PSessionRequest>> onRequest_;
    std::unique_ptr<plat::store::StoreCallback<plat::store::P2PSessionConnectFail>> onFail_;
};

class INextSocketManager {
public:
    virtual ~INextSocketManager() = default;
    virtual int Initialize() = 0;
    virtual void Update() = 0;
    virtual int IsBusy() = 0;
    virtual void Listen(uint16_t port) = 0;
    virtual void StopListening(uint16_t port) = 0;
    virtual INextSocket* Accept(uint16_t port, const PeerAddress& peer) = 0;
    virtual INextSocket* Connect(const PeerAddress& peer) = 0;
    virtual INextSocket* Open(bool bind, uint16_t port) = 0;
    virtual void CloseAll() = 0;
    virtual void StopListeningAll() = 0;
    virtual int HasError() = 0;
    virtual void ClearError() = 0;
};

class CNextSocketManager : public INextSocketManager {
public:
    ~CNextSocketManager() override;
    int Initialize() override {
        error_ = 0;
        return 1;
    }
    void Update() override;
    int IsBusy() override;
    void Listen(uint16_t port) override;
    void StopListening(uint16_t port) override;
    INextSocket* Accept(uint16_t port, const PeerAddress& peer) override;
    INextSocket* Connect(const PeerAddress& peer) override;
    INextSocket* Open(bool bind, uint16_t port) override;
    void CloseAll() override;
    void StopListeningAll() override;
    int HasError() override { return error_; }
    void ClearError() override { error_ = 0; }

    size_t SocketCount() const { return sockets_.size(); }

protected:
    virtual CNextSocket* CreateSocket(int32_t handle, int32_t kind) = 0;
    // -1 stands for failure, so a manager that overrides neither of these gets no socket from
    // Connect or Open.
    virtual int32_t CreateStreamHandle() { return -1; }
    virtual int32_t CreateDatagramHandle(bool, uint16_t) { return -1; }

private:
    struct Entry {
        int32_t handle;
        uint16_t port;
        CNextSocket* socket;
    };
    void Remove(size_t i);

    std::vector<std::pair<int32_t, uint16_t>> listening_;
    std::vector<Entry> sockets_;
    // Gathers the errors of sockets and of refused calls, and stays set until ClearError or
    // Initialize, even after the failing socket is gone.
    int32_t error_ = 0;
};

// Sockets over the store's peer channels of one store backend (null: none,
// so every send and receive transfers nothing).
class SteamSocketManager final : public CNextSocketManager {
public:
    explicit SteamSocketManager(plat::store::StoreBackend* store) : store_(store) {}

protected:
    CNextSocket* CreateSocket(int32_t handle, int32_t kind) override;
    // Each socket made here gets 1, so a handle tells open from closed but not one socket from
    // another.
    int32_t CreateStreamHandle() override { return 1; }
    int32_t CreateDatagramHandle(bool, uint16_t) override { return 1; }

private:
    // Not owned; it must outlive the sockets, which keep the same pointer.
    plat::store::StoreBackend* store_;
};

std::unique_ptr<CNextSocketManager> CreateSteamSocketManager(plat::store::StoreBackend* store);

}  // namespace kdcs::net
