// The effect resource set as effects read it: a table of entries (kind,
// parts, facing, flags), each part a sprite or model definition, and the
// instances a factory makes from them. The set is described in memory
// (tools/kit builds one); effects see it only through these accessors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "actor/ActionFlags.h"
#include "actor/CollisionSet.h"
#include "actor/KDScript.h"
#include "effects/EffectPool.h"
#include "effects/SmfMotion.h"
#include "engine/Math3D.h"
#include "engine/NextFile.h"
#include "engine/NextTex.h"

class CNextAffMesh;
class CNextAffModelManager;
class CNextGraphic;
namespace gfx {
class Device;
}
class CNextScene;
class CNextView;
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
    UseScr = 0x2,
    Always = 0x4,
    UseColor = 0x8,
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
    NotScr = 0x4000,
    NotAA = 0x8000,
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
    int32_t param = 0;
    int32_t userPair[2] = {0, 0};
    int32_t scriptNumber = -1;  // as the file gives it
    IKDScript* script = nullptr;  // shared with the set, never freed by an instance
};

struct EffectSpriteDef : EffectDefinition {
    float offsetX = 0, offsetY = 0, roll = 0, scaleX = 1, scaleY = 1;
    std::vector<EffectStep> steps;
    // The animation's frame total as its file gives it; -1: counted from
    // the steps (EffectAnimeTotalFrames).
    int32_t animeFrames = -1;
    std::vector<const SmfMotion*> motions;  // the part's, owned by the set (null entries allowed)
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

// One record of a model part's motion table, kept with the member it
// serves, in table order: its skeletal motion (an index into the set's
// motion images, -1 none), its collision set of each list (an index into
// the set's collision images, -1 none) and its keyframe motion (an index
// into the part's keyframe motions, -1 none).
struct EffectModelMotion {
    int32_t motionFile = -1;
    int32_t collisionImage[2] = {-1, -1};
    int32_t keyframeIndex = -1;
    const SmfMotion* keyframe = nullptr;  // the set's
};

struct EffectModelDef : EffectDefinition {
    float offset[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float uvScroll[2] = {0, 0};
    int32_t partCount = 1;
    std::vector<float> motionFrames;  // frame count per model motion
    std::vector<m3d::Mat4> bones;      // bone world matrices of the rest pose
    // The engine model image (an index into the set's model images; -1
    // none: nothing drawn) and its keyframe motions, both the set's.
    int32_t modelImage = -1;
    int32_t extraObject = -1;  // the set's extra object (a palette texture: the palette draw)
    std::vector<const SmfMotion*> keyframes;
    int32_t collisionCopies[2] = {0, 0};  // collision sets per list
    std::vector<EffectModelMotion> motionTable;
    // The spheres of a projectile model: list 0 the attack, list 1 the body;
    // one key list a sphere, placed at the effect (from the first motion
    // record that names a set).
    std::vector<std::vector<CollisionKey>> spheres[2];
    // The same keys as one collision record a list, made with the set and
    // shared by every projectile of the model (null: each copies the keys).
    std::shared_ptr<CColData> sphereData[2];
};

// A collision record holding the lists, for EffectModelDef::sphereData; its
// holders share it as CCollision's sharers do, and the record goes with
// the last of them. Null when memory runs out.
std::shared_ptr<CColData> MakeSharedSphereData(const std::vector<std::vector<CollisionKey>>& lists);

// Frames of one pass through the steps: loop bodies counted loop-count
// times; 0 when a loop is endless. Inline, as the kit's writer counts the
// same way.
inline int32_t EffectAnimeTotalFrames(const std::vector<EffectStep>& steps) {
    // Walks the steps as the 2D effect plays them; a loop step of count c
    // sends play back to its target c - 1 more times.
    const size_t n = steps.size();
    int64_t total = 0;
    std::vector<int32_t> left(n, -1);
    size_t i = 0;
    for (int64_t guard = 0; i < n && guard < (int64_t(1) << 22); ++guard) {
        const EffectStep& s = steps[i];
        total += std::max(0, s.duration);
        if (s.flags & EffectStepFlag::End) break;
        if (s.flags & EffectStepFlag::Loop) {
            if (s.repeat <= 0) return 0;
            if (left[i] < 0) left[i] = s.repeat - 1;
            if (left[i] > 0 && s.loopTarget >= 0 && size_t(s.loopTarget) <= i) {
                --left[i];
                i = size_t(s.loopTarget);
                continue;
            }
            left[i] = -1;
        }
        ++i;
    }
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}


struct EffectEntry;
struct EffectSetDesc;

struct EffectEntry {
    int32_t kind = 0;  // 0 "TYPE2D", 1 "TYPE3D"
    int32_t facing = 1;
    uint32_t flags = 0;
    // Entries with the same part number >= 0 share one part (its members
    // are then equal); -1: a part of its own, or none when it has no members.
    int32_t part = -1;
    int32_t script = -1;  // with UseScr
    std::vector<EffectSpriteDef> sprites;
    std::vector<EffectModelDef> models;

