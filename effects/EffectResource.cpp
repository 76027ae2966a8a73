/*
 * Loads a character's effect set and hands out the sprite and model instances that play its
 * entries. A resource takes a registered set or requests files, and polling turns the finished
 * reads into a set and prepares its caches. The set builds engine models, motions and collision
 * sources on demand, keeps them, and lends model copies from free lists. A model instance borrows
 * one copy for its lifetime, pushes its own drawing state into it at each draw sync, and returns
 * it when destroyed. Instances hold the set by shared pointer, so their entry and definition
 * pointers outlive a release of the resource.
 */
#include "effects/EffectResource.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <string>

#include "actor/KDScript.h"
#include "app/Application.h"
#include "records/ModeInfo.h"
#include "effects/EffectModelDraw.h"
#include "effects/EffectSetFile.h"
#include "effects/EffectTaskBase.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextModel.h"
#include "engine/NextTex.h"
#include "platform/gfx.h"

namespace {
// Indexed by character number, 0 to 15. A set found here takes precedence over the character's
// files when a resource loads.
std::shared_ptr<const EffectSetDesc> g_sets[16];
}

// A number outside 0 to 15 is ignored. Registering again replaces the earlier set, and a null set
// empties the slot; holders of the old set keep it alive.
void RegisterEffectSet(int32_t chara, std::shared_ptr<const EffectSetDesc> set) {
    if (chara >= 0 && chara < 16) g_sets[chara] = std::move(set);
}
std::shared_ptr<const EffectSetDesc> FindEffectSet(int32_t chara) {
    return chara >= 0 && chara < 16 ? g_sets[chara] : nullptr;
}
void ClearEffectSets() {
    for (auto& s : g_sets) s.reset();
}

// --- set -----------------------------------------------------------------------------------

CNextAffModelManager* EffectSetDesc::ModelSource(int32_t n, CNextGraphic* graphic) const {
    // The caches are filled from const methods and kept parallel to modelImages, so index n means
    // the same model in each. Null comes back for a bad index, for a model that did not build, and
    // while no graphic has been available.
    if (n < 0 || size_t(n) >= modelImages.size()) return nullptr;
    if (modelSources_.size() < modelImages.size()) {
        modelSources_.resize(modelImages.size());
        modelTried_.resize(modelImages.size(), 0);
    }
    // Without a graphic the model is not marked as tried, so a later call with one can still build
    // it. A build that fails is marked and keeps returning null.
    if (!modelTried_[size_t(n)] && graphic) {
        // Tried once: a bad image is not rebuilt at every spawn.
        modelTried_[size_t(n)] = 1;
        const std::vector<uint8_t>& image = modelImages[size_t(n)];
        auto m = std::shared_ptr<CNextAffModelManager>(new (std::nothrow) CNextAffModelManager());
        if (m && !image.empty() && m->CreateFromNxb(graphic, 0, image.data(), image.size()) == 0)
            modelSources_[size_t(n)] = std::move(m);
        else
            NextDebug::Printf("EffectSetDesc: effect model %d does not build\n", n);
    }
    return modelSources_[size_t(n)].get();
}

// Fills ahead of time what the other methods would otherwise make on demand. Running out of memory
// is therefore not an error here: whatever is missing is made at its first use.
void EffectSetDesc::PrepareSlots() const {
    try {
        if (modelSources_.size() < modelImages.size()) {
            modelSources_.resize(modelImages.size());
            modelTried_.resize(modelImages.size(), 0);
        }
        if (freeCopies_.size() < modelImages.size()) freeCopies_.resize(modelImages.size());
        // Room for eight returned copies per model, so that GiveCopy does not have to grow the
        // list until a ninth is waiting in it.
        for (auto& list : freeCopies_) list.reserve(8);
        // The models, their motions and the collision sets every motion
        // record names are made now, not at a fight's first spawn of each.
        CNextGraphic* graphic = GetEffectGraphic();
        // Models come first: collision sets and motions are tied to a model's kinetic data, and a
        // collision set made before its model exists would have to be made again.
        for (size_t n = 0; n < modelImages.size(); ++n) ModelSource(int32_t(n), graphic);
        for (const EffectEntry& e : entries)
            for (const EffectModelDef& d : e.models)
                for (const EffectModelMotion& r : d.motionTable) {
                    CollisionSource(r.collisionImage[0], d.modelImage, graphic);
                    CollisionSource(r.collisionImage[1], d.modelImage, graphic);
                    KineticMotion(r.motionFile, d.modelImage, graphic);
                }
    } catch (const std::bad_alloc&) {
    }
}

