// The combo counter a fighter reports its hits to; the level records read its
// hit tally when they award experience.
#pragma once

#include <cstdint>

// A fighter's combo counter: hit and damage tallies of the running combo,
// the best combo and a guard tally. The battle HUD draws it.
class IComboCounter {
public:
    virtual ~IComboCounter() = default;
    virtual void AddHit(uint32_t attackFlags, int32_t damage) = 0;
    virtual void EndCombo() = 0;
    virtual bool IsEnded() const = 0;
    virtual void Reset() = 0;
    virtual int32_t GetMaxCombo() const = 0;
    virtual int32_t GetDamage() const = 0;
    virtual int32_t GetHits() const = 0;
    virtual int32_t GetRunHits() const = 0;
    virtual void ClearRunHits() = 0;
    virtual int32_t GetPlainHits() const = 0;
    // Hits of attacks flagged special (0x2000) and, of the others, of those
    // that go through a guard (0x400).
    virtual int32_t GetThroughGuardHits() const = 0;
    virtual int32_t GetSpecialHits() const = 0;
    virtual void IncrementTally() = 0;
    virtual void ResetTally() = 0;
    virtual int32_t GetTally() const = 0;
};

// A counter that never holds a hit: what a fighter without the battle HUD
// reports to.
class NullComboCounter : public IComboCounter {
public:
    void AddHit(uint32_t, int32_t) override {}
    void EndCombo() override {}
    bool IsEnded() const override { return true; }
    void Reset() override {}
    int32_t GetMaxCombo() const override { return 0; }
    int32_t GetDamage() const override { return 0; }
    int32_t GetHits() const override { return 0; }
    int32_t GetRunHits() const override { return 0; }
    void ClearRunHits() override {}
    int32_t GetPlainHits() const override { return 0; }
    int32_t GetThroughGuardHits() const override { return 0; }
    int32_t GetSpecialHits() const override { return 0; }
    void IncrementTally() override {}
    void ResetTally() override {}
    int32_t GetTally() const override { return 0; }
};
