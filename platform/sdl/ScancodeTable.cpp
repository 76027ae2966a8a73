// SDL scancodes (USB usage codes) to the keyboard codes of key maps and the
// settings file (PC set-1 scan codes, extended keys + 0x80).
#include <SDL.h>

#include <array>

#include "platform/KeyCodes.h"

namespace plat {
namespace {

namespace k = key;

// One physical key under both numberings. The code is a byte, so it can index a 256-entry table
// without a range check.
struct Pair {
    SDL_Scancode sdl;
    uint8_t code;
};

// Both lookup directions are built from these rows, so a new key needs just one row here. A key
// without a row translates to 0, and SdlInput then ignores its events. Row order matters only if
// two rows share a code or a scancode: the earlier row decides the way back to SDL, the later one
// the way to a code. Scancodes name physical positions, so the mapping does not change with the
// user's keyboard layout.
constexpr Pair kPairs[] = {
    {SDL_SCANCODE_ESCAPE, k::Escape}, {SDL_SCANCODE_1, k::Digit1}, {SDL_SCANCODE_2, k::Digit2},
    {SDL_SCANCODE_3, k::Digit3}, {SDL_SCANCODE_4, k::Digit4}, {SDL_SCANCODE_5, k::Digit5},
    {SDL_SCANCODE_6, k::Digit6}, {SDL_SCANCODE_7, k::Digit7}, {SDL_SCANCODE_8, k::Digit8},
    {SDL_SCANCODE_9, k::Digit9}, {SDL_SCANCODE_0, k::Digit0}, {SDL_SCANCODE_MINUS, k::Minus},
    {SDL_SCANCODE_EQUALS, k::Equals}, {SDL_SCANCODE_BACKSPACE, k::Back}, {SDL_SCANCODE_TAB, k::Tab},
    {SDL_SCANCODE_Q, k::Q}, {SDL_SCANCODE_W, k::W}, {SDL_SCANCODE_E, k::E}, {SDL_SCANCODE_R, k::R},
    {SDL_SCANCODE_T, k::T}, {SDL_SCANCODE_Y, k::Y}, {SDL_SCANCODE_U, k::U}, {SDL_SCANCODE_I, k::I},
    {SDL_SCANCODE_O, k::O}, {SDL_SCANCODE_P, k::P}, {SDL_SCANCODE_LEFTBRACKET, k::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, k::RightBracket}, {SDL_SCANCODE_RETURN, k::Return},
    {SDL_SCANCODE_LCTRL, k::LeftControl}, {SDL_SCANCODE_A, k::A}, {SDL_SCANCODE_S, k::S},
    {SDL_SCANCODE_D, k::D}, {SDL_SCANCODE_F, k::F}, {SDL_SCANCODE_G, k::G}, {SDL_SCANCODE_H, k::H},
    {SDL_SCANCODE_J, k::J}, {SDL_SCANCODE_K, k::K}, {SDL_SCANCODE_L, k::L},
    {SDL_SCANCODE_SEMICOLON, k::Semicolon}, {SDL_SCANCODE_APOSTROPHE, k::Apostrophe},
    {SDL_SCANCODE_GRAVE, k::Grave}, {SDL_SCANCODE_LSHIFT, k::LeftShift},
    {SDL_SCANCODE_BACKSLASH, k::Backslash}, {SDL_SCANCODE_Z, k::Z}, {SDL_SCANCODE_X, k::X},
    {SDL_SCANCODE_C, k::C}, {SDL_SCANCODE_V, k::V}, {SDL_SCANCODE_B, k::B}, {SDL_SCANCODE_N, k::N},
    {SDL_SCANCODE_M, k::M}, {SDL_SCANCODE_COMMA, k::Comma}, {SDL_SCANCODE_PERIOD, k::Period},
    {SDL_SCANCODE_SLASH, k::Slash}, {SDL_SCANCODE_RSHIFT, k::RightShift},
    {SDL_SCANCODE_KP_MULTIPLY, k::Multiply}, {SDL_SCANCODE_LALT, k::LeftAlt},
    {SDL_SCANCODE_SPACE, k::Space}, {SDL_SCANCODE_CAPSLOCK, k::CapsLock},
    {SDL_SCANCODE_F1, k::F1}, {SDL_SCANCODE_F2, k::F2}, {SDL_SCANCODE_F3, k::F3},
    {SDL_SCANCODE_F4, k::F4}, {SDL_SCANCODE_F5, k::F5}, {SDL_SCANCODE_F6, k::F6},
    {SDL_SCANCODE_F7, k::F7}, {SDL_SCANCODE_F8, k::F8}, {SDL_SCANCODE_F9, k::F9},
    {SDL_SCANCODE_F10, k::F10}, {SDL_SCANCODE_NUMLOCKCLEAR, k::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, k::ScrollLock}, {SDL_SCANCODE_KP_7, k::Numpad7},
    {SDL_SCANCODE_KP_8, k::Numpad8}, {SDL_SCANCODE_KP_9, k::Numpad9},
    {SDL_SCANCODE_KP_MINUS, k::Subtract}, {SDL_SCANCODE_KP_4, k::Numpad4},
    {SDL_SCANCODE_KP_5, k::Numpad5}, {SDL_SCANCODE_KP_6, k::Numpad6}, {SDL_SCANCODE_KP_PLUS, k::Add},
    {SDL_SCANCODE_KP_1, k::Numpad1}, {SDL_SCANCODE_KP_2, k::Numpad2}, {SDL_SCANCODE_KP_3, k::Numpad3},
    {SDL_SCANCODE_KP_0, k::Numpad0}, {SDL_SCANCODE_KP_PERIOD, k::Decimal},
    {SDL_SCANCODE_NONUSBACKSLASH, k::Oem102}, {SDL_SCANCODE_F11, k::F11}, {SDL_SCANCODE_F12, k::F12},
    {SDL_SCANCODE_F13, k::F13}, {SDL_SCANCODE_F14, k::F14}, {SDL_SCANCODE_F15, k::F15},
    {SDL_SCANCODE_INTERNATIONAL2, k::Kana}, {SDL_SCANCODE_INTERNATIONAL1, k::AbntC1},
    {SDL_SCANCODE_INTERNATIONAL4, k::Convert}, {SDL_SCANCODE_INTERNATIONAL5, k::NoConvert},
    {SDL_SCANCODE_INTERNATIONAL3, k::Yen}, {SDL_SCANCODE_KP_EQUALS, k::NumpadEquals},
    {SDL_SCANCODE_AUDIOPREV, k::PrevTrack}, {SDL_SCANCODE_STOP, k::Stop},
    {SDL_SCANCODE_AUDIONEXT, k::NextTrack}, {SDL_SCANCODE_KP_ENTER, k::NumpadEnter},
    {SDL_SCANCODE_RCTRL, k::RightControl}, {SDL_SCANCODE_MUTE, k::Mute},
    {SDL_SCANCODE_CALCULATOR, k::Calculator}, {SDL_SCANCODE_AUDIOPLAY, k::PlayPause},
    {SDL_SCANCODE_AUDIOSTOP, k::MediaStop}, {SDL_SCANCODE_VOLUMEDOWN, k::VolumeDown},
    {SDL_SCANCODE_VOLUMEUP, k::VolumeUp}, {SDL_SCANCODE_AC_HOME, k::WebHome},
    {SDL_SCANCODE_KP_COMMA, k::NumpadComma}, {SDL_SCANCODE_KP_DIVIDE, k::Divide},
    {SDL_SCANCODE_PRINTSCREEN, k::SysRq}, {SDL_SCANCODE_RALT, k::RightAlt},
    {SDL_SCANCODE_PAUSE, k::Pause}, {SDL_SCANCODE_HOME, k::Home}, {SDL_SCANCODE_UP, k::Up},
    {SDL_SCANCODE_PAGEUP, k::Prior}, {SDL_SCANCODE_LEFT, k::Left}, {SDL_SCANCODE_RIGHT, k::Right},
    {SDL_SCANCODE_END, k::End}, {SDL_SCANCODE_DOWN, k::Down}, {SDL_SCANCODE_PAGEDOWN, k::Next},
    {SDL_SCANCODE_INSERT, k::Insert}, {SDL_SCANCODE_DELETE, k::Delete},
    {SDL_SCANCODE_LGUI, k::LeftWin}, {SDL_SCANCODE_RGUI, k::RightWin},
    {SDL_SCANCODE_APPLICATION, k::Apps}, {SDL_SCANCODE_POWER, k::Power},
    {SDL_SCANCODE_SLEEP, k::Sleep}, {SDL_SCANCODE_AC_SEARCH, k::WebSearch},
    {SDL_SCANCODE_AC_BOOKMARKS, k::WebFavorites}, {SDL_SCANCODE_AC_REFRESH, k::WebRefresh},
    {SDL_SCANCODE_AC_STOP, k::WebStop}, {SDL_SCANCODE_AC_FORWARD, k::WebForward},
    {SDL_SCANCODE_AC_BACK, k::WebBack}, {SDL_SCANCODE_COMPUTER, k::MyComputer},
    {SDL_SCANCODE_MAIL, k::Mail}, {SDL_SCANCODE_MEDIASELECT, k::MediaSelect},
};

// Two flat arrays make a lookup in either direction a single index. Entries start at zero and stay
// so for unmapped keys; zero can stand for no key because SDL_SCANCODE_UNKNOWN is 0 as well.
struct Tables {
    std::array<uint8_t, SDL_NUM_SCANCODES> toCode{};
    // Wider than a byte because SDL scancodes go past 255: the media and browser keys would be cut
    // off in a uint8_t.
    std::array<uint16_t, 256> toScancode{};
    Tables() {
        for (const Pair& p : kPairs) {
            // For Escape, scancode 41 in SDL, this sets toCode[41] to k::Escape, and the next line
            // sets toScancode[k::Escape] to 41.
            toCode[p.sdl] = p.code;
            // The first row for a code is kept, so adding an alternative key further down does not
            // change which key PushKeyEvent sends.
            if (toScancode[p.code] == 0) toScancode[p.code] = static_cast<uint16_t>(p.sdl);
        }
    }
};

const Tables& GetTables() {
    // Built on the first call, which C++ makes thread-safe, and constant afterwards, so later
    // lookups need no lock. It also works when called during static initialisation in another
    // source file.
    static const Tables tables;
    return tables;
}

}  // namespace

uint32_t KeyCodeFromScancode(int scancode) {
    // Checked before indexing, since the parameter is a plain int: negative values and
    // SDL_NUM_SCANCODES itself would fall outside the array. The result is at most 255, which
    // TakeKey relies on when it indexes its key arrays.
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return GetTables().toCode[scancode];
}

int ScancodeFromKeyCode(uint32_t keyCode) {
    // Key codes arrive as 32-bit values, and 0x100 would already be past the table's end. Such a
    // code gets the same 0 as an unmapped one, and PushKeyEvent then refuses to send it.
    if (keyCode == 0 || keyCode > 0xFF) return 0;
    return GetTables().toScancode[keyCode];
}

}  // namespace plat
