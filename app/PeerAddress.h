// A peer of online play: a port, an IPv4 address (the socket transport only)
// and a 64-bit store user id (the store's peer channels only).
#pragma once

#include <cstdint>

namespace kdcs::net {

struct PeerAddress {
    uint16_t port = 0;
    uint32_t ipv4 = 0;
    uint64_t user = 0;
};

// Two addresses name the same peer when their user ids are equal; an address
// of user 0 names nobody (as a filter, anybody).
inline bool IsSamePeer(const PeerAddress& a, const PeerAddress& b) { return a.user == b.user; }

}  // namespace kdcs::net
