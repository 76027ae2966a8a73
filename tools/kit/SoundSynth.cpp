/*
 * Builds short mono effects and voice-like words sample by sample in doubles, then turns them into
 * 16-bit samples. The generators share one path: Frames fixes the length, a loop fills the samples
 * from sines, pulses or filtered noise under an envelope, and ToPcm scales the loudest one to the
 * sound's own peak. Because of that last step, only the balance between the parts matters inside a
 * loop, not their absolute level. Noise and Resonator carry state between samples, so they must be
 * stepped in sample order.
 */
#include "tools/kit/SoundSynth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Linear congruential generator whose unsigned state wraps modulo 2^32, so a given seed repeats
// the same sequence.
struct Noise {
    uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so the top 24 are used: 0 maps to -1
        // and 16777215 to exactly 1.
        return static_cast<double>(state >> 8) / 8388607.5 - 1.0;
    }
};

// A two-pole resonator at `hz` with bandwidth `bw`, its gain at `hz` one.
struct Resonator {
    double b1 = 0, b2 = 0, a = 0, y1 = 0, y2 = 0;
    // Places the poles at radius r and angle theta; a positive bandwidth keeps r below 1, so the
    // ringing dies out. y1 and y2 are left alone, which lets a sounding filter be retuned between
    // samples.
    void Set(double hz, double bw, double rate) {
        const double r = std::exp(-kPi * bw / rate);
        const double theta = 2.0 * kPi * hz / rate;
        b1 = 2.0 * r * std::cos(theta);
        b2 = -r * r;
        // The length of (re, im) is the distance from the tuned frequency to the mirrored pole,
        // and 1 - r the distance to the near one; their product cancels the gain there.
        const double re = 1.0 - r * std::cos(2.0 * theta), im = r * std::sin(2.0 * theta);
        a = (1.0 - r) * std::sqrt(re * re + im * im);
    }
    double Step(double x) {
        const double y = a * x + b1 * y1 + b2 * y2;
        y2 = y1, y1 = y;
        return y;
    }
};

// Scales by the loudest sample, so a generator may exceed 1 without clipping: with peak 0.8 the
// loudest becomes 26214. The tiny floor for m keeps a silent input from dividing by zero.
Pcm16 ToPcm(const std::vector<double>& v, double peak) {
    double m = 1e-9;
    for (double s : v) m = std::max(m, std::abs(s));
    Pcm16 out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<int16_t>(std::lround(v[i] / m * peak * 32767.0));
    return out;
}

// Rounds down but never to zero frames: 0.5 s at 22050 gives 11025.
size_t Frames(uint32_t rate, double seconds) { return std::max<size_t>(1, static_cast<size_t>(seconds * rate)); }

}  // namespace

// Works in place. m starts at 1, so silence stays silent and an empty sound is left empty; samples
// are widened to int because the absolute value of -32768 does not fit in int16_t.
void Normalise(Pcm16& pcm, double peak) {
    int m = 1;
    for (int16_t s : pcm) m = std::max(m, std::abs(static_cast<int>(s)));
    for (int16_t& s : pcm) s = static_cast<int16_t>(std::lround(s * peak * 32767.0 / m));
}

// Strength is clamped because it indexes the tables below; any value under 0 sounds as 0, any over
// 2 as 2.
Pcm16 HitSound(uint32_t rate, int strength, uint32_t seed) {
    strength = std::clamp(strength, 0, 2);
    static constexpr double kLength[3] = {0.12, 0.22, 0.38};
    static constexpr double kThumpHz[3] = {190.0, 120.0, 70.0};
    static constexpr double kNoiseDecay[3] = {60.0, 32.0, 18.0};
    static constexpr double kNoiseHz[3] = {2600.0, 1600.0, 900.0};
    static constexpr double kPeak[3] = {0.55, 0.75, 0.95};
    const size_t n = Frames(rate, kLength[strength]);
    std::vector<double> v(n);
    Noise noise{0x48490000u + seed * 31u + static_cast<uint32_t>(strength)};
    Resonator band;
    band.Set(kNoiseHz[strength], kNoiseHz[strength] * 0.8, rate);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double end = std::min(1.0, (kLength[strength] - t) / 0.02);
        // The phase is summed step by step because the frequency moves: a light hit starts at 190
        // * 2.5 = 475 Hz and sinks towards 190. Computing sin(f * t) with a changing f would bend
        // the pitch wrongly.
        phase += 2.0 * kPi * kThumpHz[strength] * (1.0 + 1.5 * std::exp(-t * 40.0)) / rate;
        const double thump = std::sin(phase) * std::exp(-t * (14.0 - 3.0 * strength));
        const double crack = band.Step(noise.Next()) * 6.0 * std::exp(-t * kNoiseDecay[strength]);
        v[i] = end * ((0.4 + 0.3 * strength) * thump + crack);
    }
    return ToPcm(v, kPeak[strength]);
}

