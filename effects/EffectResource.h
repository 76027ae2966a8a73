// The effect resource set as effects read it: a table of entries (kind,
// parts, facing, flags), each part a sprite or model definition, and the
// instances a factory makes from them. The set is described in memory
// (tools/kit builds one); effects see it only through these accessors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "actor/ActionFlags.h"
#include "engine/Math3D.h"

class EffectFactory;

// What instances know of the factory that made them; the factory clears it
// when it goes, so an effect outliving its factory creates no children.
struct EffectFactoryLink {
    EffectFactory* factory = nullptr;
};
using EffectFactoryRef = std::shared_ptr<EffectFactoryLink>;
class IKDScript;
class INextTex;

namespace EffectEntryFlag {
enum : uint32_t {
    BGOff = 0x1,
    Always = 0x4,
    AdjustScale = 0x10,
    AdjustPos = 0x20,
    AdjustCenter = 0x40,
};
}

namespace EffectDefFlag {
enum : uint32_t {
    BB = 0x1,
    ZComp = 0x2,
    ZEnable = 0x6,
    YBB = 0x10,
    CulOn = 0x20,
    SatColor = 0x40,
    NotRevPos = 0x100,
    NotRevRot = 0x200,
    NotRevTrans = 0x400,
    NotRevScale = 0x800,
    NotShakeX = 0x1000,
    NotShakeY = 0x2000,
    NotUvStop = 0x10000,
    MaskAll = 0x100000,
    MaskPlayer = 0x200000,
    MaskEnemy = 0x400000,
};
}

namespace EffectStepFlag {
enum : uint32_t {
    End = 0x1,
    Loop = 0x2,
    LoopSig = 0x4,
    ResetUv = 0x100,
    StopUv = 0x200,
};
}

// How a motion relates to the effect's life.
namespace EffectEndMode {
enum : int32_t { Stop = 0, Fin = 1, Frame = 2, Loop = 3, LoopFrame = 4 };
}

struct EffectStep {
    int32_t texture = 0;
    uint32_t flags = 0;
    int32_t duration = 1;
    float u = 0, v = 0, width = 0, height = 0;
    float pivotX = 0, pivotY = 0;
    int32_t loopTarget = 0;
    int32_t repeat = 0;
};

// What 2D and 3D definitions share.
struct EffectDefinition {
    ActionKey name;            // the class key
    int32_t facing = 1;        // 0, 1, or 2 (never mirror)
    int32_t layer = 0;         // "BEGIN" 0 .. "SCREENSAVE" 23
    int32_t blend = 0;
    int32_t positionMode = 0;  // 0 world, 1 screen
    uint32_t flags = 0;
    int32_t length = 0, fadeIn = 0, fadeOut = 0, extraDelay = 0;
    int32_t motion = -1;       // keyframe motion index (-1 none)
    int32_t endMode = EffectEndMode::Loop;
    int32_t side = 0;
    IKDScript* script = nullptr;  // shared with the set, never freed by an instance
};

struct EffectSpriteDef : EffectDefinition {
    float offsetX = 0, offsetY = 0, roll = 0, scaleX = 1, scaleY = 1;
    std::vector<EffectStep> steps;
    std::vector<INextTex*> textures;  // the set's; null entries draw nothing
    std::vector<int32_t> textureSizes;  // width, height pairs per texture
};

// One mesh part of an effect model: its display word and colours.
struct EffectModelPart {
    int32_t display = 1;
    int32_t defaultDisplay = 1;
    float alpha = 1.0f;
    float add[4] = {0, 0, 0, 0};
    float tint[4] = {1, 1, 1, 1};
};

struct EffectModelDef : EffectDefinition {
    float offset[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float uvScroll[2] = {0, 0};
    int32_t partCount = 1;
    std::vector<float> motionFrames;  // frame count per model motion
    std::vector<m3d::Mat4> bones;      // bone world matrices of the rest pose
    // Drawn as a cube of this half size in the model's space when above 0.
    float cubeHalfSize = 0.0f;
    uint32_t cubeColour = 0xFFFFFFFFu;
};

struct EffectEntry;
struct EffectSetDesc;

struct EffectEntry {
    int32_t kind = 0;  // 0 "TYPE2D", 1 "TYPE3D"
    int32_t facing = 1;
    uint32_t flags = 0;
    std::vector<EffectSpriteDef> sprites;
    std::vector<EffectModelDef> models;

    int32_t PartCount() const { return int32_t(kind == 1 ? models.size() : sprites.size()); }
};


struct EffectSetDesc {
    std::vector<EffectEntry> entries;
};

// The model scene of a 3D effect: the instance's copy of part colours,
// alpha, display words, mask side and stencil word.
class EffectModel {
public:
    explicit EffectModel(const EffectModelDef& def);

    int32_t PartCount() const { return int32_t(parts_.size()); }
    EffectModelPart* Part(int32_t n) { return n >= 0 && n < PartCount() ? &parts_[n] : nullptr; }

    void SetPartAlpha(float alpha, int32_t n);
    void SetPartColor(float r, float g, float b, float a, int32_t n);
    void SetPartTint(float r, float g, float b, float a, int32_t n);

