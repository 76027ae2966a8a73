// Hashes of a battle's state: the fighters (positions, speeds, flags,
// meters, counters, actions, motions, script cursors, kept requests, hit
// records) and, for a whole battle, the round record, round manager and its
// banners, camera, shake, the battle screen's state and the draw counter.
// The same inputs give the same hashes, run after run and at any window size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CharaEffectList;
class PlayerTask;
class VSMain;

namespace battlehash {

// FNV-1a, 64 bits, over the bytes given. A step is (value ^ byte) * prime,
// and a zero byte leaves the xor out, so a run of k zero bytes is one product
// by prime^k: a word whose upper bytes are zero (most counters, flags and
// cleared floats) costs one or two steps instead of four, with the same value.
class StateHash {
public:
    static constexpr uint64_t kPrime = 0x100000001b3ull;

    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        uint64_t v = value_;
        size_t i = 0;
        for (; i + 4 <= size; i += 4)
            v = Word(v, uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24);
        for (; i < size; ++i) v = (v ^ p[i]) * kPrime;
        value_ = v;
    }
    void U32(uint32_t v) { value_ = Word(value_, v); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) {  // the bit pattern
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    uint64_t Value() const { return value_; }

private:
    static constexpr uint64_t kPrime2 = kPrime * kPrime;
    static constexpr uint64_t kPrime3 = kPrime2 * kPrime;
    static constexpr uint64_t kPrime4 = kPrime2 * kPrime2;

    // The four bytes of w, lowest first (the order they have in memory).
    static uint64_t Word(uint64_t v, uint32_t w) {
        if (w < 0x100u) return (v ^ w) * kPrime4;
        if (w < 0x10000u) return ((v ^ (w & 0xffu)) * kPrime ^ (w >> 8)) * kPrime3;
        v = (v ^ (w & 0xffu)) * kPrime;
        v = (v ^ ((w >> 8) & 0xffu)) * kPrime;
        v = (v ^ ((w >> 16) & 0xffu)) * kPrime;
        return (v ^ (w >> 24)) * kPrime;
    }

    uint64_t value_ = 0xcbf29ce484222325ull;
};

void HashFighter(StateHash& hash, const PlayerTask& fighter);
// The fighter's live effects: kind, owner, age, run state, hit stop, place.
void HashFighterEffects(StateHash& hash, PlayerTask& fighter);
// Each effect of the list: number, owner set, elapsed frames, running, hit stop, place.
void HashEffects(StateHash& hash, CharaEffectList& list);
// The whole battle; a null screen hashes the records alone.
uint64_t HashBattle(const VSMain* battle);

}  // namespace battlehash
