// A store held in one process for tests: several users, each a backend with
// its own callback scope, one world between them, and packets that move only
// when the test says so. No thread and no clock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "store/Store.h"
#include "store/StoreWorld.h"

namespace plat::store {

class MemoryUser;

class MemoryNetwork final : public IWorldSink {
public:
    struct Flight {
        UserId from = 0, to = 0;
        int32_t channel = 0;
        bool reliable = false;
        uint32_t incarnation = 0;
        std::vector<uint8_t> data;
    };

    MemoryNetwork();
    ~MemoryNetwork() override;

    // A new user (or the one of that name); the network owns it. Its scope
    // is current while it runs its callbacks; make it current before
    // registering that user's handlers.
    StoreBackend* AddUser(const std::string& name);
    StoreBackend* Find(UserId user);
    UserId IdOf(const std::string& name) const { return world_.FindUser(name); }
    StoreWorld& World() { return world_; }
    // The callback scope of one of the network's users (0 for any other backend).
    static Scope ScopeOf(StoreBackend* user);

    // Sent packets not yet delivered, in send order.
    size_t InFlight() const { return flights_.size(); }
    const Flight& At(size_t i) const { return flights_[i]; }
    void Deliver(size_t i);
    void DeliverAll();
    void Drop(size_t i);
    void Duplicate(size_t i);  // a second copy right behind it
    void Swap(size_t i, size_t j);
    // The pair's channels fail: each side hears 1203 naming the other.
    void Fail(UserId a, UserId b);
    // The user's process is gone: it leaves its lobbies, and everyone it
    // exchanged packets with hears 1203 naming it.
    void DropUser(UserId user);
    // Call results of the user answer with the I/O-failure flag.
    void FailCalls(UserId user, bool fail);
    // Mono 16-bit samples at 12000 Hz the user's recording picks up next.
    void Capture(UserId user, const int16_t* samples, size_t count);
    // Overlay requests a user made ("LobbyInvite" with a lobby, "steamid" with a user).
    const std::vector<std::pair<std::string, uint64_t>>& Overlays(UserId user);

    // The sink of the world: reports go to the user's scope.
    void ChatUpdate(UserId to, const LobbyChatUpdate& u) override;
    void DataUpdate(UserId to, const LobbyDataUpdate& u) override;

    // From the users.
    void Send(Flight flight) { flights_.push_back(std::move(flight)); }
    void Touch(UserId a, UserId b);

private:
    MemoryUser* FindUser(UserId user);

    StoreWorld world_;
    std::vector<std::unique_ptr<MemoryUser>> users_;
    std::deque<Flight> flights_;
    std::vector<std::pair<UserId, UserId>> touched_;
    Scope nextScope_ = 1000;
};

}  // namespace plat::store
