// The store's voice: 12000 Hz mono speech in 20 ms Opus frames at 16 kbit/s,
// handed out as whole {u8 length, bytes} frames, and decoded to 16-bit mono
// at the rate the caller asks for.
#pragma once

#include <cstdint>
#include <vector>

#include "store/Store.h"

struct OpusEncoder;
struct OpusDecoder;

namespace plat::store {

constexpr uint32_t kVoiceCaptureRate = 12000;
constexpr uint32_t kVoiceFrameSamples = kVoiceCaptureRate / 50;

class VoiceEncoder {
public:
    VoiceEncoder();
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;

    bool Ok() const { return enc_ != nullptr; }
    // Captured samples at 12000 Hz; every whole 20 ms is encoded.
    void Push(const int16_t* samples, size_t count);
    uint32_t Available() const { return static_cast<uint32_t>(frames_.size()); }
    // Whole frames up to the capacity, oldest first.
    uint32_t Take(uint8_t* dest, uint32_t capacity);
    void Clear();

private:
    OpusEncoder* enc_ = nullptr;
    std::vector<int16_t> pending_;
    std::vector<uint8_t> frames_;  // {length, bytes} one after another
};

class VoiceDecoder {
public:
    VoiceDecoder();
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    // Decodes a chunk of whole frames into 16-bit samples at the rate. A cut
    // or undecodable frame refuses the chunk; output that would pass the
    // capacity is refused too, and nothing is written past it.
    VoiceResult Decode(const void* data, uint32_t size, void* dest, uint32_t capacity, uint32_t* written,
                       uint32_t rate);

private:
    OpusDecoder* dec_ = nullptr;
    std::vector<int16_t> scratch_;
};

}  // namespace plat::store
