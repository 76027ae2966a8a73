#include "tools/kit/EffectSetBuilder.h"

namespace kit {

int32_t EffectSetBuilder::AddEntry(int32_t kind, uint32_t flags, int32_t facing) {
    EffectEntry e;
    e.kind = kind;
    e.flags = flags;
    e.facing = facing;
    set_->entries.push_back(std::move(e));
    return int32_t(set_->entries.size()) - 1;
}

EffectSpriteDef& EffectSetBuilder::AddSprite(int32_t entry, const char* key) {
    EffectEntry& e = Entry(entry);
    e.sprites.emplace_back();
    EffectSpriteDef& d = e.sprites.back();
    d.name = ActionKey{key};
    d.facing = e.facing;
    return d;
}

EffectModelDef& EffectSetBuilder::AddModel(int32_t entry, const char* key) {
    EffectEntry& e = Entry(entry);
    e.models.emplace_back();
    EffectModelDef& d = e.models.back();
    d.name = ActionKey{key};
    d.facing = e.facing;
    return d;
}

EffectStep EffectSetBuilder::Step(int32_t duration, float width, float height, uint32_t flags, int32_t loopTarget,
                                  int32_t repeat) {
    EffectStep s;
    s.duration = duration;
    s.width = width;
    s.height = height;
    s.pivotX = width / 2.0f;
    s.pivotY = height / 2.0f;
    s.flags = flags;
    s.loopTarget = loopTarget;
    s.repeat = repeat;
    return s;
}

int32_t EffectSetBuilder::AddPlain2D(const char* key, int32_t length, float width, float height, uint32_t flags) {
    const int32_t n = AddEntry(0, flags);
    EffectSpriteDef& d = AddSprite(n, key);
    d.length = length;
    d.steps.push_back(Step(length, width, height));
    return n;
}

int32_t EffectSetBuilder::AddPlain3D(const char* key, int32_t length, float halfSize, uint32_t defFlags) {
    const int32_t n = AddEntry(1);
    EffectModelDef& d = AddModel(n, key);
    d.length = length;
    d.flags = defFlags;
    d.cubeHalfSize = halfSize;
    d.endMode = EffectEndMode::Stop;
    return n;
}

std::shared_ptr<const EffectSetDesc> EffectSetBuilder::SampleFighterSet() {
    EffectSetBuilder b;
    for (int32_t i = 0; i <= 40; ++i) {
        // Model effects ride on bones and last for good (aura, level mark);
        // sprites are short.
        if (i == 18 || i == 27 || i == 33) {
            const int32_t n = b.AddEntry(1);
            EffectModelDef& d = b.AddModel(n, "");
            d.length = 0;
            d.endMode = EffectEndMode::Stop;
            d.cubeHalfSize = 2.0f;
            d.bones.resize(1);
        } else {
            b.AddPlain2D("", 20 + i % 7, 32.0f, 32.0f);
        }
    }
    return b.Build();
}

std::shared_ptr<const EffectSetDesc> EffectSetBuilder::SampleCommonSet() {
    EffectSetBuilder b;
    for (int32_t i = 0; i < 130; ++i) b.AddPlain2D("", 12 + i % 9, 48.0f, 48.0f);
    return b.Build();
}

}  // namespace kit