// Lends a copy of model n, from the free list if it has one, otherwise newly made. stillPose asks
// for a copy with no current motion. The copy leaves the list while it is lent, so two instances
// cannot share one; GiveCopy puts it back. Null means that the source did not build or that the
// copying failed.
std::shared_ptr<CNextAffModelManager> EffectSetDesc::TakeCopy(int32_t n, CNextGraphic* graphic,
                                                              bool stillPose) const {
    CNextAffModelManager* source = ModelSource(n, graphic);
    if (!source) return nullptr;
    if (freeCopies_.size() > size_t(n) && !freeCopies_[size_t(n)].empty()) {
        auto& list = freeCopies_[size_t(n)];
        // A still effect takes a copy that never played a motion, an animated
        // one a copy that did: neither has to be copied again while the
        // list holds its kind, so a fight's spawns reuse what its first
        // effects left without touching the heap.
        size_t pick = list.size() - 1;
        // Searches from the most recently returned copy backwards. If no copy of the wanted kind
        // exists, pick stays at the last one and the check for staleness below decides whether it
        // must be copied afresh.
        for (size_t i = list.size(); i-- > 0;)
            if ((list[i]->Kinetic().GetCurrentMotion() == nullptr) == stillPose) {
                pick = i;
                break;
            }
        std::shared_ptr<CNextAffModelManager> c = std::move(list[pick]);
        // The order of the list does not matter, so the last copy fills the gap instead of
        // shifting the rest: taking index 1 of 5 moves index 4 into slot 1.
        if (pick + 1 != list.size()) list[pick] = std::move(list.back());
        list.pop_back();
        // A scene torn down under a live effect released its copy, or only
        // a copy with a motion is left for one that is to stand still:
        // copy again.
        const bool stale = stillPose && c->Kinetic().GetCurrentMotion();
        // CopyFrom here writes from source into its argument, despite how the call reads, and 1
        // means success. An animated effect may take a copy without a motion as it is, since
        // SyncDraw selects one.
        if ((c->MeshCount() == 0 || stale) && source->CopyFrom(c.get()) != 1) return nullptr;
        return c;
    }
    auto c = std::shared_ptr<CNextAffModelManager>(new (std::nothrow) EffectDrawnModel());
    if (!c || source->CopyFrom(c.get()) != 1) return nullptr;
    // Stays disabled until SyncDraw has given it a pose and linked it to a scene, so a fresh copy
    // is not drawn in its initial state.
    c->SetEnabled(false);
    return c;
}

// Takes back a copy lent by TakeCopy for the same n. Only such copies may be passed: the cast
// below relies on their being EffectDrawnModel objects. The owner is cleared because it points
// into the instance that is giving the copy up.
void EffectSetDesc::GiveCopy(int32_t n, std::shared_ptr<CNextAffModelManager> copy) const {
    if (!copy || n < 0 || size_t(n) >= modelImages.size()) return;
    static_cast<EffectDrawnModel*>(copy.get())->owner = nullptr;
    // The scene's own unlink: the model's Detach would release it.
    copy->CNextScene::Detach();
    copy->SetEnabled(false);
    if (freeCopies_.size() < modelImages.size()) freeCopies_.resize(modelImages.size());
    freeCopies_[size_t(n)].push_back(std::move(copy));
}

namespace {

// Collision copies of instances come from the effect pool like the
// instances themselves.
struct EffectCollision final : CCollision {
    KD_EFFECT_POOLED
};

}  // namespace

