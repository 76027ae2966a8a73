#include "input/GameInput.h"

#include <algorithm>
#include <new>

#include "input/FighterInputView.h"
#include "records/KeyMap.h"
#include "board/Jvs.h"
#include "records/ModeInfo.h"
#include "platform/KeyCodes.h"
#include "engine/XDInput.h"

const InputBinding CGameInput::kDefaultBindings[kDefaultBindingCount] = {
    {0x1, InputBits::Up},        {0x2, InputBits::Down},     {0x4, InputBits::Left},
    {0x8, InputBits::Right},     {0x10, InputBits::C},       {0x20, InputBits::D},
    {0x40, InputBits::B},        {0x80, InputBits::A},       {0x100, InputBits::HeatUp},
    {0x200, InputBits::Appeal},  {0x2000, InputBits::Back},  {0x1000, InputBits::Start},
    {0x800, InputBits::Gachi},   {0x400, InputBits::Throw},
};

void CGameInput::InitState() {
    Clear();
    bindings.clear();
    deviceIndex = 0;
    battleFlag = 0;
    std::fill(std::begin(repeatInterval), std::end(repeatInterval), 0);
    std::fill(std::begin(repeatDelay), std::end(repeatDelay), 0);
    repeatIntervalLimit = 4;
    repeatDelayLimit = 15;
}

void CGameInput::Clear() {
    raw = InputMaskSet{};
    relative = InputMaskSet{};
    std::fill(std::begin(history), std::end(history), InputHistoryEntry{0x20, 255});
    std::fill(std::begin(holdCounter), std::end(holdCounter), 0);
    std::fill(std::begin(previousHoldCounter), std::end(previousHoldCounter), 0);
    std::fill(std::begin(pressTicks), std::end(pressTicks), 0u);
    tick = 0;
    newest = 0;
}

int CGameInput::SetBindings(const InputBinding* list, int32_t count) {
    bindings.clear();
    if (count < 0 || (count > 0 && !list)) return -1;
    try {
        bindings.assign(list, list + count);
    } catch (const std::bad_alloc&) {
        bindings.clear();
        return -1;
    }
    return count;
}

void CGameInput::UpdateMasks(uint32_t newHeld, bool noRepeat) {
    InputMaskSet& s = raw;
    s.held = newHeld;
    s.pressed = newHeld & ~s.previousHeld;
    s.released = s.previousHeld & ~newHeld;
    s.repeat = s.pressed;
    if (noRepeat) return;
    for (int b = 0; b < kRepeatBits; ++b) {
        const uint32_t bit = InputBit(b);
        if ((s.held & bit) && (s.previousHeld & bit)) {
            if (static_cast<uint32_t>(repeatDelay[b]) < repeatDelayLimit) {
                ++repeatDelay[b];
            } else if (static_cast<uint32_t>(repeatInterval[b]) < repeatIntervalLimit) {
                ++repeatInterval[b];
            } else {
                repeatInterval[b] = 0;
                s.repeat |= bit;
            }
        } else {
            repeatDelay[b] = 0;
            repeatInterval[b] = 0;
        }
    }
}

void CGameInput::MakeSideRelative(const IFighterInputView& fighter) {
    auto turn = [&](uint32_t m) {
        if (fighter.Facing() != 0) return m;
        const uint32_t left = m & InputBit(InputBits::Left), right = m & InputBit(InputBits::Right);
        m &= ~(InputBit(InputBits::Left) | InputBit(InputBits::Right));
        return m | (left << 1) | (right >> 1);
    };
    relative.held = turn(raw.held);
    relative.pressed = turn(raw.pressed);
    relative.released = turn(raw.released);
}

void CGameInput::ExpandMacroButtons(const IFighterInputView& fighter) {
    const KeyMap& km = fighter.InputKeyMap();
    const uint32_t a = InputBit(km.slot[KeyMap::A]), b = InputBit(km.slot[KeyMap::B]);
    const uint32_t c = InputBit(km.slot[KeyMap::C]), d = InputBit(km.slot[KeyMap::D]);
    const uint32_t throwKey = InputBit(km.slot[KeyMap::Throw]);
    const uint32_t heatKey = InputBit(km.slot[KeyMap::HeatUp]);

    uint32_t throwBits = 0;
    if (raw.held & throwKey) {
        throwBits = a | b;
        // A held Throw key keeps A and B from pressing again.
        if (raw.previousHeld & throwKey) raw.previousHeld |= throwBits;
    }
    uint32_t heatPress = 0, heatClear = 0;
    if ((raw.held & heatKey) && throwBits == 0) {
        if (raw.held & (a | c)) {
            heatPress = b | d;
            heatClear = a | c;
        } else {
            heatPress = a | c;
            heatClear = b | d;
        }
        if ((raw.previousHeld & heatKey) && (raw.previousHeld & heatClear) == heatClear)
            raw.previousHeld &= ~heatClear;
    }
    // The masks are rebuilt with the added buttons, but this frame's repeat
    // counters have already run once: keep what fired then instead of
    // counting a second time (which would repeat twice as fast).
    const uint32_t fired = raw.repeat & ~raw.pressed;
    UpdateMasks(raw.held | heatPress | throwBits, true);
    raw.repeat |= fired & raw.held;
    raw.released &= ~(heatClear | heatPress | throwBits);
    if (raw.previousHeld & heatKey) raw.pressed &= ~heatPress;
}

