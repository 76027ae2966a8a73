// Voice chat with the peer of an online match: the store's recording is
// taken in compressed payloads for a transport to send, and the peer's
// payloads are queued, decompressed at 11000 Hz and played through a
// looping 44100-byte streaming buffer that pauses when it catches up.
#pragma once

#include <array>
#include <cstdint>

#include "app/NetInfo.h"
#include "engine/NextSound.h"
#include "store/Store.h"

namespace kdcs::net {

class SteamVoice final : public IVoiceChat {
public:
    static constexpr uint32_t kBufferBytes = 44100;
    static constexpr uint32_t kRate = 11000;
    static constexpr uint32_t kDecodeBytes = 22000;
    static constexpr uint32_t kPayload = 1024;
    static constexpr uint32_t kQueue = 256;

    // Null members stand for the application's store and sound device.
    explicit SteamVoice(plat::store::StoreBackend* store = nullptr, CNextSound* sound = nullptr)
        : store_(store), sound_(sound) {}
    ~SteamVoice() override;

    void Start(uint64_t peer) override;
    // 1 when it started, 0 when already active.
    int StartVoice(uint64_t peer);
    void Stop() override;
    int OpenPlayback() override;
    bool Poll() override;
    uint32_t TakeCaptured(uint8_t* dest, uint32_t capacity) override;
    void ReceivePacket(uint32_t count, const uint8_t* data) override;
    void DecodeAndPlay(const uint8_t* data, uint32_t count);
    bool PopReceived();

    bool IsActive() const { return active_ != 0; }
    bool IsPlaybackOpen() const { return playbackOpen_ != 0; }
    bool Wrapped() const { return wrapped_ != 0; }
    uint32_t WritePosition() const { return writePos_; }
    uint32_t Queued() const { return queued_; }
    const CNextSoundBuffer& Buffer() const { return buffer_; }
    // Counted for tests and benchmarks.
    struct Counters {
        uint64_t captured = 0, queued = 0, dropped = 0, decoded = 0, decodedBytes = 0, pauses = 0, resumes = 0;
        uint64_t twoPartWrites = 0, lostWrites = 0;
    };
    const Counters& Count() const { return counters_; }

private:
    struct Entry {
        uint16_t count = 0;
        std::array<uint8_t, kPayload> bytes{};
    };
    plat::store::StoreBackend* Store() const;
    plat::store::IUser* User() const;
    plat::store::IFriends* Friends() const;

    plat::store::StoreBackend* store_;
    CNextSound* sound_;
    int32_t playbackOpen_ = 0;
    int32_t active_ = 0;
    std::array<uint8_t, kPayload> capture_{};
    uint32_t captured_ = 0;
    uint64_t peer_ = 0;
    uint32_t pacing_ = 0;
    CNextSoundBuffer buffer_;
    uint32_t writePos_ = 0, endPos_ = 0, lastPlay_ = 0;
    int32_t wrapped_ = 0;
    std::array<uint8_t, kDecodeBytes> decode_{};
    std::array<Entry, kQueue> queue_{};
    uint32_t head_ = 0;
    Entry staging_;
    uint32_t queued_ = 0;
    Counters counters_;
};

}  // namespace kdcs::net
