/*
 * Stands in for a poor network in front of another store backend, with seeded draws. Unreliable
 * sends may be altered, dropped or doubled, then join the reliable ones in one queue sorted by due
 * time. Pump moves the due front of that queue to the inner store, driven by RunCallbacks and by
 * unreliable sends that are not dropped. Closing a channel or shutting down hands over held
 * packets first, while the inner store is still up.
 */
#include "tools/netplay/FaultyStore.h"

#include <algorithm>

namespace netplay {

namespace ps = plat::store;

// The added 1 makes seed 0 start from state 1, since a zero state would keep the xorshift in Roll
// at zero for good.
FaultyStore::FaultyStore(ps::StoreBackend* inner, const Faults& faults)
    : inner_(inner), faults_(faults), state_(faults.seed * 0x9E3779B97F4A7C15ull + 1) {}

void FaultyStore::RunCallbacks() {
    Pump();
    inner_->RunCallbacks();
}

// Scales the top 53 bits by 2^-53, so the result is at least 0 and below 1: a loss of 0 drops
// nothing and a loss of 1 drops every unreliable packet.
double FaultyStore::Roll() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ >> 11) * (1.0 / 9007199254740992.0);
}

FaultyStore::Clock::duration FaultyStore::Delay() {
    double ms = faults_.delayMs;
    // Spreads to both sides of the delay: 50 ms with jitter 20 and a roll of 0.25 gives 40 ms.
    if (faults_.jitterMs) ms += (Roll() * 2.0 - 1.0) * faults_.jitterMs;
    return std::chrono::microseconds(static_cast<int64_t>(std::max(0.0, ms) * 1000.0));
}

void FaultyStore::Later(ps::UserId to, const uint8_t* data, uint32_t size, ps::P2PSend type, int32_t channel,
                        Clock::time_point due) {
    // Copies the bytes, as the caller's buffer may be gone or changed by the due time.
    Pending p{due, to, channel, type, std::vector<uint8_t>(data, data + size)};
    // Kept sorted by due time; equal times keep their order.
    auto at = std::upper_bound(pending_.begin(), pending_.end(), due,
                               [](Clock::time_point t, const Pending& q) { return t < q.due; });
    pending_.insert(at, std::move(p));
}

void FaultyStore::AddEvil(ps::UserId to, const uint8_t* data, uint32_t size, int32_t channel) {
    const auto now = Clock::now();
    const auto send = [&](std::vector<uint8_t> v) {
        ++counters_.evil;
        Later(to, v.data(), static_cast<uint32_t>(v.size()), ps::P2PSend::kUnreliable, channel, now + Delay());
    };
    // The id is read low byte first; a packet too short to hold it counts as id 0.
    const uint16_t id = size >= 4 ? static_cast<uint16_t>(data[2] | (data[3] << 8)) : 0;
    if (id == 9 && size >= 16) {
        std::vector<uint8_t> v(data, data + size);
        v[8] = 0;  // n 0 with the words still there
        send(v);
        v[8] = 255;
        send(v);
        v.assign(data, data + size);
        v[0] = static_cast<uint8_t>(size - 4);  // length field off by four
        send(v);
        v.assign(data, data + size);
        v[4] = 0x00, v[5] = 0xCA, v[6] = 0x9A, v[7] = 0x3B;  // first frame 10^9
        send(v);
    }
    // Short datagrams and identifiers no state takes, about 1000 a second
    // at 120 frames a second (one burst per packet sent).
    for (uint32_t n = 1; n <= 3; ++n) send(std::vector<uint8_t>(n, static_cast<uint8_t>(n)));
    // The second value runs from 13 to 24 with the send count: 5 packets sent gives 18.
    for (uint16_t bad : {uint16_t{0}, uint16_t(13 + counters_.sent % 12), uint16_t{24}, uint16_t{65535}})
        send({4, 0, static_cast<uint8_t>(bad), static_cast<uint8_t>(bad >> 8)});
}

bool FaultyStore::SendP2PPacket(ps::UserId remote, const void* data, uint32_t size, ps::P2PSend type,
                                int32_t channel) {
    ps::INetworking* net = inner_->Networking();
    if (!net || size == 0 || size > ps::kMaxP2PPacket) return false;
    ++counters_.sent;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const auto now = Clock::now();
    const bool reliable = type == ps::P2PSend::kReliable || type == ps::P2PSend::kReliableWithBuffering;
    if (reliable) {
        // Late but whole and in order.
        lastReliable_ = std::max(lastReliable_, now + std::chrono::milliseconds(faults_.delayMs));
        // No draw is taken here, and these due times never step back, so reliable packets queue in
        // send order.
        Later(remote, bytes, size, type, channel, lastReliable_);
        return true;
    }
    if (faults_.evil && channel == 10000) AddEvil(remote, bytes, size, channel);
    std::vector<uint8_t> bad;
    if (faults_.evilSetup && channel == 10000 && size >= 16) {
        const uint16_t id = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
        // Both packet kinds share this count, so altering one kind also moves the other on to its
        // next case.
        const uint64_t turn = counters_.badSetups;
        if (id == 5 && size == 20) {
            bad.assign(bytes, bytes + size);
            const auto put = [&](size_t at, uint32_t v) {
                for (int i = 0; i < 4; ++i) bad[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
            };
            switch (turn % 4) {
                case 0: put(12, 0); break;     // D 0
                case 1: put(12, 1000); break;  // D 1000
                case 2: put(16, 500); break;   // B 500
                default: bad[4] = 200; break;  // stage 200
            }
        } else if (id == 3 && size == 16) {
            bad.assign(bytes, bytes + size);
            switch (turn % 4) {
                case 0: bad[5] = 200; break;   // character
                case 1: bad[4] = 7; break;     // side
                case 2: bad[6] = 9; break;     // colour
                default: bad[8] = 40; break;   // key-map entry
            }
        }
        if (!bad.empty()) {
            ++counters_.badSetups;
            bytes = bad.data();
        }
    }
    if (Roll() < faults_.loss) {
        ++counters_.lost;
        // Reports success, so the sender can't tell a drop from a slow packet.
        return true;
    }
    Later(remote, bytes, size, type, channel, now + Delay());
    if (Roll() < faults_.duplication) {
        ++counters_.duplicated;
        // Draws its own delay, so with jitter the copy can overtake the first.
        Later(remote, bytes, size, type, channel, now + Delay());
    }
    Pump();
    return true;
}

void FaultyStore::HandOver(const Pending& p) {
    if (ps::INetworking* net = inner_->Networking())
        net->SendP2PPacket(p.to, p.data.data(), static_cast<uint32_t>(p.data.size()), p.type, p.channel);
}

void FaultyStore::Pump() {
    const auto now = Clock::now();
    // The front is the earliest, so the first packet not yet due ends the loop.
    while (!pending_.empty() && pending_.front().due <= now) {
        Pending p = std::move(pending_.front());
        pending_.pop_front();
        HandOver(p);
    }
}

bool FaultyStore::CloseP2PChannelWithUser(ps::UserId remote, int32_t channel) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->to != remote || it->channel != channel) {
            ++it;
            continue;
        }
        ++counters_.early;
        HandOver(*it);
        it = pending_.erase(it);
    }
    ps::INetworking* net = inner_->Networking();
    return net && net->CloseP2PChannelWithUser(remote, channel);
}

void FaultyStore::Shutdown() {
    // Ignores due times and must run before the inner shutdown, because HandOver sends through the
    // inner store.
    for (const Pending& p : pending_) HandOver(p);
    pending_.clear();
    inner_->Shutdown();
}

}  // namespace netplay
