// Game input records: one device's state turned into a mask of input bits
// once a frame, with key repeat, the facing-relative masks, the stick history
// and button counters that the command matcher reads (GameInputHistory.h),
// and the twelve records the game keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/InputMaskSet.h"

class CXDInput;
class IJVS;
class IFighterInputView;

// Bit numbers of the game input mask.
namespace InputBits {
enum : int32_t {
    Up = 0, Down = 1,
    Left = 2,   // back in the facing-relative masks
    Right = 3,  // forward in the facing-relative masks
    C = 4,      // the third menu button
    D = 5,      // the menus' back (read by the "decide" predicates)
    B = 6,      // the menus' confirm (read by the "cancel" predicates)
    A = 7,
    HeatUp = 8, Appeal = 9, Throw = 10, Gachi = 11,
    Start = 14, Back = 15, Service = 16,
    kListEnd = 17,  // ends a menu list of bits
};
}

constexpr uint32_t InputBit(int32_t n) { return 1u << (static_cast<uint32_t>(n) & 31u); }

struct InputBinding {
    uint32_t deviceCode;  // pad bits of the engine device
    int32_t inputBit;     // the InputBits number it sets
};

struct InputHistoryEntry {
    uint16_t code;  // direction code (GameInputHistory.h)
    int16_t count;  // frames held, 1 to 255
};

class CGameInput {
public:
    static constexpr int kHistorySize = 48;
    // Key-map slots that keep counters: A, B, C, D, GACHI, Appeal.
    static constexpr int kCounterSlots = 6;
    static constexpr int kRepeatBits = 17;
    static constexpr int kDefaultBindingCount = 14;
    static const InputBinding kDefaultBindings[kDefaultBindingCount];

    CGameInput() { InitState(); }
    virtual ~CGameInput() = default;

    void InitState();
    // Both mask sets and the history block; every history entry neutral,
    // held 255 frames.
    void Clear();

    // Copies count bindings; -1 (and no bindings) when the list cannot be
    // taken, else the count.
    int SetBindings(const InputBinding* list, int32_t count);
    int SetDefaultBindings() { return SetBindings(kDefaultBindings, kDefaultBindingCount); }
    const std::vector<InputBinding>& Bindings() const { return bindings; }

    // Raw held = newHeld, with pressed, released and repeat from it (the
    // repeat counters advance unless noRepeat).
    void UpdateMasks(uint32_t newHeld, bool noRepeat);
    // Moves held and pressed into the previous masks.
    void ShiftMasks() {
        raw.previousHeld = raw.held;
        raw.previousPressed = raw.pressed;
    }
    void SetRawHeld(uint32_t mask) { UpdateMasks(mask, false); }

    uint32_t IsHeld(int32_t bit) const { return raw.held & InputBit(bit); }
    uint32_t IsPressed(int32_t bit) const { return raw.pressed & InputBit(bit); }
    uint32_t IsReleased(int32_t bit) const { return raw.released & InputBit(bit); }
    uint32_t IsRepeat(int32_t bit) const { return raw.repeat & InputBit(bit); }

    // Fighter-side steps, in this order each frame: ExpandMacroButtons (the
    // player record only), MakeSideRelative, PushHistory.
    void ExpandMacroButtons(const IFighterInputView& fighter);
    void MakeSideRelative(const IFighterInputView& fighter);
    void PushHistory(IFighterInputView& fighter);

    // The entry i steps older than the newest.
    const InputHistoryEntry& HistoryAt(int i) const {
        return history[((newest - i) % kHistorySize + kHistorySize) % kHistorySize];
    }

    InputMaskSet raw{};
    InputMaskSet relative{};  // held, pressed and released only
    std::vector<InputBinding> bindings;
    int32_t deviceIndex = 0;
    int32_t battleFlag = 0;

    InputHistoryEntry history[kHistorySize];
    int32_t holdCounter[kCounterSlots];
    int32_t previousHoldCounter[kCounterSlots];
    uint32_t pressTicks[kCounterSlots];
    int32_t tick = 0;    // 0..63
    int32_t newest = 0;  // 0..47

    int32_t repeatInterval[kRepeatBits];
    int32_t repeatDelay[kRepeatBits];
    uint32_t repeatIntervalLimit = 4;
    uint32_t repeatDelayLimit = 15;
};

// The game input mask of one record's device and board switches: bindings on
// the engine pad deviceIndex, then the two switch bytes; up wins over down
// and left over right.
uint32_t ReadInputBits(const CXDInput* device, const uint8_t* switches, int32_t deviceIndex,
                       const InputBinding* bindings, size_t count);

// The keys every menu answers beside the bound ones: Enter and Space confirm
// (bit 6), Backspace goes back (bit 5) and, with arrows, the arrow keys move.
uint32_t ReadMenuKeyBits(const CXDInput* device, bool arrows);

class GameInputs {
public:
    static constexpr int kGroups = 3;
    static constexpr int kSlots = 4;
    static constexpr int kRecords = kGroups * kSlots;
    static constexpr int kPlayerGroup = 0, kSecondGroup = 1, kMenuGroup = 2;

    // Every record: its slot as device index, the default bindings; no group
    // disabled.
    void Reset();
    void UpdateAll(const CXDInput* device, IJVS* board) { Update(device, board, false); }
    void UpdateForNetplay(const CXDInput* device, IJVS* board) { Update(device, board, true); }
    void InjectPlayerInput(uint32_t mask, int player);

    CGameInput& Record(int group, int slot) { return records[group * kSlots + slot]; }
    const CGameInput& Record(int group, int slot) const { return records[group * kSlots + slot]; }

    CGameInput records[kRecords];
    int32_t groupDisabled[kGroups] = {};
    // The menu record of the active menu device also takes ReadMenuKeyBits:
    // menuKeys off leaves every record to its bindings (screens whose
    // buttons each mean something, as the character select's colours);
    // menuArrows off keeps the arrows to their own player (screens that both
    // players drive).
    bool menuKeys = true;
    bool menuArrows = true;
    // The records of computer-steered fighters without a device, one per
    // side, apart from the device records so they never meet a human's.
    static constexpr int kCpuRecords = 2;
    CGameInput cpuRecords[kCpuRecords];
    CGameInput& CpuRecord(int side) { return cpuRecords[side == 1 ? 1 : 0]; }

private:
    void Update(const CXDInput* device, IJVS* board, bool noRepeat);
};

// The records the application keeps for the whole run.
GameInputs& GetGameInputs();

// Fighter steps on the relative masks; the result is the A (or B) mask.
uint32_t ClearButtonsAC(CGameInput& record, const IFighterInputView& fighter);
uint32_t ClearButtonsBD(CGameInput& record, const IFighterInputView& fighter);
