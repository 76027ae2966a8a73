/*
 * Keeps a record's recent stick directions as a ring of runs, each a direction code with its
 * length, and answers questions about motions, taps, rotations and buttons. PushHistory writes:
 * the raw mask extends or opens a run, and the relative masks drive the hold counters and press
 * bits. The matchers only read, walking back from the newest run. Runs are stored as the stick was
 * moved and turned to the fighter's side on reading where the side matters, so older runs follow a
 * change of sides. The masks must be current before a push, and the questions come after it.
 */
#include "input/GameInputHistory.h"

#include <bit>

#include "input/FighterInputView.h"
#include "records/KeyMap.h"

namespace {

constexpr int kRing = CGameInput::kHistorySize;

// The key map gives the input bit number of each slot, so slot numbers below follow the fighter's
// own button assignment, not fixed mask bits.
uint32_t SlotBit(const IFighterInputView& f, int slot) { return InputBit(f.InputKeyMap().slot[slot]); }

bool IsEnd(const CommandElement* e) { return (e->kindAndFlags & 0xFF) == CommandKind::End; }
bool IsHeldElement(const CommandElement* e) { return (e->kindAndFlags & CommandKind::Held) != 0; }
bool IsChargeElement(const CommandElement* e) { return (e->kindAndFlags & CommandKind::Charge) != 0; }
bool HasChargeWindow(const CommandElement* e) { return (e->kindAndFlags & CommandKind::ChargeWindow) != 0; }

}  // namespace

uint16_t DirectionCodeFromMask(uint32_t held) {
    // These start values mean no push on either axis, so an empty mask gives 0x20, neutral. Right
    // with Up gives 0x10 | 0x2 = 0x12.
    uint16_t h = 0x20, v = 0x0;
    if (held & InputBit(InputBits::Left)) h = 0x00;
    else if (held & InputBit(InputBits::Right)) h = 0x10;
    if (held & InputBit(InputBits::Up)) v = 0x2;
    else if (held & InputBit(InputBits::Down)) v = 0x1;
    return static_cast<uint16_t>(h | v);
}

uint16_t TurnDirectionCode(uint16_t code, int32_t side) {
    if (side == 1) return code;
    // Only 0 and 1 in the high nibble are sides to exchange: 0x11 becomes 0x01. Down, 0x21, has 2
    // there and stays; flipping it would give 0x31, which is no direction code.
    const uint16_t horizontal = code >> 4;
    return horizontal == 0 || horizontal == 1 ? static_cast<uint16_t>(code ^ 0x10) : code;
}

int NumpadOfCode(uint16_t code) {
    switch (code) {
    case DirectionCode::Left: return 4;
    case DirectionCode::LeftDown: return 1;
    case DirectionCode::LeftUp: return 7;
    case DirectionCode::Right: return 6;
    case DirectionCode::RightDown: return 3;
    case DirectionCode::RightUp: return 9;
    case DirectionCode::Neutral: return 5;
    case DirectionCode::Down: return 2;
    case DirectionCode::Up: return 8;
    default: return 0;
    }
}

// Expects the kind without its flags, which MatchCommand masks off. A code outside the nine
// directions has digit 0 and satisfies only Any and NotDown among the direction kinds.
bool MatchCommandElement(uint16_t kind, uint16_t code, bool* end) {
    if (end) *end = false;
    const int n = NumpadOfCode(code);
    switch (kind) {
    case CommandKind::Any: return true;
    case CommandKind::Neutral: return n == 5;
    case CommandKind::Back: return n == 4;
    case CommandKind::BackDown: return n == 1;
    case CommandKind::Down: return n == 2;
    case CommandKind::ForwardDown: return n == 3;
    case CommandKind::Forward: return n == 6;
    case CommandKind::ForwardUp: return n == 9;
    case CommandKind::Up: return n == 8;
    case CommandKind::BackUp: return n == 7;
    case CommandKind::AnyDown: return n == 1 || n == 2 || n == 3;
    case CommandKind::AnyUp: return n == 7 || n == 8 || n == 9;
    case CommandKind::NotDown: return n != 1 && n != 2 && n != 3;
    case CommandKind::AnyBack: return n == 4 || n == 1 || n == 7;
    case CommandKind::AnyForward: return n == 6 || n == 3 || n == 9;
    case CommandKind::End:
        if (end) *end = true;
        return true;
    default: return false;
    }
}

