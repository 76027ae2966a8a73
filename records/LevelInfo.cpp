/*
 * Turns hits and defence into experience, experience into levels, and the level into a fighter's
 * battle factors. AddHitExp and AddDefenceExp only add to the total; TryLevelUp must run
 * afterwards for the level to rise. Experience is a running total that levelling does not spend,
 * and GrowthCurve gives the total each level asks for. Many of the factors are neutral at level 20
 * and grow from there.
 */
#include "records/LevelInfo.h"

#include <algorithm>
#include <new>

#include "records/AttackRecord.h"
#include "records/ComboCounter.h"

namespace kdcs::lv {

namespace {

constexpr uint32_t kHitBaseExp[5] = {60, 75, 120, 150, 180};
constexpr uint32_t kSpecialHitExp = 330;
constexpr uint32_t kHeavyHitExp = 255;
constexpr uint32_t kDefenceBaseExp = 150;
constexpr uint32_t kCurveBase = 50, kCurveFirst = 2, kCurvePeriod = 8;

// Experience scale by how far the other fighter's level is above one's own.
float LevelDifferenceFactor(int32_t other, int32_t own) {
    // Equal levels give c = 20 and a factor of 1. Five levels above gives 25 and 2.0; one below
    // drops straight to 19 * 0.025 = 0.475. The clamp is reached at 15 above and 10 below.
    const float c = static_cast<float>(other - own + 20);
    float f;
    if (c < 1.0f) f = 0.025f;
    else if (c > 40.0f) f = (40.0f - 20.0f) * 0.2f + 1.0f;
    else if (c < 20.0f) f = c * 0.025f;
    else f = (c - 20.0f) * 0.2f + 1.0f;
    return std::clamp(f, 0.25f, 4.0f);
}

float LevelScaledBase(int32_t own, uint32_t base) {
    // At level 20 g is 1, so a base of 60 becomes 1.125 * 60 = 67.5; at level 40 it becomes 150.
    const float g = static_cast<float>(own) / 20.0f;
    return (g * g * 0.125f + g) * static_cast<float>(base);
}

}  // namespace

uint32_t GrowthCurve(uint32_t count, uint32_t base, uint32_t first, uint32_t period) {
    if (count < 2) return base;
    uint32_t sum = base, step = 0, den = 1, num = 2;
    for (uint32_t i = 1; i <= count - 1; ++i) {
        // Steps grow by num / den, and the growth slows each period: 3/2 from i = 2, then 5/4 from
        // i = 10. With base 50 the steps run 50, 75, 112 (cut from 112.5), so counts 1 to 4 give
        // 50, 100, 175 and 287.
        if (period != 0 && i >= first && (i - first) % period == 0) {
            den *= 2;
            num = den + 1;
        }
        step = i == 1 ? base : step * num / den;
        sum += step;
    }
    return sum;
}

uint32_t LevelExpForLevel(int32_t level) {
    if (level < 2) level = 2;
    return GrowthCurve(static_cast<uint32_t>(level - 1), kCurveBase, kCurveFirst, kCurvePeriod);
}

// The caller owns the object and gets null when memory runs out.
ILevelInfo* CreateLevelInfo(bool levelled) {
    if (levelled) return new (std::nothrow) LevelInfo();
    return new (std::nothrow) LevelInfoDummy();
}

void LevelInfo::SetLevel(int32_t n) { level_ = n > kMaxLevel ? kMaxLevel : n; }

void LevelInfo::AddLevel(int32_t n) {
    // The 64-bit sum cannot overflow, and a negative n lowers the level.
    const int64_t sum = int64_t{level_} + n;
    level_ = sum > kMaxLevel - 1 ? kMaxLevel : static_cast<int32_t>(std::max<int64_t>(sum, INT32_MIN));
}

void LevelInfo::AddExp(uint32_t n) {
    // Summed wide: a 32-bit sum could wrap below the cap.
    const uint64_t sum = uint64_t{exp_} + n;
    exp_ = sum > kMaxExp ? kMaxExp : static_cast<uint32_t>(sum);
}

int32_t LevelInfo::AddHitExp(int32_t victimLevel, const IComboCounter* combo, const AttackRecord& attack) {
    // The special flag wins over the stun flag, and only plain hits look at the attack level. The
    // double modulo keeps the index in 0..4 even for a negative level: -1 gives 4.
    uint32_t base;
    if (attack.flags & AttackFlag::SpecialKind) base = kSpecialHitExp;
    else if (attack.flags & AttackFlag::ExtraStun) base = kHeavyHitExp;
    else base = kHitBaseExp[((attack.level % 5) + 5) % 5];
    float x = LevelDifferenceFactor(victimLevel, GetLevel()) * LevelScaledBase(GetLevel(), base);
    if (attack.atkParamO[3] != 0) x *= 1.5f;
    else if (attack.counterHit != 0) x *= 1.25f;

    const int32_t n = combo ? combo->GetHits() : 1;
    if (n == 1) ClearComboExp();
    // d is (n - 1) squared, so hits 1, 2, 3 and 4 divide by 1, 2, 4 and 8, and later ones stay at
    // 8. A counter-hit of level 0 between level 20 fighters is worth 67.5 * 1.25 = 84.375, or 42
    // as the second hit.
    const int64_t d = int64_t{n} * (n - 2) + 1;
    const int64_t divisor = d <= 0 ? 1 : (d == 1 ? 2 : std::min<int64_t>(d, 8));
    x /= static_cast<float>(divisor);
    if (attack.flags & AttackFlag::KeepKnockSpeed) x = std::max(x * 0.5f, 1.0f);

    const auto r = static_cast<int32_t>(x);
    AddExp(static_cast<uint32_t>(r));
    comboExp_ += r;
    return r;
}

int32_t LevelInfo::AddDefenceExp(int32_t attackerLevel) {
    // Cut to a whole number before the level factor: at level 20, 168.75 becomes 168, and an
    // attacker five levels higher doubles it to 336.
    const auto r = static_cast<int32_t>(LevelScaledBase(GetLevel(), kDefenceBaseExp));
    const auto gain = static_cast<uint32_t>(static_cast<float>(r) * LevelDifferenceFactor(attackerLevel, GetLevel()));
    AddExp(gain);
    return static_cast<int32_t>(gain);
}

int32_t LevelInfo::TryLevelUp() {
    int32_t rose = 0;
    // Can rise several levels at once, yet returns 1 however many. Level 1 with 100 experience
    // passes 50 and 100 and stops at level 3, which asks for 175.
    while (GetLevel() < kMaxLevel && GetExp() >= GetExpToNext()) {
        AddLevel(1);
        rose = 1;
    }
    return rose;
}

float LevelInfo::GetLifeFactor() const {
    const int32_t L = GetLevel();
    // The line meets the curve below at level 20, where both give 1, and reaches 3 at level 99.
    if (L > 20) return static_cast<float>(L) * 0.025316456f + 0.49367088f;
    const float x = static_cast<float>(L) / 20.0f;
    const float y = (1.0f - x) * 0.2f + x;
    return y * y;
}

float LevelInfo::GetTensionMax() const {
    const int32_t L = GetLevel();
    if (L < 50) {
        // Levels 0 to 9 give 1000, 10 to 19 give 2000 and 20 to 49 give 3000.
        const int32_t k = L / 10 + 1;
        if (k > 3) return 3000.0f;
        if (k <= 0) return 1000.0f;
        return static_cast<float>(k * 1000);
    }
    if (L >= 99) return 9000.0f;
    if (L >= 80) return 8000.0f;
    if (L >= 70) return 7000.0f;
    if (L >= 60) return 6000.0f;
    if (L >= 55) return 5000.0f;
    return 4000.0f;
}

float LevelInfo::GetTensionGainFactor() const {
    const int32_t L = GetLevel();
    const float x = std::max(static_cast<float>(L) * 0.05f, 1.0f);
    return L <= 50 ? x : x + static_cast<float>(L - 50) * 0.075f;
}

float LevelInfo::GetPushFactor() const {
    const int32_t L = GetLevel();
    return L <= 20 ? 0.0f : static_cast<float>(L - 20) * 0.01f;
}

float LevelInfo::GetSpeedFactor() const {
    // The cap is reached at level 90.
    return std::min(1.0f + GetPushFactor(), 1.7f);
}

float LevelInfo::GetHitFactor() const {
    const int32_t L = GetLevel();
    if (L >= 90) return 0.3f;
    if (L >= 55) return 0.5f;
    return 1.0f;
}

float LevelInfo::GetKnockBackFactor() const { return 1.0f - static_cast<float>(GetLevel()) * 0.002f; }

// Level L asks for the same total as LevelExpForLevel(L + 1).
uint32_t LevelInfo::GetExpToNext() const {
    const int32_t L = GetLevel();
    return GrowthCurve(L < 0 ? 0u : static_cast<uint32_t>(L), kCurveBase, kCurveFirst, kCurvePeriod);
}

float LevelInfo::GetHeatUpTimeFactor() const {
    const int32_t L = GetLevel();
    if (L <= 20) return 1.0f;
    // Level 60 gives 40 * 0.0125 = 0.5, so the factor is 1.25.
    const float x = static_cast<float>(L - 20) * 0.0125f;
    return x * x + 1.0f;
}

float LevelInfo::GetLevelRate() const {
    const int32_t L = GetLevel();
    return L <= 20 ? 1.0f : 1.0f + static_cast<float>(L - 20) * 0.01f;
}

}  // namespace kdcs::lv
