/*
 * Turns keyboard, mouse and controller state into held, pressed, released and repeating bits for
 * four pads. Init chooses the devices and has to succeed first, because Update returns at once
 * until it has. Update sets last frame's bits and keys aside, pumps the back end, lets the readers
 * OR new bits into held_, and ends with FinishPads, which derives the other sets by comparing
 * held_ with previousHeld_. Calling Update more than once a frame would therefore shorten presses
 * and speed up the repeat.
 */
#include "engine/XDInput.h"

#include <cstring>

namespace {

// The strict comparisons leave -500 to 500 neutral, and positive y is down. For example, x = 600
// with y = -600 gives Right | Up.
uint32_t StickBits(int32_t x, int32_t y) {
    uint32_t bits = 0;
    if (y > 500) bits |= PadBit::Down;
    else if (y < -500) bits |= PadBit::Up;
    if (x > 500) bits |= PadBit::Right;
    else if (x < -500) bits |= PadBit::Left;
    return bits;
}

// Angles are hundredths of a degree clockwise from up and must match exactly. 0 means up, not
// centred; a value outside the eight gives no bits.
uint32_t PovBits(uint32_t pov) {
    switch (pov) {
    case 0: return PadBit::Up;
    case 4500: return PadBit::Up | PadBit::Right;
    case 9000: return PadBit::Right;
    case 13500: return PadBit::Down | PadBit::Right;
    case 18000: return PadBit::Down;
    case 22500: return PadBit::Down | PadBit::Left;
    case 27000: return PadBit::Left;
    case 31500: return PadBit::Up | PadBit::Left;
    default: return 0;
    }
}

uint32_t PadBits(const plat::PadState& s) {
    uint32_t bits = StickBits(s.x, s.y);
    // This stick yields one direction at most: ry is tested before rx, so a diagonal push counts
    // as vertical.
    if (s.ry > 500) bits |= PadBit::Down;
    else if (s.ry < -500) bits |= PadBit::Up;
    else if (s.rx > 500) bits |= PadBit::Right;
    else if (s.rx < -500) bits |= PadBit::Left;
    if (s.z > 500) bits |= PadBit::ZPositive;
    else if (s.z < -500) bits |= PadBit::ZNegative;
    bits |= PovBits(s.pov);
    // At n = 8 and 9 the shift gives 0x1000 and 0x2000, the bits the z axis uses above.
    for (int n = 0; n < 10; ++n)
        if (s.buttons[n] & 0x80) bits |= PadBit::Button1 << n;
    return bits;
}

// Opposite directions from one keyboard map: left wins over right and up
// over down, the rule the game input records apply to every source.
uint32_t CancelOpposites(uint32_t bits) {
    if ((bits & PadBit::Left) && (bits & PadBit::Right)) bits &= ~PadBit::Right;
    if ((bits & PadBit::Up) && (bits & PadBit::Down)) bits &= ~PadBit::Down;
    return bits;
}

}  // namespace

CXDInput::CXDInput() = default;

CXDInput::CXDInput(std::unique_ptr<plat::InputBackend> backend) : backend_(std::move(backend)) {}

CXDInput::~CXDInput() = default;

int CXDInput::Init(void* window, uint32_t flags) {
    if (initialised_) return 0;
    window_ = window;
    keyboardEnabled_ = (flags & kUseKeyboard) != 0;
    controllersEnabled_ = (flags & kUseControllers) != 0;
    mouseEnabled_ = (flags & kUseMouse) != 0;
    // A back end passed to the constructor is kept, and the flags then only select among the
    // devices it reports.
    if (!backend_) {
        backend_ = plat::CreateSdlInput(keyboardEnabled_, mouseEnabled_, controllersEnabled_, kMaxControllers);
        if (!backend_) return -1;
    }
    keyboardEnabled_ = keyboardEnabled_ && backend_->HasKeyboard();
    mouseEnabled_ = mouseEnabled_ && backend_->HasMouse();
    controllersEnabled_ = controllersEnabled_ && ControllerCount() > 0;
    if (!keyboardEnabled_ && !mouseEnabled_ && !controllersEnabled_) return -2;
    if (keyboardEnabled_) connection_[0] = 3;
    // Controller i belongs to pad i + 1, as pad 0 is the keyboard's. Pads without a device keep
    // their initial state 2.
    for (int i = 0; i < ControllerCount(); ++i) connection_[i + 1] = 3;
    initialised_ = true;
    return 0;
}

// The cap at kMaxControllers keeps i + 1 inside the per-pad arrays.
int CXDInput::ControllerCount() const {
    if (!backend_) return 0;
    const int n = backend_->PadCount();
    return n < kMaxControllers ? n : kMaxControllers;
}

