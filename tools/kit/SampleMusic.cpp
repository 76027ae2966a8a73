#include "tools/kit/SampleMusic.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/NextOggStream.h"
#include "tools/kit/MusicPackWriter.h"

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSampleMusicRate;

// A small fixed generator: the same seed gives the same music everywhere.
struct Rng {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    double Unit() { return static_cast<double>(Next() & 0xFFFF) / 65535.0; }
    double Noise() { return Unit() * 2.0 - 1.0; }
};

double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};

struct StyleParams {
    double bpm;
    bool minor;
    int bassSteps;    // sixteenths per bass note
    double padLevel;
    double bassLevel;
    double leadLevel;
    double drumLevel;
    uint16_t kick, snare, hat;  // one bit per sixteenth of the bar
    std::array<std::array<int, 4>, 3> progressions;
};

StyleParams Params(MusicStyle style) {
    switch (style) {
    case MusicStyle::kBattle:
        return {148, true, 2, 0.22, 0.45, 0.36, 0.60, 0x0505, 0x1010, 0x5555,
                {{{0, 5, 2, 6}, {0, 6, 5, 4}, {0, 3, 5, 4}}}};
    case MusicStyle::kMenu:
        return {116, false, 4, 0.24, 0.36, 0.30, 0.40, 0x0101, 0x1010, 0x4444,
                {{{0, 4, 5, 3}, {0, 5, 3, 4}, {0, 3, 4, 4}}}};
    case MusicStyle::kStory:
        return {84, true, 8, 0.30, 0.32, 0.28, 0.26, 0x0401, 0x0100, 0x1111,
                {{{0, 3, 5, 4}, {0, 5, 6, 4}, {0, 5, 3, 6}}}};
    case MusicStyle::kEnding:
        return {76, false, 16, 0.32, 0.30, 0.30, 0.18, 0x0101, 0x0000, 0x4444,
                {{{0, 5, 3, 4}, {3, 4, 0, 5}, {0, 3, 0, 4}}}};
    case MusicStyle::kFanfare:
        break;
    }
    return {120, false, 4, 0.30, 0.34, 0.36, 0.50, 0x0101, 0x1010, 0x5555,
            {{{0, 3, 4, 0}, {0, 4, 3, 0}, {0, 5, 4, 0}}}};
}

// One layer of the loop body, rendered circularly: a note ringing past the
// body's end sounds on at its start, so the loop has no seam.
struct Layer {
    std::vector<float> s;
    void Add(size_t at, float v) { s[at % s.size()] += v; }
};

void Pad(Layer& l, size_t start, size_t len, const std::array<double, 3>& notes, double level) {
    const size_t release = static_cast<size_t>(0.25 * kRate);
    for (int k = 0; k < 3; ++k) {
        const double f = MidiHz(notes[static_cast<size_t>(k)]);
        const double detune = 1.0 + 0.003 * (k - 1);
        for (size_t i = 0; i < len + release; ++i) {
            const double t = static_cast<double>(i) / kRate;
            double env = std::min(1.0, t / 0.15);
            if (i >= len) env *= 1.0 - static_cast<double>(i - len) / static_cast<double>(release);
            const double p = 2.0 * kPi * f * t;
            const double v = std::sin(p) + 0.4 * std::sin(2.0 * p * detune) + 0.15 * std::sin(3.0 * p);
            l.Add(start + i, static_cast<float>(level / 3.0 * env * v));
        }
    }
}

void Bass(Layer& l, size_t start, size_t len, double note, double level) {
    const double f = MidiHz(note);
    for (size_t i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double left = static_cast<double>(len - i) / kRate;
        const double env = std::min(1.0, t / 0.005) * std::min(1.0, left / 0.02) * (0.55 + 0.45 * std::exp(-t * 6.0));
        const double p = 2.0 * kPi * f * t;
        l.Add(start + i, static_cast<float>(level * env * std::tanh(2.2 * std::sin(p) + 0.3 * std::sin(2.0 * p))));
    }
}