    int32_t PartCount() const { return int32_t(kind == 1 ? models.size() : sprites.size()); }
};


struct EffectSetDesc {
    EffectSetDesc() = default;
    EffectSetDesc(const EffectSetDesc&) = delete;
    EffectSetDesc& operator=(const EffectSetDesc&) = delete;
    ~EffectSetDesc() {
        for (INextTex* t : textureStore)
            if (t) t->Release();
        for (INextTex* t : extraObjects)
            if (t) t->Release();
    }

    // The engine model of image n, built on first use (main thread) and kept
    // with the set; null when n names no image, the image does not build or
    // no graphic is there to build it.
    CNextAffModelManager* ModelSource(int32_t n, CNextGraphic* graphic) const;
    // Sizes the per-image model slots and the lists of kept drawn copies
    // when the set is ready, and builds the models (with a graphic), their
    // motions and every motion record's collision sets, so a fight's first
    // spawns only fill them.
    void PrepareSlots() const;
    // A drawn copy of image n's model, hidden and in no scene: one given
    // back earlier, else a new copy of the source; null without a source.
    // With stillPose the copy has no motion selected.
    std::shared_ptr<CNextAffModelManager> TakeCopy(int32_t n, CNextGraphic* graphic, bool stillPose = false) const;
    // Takes a copy back for reuse, out of its scene.
    void GiveCopy(int32_t n, std::shared_ptr<CNextAffModelManager> copy) const;
    // The engine model of image `model` plays motion image n as its motion
    // of the answered number (added to the model's shared skeleton data on
    // first use); -1 when either does not build.
    int32_t KineticMotion(int32_t n, int32_t model, CNextGraphic* graphic) const;
    // The shared key data of collision image n bound to the bones of model
    // image `model` (none when the model does not build: no bones), built
    // on first use and kept with the set; null when n names no image or
    // the image does not load.
    const CCollision* CollisionSource(int32_t n, int32_t model, CNextGraphic* graphic) const;
    // Extra object n: a palette texture; null for -1, past the list (a set
    // read from files has none) or on an empty slot.
    INextTex* GetExtraObject(int32_t n) const {
        return n >= 0 && size_t(n) < extraObjects.size() ? extraObjects[size_t(n)] : nullptr;
    }

    std::vector<EffectEntry> entries;
    // What a set read from files owns; the definitions point into it.
    std::vector<std::unique_ptr<SmfMotion>> motionStore;
    std::vector<INextTex*> textureStore;  // one reference each
    std::vector<INextTex*> extraObjects;  // palette textures of model definitions, one reference each
    std::vector<std::vector<uint8_t>> scriptImages;
    std::vector<std::unique_ptr<IKDScript>> scriptStore;  // bound to scriptImages
    std::vector<std::vector<uint8_t>> modelImages;
    std::vector<std::vector<uint8_t>> collisionImages;  // "ACB " sets
    std::vector<std::vector<uint8_t>> motionImages;     // "NXA " skeletal motions

private:
    struct CollisionSourceSlot {
        int32_t image, model;
        bool bound;  // made on the built model's bones
        std::shared_ptr<CCollision> set;  // shared for the same reason as the models
    };
    mutable std::vector<CollisionSourceSlot> collisionSources_;
    struct MotionSlot {
        int32_t image, model, index;
    };
    mutable std::vector<MotionSlot> kineticMotions_;
    // Shared so the kit, which builds sets but never draws them, needs no
    // model type.
    mutable std::vector<std::shared_ptr<CNextAffModelManager>> modelSources_;
    mutable std::vector<uint8_t> modelTried_;
    mutable std::vector<std::vector<std::shared_ptr<CNextAffModelManager>>> freeCopies_;
};

// The model scene of a 3D effect: the instance's copy of part colours,
// alpha, display words, mask side and stencil word.
class EffectModel {
public:
    explicit EffectModel(const EffectModelDef& def);
    // A copy keeps the seven effect words and shares the extra object.
    EffectModel(const EffectModel& other);
    EffectModel& operator=(const EffectModel&) = delete;
    ~EffectModel();

