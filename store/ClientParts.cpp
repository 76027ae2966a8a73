/*
 * Holds the state that client backends share: a peer inbox behind the networking calls, a voice
 * encoder and decoder, received statistics, and recent board downloads. Data is put in through
 * Push, Arrived and Keep and fetched later by polling calls. VoiceLine, StatsCache and
 * DownloadCache each guard their state with their own mutex for the length of a call, while
 * InboxChannels takes no lock itself.
 */
#include "store/ClientParts.h"

#include <algorithm>

namespace plat::store {

bool InboxChannels::IsP2PPacketAvailable(uint32_t* size, int32_t channel) { return inbox_.Available(channel, size); }

bool InboxChannels::ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* size, UserId* remote, int32_t channel) {
    return inbox_.Read(channel, dest, capacity, size, remote);
}

bool InboxChannels::AcceptP2PSessionWithUser(UserId remote) {
    inbox_.Accept(remote);
    return remote != 0;
}

bool InboxChannels::CloseP2PChannelWithUser(UserId remote, int32_t channel) {
    if (!IsGamePort(channel)) return false;
    inbox_.Close(remote, channel);
    return true;
}

// remote == self is refused too, so a backend using this check cannot send to its own user. The
// size must lie between 1 and kMaxP2PPacket.
bool InboxChannels::BadSend(UserId self, UserId remote, const void* data, uint32_t size, int32_t channel) const {
    return remote == 0 || remote == self || !data || size == 0 || size > kMaxP2PPacket || !IsGamePort(channel);
}

void VoiceLine::SetRecording(bool on) {
    std::lock_guard<std::mutex> lock(lock_);
    recording_ = on;
}

bool VoiceLine::Recording() {
    std::lock_guard<std::mutex> lock(lock_);
    return recording_;
}

void VoiceLine::Push(const int16_t* samples, size_t count) {
    std::lock_guard<std::mutex> lock(lock_);
    if (recording_) encoder_.Push(samples, count);
}

VoiceResult VoiceLine::Available(uint32_t* bytes) {
    std::lock_guard<std::mutex> lock(lock_);
    if (bytes) *bytes = encoder_.Available();
    // Waiting bytes are reported even after recording has stopped, so the tail of a recording can
    // still be fetched; kNotRecording appears only once the encoder is empty.
    if (encoder_.Available() == 0) return recording_ ? VoiceResult::kNoData : VoiceResult::kNotRecording;
    return VoiceResult::kOk;
}

VoiceResult VoiceLine::Take(void* dest, uint32_t capacity, uint32_t* written) {
    std::lock_guard<std::mutex> lock(lock_);
    if (written) *written = 0;
    if (encoder_.Available() == 0) return recording_ ? VoiceResult::kNoData : VoiceResult::kNotRecording;
    const uint32_t n = encoder_.Take(static_cast<uint8_t*>(dest), capacity);
    // Data was waiting under this same lock, so zero bytes taken is reported as a destination that
    // is too small. written stays 0 in that case.
    if (n == 0) return VoiceResult::kBufferTooSmall;
    if (written) *written = n;
    return VoiceResult::kOk;
}

VoiceResult VoiceLine::Decompress(const void* data, uint32_t size, void* dest, uint32_t capacity, uint32_t* written,
                                  uint32_t rate) {
    std::lock_guard<std::mutex> lock(lock_);
    return decoder_.Decode(data, size, dest, capacity, written, rate);
}

void StatsCache::Arrived(UserId user, std::map<std::string, int32_t> stats) {
    std::lock_guard<std::mutex> lock(lock_);
    // Replaces the user's whole set, so values stored by Set before a new arrival are lost unless
    // the new set holds them.
    received_[user] = std::move(stats);
}

bool StatsCache::Set(UserId user, const std::string& name, int32_t value) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = received_.find(user);
    if (it == received_.end()) return false;
    // Adds the name if the received set lacks it; only the user has to be known.
    it->second[name] = value;
    return true;
}

bool StatsCache::Get(UserId user, const char* name, int32_t* value) {
    std::lock_guard<std::mutex> lock(lock_);
    auto u = received_.find(user);
    if (!name || u == received_.end()) return false;
    auto it = u->second.find(name);
    if (it == u->second.end()) return false;
    if (value) *value = it->second;
    return true;
}

// Handles count up from 1 and the map is ordered by handle, so begin() is the oldest download.
// Keeping a 17th drops handle 1, after which Count gives 0 and Get gives false for it.
EntriesHandle DownloadCache::Keep(std::vector<BoardEntry> entries, std::vector<Details> details) {
    std::lock_guard<std::mutex> lock(lock_);
    const EntriesHandle h = next_++;
    downloads_[h] = Download{std::move(entries), std::move(details)};
    while (downloads_.size() > 16) downloads_.erase(downloads_.begin());
    return h;
}

size_t DownloadCache::Count(EntriesHandle entries) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = downloads_.find(entries);
    return it == downloads_.end() ? 0 : it->second.entries.size();
}

// details runs parallel to entries: when a details buffer is passed, the kept download needs a row
// at this index, and detailCount must not exceed kMaxBoardDetails. The smaller of maxDetails and
// detailCount is copied, so with 4 and 2 the last two slots of the buffer stay untouched.
bool DownloadCache::Get(EntriesHandle entries, int32_t index, BoardEntry* entry, int32_t* details,
                        int32_t maxDetails) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = downloads_.find(entries);
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (it == downloads_.end() || index < 0 || static_cast<size_t>(index) >= it->second.entries.size()) return false;
    const BoardEntry& e = it->second.entries[static_cast<size_t>(index)];
    if (entry) *entry = e;
    if (details)
        for (int32_t i = 0; i < std::min(maxDetails, e.detailCount); ++i)
            details[i] = it->second.details[static_cast<size_t>(index)][static_cast<size_t>(i)];
    return true;
}

}  // namespace plat::store