uint32_t ReadInputBits(const CXDInput* device, const uint8_t* switches, int32_t deviceIndex,
                       const InputBinding* bindings, size_t count) {
    uint32_t mask = 0;
    if (device && bindings) {
        for (size_t i = 0; i < count; ++i)
            if (device->IsHeld(deviceIndex, bindings[i].deviceCode)) mask |= InputBit(bindings[i].inputBit);
    }
    if (switches) {
        static constexpr int32_t kByte0[8] = {InputBits::C, InputBits::A, InputBits::Right, InputBits::Left,
                                              InputBits::Down, InputBits::Up, InputBits::Service, InputBits::Start};
        static constexpr int32_t kByte1[8] = {-1, -1, InputBits::Gachi, InputBits::Throw,
                                              InputBits::Appeal, InputBits::D, InputBits::B, InputBits::Gachi};
        for (int bit = 0; bit < 8; ++bit) {
            if (switches[0] & (1u << bit)) mask |= InputBit(kByte0[bit]);
            if ((switches[1] & (1u << bit)) && kByte1[bit] >= 0) mask |= InputBit(kByte1[bit]);
        }
    }
    if ((mask & InputBit(InputBits::Up)) && (mask & InputBit(InputBits::Down))) mask &= ~InputBit(InputBits::Down);
    if ((mask & InputBit(InputBits::Left)) && (mask & InputBit(InputBits::Right)))
        mask &= ~InputBit(InputBits::Right);
    return mask;
}

uint32_t ReadMenuKeyBits(const CXDInput* device, bool arrows) {
    if (!device) return 0;
    namespace key = plat::key;
    static constexpr struct {
        uint32_t code;
        int32_t bit;
        bool arrow;
    } kKeys[] = {
        {key::Return, InputBits::B, false}, {key::Space, InputBits::B, false}, {key::Back, InputBits::D, false},
        {key::Up, InputBits::Up, true},     {key::Down, InputBits::Down, true}, {key::Left, InputBits::Left, true},
        {key::Right, InputBits::Right, true},
    };
    uint32_t mask = 0;
    for (const auto& k : kKeys)
        if ((arrows || !k.arrow) && (device->KeyByte(k.code) & 0x80)) mask |= InputBit(k.bit);
    return mask;
}

void GameInputs::Reset() {
    for (int i = 0; i < kRecords; ++i) {
        records[i].deviceIndex = i % kSlots;
        records[i].SetDefaultBindings();
    }
    std::fill(std::begin(groupDisabled), std::end(groupDisabled), 0);
    for (CGameInput& r : cpuRecords) r.Clear();
}

void GameInputs::Update(const CXDInput* device, IJVS* board, bool noRepeat) {
    if (!board || board->Poll() != 1) return;
    // Lock-step play sends only the bound keys, so both sides read the same.
    const int32_t menuSlot = menuKeys && !noRepeat ? kdcs::GetKDCSInfo().menuDevice : -1;
    // The only layout a PC board reports: one buffer, two bytes per slot.
    const uint8_t* switches = board->GetLayout() == 1 ? board->GetSwitchData(0, 0) : nullptr;
    for (int g = 0; g < kGroups; ++g) {
        if (groupDisabled[g] != 0) continue;
        for (int s = 0; s < kSlots; ++s) {
            CGameInput& r = Record(g, s);
            r.ShiftMasks();
            const uint8_t* slotSwitches = switches ? switches + IJVS::kSwitchSlotOffset + 2 * s : nullptr;
            uint32_t mask = ReadInputBits(device, slotSwitches, r.deviceIndex, r.bindings.data(), r.bindings.size());
            if (g == kMenuGroup && s == menuSlot) mask |= ReadMenuKeyBits(device, menuArrows);
            r.UpdateMasks(mask, noRepeat);
        }
    }
}

void GameInputs::InjectPlayerInput(uint32_t mask, int player) {
    if (player < 0 || player >= kSlots) return;
    for (int g = 0; g < kGroups; ++g)
        if (groupDisabled[g] == 0) Record(g, player).UpdateMasks(mask, false);
}

GameInputs& GetGameInputs() {
    static GameInputs inputs;
    return inputs;
}

namespace {

uint32_t ClearButtons(CGameInput& r, uint32_t first, uint32_t second) {
    const uint32_t both = first | second;
    r.relative.held &= ~both;
    r.relative.pressed &= ~both;
    r.relative.released &= ~both;
    return first;
}

}  // namespace

uint32_t ClearButtonsAC(CGameInput& record, const IFighterInputView& fighter) {
    const KeyMap& km = fighter.InputKeyMap();
    return ClearButtons(record, InputBit(km.slot[KeyMap::A]), InputBit(km.slot[KeyMap::C]));
}

uint32_t ClearButtonsBD(CGameInput& record, const IFighterInputView& fighter) {
    const KeyMap& km = fighter.InputKeyMap();
    return ClearButtons(record, InputBit(km.slot[KeyMap::B]), InputBit(km.slot[KeyMap::D]));
}
