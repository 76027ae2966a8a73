// Ribbons that trail behind a moving limb: each follows two bones of the
// fighter's model (its two edges), holds for a while, then fades out.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/NextPrimitive.h"
#include "engine/NextScene.h"

class CNextGraphic;
class CNextKinetic;

struct SpectrumSlot {
    int32_t restart = 0;
    int32_t boneA = 0, boneB = 0;
    int32_t active = 0;
    int32_t holdFrames = 0;
    int32_t fadeLeft = 0, fadeLength = 1;
    uint32_t colourA = 0, colourB = 0;
};

class SpectrumManager : public CNextScene {
public:
    static constexpr int32_t kMaxRibbons = 16;

    SpectrumManager() : CNextScene(0) {}
    ~SpectrumManager() override = default;

    // Frees what was there, then makes count ribbons (clamped to
    // 0..kMaxRibbons) of the given capacity and as many zeroed slots.
    // 0, or -1 when a ribbon could not be made (all are freed).
    int Create(CNextGraphic* graphic, int32_t count, int32_t capacity);
    // Index outside 0..count-1 does nothing. unused is not read.
    void Start(int32_t index, int32_t boneA, int32_t boneB, int32_t unused, int32_t hold, int32_t fade,
               uint32_t colourA, uint32_t colourB);
    // A negative index stops every ribbon.
    void Stop(int32_t index);
    // Shows or hides ribbon index (every ribbon for a negative index)
    // without touching its slot.
    void SetEnabled(int32_t index, bool enabled);
    // Sets the frames ribbon index holds at full strength before its fade.
    void SetHold(int32_t index, int32_t frames);
    void UpdateAll(const CNextKinetic& bones);
    void Draw(CNextGraphic* graphic) override;

    int32_t Count() const { return count_; }
    const SpectrumSlot* Slot(int32_t i) const { return i >= 0 && i < count_ ? &slots_[i] : nullptr; }
    CNextSpectrum* Ribbon(int32_t i) { return i >= 0 && i < count_ ? &spectra_[i] : nullptr; }
    bool IsRibbonVisible(int32_t i) const { return i >= 0 && i < count_ && visible_[i] != 0; }

private:
    void Free();

    std::unique_ptr<CNextSpectrum[]> spectra_;
    std::unique_ptr<SpectrumSlot[]> slots_;
    std::unique_ptr<int32_t[]> visible_;
    int32_t count_ = 0;
};

// After-image pose ring arithmetic: the values come from action scripts, so
// they are clamped to what the ring can hold before any index is formed.
namespace AfterImage {
constexpr int32_t kMaxCopies = 8;
// Copies 0..kMaxCopies, and never more than the ring holds at spacing 1.
int32_t ClampCount(int32_t count, int32_t ringSize);
// Spacing 1.., so that count copies at that spacing fit in the ring.
int32_t ClampSpacing(int32_t spacing, int32_t count, int32_t ringSize);
// The ring entry of copy k (1..count) behind the write position: (count - k
// + 1) x spacing entries back, always in 0..ringSize-1 (0 for an empty ring).
int32_t RingIndex(int32_t write, int32_t k, int32_t count, int32_t spacing, int32_t ringSize);
}  // namespace AfterImage