// Returns the index, within the model's kinetic data, of motion image n, loading it at the first
// request. The result is kept per pair of image and model, because the same image gets a separate
// index in each model's data. -1 means none.
int32_t EffectSetDesc::KineticMotion(int32_t n, int32_t model, CNextGraphic* graphic) const {
    if (n < 0 || size_t(n) >= motionImages.size()) return -1;
    for (const MotionSlot& s : kineticMotions_)
        if (s.image == n && s.model == model) return s.index;
    CNextAffModelManager* source = ModelSource(model, graphic);
    CNextKineticData* data = source ? source->Kinetic().GetData() : nullptr;
    int32_t index = -1;
    if (data) {
        std::vector<uint8_t>& image = const_cast<std::vector<uint8_t>&>(motionImages[size_t(n)]);
        // Copied: the set's image stays as it was read.
        if (data->AddMotion(image.data(), image.size(), true) == 0) index = int32_t(data->GetMotionCount()) - 1;
        else NextDebug::Printf("EffectSetDesc: effect motion %d does not load\n", n);
    }
    // A model not built yet (no graphic) is tried again at a later draw.
    if (data) kineticMotions_.push_back({n, model, index});
    return index;
}

// Returns the shared collision set for an image and model, made at the first request. The slot
// owns it; callers make their own sharing copies. The vector may grow without moving the sets
// themselves, as it holds only shared pointers. An image that does not load leaves a null set in
// its slot, which is returned as such.
const CCollision* EffectSetDesc::CollisionSource(int32_t n, int32_t model, CNextGraphic* graphic) const {
    if (n < 0 || size_t(n) >= collisionImages.size()) return nullptr;
    auto make = [&](CNextAffModelManager* source) {
        std::shared_ptr<CCollision> set(CCollision::Create(n, source ? &source->Kinetic() : nullptr, 0));
        const std::vector<uint8_t>& image = collisionImages[size_t(n)];
        if (set && set->Load(image.data(), image.size()) != 0) set.reset();
        return set;
    };
    for (CollisionSourceSlot& s : collisionSources_)
        if (s.image == n && s.model == model) {
            // Made before the model could be built (no graphic yet): bound
            // to its bones once it is. Copies made meanwhile keep the keys
            // they share.
            if (!s.bound && graphic)
                if (CNextAffModelManager* source = ModelSource(model, graphic)) {
                    s.set = make(source);
                    s.bound = true;
                }
            return s.set.get();
        }
    CNextAffModelManager* source = ModelSource(model, graphic);
    collisionSources_.push_back({n, model, source != nullptr, make(source)});
    return collisionSources_.back().set.get();
}

// The record is freed by whichever holder lets go last, in any order. With two extra sharers the
// count is 2: successive releases take it to 1, 0 and -1, and the one that goes below zero deletes
// it.
std::shared_ptr<CColData> MakeSharedSphereData(const std::vector<std::vector<CollisionKey>>& lists) {
    CColData* d = new (std::nothrow) CColData;
    if (!d) return nullptr;
    d->keys = lists;
    d->boneCount = int32_t(lists.size());
    // The definition's own hold; the sets that share the record count as
    // its extra sharers and release it as CCollision does.
    return std::shared_ptr<CColData>(d, [](CColData* p) {
        if (--p->refCount < 0) delete p;
    });
}

// --- model ---------------------------------------------------------------------------------

EffectModel::EffectModel(const EffectModelDef& def) : parts_(size_t(std::clamp(def.partCount, 0, 256))) {}

// Selectors 0 and 1 stand for the two sides: a model masked to the matching side gets mode 0, any
// other mask mode gets 3. Selector 2 forces 0, and other selectors keep the current mode.
int32_t EffectModel::ResolveStencilMode(int32_t maskMode, int32_t selector, int32_t current) {
    switch (selector) {
        case 0: return maskMode == 1 ? 0 : 3;
        case 1: return maskMode == 2 ? 0 : 3;
        case 2: return 0;
        default: return current;
    }
}

