// Non-blocking UDP and TCP sockets on the system's socket layer, for the
// socket transport of online play. Every call returns at once: a call that
// would block transfers nothing. Handles are -1 when none could be made.
#pragma once

#include <cstdint>

namespace plat::net {

// Addresses and ports in host order.
constexpr uint32_t kLoopback = 0x7F000001u;

int32_t OpenUdp(bool bind, uint16_t port);
int32_t OpenTcp();
// Linger off after 0 seconds, bound to any address at the port, listening.
int32_t PrepareListen(int32_t handle, uint16_t port);
// The next pending connection (-1 when none), with its address and port.
int32_t AcceptTcp(int32_t handle, uint32_t* address, uint16_t* port);
// 1 connected, 0 under way, -1 failed.
int ConnectTcp(int32_t handle, uint32_t address, uint16_t port);
// Bytes sent or received; 0 when it would block; -1 on an error, with
// *reset set for a connection the peer reset.
int32_t SendTo(int32_t handle, const void* data, uint32_t size, uint32_t address, uint16_t port);
int32_t RecvFrom(int32_t handle, void* buffer, uint32_t size, uint32_t* address, uint16_t* port, bool* reset);
int32_t Send(int32_t handle, const void* data, uint32_t size);
int32_t Recv(int32_t handle, void* buffer, uint32_t size, bool* reset);
// Bytes waiting to be read (the next datagram's size for UDP).
uint32_t ReadableBytes(int32_t handle);
// Zero-timeout readiness; false on an error too.
bool IsReadable(int32_t handle);
bool IsWritable(int32_t handle, bool* failed);
bool ShutdownSend(int32_t handle);
void Close(int32_t handle);
// The port a bound socket got (for port 0).
uint16_t LocalPort(int32_t handle);

}  // namespace plat::net