// One call is one step of the run lengths and hold counters, so the frame limits of the matchers
// are counted in calls.
void CGameInput::PushHistory(IFighterInputView& fighter) {
    // Callers that write the record directly could leave these out of range.
    newest = (newest % kHistorySize + kHistorySize) % kHistorySize;
    // Adding the size after the first remainder brings negative values into range: -1 % 64 is -1,
    // and -1 + 64 gives 63.
    tick = (tick % 64 + 64) % 64;
    const uint16_t code = DirectionCodeFromMask(raw.held);
    InputHistoryEntry& top = history[newest];
    if (code == top.code) {
        // A run stops counting at 255, far beyond the 45 frames of the longest built-in charge.
        if (top.count < 255) ++top.count;
    } else {
        newest = (newest + 1) % kHistorySize;
        history[newest] = InputHistoryEntry{code, 1};
    }
    // The Appeal slot is kept only by callers that write the record directly.
    constexpr int kButtonSlots = 5;
    // Copied before the counters change: on the frame of a release holdCounter falls to 0, and
    // IsReleasedAfterHold still finds the length of the hold here.
    for (int s = 0; s < kButtonSlots; ++s) previousHoldCounter[s] = holdCounter[s];
    for (int s = 0; s < kButtonSlots; ++s)
        holdCounter[s] = (relative.held & SlotBit(fighter, s)) ? holdCounter[s] + 1 : 0;
    // Two ticks share a bit, so 64 ticks fit into 32 bits: ticks 4 and 5 both set bit 2. Presses
    // of one slot within such a pair count once.
    const uint32_t t = 1u << (tick / 2);
    for (int s = 0; s < kButtonSlots; ++s)
        if (relative.pressed & SlotBit(fighter, s)) pressTicks[s] |= t;
    tick = (tick + 1) % 64;
    // On entering a new pair, its bit may still hold a press from a full turn ago, so it is
    // cleared first. After tick 63 the counter wraps to 0 and bit 0 is cleared. Without this
    // GetMashCount would count old presses for good.
    if (tick % 2 == 0)
        for (uint32_t& m : pressTicks) m &= ~(1u << (tick / 2));
    // The side stored here is the one RawHeldBySide later reads; 2 names neither side, so the
    // facing stands in for it.
    const int32_t side = fighter.TargetSide();
    fighter.SetInputSide(side == 2 ? fighter.Facing() : side);
}