void Lead(Layer& l, size_t start, size_t len, double note, double level, MusicStyle style) {
    const double f = MidiHz(note);
    const size_t tail = style == MusicStyle::kEnding ? static_cast<size_t>(0.6 * kRate) : static_cast<size_t>(0.04 * kRate);
    for (size_t i = 0; i < len + tail; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double env = std::min(1.0, t / 0.01);
        if (i >= len) env *= 1.0 - static_cast<double>(i - len) / static_cast<double>(tail);
        double v = 0.0;
        switch (style) {
        case MusicStyle::kBattle:
        case MusicStyle::kFanfare: {  // a bright reed: a squared sine with vibrato
            const double p = 2.0 * kPi * f * t + 0.6 * std::sin(2.0 * kPi * 5.5 * t) * std::min(1.0, t * 3.0);
            v = std::tanh(3.0 * std::sin(p)) * 0.7 + 0.3 * std::sin(2.0 * p);
            env *= 0.75 + 0.25 * std::exp(-t * 8.0);
            break;
        }
        case MusicStyle::kMenu: {  // a pluck
            const double p = 2.0 * kPi * f * t;
            v = std::sin(p) + 0.5 * std::sin(2.0 * p) * std::exp(-t * 10.0);
            env *= std::exp(-t * 4.0);
            break;
        }
        case MusicStyle::kStory: {  // a flute: a sine with breath and slow vibrato
            const double p = 2.0 * kPi * f * t + 0.25 * std::sin(2.0 * kPi * 4.5 * t) * std::min(1.0, t * 2.0);
            v = std::sin(p) + 0.12 * std::sin(3.0 * p);
            env *= std::min(1.0, t / 0.06);
            break;
        }
        case MusicStyle::kEnding: {  // a bell: inharmonic partials decaying at their own rates
            const double p = 2.0 * kPi * f * t;
            v = std::sin(p) * std::exp(-t * 2.0) + 0.5 * std::sin(2.76 * p) * std::exp(-t * 5.0) +
                0.25 * std::sin(5.4 * p) * std::exp(-t * 9.0);
            break;
        }
        }
        l.Add(start + i, static_cast<float>(level * env * v));
    }
}

void Kick(Layer& l, size_t start, double level) {
    const size_t len = static_cast<size_t>(0.22 * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * kPi * (45.0 + 110.0 * std::exp(-t * 30.0)) / kRate;
        l.Add(start + i, static_cast<float>(level * std::exp(-t * 14.0) * std::sin(phase)));
    }
}

void Snare(Layer& l, size_t start, double level, Rng& rng) {
    const size_t len = static_cast<size_t>(0.16 * kRate);
    for (size_t i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v = 0.7 * rng.Noise() * std::exp(-t * 22.0) + 0.4 * std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t * 30.0);
        l.Add(start + i, static_cast<float>(level * v));
    }
}

void Hat(Layer& l, size_t start, double level, Rng& rng) {
    const size_t len = static_cast<size_t>(0.04 * kRate);
    double last = 0.0;
    for (size_t i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double n = rng.Noise();
        l.Add(start + i, static_cast<float>(level * 0.35 * (n - last) * std::exp(-t * 90.0)));  // a high-passed burst
        last = n;
    }
}

}  // namespace

MusicStyle SampleMusicStyle(int track) {
    if (track >= 1 && track <= 11) return MusicStyle::kBattle;  // the stages' and the boss's
    if (track == 14) return MusicStyle::kFanfare;
    if (track == 16 || track == 32) return MusicStyle::kEnding;
    if (track == 28 || track == 29 || track == 30 || track == 0 || track == 13) return MusicStyle::kMenu;
    return MusicStyle::kStory;
}