Pcm16 GuardClank(uint32_t rate, uint32_t seed) {
    const double seconds = 0.35;
    const size_t n = Frames(rate, seconds);
    std::vector<double> v(n);
    Noise noise{0x434C0000u + seed};
    // Partials of a struck plate: inharmonic ratios, the high ones dying first.
    static constexpr std::array<double, 5> kRatio = {1.0, 2.32, 3.61, 4.87, 6.13};
    // At low rates the base drops so the top partial, 6.13 * 0.07 = 0.429 of the rate, stays below
    // half the rate and does not alias.
    const double base = std::min(620.0, rate * 0.07);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        double s = 0.0;
        for (size_t k = 0; k < kRatio.size(); ++k) {
            const double hz = base * kRatio[k];
            if (hz >= rate * 0.45) continue;
            s += std::sin(2.0 * kPi * hz * t + static_cast<double>(k)) * std::exp(-t * (9.0 + 6.0 * static_cast<double>(k))) /
                 (1.0 + 0.4 * static_cast<double>(k));
        }
        s += noise.Next() * 0.8 * std::exp(-t * 80.0);  // the strike
        v[i] = s * std::min(1.0, (seconds - t) / 0.02);
    }
    return ToPcm(v, 0.8);
}

Pcm16 Whoosh(uint32_t rate, double seconds, uint32_t seed) {
    const size_t n = Frames(rate, seconds);
    std::vector<double> v(n);
    Noise noise{0x57480000u + seed};
    Resonator band;
    for (size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(n);
        band.Set(std::min(rate * 0.4, 500.0 + 2500.0 * x), 600.0, rate);  // the band sweeps up with the swing
        // The squared sine is zero at the start and one halfway, so the noise swells and fades
        // without a click.
        v[i] = band.Step(noise.Next()) * std::sin(kPi * x) * std::sin(kPi * x);
    }
    return ToPcm(v, 0.5);
}

// Weight drives length, filter pitch, the share of the sine and the peak. At 0 it is 80 ms of
// filtered noise at peak 0.35; at 1 it is 180 ms with the sine added, at peak 0.7.
Pcm16 Thud(uint32_t rate, double weight, uint32_t seed) {
    const double seconds = 0.08 + 0.1 * weight;
    const size_t n = Frames(rate, seconds);
    std::vector<double> v(n);
    Noise noise{0x54480000u + seed};
    Resonator low;
    low.Set(180.0 - 60.0 * weight, 150.0, rate);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += 2.0 * kPi * (60.0 + 40.0 * std::exp(-t * 30.0)) / rate;
        v[i] = (std::sin(phase) * weight + low.Step(noise.Next()) * 4.0) * std::exp(-t * 30.0) *
               std::min(1.0, (seconds - t) / 0.01);
    }
    return ToPcm(v, 0.35 + 0.35 * weight);
}

Pcm16 MenuBlip(uint32_t rate, double hz, BlipShape shape) {
    // Notes: {frequency ratio, start, length} in seconds; the first note holds
    // steady through its first 60 ms so it reads as its own pitch.
    struct Note {
        double ratio, at, length;
    };
    std::vector<Note> notes;
    switch (shape) {
    case BlipShape::kBlip: notes = {{1.0, 0.0, 0.09}}; break;
    case BlipShape::kRising: notes = {{1.0, 0.0, 0.08}, {1.5, 0.075, 0.16}}; break;
    case BlipShape::kFalling: notes = {{1.0, 0.0, 0.08}, {0.75, 0.075, 0.16}}; break;
    case BlipShape::kChime: notes = {{1.0, 0.0, 0.30}, {1.26, 0.075, 0.30}, {1.5, 0.15, 0.40}}; break;
    }
    double total = 0.0;
    // The latest end decides the length, not the sum, since notes overlap: the chime ends at 0.15
    // + 0.40 = 0.55 s.
    for (const Note& note : notes) total = std::max(total, note.at + note.length);
    std::vector<double> v(Frames(rate, total));
    for (const Note& note : notes) {
        const size_t from = static_cast<size_t>(note.at * rate), len = Frames(rate, note.length);
        const double f = hz * note.ratio;
        for (size_t i = 0; i < len && from + i < v.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double attack = std::min(1.0, t / 0.003);
            const double release = std::min(1.0, (note.length - t) / 0.03);
            const double decay = shape == BlipShape::kChime ? std::exp(-t * 6.0) : 1.0 - 0.4 * t / note.length;
            // A bright square-ish tone: the fundamental and its odd harmonics.
            double s = std::sin(2.0 * kPi * f * t);
            // Harmonics at or above 0.45 of the rate are left out to avoid aliasing: at 22050 a
            // 2000 Hz note keeps its third, 6000 Hz, but not its fifth, 10000 Hz.
            for (int h = 3; h <= 7 && f * h < rate * 0.45; h += 2) s += std::sin(2.0 * kPi * f * h * t) / (h * 1.5);
            v[from + i] += s * attack * release * decay;
        }
    }
    return ToPcm(v, 0.5);
}

