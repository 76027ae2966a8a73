/*
 * Poll drives both directions of the chat: it pauses playback that has run dry, captures one
 * payload for TakeCaptured and decodes a queued one. ReceivePacket only queues, so decoding keeps
 * to Poll's pace. Positions lie on a ring of about two seconds, and wrapped_ tells whether the
 * last write ran past its end. Capture, queueing and decoding are refused until Start has set
 * active_.
 */
#include "online/SteamVoice.h"

#include <cstring>

#include "app/Application.h"

namespace kdcs::net {

namespace ps = plat::store;

namespace {
// Bytes from a to b going forward round the ring.
uint32_t Ahead(uint32_t a, uint32_t b) { return (b + SteamVoice::kBufferBytes - a) % SteamVoice::kBufferBytes; }
}  // namespace

SteamVoice::~SteamVoice() { buffer_.Release(); }

ps::StoreBackend* SteamVoice::Store() const { return store_ ? store_ : GetApplicationStore(); }
ps::IUser* SteamVoice::User() const {
    ps::StoreBackend* s = Store();
    return s ? s->User() : nullptr;
}
ps::IFriends* SteamVoice::Friends() const {
    ps::StoreBackend* s = Store();
    return s ? s->Friends() : nullptr;
}

void SteamVoice::Start(uint64_t peer) { StartVoice(peer); }

// Playback is opened first, since recording starts only with an open buffer. If that fails, the
// chat still becomes active and 1 is returned, but Poll does nothing.
int SteamVoice::StartVoice(uint64_t peer) {
    if (!playbackOpen_) OpenPlayback();
    if (active_) return 0;
    peer_ = peer;
    pacing_ = 0;
    active_ = 1;
    if (playbackOpen_) {
        if (ps::IFriends* f = Friends()) f->SetInGameVoiceSpeaking(peer_, true);
        if (ps::IUser* u = User()) u->StartVoiceRecording();
        if (buffer_.Raw()) buffer_.Raw()->SetCurrentPosition(0);
        queued_ = head_ = 0;
        writePos_ = endPos_ = lastPlay_ = 0;
        wrapped_ = 0;
    }
    return 1;
}

// Recording is stopped only if playback was open, matching StartVoice. The second branch covers a
// buffer opened by OpenPlayback alone.
void SteamVoice::Stop() {
    if (active_) {
        active_ = 0;
        if (playbackOpen_) {
            playbackOpen_ = 0;
            if (ps::IUser* u = User()) u->StopVoiceRecording();
            if (ps::IFriends* f = Friends()) f->SetInGameVoiceSpeaking(peer_, false);
            buffer_.Release();
        }
        captured_ = 0;
        return;
    }
    if (playbackOpen_) {
        buffer_.Release();
        playbackOpen_ = 0;
    }
}

int SteamVoice::OpenPlayback() {
    if (playbackOpen_) return 1;
    CNextSound* sound = sound_ ? sound_ : GetSoundDevice();
    plat::PcmFormat format;
    format.channels = 1;
    format.samplesPerSec = kRate;
    format.bitsPerSample = 16;
    if (!sound || buffer_.CreateRaw(sound, format, 0, kBufferBytes) != 0 || !buffer_.Raw()) return 0;
    decode_.fill(0);
    // Silence is written in steps of kDecodeBytes: 22000 at 0, 22000 at 22000 and the last 100 at
    // 44000.
    for (uint32_t at = 0; at < kBufferBytes; at += kDecodeBytes)
        buffer_.Raw()->Write(at, decode_.data(), std::min(kDecodeBytes, kBufferBytes - at));
    buffer_.SetVolume(1.0f);
    buffer_.Raw()->SetVolume(0);
    writePos_ = endPos_ = lastPlay_ = 0;
    wrapped_ = 0;
    playbackOpen_ = 1;
    return 1;
}

bool SteamVoice::Poll() {
    if (!active_ || !playbackOpen_) return false;
    plat::AudioBuffer* raw = buffer_.Raw();
    uint32_t play = 0;
    if (writePos_ > 0 && raw && raw->IsPlaying()) {
        uint32_t write = 0;
        raw->GetCurrentPosition(&play, &write);
        // A play cursor that moved backwards has come round the ring, so it can be compared with
        // endPos_ again. For 8000 bytes written at 40000, endPos_ is 3900: play at 41000 has not
        // finished, and the pause comes only after play has restarted and reached 3900.
        if (play >= kBufferBytes || play < lastPlay_) wrapped_ = 0;
        if (!wrapped_ && play >= endPos_) {
            buffer_.Pause();  // caught up with the decoded voice
            ++counters_.pauses;
        }
    }
    lastPlay_ = play;

    bool ready = false;
    if (ps::IUser* u = User()) {
        uint32_t available = 0;
        if (u->GetAvailableVoice(&available) == ps::VoiceResult::kOk && available > 0) {
            uint32_t written = 0;
            if (u->GetVoice(capture_.data(), kPayload, &written) == ps::VoiceResult::kOk && written > 0) {
                captured_ = std::min<uint32_t>(written, kPayload);
                ++counters_.captured;
                ready = true;
            }
        }
    }
    // Once running, a waiting payload is decoded on every second call: pacing_ drops to 0, is
    // raised to 1 below and reaches 2 on the next call.
    if (queued_ > 0 && pacing_ >= 2) {
        if (PopReceived()) DecodeAndPlay(staging_.bytes.data(), staging_.count);
        pacing_ = 0;
    }
    if (pacing_ < 2) ++pacing_;
    return ready;
}

uint32_t SteamVoice::TakeCaptured(uint8_t* dest, uint32_t capacity) {
    if (!active_ || captured_ == 0 || !dest || capacity < captured_) return 0;
    const uint32_t n = captured_;
    std::memcpy(dest, capture_.data(), n);
    capture_.fill(0);
    captured_ = 0;
    return n;
}

void SteamVoice::ReceivePacket(uint32_t count, const uint8_t* data) {
    if (!active_) return;
    if (queued_ >= kQueue || count > kPayload || (count && !data)) {
        ++counters_.dropped;
        return;
    }
    // The first free slot after the waiting ones: head_ 250 with 10 queued gives slot 4.
    Entry& e = queue_[(head_ + queued_) % kQueue];
    e.count = static_cast<uint16_t>(count);
    if (count) std::memcpy(e.bytes.data(), data, count);
    ++queued_;
    ++counters_.queued;
}

bool SteamVoice::PopReceived() {
    if (queued_ == 0) return false;
    staging_ = queue_[head_];
    head_ = (head_ + 1) % kQueue;
    --queued_;
    return true;
}

void SteamVoice::DecodeAndPlay(const uint8_t* data, uint32_t count) {
    if (!active_ || count == 0 || !playbackOpen_) return;
    plat::AudioBuffer* raw = buffer_.Raw();
    ps::IUser* u = User();
    if (!raw || !u) return;
    uint32_t n = 0;
    if (u->DecompressVoice(data, count, decode_.data(), kDecodeBytes, &n, kRate) != ps::VoiceResult::kOk || n == 0)
        return;
    // Keeps whole 16-bit samples, so an odd byte count cannot misalign the next write.
    n = std::min(n, kDecodeBytes) & ~1u;
    uint32_t play = 0, write = 0;
    raw->GetCurrentPosition(&play, &write);
    // Positions are on a ring: the write cursor is taken only when it has
    // passed the data still waiting to play.
    write %= kBufferBytes;
    // With play 1000, write 2500 and writePos_ 3000, new data is appended at 3000; with writePos_
    // 1200 it has fallen behind the write cursor and moves to 2500.
    if (Ahead(play % kBufferBytes, writePos_) < Ahead(play % kBufferBytes, write)) writePos_ = write;
    if (raw->IsLost()) {
        raw->Restore();
        ++counters_.lostWrites;
        return;
    }
    if (!raw->Write(writePos_, decode_.data(), n)) {
        ++counters_.lostWrites;
        return;
    }
    wrapped_ = writePos_ + n > kBufferBytes ? 1 : 0;
    if (wrapped_) ++counters_.twoPartWrites;
    writePos_ = endPos_ = (writePos_ + n) % kBufferBytes;
    ++counters_.decoded;
    counters_.decodedBytes += n;
    // Starts the looping buffer for the first payload and resumes it after a pause from Poll.
    if (!buffer_.IsPlaying()) {
        buffer_.Play(true);
        ++counters_.resumes;
    }
}

}  // namespace kdcs::net
