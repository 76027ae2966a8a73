// A player's button layout: the input bit of every action slot.
#pragma once

#include <cstdint>

// Eight input bit numbers, one per action slot.
struct KeyMap {
    enum Slot { A, B, C, D, Gachi, Appeal, Throw, HeatUp, kSlots };
    int32_t slot[kSlots];
};

// The built-in layout of every preset and of the spare map.
extern const KeyMap kButtonPresets[2];
