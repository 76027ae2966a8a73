// Audio costs: the mixer with 256 voices per 10 ms of output, and the decode
// of one 1.5 s music block (the Time column is the cost of one of each).
#include <benchmark/benchmark.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "tools/kit/MusicPackWriter.h"
#include "tools/kit/WaveWriter.h"

namespace {

void BM_Mix256Voices10ms(benchmark::State& state) {
    // The offline device mixes only when Render is called, so the loop alone sets the pace and no
    // sound hardware is needed.
    auto dev = plat::AudioDevice::OpenOffline(plat::PcmFormat{2, 44100, 16});
    std::vector<std::shared_ptr<plat::AudioBuffer>> voices;
    const auto tone = kit::SineWave(44100, 1, 44100, 440, 1000);
    for (int i = 0; i < 256; ++i) {
        // Half at the output rate, half resampled from 22050 Hz; all panned.
        const plat::PcmFormat f{1, i % 2 ? 22050u : 44100u, 16};
        // The tone is 16-bit, so its sample count is doubled to get bytes. The 22050 Hz voices
        // hold the same samples and therefore play them at half speed.
        auto b = dev->CreateBuffer(f, static_cast<uint32_t>(tone.size() * 2));
        b->Write(0, tone.data(), b->Size());
        b->SetVolume(-(i * 10));
        // Pan runs through 21 steps: i = 0 gives -5000, i = 10 gives 0 and i = 20 gives 5000, then
        // it repeats.
        b->SetPan((i % 21 - 10) * 500);
        b->SetCurrentPosition(static_cast<uint32_t>(i * 300));
        b->Play(true);
        voices.push_back(b);
    }
    // 10 ms at 44100 Hz is 441 frames, and two channels make 882 samples.
    std::vector<int16_t> out(441 * 2);
    for (auto _ : state) {
        dev->Render(out.data(), 441);
        benchmark::DoNotOptimize(out.data());
    }
    // Read after the loop, so a voice that stopped on the way would show as a count below 256.
    state.counters["voices"] = static_cast<double>(dev->PlayingCount());
    // Seconds of output mixed per second of CPU: above 1 keeps up.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.010,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix256Voices10ms)->Unit(benchmark::kMicrosecond);

// A read cursor over bytes it does not own. MemRead and MemSeek keep pos between 0 and the size,
// so the subtraction in MemRead cannot wrap.
struct Memory {
    const kit::Bytes* bytes;
    size_t pos;
};

size_t MemRead(void* dst, size_t size, size_t count, void* src) {
    auto* m = static_cast<Memory*>(src);
    const size_t n = std::min(size * count, m->bytes->size() - m->pos);
    std::memcpy(dst, m->bytes->data() + m->pos, n);
    m->pos += n;
    // Counts whole items, as fread does: with 10 bytes left, a request for 3 items of 4 copies 10
    // bytes and returns 2. A size of 0 returns 0 without dividing.
    return size ? n / size : 0;
}
int MemSeek(void* src, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(src);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->bytes->size());
    // A target outside the data fails and leaves pos alone; the end itself is allowed, and the
    // next read there returns 0.
    if (base + offset < 0 || base + offset > int64_t(m->bytes->size())) return -1;
    m->pos = static_cast<size_t>(base + offset);
    return 0;
}
long MemTell(void* src) { return static_cast<long>(static_cast<Memory*>(src)->pos); }

void BM_DecodeMusicBlock(benchmark::State& state) {
    constexpr uint32_t kRate = 48000;
    std::vector<int16_t> pcm;
    for (uint32_t i = 0; i < kRate * 10; ++i) {
        const double t = double(i) / kRate;
        // The phase 200t + 20t² has the frequency 200 + 40t, a sweep from 200 Hz to 600 Hz over
        // the ten seconds, so the encoder does not get one constant tone.
        const auto v = static_cast<int16_t>(9000 * std::sin(2 * 3.14159265 * (200 * t + 20 * t * t)));
        pcm.push_back(v);
        pcm.push_back(static_cast<int16_t>(v / 2));
    }
    const kit::Bytes ogg = kit::EncodeVorbis(pcm, 2, kRate, 0.4f);
    Memory m{&ogg, 0};
    OggVorbis_File vf;
    // The null close callback leaves the bytes to ogg, which has to outlive vf.
    if (ov_open_callbacks(&m, &vf, nullptr, 0, ov_callbacks{MemRead, MemSeek, nullptr, MemTell}) != 0) {
        state.SkipWithError("encode failed");
        return;
    }
    std::vector<char> block(2 * 2 * kRate * 3 / 2);  // 1.5 s of 16-bit stereo
    for (auto _ : state) {
        size_t filled = 0;
        // ov_read may hand back less than was asked for, so the block is filled piece by piece.
        while (filled < block.size()) {
            int section = 0;
            const long n = ov_read(&vf, block.data() + filled, static_cast<int>(block.size() - filled), 0, 2, 1, &section);
            // At the end of the stream the decoder rewinds and goes on filling. Ten seconds hold
            // six whole blocks, so the seventh runs across the seam and includes the cost of a
            // seek.
            if (n <= 0) {
                ov_pcm_seek(&vf, 0);
                continue;
            }
            filled += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(block.data());
    }
    ov_clear(&vf);
    // Seconds of music decoded per second of CPU.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1.5,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMusicBlock)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
