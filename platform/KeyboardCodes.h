// SDL scancodes and the keyboard codes that key maps and the settings file
// store (PC set-1 scan codes, extended keys + 0x80).
#pragma once

#include <cstdint>

namespace plat {

// The keyboard code of an SDL scancode; 0 for a key that has none.
uint32_t KeyCodeFromScancode(int scancode);
// The SDL scancode of a keyboard code; 0 (unknown) when none maps to it.
int ScancodeFromKeyCode(uint32_t keyCode);

}  // namespace plat