// Turns a stencil mode into the reference and comparison for drawing. Mode 0 and any unknown mode
// share the default pair, so both outputs are set in every case.
void EffectModel::StencilTest(int32_t mode, uint32_t* reference, int32_t* comparison) {
    switch (mode) {
        case 1: *reference = 0, *comparison = int32_t(gfx::Cmp::Equal); break;
        case 2: *reference = 32, *comparison = int32_t(gfx::Cmp::Greater); break;
        case 3: *reference = 128, *comparison = int32_t(gfx::Cmp::Greater); break;
        default: *reference = 0, *comparison = int32_t(gfx::Cmp::GreaterEqual); break;
    }
}

// A speed of 256 is one full turn of the palette per step. From 0.75 a speed of 128 gives 1.25,
// which wraps to 0.25; going backwards, -0.25 wraps to 0.75. Exactly 1.0 is left as it is.
void EffectModel::StepPalette() {
    paletteValue += paletteSpeed / 256.0f;
    // A speed past 256 a step still lands inside 0..1.
    if (paletteValue > 1.0f || paletteValue < 0.0f) paletteValue -= std::floor(paletteValue);
}

// A negative n addresses all parts; an index for which Part gives null changes nothing.
template <class Fn>
void EffectModel::ForParts(int32_t n, Fn&& fn) {
    if (n < 0) {
        for (EffectModelPart& p : parts_) fn(p);
    } else if (EffectModelPart* p = Part(n)) {
        fn(*p);
    }
}

// Kept apart from the tint, whose own alpha it multiplies in SyncDraw, so a fade does not
// overwrite the tint. Unlike the colours below, it is clamped to 0..1.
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

int32_t EffectSpriteInstance::GetScriptNumber() const {
    if (!def_ || (def_->flags & EffectDefFlag::NotScr)) return -1;
    return entry_ && (entry_->flags & EffectEntryFlag::UseScr) ? entry_->script : def_->scriptNumber;
}

int32_t EffectSpriteInstance::Clone(EffectSpriteInstance** out) const {
    *out = new (std::nothrow) EffectSpriteInstance(*this);
    return *out ? 1 : 0;
}

const EffectStep* EffectSpriteInstance::GetStep(int32_t n) const {
    if (!def_ || n < 0 || n >= GetStepCount()) return nullptr;
    return &def_->steps[size_t(n)];
}

INextTex* EffectSpriteInstance::GetTexture(int32_t n) const {
    if (!def_ || n < 0 || n >= int32_t(def_->textures.size())) return nullptr;
    return def_->textures[size_t(n)];
}

// Sizes are stored as width and height pairs: texture 2 uses items 4 and 5, so the list needs at
// least six. On false the outputs are left untouched.
bool EffectSpriteInstance::GetTextureSize(int32_t n, float* w, float* h) const {
    if (!def_ || n < 0 || 2 * size_t(n) + 1 >= def_->textureSizes.size()) return false;
    *w = float(def_->textureSizes[2 * size_t(n)]);
    *h = float(def_->textureSizes[2 * size_t(n) + 1]);
    return true;
}

const SmfMotion* EffectSpriteInstance::GetMotion(int32_t n) const {
    if (!def_ || n < 0 || n >= int32_t(def_->motions.size())) return nullptr;
    return def_->motions[size_t(n)];
}

const SmfMotion* EffectSpriteInstance::GetDefinitionMotion() const { return def_ ? GetMotion(def_->motion) : nullptr; }

// The first source that applies decides: an explicit length, the motion's frame count if the
// effect ends with its motion, a stored animation length, and last the total computed from the
// steps. A stored length of 0 counts as given; only a negative one falls through to the steps.
int32_t EffectSpriteInstance::GetLength() const {
    if (!def_) return 0;
    if (def_->length != 0) return def_->length;
    if (const SmfMotion* m = GetDefinitionMotion(); m && def_->endMode == EffectEndMode::Fin) return m->GetFrameCount();
    return def_->animeFrames >= 0 ? def_->animeFrames : EffectAnimeTotalFrames(def_->steps);
}

