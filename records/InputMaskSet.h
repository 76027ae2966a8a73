// One frame of a device's input as six masks of input bits.
#pragma once

#include <cstdint>

struct InputMaskSet {
    uint32_t held;
    uint32_t previousHeld;
    uint32_t previousPressed;
    uint32_t pressed;   // held and not previously held
    uint32_t released;  // previously held and not held
    uint32_t repeat;
};
