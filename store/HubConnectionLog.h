// The hub's lines about the connections it ends or turns away: the first of
// a cause at once, then at most one line a cause every few seconds saying
// how many came since, so that a flood costs a few lines, not one a
// connection.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace plat::store {

enum class HubCause : uint8_t {
    kNoLogin,             // closed: not logged in within the deadline
    kUnfinishedMessage,   // closed: a message begun and not finished in time
    kSilent,              // closed: logged in, nothing sent for too long
    kTooManyFromAddress,  // refused at once
    kFull,                // a state: the connection cap is reached
    kOutOfDescriptors,    // a state: accept() found no descriptor (or memory)
};
constexpr size_t kHubCauses = 6;

class HubConnectionLog {
public:
    using Sink = std::function<void(const std::string& line)>;
    // Null sink: stderr.
    explicit HubConnectionLog(Sink sink = {}, int64_t everyMs = 5000);

    // The reason a cause's line gives, with its figures ("no log-in within 10 s").
    void Describe(HubCause cause, std::string reason);
    // One connection closed or refused for the cause (ip: network order,
    // 0 for the states), at nowMs on the hub's clock.
    void Note(HubCause cause, uint32_t ip, int64_t nowMs);
    // Writes the counts held back whose time came; all of them when final.
    void Flush(int64_t nowMs, bool final = false);
    // When Flush next has a line to write; INT64_MAX when none is held.
    int64_t NextFlushMs() const;

private:
    struct Entry {
        std::string reason;
        uint64_t held = 0;  // noted since the last line
        uint32_t lastIp = 0;
        int64_t lineMs = 0;
        bool everWritten = false;
    };
    void Write(HubCause cause, Entry& e, int64_t nowMs);

    Sink sink_;
    int64_t everyMs_;
    std::array<Entry, kHubCauses> entries_;
};

// How many more descriptors this process may open, less spare ones kept for
// its own files and sockets; at least 1.
int DescriptorRoom(int spare);

}  // namespace plat::store
