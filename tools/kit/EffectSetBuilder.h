// Builds effect sets in memory: entries of 2D or 3D parts with their flags,
// definitions and animation steps. The effect framework reads the result
// through its instance accessors (effects/EffectResource.h); the sample
// fighter's set comes from here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "effects/EffectResource.h"
#include "tools/kit/Kit.h"

namespace kit {

// What the set files hold beyond the description: a part's pictures,
// keyframe motions (sprite parts: the motion list; model parts: one per
// member) and engine model.
struct EffectPartSource {
    // The part's one texture for a colour variant (-1: a part of base.bin).
    std::function<Bytes(int32_t colour)> texture;
    // Textures 1 and up of a sprite part, in order.
    std::vector<std::function<Bytes(int32_t colour)>> moreTextures;
    std::vector<Bytes> motions;
    Bytes model;  // when the definitions name no model image; the kit cube when empty
    // A model part's palette textures for a colour variant (-1: base.bin),
    // in order: the files' extra objects. A member's extra-object number
    // names one of them in the files (numbers past the list write -1).
    std::vector<std::function<Bytes(int32_t colour)>> palettes;
};

class EffectSetBuilder {
public:
    // A new entry; answers its number.
    int32_t AddEntry(int32_t kind, uint32_t flags = 0, int32_t facing = 1);
    // A part of entry n (invalidated by the next Add on the same entry).
    EffectSpriteDef& AddSprite(int32_t entry, const char* key = "");
    EffectModelDef& AddModel(int32_t entry, const char* key = "");
    EffectEntry& Entry(int32_t n) { return set_->entries[size_t(n)]; }
    int32_t Count() const { return int32_t(set_->entries.size()); }

    // A plain 2D entry of one part: one step of the given size and length.
    int32_t AddPlain2D(const char* key, int32_t length, float width, float height, uint32_t flags = 0);
    // A plain 3D entry of one part with a cube of the given half size.
    int32_t AddPlain3D(const char* key, int32_t length, float halfSize, uint32_t defFlags = 0,
                       uint32_t argb = 0xFFFFFFFFu);
    // A projectile's 3D entry: the kit cube of the half size, with one
    // attack and one body sphere of the radii at the effect (0: no set).
    int32_t AddProjectile3D(const char* key, int32_t length, float halfSize, float attackRadius, float bodyRadius);
    // A palette texture for model definitions' extra object (the set takes
    // the caller's reference); answers its number.
    int32_t AddExtraObject(INextTex* palette);
    // A skeletal motion ("NXA ") for model motion records to name; answers
    // its number.
    int32_t AddMotionImage(Bytes nxa);
    // A collision set ("ACB ") for model motion records to name; answers
    // its number.
    int32_t AddCollisionImage(Bytes acb);
    // A model image (".nxb") for definitions to name; answers its number.
    int32_t AddModelImage(Bytes nxb);
    // The kit cube of an effect: the half size given, one solid texture.
    static Bytes CubeImage(float halfSize, uint32_t argb = 0xFFFFFFFFu);

    static EffectStep Step(int32_t duration, float width, float height, uint32_t flags = 0, int32_t loopTarget = 0,
                           int32_t repeat = 0);

    std::shared_ptr<const EffectSetDesc> Build() const { return set_; }
    const EffectSetDesc& Desc() const { return *set_; }

    // The file sources of entry n's part.
    EffectPartSource& Source(int32_t n);
    const EffectPartSource* FindSource(int32_t n) const;
    // Entry n takes entry from's part (kind, members and sources).
    void SharePart(int32_t n, int32_t from);
    // A compiled action script; answers its script number.
    int32_t AddScript(Bytes kro);
    const std::vector<Bytes>& Scripts() const { return scripts_; }

    // The sample fighter's set: its heat-up aura (27), level effect (33),
    // sword heat (18) and the numbers its scripts ask for, each a short plain
    // effect; entries up to 40 exist.
    static std::shared_ptr<const EffectSetDesc> SampleFighterSet();
    static EffectSetBuilder SampleFighter();
    static EffectSetBuilder SampleCommon();
    // The common set: entries 0..132, plain 2D effects of short lengths and
    // the common 3D keys as the kit cube, and the sample strike (133).
    static std::shared_ptr<const EffectSetDesc> SampleCommonSet();

private:
    std::shared_ptr<EffectSetDesc> set_ = std::make_shared<EffectSetDesc>();
    std::vector<EffectPartSource> sources_;
    std::vector<Bytes> scripts_;
    int32_t nextShared_ = 0;
};

}  // namespace kit
