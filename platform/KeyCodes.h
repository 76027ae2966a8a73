// Keyboard codes as key maps and the settings file store them: DirectInput
// keyboard scan codes, 1 to 254, the PC set-1 scan code of a key with 0x80
// added for the extended keys (the arrows, the navigation block, numpad Enter
// and divide, the right-hand Ctrl and Alt, ...), and their SDL scancodes.
#pragma once

#include <cstdint>
#include <string_view>

namespace plat {
namespace key {

enum : uint8_t {
    Escape = 0x01, Digit1 = 0x02, Digit2 = 0x03, Digit3 = 0x04, Digit4 = 0x05, Digit5 = 0x06,
    Digit6 = 0x07, Digit7 = 0x08, Digit8 = 0x09, Digit9 = 0x0A, Digit0 = 0x0B, Minus = 0x0C,
    Equals = 0x0D, Back = 0x0E, Tab = 0x0F,
    Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16, I = 0x17, O = 0x18,
    P = 0x19, LeftBracket = 0x1A, RightBracket = 0x1B, Return = 0x1C, LeftControl = 0x1D,
    A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24, K = 0x25, L = 0x26,
    Semicolon = 0x27, Apostrophe = 0x28, Grave = 0x29, LeftShift = 0x2A, Backslash = 0x2B,
    Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, N = 0x31, M = 0x32, Comma = 0x33,
    Period = 0x34, Slash = 0x35, RightShift = 0x36, Multiply = 0x37, LeftAlt = 0x38,
    Space = 0x39, CapsLock = 0x3A,
    F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41, F8 = 0x42,
    F9 = 0x43, F10 = 0x44, NumLock = 0x45, ScrollLock = 0x46,
    Numpad7 = 0x47, Numpad8 = 0x48, Numpad9 = 0x49, Subtract = 0x4A, Numpad4 = 0x4B,
    Numpad5 = 0x4C, Numpad6 = 0x4D, Add = 0x4E, Numpad1 = 0x4F, Numpad2 = 0x50, Numpad3 = 0x51,
    Numpad0 = 0x52, Decimal = 0x53, Oem102 = 0x56, F11 = 0x57, F12 = 0x58,
    F13 = 0x64, F14 = 0x65, F15 = 0x66, Kana = 0x70, AbntC1 = 0x73, Convert = 0x79,
    NoConvert = 0x7B, Yen = 0x7D, AbntC2 = 0x7E, NumpadEquals = 0x8D, PrevTrack = 0x90,
    At = 0x91, Colon = 0x92, Underline = 0x93, Kanji = 0x94, Stop = 0x95, Ax = 0x96,
    Unlabeled = 0x97, NextTrack = 0x99, NumpadEnter = 0x9C, RightControl = 0x9D, Mute = 0xA0,
    Calculator = 0xA1, PlayPause = 0xA2, MediaStop = 0xA4, VolumeDown = 0xAE, VolumeUp = 0xB0,
    WebHome = 0xB2, NumpadComma = 0xB3, Divide = 0xB5, SysRq = 0xB7, RightAlt = 0xB8,
    Pause = 0xC5, Home = 0xC7, Up = 0xC8, Prior = 0xC9, Left = 0xCB, Right = 0xCD, End = 0xCF,
    Down = 0xD0, Next = 0xD1, Insert = 0xD2, Delete = 0xD3, LeftWin = 0xDB, RightWin = 0xDC,
    Apps = 0xDD, Power = 0xDE, Sleep = 0xDF, Wake = 0xE3, WebSearch = 0xE5,
    WebFavorites = 0xE6, WebRefresh = 0xE7, WebStop = 0xE8, WebForward = 0xE9, WebBack = 0xEA,
    MyComputer = 0xEB, Mail = 0xEC, MediaSelect = 0xED,
};

}  // namespace key

// English display name of a keyboard code ("W", "Up", "Num 8", "Num Enter"),
// empty for a code that names no key (0, 255, gaps in the table).
std::string_view KeyName(uint32_t code);

// The 13 codes whose names are looked up as extended keys: numpad Enter,
// right Ctrl, right Alt and the navigation block.
bool IsExtendedScanCode(uint32_t code);

// The Windows virtual-key code (0x08 Backspace, 0x0D Return, 0x25-0x28 the
// arrows, 0x30-0x39 digits, 0x41-0x5A letters, 0x60-0x6F the numpad, 0x70-0x87
// F1-F24, 0x90 Num Lock, 0xBA-0xDF punctuation...) turned into a scan code as a
// US layout maps it, plus 0x80 for 0x21-0x28, 0x2D, 0x2E, 0x6F and 0x90. 0 for
// a virtual key with no scan code.
uint32_t VirtualKeyToScanCode(uint32_t virtualKey);

// A Linux evdev key code (X11 keycode - 8) turned into a keyboard code; 0
// when the key has none.
uint32_t EvdevToScanCode(uint32_t evdevCode);

// The keyboard code of an SDL scancode; 0 for a key that has none.
uint32_t KeyCodeFromScancode(int scancode);
// The SDL scancode of a keyboard code; 0 (unknown) when none maps to it.
int ScancodeFromKeyCode(uint32_t keyCode);

}  // namespace plat