    int32_t PartCount() const { return int32_t(parts_.size()); }
    EffectModelPart* Part(int32_t n) { return n >= 0 && n < PartCount() ? &parts_[n] : nullptr; }

    void SetPartAlpha(float alpha, int32_t n);
    void SetPartColor(float r, float g, float b, float a, int32_t n);
    void SetPartTint(float r, float g, float b, float a, int32_t n);

    // The stencil mode a mask mode takes under the battle's mask selector
    // (selectors other than 0..2 keep the current mode).
    static int32_t ResolveStencilMode(int32_t maskMode, int32_t selector, int32_t current);
    // The stencil test of a mode: reference and comparison (gfx::Compare).
    static void StencilTest(int32_t mode, uint32_t* reference, int32_t* comparison);
    // The palette lookup's row coordinate.
    float PaletteRowCoord() const { return float(paletteRow * 16 + 8) / 256.0f; }
    // One palette step: the value moves by speed / 256, wrapped into 0..1.
    void StepPalette();

    // The palette texture of the palette draw (one reference held; null
    // unbinds); the palette flag follows it.
    void BindExtraObject(INextTex* object);
    INextTex* ExtraObject() const { return extraObject_; }
    // The stencil test of a mode against the fighters' marks: read-only,
    // keep on every outcome.
    static void SetStencilMode(gfx::Device* device, int32_t mode);
    // Draws the engine model copy: the stencil mode resolved from the
    // battle's mask selector when a mask mode is set, the palette draw
    // while an extra object is bound, else the engine's model draw.
    void Draw(CNextGraphic* graphic, CNextAffModelManager& drawn);
    // Every mesh through the palette techniques; the primitives drawn.
    int32_t DrawPalette(CNextGraphic* graphic, CNextAffModelManager& drawn);
    int32_t DrawPaletteMesh(CNextGraphic* graphic, CNextAffModelManager& drawn, CNextAffMesh& mesh);

    int32_t palette = 0;  // an extra object is bound: the palette draw
    float paletteSpeed = 1.0f;
    float paletteValue = 0.0f;
    int32_t paletteRow = 0;
    int32_t stencilMode = 0;
    int32_t maskMode = 0;
    // The instance's model motion being played (-1 none) at `frame`.
    int32_t motion = -1;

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
    // A screen-mode effect's fixed view (its effect's; null: the camera).
    const CNextView* screenView = nullptr;

private:
    template <class Fn>
    void ForParts(int32_t n, Fn&& fn);
    std::vector<EffectModelPart, EffectPoolAllocator<EffectModelPart>> parts_;
    INextTex* extraObject_ = nullptr;
};

// An instance's own walk of its definition's script: the set's script
// object holds the bound image; each effect keeps its own cursors, so two
// effects running one script never move each other's place.
class EffectInstanceScript {
public:
    EffectInstanceScript() = default;
    // A copy walks the same script from its start.
    EffectInstanceScript(const EffectInstanceScript& o) { *this = o; }
    EffectInstanceScript& operator=(const EffectInstanceScript& o) {
        if (this != &o && o.bound_) BindFrom(&o.own_);
        else if (!o.bound_) bound_ = false;
        return *this;
    }
    void BindFrom(const IKDScript* shared) {
        const auto* s = dynamic_cast<const CKDScript*>(shared);
        if (!s) return;
        own_.data = s->data;
        own_.initCursor.Reset(own_.data.initList);
        bound_ = true;
    }
    IKDScript* Get() { return bound_ ? &own_ : nullptr; }

private:
    CKDScript own_;
    bool bound_ = false;
};

class EffectSpriteInstance {
public:
    KD_EFFECT_POOLED
    EffectSpriteInstance(std::shared_ptr<const EffectSetDesc> set, const EffectEntry* entry, const EffectSpriteDef* def,
                         EffectFactoryRef factory)
        : set_(std::move(set)), entry_(entry), def_(def), factory_(std::move(factory)) {
        if (def_) script_.BindFrom(def_->script);
    }

