/*
 * Translates Windows virtual keys and Linux evdev codes into one shared keyboard code, and turns
 * such a code into its display name. Three 256-entry tables are filled at compile time and never
 * change afterwards, so the lookups need no setup call and hold no mutable state. Both translators
 * yield codes that can be passed on to the name lookup, and 0 serves throughout as the code for no
 * key. Each table lookup checks its argument against the table size first, so an out-of-range
 * input gives 0 or an empty name.
 */
#include "platform/KeyCodes.h"

#include <array>
#include <utility>

namespace plat {

namespace {

// Indexed directly by keyboard code. Slots that no entry fills keep an empty view, which is how
// gaps such as 0x55 come out without a name.
struct NameTable {
    std::array<std::string_view, 256> names{};
    constexpr NameTable() {
        using namespace key;
        // The using directive above stays inside the constructor because the key names include
        // single letters and words such as Left, End and Delete, which would otherwise spill into
        // the rest of the file.
        const std::pair<uint8_t, std::string_view> entries[] = {
            {Escape, "Esc"}, {Digit1, "1"}, {Digit2, "2"}, {Digit3, "3"}, {Digit4, "4"},
            {Digit5, "5"}, {Digit6, "6"}, {Digit7, "7"}, {Digit8, "8"}, {Digit9, "9"},
            {Digit0, "0"}, {Minus, "-"}, {Equals, "="}, {Back, "Backspace"}, {Tab, "Tab"},
            {Q, "Q"}, {W, "W"}, {E, "E"}, {R, "R"}, {T, "T"}, {Y, "Y"}, {U, "U"}, {I, "I"},
            {O, "O"}, {P, "P"}, {LeftBracket, "["}, {RightBracket, "]"}, {Return, "Enter"},
            {LeftControl, "Ctrl"}, {A, "A"}, {S, "S"}, {D, "D"}, {F, "F"}, {G, "G"}, {H, "H"},
            {J, "J"}, {K, "K"}, {L, "L"}, {Semicolon, ";"}, {Apostrophe, "'"}, {Grave, "`"},
            {LeftShift, "Shift"}, {Backslash, "\\"}, {Z, "Z"}, {X, "X"}, {C, "C"}, {V, "V"},
            {B, "B"}, {N, "N"}, {M, "M"}, {Comma, ","}, {Period, "."}, {Slash, "/"},
            {RightShift, "Right Shift"}, {Multiply, "Num *"}, {LeftAlt, "Alt"},
            {Space, "Space"}, {CapsLock, "Caps Lock"}, {F1, "F1"}, {F2, "F2"}, {F3, "F3"},
            {F4, "F4"}, {F5, "F5"}, {F6, "F6"}, {F7, "F7"}, {F8, "F8"}, {F9, "F9"},
            {F10, "F10"}, {NumLock, "Num Lock"}, {ScrollLock, "Scroll Lock"},
            {Numpad7, "Num 7"}, {Numpad8, "Num 8"}, {Numpad9, "Num 9"}, {Subtract, "Num -"},
            {Numpad4, "Num 4"}, {Numpad5, "Num 5"}, {Numpad6, "Num 6"}, {Add, "Num +"},
            {Numpad1, "Num 1"}, {Numpad2, "Num 2"}, {Numpad3, "Num 3"}, {Numpad0, "Num 0"},
            {Decimal, "Num Del"}, {Oem102, "<>"}, {F11, "F11"}, {F12, "F12"}, {F13, "F13"},
            {F14, "F14"}, {F15, "F15"}, {Kana, "Kana"}, {AbntC1, "Abnt C1"},
            {Convert, "Convert"}, {NoConvert, "No Convert"}, {Yen, "Yen"}, {AbntC2, "Abnt C2"},
            {NumpadEquals, "Num ="}, {PrevTrack, "Previous Track"}, {At, "@"}, {Colon, ":"},
            {Underline, "_"}, {Kanji, "Kanji"}, {Stop, "Stop"}, {Ax, "AX"},
            {Unlabeled, "Unlabeled"}, {NextTrack, "Next Track"}, {NumpadEnter, "Num Enter"},
            {RightControl, "Right Ctrl"}, {Mute, "Mute"}, {Calculator, "Calculator"},
            {PlayPause, "Play/Pause"}, {MediaStop, "Media Stop"}, {VolumeDown, "Volume Down"},
            {VolumeUp, "Volume Up"}, {WebHome, "Browser Home"}, {NumpadComma, "Num ,"},
            {Divide, "Num /"}, {SysRq, "Print Screen"}, {RightAlt, "Right Alt"},
            {Pause, "Pause"}, {Home, "Home"}, {Up, "Up"}, {Prior, "Page Up"}, {Left, "Left"},
            {Right, "Right"}, {End, "End"}, {Down, "Down"}, {Next, "Page Down"},
            {Insert, "Insert"}, {Delete, "Delete"}, {LeftWin, "Left Windows"},
            {RightWin, "Right Windows"}, {Apps, "Application"}, {Power, "Power"},
            {Sleep, "Sleep"}, {Wake, "Wake"}, {WebSearch, "Browser Search"},
            {WebFavorites, "Browser Favorites"}, {WebRefresh, "Browser Refresh"},
            {WebStop, "Browser Stop"}, {WebForward, "Browser Forward"},
            {WebBack, "Browser Back"}, {MyComputer, "My Computer"}, {Mail, "Mail"},
            {MediaSelect, "Media Select"},
        };
        // The code is a uint8_t, so it can't run past the 256 slots. If a code were listed twice,
        // the later entry would win silently.
        for (const auto& [code, name] : entries) names[code] = name;
    }
};

constexpr NameTable kNames;

// Virtual key -> scan code of a US layout, before the extended-key adjustment.
struct VirtualKeyTable {
    // Zero marks a virtual key with no scan code, so an entry must never use 0 as a real value.
    std::array<uint8_t, 256> scan{};
    constexpr VirtualKeyTable() {
        // Several virtual keys share a scan code on purpose: 0x26 and 0x68 both give 0x48, and
        // 0x6F and 0xBF both give 0x35. VirtualKeyToScanCode separates such pairs afterwards by
        // adding 0x80 to one of them, so the values here must stay without that bit.
        const std::pair<uint8_t, uint8_t> entries[] = {
            {0x08, 0x0E}, {0x09, 0x0F}, {0x0C, 0x4C}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x11, 0x1D},
            {0x12, 0x38}, {0x14, 0x3A}, {0x1B, 0x01}, {0x20, 0x39}, {0x21, 0x49}, {0x22, 0x51},
            {0x23, 0x4F}, {0x24, 0x47}, {0x25, 0x4B}, {0x26, 0x48}, {0x27, 0x4D}, {0x28, 0x50},
            {0x2C, 0x54}, {0x2D, 0x52}, {0x2E, 0x53},
            {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06},
            {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A},
            {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21},
            {0x47, 0x22}, {0x48, 0x23}, {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26},
            {0x4D, 0x32}, {0x4E, 0x31}, {0x4F, 0x18}, {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13},
            {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16}, {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D},
            {0x59, 0x15}, {0x5A, 0x2C}, {0x5B, 0x5B}, {0x5C, 0x5C}, {0x5D, 0x5D},
            {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C},
            {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E},
            {0x6D, 0x4A}, {0x6E, 0x53}, {0x6F, 0x35},
            {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40},
            {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},
            {0x7C, 0x64}, {0x7D, 0x65}, {0x7E, 0x66}, {0x7F, 0x67}, {0x80, 0x68}, {0x81, 0x69},
            {0x82, 0x6A}, {0x83, 0x6B}, {0x84, 0x6C}, {0x85, 0x6D}, {0x86, 0x6E}, {0x87, 0x76},
            {0x90, 0x45}, {0x91, 0x46}, {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x1D},
            {0xA4, 0x38}, {0xA5, 0x38}, {0xBA, 0x27}, {0xBB, 0x0D}, {0xBC, 0x33}, {0xBD, 0x0C},
            {0xBE, 0x34}, {0xBF, 0x35}, {0xC0, 0x29}, {0xDB, 0x1A}, {0xDC, 0x2B}, {0xDD, 0x1B},
            {0xDE, 0x28}, {0xE2, 0x56},
        };
        for (const auto& [vk, sc] : entries) scan[vk] = sc;
    }
};

constexpr VirtualKeyTable kVirtualKeys;

// Maps evdev codes straight to finished keyboard codes. Unlike the virtual-key table, its entries
// already include the 0x80 of extended keys, so the lookup adds nothing.
struct EvdevTable {
    std::array<uint8_t, 256> code{};
    constexpr EvdevTable() {
        // Evdev numbers the main block like set-1 scan codes.
        for (int i = 1; i <= 83; ++i) code[i] = static_cast<uint8_t>(i);
        using namespace key;
        // The identity run above ends at 83, which is 0x53, key::Decimal. From there the
        // numberings mostly part: evdev 103 becomes key::Up, 0xC8, while 87 still equals key::F11,
        // 0x57. The mapping can't be inverted, since 128 and 166 both give MediaStop.
        const std::pair<uint8_t, uint8_t> entries[] = {
            {85, 0}, {86, Oem102}, {87, F11}, {88, F12}, {89, AbntC1}, {92, Convert},
            {93, Kana}, {94, NoConvert}, {96, NumpadEnter}, {97, RightControl}, {98, Divide},
            {99, SysRq}, {100, RightAlt}, {102, Home}, {103, Up}, {104, Prior}, {105, Left},
            {106, Right}, {107, End}, {108, Down}, {109, Next}, {110, Insert}, {111, Delete},
            {113, Mute}, {114, VolumeDown}, {115, VolumeUp}, {116, Power}, {117, NumpadEquals},
            {119, Pause}, {121, NumpadComma}, {124, Yen}, {125, LeftWin}, {126, RightWin},
            {127, Apps}, {128, MediaStop}, {140, Calculator}, {142, Sleep}, {143, Wake},
            {155, Mail}, {157, MyComputer}, {158, WebBack}, {159, WebForward},
            {163, NextTrack}, {164, PlayPause}, {165, PrevTrack}, {166, MediaStop},
            {172, WebHome}, {173, WebRefresh}, {183, F13}, {184, F14}, {185, F15},
            {217, WebSearch}, {226, MediaSelect},
        };
        // Runs after the identity loop, so an entry for a code up to 83 would override the loop's
        // value.
        for (const auto& [ev, dik] : entries) code[ev] = dik;
    }
};

constexpr EvdevTable kEvdev;

}  // namespace

