/*
 * Answers menu input questions from the shared device records. Most public queries are thin
 * wrappers: MenuBit asks about one input bit, MenuList about a list of them, and both hand a small
 * test to AskDevice, which picks one record or walks through the slots. The kind travels along as
 * a number until AskRecord turns it into a call on the record. Nothing is stored here, so an
 * answer is as fresh as the records.
 */
#include "input/GameInputMenu.h"

#include "input/GameInput.h"
#include "records/ModeInfo.h"

// The header's extern declarations matter here: without them these const arrays would be local to
// this file and could not be linked from others. The Decide and ButtonD queries share one list, as
// do the other pairs, so a bit added to a list changes both names.
const int32_t kMenuDecideList[] = {InputBits::D, InputBits::kListEnd};
const int32_t kMenuCancelList[] = {InputBits::B, InputBits::kListEnd};
const int32_t kMenuStartList[] = {InputBits::Start, InputBits::kListEnd};
const int32_t kMenuSubList[] = {InputBits::C, InputBits::kListEnd};

namespace {

constexpr int kHeld = 0, kRepeat = 1, kPressed = 2;
// Longest list a caller may give; a list without its end stops here.
constexpr int kMaxListLength = 32;

// The pointer leads into the shared input records, so callers do not own it. Null means the device
// number is out of range.
const CGameInput* DeviceRecord(int32_t device) {
    if (device < 0 || device >= GameInputs::kSlots) return nullptr;
    return &GetGameInputs().Record(GameInputs::kMenuGroup, device);
}

bool AskRecord(const CGameInput& r, int32_t bit, int32_t kind) {
    switch (kind) {
    case kHeld: return r.IsHeld(bit) != 0;
    case kRepeat: return r.IsRepeat(bit) != 0;
    case kPressed: return r.IsPressed(bit) != 0;
    default: return false;
    }
}

bool AskList(const CGameInput& r, const int32_t* list, int32_t kind) {
    // A null list gives false at once. The bound is tested before the entry is read, so without an
    // end mark reading stops after index 31.
    for (int i = 0; list && i < kMaxListLength && list[i] != InputBits::kListEnd; ++i)
        if (AskRecord(r, list[i], kind)) return true;
    return false;
}

template <typename Ask>
bool AskDevice(int32_t device, Ask ask) {
    // kAny has to be caught before the lookup, which takes plain slot numbers. The loop may
    // dereference without a test because n stays inside DeviceRecord's range.
    if (device == MenuDevice::kAny) {
        for (int n = 0; n < GameInputs::kSlots; ++n)
            if (ask(*DeviceRecord(n))) return true;
        return false;
    }
    const CGameInput* r = DeviceRecord(device);
    return r && ask(*r);
}

bool MenuBit(int32_t device, int32_t bit, int32_t kind) {
    return AskDevice(device, [&](const CGameInput& r) { return AskRecord(r, bit, kind); });
}

bool MenuList(int32_t device, const int32_t* list, int32_t kind) {
    return AskDevice(device, [&](const CGameInput& r) { return AskList(r, list, kind); });
}

int32_t ActiveDevice() { return kdcs::GetKDCSInfo().menuDevice; }

}  // namespace

bool IsMenuInput(int32_t device, int32_t bit, int32_t kind) {
    const CGameInput* r = DeviceRecord(device);
    return r && AskRecord(*r, bit, kind);
}

bool IsMenuHeld(int32_t bit, int32_t device) { return MenuBit(device, bit, kHeld); }
bool IsMenuRepeat(int32_t bit, int32_t device) { return MenuBit(device, bit, kRepeat); }
bool IsMenuPressed(int32_t bit, int32_t device) { return MenuBit(device, bit, kPressed); }
bool IsMenuAnyHeld(int32_t device, const int32_t* list) { return MenuList(device, list, kHeld); }
bool IsMenuAnyPressed(int32_t device, const int32_t* list) { return MenuList(device, list, kPressed); }

bool GetMenuPressedButton(int32_t device, int32_t* out) {
    const CGameInput* r = DeviceRecord(device);
    if (!r) return false;
    // Bits are tried in rising order and the first hit wins: with bits 6 and 9 pressed together,
    // out gets 6. out may be null, and it is left untouched on false.
    for (int32_t bit = InputBits::C; bit <= InputBits::Service; ++bit) {
        if (r->IsPressed(bit)) {
            if (out) *out = bit;
            return true;
        }
    }
    return false;
}

bool GetMenuPressedButtonActive(int32_t* out) { return GetMenuPressedButton(ActiveDevice(), out); }

// The Active form looks up the menu device at the time of the call, so it follows a change of
// device.
#define KD_MENU_DIRECTION(Name, Bit, Kind)                                           \
    bool IsMenu##Name(int32_t device) { return MenuBit(device, Bit, Kind); }         \
    bool IsMenu##Name##Active() { return MenuBit(ActiveDevice(), Bit, Kind); }       \
    bool IsMenu##Name##Any() { return MenuBit(MenuDevice::kAny, Bit, Kind); }
KD_MENU_DIRECTION(UpHeld, InputBits::Up, kHeld)
KD_MENU_DIRECTION(UpRepeat, InputBits::Up, kRepeat)
KD_MENU_DIRECTION(DownHeld, InputBits::Down, kHeld)
KD_MENU_DIRECTION(DownRepeat, InputBits::Down, kRepeat)
KD_MENU_DIRECTION(LeftHeld, InputBits::Left, kHeld)
KD_MENU_DIRECTION(LeftRepeat, InputBits::Left, kRepeat)
KD_MENU_DIRECTION(RightHeld, InputBits::Right, kHeld)
KD_MENU_DIRECTION(RightRepeat, InputBits::Right, kRepeat)
#undef KD_MENU_DIRECTION

#define KD_MENU_LIST(Name, Button, List)                                                        \
    bool IsMenu##Name##Pressed(int32_t device) { return MenuList(device, List, kPressed); }     \
    bool IsMenu##Button##Pressed(int32_t device) { return MenuList(device, List, kPressed); }   \
    bool IsMenu##Name##PressedActive() { return MenuList(ActiveDevice(), List, kPressed); }     \
    bool IsMenu##Button##PressedActive() { return MenuList(ActiveDevice(), List, kPressed); }   \
    bool IsMenu##Name##PressedAny() { return MenuList(MenuDevice::kAny, List, kPressed); }      \
    bool IsMenu##Name##Held(int32_t device) { return MenuList(device, List, kHeld); }           \
    bool IsMenu##Name##HeldActive() { return MenuList(ActiveDevice(), List, kHeld); }
KD_MENU_LIST(Decide, ButtonD, kMenuDecideList)
KD_MENU_LIST(Cancel, ButtonB, kMenuCancelList)
KD_MENU_LIST(Start, ButtonStart, kMenuStartList)
KD_MENU_LIST(Sub, ButtonC, kMenuSubList)
#undef KD_MENU_LIST
