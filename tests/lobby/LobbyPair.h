// Players of online matching on the store's memory backend, each with its
// own records, voice and matching network, run frame by frame with the
// packets in flight moved by a policy.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/ModeInfo.h"
#include "app/NetInfo.h"
#include "engine/NextSound.h"
#include "online/SteamMatchingNetwork.h"
#include "online/SteamVoice.h"
#include "store/MemoryStore.h"

namespace lobbytest {

namespace ps = plat::store;
namespace km = kdcs::match;

struct Player {
    Player(ps::MemoryNetwork& net, const std::string& name, uint32_t frameRate = 60) {
        store = net.AddUser(name);
        id = net.IdOf(name);
        scope = ps::MemoryNetwork::ScopeOf(store);
        sound.InitOffline(44100, 16, 2);
        voice = std::make_unique<kdcs::net::SteamVoice>(store, &sound);
        mode.menuDevice = 0;
        mode.language = 1;
        km::MatchEnv env;
        env.store = store;
        env.scope = scope;
        env.frameRate = frameRate;
        env.netInfo = &info;
        env.voice = voice.get();
        env.modeInfo = &mode;
        m = std::make_unique<km::SteamMatchingNetwork>(env);
    }
    ~Player() {
        m.reset();
        voice.reset();
    }

    ps::StoreBackend* store = nullptr;
    ps::UserId id = 0;
    ps::Scope scope = 0;
    CNextSound sound;
    kdcs::net::KDCSNetInfo info;
    kdcs::KDCSInfo mode;
    std::unique_ptr<kdcs::net::SteamVoice> voice;
    std::unique_ptr<km::SteamMatchingNetwork> m;
};

inline kdcs::SteamLobbySettings Settings(int32_t kind, int32_t rounds = 2, int32_t timer = 2, int32_t voice = 2,
                                         int32_t system = 1) {
    kdcs::SteamLobbySettings s;
    s.matchKind = kind;
    s.rounds = rounds;
    s.timer = timer;
    s.voiceChat = voice;
    s.system = system;
    return s;
}

struct World {
    Player& Add(const std::string& name, uint32_t frameRate = 60) {
        players.push_back(std::make_unique<Player>(net, name, frameRate));
        return *players.back();
    }

    // One frame of every player, then what is in flight moves.
    void Frame() {
        for (auto& p : players) p->store->RunCallbacks();
        for (auto& p : players) p->m->Update();
        if (tap)
            for (size_t i = 0; i < net.InFlight(); ++i) tap(net.At(i));
        if (policy)
            policy(net);
        else
            net.DeliverAll();
        ++frames;
    }
    // Frames until done() holds; false after the bound.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int k = 0; k < maxFrames; ++k) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    ps::MemoryNetwork net;
    std::vector<std::unique_ptr<Player>> players;
    std::function<void(const ps::MemoryNetwork::Flight&)> tap;
    std::function<void(ps::MemoryNetwork&)> policy;
    int frames = 0;
};

inline uint16_t FlightId(const ps::MemoryNetwork::Flight& f) {
    return f.data.size() >= 4 ? static_cast<uint16_t>(f.data[2] | (f.data[3] << 8)) : 0;
}

// Host and joiner brought to the point where the host waits and the joiner
// has the host's lobby listed.
inline bool HostAndFind(World& w, Player& host, Player& joiner, const kdcs::SteamLobbySettings& hostSettings) {
    host.m->StartMatching();
    joiner.m->StartMatching();
    if (!w.RunUntil([&] { return host.m->GetStartStatus() == 2 && joiner.m->GetStartStatus() == 2; })) return false;
    host.m->CreateLobby(&hostSettings);
    if (!w.RunUntil([&] { return host.m->GetCreateStatus() == 2; })) return false;
    host.m->WaitForJoiner();
    kdcs::SteamLobbySettings query = Settings(hostSettings.matchKind, 0, 0, 0, 0);
    joiner.m->SearchLobbies(&query);
    return w.RunUntil([&] { return joiner.m->GetSearchStatus() >= 2; });
}

}  // namespace lobbytest