// Walks the runs from newest to oldest while stepping through the elements. Take k236 on side 1
// with runs Right 3, RightDown 2, Down 4. Forward starts with 10 - 3 = 7 left and matches the
// first run. The second run ends it, and ForwardDown starts with 10 - 2 = 8 and matches. The third
// run ends that, Down matches at once, and the end element follows, so the result is true.
bool MatchCommand(const CGameInput& record, const IFighterInputView& fighter, const CommandElement* command) {
    if (!command) return false;
    const int32_t side = fighter.CommandsFollowFacing() ? fighter.Facing() : fighter.TargetSide();
    auto code = [&](int i) { return TurnDirectionCode(record.HistoryAt(i).code, side); };
    auto count = [&](int i) { return static_cast<int32_t>(record.HistoryAt(i).count); };

    const CommandElement* e = command;
    int32_t budget = e->frames;
    // A held element pays for the run it starts on straight away, here and at each change of
    // element, so a newest run longer than its limit fails at once.
    if (IsHeldElement(e)) {
        budget -= count(0);
        if (budget < 0) return false;
    }
    int i = 0, steps = 1;
    bool matchedBefore = false;
    // Moves to the following element; true when the command is complete.
    auto nextElement = [&]() {
        ++e;
        if (IsEnd(e)) return true;
        budget = e->frames;
        return false;
    };
    auto advance = [&]() {
        ++i;
        ++steps;
    };
    for (;;) {
        bool end = false;
        const bool m = MatchCommandElement(e->kindAndFlags & 0xFF, code(i), &end);
        // Reached only when the command is nothing but the end element, which then matches;
        // otherwise nextElement sees the end first.
        if (end) return true;
        if (IsChargeElement(e)) {
            // A charge must be unbroken: the first run outside its kind fails the command, while
            // runs of different accepted directions add up.
            if (!m) return false;
            budget -= count(i);
            // Without a window any sum from frames upwards is enough. With one, the excess may be
            // at most extra: frames 40 and extra 10 accept 40 to 50.
            if (budget <= 0 && (!HasChargeWindow(e) || static_cast<uint32_t>(-budget) <= e->extra)) return true;
            advance();
        } else if (IsHeldElement(e)) {
            if (m && matchedBefore) {
                budget -= count(i);
                if (budget < 0) return false;
                advance();
            } else if (m) {
                // The length of this run was taken from the budget when the walk reached it, so
                // charging it here would count it twice.
                advance();
            } else if (matchedBefore) {
                // The matching runs have ended. The walk stays on this run, because it is the
                // first candidate for the next element.
                if (nextElement()) return true;
                if (IsHeldElement(e)) {
                    budget -= count(i);
                    if (budget < 0) return false;
                }
            } else {
                advance();
                // Gaps before the first match use up the same budget, so each run is paid for as
                // the walk steps onto it.
                budget -= count(i);
                if (budget < 0) return false;
            }
        } else if (m) {
            // A plain element needs one matching run and does not charge its length: the opening
            // Down of k236 may have been held for any time. The next element starts on this same
            // run.
            if (nextElement()) return true;
        } else {
            budget -= count(i);
            // Stricter than the held case: with frames 5, a gap of 4 leaves 1 and goes on, while a
            // gap of 5 leaves 0 and fails. A held element may use its budget down to exactly 0.
            if (budget <= 0) return false;
            advance();
        }
        matchedBefore = m;
        // At most kRing - 1 runs are tested, so the walk cannot come round the ring to the newest
        // one again.
        if (steps >= kRing) return false;
    }
}

// The current tap may last at most 5 frames, and all runs back to and including the earlier tap at
// most 12 together. Taps and neutral of 3 frames each give 9 and pass; 5, 4 and 4 give 13 and
// fail.
bool IsDoubleTap(const CGameInput& record, const IFighterInputView& fighter, bool forward) {
    const int32_t side = fighter.Facing();
    const uint16_t target = forward ? DirectionCode::Right : DirectionCode::Left;
    const InputHistoryEntry& first = record.HistoryAt(0);
    if (TurnDirectionCode(first.code, side) != target || first.count >= 6) return false;
    int32_t sum = first.count;
    bool seenNeutral = false;
    for (int k = 1; k < kRing; ++k) {
        const InputHistoryEntry& e = record.HistoryAt(k);
        sum += e.count;
        if (sum >= 13) return false;
        const uint16_t c = TurnDirectionCode(e.code, side);
        // Low nibble 1 is any downward direction; one between the taps rules out the double tap.
        if ((c & 0x0F) == 0x1) return false;
        // Without a neutral run in between, the earlier push does not count as a separate tap.
        // That push may also be the upward diagonal, such as 0x10 | 0x2 = 0x12 for forward.
        if (c == DirectionCode::Neutral) seenNeutral = true;
        else if ((c == target || c == (target | 0x2)) && seenNeutral) return true;
    }
    return false;
}

