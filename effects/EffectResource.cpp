#include "effects/EffectResource.h"

#include <algorithm>
#include <new>

namespace {
std::shared_ptr<const EffectSetDesc> g_sets[16];
}

void RegisterEffectSet(int32_t chara, std::shared_ptr<const EffectSetDesc> set) {
    if (chara >= 0 && chara < 16) g_sets[chara] = std::move(set);
}
std::shared_ptr<const EffectSetDesc> FindEffectSet(int32_t chara) {
    return chara >= 0 && chara < 16 ? g_sets[chara] : nullptr;
}
void ClearEffectSets() {
    for (auto& s : g_sets) s.reset();
}

// --- model ---------------------------------------------------------------------------------

EffectModel::EffectModel(const EffectModelDef& def) : parts_(size_t(std::clamp(def.partCount, 0, 256))) {}

template <class Fn>
void EffectModel::ForParts(int32_t n, Fn&& fn) {
    if (n < 0) {
        for (EffectModelPart& p : parts_) fn(p);
    } else if (EffectModelPart* p = Part(n)) {
        fn(*p);
    }
}

void EffectModel::SetPartAlpha(float alpha, int32_t n) {
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    ForParts(n, [a](EffectModelPart& p) { p.alpha = a; });
}
void EffectModel::SetPartColor(float r, float g, float b, float a, int32_t n) {
    ForParts(n, [&](EffectModelPart& p) { p.add[0] = r, p.add[1] = g, p.add[2] = b, p.add[3] = a; });
}
void EffectModel::SetPartTint(float r, float g, float b, float a, int32_t n) {
    ForParts(n, [&](EffectModelPart& p) { p.tint[0] = r, p.tint[1] = g, p.tint[2] = b, p.tint[3] = a; });
}

// --- sprite instance -----------------------------------------------------------------------

const EffectStep* EffectSpriteInstance::GetStep(int32_t n) const {
    if (!def_ || n < 0 || n >= GetStepCount()) return nullptr;
    return &def_->steps[size_t(n)];
}

INextTex* EffectSpriteInstance::GetTexture(int32_t n) const {
    if (!def_ || n < 0 || n >= int32_t(def_->textures.size())) return nullptr;
    return def_->textures[size_t(n)];
}

bool EffectSpriteInstance::GetTextureSize(int32_t n, float* w, float* h) const {
    if (!def_ || n < 0 || 2 * size_t(n) + 1 >= def_->textureSizes.size()) return false;
    *w = float(def_->textureSizes[2 * size_t(n)]);
    *h = float(def_->textureSizes[2 * size_t(n) + 1]);
    return true;
}

int32_t EffectSpriteInstance::GetLength() const {
    if (!def_) return 0;
    if (def_->length != 0) return def_->length;
    // No keyframe motion is ever bound, so "ENDFIN" has no frame count to give.
    int64_t total = 0;
    for (const EffectStep& s : def_->steps) total += std::max(0, s.duration);
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

int32_t EffectSpriteInstance::GetSteadyLength() const {
    const int32_t n = GetLength();
    if (n <= 0) return -1;
    return std::max(0, n - std::max(0, def_->fadeIn) - std::max(0, def_->fadeOut));
}

// --- model instance ------------------------------------------------------------------------

float EffectModelInstance::GetMotionFrames(int32_t n) const {
    if (!def_ || n < 0 || n >= GetMotionCount()) return 0.0f;
    return std::max(0.0f, def_->motionFrames[size_t(n)]);
}

m3d::Mat4 EffectModelInstance::GetBone(int32_t n) const {
    if (!def_ || n < 0 || n >= GetBoneCount()) return m3d::Mat4::Identity();
    return def_->bones[size_t(n)];
}

// --- resource set ---------------------------------------------------------------------------

void EffectResource::Load(int32_t chara, int32_t) {
    if (loading_) return;
    chara_ = chara;
    loading_ = true;
    ready_ = false;
}

int32_t EffectResource::Poll() {
    if (loading_) {
        set_ = FindEffectSet(chara_);
        loading_ = false;
        ready_ = true;
    }
    return ready_ ? 1 : 0;
}

void EffectResource::Release() {
    set_.reset();
    ready_ = loading_ = false;
}

void EffectResource::Bind(std::shared_ptr<const EffectSetDesc> set) {
    set_ = std::move(set);
    loading_ = false;
    ready_ = true;
}

const EffectEntry* EffectResource::GetEntry(int32_t n) const {
    if (!set_ || n < 0 || n >= GetEntryCount()) return nullptr;
    return &set_->entries[size_t(n)];
}

EffectSpriteInstance* EffectResource::CreateSpriteInstance(int32_t entry, int32_t part, const EffectFactoryRef& f) const {
    const EffectEntry* e = GetEntry(entry);
    const EffectSpriteDef* def = e && part >= 0 && part < int32_t(e->sprites.size()) ? &e->sprites[size_t(part)] : nullptr;
    return new (std::nothrow) EffectSpriteInstance(set_, e, def, f);
}

EffectModelInstance* EffectResource::CreateModelInstance(int32_t entry, int32_t part, const EffectFactoryRef& f) const {
    const EffectEntry* e = GetEntry(entry);
    const EffectModelDef* def = e && part >= 0 && part < int32_t(e->models.size()) ? &e->models[size_t(part)] : nullptr;
    return new (std::nothrow) EffectModelInstance(set_, e, def, f);
}
