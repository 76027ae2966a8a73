/*
 * Turns captured speech into a queue of length-prefixed Opus frames, and chunks of such frames
 * back into 16-bit samples. Push fills the encoder's queue and Take drains it; Decode reads the
 * same layout and resamples to the requested rate. Opus keeps state between calls on both sides,
 * so the chunks of one voice belong in order in one decoder.
 */
#include "store/VoiceCodec.h"

#include <opus/opus.h>

#include <algorithm>
#include <cstring>

namespace plat::store {
namespace {

// The longest frame Opus makes at 12000 Hz (120 ms), and the most a chunk may
// decode to (one second): peer bytes never grow the scratch beyond it.
constexpr int kMaxFrameSamples = 1440;
constexpr size_t kMaxChunkSamples = kVoiceCaptureRate;
// At 16 kbit/s a 20 ms frame takes 40 bytes, 41 with its length, so the queue holds about 1598
// frames, near 32 seconds.
constexpr size_t kMaxQueuedBytes = 64 * 1024;

}  // namespace

VoiceEncoder::VoiceEncoder() {
    int err = 0;
    enc_ = opus_encoder_create(static_cast<opus_int32>(kVoiceCaptureRate), 1, OPUS_APPLICATION_VOIP, &err);
    if (err != OPUS_OK) enc_ = nullptr;
    if (enc_) {
        opus_encoder_ctl(enc_, OPUS_SET_BITRATE(16000));
        opus_encoder_ctl(enc_, OPUS_SET_VBR(0));
    }
}

VoiceEncoder::~VoiceEncoder() {
    if (enc_) opus_encoder_destroy(enc_);
}

void VoiceEncoder::Push(const int16_t* samples, size_t count) {
    if (!enc_ || !samples) return;
    pending_.insert(pending_.end(), samples, samples + count);
    size_t at = 0;
    // 255 is the largest length the one-byte prefix can carry.
    unsigned char packet[255];
    while (pending_.size() - at >= kVoiceFrameSamples) {
        const opus_int32 n = opus_encode(enc_, pending_.data() + at, static_cast<int>(kVoiceFrameSamples), packet,
                                         static_cast<opus_int32>(sizeof packet));
        // Advances before the queue check, so speech that finds the queue full is dropped and not
        // encoded again. Of 500 samples two frames are used and 20 stay pending.
        at += kVoiceFrameSamples;
        // Speech nobody takes is not kept without end.
        if (n <= 0 || frames_.size() + 1 + static_cast<size_t>(n) > kMaxQueuedBytes) continue;
        frames_.push_back(static_cast<uint8_t>(n));
        frames_.insert(frames_.end(), packet, packet + n);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

uint32_t VoiceEncoder::Take(uint8_t* dest, uint32_t capacity) {
    size_t used = 0;
    while (used < frames_.size()) {
        const size_t frame = 1u + frames_[used];
        // Frames are not split: a capacity of 100 takes two frames of 41 bytes and leaves the
        // third for the next call.
        if (used + frame > capacity) break;
        used += frame;
    }
    if (used && dest) std::memcpy(dest, frames_.data(), used);
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(used));
    return static_cast<uint32_t>(used);
}

void VoiceEncoder::Clear() {
    pending_.clear();
    frames_.clear();
}

VoiceDecoder::VoiceDecoder() {
    int err = 0;
    dec_ = opus_decoder_create(static_cast<opus_int32>(kVoiceCaptureRate), 1, &err);
    if (err != OPUS_OK) dec_ = nullptr;
    scratch_.reserve(kMaxChunkSamples);
}

VoiceDecoder::~VoiceDecoder() {
    if (dec_) opus_decoder_destroy(dec_);
}

VoiceResult VoiceDecoder::Decode(const void* data, uint32_t size, void* dest, uint32_t capacity, uint32_t* written,
                                 uint32_t rate) {
    if (written) *written = 0;
    if (!dec_) return VoiceResult::kNotInitialized;
    if (!data || size == 0) return VoiceResult::kNoData;
    if (rate < 8000 || rate > 48000) return VoiceResult::kDataCorrupted;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    scratch_.clear();
    int16_t frame[kMaxFrameSamples];
    for (uint32_t at = 0; at < size;) {
        const uint32_t len = in[at];
        // Opus treats a zero length as a lost packet and would make up sound for it, so it is
        // refused here.
        if (len == 0 || at + 1 + len > size) return VoiceResult::kDataCorrupted;
        const int n = opus_decode(dec_, in + at + 1, static_cast<opus_int32>(len), frame, kMaxFrameSamples, 0);
        if (n <= 0) return VoiceResult::kDataCorrupted;
        if (scratch_.size() + static_cast<size_t>(n) > kMaxChunkSamples) return VoiceResult::kDataCorrupted;
        scratch_.insert(scratch_.end(), frame, frame + n);
        at += 1 + len;
    }
    // Linear resampling from 12000 Hz; the count is fixed by the input alone.
    const uint64_t outCount = static_cast<uint64_t>(scratch_.size()) * rate / kVoiceCaptureRate;
    if (outCount * 2 > capacity || !dest) return VoiceResult::kBufferTooSmall;
    uint8_t* out = static_cast<uint8_t*>(dest);
    for (uint64_t i = 0; i < outCount; ++i) {
        // Places output sample i between two input samples. At 48000 Hz, i = 5 gives 60000, so a
        // is 1 and frac is 12000: a quarter of the way from sample 1 to sample 2.
        const uint64_t num = i * kVoiceCaptureRate;
        const size_t a = static_cast<size_t>(num / rate);
        const int64_t frac = static_cast<int64_t>(num % rate);
        const int32_t s0 = scratch_[a];
        // The last sample has no successor, so its value is held.
        const int32_t s1 = a + 1 < scratch_.size() ? scratch_[a + 1] : s0;
        const int16_t v = static_cast<int16_t>(s0 + (s1 - s0) * frac / static_cast<int64_t>(rate));
        std::memcpy(out + i * 2, &v, 2);
    }
    if (written) *written = static_cast<uint32_t>(outCount * 2);
    return VoiceResult::kOk;
}

}  // namespace plat::store
