// The kit's sound effects and voices differ by what they are: hits by
// strength, a guard's ringing clank, menu pairs that rise or fall, and words
// whose vowel sweeps differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/kit/SoundSynth.h"

namespace {

constexpr uint32_t kRate = 11025;
constexpr double kPi = 3.14159265358979323846;

// Power per frequency of a window (a plain transform over 25 Hz steps).
std::vector<double> Spectrum(const kit::Pcm16& pcm, size_t from, size_t n) {
    std::vector<double> power;
    for (double hz = 25.0; hz < kRate / 2.0; hz += 25.0) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n && from + i < pcm.size(); ++i) {
            const double w = 2.0 * kPi * hz * static_cast<double>(i) / kRate;
            re += pcm[from + i] * std::cos(w);
            im += pcm[from + i] * std::sin(w);
        }
        power.push_back(re * re + im * im);
    }
    return power;
}

double Centroid(const kit::Pcm16& pcm, size_t from, size_t n) {
    const std::vector<double> p = Spectrum(pcm, from, n);
    double sum = 0.0, weighted = 0.0;
    for (size_t k = 0; k < p.size(); ++k) sum += p[k], weighted += p[k] * 25.0 * static_cast<double>(k + 1);
    return sum > 0.0 ? weighted / sum : 0.0;
}

double DominantHz(const kit::Pcm16& pcm, size_t from, size_t n) {
    const std::vector<double> p = Spectrum(pcm, from, n);
    size_t best = 0;
    for (size_t k = 1; k < p.size(); ++k)
        if (p[k] > p[best]) best = k;
    return 25.0 * static_cast<double>(best + 1);
}

double Level(const kit::Pcm16& pcm, size_t from, size_t to) {
    double sum = 0.0;
    to = std::min(to, pcm.size());
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST(SoundSynth, HeavierHitsAreLongerAndLower) {
    const kit::Pcm16 light = kit::HitSound(kRate, 0), medium = kit::HitSound(kRate, 1), heavy = kit::HitSound(kRate, 2);
    EXPECT_LT(light.size(), medium.size());
    EXPECT_LT(medium.size(), heavy.size());
    const size_t w = kRate / 20;
    EXPECT_GT(Centroid(light, 0, w), Centroid(medium, 0, w));
    EXPECT_GT(Centroid(medium, 0, w), Centroid(heavy, 0, w));
    EXPECT_LT(Level(light, 0, light.size()), Level(heavy, 0, light.size())) << "the heavy one is the loudest";
    EXPECT_NE(kit::HitSound(kRate, 1, 1), kit::HitSound(kRate, 1, 2)) << "seeds vary the noise";
    EXPECT_EQ(kit::HitSound(kRate, 1, 1), kit::HitSound(kRate, 1, 1)) << "and repeat it";
}

TEST(SoundSynth, GuardClankRingsOnItsPartialsAfterTheStrike) {
    const kit::Pcm16 clank = kit::GuardClank(kRate), hit = kit::HitSound(kRate, 1);
    // 60..160 ms in: the strike's noise has died, the plate still rings at a
    // clear pitch - unlike a hit, which is noise and a low thump by then.
    const size_t from = kRate * 6 / 100, n = kRate / 10;
    ASSERT_GT(Level(clank, from, from + n), 1000.0);
    const auto peakShare = [](const std::vector<double>& p) {
        double total = 0.0, peak = 0.0;
        for (double v : p) total += v, peak = std::max(peak, v);
        return peak / total;
    };
    EXPECT_GT(peakShare(Spectrum(clank, from, n)), 0.15) << "one partial carries much of the ring";
    EXPECT_GT(DominantHz(clank, from, n), 400.0);
    EXPECT_LT(peakShare(Spectrum(hit, 0, n)), 0.1) << "a hit has no such ring";
}

TEST(SoundSynth, ConfirmRisesCancelFallsAndABlipIsShort) {
    const double hz = 780.0;
    const size_t head = kRate * 5 / 100, n = kRate / 20;
    for (auto [shape, up] : {std::pair{kit::BlipShape::kRising, true}, {kit::BlipShape::kFalling, false}}) {
        const kit::Pcm16 s = kit::MenuBlip(kRate, hz, shape);
        EXPECT_NEAR(hz, DominantHz(s, 0, head), 25.0) << "the first note is the sound's own pitch";
        const double second = DominantHz(s, s.size() - 2 * n, n);
        if (up) {
            EXPECT_GT(second, hz * 1.3);
        } else {
            EXPECT_LT(second, hz * 0.85);
        }
    }
    EXPECT_LT(kit::MenuBlip(kRate, hz, kit::BlipShape::kBlip).size(), kRate / 8);
    EXPECT_GT(kit::MenuBlip(kRate, hz, kit::BlipShape::kChime).size(), kRate / 3);
}

TEST(SoundSynth, WordsSweepTheirOwnVowels) {
    // A front vowel carries its second formant high, a back vowel low.
    const kit::Pcm16 ee = kit::VowelWord(kRate, "ee", 120, 0.5), oo = kit::VowelWord(kRate, "oo", 120, 0.5);
    EXPECT_GT(Centroid(ee, kRate / 10, kRate / 5), Centroid(oo, kRate / 10, kRate / 5) + 300.0);
    // Each word has its own sweep: the centroids over 50 ms steps differ.
    std::set<std::vector<int>> sweeps;
    for (const char* word : {"fight", "round one", "round two", "knock out", "perfect", "you win"}) {
        const kit::Pcm16 s = kit::VowelWord(kRate, word, 120, 0.8);
        ASSERT_GT(Level(s, 0, s.size()), 2000.0) << word;
        std::vector<int> sweep;
        for (size_t at = 0; at + kRate / 20 <= s.size(); at += kRate / 20)
            sweep.push_back(static_cast<int>(Centroid(s, at, kRate / 20) / 100.0));
        sweeps.insert(sweep);
    }
    EXPECT_EQ(6u, sweeps.size());
}

}  // namespace