    bool shown = false;
    int32_t mask = 0;      // 1: masked to maskSide
    int32_t maskSide = 0;
    int32_t stencil = 0;
    int32_t depthCompare = 0, depthWrite = 0;
    int32_t cullSide = 0;
    int32_t uvScrollOn = 0;
    float uvScroll[2] = {0, 0};
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float frame = 0.0f;
    m3d::Mat4 world = m3d::Mat4::Identity();
    m3d::Mat4 extra = m3d::Mat4::Identity();

private:
    template <class Fn>
    void ForParts(int32_t n, Fn&& fn);
    std::vector<EffectModelPart> parts_;
};

class EffectSpriteInstance {
public:
    EffectSpriteInstance(std::shared_ptr<const EffectSetDesc> set, const EffectEntry* entry, const EffectSpriteDef* def,
                         EffectFactoryRef factory)
        : set_(std::move(set)), entry_(entry), def_(def), factory_(std::move(factory)) {}

    bool IsValid() const { return def_ != nullptr; }
    ActionKey GetName() const { return def_ ? def_->name : ActionKey{}; }
    const EffectSpriteDef* Def() const { return def_; }
    const EffectEntry* Entry() const { return entry_; }
    EffectFactory* GetFactory() const { return factory_ ? factory_->factory : nullptr; }
    int32_t GetFacing() const { return def_ ? def_->facing : 1; }
    IKDScript* GetScript() const { return def_ ? def_->script : nullptr; }

    int32_t GetStepCount() const { return def_ ? int32_t(def_->steps.size()) : 0; }
    // Null outside 0..count-1.
    const EffectStep* GetStep(int32_t n) const;
    INextTex* GetTexture(int32_t n) const;
    // False when the set gives no size for texture n.
    bool GetTextureSize(int32_t n, float* w, float* h) const;
    // The length of the definition (Part of the instance record): the
    // definition's, else the animation's frame total.
    int32_t GetLength() const;
    int32_t GetSteadyLength() const;

private:
    std::shared_ptr<const EffectSetDesc> set_;  // keeps the definitions alive past the factory's release
    const EffectEntry* entry_;
    const EffectSpriteDef* def_;
    EffectFactoryRef factory_;
};

class EffectModelInstance {
public:
    EffectModelInstance(std::shared_ptr<const EffectSetDesc> set, const EffectEntry* entry, const EffectModelDef* def,
                        EffectFactoryRef factory)
        : set_(std::move(set)), entry_(entry), def_(def), factory_(std::move(factory)), model_(def ? *def : EffectModelDef{}) {}

    bool IsValid() const { return def_ != nullptr; }
    ActionKey GetName() const { return def_ ? def_->name : ActionKey{}; }
    const EffectModelDef* Def() const { return def_; }
    const EffectEntry* Entry() const { return entry_; }
    EffectFactory* GetFactory() const { return factory_ ? factory_->factory : nullptr; }
    int32_t GetFacing() const { return def_ ? def_->facing : 1; }
    IKDScript* GetScript() const { return def_ ? def_->script : nullptr; }
    EffectModel& Model() { return model_; }

    int32_t GetMotionCount() const { return def_ ? int32_t(def_->motionFrames.size()) : 0; }
    float GetMotionFrames(int32_t n) const;
    int32_t GetBoneCount() const { return def_ ? int32_t(def_->bones.size()) : 0; }
    // Identity outside the skeleton.
    m3d::Mat4 GetBone(int32_t n) const;
    void Delete() { delete this; }

private:
    std::shared_ptr<const EffectSetDesc> set_;
    const EffectEntry* entry_;
    const EffectModelDef* def_;
    EffectFactoryRef factory_;
    EffectModel model_;
};

// The resource set embedded in every factory. With no description for a
// character it is ready at once with an empty table.
class EffectResource {
public:
    // Starts the load of (chara, colour): takes the registered description
    // for the character, if any. Loading completes at the next Poll.
    void Load(int32_t chara, int32_t colour);
    // 1 when ready.
    int32_t Poll();
    bool IsReady() const { return ready_; }
    bool IsLoading() const { return loading_; }
    void SetLoadedMark(bool on) { loadedMark_ = on; }
    bool GetLoadedMark() const { return loadedMark_; }
    void Release();

    // Binds a description directly (tests and the kit).
    void Bind(std::shared_ptr<const EffectSetDesc> set);
    int32_t GetEntryCount() const { return set_ ? int32_t(set_->entries.size()) : 0; }
    const EffectEntry* GetEntry(int32_t n) const;

    EffectSpriteInstance* CreateSpriteInstance(int32_t entry, int32_t part, const EffectFactoryRef& factory) const;
    EffectModelInstance* CreateModelInstance(int32_t entry, int32_t part, const EffectFactoryRef& factory) const;

private:
    std::shared_ptr<const EffectSetDesc> set_;
    int32_t chara_ = -1;
    bool ready_ = false;
    bool loading_ = false;
    bool loadedMark_ = false;
};

// The sets the game knows, by character index (0..15); a set registered
// here is what EffectResource::Load finds. No common set folder exists yet,
// so kd10 registers none and every request makes the placeholder.
void RegisterEffectSet(int32_t chara, std::shared_ptr<const EffectSetDesc> set);
std::shared_ptr<const EffectSetDesc> FindEffectSet(int32_t chara);
void ClearEffectSets();
