// A battle straight after boot (KD10_BATTLE="<mode> <chara0> <chara1>
// <stage>") and a hash of the battle written every frame (KD10_BATTLE_HASH).
// Both change nothing in what the battle does.
#pragma once

#include <cstdint>
#include <string_view>

struct BattleStartRequest {
    int32_t mode = 0;
    int32_t character[2] = {0, 0};
    int32_t stage = 0;
    // The battle is a function of its inputs and the seed: this one starts
    // from the same seed as kdbattle's default, not the boot's clock.
    uint32_t seed = 0x5eed1234u;
};

// False for a malformed text: four integers, mode 1..11, characters 0..14,
// stage 0..11.
bool ParseBattleStart(std::string_view text, BattleStartRequest* out);
// The boot hands over to this battle (sequence 11) in place of the company
// logos; the logos' own screen comes back once it has been used.
void InstallBattleStart(const BattleStartRequest& request);
// Every battle frame appends "<frame> <hash>" to the file; null stops it.
// False when the file cannot be opened.
bool SetBattleHashFile(const char* path);
// Reads KD10_BATTLE and KD10_BATTLE_HASH; a malformed value is reported on
// the debug output and ignored.
void ApplyBattleEnvironment();
