// libFuzzer harness for sealed peer datagrams and the header inside the seal:
// the header reader, the opener under a fixed key (its output never past the
// payload's room), the replay window on the counters, and the inner header
// of whatever opens. A second pass seals the input under the same key and
// must open it back whole, or refuse it once a byte is changed. A third
// passes the input to a peer tunnel as the hub would relay it, raw and
// sealed as a tunnel datagram under the peer's key, so that its checks and
// ENet behind them take the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "store/PeerTunnel.h"
#include "store/SealedDatagram.h"

namespace ps = plat::store;

namespace {

struct QuietSink final : ps::PeerTunnel::Sink {
    void Relay(ps::UserId, std::vector<uint8_t> sealed) override {
        if (sealed.size() < ps::kSealOverhead) __builtin_trap();  // only whole sealed datagrams leave
    }
    bool Backlogged(ps::UserId) override { return false; }
    void Received(ps::UserId, const uint8_t* data, size_t size) override {
        ps::InnerHeader inner;
        ps::ReadInnerHeader(data, size, &inner);
    }
    void Lost(ps::UserId) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ps::SessionKey key = [] {
        ps::SessionKey k{};
        for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i * 7 + 1);
        return k;
    }();
    static ps::ReplayWindow window;

    ps::SealHeader h;
    if (ps::ReadSealHeader(data, size, &h)) {
        window.Fresh(h.counter);
        std::vector<uint8_t> out(size - ps::kSealOverhead);
        const long n = ps::OpenDatagram(data, size, key, out.data(), out.size());
        if (n > static_cast<long>(out.size())) __builtin_trap();
        if (n >= 0) {
            window.Accept(h.counter);
            ps::InnerHeader inner;
            ps::ReadInnerHeader(out.data(), static_cast<size_t>(n), &inner);
        }
    }
    ps::InnerHeader inner;
    ps::ReadInnerHeader(data, size, &inner);

    // Round trip: the input sealed under the key, one byte of the result
    // changed where the input's first two bytes say (or none), then opened
    // and taken through the replay window: whole and equal, or refused.
    if (size > 8 && size < 4096) {
        ps::SealHeader s;
        std::memcpy(&s.counter, data, 8);
        s.sender = 1, s.receiver = 2, s.kind = data[0];
        std::vector<uint8_t> sealed(size + ps::kSealOverhead);
        const size_t n = ps::SealDatagram(s, key, data, size, sealed.data(), sealed.size());
        if (n != sealed.size()) __builtin_trap();
        const size_t at = (size_t{data[0]} << 8 | data[1]) % (n + 1);
        if (at < n) sealed[at] ^= static_cast<uint8_t>(data[2] | 1);
        std::vector<uint8_t> back(size);
        const long opened = ps::OpenDatagram(sealed.data(), n, key, back.data(), back.size());
        if (at < n && opened >= 0) __builtin_trap();  // a changed byte got through
        if (at == n && (opened != static_cast<long>(size) || std::memcmp(back.data(), data, size) != 0))
            __builtin_trap();
        ps::SealHeader h;
        if (opened >= 0 && ps::ReadSealHeader(sealed.data(), n, &h)) {
            window.Accept(h.counter);
            if (window.Fresh(h.counter)) __builtin_trap();  // taken once only
            ps::InnerHeader inner;
            ps::ReadInnerHeader(back.data(), size, &inner);
        }
    }
    // The tunnel of user 1, its peer user 2 known under the key.
    static QuietSink sink;
    static ps::PeerTunnel* tunnel = [&] {
        auto* t = new ps::PeerTunnel(sink, {}, true);
        t->Open(0);
        t->SetSelf(1);
        ps::SessionKeys keys;
        keys.receive = keys.send = key;
        t->AddPeer(2, keys, 0, 0, 0);
        return t;
    }();
    static uint64_t now = 0, counter = 1;
    now += 10;
    tunnel->FromRelay(2, data, size, now);
    if (size < 4096) {
        ps::SealHeader s;
        s.kind = ps::kKindTunnel, s.sender = 2, s.receiver = 1, s.counter = counter++;
        std::vector<uint8_t> sealed(size + ps::kSealOverhead);
        const size_t n = ps::SealDatagram(s, key, data, size, sealed.data(), sealed.size());
        tunnel->FromRelay(2, sealed.data(), n, now);
    }
    tunnel->Pump(now);
    return 0;
}
