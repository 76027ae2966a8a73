#include "tools/kit/SampleMusic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/kit/MusicPackWriter.h"

namespace kit {

Bytes MakeSampleMusicPack() {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<Bytes> tracks;
    for (int t = 0; t < kSampleMusicTracks; ++t) {
        // Roots climb by semitones from A2; a major triad over it.
        const double root = 110.0 * std::pow(2.0, t / 12.0);
        const double notes[3] = {root, root * 1.2599, root * 1.4983};
        std::vector<int16_t> pcm(kSampleMusicRate * 2);
        for (uint32_t i = 0; i < kSampleMusicRate; ++i) {
            const double s = static_cast<double>(i) / kSampleMusicRate;
            const double envelope = std::min(1.0, s * 20.0) * std::min(1.0, (1.0 - s) * 20.0);
            double v = 0.0;
            for (double f : notes) v += std::sin(2.0 * kPi * f * s);
            const auto sample = static_cast<int16_t>(std::lround(2500.0 * envelope * v));
            pcm[2 * i] = sample;
            pcm[2 * i + 1] = sample;
        }
        tracks.push_back(EncodeVorbis(pcm, 2, kSampleMusicRate, 0.0f));
    }
    return MakeMusicPack(tracks);
}

}  // namespace kit