std::vector<int16_t> SynthesiseSampleTrack(int track, uint32_t introFrames, bool loops, uint32_t* bodyFrames) {
    const MusicStyle style = SampleMusicStyle(track);
    const StyleParams sp = Params(style);
    Rng rng{0x4B440000u + static_cast<uint32_t>(track) * 7919u};
    const double bpm = sp.bpm + rng.Below(9) - 4;
    const size_t step = static_cast<size_t>(kRate * 60.0 / bpm / 4.0);  // a sixteenth
    const size_t bar = 16 * step;
    // Whole groups of four bars, at least the minimum loop length.
    size_t bars = 4;
    while (static_cast<double>(bars * bar) / kRate < kSampleMusicMinLoopSeconds + 0.5) bars += 4;
    if (style == MusicStyle::kFanfare) bars = 4;
    const size_t body = bars * bar;
    if (bodyFrames) *bodyFrames = static_cast<uint32_t>(body);

    const int key = 45 + (track * 5) % 12;  // A2 and round the circle of fourths
    const auto& scale = sp.minor ? kMinor : kMajor;
    const auto degree = [&](int d) {  // scale degree d (may exceed 7) to a note above the key
        const int oct = d >= 0 ? d / 7 : (d - 6) / 7;
        return key + 12 * oct + scale[static_cast<size_t>(d - 7 * oct)];
    };
    const auto& prog = sp.progressions[static_cast<size_t>(rng.Below(3))];

    enum { kPadL, kBassL, kDrumL, kLeadL, kLayers };
    std::array<Layer, kLayers> layers;
    for (Layer& l : layers) l.s.assign(body, 0.0f);

    // Harmony and bass: one chord per bar, the progression twice as slow in
    // the story and ending styles.
    const bool slow = style == MusicStyle::kStory || style == MusicStyle::kEnding;
    std::vector<int> chordOfBar(bars);
    for (size_t b = 0; b < bars; ++b) chordOfBar[b] = prog[(slow ? b / 2 : b) % 4];
    for (size_t b = 0; b < bars; ++b) {
        const int c = chordOfBar[b];
        Pad(layers[kPadL], b * bar, bar, {double(degree(c) + 12), double(degree(c + 2) + 12), double(degree(c + 4) + 12)},
            sp.padLevel);
        for (size_t s = 0; s < 16; s += static_cast<size_t>(sp.bassSteps)) {
            // Battle bass jumps to the octave on the off-beats.
            const int octave = style == MusicStyle::kBattle && (s / 2) % 2 == 1 ? 12 : 0;
            const int note = (style == MusicStyle::kMenu && s == 8 ? degree(c + 4) : degree(c)) - 12 + octave;
            Bass(layers[kBassL], b * bar + s * step, static_cast<size_t>(sp.bassSteps) * step - step / 4, note,
                 sp.bassLevel);
        }
    }
    // Drums, with a fill in the last bar of every four.
    for (size_t b = 0; b < bars; ++b) {
        const bool fill = b % 4 == 3 && style != MusicStyle::kEnding;
        for (size_t s = 0; s < 16; ++s) {
            const size_t at = b * bar + s * step;
            const uint16_t bit = static_cast<uint16_t>(1u << s);
            if (sp.kick & bit) Kick(layers[kDrumL], at, sp.drumLevel);
            if ((sp.snare & bit) || (fill && s >= 12 && s % (style == MusicStyle::kBattle ? 1 : 2) == 0))
                Snare(layers[kDrumL], at, sp.drumLevel * (s >= 12 && fill ? 0.7 : 1.0), rng);
            if (sp.hat & bit) Hat(layers[kDrumL], at, sp.drumLevel * (s % 4 == 0 ? 1.0 : 0.7), rng);
        }
    }
    // Melody: a walk over the scale in a rhythm motif of two bars that
    // repeats; notes on a chord change land on a chord tone; the second half
    // of every eight bars answers the first with the same rhythm.
    static constexpr std::array<std::array<int, 8>, 4> kMotifs = {{
        {4, 2, 2, 4, 4, 8, 4, 4},
        {2, 2, 4, 2, 2, 4, 8, 8},
        {6, 2, 4, 4, 4, 4, 4, 4},
        {3, 3, 2, 4, 4, 4, 4, 8},
    }};
    const auto& motif = kMotifs[static_cast<size_t>(rng.Below(4))];
    const int lengthScale = slow ? 2 : 1;
    int pos = 9 + rng.Below(3);  // a degree above the key's second octave
    std::vector<int> phrase;       // the degrees of the first half of an eight-bar group
    size_t inHalf = 0;
    size_t lastHalf = SIZE_MAX;
    for (size_t at = 0; at < bars * 16;) {
        const int len = motif[inHalf % motif.size()] * lengthScale;
        const size_t b = at / 16;
        const size_t half = b / 4;
        if (half != lastHalf) {
            lastHalf = half;
            inHalf = 0;
            if (half % 2 == 0) phrase.clear();
        }
        const bool answer = half % 2 == 1 && b % 4 != 3 && inHalf < phrase.size();
        static constexpr std::array<int, 8> kSteps = {-2, -1, -1, 1, 1, 2, 0, 3};
        const int walk = kSteps[static_cast<size_t>(rng.Below(8))];
        if (answer) {
            pos = phrase[inHalf];
        } else {
            pos = std::clamp(pos + walk, 7, 16);
            if (at % 16 == 0 || len >= 8) {  // snap to the bar's chord
                const int c = chordOfBar[b];
                int best = pos, bestDist = 99;
                for (int tone : {c, c + 2, c + 4, c + 7, c + 9, c + 11, c + 14, c + 16}) {
                    if (std::abs(tone - pos) < bestDist) bestDist = std::abs(tone - pos), best = tone;
                }
                pos = best;
            }
        }
        if (half % 2 == 0) phrase.push_back(pos);
        const int note = degree(pos) + 12;
        // A rest now and then, never on the first note of a bar.
        const bool rest = at % 16 != 0 && rng.Below(7) == 0;
        const size_t frames = static_cast<size_t>(len) * step;
        if (!rest)
            Lead(layers[kLeadL], at * step, frames - std::min(frames / 5, step / 2), note, sp.leadLevel, style);
        at += static_cast<size_t>(len);
        ++inHalf;
    }

    // The intro: pad and bass from the start; the drums four bars before the
    // loop; the melody at the loop. The loop body alone has every layer.
    const size_t total = static_cast<size_t>(introFrames) + body;
    const size_t drumsFrom = introFrames >= 4 * bar ? introFrames - 4 * bar : 0;
    std::vector<int16_t> pcm(total);
    const double gain = 0.55;
    const size_t fadeIn = static_cast<size_t>(0.3 * kRate);
    const size_t fadeOut = static_cast<size_t>(1.5 * kRate);
    for (size_t i = 0; i < total; ++i) {
        const size_t ph = (i + body - static_cast<size_t>(introFrames) % body) % body;
        double v = layers[kPadL].s[ph] + layers[kBassL].s[ph];
        if (i >= drumsFrom) v += layers[kDrumL].s[ph];
        if (i >= introFrames) v += layers[kLeadL].s[ph];
        v = std::tanh(v * gain);
        if (i < fadeIn && (introFrames > 0 || !loops)) v *= static_cast<double>(i) / static_cast<double>(fadeIn);
        if (!loops && total - i < fadeOut) v *= static_cast<double>(total - i) / static_cast<double>(fadeOut);
        pcm[i] = static_cast<int16_t>(std::lround(v * 30000.0));
    }
    return pcm;
}

Bytes MakeSampleMusicPack() {
    // Tracks are independent: synthesised and encoded on a few threads, each
    // into its own place, so the pack is the same whatever the order.
    std::vector<Bytes> tracks(kSampleMusicTracks);
    std::atomic<int> next{0};
    const auto work = [&]() {
        for (int t; (t = next.fetch_add(1)) < kSampleMusicTracks;) {
            const CNextOggStream::LoopPoints loop = CNextOggStream::BuiltInLoop(t);
            const auto intro =
                static_cast<uint32_t>(uint64_t{loop.start} * kSampleMusicRate / CNextOggStream::kLoopPointRate);
            tracks[static_cast<size_t>(t)] =
                EncodeVorbis(SynthesiseSampleTrack(t, intro, loop.end != 0), kSampleMusicChannels, kSampleMusicRate, -0.1f);
        }
    };
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < helpers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& th : threads) th.join();
    return MakeMusicPack(tracks);
}

}  // namespace kit
