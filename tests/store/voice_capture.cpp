// Voice from the recording device: SDL's disk driver plays a raw file as the
// microphone, and what the store encodes must decode to the same tone.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "store/HubStore.h"
#include "tests/support/TestSupport.h"

namespace ps = plat::store;

namespace {

// Plays a generated 440 Hz tone into the store as microphone input, collects the encoded chunks,
// decodes them at 11,000 samples a second and measures the pitch that comes out. The helper counts
// upward zero crossings and reports the first and last positions, or -1 for both if there are
// none. Recording must be started before voice is available, and drained after it is stopped.
int ZeroCrossingsFrom(const std::vector<int16_t>& pcm, size_t from, int* first, int* last) {
    int n = 0;
    *first = *last = -1;
    for (size_t i = from + 1; i < pcm.size(); ++i)
        if (pcm[i - 1] < 0 && pcm[i] >= 0) {
            if (*first < 0) *first = static_cast<int>(i);
            *last = static_cast<int>(i);
            ++n;
        }
    return n;
}

}  // namespace

TEST(VoiceCapture, TheRecordingDeviceIsHeardWhenNoCaptureFileIsNamed) {
    kdtest::TempDir dir("voicemic");
    std::vector<uint8_t> raw;
    // Two seconds at 12,000 samples a second, written as 16-bit samples with the low byte first.
    for (int i = 0; i < 12000 * 2; ++i) {
        const auto s = static_cast<int16_t>(std::lround(10000.0 * std::sin(2.0 * M_PI * 440.0 * i / 12000.0)));
        raw.push_back(static_cast<uint8_t>(s & 0xff));
        raw.push_back(static_cast<uint8_t>((s >> 8) & 0xff));
    }
    // Both variables are set before the store exists, so they are in place whenever it opens the
    // device.
    setenv("SDL_DISKAUDIOFILEIN", dir.Write("mic.raw", raw).c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);

    ps::HubClientOptions o;
    o.hub = "127.0.0.1:1";  // nobody answers: voice is the client's own work
    o.user = "alice";
    o.keyDir = dir.Path();
    auto store = ps::CreateHubStore(o);
    ASSERT_TRUE(store->Start());
    ps::IUser* user = store->User();
    ASSERT_NE(nullptr, user);
    uint32_t n = 0;
    EXPECT_EQ(ps::VoiceResult::kNotRecording, user->GetAvailableVoice(&n));

    user->StartVoiceRecording();
    std::vector<int16_t> heard;
    uint8_t chunk[ps::kMaxVoiceChunk];
    uint8_t pcm[22000];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (heard.size() < 11000 && std::chrono::steady_clock::now() < until) {
        if (user->GetVoice(chunk, sizeof chunk, &n) == ps::VoiceResult::kOk) {
            uint32_t out = 0;
            ASSERT_EQ(ps::VoiceResult::kOk, user->DecompressVoice(chunk, n, pcm, sizeof pcm, &out, 11000));
            const size_t at = heard.size();
            // out counts bytes, so half of it is the number of samples.
            heard.resize(at + out / 2);
            std::memcpy(heard.data() + at, pcm, out);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(heard.size(), 11000u) << "a second of speech came through";
    int first = 0, last = 0;
    // Skips the first tenth of a second. At 440 Hz a period is 25 samples, and n crossings span n
    // - 1 periods: 396 crossings over 9,875 samples give 395 * 11000 / 9875 = 440.
    const int crossings = ZeroCrossingsFrom(heard, 1100, &first, &last);
    ASSERT_GT(crossings, 100);
    EXPECT_NEAR(440.0, (crossings - 1) * 11000.0 / (last - first), 5.0);

    user->StopVoiceRecording();
    // Chunks encoded before the stop may still be waiting, so they are taken out before the final
    // check.
    while (user->GetVoice(chunk, sizeof chunk, &n) == ps::VoiceResult::kOk) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ps::VoiceResult::kNotRecording, user->GetVoice(chunk, sizeof chunk, &n))
        << "a stopped recording takes nothing more from the device";
    store->Shutdown();
}