// Collects the four straight directions as bits, in whatever order they come; diagonals and
// neutral only use up time. The codes need no turning, since exchanging left and right leaves the
// set the same.
int CountStickRotations(const CGameInput& record, int32_t gap) {
    auto quadrant = [](uint16_t c) {
        switch (c) {
        case DirectionCode::Left: return 1;
        case DirectionCode::Right: return 2;
        case DirectionCode::Down: return 4;
        case DirectionCode::Up: return 8;
        default: return 0;
        }
    };
    if (record.HistoryAt(0).count > gap) return 0;
    int32_t acc = record.HistoryAt(0).count;
    int seen = 0, last = 0, rotations = 0;
    for (int k = 0; k < kRing; ++k) {
        const InputHistoryEntry& e = record.HistoryAt(k);
        acc += e.count;
        const int q = quadrant(e.code);
        if (q != 0 && !(seen & q)) {
            if ((seen | q) == 0xF) last = q;
            seen |= q;
            // A direction not yet in the set restarts the time; repeating one already seen does
            // not.
            acc = e.count;
        }
        // Tested before a full set is credited, so a direction held longer than gap cannot
        // complete a rotation.
        if (acc > gap) return rotations;
        if (seen == 0xF) {
            ++rotations;
            // The direction that completed the set also opens the next one. The first rotation
            // therefore takes four directions and each further one three: seven give 2.
            seen = last;
            last = 0;
        }
    }
    return rotations;
}

// Works on hold lengths, not press edges, so the buttons may go down some frames apart and the
// answer can stay true for several frames. With window 4, lengths 5 and 1 pass, while 6 and 1
// fail.
bool ArePressedTogether(const CGameInput& record, uint32_t slotMask, int32_t need, int32_t window) {
    int n = 0;
    for (int s = 0; s < CGameInput::kCounterSlots; ++s)
        if ((slotMask & (1u << s)) && record.holdCounter[s] >= 1 && record.holdCounter[s] <= window + 1) ++n;
    return n >= need;
}

int GetMashCount(const CGameInput& record, int slot) {
    if (slot < 0 || slot >= CGameInput::kCounterSlots) return 0;
    const int n = std::popcount(record.pressTicks[slot]);
    // Fewer than five presses in the remembered ticks are not mashing: four give 0, five give 5.
    return n < 5 ? 0 : n;
}

bool IsReleasedAfterHold(const CGameInput& record, const IFighterInputView& fighter, int slot, uint32_t frames) {
    if (slot < 0 || slot >= CGameInput::kCounterSlots) return false;
    // Uses the previous counter because the current one is already 0 on the release frame. That
    // holds only until the next push copies the 0 over it.
    return static_cast<uint32_t>(record.previousHoldCounter[slot]) >= frames &&
           (record.relative.released & SlotBit(fighter, slot)) != 0;
}

