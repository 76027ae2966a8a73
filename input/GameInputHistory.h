// The stick history and button counters of a game input record, and the
// predicates that fighters ask of them: motion commands, charges, double
// taps, rotations, buttons pressed together and mashing.
//
// Direction code: high nibble horizontal (0 left, 1 right, 2 none), low
// nibble vertical (0 none, 1 down, 2 up). Turned to a side, left is back and
// right forward; the numpad names apply (4 back, 6 forward, 2 down, 8 up,
// 5 neutral, 1, 3, 7, 9 the diagonals).
#pragma once

#include <cstdint>

#include "input/GameInput.h"

class IFighterInputView;

namespace DirectionCode {
enum : uint16_t {
    Left = 0x00, LeftDown = 0x01, LeftUp = 0x02,
    Right = 0x10, RightDown = 0x11, RightUp = 0x12,
    Neutral = 0x20, Down = 0x21, Up = 0x22,
};
}

// From a held mask: left wins over right, up over down.
uint16_t DirectionCodeFromMask(uint32_t held);
// Side 1: as stored; any other side: left and right exchanged.
uint16_t TurnDirectionCode(uint16_t code, int32_t side);
// The numpad digit (1..9) of a turned code; 0 for a code that is none.
int NumpadOfCode(uint16_t code);

struct CommandElement {
    uint16_t kindAndFlags;  // kind in the low byte
    uint16_t frames;
    uint32_t extra;         // charge window
};

namespace CommandKind {
enum : uint16_t {
    Any = 0, Neutral = 1, Back = 2, BackDown = 3, Down = 4, ForwardDown = 5, Forward = 6,
    ForwardUp = 7, Up = 8, BackUp = 9, AnyDown = 10, AnyUp = 11, NotDown = 12, AnyBack = 13,
    AnyForward = 14, End = 0xFF,
    Held = 0x1000, Charge = 0x2000, ChargeWindow = 0x4000,
};
}

// Whether the turned code is accepted by the kind; end is set (and the code
// accepted) for the end kind.
bool MatchCommandElement(uint16_t kind, uint16_t code, bool* end);

// True when the command (newest position first, ended by kind 0xFF) is
// complete in the record's history.
bool MatchCommand(const CGameInput& record, const IFighterInputView& fighter, const CommandElement* command);
int CountStickRotations(const CGameInput& record, int32_t gap);
bool IsDoubleTap(const CGameInput& record, const IFighterInputView& fighter, bool forward);
// At least need of the slots chosen by bits 0..5 of slotMask (A, B, C, D,
// GACHI, Appeal) held for 1 to window + 1 frames.
bool ArePressedTogether(const CGameInput& record, uint32_t slotMask, int32_t need, int32_t window);
int GetMashCount(const CGameInput& record, int slot);
bool IsReleasedAfterHold(const CGameInput& record, const IFighterInputView& fighter, int slot, uint32_t frames);

// The built-in commands.
namespace Commands {
extern const CommandElement k236[], k214[], k623[], k2369[], k2147[], k23623[], k21421[], k2362369[],
    k41236[], k63214[], kNDU[], kChargeDownUp40[], kChargeBackForward45[];
}

// The numbered command patterns, newest element first, ended by kind 0xFF:
// what the computer opponent writes into a history: 1 to 7 the motions of
// 236, 214, 623, 23623, 21421, 41236 and 63214, 31 forward dash, 34 back
// dash. Null for a number without a row.
const CommandElement* FindPatternRow(int32_t row);

// The fighter's predicates: buttons on its key map in the relative masks.
#define KD_BUTTON_PREDICATES(Name)                                              \
    bool Is##Name##Held(const CGameInput& r, const IFighterInputView& f);       \
    bool Is##Name##Pressed(const CGameInput& r, const IFighterInputView& f);    \
    bool Is##Name##PressedOrReleased(const CGameInput& r, const IFighterInputView& f);
KD_BUTTON_PREDICATES(ButtonA)
KD_BUTTON_PREDICATES(ButtonB)
KD_BUTTON_PREDICATES(ButtonC)
KD_BUTTON_PREDICATES(ButtonD)
KD_BUTTON_PREDICATES(Gachi)
KD_BUTTON_PREDICATES(Appeal)
#undef KD_BUTTON_PREDICATES
bool IsButtonAReleased(const CGameInput& r, const IFighterInputView& f);
bool IsButtonCReleased(const CGameInput& r, const IFighterInputView& f);

bool ArePressedTogetherAB(const CGameInput& r, const IFighterInputView& f);
bool ArePressedTogetherAC(const CGameInput& r, const IFighterInputView& f);
bool ArePressedTogetherBD(const CGameInput& r, const IFighterInputView& f);
int GetButtonBMashCount(const CGameInput& r, const IFighterInputView& f);
int GetButtonDMashCount(const CGameInput& r, const IFighterInputView& f);
bool IsButtonDReleasedAfterHold(const CGameInput& r, const IFighterInputView& f, uint32_t frames);

bool IsUpHeld(const CGameInput& r, const IFighterInputView& f);
bool IsDownHeld(const CGameInput& r, const IFighterInputView& f);
bool IsDownHeld2(const CGameInput& r, const IFighterInputView& f);
bool IsBackHeld(const CGameInput& r, const IFighterInputView& f);
bool IsUpPressed(const CGameInput& r, const IFighterInputView& f);
bool IsDownPressed(const CGameInput& r, const IFighterInputView& f);
bool IsStickNeutral(const CGameInput& r, const IFighterInputView& f);
bool IsBackHeldRaw(const CGameInput& r, const IFighterInputView& f);
bool IsForwardHeldRaw(const CGameInput& r, const IFighterInputView& f);
bool IsDoubleTapBack(const CGameInput& r, const IFighterInputView& f);
bool IsDoubleTapForward(const CGameInput& r, const IFighterInputView& f);
int CountStickRotationsGap12(const CGameInput& r, const IFighterInputView& f);

bool IsCommand236(const CGameInput& r, const IFighterInputView& f);
bool IsCommand214(const CGameInput& r, const IFighterInputView& f);
bool IsCommand623(const CGameInput& r, const IFighterInputView& f);
bool IsCommand2369(const CGameInput& r, const IFighterInputView& f);
bool IsCommand2147(const CGameInput& r, const IFighterInputView& f);
bool IsCommand23623(const CGameInput& r, const IFighterInputView& f);
bool IsCommand21421(const CGameInput& r, const IFighterInputView& f);
bool IsCommand2362369(const CGameInput& r, const IFighterInputView& f);
bool IsCommand41236(const CGameInput& r, const IFighterInputView& f);
bool IsCommand63214(const CGameInput& r, const IFighterInputView& f);
bool IsCommandNDU(const CGameInput& r, const IFighterInputView& f);
bool IsChargeDownUp40(const CGameInput& r, const IFighterInputView& f);
bool IsChargeBackForward45(const CGameInput& r, const IFighterInputView& f);
