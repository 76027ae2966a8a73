// Hashes of a battle's state: the fighters (positions, speeds, flags,
// meters, counters, actions, motions, script cursors, kept requests, hit
// records) and, for a whole battle, the round record, round manager and its
// banners, camera, shake, the battle screen's state and the draw counter.
// The same inputs give the same hashes, run after run and at any window size.
#pragma once

#include <cstddef>
#include <cstdint>

class CharaEffectList;
class PlayerTask;
class VSMain;

namespace battlehash {

// FNV-1a, 64 bits, over the bytes given.
class StateHash {
public:
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            value_ ^= p[i];
            value_ *= 0x100000001b3ull;
        }
    }
    void U32(uint32_t v) { Bytes(&v, sizeof v); }
    void I32(int32_t v) { Bytes(&v, sizeof v); }
    void F32(float v);  // the bit pattern
    uint64_t Value() const { return value_; }

private:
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