Pcm16 VowelWord(uint32_t rate, std::string_view word, double pitchHz, double seconds) {
    struct Formants {
        double f1, f2, f3;
    };
    // Setting bit 0x20 folds capitals to lower case. The result points at static data, or is null
    // for a character that is no vowel here.
    const auto vowel = [](char c) -> const Formants* {
        static constexpr Formants kA{730, 1090, 2440}, kE{530, 1840, 2480}, kI{300, 2250, 2950}, kO{570, 840, 2410},
            kU{320, 870, 2240};
        switch (c | 0x20) {
        case 'a': return &kA;
        case 'e': return &kE;
        case 'i': case 'y': return &kI;
        case 'o': return &kO;
        case 'u': case 'w': return &kU;
        default: return nullptr;
        }
    };
    // The word as a row of segments: vowels, hissing consonants and stops.
    struct Segment {
        Formants f;
        // Values between mix both sources, as the stops do with 0.6; a negative value marks a
        // pause with no source at all.
        double hiss;    // 0 voiced, 1 noise
        double weight;  // relative length
    };
    std::vector<Segment> segs;
    Formants last{500, 1500, 2500};
    for (char c : word) {
        if (const Formants* f = vowel(c)) {
            segs.push_back({*f, 0.0, 1.0}), last = *f;
        } else if (c == 's' || c == 'S' || c == 'z' || c == 'f' || c == 'h' || c == 'x' || c == 'c') {
            segs.push_back({{2500, 4200, 5200}, 1.0, 0.5});
        } else if (c == 't' || c == 'k' || c == 'p' || c == 'd' || c == 'g' || c == 'b') {
            segs.push_back({last, 0.6, 0.25});
        } else if (c == ' ') {
            segs.push_back({last, -1.0, 0.3});  // a short pause
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            segs.push_back({{300, 1300, 2500}, 0.0, 0.4});  // a voiced consonant: a nasal hum
        }
    }
    // A word with no usable character still sounds, as one neutral vowel; the loop below needs at
    // least one segment.
    if (segs.empty()) segs.push_back({last, 0.0, 1.0});
    double weights = 0.0;
    for (const Segment& s : segs) weights += s.weight;

    const size_t n = Frames(rate, seconds);
    std::vector<double> v(n);
    Noise noise{0x564F0000u + static_cast<uint32_t>(word.size())};
    // The letters are folded into the seed, so words of equal length also get different noise.
    for (char c : word) noise.state = noise.state * 31u + static_cast<uint8_t>(c);
    std::array<Resonator, 3> res;
    double phase = 0.0, segAt = 0.0;
    // seg and segAt, the weight before it, only move forward. In "ta" the weights are 0.25 and 1,
    // so the vowel starts a fifth of the way in.
    size_t seg = 0;
    const double nyquist = rate * 0.45;
    for (size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(n);
        while (seg + 1 < segs.size() && x * weights >= segAt + segs[seg].weight) segAt += segs[seg++].weight;
        const Segment& s = segs[seg];
        // Glide towards the next segment's formants over the segment's second half.
        const Segment& next = segs[std::min(seg + 1, segs.size() - 1)];
        const double within = std::clamp((x * weights - segAt) / s.weight, 0.0, 1.0);
        const double g = std::max(0.0, within - 0.5) * 2.0;
        const double f[3] = {s.f.f1 + (next.f.f1 - s.f.f1) * g, s.f.f2 + (next.f.f2 - s.f.f2) * g,
                             s.f.f3 + (next.f.f3 - s.f.f3) * g};
        // The filters are retuned every sample but keep their ringing, which makes the glide
        // smooth.
        for (int k = 0; k < 3; ++k) res[static_cast<size_t>(k)].Set(std::min(f[k], nyquist), 80.0 + 40.0 * k, rate);
        // A pitch that rises a little, then falls to the end, as a call does.
        const double pitch = pitchHz * (1.0 + 0.15 * std::sin(kPi * std::min(1.0, x * 1.6)) - 0.25 * x);
        phase += pitch / rate;
        // The glottis as one pulse a period (a flat spectrum the formants
        // shape) with a little breath.
        double pulse = noise.Next() * 0.03;
        // Subtracting 1 rather than clearing keeps the fraction of a period, so the pitch stays
        // true on average.
        if (phase >= 1.0) phase -= 1.0, pulse += 1.0;
        const double src = s.hiss < 0.0 ? 0.0 : pulse * (1.0 - s.hiss) + noise.Next() * s.hiss * 0.3;
        double out = 0.0;
        for (int k = 0; k < 3; ++k) out += res[static_cast<size_t>(k)].Step(src) * (k == 0 ? 1.0 : 0.7 / k);
        const double env = std::min(1.0, x * seconds / 0.02) * std::min(1.0, (1.0 - x) * seconds / 0.08);
        v[i] = out * env;
    }
    return ToPcm(v, 0.8);
}

}  // namespace kit