// The frames between the fades: length 60 with fades of 10 and 20 gives 30. -1 means there is no
// positive length, which also covers a missing definition, so def_ can be read below. Negative
// fades count as 0.
int32_t EffectSpriteInstance::GetSteadyLength() const {
    const int32_t n = GetLength();
    if (n <= 0) return -1;
    // Fades from a file may be anything: 64-bit, so long fades give 0, not an overflow.
    const int64_t steady = int64_t{n} - std::max(0, def_->fadeIn) - std::max(0, def_->fadeOut);
    return static_cast<int32_t>(std::max<int64_t>(0, steady));
}

// --- model instance ------------------------------------------------------------------------

namespace {
// Both arms of the instance's model choice are lvalues, so neither copies
// a definition.
const EffectModelDef& NoModelDef() {
    static const EffectModelDef none;
    return none;
}
}  // namespace

// Without a definition the instance is still valid, with member -1 and an empty model. The copy
// must be taken before the collisions are attached, because they point at its kinetic data. A
// definition without motion frames asks for a still copy.
EffectModelInstance::EffectModelInstance(std::shared_ptr<const EffectSetDesc> set, const EffectEntry* entry,
                                         const EffectModelDef* def, EffectFactoryRef factory, int32_t member)
    : set_(std::move(set)), entry_(entry), def_(def), factory_(std::move(factory)), model_(def ? *def : NoModelDef()),
      member_(def ? member : -1) {
    if (def_ && set_) {
        draw_ = set_->TakeCopy(def_->modelImage, GetEffectGraphic(), def_->motionFrames.empty());
        if (draw_) static_cast<EffectDrawnModel*>(draw_.get())->owner = &model_;
        if (INextTex* object = set_->GetExtraObject(def_->extraObject)) model_.BindExtraObject(object);
        CNextGraphic* g = GetEffectGraphic();
        for (const EffectModelMotion& r : def_->motionTable)
            AttachCollisions(set_->CollisionSource(r.collisionImage[0], def_->modelImage, g),
                             set_->CollisionSource(r.collisionImage[1], def_->modelImage, g));
    }
    if (def_) script_.BindFrom(def_->script);
}

EffectModelInstance::~EffectModelInstance() {
    // The collisions go first, as they point into the copy's kinetic data, which another instance
    // may take over once the copy is returned.
    for (auto& list : collisions_)
        for (CCollision* c : list) delete c;
    if (draw_) set_->GiveCopy(def_->modelImage, std::move(draw_));
}

// Called once per motion record, in table order, so index n in both lists belongs to record n. A
// missing set or a failed allocation therefore still adds a null entry to keep the lists aligned.
void EffectModelInstance::AttachCollisions(const CCollision* set0, const CCollision* set1) {
    const CCollision* sets[2] = {set0, set1};
    for (int i = 0; i < 2; ++i) {
        CCollision* copy = nullptr;
        if (sets[i]) {
            copy = new (std::nothrow) EffectCollision();
            if (copy) {
                // Sharing only counts the key data: the source is not changed.
                const_cast<CCollision*>(sets[i])->ShareWith(copy);
                copy->kinetic = draw_ ? &draw_->Kinetic() : nullptr;
            }
        }
        collisions_[i].push_back(copy);
    }
}

CCollision* EffectModelInstance::GetCollision(int32_t list, int32_t n) const {
    if (n < 0 || n >= GetCollisionCount(list)) return nullptr;
    return collisions_[list][size_t(n)];
}

int32_t EffectModelInstance::GetScriptNumber() const {
    if (!def_ || (def_->flags & EffectDefFlag::NotScr)) return -1;
    return entry_ && (entry_->flags & EffectEntryFlag::UseScr) ? entry_->script : def_->scriptNumber;
}