// Only the current key bytes are wiped. The next Update copies these zeros to previousKeys_, so a
// key still down then reads as newly pressed in IsKeyPressed.
void CXDInput::ClearKeyboard() { std::memset(keys_, 0, sizeof keys_); }

void CXDInput::SetKeyMap(int pad, const NextKeyMapEntry* map, size_t count) {
    if (!ValidPad(pad)) return;
    std::vector<NextKeyMapEntry>& own = keyMaps_[pad];
    own.clear();
    for (size_t i = 0; map && i < count && map[i].bits != 0; ++i) own.push_back(map[i]);
}

void CXDInput::Update(bool mouse, bool keyboard, bool controllers) {
    if (!initialised_) return;
    // Runs even for sources switched off in this call, so their bits drop out of held_ and show up
    // as released.
    for (int p = 0; p < kPads; ++p) {
        previousHeld_[p] = held_[p];
        held_[p] = 0;
    }
    std::memcpy(previousKeys_, keys_, sizeof keys_);
    std::memset(keys_, 0, sizeof keys_);
    backend_->Pump();

    const uint32_t mouseBits = mouse && mouseEnabled_ ? ReadMouseBits() : 0;
    // Mouse bits reach a pad only through this call, merged with its key map.
    if (keyboard && keyboardEnabled_) ReadKeyboard(mouseBits);
    if (controllers && controllersEnabled_) ReadControllers();
    FinishPads();
}

uint32_t CXDInput::ReadMouseBits() {
    if (!backend_->ReadMouse(mouse_)) return 0;
    uint32_t bits = 0;
    if (mouse_.wheel > 0) bits |= PadBit::WheelUp;
    else if (mouse_.wheel < 0) bits |= PadBit::WheelDown;
    if (mouse_.buttons[0] & 0x80) bits |= PadBit::MouseLeft;
    if (mouse_.buttons[1] & 0x80) bits |= PadBit::MouseRight;
    return bits;
}

void CXDInput::ReadKeyboard(uint32_t mouseBits) {
    if (!backend_->ReadKeyboard(keys_)) {
        // A failed read may have left partial data, so no key counts as down this frame.
        std::memset(keys_, 0, sizeof keys_);
        return;
    }
    for (int p = 0; p < kPads; ++p) {
        if (keyMaps_[p].empty()) continue;
        uint32_t bits = mouseBits;
        mouseBits = 0;  // the mouse feeds the first pad with a map only
        for (const NextKeyMapEntry& e : keyMaps_[p])
            // Code 0 is no key; codes past the state come from damaged settings.
            if (e.key != 0 && e.key < 256 && (keys_[e.key] & 0x80)) bits |= e.bits;
        held_[p] |= CancelOpposites(bits);
    }
}

void CXDInput::ReadControllers() {
    for (int i = 0; i < ControllerCount(); ++i) {
        const int pad = i + 1;
        plat::PadState state;
        if (!backend_->ReadPad(i, state)) {
            int& c = connection_[pad];
            // A failing pad goes from 3 or 1 to 0, then to 2, where it stays until reacquiring
            // sets 3. Successful reads bring 0 or 2 to 1, then to 3.
            c = c == 0 ? 2 : c == 2 ? 2 : 0;
            if (backend_->ReacquirePad(i)) c = 3;
            continue;
        }
        int& c = connection_[pad];
        if (c == 1) c = 3;
        else if (c == 0 || c == 2) c = 1;
        held_[pad] |= PadBits(state);
    }
}

void CXDInput::FinishPads() {
    for (int p = 0; p < kPads; ++p) {
        const uint32_t now = held_[p], before = previousHeld_[p];
        changed_[p] = now != before;
        pressed_[p] = now & ~before;
        released_[p] = before & ~now;
        uint32_t repeating = 0;
        for (int b = 0; b < kRepeatBits; ++b) {
            const uint32_t bit = 1u << b;
            if ((now & bit) && (before & bit)) {
                // The press frame zeroes both counters. The next 30 held frames fill holdCounter_,
                // and the sixth after those repeats, so the first repeat comes 36 frames after the
                // press and later ones every 6.
                if (holdCounter_[p][b] < kRepeatDelay) {
                    ++holdCounter_[p][b];
                } else if (++repeatCounter_[p][b] >= kRepeatInterval) {
                    repeatCounter_[p][b] -= kRepeatInterval;
                    repeating |= bit;
                }
            } else {
                holdCounter_[p][b] = 0;
                repeatCounter_[p][b] = 0;
            }
        }
        repeat_[p] = pressed_[p] | repeating;
    }
}
