// Content kit: a small synthesiser of the game's sound effects and voices,
// mono 16-bit at any rate. Every sound is made from fixed seeds, so the data
// repeats byte for byte.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kit {

using Pcm16 = std::vector<int16_t>;

// A landed blow: 0 light (short, bright slap), 1 medium, 2 heavy (long, low
// thump under a noise crack).
Pcm16 HitSound(uint32_t rate, int strength, uint32_t seed = 1);
// A guarded blow: a metallic clank of inharmonic ringing partials.
Pcm16 GuardClank(uint32_t rate, uint32_t seed = 1);
// A swing through the air: band-limited noise that swells and fades.
Pcm16 Whoosh(uint32_t rate, double seconds, uint32_t seed = 1);
// A foot on the ground: a soft low thud; heavier for a landing.
Pcm16 Thud(uint32_t rate, double weight, uint32_t seed = 1);

enum class BlipShape {
    kBlip,     // one short note
    kRising,   // the note, then a fifth above: a confirm
    kFalling,  // the note, then a fourth below: a cancel
    kChime,    // the note and two more rising, ringing: a find or a level up
};
// A menu sound whose first note (the first 60 ms) sounds at `hz` with only
// its harmonics beside it.
Pcm16 MenuBlip(uint32_t rate, double hz, BlipShape shape);

// A spoken-like word: a voiced pulse train through vowel formants, one vowel
// per vowel letter of `word`, noise for its hissing consonants and a pitch
// that falls to the end. Different words give different sweeps.
Pcm16 VowelWord(uint32_t rate, std::string_view word, double pitchHz, double seconds);

// Scales a sound so its peak is `peak` of full scale.
void Normalise(Pcm16& pcm, double peak);

}  // namespace kit