// The views point at string literals, so a returned name stays valid for the whole run. An empty
// result has a null data pointer, so callers should test for emptiness before handing it to
// anything that expects a C string.
std::string_view KeyName(uint32_t code) {
    return code < kNames.names.size() ? kNames.names[code] : std::string_view{};
}

// This is a fixed list, not a test of the 0x80 bit: key::Divide (0xB5), key::Pause (0xC5) and
// key::LeftWin (0xDB) have that bit set and still return false.
bool IsExtendedScanCode(uint32_t code) {
    switch (code) {
    case 0x9C: case 0x9D: case 0xB8: case 0xC7: case 0xC8: case 0xC9: case 0xCB:
    case 0xCD: case 0xCF: case 0xD0: case 0xD1: case 0xD2: case 0xD3:
        return true;
    default:
        return false;
    }
}

uint32_t VirtualKeyToScanCode(uint32_t virtualKey) {
    // Must come before the table read, because array indexing does no bounds check of its own.
    if (virtualKey >= kVirtualKeys.scan.size()) return 0;
    uint32_t scan = kVirtualKeys.scan[virtualKey];
    // Picks out the navigation block and arrows, whose table values equal those of numpad keys.
    // Virtual key 0x25 reads 0x4B and becomes 0xCB, key::Left, while 0x64 also reads 0x4B and
    // stays as key::Numpad4.
    const bool extended = (virtualKey >= 0x21 && virtualKey <= 0x28) || virtualKey == 0x2D ||
                          virtualKey == 0x2E || virtualKey == 0x6F || virtualKey == 0x90;
    // Each virtual key in this set has a nonzero table entry. One added without an entry would
    // return 0x80 rather than the 0 that means no key. The largest sum is 0x53 + 0x80 = 0xD3, so
    // results still fit the 8-bit code range.
    if (extended) scan += 0x80;
    return scan;
}

uint32_t EvdevToScanCode(uint32_t evdevCode) {
    // Evdev codes can exceed 255, as mouse and gamepad buttons start at 256, so those give 0 here
    // just like unmapped keys.
    return evdevCode < kEvdev.code.size() ? kEvdev.code[evdevCode] : 0;
}

}  // namespace plat
