// The kit's music pack as the game plays it: every track decodes, loops for
// at least 20 s from the game's loop point, is not silent and carries more
// than one pitch over time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <complex>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/NextOggStream.h"
#include "tools/kit/MusicPackWriter.h"
#include "tools/kit/SampleMusic.h"

namespace {

// In-place radix-2 transform; size a power of two.
void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
        const std::complex<double> w(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wn(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wn;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wn *= w;
            }
        }
    }
}

// The strongest frequency between 50 Hz and 2 kHz of `n` (a power of two)
// samples from `at`, as the nearest semitone number; -1 for a quiet window.
int DominantSemitone(const std::vector<int16_t>& pcm, size_t at, size_t n, uint32_t rate) {
    std::vector<std::complex<double>> a(n);
    double energy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(n));
        a[i] = pcm[at + i] * hann;
        energy += static_cast<double>(pcm[at + i]) * pcm[at + i];
    }
    if (std::sqrt(energy / static_cast<double>(n)) < 100.0) return -1;
    Fft(a);
    const size_t lo = 50 * n / rate, hi = 2000 * n / rate;
    size_t best = lo;
    for (size_t k = lo; k <= hi; ++k)
        if (std::abs(a[k]) > std::abs(a[best])) best = k;
    const double hz = static_cast<double>(best) * rate / static_cast<double>(n);
    return static_cast<int>(std::lround(69.0 + 12.0 * std::log2(hz / 440.0)));
}

double Rms(const std::vector<int16_t>& pcm, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

uint32_t U32(const kit::Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(SampleMusic, EveryTrackLoopsLongWithMelodyAndRhythm) {
    const kit::Bytes pack = kit::MakeSampleMusicPack();
    ASSERT_GE(pack.size(), 8u + 8u * kit::kSampleMusicTracks);
    const uint32_t count = U32(pack, 4);
    ASSERT_EQ(uint32_t{kit::kSampleMusicTracks}, count);
    ASSERT_EQ(uint32_t{CNextOggStream::kBuiltInLoopTracks}, count) << "one track for each loop point the game knows";
    std::set<std::vector<int>> melodies;
    for (uint32_t t = 0; t < count; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const uint32_t offset = U32(pack, 8 + 8 * t), size = U32(pack, 12 + 8 * t);
        ASSERT_LE(uint64_t{offset} + size, pack.size());
        const kit::DecodedPcm pcm =
            kit::DecodeVorbis(kit::Bytes(pack.begin() + offset, pack.begin() + offset + size));
        ASSERT_EQ(kit::kSampleMusicChannels, pcm.channels);
        ASSERT_EQ(kit::kSampleMusicRate, pcm.rate);
        const size_t frames = pcm.samples.size();
        const double seconds = static_cast<double>(frames) / pcm.rate;

        // The player seeks back to the loop start at the end of the data, or
        // at the loop end if the data went on past it.
        const CNextOggStream::LoopPoints loop = CNextOggStream::BuiltInLoop(static_cast<int>(t));
        const size_t start = static_cast<size_t>(uint64_t{loop.start} * pcm.rate / CNextOggStream::kLoopPointRate);
        const size_t end = static_cast<size_t>(uint64_t{loop.end} * pcm.rate / CNextOggStream::kLoopPointRate);
        if (loop.end != 0) {
            ASSERT_LT(start, frames) << "the loop start lies inside the track";
            const size_t loopEnd = std::min(end, frames);
            EXPECT_GE(static_cast<double>(loopEnd - start) / pcm.rate, 20.0) << "the loop body";
            // The body is periodic: its last sample runs on into its first
            // with no larger step than the music itself takes.
            int largestStep = 0;
            for (size_t i = start + 1; i < loopEnd; ++i)
                largestStep = std::max(largestStep, std::abs(pcm.samples[i] - pcm.samples[i - 1]));
            EXPECT_LE(std::abs(pcm.samples[loopEnd - 1] - pcm.samples[start]), largestStep) << "the seam";
        } else if (kit::SampleMusicStyle(static_cast<int>(t)) == kit::MusicStyle::kFanfare) {
            EXPECT_GE(seconds, 5.0) << "a fanfare plays once";
        } else {
            EXPECT_GE(seconds, 20.0);
        }

        // Loud enough to be music at the mixer's level, and never a second
        // of silence inside the body.
        const size_t body = loop.end != 0 ? start : 0;
        EXPECT_GT(Rms(pcm.samples, body, frames), 2000.0);
        for (size_t at = body; at + pcm.rate <= frames; at += pcm.rate / 2)
            EXPECT_GT(Rms(pcm.samples, at, at + pcm.rate), 300.0) << "silent from " << at;

        // More than one pitch over time: the dominant semitone of half-second
        // windows takes several values.
        std::vector<int> semitones;
        for (size_t at = body; at + 8192 <= frames; at += pcm.rate / 2)
            semitones.push_back(DominantSemitone(pcm.samples, at, 8192, pcm.rate));
        const std::set<int> distinct(semitones.begin(), semitones.end());
        EXPECT_GE(distinct.size(), 4u);
        melodies.insert(semitones);
    }
    EXPECT_EQ(size_t{count}, melodies.size()) << "no two tracks are the same music";
}

}  // namespace
