// Damage numbers: the common effect "16" shows an integer as a row of up to
// five digit sprites that pop in, rise and fade where the request placed it.
// DamageFontGroup draws nothing; it builds one DamageFontEffect a digit in a
// group of its own and ends with it.
#pragma once

#include <cstdint>

#include "effects/EffectTask.h"

class DamageFontGroup final : public EffectTask {
public:
    static constexpr int32_t kMaxDigits = 5;

    DamageFontGroup(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~DamageFontGroup() override;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    // The digits shown for a value, least significant first; the count.
    // Negative values show 0, larger ones their lowest five digits.
    static int32_t Digits(int32_t value, int32_t out[kMaxDigits]);
    // The offset of digit j of n for a step width w, least significant rightmost.
    static int32_t DigitOffset(int32_t j, int32_t n, int32_t w) { return (n - 1 - j) * w + w / 2 - (n * w) / 2; }

    void SetParams(const float* words, int32_t count) override;
    void CreateSprite() override {}
    void RegisterSprite() override {}
    void StepAnimation() override {}
    void OnApplied(const EffectEvent& e) override;
    void ReleaseLink(IEffect* e) override;
    int32_t Value() const { return value_; }

private:
    int32_t value_ = 0;
};

class DamageFontEffect final : public EffectTask {
public:
    DamageFontEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority, int32_t digit)
        : EffectTask(manager, scene, taskPriority), digit_(digit) {}

    void OnApplied(const EffectEvent& e) override;
    void* GetUserPointer() override { return reinterpret_cast<void*>(uintptr_t(1)); }
    bool IsNoShakeX() override { return true; }
    bool IsNoShakeY() override { return true; }
    bool ScalesOffset() override { return true; }
    bool RotatesOffset() override { return true; }
    // A number reads left to right from either fighter's hit: never mirrored.
    bool MirrorsScreenX() override { return false; }
    bool MirrorsRotation() override { return false; }
    bool MirrorsScale() override { return false; }
    bool MirrorsOffset() override { return false; }
    void StepAnimation() override {}
    void StepEffect() override;
    int32_t Digit() const { return digit_; }
    int32_t Phase() const { return phase_; }

private:
    int32_t digit_;
    int32_t phase_ = 0;
};

// Binds the class to its key in the common factory's chain.
void RegisterDamageNumbers();
