/*
 * Moves and fades ribbons strung between two bones, and computes which ring entries after-image
 * copies take their poses from. Create allocates a ribbon, a slot and a visible word per index;
 * Start arms a slot, UpdateAll feeds it bone positions and counts its hold and then its fade down,
 * and Draw shows the visible ones. Timing and visibility are separate: a finished ribbon stays
 * visible at alpha 0, and a hidden one keeps counting. The after-image functions share no state
 * with the ribbons.
 */
#include "actor/RibbonManager.h"

#include <algorithm>
#include <new>

#include "engine/NextBone.h"

namespace {

// Replaces the colour's own alpha rather than scaling it: 1 frame left of 2 gives 127. The floor
// of 1 on the length prevents a division by zero.
uint32_t WithAlpha(uint32_t argb, int32_t left, int32_t length) {
    const float f = static_cast<float>(std::max(left, 0)) / static_cast<float>(std::max(length, 1));
    const auto a = static_cast<uint32_t>(std::min(f, 1.0f) * 255.0f);
    return (argb & 0x00FFFFFFu) | a << 24;
}

// The position is the translation row of the bone's world matrix. On failure out is left
// unwritten.
bool BonePosition(const CNextKinetic& bones, int32_t bone, m3d::Vec3* out) {
    const m3d::Mat4* w = bone >= 0 ? bones.GetWorldMatrix(static_cast<uint32_t>(bone)) : nullptr;
    if (!w) return false;
    *out = {w->m[3][0], w->m[3][1], w->m[3][2]};
    return true;
}

}  // namespace

void SpectrumManager::Free() {
    spectra_.reset();
    slots_.reset();
    visible_.reset();
    count_ = 0;
}

int SpectrumManager::Create(CNextGraphic*, int32_t count, int32_t capacity) {
    Free();
    count = std::clamp(count, 0, kMaxRibbons);
    if (count == 0) return 0;
    spectra_.reset(new (std::nothrow) CNextSpectrum[static_cast<size_t>(count)]);
    slots_.reset(new (std::nothrow) SpectrumSlot[static_cast<size_t>(count)]());
    visible_.reset(new (std::nothrow) int32_t[static_cast<size_t>(count)]());
    if (!spectra_ || !slots_ || !visible_) {
        Free();
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (spectra_[i].Create(0, capacity) != 0) {
            Free();
            return -1;
        }
    }
    // Set last: until here count_ is 0, so after a failure every index check rejects and no loop
    // touches the freed arrays.
    count_ = count;
    return 0;
}

void SpectrumManager::Start(int32_t index, int32_t boneA, int32_t boneB, int32_t, int32_t hold, int32_t fade,
                            uint32_t colourA, uint32_t colourB) {
    if (index < 0 || index >= count_) return;
    SpectrumSlot& s = slots_[index];
    // Makes the next update with valid bones call Reset instead of Push, so the new ribbon is not
    // joined to where the old one ended.
    s.restart = 1;
    s.active = 1;
    s.boneA = boneA;
    s.boneB = boneB;
    s.holdFrames = hold;
    s.fadeLeft = s.fadeLength = std::max(fade, 1);
    s.colourA = colourA;
    s.colourB = colourB;
    visible_[index] = 1;
}

void SpectrumManager::Stop(int32_t index) {
    for (int32_t i = 0; i < count_; ++i) {
        if (index >= 0 && i != index) continue;
        slots_[i].active = 0;
        visible_[i] = 0;
    }
}

void SpectrumManager::SetEnabled(int32_t index, bool enabled) {
    for (int32_t i = 0; i < count_; ++i)
        if (index < 0 || i == index) visible_[i] = enabled ? 1 : 0;
}

void SpectrumManager::SetHold(int32_t index, int32_t frames) {
    if (index >= 0 && index < count_) slots_[index].holdFrames = frames < 0 ? 0 : frames;
}

void SpectrumManager::UpdateAll(const CNextKinetic& bones) {
    for (int32_t i = 0; i < count_; ++i) {
        SpectrumSlot& s = slots_[i];
        if (!s.active) continue;
        CNextSpectrum& r = spectra_[i];
        r.topColor = WithAlpha(s.colourA, s.fadeLeft, s.fadeLength);
        r.bottomColor = WithAlpha(s.colourB, s.fadeLeft, s.fadeLength);
        m3d::Vec3 a, b;
        // A bone outside the skeleton leaves the ribbon where it was; the
        // timing still runs so the ribbon ends as it would have.
        if (BonePosition(bones, s.boneA, &a) && BonePosition(bones, s.boneB, &b)) {
            if (s.restart) {
                r.Reset(a, b);
                s.restart = 0;
            } else {
                r.Push(a, b);
            }
        }
        // With hold 1 and fade 2, successive updates give alpha 255, 255, 127 and 0, and the slot
        // then goes inactive.
        if (s.holdFrames >= 1) {
            --s.holdFrames;
        } else if (--s.fadeLeft < 0) {
            s.active = 0;
        }
    }
}

void SpectrumManager::Draw(CNextGraphic* graphic) {
    for (int32_t i = 0; i < count_; ++i)
        if (visible_[i]) spectra_[i].Draw(graphic);
}

namespace AfterImage {

int32_t ClampCount(int32_t count, int32_t ringSize) {
    if (ringSize <= 1) return 0;
    return std::clamp(count, 0, std::min(kMaxCopies, ringSize - 1));
}

int32_t ClampSpacing(int32_t spacing, int32_t count, int32_t ringSize) {
    // Dividing ringSize - 1 keeps the oldest copy off the write position: a ring of 8 with 3
    // copies allows spacing 2, so it lies 6 back.
    const int32_t most = count > 0 && ringSize > 1 ? std::max((ringSize - 1) / count, 1) : 1;
    return std::clamp(spacing, 1, most);
}

int32_t RingIndex(int32_t write, int32_t k, int32_t count, int32_t spacing, int32_t ringSize) {
    if (ringSize <= 0) return 0;
    count = ClampCount(count, ringSize);
    spacing = ClampSpacing(spacing, count, ringSize);
    k = std::clamp(k, 1, std::max(count, 1));
    const int64_t back = static_cast<int64_t>(count - k + 1) * spacing;
    // The remainder can be negative and is then lifted by one ring. With write 2, 3 copies,
    // spacing 2 and a ring of 8, copy 1 is 6 back: -4 becomes entry 4. Copy 3 is 2 back, at entry
    // 0.
    const int64_t i = (static_cast<int64_t>(write) - back) % ringSize;
    return static_cast<int32_t>(i < 0 ? i + ringSize : i);
}

}  // namespace AfterImage
