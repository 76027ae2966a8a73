// A fighter's meters: six {max, value} pairs (level, experience, tension,
// guts, stun, guard stock). Every value stays within 0 and its maximum.
#pragma once

#include <cstdint>

struct PlayerMeter {
    int32_t max = 0;
    int32_t value = 0;

    // The value, kept within 0 and max.
    void Set(int32_t v);
    // Adds (or, for a negative amount, takes) and keeps the value in range;
    // returns the new value.
    int32_t Add(int32_t amount);
    // The maximum (a negative maximum becomes 0); the value is brought into
    // the new range.
    void SetMax(int32_t m);
    bool IsFull() const { return value >= max; }
};

class PlayerParam {
public:
    enum Meter : int { Level, Experience, Tension, Guts, Stun, GuardStock, kMeterCount };

    // Values 0; maxima from the battle tuning values.
    PlayerParam();
    virtual ~PlayerParam() = default;

    PlayerMeter& operator[](Meter m) { return meters_[m]; }
    const PlayerMeter& operator[](Meter m) const { return meters_[m]; }
    // Null-safe access by a number (from a script): a number outside the six
    // meters gives null.
    PlayerMeter* Find(int32_t index);

    PlayerMeter& level() { return meters_[Level]; }
    PlayerMeter& experience() { return meters_[Experience]; }
    PlayerMeter& tension() { return meters_[Tension]; }
    PlayerMeter& guts() { return meters_[Guts]; }
    PlayerMeter& stun() { return meters_[Stun]; }
    PlayerMeter& guardStock() { return meters_[GuardStock]; }

    // Round start: tension at half its maximum, guts and stun 0.
    void ResetForRound();

private:
    PlayerMeter meters_[kMeterCount];
};
