// The socket transport of the socket layer: the same interfaces over
// non-blocking UDP and TCP sockets of the system. Nothing in the game makes
// it; a port here is the UDP or TCP port.
#pragma once

#include <memory>

#include "online/NetSocket.h"

namespace kdcs::net {

class WinsockSocket final : public CNextSocket {
public:
    WinsockSocket(int32_t handle, int32_t kind) : CNextSocket(handle, kind) {}
    ~WinsockSocket() override;

    uint32_t SendTo(const void* data, uint32_t length, const PeerAddress& to) override;
    uint32_t RecvFrom(void* buffer, uint32_t size, PeerAddress* from) override;
    uint32_t Send(const void* data, uint32_t length) override;
    uint32_t Recv(void* buffer, uint32_t size) override;
    int IsWritable() override;
    int IsReadable() override;
    uint32_t GetReadSize() override;
    void Close() override;
    int Connect(const PeerAddress& peer) override;
    void PollConnect(const PeerAddress& peer) override;
    void CloseStep() override;
};

class WinsockSocketManager final : public CNextSocketManager {
protected:
    CNextSocket* CreateSocket(int32_t handle, int32_t kind) override { return new WinsockSocket(handle, kind); }
    int32_t CreateStreamHandle() override;
    int32_t CreateDatagramHandle(bool bind, uint16_t port) override;
};

std::unique_ptr<CNextSocketManager> CreateWinsockSocketManager();

}  // namespace kdcs::net
