// The store's hub: one thread polling a TCP socket for its clients and a
// Unix socket for its admin, running the world and keeping users,
// statistics, achievements and boards in an SQLite file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace plat::store {

struct HubOptions {
    std::string listen = "127.0.0.1";
    uint16_t port = 28900;  // 0: any free port
    std::string database;   // empty: nothing kept
    std::string admin;      // path of the admin socket; empty: none
    std::string keyFile;    // the hub's signing key; empty: next to the database, or one for this run
    int maxSeconds = 0;     // 0: no limit
    bool exitWhenIdle = false;  // end once the last client went
    // Deadlines in milliseconds, 0: none. A connection must log in within
    // loginMs; a message whose first bytes came must be whole within frameMs;
    // a logged-in connection that sends nothing (not even a keep-alive) for
    // idleMs goes. The game's client sends a keep-alive every 20 s while it
    // has nothing else to say.
    int loginMs = 5000;
    int frameMs = 10000;
    int idleMs = 90000;
    // Connections at once: in all (0: as many as the descriptor limit leaves
    // room for, at most 4096) and from one IPv4 address. Past the first, new
    // connections wait to be taken; past the second, they are refused.
    int maxConnections = 0;
    int maxPerAddress = 32;
    // Where the hub's lines about the connections it ends or turns away go
    // (one line a cause, counted when they come fast). Null: stderr.
    std::function<void(const std::string& line)> log;
    // Tests: sees each relayed datagram and may change it or add more (a hub
    // that misbehaves); they are all passed on in their order. Null: none.
    std::function<void(std::vector<std::vector<uint8_t>>& datagrams)> relayTap;
};

class HubServer {
public:
    explicit HubServer(HubOptions options);
    ~HubServer();
    HubServer(const HubServer&) = delete;
    HubServer& operator=(const HubServer&) = delete;

    // Binds and loads the database; false with a reason.
    bool Open(std::string* error);
    uint16_t Port() const;
    // The hub's public signing key in hex (what KD_STORE_HUB_KEY names).
    std::string PublicKeyHex() const;
    // Serves until Stop, the time limit or the last client's leaving.
    void Run();
    // From any thread.
    void Stop();
    // Serves bytes as from one more client without a socket, logged in as the
    // user "serve" (fuzzing); the client is gone afterwards.
    void Serve(const uint8_t* data, size_t size);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Sends one admin command ("list", "invite <from> <to> <lobby>", "friend <a>
// <b>", "drop-user <user>", "dump", and the seeds "stat <user> <name>
// <value>", "board <name>", "rows <board> <prefix> <count>") to the hub's
// admin socket and returns its answer; empty when no hub answered.
std::string HubAdminCommand(const std::string& socketPath, const std::string& command);

}  // namespace plat::store