namespace Commands {
namespace {
constexpr uint16_t H = CommandKind::Held;
constexpr uint16_t C = CommandKind::Charge;
constexpr CommandElement kEnd = {CommandKind::End, 0, 0};
}  // namespace
using namespace CommandKind;
// Tables run backwards: the stick goes down, down-forward, forward, and forward stands first. The
// held limits let each of the two later directions last up to 10 frames.
const CommandElement k236[] = {{Forward | H, 10, 0}, {ForwardDown | H, 10, 0}, {Down, 5, 0}, kEnd};
const CommandElement k214[] = {{Back | H, 10, 0}, {BackDown | H, 10, 0}, {Down, 5, 0}, kEnd};
const CommandElement k623[] = {{ForwardDown | H, 7, 0}, {Down | H, 12, 0}, {Forward, 8, 0}, kEnd};
const CommandElement k2369[] = {
    {ForwardUp | H, 10, 0}, {Forward | H, 10, 0}, {ForwardDown | H, 10, 0}, {Down, 5, 0}, kEnd};
const CommandElement k2147[] = {{BackUp | H, 10, 0}, {Back | H, 10, 0}, {BackDown | H, 10, 0}, {Down, 5, 0}, kEnd};
const CommandElement k23623[] = {{ForwardDown | H, 12, 0}, {Down | H, 10, 0}, {Forward | H, 15, 0},
                                 {ForwardDown | H, 10, 0}, {Down, 5, 0}, kEnd};
const CommandElement k21421[] = {{BackDown | H, 12, 0}, {Down | H, 10, 0}, {Back | H, 15, 0},
                                 {BackDown | H, 10, 0}, {Down, 5, 0}, kEnd};
const CommandElement k2362369[] = {{ForwardUp | H, 10, 0}, {Forward | H, 10, 0}, {ForwardDown | H, 10, 0},
                                   {Down | H, 10, 0}, {Forward | H, 15, 0}, {ForwardDown | H, 10, 0},
                                   {Down, 5, 0}, kEnd};
const CommandElement k41236[] = {{Forward | H, 12, 0}, {ForwardDown | H, 12, 0}, {Down | H, 12, 0},
                                 {BackDown | H, 12, 0}, {Back, 5, 0}, kEnd};
const CommandElement k63214[] = {{Back | H, 12, 0}, {BackDown | H, 12, 0}, {Down | H, 12, 0},
                                 {ForwardDown | H, 12, 0}, {Forward, 5, 0}, kEnd};
// The down run must end within 9 frames. The run that ends it is not downward, so NotDown accepts
// it at once.
const CommandElement kNDU[] = {{AnyUp | H, 7, 0}, {AnyDown | H, 9, 0}, {NotDown, 1, 0}, kEnd};
// The plain AnyDown allows a gap of under 10 frames between charge and release. It does not move
// the walk, so the run it finds is also the first one counted towards the 40.
const CommandElement kChargeDownUp40[] = {{AnyUp | H, 10, 0}, {AnyDown, 10, 0}, {AnyDown | C, 40, 0}, kEnd};
// AnyBack lets the charge pass through the back diagonals, but the release must be straight
// forward.
const CommandElement kChargeBackForward45[] = {{Forward | H, 10, 0}, {AnyBack, 10, 0}, {AnyBack | C, 45, 0}, kEnd};

namespace {
// Runs of these lengths satisfy IsDoubleTap: the newest 3 is under 6, and 3 + 3 + 3 = 9 is under
// 13.
const CommandElement kRowForwardDash[] = {{Forward, 3, 0}, {Neutral, 3, 0}, {Forward, 3, 0}, kEnd};
const CommandElement kRowBackDash[] = {{Back, 3, 0}, {Neutral, 3, 0}, {Back, 3, 0}, kEnd};
// The motions of the built-in commands, each direction held 2 frames.
const CommandElement kRow236[] = {{Forward, 2, 0}, {ForwardDown, 2, 0}, {Down, 2, 0}, kEnd};
const CommandElement kRow214[] = {{Back, 2, 0}, {BackDown, 2, 0}, {Down, 2, 0}, kEnd};
const CommandElement kRow623[] = {{ForwardDown, 2, 0}, {Down, 2, 0}, {Forward, 2, 0}, kEnd};
const CommandElement kRow23623[] = {{ForwardDown, 2, 0}, {Down, 2, 0}, {Forward, 2, 0},
                                    {ForwardDown, 2, 0}, {Down, 2, 0}, kEnd};
const CommandElement kRow21421[] = {{BackDown, 2, 0}, {Down, 2, 0}, {Back, 2, 0}, {BackDown, 2, 0}, {Down, 2, 0}, kEnd};
const CommandElement kRow41236[] = {{Forward, 2, 0}, {ForwardDown, 2, 0}, {Down, 2, 0}, {BackDown, 2, 0}, {Back, 2, 0}, kEnd};
const CommandElement kRow63214[] = {{Back, 2, 0}, {BackDown, 2, 0}, {Down, 2, 0}, {ForwardDown, 2, 0}, {Forward, 2, 0}, kEnd};
// The charge commands: the charged direction held past its time, then the
// release (newest first).
const CommandElement kRowChargeBackForward[] = {{Forward, 2, 0}, {Back, 50, 0}, kEnd};
// Down for 45 frames covers the 40 of kChargeDownUp40, as Back for 50 above covers the 45 of
// kChargeBackForward45.
const CommandElement kRowChargeDownUp[] = {{Up, 2, 0}, {Down, 45, 0}, kEnd};
}  // namespace
}  // namespace Commands

