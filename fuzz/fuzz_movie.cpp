// Movie files on any bytes, through a file of the process's memory: the
// player opens them or says why not, and an opened movie streams every frame
// to the renderer in its announced format on a stepped clock, with its sound
// track decoded onto an offline device, ends, and closes without waiting on
// anything. When the first byte's top bit is set the rest is laid (XOR) over
// a small movie the platform's writer makes (with a sound track when bit 6
// is set too), else taken as it is.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/movie.h"

namespace {

std::vector<uint8_t> KitMovie(bool tone) {
    char dir[] = "/tmp/fuzz-movie-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    const std::string path = std::string(dir) + "/seed.wmv";
    const auto paint = [](uint8_t* bgr, uint32_t pitch, uint32_t frame) {
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 48; ++x) bgr[y * pitch + x] = static_cast<uint8_t>(x * 5 + y * 3 + frame * 40);
    };
    const bool made = tone ? plat::WriteTestMovie(path, 16, 16, 4, 10, paint, plat::MovieTestTone{8000, 1})
                           : plat::WriteTestMovie(path, 16, 16, 4, 10, paint);
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    unlink(path.c_str());
    rmdir(dir);
    if (!made || bytes.empty()) std::abort();
    return bytes;
}

class CountingRenderer final : public plat::MovieRenderer {
public:
    bool SetMediaType(const plat::MovieVideoFormat& format) override {
        format_ = format;
        return format.width > 0 && format.height > 0 && format.rowPitch >= format.width * 3;
    }
    void RenderSample(const uint8_t* bgr) override {
        // Every byte of the announced frame is there to read.
        const size_t bytes = static_cast<size_t>(format_.rowPitch) * format_.height;
        uint32_t sum = 0;
        for (size_t i = 0; i < bytes; i += 61) sum += bgr[i];
        sink_.fetch_add(sum + bgr[bytes - 1], std::memory_order_relaxed);
        frames_.fetch_add(1, std::memory_order_relaxed);
    }
    plat::MovieVideoFormat format_;
    std::atomic<uint32_t> frames_{0};
    std::atomic<uint32_t> sink_{0};
};

std::unique_ptr<plat::AudioDevice>& Device() {
    static std::unique_ptr<plat::AudioDevice> device = [] {
        plat::PcmFormat out;
        out.channels = 2;
        out.samplesPerSec = 8000;
        out.bitsPerSample = 16;
        return plat::AudioDevice::OpenOffline(out);
    }();
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const std::vector<uint8_t> kMovies[2] = {KitMovie(false), KitMovie(true)};
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 0x80) {
        std::vector<uint8_t> base = kMovies[(data[0] >> 6) & 1];
        for (size_t i = 0; i < file.size() && i < base.size(); ++i) base[i] ^= file[i];
        file = std::move(base);
    }
    static const int fd = memfd_create("movie", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    if (!file.empty() && pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    CountingRenderer renderer;
    std::string error;
    plat::MovieAudioOutput audio;
    audio.device = Device().get();
    std::unique_ptr<plat::MoviePlayer> player = plat::MoviePlayer::Open(path, &renderer, audio, &error);
    if (!player) {
        if (error.empty()) std::abort();  // a refusal says why
        return 0;
    }
    const plat::MovieVideoFormat format = player->Format();
    if (format.width != renderer.format_.width || format.height != renderer.format_.height) std::abort();
    player->SetSteppedClock(true);
    player->Run();
    // Ten seconds of movie at most; the deadline is for a stuck stream.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool complete = false;
    for (int step = 0; step < 600 && !complete; ++step) {
        player->StepClock(1.0 / 60.0);
        while (!player->CaughtUp()) {
            if (std::chrono::steady_clock::now() > until) std::abort();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        for (int e; (e = player->GetEvent()) != 0;) complete = complete || e == plat::kMovieEventComplete;
        if (player->HasAudio()) {
            int16_t mix[2 * 133];
            Device()->Render(mix, 133);
        }
    }
    player->Pause();
    player.reset();
    return 0;
}
