// Action keys and the typed flag words of an actor. ActionKey, its order and
// the sorted-table search come from the compiled-script format header, which
// the compiler shares.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "scriptc/KroFormat.h"

using kro::ActionKey;

// The key that marks an empty history slot or a script with no selection.
inline constexpr ActionKey kNotEntryKey{"NotEntry"};

// Sorts a table whose entries begin with (or expose) an ActionKey by the
// three-way key compare.
template <class Entry, class KeyOf>
void SortByActionKey(Entry* table, size_t count, KeyOf keyOf) {
    if (!table || count == 0) return;
    std::sort(table, table + count, [&](const Entry& a, const Entry& b) {
        return kro::CompareKeys(keyOf(a), keyOf(b)) < 0;
    });
}

// Finds key in a sorted table; null for a null or empty table.
template <class Entry, class KeyOf>
Entry* FindByActionKey(Entry* table, size_t count, const ActionKey& key, KeyOf keyOf) {
    if (!table) return nullptr;
    long i = kro::FindSortedKey(count, key, [&](size_t n) { return keyOf(table[n]); });
    return i < 0 ? nullptr : table + i;
}

// The engine's flag word; each word of an actor has its own type.
class CNextFlagBase {
public:
    CNextFlagBase() = default;
    virtual ~CNextFlagBase() = default;
    CNextFlagBase(const CNextFlagBase&) = default;
    CNextFlagBase& operator=(const CNextFlagBase&) = default;

    void Set(uint32_t mask) { value |= mask; }
    void Clear(uint32_t mask) { value &= ~mask; }
    void Put(uint32_t mask, bool on) { on ? Set(mask) : Clear(mask); }
    // 1 when any bit of mask is set.
    int Test(uint32_t mask) const { return (value & mask) != 0 ? 1 : 0; }
    uint32_t Get() const { return value; }
    void Assign(uint32_t v) { value = v; }

    uint32_t value = 0;
};

// Bits of the action state that the actor core gives meaning.
namespace ActionBit {
enum : uint32_t {
    Bit1 = 0x1,
    Bit2 = 0x2,
    Airborne = 0x4,
    Unhittable10 = 0x10,
    AttackActive = 0x20,
    Unhittable40 = 0x40,     // also uses the crouching push box
    Crouching = 0x100,
    Bit200 = 0x200,
    Unhittable400 = 0x400,
    ForwardStep = 0x4000,
    TargetMark = 0x8000,
    Stunned = 0x20000,
    NoPushApart = 0x100000,
    NoHorizontalStep = 0x200000,
    Unhittable400000 = 0x400000,
    Bit2000000 = 0x2000000,
    DrawFlag = 0x4000000,
    Bit8000000 = 0x8000000,
    Bit20000000 = 0x20000000,
    Bit40000000 = 0x40000000,
    Held = 0x80000000,
};
}

namespace JumpBit {
enum : uint32_t {
    NoVertical = 0x1,
    Rising = 0x4,
    NearApex = 0x8,
    Falling = 0x10,
    Landing = 0x20,
    FreeVertical = 0x40,
    Phases = Rising | NearApex | Falling | Landing,
};
}

class ActionFlag : public CNextFlagBase {};
class EnableCommand : public CNextFlagBase {};
class IgnoreCommand : public CNextFlagBase {};
class GuardFlag : public CNextFlagBase {};
class BranchFlag : public CNextFlagBase {};
class PosCollisionFlag : public CNextFlagBase {};

class JumpFlag : public CNextFlagBase {
public:
    void SetPhase(uint32_t phase) { value = (value & ~uint32_t(JumpBit::Phases)) | phase; }
    void SetRising() { SetPhase(JumpBit::Rising); }
    void SetNearApex() { SetPhase(JumpBit::NearApex); }
    void SetFalling() { SetPhase(JumpBit::Falling); }
    void SetLanding() { SetPhase(JumpBit::Landing); }
};