// The numbers have gaps, so callers must be ready for null.
const CommandElement* FindPatternRow(int32_t row) {
    switch (row) {
        case 1: return Commands::kRow236;
        case 2: return Commands::kRow214;
        case 3: return Commands::kRow623;
        case 4: return Commands::kRow23623;
        case 5: return Commands::kRow21421;
        case 6: return Commands::kRow41236;
        case 7: return Commands::kRow63214;
        // Rows 8 and 9 are charges, back to forward and down to up, and last far longer than the
        // motions before them.
        case 8: return Commands::kRowChargeBackForward;
        case 9: return Commands::kRowChargeDownUp;
        case 31: return Commands::kRowForwardDash;
        case 34: return Commands::kRowBackDash;
        default: return nullptr;
    }
}

// Defines three predicates for a button. They read the relative masks through the fighter's key
// map, so the same slot can test different bits for different fighters.
#define KD_BUTTON_PREDICATES(Name, Slot)                                                                      \
    bool Is##Name##Held(const CGameInput& r, const IFighterInputView& f) {                                    \
        return (r.relative.held & SlotBit(f, Slot)) != 0;                                                     \
    }                                                                                                         \
    bool Is##Name##Pressed(const CGameInput& r, const IFighterInputView& f) {                                 \
        return (r.relative.pressed & SlotBit(f, Slot)) != 0;                                                  \
    }                                                                                                         \
    bool Is##Name##PressedOrReleased(const CGameInput& r, const IFighterInputView& f) {                       \
        return ((r.relative.pressed | r.relative.released) & SlotBit(f, Slot)) != 0;                          \
    }
KD_BUTTON_PREDICATES(ButtonA, KeyMap::A)
KD_BUTTON_PREDICATES(ButtonB, KeyMap::B)
KD_BUTTON_PREDICATES(ButtonC, KeyMap::C)
KD_BUTTON_PREDICATES(ButtonD, KeyMap::D)
KD_BUTTON_PREDICATES(Gachi, KeyMap::Gachi)
KD_BUTTON_PREDICATES(Appeal, KeyMap::Appeal)
#undef KD_BUTTON_PREDICATES

bool IsButtonAReleased(const CGameInput& r, const IFighterInputView& f) {
    return (r.relative.released & SlotBit(f, KeyMap::A)) != 0;
}
bool IsButtonCReleased(const CGameInput& r, const IFighterInputView& f) {
    return (r.relative.released & SlotBit(f, KeyMap::C)) != 0;
}

namespace {
// Builds the mask by slot number, as ArePressedTogether expects, not by input bit.
constexpr uint32_t SlotMask(int a, int b) { return (1u << a) | (1u << b); }
}  // namespace

bool ArePressedTogetherAB(const CGameInput& r, const IFighterInputView&) {
    // Both buttons are needed, each held 1 to 5 frames, so the second may follow up to 4 frames
    // after the first.
    return ArePressedTogether(r, SlotMask(KeyMap::A, KeyMap::B), 2, 4);
}
bool ArePressedTogetherAC(const CGameInput& r, const IFighterInputView&) {
    return ArePressedTogether(r, SlotMask(KeyMap::A, KeyMap::C), 2, 4);
}
bool ArePressedTogetherBD(const CGameInput& r, const IFighterInputView&) {
    return ArePressedTogether(r, SlotMask(KeyMap::B, KeyMap::D), 2, 4);
}
int GetButtonBMashCount(const CGameInput& r, const IFighterInputView&) { return GetMashCount(r, KeyMap::B); }
int GetButtonDMashCount(const CGameInput& r, const IFighterInputView&) { return GetMashCount(r, KeyMap::D); }
bool IsButtonDReleasedAfterHold(const CGameInput& r, const IFighterInputView& f, uint32_t frames) {
    return IsReleasedAfterHold(r, f, KeyMap::D, frames);
}

