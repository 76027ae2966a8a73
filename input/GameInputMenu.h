// Menu questions on the four device records of the game's input records.
// Device 0 to 3 asks record 8 + n; device 5 asks all four (true when any
// answers true); "Active" asks the active menu device, "Any" device 5. Any
// other device answers false.
#pragma once

#include <cstdint>

namespace MenuDevice {
constexpr int32_t kAny = 5;
}

// Input bit lists, ended by InputBits::kListEnd.
extern const int32_t kMenuDecideList[];
extern const int32_t kMenuCancelList[];
extern const int32_t kMenuStartList[];
extern const int32_t kMenuSubList[];

// kind 0 held, 1 repeat, 2 pressed; other kinds false.
bool IsMenuInput(int32_t device, int32_t bit, int32_t kind);
bool IsMenuHeld(int32_t bit, int32_t device);
bool IsMenuRepeat(int32_t bit, int32_t device);
bool IsMenuPressed(int32_t bit, int32_t device);
bool IsMenuAnyHeld(int32_t device, const int32_t* list);
bool IsMenuAnyPressed(int32_t device, const int32_t* list);
// The lowest input bit 4 to 16 pressed on the device's record.
bool GetMenuPressedButton(int32_t device, int32_t* out);
bool GetMenuPressedButtonActive(int32_t* out);

#define KD_MENU_DIRECTION(Name)           \
    bool IsMenu##Name(int32_t device);    \
    bool IsMenu##Name##Active();          \
    bool IsMenu##Name##Any();
KD_MENU_DIRECTION(UpHeld)
KD_MENU_DIRECTION(UpRepeat)
KD_MENU_DIRECTION(DownHeld)
KD_MENU_DIRECTION(DownRepeat)
KD_MENU_DIRECTION(LeftHeld)
KD_MENU_DIRECTION(LeftRepeat)
KD_MENU_DIRECTION(RightHeld)
KD_MENU_DIRECTION(RightRepeat)
#undef KD_MENU_DIRECTION

#define KD_MENU_LIST(Name, Button)                 \
    bool IsMenu##Name##Pressed(int32_t device);    \
    bool IsMenu##Button##Pressed(int32_t device);  \
    bool IsMenu##Name##PressedActive();            \
    bool IsMenu##Button##PressedActive();          \
    bool IsMenu##Name##PressedAny();               \
    bool IsMenu##Name##Held(int32_t device);       \
    bool IsMenu##Name##HeldActive();
KD_MENU_LIST(Decide, ButtonD)
KD_MENU_LIST(Cancel, ButtonB)
KD_MENU_LIST(Start, ButtonStart)
KD_MENU_LIST(Sub, ButtonC)
#undef KD_MENU_LIST
