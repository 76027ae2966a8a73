// A fighter's level record: a levelled one (level 1..99, experience, factors
// along a growth curve) and a level-less one with neutral answers.
#pragma once

#include <cstdint>

struct AttackRecord;
class IComboCounter;

namespace kdcs::lv {

// Both kinds of record answer the whole interface, so a caller can hold either one and scale by
// its factors without a branch. HasLevels is the call that tells them apart: a level-less record
// also reports level 1, so GetLevel cannot.
class ILevelInfo {
public:
    virtual ~ILevelInfo() = default;
    virtual int32_t HasLevels() const = 0;
    virtual int32_t GetLevel() const = 0;
    virtual void SetLevel(int32_t n) = 0;
    virtual void AddLevel(int32_t n) = 0;
    virtual void SetExp(uint32_t n) = 0;
    virtual void AddExp(uint32_t n) = 0;
    virtual uint32_t GetExp() const = 0;
    // The combo counter may be null (no combo running).
    virtual int32_t AddHitExp(int32_t victimLevel, const IComboCounter* combo, const AttackRecord& attack) = 0;
    virtual int32_t AddDefenceExp(int32_t attackerLevel) = 0;
    virtual int32_t TryLevelUp() = 0;
    virtual void Reset() = 0;
    virtual void ClearExp() = 0;
    virtual int32_t GetComboExp() const = 0;
    virtual void ClearComboExp() = 0;
    virtual float GetLifeFactor() const = 0;
    virtual float GetTensionMax() const = 0;
    virtual float GetZero() const = 0;
    virtual float GetTensionGainFactor() const = 0;
    virtual float GetPowerFactor() const = 0;
    virtual float GetPushFactor() const = 0;
    virtual float GetSpeedFactor() const = 0;
    virtual float GetHitFactor() const = 0;
    virtual float GetHighLevelBonus() const = 0;
    virtual float GetKnockBackFactor() const = 0;
    virtual uint32_t GetExpToNext() const = 0;
    virtual float GetHeatUpTimeFactor() const = 0;
    virtual float GetLevelRate() const = 0;
};

// Level, experience and combo experience are three separate values here; the setters in this class
// body change one without adjusting the others. The factor getters hold no state of their own, so
// they need no refresh after a change.
class LevelInfo final : public ILevelInfo {
public:
    static constexpr int32_t kMaxLevel = 99;
    static constexpr uint32_t kMaxExp = 99999999u;

    // The class is final, so the virtual ClearExp called here is the one below. The level and the
    // combo experience get their start values from their member initialisers.
    LevelInfo() { ClearExp(); }

    int32_t HasLevels() const override { return 1; }
    int32_t GetLevel() const override { return level_; }
    void SetLevel(int32_t n) override;
    void AddLevel(int32_t n) override;
    // Saturates instead of refusing: 99999999 is kept and 100000000 is stored as 99999999. The
    // level stays as it was, whatever the new experience would be worth.
    void SetExp(uint32_t n) override { exp_ = n >= kMaxExp ? kMaxExp : n; }
    void AddExp(uint32_t n) override;
    uint32_t GetExp() const override { return exp_; }
    int32_t AddHitExp(int32_t victimLevel, const IComboCounter* combo, const AttackRecord& attack) override;
    int32_t AddDefenceExp(int32_t attackerLevel) override;
    int32_t TryLevelUp() override;
    // Goes back to level 1 with no experience but leaves the combo experience alone; a caller that
    // wants that gone too calls ClearComboExp.
    void Reset() override {
        level_ = 1;
        ClearExp();
    }
    void ClearExp() override { exp_ = 0; }
    int32_t GetComboExp() const override { return comboExp_; }
    void ClearComboExp() override { comboExp_ = 0; }
    float GetLifeFactor() const override;
    float GetTensionMax() const override;
    float GetZero() const override { return 0.0f; }
    float GetTensionGainFactor() const override;
    // Power shares the life curve, so a change to GetLifeFactor changes both.
    float GetPowerFactor() const override { return GetLifeFactor(); }
    float GetPushFactor() const override;
    float GetSpeedFactor() const override;
    float GetHitFactor() const override;
    // A step, not a slope: level 49 gives 0 and level 50 gives 1.
    float GetHighLevelBonus() const override { return GetLevel() >= 50 ? 1.0f : 0.0f; }
    float GetKnockBackFactor() const override;
    uint32_t GetExpToNext() const override;
    float GetHeatUpTimeFactor() const override;
    float GetLevelRate() const override;

private:
    int32_t level_ = 1;
    uint32_t exp_ = 0;
    // Touched by neither Reset nor ClearExp; ClearComboExp sets it back to 0.
    int32_t comboExp_ = 0;
};

// The setters drop their argument, which is why the getters can be constants and one record
// behaves the same at any time. The answers are chosen to leave a product unchanged (1) or add
// nothing (0).
class LevelInfoDummy final : public ILevelInfo {
public:
    int32_t HasLevels() const override { return 0; }
    int32_t GetLevel() const override { return 1; }
    void SetLevel(int32_t) override {}
    void AddLevel(int32_t) override {}
    void SetExp(uint32_t) override {}
    void AddExp(uint32_t) override {}
    uint32_t GetExp() const override { return 0; }
    // Returns before looking at the combo or the attack, so a null combo is fine here too.
    int32_t AddHitExp(int32_t, const IComboCounter*, const AttackRecord&) override { return 0; }
    int32_t AddDefenceExp(int32_t) override { return 0; }
    int32_t TryLevelUp() override { return 0; }
    void Reset() override {}
    void ClearExp() override {}
    int32_t GetComboExp() const override { return 0; }
    void ClearComboExp() override {}
    float GetLifeFactor() const override { return 1.0f; }
    // An absolute amount, not a multiplier, so its neutral answer is not 1.
    float GetTensionMax() const override { return 3000.0f; }
    float GetZero() const override { return 0.0f; }
    float GetTensionGainFactor() const override { return 1.0f; }
    float GetPowerFactor() const override { return 1.0f; }
    // The one factor getter here that answers 0 instead of 1.
    float GetPushFactor() const override { return 0.0f; }
    float GetSpeedFactor() const override { return 1.0f; }
    float GetHitFactor() const override { return 1.0f; }
    float GetHighLevelBonus() const override { return 0.0f; }
    float GetKnockBackFactor() const override { return 1.0f; }
    // GetExp is 0 as well, so a test of experience against this amount would count as met; ask
    // HasLevels first.
    uint32_t GetExpToNext() const override { return 0; }
    float GetHeatUpTimeFactor() const override { return 1.0f; }
    float GetLevelRate() const override { return 1.0f; }
};

// A new record owned by the caller; null when memory runs out.
ILevelInfo* CreateLevelInfo(bool levelled);
uint32_t GrowthCurve(uint32_t count, uint32_t base, uint32_t first, uint32_t period);
uint32_t LevelExpForLevel(int32_t level);

}  // namespace kdcs::lv
