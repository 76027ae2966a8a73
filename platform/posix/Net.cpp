/*
 * Wraps IPv4 UDP and TCP sockets as integer handles, with addresses and ports in host byte order
 * on the caller's side. Every socket opened or accepted here is non-blocking, so transfers return
 * at once: the byte count, 0 when nothing can move yet, or -1 on a real error. A server goes
 * through OpenTcp, PrepareListen and AcceptTcp; a client repeats ConnectTcp, or polls IsWritable,
 * until the connection stands.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat::net {

namespace {

sockaddr_in Address(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

// Takes over fd: on failure it is closed here, and a -1 from socket or accept passes straight
// through.
int32_t NonBlocking(int fd) {
    if (fd < 0) return -1;
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Must be called before anything else can change errno. An interrupted call counts as "not yet",
// leaving the retry to the caller.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

bool Poll(int32_t handle, short events, short* revents) {
    pollfd p{handle, events, 0};
    if (poll(&p, 1, 0) < 0) return false;
    *revents = p.revents;
    return true;
}

}  // namespace

int32_t OpenUdp(bool bind, uint16_t port) {
    const int32_t fd = NonBlocking(socket(AF_INET, SOCK_DGRAM, 0));
    if (fd < 0 || !bind) return fd;
    const sockaddr_in a = Address(INADDR_ANY, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int32_t OpenTcp() { return NonBlocking(socket(AF_INET, SOCK_STREAM, 0)); }

int32_t PrepareListen(int32_t handle, uint16_t port) {
    // On with a time of 0: close drops unsent data and resets the connection instead of waiting.
    linger l{1, 0};
    setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    const int one = 1;
    // Lets a restarted server bind while old connections on the port are still timing out.
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in a = Address(INADDR_ANY, port);
    // On failure the handle stays open and remains the caller's to close.
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(handle, 4) != 0) return -1;
    return 0;
}

int32_t AcceptTcp(int32_t handle, uint32_t* address, uint16_t* port) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    const int32_t fd = NonBlocking(accept(handle, reinterpret_cast<sockaddr*>(&a), &n));
    // Covers both "no one is waiting" and real failures.
    if (fd < 0) return -1;
    *address = ntohl(a.sin_addr.s_addr);
    *port = ntohs(a.sin_port);
    return fd;
}

int ConnectTcp(int32_t handle, uint32_t address, uint16_t port) {
    const sockaddr_in a = Address(address, port);
    if (connect(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return 1;
    // Repeated calls follow one attempt: EINPROGRESS at first, EALREADY while it runs, EISCONN
    // once it stands.
    return errno == EINPROGRESS || errno == EALREADY ? 0 : (errno == EISCONN ? 1 : -1);
}

int32_t SendTo(int32_t handle, const void* data, uint32_t size, uint32_t address, uint16_t port) {
    const sockaddr_in a = Address(address, port);
    const ssize_t n = sendto(handle, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n >= 0) return static_cast<int32_t>(n);
    return WouldBlock() ? 0 : -1;
}

int32_t RecvFrom(int32_t handle, void* buffer, uint32_t size, uint32_t* address, uint16_t* port, bool* reset) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    const ssize_t got = recvfrom(handle, buffer, size, 0, reinterpret_cast<sockaddr*>(&a), &n);
    *reset = false;
    if (got >= 0) {
        *address = ntohl(a.sin_addr.s_addr);
        *port = ntohs(a.sin_port);
        return static_cast<int32_t>(got);
    }
    if (WouldBlock()) return 0;
    *reset = errno == ECONNRESET || errno == ECONNREFUSED;
    return -1;
}

int32_t Send(int32_t handle, const void* data, uint32_t size) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = send(handle, data, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int32_t>(n);
    return WouldBlock() ? 0 : -1;
}

int32_t Recv(int32_t handle, void* buffer, uint32_t size, bool* reset) {
    const ssize_t n = recv(handle, buffer, size, 0);
    *reset = false;
    // An orderly close by the peer also gives 0 here, the same as no data yet.
    if (n >= 0) return static_cast<int32_t>(n);
    if (WouldBlock()) return 0;
    *reset = errno == ECONNRESET;
    return -1;
}

uint32_t ReadableBytes(int32_t handle) {
    int n = 0;
    return ioctl(handle, FIONREAD, &n) == 0 && n > 0 ? static_cast<uint32_t>(n) : 0;
}

bool IsReadable(int32_t handle) {
    short r = 0;
    // POLLIN is raised at the end of a stream as well, when ReadableBytes gives 0.
    return Poll(handle, POLLIN, &r) && (r & POLLIN);
}

bool IsWritable(int32_t handle, bool* failed) {
    short r = 0;
    const bool ok = Poll(handle, POLLOUT, &r);
    *failed = !ok || (r & (POLLERR | POLLHUP)) != 0;
    // A refused connect can report POLLOUT together with POLLERR, so failure takes precedence.
    return ok && (r & POLLOUT) && !*failed;
}

bool ShutdownSend(int32_t handle) { return shutdown(handle, SHUT_WR) == 0; }

void Close(int32_t handle) {
    if (handle >= 0) close(handle);
}

// Tells which port the system chose after binding to port 0; 0 means failure.
uint16_t LocalPort(int32_t handle) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    return ntohs(a.sin_port);
}

}  // namespace plat::net
