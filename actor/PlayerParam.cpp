/*
 * Bounds a fighter's meters: Add and SetMax both finish in Set, so one clamp keeps a value between
 * 0 and its maximum.
 */
#include "actor/PlayerParam.h"

#include <algorithm>

#include "actor/BattleTuning.h"

// max is a public field and may be negative; counting that as 0 keeps the clamp's bounds in order.
void PlayerMeter::Set(int32_t v) { value = std::clamp(v, 0, std::max(max, 0)); }

int32_t PlayerMeter::Add(int32_t amount) {
    // Summed in 64 bits so it cannot wrap: 5 plus INT32_MAX is cut to INT32_MAX, then Set lowers
    // it to max.
    const int64_t sum = int64_t(value) + amount;
    Set(static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)));
    return value;
}

void PlayerMeter::SetMax(int32_t m) {
    max = std::max(m, 0);
    Set(value);
}

PlayerParam::PlayerParam() {
    const int32_t maxima[kMeterCount] = {
        BattleParam::GetMaxLevel(), BattleParam::GetMaxExp(),  BattleParam::GetMaxTension(),
        BattleParam::GetMaxGuts(),  BattleParam::GetMaxStun(), BattleParam::GetMaxGaugeStock(),
    };
    for (int i = 0; i < kMeterCount; ++i) {
        meters_[i].value = 0;
        meters_[i].max = std::max(maxima[i], 0);
    }
}

PlayerMeter* PlayerParam::Find(int32_t index) {
    return index >= 0 && index < kMeterCount ? &meters_[index] : nullptr;
}

void PlayerParam::ResetForRound() {
    tension().Set(tension().max / 2);
    guts().Set(0);
    stun().Set(0);
}