// Carries the instance's state over to the borrowed copy. A hidden model is only disabled, not
// unlinked, so showing it again needs no new scene link. The motion is selected before the pose is
// updated, since the pose is computed from the selected motion and frame.
void EffectModelInstance::SyncDraw(CNextScene* head, uint32_t priority) {
    CNextAffModelManager* d = draw_.get();
    if (!d) return;
    if (!model_.shown) {
        d->SetEnabled(false);
        return;
    }
    // The model motion: record n's skeletal motion, selected when it changes.
    const int32_t n = model_.motion;
    if (n >= 0 && size_t(n) < def_->motionTable.size()) {
        // The record number and the motion index differ in general, so the record's file is looked
        // up first. If it gives -1, the current motion stays.
        const int32_t k = set_->KineticMotion(def_->motionTable[size_t(n)].motionFile, def_->modelImage,
                                              GetEffectGraphic());
        CNextKinetic& kinetic = d->Kinetic();
        if (k >= 0 && (!kinetic.GetCurrentMotion() || kinetic.GetMotionIndex() != k)) kinetic.SelectMotion(k);
    }
    d->UpdatePose(&model_.world, model_.frame, nullptr, 0, false, nullptr);
    d->zEnable = model_.depthCompare;
    d->zWrite = model_.depthWrite;
    d->cullMode = model_.cullSide;
    // Masked to both sides (mode 3) or to one fighter's side (1 or 2) by
    // the definition's flags; without them the mode an effect class chose
    // at its start stays.
    if (model_.mask) model_.maskMode = model_.maskSide == 1 || model_.maskSide == 2 ? model_.maskSide : 3;
    static_cast<EffectDrawnModel*>(d)->owner = &model_;
    for (int32_t i = 0; i < d->MeshCount(); ++i) {
        CNextAffMesh* mesh = d->Mesh(i);
        // Meshes beyond the last part reuse that part: with two parts and four meshes, they take
        // parts 0, 1, 1 and 1.
        const EffectModelPart* p = model_.Part(std::min(i, model_.PartCount() - 1));
        if (!mesh || !p) continue;
        mesh->display = p->display;
        mesh->mulColor = m3d::Vec4{p->tint[0], p->tint[1], p->tint[2], p->tint[3] * p->alpha};
        mesh->addColor = m3d::Vec4{p->add[0], p->add[1], p->add[2], 0.0f};
    }
    // A copy with a previous node is already linked, so it joins a scene only once; a new priority
    // has no effect until it has been detached.
    if (!d->GetPrev() && head) d->AddToScene(head, priority);
    d->SetEnabled(true);
}

float EffectModelInstance::GetMotionFrames(int32_t n) const {
    if (!def_ || n < 0 || n >= GetMotionCount()) return 0.0f;
    return std::max(0.0f, def_->motionFrames[size_t(n)]);
}

const SmfMotion* EffectModelInstance::GetKeyframeMotion(int32_t n) const {
    if (!def_ || n < 0 || n >= int32_t(def_->keyframes.size())) return nullptr;
    return def_->keyframes[size_t(n)];
}

m3d::Mat4 EffectModelInstance::GetBone(int32_t n) const {
    if (!def_ || n < 0 || n >= GetBoneCount()) return m3d::Mat4::Identity();
    return def_->bones[size_t(n)];
}

// --- resource set ---------------------------------------------------------------------------

void EffectResource::Load(int32_t chara, int32_t colour) {
    if (IsRequested()) Release();
    chara_ = chara;
    colour_ = colour;
    loading_ = true;
    if (auto registered = FindEffectSet(chara)) {
        set_ = std::move(registered);
    } else if (*EffectSetFile::Folder(chara)) {
        RequestFiles();
    }
}

void EffectResource::RequestFiles() {
    // The reads write into these buffers after this method returns, so they live in their own heap
    // object until FreeFiles.
    files_ = std::make_unique<Files>();
    const std::string dir = std::string(EffectSetFile::DataRoot(kdcs::GetKDCSInfo().language)) + "\\" +
                            EffectSetFile::Folder(chara_) + "\\";
    NextFile::RequestSetDirectory(dir.c_str());
    files_->reads[0] = NextFile::RequestRead("base.bin", &files_->base);
    // Colours count from 0 but files from 1: colour 0 reads 1p.bin. A negative colour requests no
    // colour file.
    if (colour_ >= 0)
        files_->reads[1] = NextFile::RequestRead((std::to_string(colour_ + 1) + "p.bin").c_str(), &files_->colour);
    files_->reads[2] = NextFile::RequestRead("script.bin", &files_->script);
    NextFile::RequestResetDirectory();
}

