// libFuzzer harness for the versus session's packet handling: datagrams from
// the peer or a stranger reach a character-select or versus session, host
// or client, while it connects, sets up or runs in lock-step. Nothing may
// crash, and the queues stay within their caps.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/online/OnlinePair.h"

using namespace onlinetest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const NetSessionKind kind = (mode & 1) ? NetSessionKind::kVersus : NetSessionKind::kCharaSelect;
    const bool toHost = (mode & 2) != 0;
    const int phase = (mode >> 2) & 3;
    Pair p;
    ps::StoreBackend* eve = p.net.AddUser("eve");
    p.Start(kind, (mode >> 4) * 25u);
    if (phase >= 1)
        for (int k = 0; k < 200 && !(p.H().IsConnected() && p.C().IsConnected()); ++k) p.Frame();
    if (phase >= 2) p.Synchronise(400);
    if (phase >= 3) p.RunExchanged(20, 400);
    const ps::UserId target = toHost ? p.hostId : p.clientId;
    size_t at = 1;
    while (at + 3 <= size) {
        const bool stranger = data[at] & 1;
        const size_t n = std::min<size_t>(static_cast<size_t>(data[at + 1] | (data[at + 2] << 8)) % 2100, size - at - 3);
        at += 3;
        if (n >= 1 && n <= ps::kMaxP2PPacket) {
            ps::StoreBackend* from = stranger ? eve : (toHost ? p.b : p.a);
            from->Networking()->SendP2PPacket(target, data + at, static_cast<uint32_t>(n), ps::P2PSend::kUnreliable,
                                              10000);
        }
        at += n;
        p.Frame();
    }
    for (int k = 0; k < 5; ++k) p.Frame();
    for (kn::GameNetwork* s : {&p.H(), &p.C()}) {
        if (s->Queue().size() > kn::GameNetwork::kMaxQueued) std::abort();
        if (s->BatchSize() && s->InputsQueue().size() > 200 / s->BatchSize() + 2) std::abort();
        if (s->BatchSize() > 20 || s->InputDelay() > 30) std::abort();
    }
    return 0;
}