    bool IsValid() const { return def_ != nullptr; }
    ActionKey GetName() const { return def_ ? def_->name : ActionKey{}; }
    const EffectSpriteDef* Def() const { return def_; }
    const EffectEntry* Entry() const { return entry_; }
    EffectFactory* GetFactory() const { return factory_ ? factory_->factory : nullptr; }
    int32_t GetFacing() const { return def_ ? def_->facing : 1; }
    IKDScript* GetScript() { return script_.Get(); }
    // -1 with "NOTSCR"; else the entry's script number with "USESCR", else
    // the definition's.
    int32_t GetScriptNumber() const;
    // A new record with the same fields (walking the same script from its start);
    // 1, or 0 with *out null when memory runs out.
    int32_t Clone(EffectSpriteInstance** out) const;

    int32_t GetStepCount() const { return def_ ? int32_t(def_->steps.size()) : 0; }
    // Null outside 0..count-1.
    const EffectStep* GetStep(int32_t n) const;
    INextTex* GetTexture(int32_t n) const;
    // False when the set gives no size for texture n.
    bool GetTextureSize(int32_t n, float* w, float* h) const;
    // Null outside the part's motion list.
    const SmfMotion* GetMotion(int32_t n) const;
    const SmfMotion* GetDefinitionMotion() const;
    // The definition's length; else the motion's frames with "ENDFIN";
    // else the animation's frame total.
    int32_t GetLength() const;
    int32_t GetSteadyLength() const;

private:
    std::shared_ptr<const EffectSetDesc> set_;  // keeps the definitions alive past the factory's release
    const EffectEntry* entry_;
    const EffectSpriteDef* def_;
    EffectFactoryRef factory_;
    EffectInstanceScript script_;
};

class EffectModelInstance {
public:
    KD_EFFECT_POOLED
    // The drawn copy of the definition's engine model is made when a
    // graphic is there.
    EffectModelInstance(std::shared_ptr<const EffectSetDesc> set, const EffectEntry* entry, const EffectModelDef* def,
                        EffectFactoryRef factory, int32_t member = -1);
    ~EffectModelInstance();

    bool IsValid() const { return def_ != nullptr; }
    ActionKey GetName() const { return def_ ? def_->name : ActionKey{}; }
    const EffectModelDef* Def() const { return def_; }
    const EffectEntry* Entry() const { return entry_; }
    EffectFactory* GetFactory() const { return factory_ ? factory_->factory : nullptr; }
    int32_t GetFacing() const { return def_ ? def_->facing : 1; }
    IKDScript* GetScript() { return script_.Get(); }
    EffectModel& Model() { return model_; }
    // The member's place in its part; -1 without a definition.
    int32_t GetMember() const { return member_; }

    int32_t GetMotionCount() const { return def_ ? int32_t(def_->motionFrames.size()) : 0; }
    // Null outside the instance's keyframe motions.
    const SmfMotion* GetKeyframeMotion(int32_t n) const;
    float GetMotionFrames(int32_t n) const;
    int32_t GetBoneCount() const { return def_ ? int32_t(def_->bones.size()) : 0; }
    // Identity outside the skeleton.
    m3d::Mat4 GetBone(int32_t n) const;
    void Delete() { delete this; }