bool EffectResource::Files::Busy() const {
    for (NextRequestHandle h : reads)
        if (h != 0 && NextFile::IsRequestBusy(h)) return true;
    return false;
}

void EffectResource::FreeFiles() {
    if (!files_) return;
    NextBuffer::Free(&files_->base);
    NextBuffer::Free(&files_->colour);
    NextBuffer::Free(&files_->script);
    files_.reset();
}

bool EffectResource::Build() {
    if (!files_) return true;  // a registered set, or no folder
    EffectSetFile::Images in;
    in.base = files_->base.data;
    // A negative size becomes 0; cast directly to size_t it would turn into a huge length.
    in.baseSize = size_t(std::max(0, files_->base.size));
    if (colour_ >= 0) {
        in.colour = files_->colour.data;
        in.colourSize = size_t(std::max(0, files_->colour.size));
    }
    in.script = files_->script.data;
    in.scriptSize = size_t(std::max(0, files_->script.size));
    std::string error;
    CNextGraphic* g = GetGraphic();
    auto set = in.base ? EffectSetFile::Read(in, g ? g->TexManager() : nullptr, &error) : nullptr;
    if (!in.base) error = "base.bin was not read";
    // The file buffers end here, on success and failure alike, so nothing in the finished set may
    // point into them.
    FreeFiles();
    if (!set) {
        NextDebug::Printf("EffectResource %d: the effect set of \"%s\" does not load: %s\n", chara_,
                          EffectSetFile::Folder(chara_), error.c_str());
        // An empty set rather than null, so after a failure every entry lookup simply finds
        // nothing.
        set_ = std::make_shared<EffectSetDesc>();
        return false;
    }
    set_ = std::move(set);
    return true;
}

// Completes the load once the reads are done, building the set a single time. 0 means either still
// loading or failed; failed_ tells them apart.
int32_t EffectResource::Poll() {
    if (loading_) {
        if (files_ && files_->Busy()) return 0;
        loading_ = false;
        if (Build()) ready_ = true;
        else failed_ = true;
        if (set_) set_->PrepareSlots();
    }
    return ready_ ? 1 : 0;
}

void EffectResource::Release() {
    FreeFiles();
    set_.reset();
    ready_ = loading_ = failed_ = false;
}

// Supplies a finished set directly, without files: the resource is ready at once and needs no
// Poll.
void EffectResource::Bind(std::shared_ptr<const EffectSetDesc> set) {
    FreeFiles();
    set_ = std::move(set);
    if (set_) set_->PrepareSlots();
    loading_ = failed_ = false;
    ready_ = true;
}

const EffectEntry* EffectResource::GetEntry(int32_t n) const {
    if (!set_ || n < 0 || n >= GetEntryCount()) return nullptr;
    return &set_->entries[size_t(n)];
}

// A bad entry or part number still yields an instance, only without a definition, and its getters
// then return their empty values. Null means memory ran out.
EffectSpriteInstance* EffectResource::CreateSpriteInstance(int32_t entry, int32_t part, const EffectFactoryRef& f) const {
    const EffectEntry* e = GetEntry(entry);
    const EffectSpriteDef* def = e && part >= 0 && part < int32_t(e->sprites.size()) ? &e->sprites[size_t(part)] : nullptr;
    return new (std::nothrow) EffectSpriteInstance(set_, e, def, f);
}

EffectModelInstance* EffectResource::CreateModelInstance(int32_t entry, int32_t part, const EffectFactoryRef& f) const {
    const EffectEntry* e = GetEntry(entry);
    const EffectModelDef* def = e && part >= 0 && part < int32_t(e->models.size()) ? &e->models[size_t(part)] : nullptr;
    return new (std::nothrow) EffectModelInstance(set_, e, def, f, part);
}
