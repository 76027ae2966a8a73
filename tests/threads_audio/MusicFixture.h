// A music pack of 35 tracks and an offline device paced against the music
// worker, shared by the music tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/NextOggStream.h"
#include "engine/NextSound.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/MusicPackWriter.h"

namespace musictest {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlockFrames = kRate * 3 / 2;
constexpr int kLongTrack = 23;    // built-in loop points 155648 .. 2625536
constexpr int kLoopTrack = 33;    // first track without table entry
constexpr int kPlainTrack = 34;
constexpr int kTrackCount = 35;

// A tone whose pitch keeps rising, so no stretch of it repeats an earlier one.
inline std::vector<int16_t> Chirp(uint32_t frames, uint16_t channels, double f0, double amplitude) {
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double v = amplitude * std::sin(2 * 3.14159265358979 * (f0 * t + 3.0 * t * t));
        for (uint16_t c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(std::lround(v * (c ? 0.7 : 1.0))));
    }
    return out;
}

struct Pack {
    std::string path;
    std::vector<kit::DecodedPcm> reference;  // what a player decodes, per track
};

inline const Pack& ThePack() {
    static kdtest::TempDir dir("music");
    static Pack pack = [] {
        Pack p;
        const kit::Bytes tiny = kit::EncodeVorbis(Chirp(2400, 2, 300, 4000), 2, kRate);
        std::vector<kit::Bytes> tracks(kTrackCount, tiny);
        const uint32_t longFrames = CNextOggStream::BuiltInLoop(kLongTrack).end + kRate / 5;
        tracks[kLongTrack] = kit::EncodeVorbis(Chirp(longFrames, 1, 100, 9000), 1, kRate, 0.0f);
        tracks[kLoopTrack] = kit::EncodeVorbis(Chirp(kRate, 2, 200, 9000), 2, kRate);
        tracks[kPlainTrack] = kit::EncodeVorbis(Chirp(kRate, 2, 500, 9000), 2, kRate);
        for (const kit::Bytes& t : tracks) p.reference.push_back(kit::DecodeVorbis(t));
        p.path = dir.Write("bgm.bin", kit::MakeMusicPack(tracks));
        return p;
    }();
    return pack;
}

template <typename F>
bool WaitFor(F done, int timeoutMs = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Renders in 10 ms steps; after each step waits for the worker to deal with
// every notification, so the output never depends on thread timing.
class PacedOutput {
public:
    PacedOutput(CNextSound& sound, const CNextOggStream& stream) : sound_(sound), stream_(stream) {}

    std::vector<int16_t> Render(uint32_t frames, bool stopWhenIdle = false) {
        std::vector<int16_t> out;
        out.reserve(static_cast<size_t>(frames) * 2);
        std::vector<int16_t> chunk(2 * kChunk);
        for (uint32_t done = 0; done < frames; done += kChunk) {
            if (stopWhenIdle && !stream_.IsPlaying()) break;
            sound_.Device()->Render(chunk.data(), kChunk);
            out.insert(out.end(), chunk.begin(), chunk.end());
            Settle();
        }
        return out;
    }
    void Settle() {
        EXPECT_TRUE(WaitFor([&] {
            return stream_.NotificationsHandled() >= sound_.Device()->NotificationsSignalled();
        })) << "the worker did not answer a block notification";
    }

    static constexpr uint32_t kChunk = kRate / 100;

private:
    CNextSound& sound_;
    const CNextOggStream& stream_;
};

// Index of the first frame where out differs from expected(frame), or -1.
template <typename F>
int64_t FirstMismatch(const std::vector<int16_t>& out, size_t frames, F expected) {
    for (size_t i = 0; i < frames && 2 * i + 1 < out.size(); ++i) {
        int16_t l, r;
        expected(i, l, r);
        if (out[2 * i] != l || out[2 * i + 1] != r) return static_cast<int64_t>(i);
    }
    return -1;
}

}  // namespace musictest