    // Collision set copies per list (0 the attack, 1 the body), one per
    // motion record of the member, in table order; null entries allowed.
    int32_t GetCollisionCount(int32_t list) const {
        return list == 0 || list == 1 ? int32_t(collisions_[list].size()) : 0;
    }
    // Null outside the list or for a record without a set.
    CCollision* GetCollision(int32_t list, int32_t n) const;
    // Appends a copy of each set sharing its key data, on the drawn
    // model's bones; a null appends a null.
    void AttachCollisions(const CCollision* set0, const CCollision* set1);
    // -1 with "NOTSCR"; else the entry's script number with "USESCR", else
    // the definition's.
    int32_t GetScriptNumber() const;
    int32_t GetExtraObjectNumber() const { return def_ ? def_->extraObject : -1; }

    // The engine model copy that draws the instance (null: nothing drawn).
    CNextAffModelManager* DrawModel() const { return draw_.get(); }
    // Hands the model copy's state to the drawn copy: world, colours and
    // display per mesh, depth and cull states; it joins the scene head at
    // priority on first show and hides while the model is not shown.
    void SyncDraw(CNextScene* head, uint32_t priority);

private:
    std::shared_ptr<const EffectSetDesc> set_;
    const EffectEntry* entry_;
    const EffectModelDef* def_;
    EffectFactoryRef factory_;
    EffectModel model_;
    int32_t member_;
    std::shared_ptr<CNextAffModelManager> draw_;  // the set's, given back on deletion
    EffectInstanceScript script_;
    std::vector<CCollision*, EffectPoolAllocator<CCollision*>> collisions_[2];  // owned
};

// The resource set embedded in every factory: a description registered for
// the character (tests, the kit), else the three files of the character's
// folder under the language's data root, read through the loader.
class EffectResource {
public:
    EffectResource() = default;
    EffectResource(const EffectResource&) = delete;
    EffectResource& operator=(const EffectResource&) = delete;
    ~EffectResource() { Release(); }

    // Starts the load of (chara, colour), unloading first when a load was
    // already started. A character without a folder is ready at once.
    void Load(int32_t chara, int32_t colour);
    // 1 once built. Waits (0) while the loader is busy. A set that fails to
    // build is logged once, left empty (requests make the placeholder) and
    // answers 0 until the next Load or Release.
    int32_t Poll();
    bool IsReady() const { return ready_; }
    bool IsLoading() const { return loading_; }
    bool IsRequested() const { return loading_ || ready_ || failed_; }
    bool HasFailed() const { return failed_; }
    void SetLoadedMark(bool on) { loadedMark_ = on; }
    bool GetLoadedMark() const { return loadedMark_; }
    void Release();

    // Binds a description directly (tests and the kit).
    void Bind(std::shared_ptr<const EffectSetDesc> set);
    const EffectSetDesc* Set() const { return set_.get(); }
    int32_t GetEntryCount() const { return set_ ? int32_t(set_->entries.size()) : 0; }
    const EffectEntry* GetEntry(int32_t n) const;
    int32_t GetColour() const { return colour_; }

    EffectSpriteInstance* CreateSpriteInstance(int32_t entry, int32_t part, const EffectFactoryRef& factory) const;
    EffectModelInstance* CreateModelInstance(int32_t entry, int32_t part, const EffectFactoryRef& factory) const;

private:
    void RequestFiles();
    void FreeFiles();
    bool Build();

    std::shared_ptr<const EffectSetDesc> set_;
    struct Files {
        NextBuffer base, colour, script;
        NextRequestHandle reads[3] = {0, 0, 0};  // 0: not queued
        bool Busy() const;
    };
    std::unique_ptr<Files> files_;
    int32_t chara_ = -1;
    int32_t colour_ = -1;
    bool ready_ = false;
    bool loading_ = false;
    bool failed_ = false;
    bool loadedMark_ = false;
};

// Sets registered by character index (0..15; tests and tools): what
// EffectResource::Load finds before it reads the character's folder.
void RegisterEffectSet(int32_t chara, std::shared_ptr<const EffectSetDesc> set);
std::shared_ptr<const EffectSetDesc> FindEffectSet(int32_t chara);
void ClearEffectSets();
