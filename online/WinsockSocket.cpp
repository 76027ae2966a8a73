/*
 * Carries the socket layer's calls to the system's sockets, with a handle of -1 meaning there is
 * no socket to use. Transfers return a byte count, and 0 covers both nothing moved and a failure,
 * so callers tell them apart by the error and reset flags. A stream must pass through Connect, and
 * PollConnect if that is still pending, before it can send, while a datagram socket can send at
 * once. A stream can be shut down in steps, so that the peer's last data is read before the handle
 * goes.
 */
#include "online/WinsockSocket.h"

#include "platform/net.h"

namespace kdcs::net {

WinsockSocket::~WinsockSocket() {
    if (handle != -1) plat::net::Close(handle);
}

uint32_t WinsockSocket::SendTo(const void* data, uint32_t length, const PeerAddress& to) {
    if (handle == -1 || !IsWritable()) return 0;
    const int32_t n = plat::net::SendTo(handle, data, length, to.ipv4, to.port);
    if (n < 0) {
        error = 1;
        return 0;
    }
    // A datagram that went out clears an earlier reset; the stream calls leave that flag set.
    reset = 0;
    return static_cast<uint32_t>(n);
}

uint32_t WinsockSocket::RecvFrom(void* buffer, uint32_t size, PeerAddress* from) {
    if (handle == -1 || GetReadSize() == 0) return 0;
    uint32_t address = 0;
    uint16_t port = 0;
    bool wasReset = false;
    const int32_t n = plat::net::RecvFrom(handle, buffer, size, &address, &port, &wasReset);
    if (n < 0) {
        // Only a reset is recorded here. Other failures just give 0, whereas Recv marks them in
        // error.
        if (wasReset) reset = 1;
        return 0;
    }
    if (from) {
        from->ipv4 = address;
        from->port = port;
        from->user = 0;
    }
    reset = 0;
    return static_cast<uint32_t>(n);
}

uint32_t WinsockSocket::Send(const void* data, uint32_t length) {
    if (handle == -1 || !IsWritable()) return 0;
    const int32_t n = plat::net::Send(handle, data, length);
    if (n < 0) {
        error = 1;
        return 0;
    }
    return static_cast<uint32_t>(n);
}

uint32_t WinsockSocket::Recv(void* buffer, uint32_t size) {
    if (handle == -1 || !IsReadable()) return 0;
    bool wasReset = false;
    const int32_t n = plat::net::Recv(handle, buffer, size, &wasReset);
    if (n < 0) {
        (wasReset ? reset : error) = 1;
        return 0;
    }
    return static_cast<uint32_t>(n);
}

int WinsockSocket::IsWritable() {
    if (handle == -1) return 0;
    // Datagrams have no connection to wait for; a stream must be connected before the system is
    // asked.
    if (kind == kDatagram) return 1;
    if (!connected) return 0;
    bool failed = false;
    return plat::net::IsWritable(handle, &failed) ? 1 : 0;
}

// A stream whose peer has closed can be readable with no bytes waiting, so the byte count is
// checked too.
int WinsockSocket::IsReadable() { return handle != -1 && plat::net::IsReadable(handle) && GetReadSize() > 0; }

uint32_t WinsockSocket::GetReadSize() { return handle == -1 ? 0 : plat::net::ReadableBytes(handle); }

void WinsockSocket::Close() {
    if (closed) return;
    if (handle != -1) {
        if (kind == kStream) plat::net::ShutdownSend(handle);
        plat::net::Close(handle);
    }
    CNextSocket::Close();
}

int WinsockSocket::Connect(const PeerAddress& peer) {
    if (handle == -1) return 0;
    // Negative is a refusal, positive an immediate connection, and 0 an attempt still under way,
    // which also returns 1 and is finished by PollConnect.
    const int r = plat::net::ConnectTcp(handle, peer.ipv4, peer.port);
    if (r < 0) return 0;
    if (r > 0) connected = 1;
    SetAddress(peer);
    return 1;
}

void WinsockSocket::PollConnect(const PeerAddress& peer) {
    bool failed = false;
    if (plat::net::IsWritable(handle, &failed)) {
        connected = 1;
        return;
    }
    // A failed attempt is started again at once; reset is set only when the new one cannot start.
    // Neither writable nor failed means keep polling.
    if (failed && !Connect(peer)) reset = 1;
}

// Needs a call per step: closeStep goes from 0 to 1 once sending is shut, then to 2 when the
// handle is closed. A failed shutdown goes from 0 straight to 2.
void WinsockSocket::CloseStep() {
    const auto closeNow = [this] {
        plat::net::Close(handle);
        handle = -1;
        connected = 0;
    };
    if (kind == kDatagram) {
        closeNow();
        return;
    }
    if (closeStep == 0) {
        closeStep = plat::net::ShutdownSend(handle) ? 1 : 2;
        if (closeStep == 2) closeNow();
        return;
    }
    // Late data is read and thrown away, at most 512 bytes a call. End of stream or an error falls
    // through to the close.
    uint8_t drain[512];
    bool wasReset = false;
    const int32_t n = plat::net::Recv(handle, drain, sizeof drain, &wasReset);
    if (n > 0) return;  // the peer still talks
    if (n == 0 && !plat::net::IsReadable(handle)) return;  // would block: wait
    closeStep = 2;
    closeNow();
}

int32_t WinsockSocketManager::CreateStreamHandle() { return plat::net::OpenTcp(); }

int32_t WinsockSocketManager::CreateDatagramHandle(bool bind, uint16_t port) { return plat::net::OpenUdp(bind, port); }

std::unique_ptr<CNextSocketManager> CreateWinsockSocketManager() { return std::make_unique<WinsockSocketManager>(); }

}  // namespace kdcs::net
