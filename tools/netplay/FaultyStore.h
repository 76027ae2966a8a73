// A store backend in front of another whose peer sends are lost, doubled,
// delayed and reordered on purpose (seeded, one draw per packet in send
// order), and which can add hostile packets of its own. Reliable sends are
// never lost and keep their order. Pump once a frame hands over what is due.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "store/Store.h"

namespace netplay {

struct Faults {
    double loss = 0, duplication = 0;  // 0..1, unreliable sends only
    uint32_t delayMs = 0, jitterMs = 0;
    uint64_t seed = 1;
    bool evil = false;  // mutate and add what is sent on the session port
    // Send the session's set-up out of its bounds, in turn: SETUP with D 0,
    // D 1000, B 500 or stage 200; VS player info with character 200, side
    // 7, colour 9 or a key-map entry 40. The peer must fail cleanly.
    bool evilSetup = false;
};

struct FaultCounters {
    uint64_t sent = 0, lost = 0, duplicated = 0, evil = 0, early = 0, badSetups = 0;
    uint64_t foreignReads = 0;  // packets the game read from users other than its peer
};

class FaultyStore final : public plat::store::StoreBackend, public plat::store::INetworking {
public:
    FaultyStore(plat::store::StoreBackend* inner, const Faults& faults);

    bool Start() override { return inner_->Start(); }
    bool HasInterface() const override { return inner_->HasInterface(); }
    void RunCallbacks() override;
    void Shutdown() override;
    const char* Name() const override { return "faulty"; }
    plat::store::INetworking* Networking() override { return inner_->Networking() ? this : nullptr; }
    plat::store::IMatchmaking* Matchmaking() override { return inner_->Matchmaking(); }
    plat::store::IFriends* Friends() override { return inner_->Friends(); }
    plat::store::IUser* User() override { return inner_->User(); }
    plat::store::IUserStats* UserStats() override { return inner_->UserStats(); }

    bool SendP2PPacket(plat::store::UserId remote, const void* data, uint32_t size, plat::store::P2PSend type,
                       int32_t channel) override;
    bool IsP2PPacketAvailable(uint32_t* size, int32_t channel) override {
        return inner_->Networking()->IsP2PPacketAvailable(size, channel);
    }
    bool ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* size, plat::store::UserId* remote,
                       int32_t channel) override {
        plat::store::UserId from = 0;
        const bool got = inner_->Networking()->ReadP2PPacket(dest, capacity, size, &from, channel);
        if (got && peer_ != 0 && from != peer_) ++counters_.foreignReads;
        if (remote) *remote = from;
        return got;
    }
    bool AcceptP2PSessionWithUser(plat::store::UserId remote) override {
        return inner_->Networking()->AcceptP2PSessionWithUser(remote);
    }
    // What was sent on the channel before it closes is already on its way
    // with the old incarnation, so the far side can tell it from the next
    // session's packets.
    bool CloseP2PChannelWithUser(plat::store::UserId remote, int32_t channel) override;

    // Hands over what is due.
    void Pump();
    const FaultCounters& Counters() const { return counters_; }
    // The one user the game plays; what others send is counted as it is read.
    void SetPeer(plat::store::UserId peer) { peer_ = peer; }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        plat::store::UserId to;
        int32_t channel;
        plat::store::P2PSend type;
        std::vector<uint8_t> data;
    };
    double Roll();
    Clock::duration Delay();
    void Later(plat::store::UserId to, const uint8_t* data, uint32_t size, plat::store::P2PSend type,
               int32_t channel, Clock::time_point due);
    void HandOver(const Pending& p);
    void AddEvil(plat::store::UserId to, const uint8_t* data, uint32_t size, int32_t channel);

    plat::store::StoreBackend* inner_;
    Faults faults_;
    uint64_t state_;
    std::deque<Pending> pending_;
    Clock::time_point lastReliable_{};
    FaultCounters counters_;
    plat::store::UserId peer_ = 0;
};

}  // namespace netplay