bool IsUpHeld(const CGameInput& r, const IFighterInputView&) { return r.relative.held & InputBit(InputBits::Up); }
bool IsDownHeld(const CGameInput& r, const IFighterInputView&) {
    return r.relative.held & InputBit(InputBits::Down);
}
bool IsDownHeld2(const CGameInput& r, const IFighterInputView& f) { return IsDownHeld(r, f); }
// In the relative masks Left stands for back, so no side is needed here.
bool IsBackHeld(const CGameInput& r, const IFighterInputView&) {
    return r.relative.held & InputBit(InputBits::Left);
}
bool IsUpPressed(const CGameInput& r, const IFighterInputView&) {
    return r.relative.pressed & InputBit(InputBits::Up);
}
bool IsDownPressed(const CGameInput& r, const IFighterInputView&) {
    return r.relative.pressed & InputBit(InputBits::Down);
}
// The four directions are the low four bits of the mask; buttons do not disturb the test.
bool IsStickNeutral(const CGameInput& r, const IFighterInputView&) { return (r.relative.held & 0xF) == 0; }

namespace {
// Exchanges Left and Right when the side set by PushHistory is 0, so that Left means back in the
// raw mask too. The shifts by one rely on Right being the bit directly above Left.
uint32_t RawHeldBySide(const CGameInput& r, const IFighterInputView& f) {
    uint32_t m = r.raw.held;
    if (f.InputSide() == 0) {
        const uint32_t left = m & InputBit(InputBits::Left), right = m & InputBit(InputBits::Right);
        m = (m & ~(left | right)) | (left << 1) | (right >> 1);
    }
    return m;
}
}  // namespace

bool IsBackHeldRaw(const CGameInput& r, const IFighterInputView& f) {
    return RawHeldBySide(r, f) & InputBit(InputBits::Left);
}
bool IsForwardHeldRaw(const CGameInput& r, const IFighterInputView& f) {
    return RawHeldBySide(r, f) & InputBit(InputBits::Right);
}
bool IsDoubleTapBack(const CGameInput& r, const IFighterInputView& f) { return IsDoubleTap(r, f, false); }
bool IsDoubleTapForward(const CGameInput& r, const IFighterInputView& f) { return IsDoubleTap(r, f, true); }
// Each new direction must arrive before more than 12 frames have built up since the last new one.
int CountStickRotationsGap12(const CGameInput& r, const IFighterInputView&) { return CountStickRotations(r, 12); }

// Binds a table to a predicate with the common signature; the side is chosen inside MatchCommand.
#define KD_COMMAND(Name, Table) \
    bool Name(const CGameInput& r, const IFighterInputView& f) { return MatchCommand(r, f, Commands::Table); }
KD_COMMAND(IsCommand236, k236)
KD_COMMAND(IsCommand214, k214)
KD_COMMAND(IsCommand623, k623)
KD_COMMAND(IsCommand2369, k2369)
KD_COMMAND(IsCommand2147, k2147)
KD_COMMAND(IsCommand23623, k23623)
KD_COMMAND(IsCommand21421, k21421)
KD_COMMAND(IsCommand2362369, k2362369)
KD_COMMAND(IsCommand41236, k41236)
KD_COMMAND(IsCommand63214, k63214)
KD_COMMAND(IsCommandNDU, kNDU)
KD_COMMAND(IsChargeDownUp40, kChargeDownUp40)
KD_COMMAND(IsChargeBackForward45, kChargeBackForward45)
#undef KD_COMMAND
