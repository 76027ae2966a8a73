// Pad numbering shared by the launcher and the game's input layer.
//
// A joystick code c names one input of a game controller:
//   0        nothing
//   1..4     point-of-view hat 0 up, down, left, right
//   5..132   button index c - 5 (so 5 is the first button)
//   13, 14   also the Z axis beyond +500 / below -500 (shared with buttons 9 and 10)
// The settings file stores a code as the pad mask with the single bit c - 1
// set, which is exactly the game's pad bit: hat 0x1/0x2/0x4/0x8, button n
// (from 0) 0x10 << n, Z 0x1000 / 0x2000. Only codes 1 to 32 fit the mask.
//
// Game controllers number their buttons as the classic DirectInput view of
// a twin-stick pad does (ControllerButtonIndex); the triggers feed the Z axis,
// the left one positive (code 13), the right one negative (code 14).
#pragma once

#include <array>
#include <cstdint>

#include "common/SettingFile.h"

namespace common {

constexpr int kPadCodeNone = 0;
constexpr int kPadCodeHatUp = 1;
constexpr int kPadCodeHatDown = 2;
constexpr int kPadCodeHatLeft = 3;
constexpr int kPadCodeHatRight = 4;
constexpr int kPadCodeFirstButton = 5;
constexpr int kPadButtonCount = 128;
constexpr int kPadCodeZPositive = 13;  // left trigger on a game controller
constexpr int kPadCodeZNegative = 14;  // right trigger on a game controller
constexpr int kPadCodeMaxStorable = 32;

constexpr int PadCodeOfButton(int buttonIndex) { return buttonIndex + kPadCodeFirstButton; }

// 1 << (code - 1) for codes 1 to 32; 0 for every other code, which has no
// bit in the mask (and so loads back as "none").
constexpr uint32_t PadCodeToMask(int code) {
    return (code >= 1 && code <= kPadCodeMaxStorable) ? (1u << (code - 1)) : 0u;
}

// The lowest set bit's position plus one; 0 for an empty mask.
constexpr int PadMaskToCode(uint32_t mask) {
    if (mask == 0) return kPadCodeNone;
    int code = 1;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++code;
    }
    return code;
}

// Buttons of a standard game controller in their DirectInput button order.
enum ControllerButtonIndex : int {
    kControllerA = 0,
    kControllerB = 1,
    kControllerX = 2,
    kControllerY = 3,
    kControllerLeftShoulder = 4,
    kControllerRightShoulder = 5,
    kControllerBack = 6,
    kControllerStart = 7,
    kControllerLeftStick = 8,
    kControllerRightStick = 9,
    kControllerButtonCount = 10,
};

// Point-of-view values (hundredths of a degree clockwise from up); centred
// is kPovCentred.
constexpr uint32_t kPovCentred = 0xFFFFFFFFu;
constexpr uint32_t kPovUp = 0, kPovRight = 9000, kPovDown = 18000, kPovLeft = 27000;

// Axes are read in the range -1000..1000; beyond +-500 the Z axis counts.
constexpr int32_t kAxisRange = 1000;
constexpr int32_t kZThreshold = 500;

// The joystick code of each action that a player starts with on any pad:
// the d-pad for the directions, then X, A, Y, B, RB, RT, LB, LT, Start, Back.
constexpr std::array<int, kActionCount> kDefaultPadCodes = {1, 2, 3, 4, 7, 5, 8, 6, 10, 14, 9, 13, 12, 11};

}  // namespace common
