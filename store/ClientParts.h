// What the client backends share: channels read from a peer inbox, the voice
// line, the statistics that arrived and the board entries downloaded.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "store/Store.h"
#include "store/PeerInbox.h"
#include "store/VoiceCodec.h"

namespace plat::store {

// Sending is the backend's; the rest is the inbox's.
class InboxChannels : public INetworking {
public:
    explicit InboxChannels(Scope scope) : inbox_(scope) {}
    bool IsP2PPacketAvailable(uint32_t* size, int32_t channel) override;
    bool ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* size, UserId* remote, int32_t channel) override;
    bool AcceptP2PSessionWithUser(UserId remote) override;
    bool CloseP2PChannelWithUser(UserId remote, int32_t channel) override;

protected:
    // A packet any backend would refuse to send.
    bool BadSend(UserId self, UserId remote, const void* data, uint32_t size, int32_t channel) const;
    PeerInbox inbox_;
};

class VoiceLine {
public:
    void SetRecording(bool on);
    bool Recording();
    // Captured samples at 12000 Hz; kept only while recording.
    void Push(const int16_t* samples, size_t count);
    VoiceResult Available(uint32_t* bytes);
    VoiceResult Take(void* dest, uint32_t capacity, uint32_t* written);
    VoiceResult Decompress(const void* data, uint32_t size, void* dest, uint32_t capacity, uint32_t* written,
                           uint32_t rate);

private:
    std::mutex lock_;
    bool recording_ = false;
    VoiceEncoder encoder_;
    VoiceDecoder decoder_;
};

class StatsCache {
public:
    void Arrived(UserId user, std::map<std::string, int32_t> stats);
    // False until the user's statistics arrived.
    bool Set(UserId user, const std::string& name, int32_t value);
    bool Get(UserId user, const char* name, int32_t* value);

private:
    std::mutex lock_;
    std::map<UserId, std::map<std::string, int32_t>> received_;
};

class DownloadCache {
public:
    using Details = std::array<int32_t, kMaxBoardDetails>;
    // Old downloads are let go so a long session does not hoard them.
    EntriesHandle Keep(std::vector<BoardEntry> entries, std::vector<Details> details);
    size_t Count(EntriesHandle entries);
    bool Get(EntriesHandle entries, int32_t index, BoardEntry* entry, int32_t* details, int32_t maxDetails);

private:
    struct Download {
        std::vector<BoardEntry> entries;
        std::vector<Details> details;
    };
    std::mutex lock_;
    std::map<EntriesHandle, Download> downloads_;
    EntriesHandle next_ = 1;
};

}  // namespace plat::store
