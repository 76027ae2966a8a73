/*
 * Loads a model from an NXB image, poses it and draws it. An image arrives either through Load,
 * RequestLoad and BuildLoaded, in that order, or directly through CreateFromNxb; both end in
 * BuildFromNxb, and a failed build is released to an empty model. UpdatePose then turns the
 * placement fields into the world matrix, skeleton and cloth state that Draw reads. The meshes
 * hold pointers to this object's world, kinetic_ and materials_, so the object must stay at its
 * address while they live.
 */
#include "engine/NextModel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/NextBytes.h"
#include "engine/NextCloth.h"
#include "engine/NextGraphic.h"
#include "engine/NextMeshEffect.h"
#include "engine/NextModelChunks.h"
#include "engine/NextLight.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"

namespace {

constexpr uint32_t kTagNxb = NextTag("NXB ");
constexpr uint32_t kTagMatr = NextTag("MATR");
constexpr uint32_t kTagMesh = NextTag("MESH");
constexpr uint32_t kTagDds = NextTag("_DDS");
constexpr uint32_t kTagUvan = NextTag("UVAN");
constexpr uint32_t kTagForm = NextTag("FORM");
constexpr uint32_t kTagKntc = NextTag("KNTC");
constexpr uint32_t kTagMdld = NextTag("MDLD");
constexpr uint32_t kTagName = NextTag("NAME");

constexpr size_t kFormHeaderSize = 12;

// Scales this close to 1 are treated as 1, which lets ComposeWorld leave out the scaling product.
bool IsUnit(float s) { return s >= 1.0f - 0.00001f && s <= 1.0f + 0.00001f; }

template <typename T>
bool SamePlacementBits(const T& a, const T& b) {
    // Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ, while a NaN equals
    // itself. A needless difference only costs a recomputation.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Copies text of at most size - 1 bytes, stopping at a NUL.
void CopyText(char* dst, size_t size, const char* src, size_t length) {
    size_t n = 0;
    while (n + 1 < size && n < length && src[n] != '\0') {
        dst[n] = src[n];
        ++n;
    }
    // Zeroing the whole tail both terminates the text and wipes a longer earlier name. With a size
    // of 64, at most 63 bytes are text.
    std::memset(dst + n, 0, size - n);
}

// The textures a build made; the loader's references go whatever the outcome.
struct TextureList {
    std::vector<INextTex*> textures;
    ~TextureList() {
        for (INextTex* t : textures)
            if (t) t->Release();
    }
};

struct MeshEntry {
    int32_t display = 0;
    m3d::Vec3 offset;
    int32_t materialCount = 0;
    int32_t firstMaterial = 0;
};

}  // namespace

CNextAffModelManager::CNextAffModelManager() : CNextScene(0) { ResetFields(); }

CNextAffModelManager::~CNextAffModelManager() { Release(); }

// Sets the cloth pointer to null without deleting it, so Release frees the cloth before calling
// this. The skeleton is initialised only when it holds no data.
void CNextAffModelManager::ResetFields() {
    world = m3d::Mat4{};
    position = {};
    pitch = yaw = roll = 0.0f;
    scale = {1, 1, 1};
    meshes_.reset();
    meshPtrs_.reset();
    materials_.reset();
    meshCount_ = 0;
    if (!kinetic_.GetData()) kinetic_.Init();
    zEnable = zWrite = 1;
    cullMode = 0;
    state_ = kEmpty;
    cloth_ = nullptr;
    uvAnimation = 1;
    land_ = 0;
    std::memset(name_, 0, sizeof name_);
}

// Only records the name and the prefix; nothing is read until RequestLoad. The kBinary state is
// what lets the next two steps run.
int CNextAffModelManager::Load(const char* fileName, int32_t, int32_t prefixNumber) {
    if (!fileName) return -1;
    prefix = prefixNumber;
    CopyText(fileName_, sizeof fileName_, fileName, std::strlen(fileName));
    state_ = kBinary;
    return 0;
}

int CNextAffModelManager::RequestLoad(CNextGraphic*) {
    if (state_ != kBinary) return -1;
    FreeLoadBuffer();
    // The read fills load_ later, so this object has to outlive the request; Release waits for it.
    // A request number of 0 means the read wasn't started.
    request_ = NextFile::RequestRead(fileName_, &load_);
    return request_ != 0 ? 0 : -1;
}

int CNextAffModelManager::BuildLoaded(CNextGraphic* graphic) {
    if (state_ != kBinary) return -1;
    // A missing or empty buffer counts as a failed build. Failure ends in the kEmpty state, so
    // Load has to be called again before another request.
    int r = load_.data && load_.size > 0 ? BuildFromNxb(graphic, load_.data, static_cast<size_t>(load_.size)) : -1;
    if (r != 0) Release();
    RecomputeLand();
    FreeLoadBuffer();
    return r;
}

int CNextAffModelManager::CreateFromNxb(CNextGraphic* graphic, int32_t prefixNumber, const uint8_t* image,
                                        size_t size) {
    // Set before the build, because the prefix is passed on to the materials there. The state is
    // set only after success, as Release puts it back to kEmpty.
    prefix = prefixNumber;
    if (BuildFromNxb(graphic, image, size) != 0) {
        Release();
        return -1;
    }
    state_ = kBinary;
    RecomputeLand();
    return 0;
}

// Reads the image in file order, then resolves the numbers that materials and meshes use to refer
// to each other. A return of -1 can leave the model half filled, so both callers release it.
int CNextAffModelManager::BuildFromNxb(CNextGraphic* graphic, const uint8_t* image, size_t size) {
    using NextBytes::ReadF32;
    using NextBytes::ReadU32;
    // A build replaces whatever the model held.
    meshes_.reset();
    meshPtrs_.reset();
    materials_.reset();
    meshCount_ = 0;
    delete cloth_;
    cloth_ = nullptr;
    kinetic_.Release();
    kinetic_.Init();

    // The size is tested before the tag is read, and it also keeps the subtraction in the next
    // checks from wrapping below zero.
    if (!image || size < kHeaderSize || ReadU32(image) != kTagNxb) return -1;
    const uint32_t n = ReadU32(image + 8), m = ReadU32(image + 12), t = ReadU32(image + 16);
    // Dividing the size instead of multiplying the count avoids overflow with huge counts and
    // keeps the allocations below in proportion to the image. The last test keeps n within the
    // signed meshCount_.
    if (n == 0 || n > (size - kHeaderSize) / kMeshEntrySize || n > 0x7FFFFFFF) return -1;
    if (t > size / 8 || m > size / NextMaterialRecord::kSize) return -1;

    std::vector<MeshEntry> entries(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = image + kHeaderSize + i * kMeshEntrySize;
        MeshEntry& me = entries[i];
        me.display = static_cast<int32_t>(ReadU32(e));
        me.offset = {ReadF32(e + 4), ReadF32(e + 8), ReadF32(e + 12)};
        // Bytes 16 to 39 of the entry are not read.
        me.materialCount = static_cast<int32_t>(ReadU32(e + 40));
        me.firstMaterial = static_cast<int32_t>(ReadU32(e + 44));
        if (me.materialCount < 0) return -1;
        // The sum is taken in 64 bits so that it can't overflow. With m = 5, first 3 and count 2
        // pass because the end is 5, while count 3 fails. The first index is ignored when the
        // count is 0.
        if (me.materialCount > 0 &&
            (me.firstMaterial < 0 || int64_t{me.firstMaterial} + me.materialCount > int64_t{m}))
            return -1;
    }

    meshes_.reset(new (std::nothrow) CNextAffMesh[n]);
    meshPtrs_.reset(new (std::nothrow) CNextAffMesh*[n]);
    materials_.reset(new (std::nothrow) CNextAffMaterialManager[n]);
    if (!meshes_ || !meshPtrs_ || !materials_) return -1;
    // Set only once the three arrays exist, since the loops over meshCount_ use them without a
    // null test.
    meshCount_ = static_cast<int32_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        meshPtrs_[i] = &meshes_[i];
        meshes_[i].offset = entries[i].offset;
        meshes_[i].display = meshes_[i].defaultDisplay = entries[i].display;
    }

    // The chunks must follow in a fixed order: one MATR, n MESH, t _DDS and one UVAN.
    NextChunkCursor cur(image + kHeaderSize + size_t{n} * kMeshEntrySize,
                        size - kHeaderSize - size_t{n} * kMeshEntrySize);
    NextChunk c;
    // The chunk may hold more than m records; the surplus is ignored.
    if (!cur.Next(&c) || c.tag != kTagMatr || c.size / NextMaterialRecord::kSize < m) return -1;
    // Kept aside because c is overwritten by the next chunk; the records are read only after the
    // textures and frames are known.
    const uint8_t* records = c.data;
    for (uint32_t i = 0; i < n; ++i)
        if (!cur.Next(&c) || c.tag != kTagMesh || ReadForm(graphic, static_cast<int32_t>(i), c.data, c.size) != 0)
            return -1;
    TextureList made;
    INextTexManager* texManager = graphic ? graphic->TexManager() : nullptr;
    for (uint32_t i = 0; i < t; ++i) {
        if (!cur.Next(&c) || c.tag != kTagDds) return -1;
        // A null texture still takes its slot, so texture number i in a record keeps meaning the
        // i-th _DDS chunk.
        made.textures.push_back(texManager ? texManager->LoadFromMemory(c.data, c.size, nullptr, false) : nullptr);
    }
    if (!cur.Next(&c) || c.tag != kTagUvan) return -1;
    // Trailing bytes that don't fill a whole frame are dropped.
    std::vector<NextUVFrame> frames(c.size / kUVFrameSize);
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint8_t* f = c.data + i * kUVFrameSize;
        frames[i] = {static_cast<int32_t>(ReadU32(f)), ReadF32(f + 4), ReadF32(f + 8), ReadF32(f + 12),
                     ReadF32(f + 16)};
    }

    std::vector<NextMaterialBinding> bindings(m);
    for (uint32_t j = 0; j < m; ++j) {
        NextMaterialBinding& b = bindings[j];
        b.record = NextMaterialRecord::Read(records + j * NextMaterialRecord::kSize);
        for (int s = 0; s < 4; ++s) {
            const int32_t ti = b.record.texture[s];
            // Compared in 64 bits because t is unsigned: in 32 bits, -1 would turn into 4294967295
            // and be refused, whereas a negative number here means no texture.
            if (ti >= static_cast<int64_t>(t)) return -1;
            b.textures[s] = ti >= 0 ? made.textures[static_cast<size_t>(ti)] : nullptr;
        }
        if (b.record.firstFrame >= 0) {
            // A negative frame count is taken as 0. With 10 frames, first 8 and count 2 end at 10
            // and pass, while count 3 is refused.
            const int64_t last = int64_t{b.record.firstFrame} + std::max(0, b.record.frameCount);
            if (last > static_cast<int64_t>(frames.size())) return -1;
            // This points into a vector local to the build, so it is good only until the build
            // returns.
            b.frames = frames.empty() ? nullptr : frames.data() + b.record.firstFrame;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        const MeshEntry& e = entries[i];
        const NextMaterialBinding* first = e.materialCount > 0 ? bindings.data() + e.firstMaterial : nullptr;
        if (materials_[i].ReadRecords(first, e.materialCount, prefix) != 0) return -1;
    }
    // Waits until the forms have been read, since the skeleton and the meshes checked against it
    // can come from different forms. It must pass before the pose and draw code relies on those
    // indices.
    if (!CheckSkinning()) return -1;

    kinetic_.BuildHierarchy();
    for (uint32_t i = 0; i < n; ++i) {
        meshes_[i].materials = &materials_[i];
        meshes_[i].kinetic = &kinetic_;
        meshes_[i].world = &world;
    }
    cloth_ = CNextClothSim::Create();
    // Gives the new model a valid pose at frame 0. Since uvAnimation starts at 1, this normally
    // advances the UV animation by one step too.
    UpdatePose(nullptr, 0.0f, nullptr, 0, true, nullptr);
    return 0;
}

// Fills mesh i from one MESH chunk. A skeleton found in it goes to the model and not to the mesh;
// chunks with other tags are passed over.
int CNextAffModelManager::ReadForm(CNextGraphic* graphic, int32_t i, const uint8_t* form, size_t size) {
    if (size < kFormHeaderSize || NextBytes::ReadU32(form) != kTagForm) return -1;
    CNextAffMesh& mesh = meshes_[i];
    NextChunkCursor cur(form + kFormHeaderSize, size - kFormHeaderSize);
    NextChunk c;
    while (cur.Next(&c)) {
        if (c.tag == kTagKntc) {
            if (kinetic_.LoadSkeleton(c.whole, c.wholeSize) != 0) return -1;
        } else if (c.tag == kTagMdld) {
            if (mesh.ReadMdld(graphic, c.whole, c.wholeSize) != 0) return -1;
        } else if (c.tag == kTagName) {
            CopyText(mesh.name, sizeof mesh.name, reinterpret_cast<const char*>(c.data), c.size);
        }
    }
    // The loop stops both at a proper end and at a damaged chunk; this tells them apart.
    if (cur.Failed()) return -1;
    if (i == 0) {
        // The first mesh names the model, up to the first underscore: "hero_body" gives "hero".
        // The cut is made in the mesh's own name as well.
        char* cut = std::strchr(mesh.name, '_');
        if (cut) *cut = '\0';
        CopyText(name_, sizeof name_, mesh.name, sizeof mesh.name);
    }
    return 0;
}

// A skinned model draws every mesh through the skeleton: each needs an
// influence count the effect has, a palette run of the skeleton, and blend
// indices inside that run.
bool CNextAffModelManager::CheckSkinning() const {
    const CNextKineticData* d = kinetic_.GetData();
    // Without bones the meshes draw with their world matrix, so influence counts and palette runs
    // don't matter.
    if (!d || d->GetBoneCount() == 0) return true;
    for (int32_t i = 0; i < meshCount_; ++i) {
        const CNextAffMeshData* md = meshes_[i].data;
        if (!md) continue;
        const NextMeshBounds& b = md->bounds;
        if (b.influences < kNextMeshMinInfluences || b.influences > kNextMeshMaxInfluences) return false;
        const int32_t k = b.palette;
        // The palette is a list of run boundaries, so run k needs entry k + 1 as its end. With
        // boundaries 0, 40, 75, run 1 covers bones 40 to 74.
        if (k < 0 || k >= d->GetPaletteCount() || k + 1 >= CNextKineticData::kPaletteEntries) return false;
        const int32_t first = d->GetPalette()[k], end = d->GetPalette()[k + 1];
        if (first < 0 || end <= first || static_cast<uint32_t>(end) > d->GetBoneCount() ||
            end - first > CNextKineticData::kMaxPaletteBones)
            return false;
        for (const CNextAffPrimitive* p : md->primitives)
            for (uint32_t comp = 0; comp < b.influences; ++comp)
                if (p->MaxBlendIndex()[comp] >= end - first) return false;
    }
    return true;
}

// Copies this model into the target, the opposite of what the name suggests. Success is 1, not 0.
// The target is emptied first and then marked kCopy, which makes RequestLoad and BuildLoaded
// refuse it. It gets no cloth, and its placement stays at the defaults.
int CNextAffModelManager::CopyFrom(CNextAffModelManager* target) {
    if (!target || target == this) return -1;
    target->Release();
    target->state_ = kCopy;
    target->prefix = prefix;
    target->meshCount_ = 0;
    std::memcpy(target->name_, name_, sizeof name_);
    target->cullMode = cullMode;
    target->zEnable = zEnable;
    target->zWrite = zWrite;
    if (kinetic_.GetData() && target->kinetic_.CloneFrom(kinetic_) != 1) {
        target->Release();
        return -1;
    }
    const size_t n = static_cast<size_t>(meshCount_);
    if (n > 0) {
        target->meshes_.reset(new (std::nothrow) CNextAffMesh[n]);
        target->meshPtrs_.reset(new (std::nothrow) CNextAffMesh*[n]);
        target->materials_.reset(new (std::nothrow) CNextAffMaterialManager[n]);
        if (!target->meshes_ || !target->meshPtrs_ || !target->materials_) {
            target->Release();
            return -1;
        }
    }
    target->meshCount_ = meshCount_;
    for (size_t i = 0; i < n; ++i) {
        if (materials_[i].CloneInto(target->materials_[i]) != 0) {
            target->Release();
            return -1;
        }
        meshes_[i].CloneInto(target->meshes_[i]);
        CNextAffMesh& mesh = target->meshes_[i];
        // Ties the copied mesh to the target's own materials, skeleton and world matrix, so that
        // the two models can be posed independently.
        mesh.materials = &target->materials_[i];
        mesh.kinetic = &target->kinetic_;
        mesh.world = &target->world;
        target->meshPtrs_[i] = &mesh;
    }
    // UV stepping is off for this first pose, so the copied materials don't run one step ahead of
    // the source.
    target->uvAnimation = 0;
    target->UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
    target->uvAnimation = uvAnimation;
    target->land_ = land_;
    return 1;
}

void CNextAffModelManager::ComposeWorld(const m3d::Mat4* post, const m3d::Mat4* pre, const m3d::Mat4* parent) {
    const bool plain = !post && !pre && !parent;
    // An unchanged placement skips the work. The world matrix is compared too, so that a direct
    // write to it since the last call forces a fresh composition. A call with extra matrices is
    // neither skipped nor remembered.
    if (plain && composedValid_ && SamePlacementBits(composed_.position, position) && SamePlacementBits(composed_.pitch, pitch) &&
        SamePlacementBits(composed_.yaw, yaw) && SamePlacementBits(composed_.roll, roll) && SamePlacementBits(composed_.scale, scale) &&
        SamePlacementBits(composed_.world, world))
        return;
    world = m3d::RotationYawPitchRoll(yaw, pitch, roll);
    if (!IsUnit(scale.x) || !IsUnit(scale.y) || !IsUnit(scale.z)) world = m3d::Scaling(scale.x, scale.y, scale.z) * world;
    // Vectors are rows, so the left factor acts first: scale, rotation, then parent. The position
    // is added afterwards and isn't turned or scaled by the parent. A parent translation of (10,
    // 0, 0) and a position of (1, 2, 3) give (11, 2, 3).
    if (parent) world = world * *parent;
    world.m[3][0] += position.x;
    world.m[3][1] += position.y;
    world.m[3][2] += position.z;
    world.m[3][3] = 1.0f;
    if (post) world = world * *post;
    // Standing on the left, this acts on model space before the scale and rotation, while the post
    // matrix acts on the finished placement.
    if (pre) world = *pre * world;
    composedValid_ = plain;
    if (plain) composed_ = {position, pitch, yaw, roll, scale, world};
}

void CNextAffModelManager::UpdatePose(const m3d::Mat4* post, float frame, const m3d::Mat4* pre, int32_t,
                                      bool savePositions, const m3d::Mat4* parent) {
    // The order matters: the skeleton is animated with the new world matrix, the cloth then
    // changes the bone matrices in place, and the skin matrices come last so that they include the
    // cloth's result.
    ComposeWorld(post, pre, parent);
    if (uvAnimation) StepUV();
    kinetic_.Animate(frame, world, savePositions);
    const uint32_t bones = kinetic_.GetBoneCount();
    if (cloth_ && bones > 0 && cloth_->GetNodeCount() > 0) {
        // The skeleton's world matrices and transforms are one array each.
        // The bones the cloth leaves alone stay to be worked out when read.
        if (!cloth_->PrepareBones(kinetic_)) {
            // The return values are dropped; the calls are made so that both arrays are worked out
            // before Step receives them in place.
            kinetic_.GetWorldMatrices();
            kinetic_.GetCurrentTransforms();
        }
        cloth_->Step(kinetic_.WorldMatricesInPlace(), kinetic_.GetInvLocalBind(0), kinetic_.TransformsInPlace(), bones);
    }
    kinetic_.UpdateSkinMatrices();
}

void CNextAffModelManager::StepUV() {
    // One step per pose update, whatever the frame value, so posing a model twice in a frame moves
    // its textures twice.
    for (int32_t i = 0; i < meshCount_; ++i) materials_[i].StepUV();
}

int32_t CNextAffModelManager::SetClipFlags(int32_t flag) {
    for (int32_t i = 0; i < meshCount_; ++i) meshPtrs_[i]->culling = flag;
    return meshCount_;
}

void CNextAffModelManager::AddToScene(CNextScene* head, uint32_t priority) {
    // A model without meshes is neither inserted nor enabled.
    if (!head || meshCount_ <= 0) return;
    head->InsertByPriority(this, priority);
    SetEnabled(true);
}

void CNextAffModelManager::WriteCameraAndLights(CNextGraphic* graphic, NextShader* fx) {
    const CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    // Without a current view nothing is written, and the effect keeps its earlier camera and
    // lights.
    if (!fx || !view) return;
    // The eye is the fourth row of the inverse view matrix.
    const m3d::Mat4 inv = m3d::Inverse(view->view);
    const float eye[4] = {inv.m[3][0], inv.m[3][1], inv.m[3][2], 1.0f};
    fx->SetFloatArray(SEMID_CAMERA_EYEPOS, eye, 4);
    fx->SetMatrix(SEMID_MAT_VIEW, view->view);
    fx->SetMatrix(SEMID_MAT_VIEWPROJECTION, view->viewProjection);
    if (const CNextLightManager* lights = graphic->LightManager()) {
        fx->SetFloatArray(SEMID_LIGHT_POS, lights->Positions(), 9);
        fx->SetFloatArray(SEMID_LIGHT_DIR, lights->Directions(), 9);
        fx->SetFloatArray(SEMID_LIGHT_DIFFUSE, lights->Diffuse(), 12);
        fx->SetFloatArray(SEMID_LIGHT_AMBIENT, lights->Ambient(), 4);
    }
}

void CNextAffModelManager::SetRenderStates(CNextGraphic* graphic, NextShader* fx) {
    if (gfx::Device* d = graphic ? graphic->Device() : nullptr) {
        d->SetRenderState(gfx::RS::ZEnable, static_cast<uint32_t>(zEnable));
        d->SetRenderState(gfx::RS::ZWriteEnable, static_cast<uint32_t>(zWrite));
        d->SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(NextRender::CullModeOf(cullMode)));
    }
    const CNextKineticData* data = kinetic_.GetData();
    // Preloads run 0 for skinned models. UploadPalette remembers the last run written, so meshes
    // using run 0 needn't write it again.
    if (data && data->GetPaletteCount() > 0) CNextAffMesh::UploadPalette(&kinetic_, 0, fx);
    WriteCameraAndLights(graphic, fx);
}

void CNextAffModelManager::ResetRenderStates(CNextGraphic* graphic) {
    // Forgetting the last run forces an upload at the next draw; another model may have
    // overwritten the shared effect's palette by then.
    kinetic_.lastPalette = nullptr;
    if (gfx::Device* d = graphic ? graphic->Device() : nullptr) {
        // These are fixed values, not the states that were in force before the draw.
        d->SetRenderState(gfx::RS::ZEnable, 1);
        d->SetRenderState(gfx::RS::ZWriteEnable, 1);
        d->SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None));
    }
}

void CNextAffModelManager::Draw(CNextGraphic* graphic) {
    NextShader* fx = CNextAffMesh::SharedEffect();
    if (!fx || meshCount_ <= 0 || !graphic) return;
    SetRenderStates(graphic, fx);
    // View 2 supplies the light's matrix, which the vertex programs use for the shadow lookup
    // position.
    if (NextViewSet* views = graphic->Views()) fx->SetMatrix(SEMID_MAT_LIGHTVIEWPROJECTION, views->views[2].viewProjection);
    INextTex* shadow = graphic->ShadowMap().texture;
    fx->SetTexture(SEMID_TEX_STAGE5, shadow ? shadow->GetTexture() : nullptr);
    for (int32_t i = 0; i < meshCount_; ++i) meshPtrs_[i]->Draw(graphic, fx, 0);
    ResetRenderStates(graphic);
}

void CNextAffModelManager::Update(CNextGraphic* graphic) {
    const CNextKineticData* d = kinetic_.GetData();
    // Only models without a palette take the land pass; skinned ones skip it even when a mesh is
    // marked as land.
    if ((!d || d->GetPaletteCount() <= 0) && land_) LandPass(graphic);
}

void CNextAffModelManager::LandPass(CNextGraphic* graphic) {
    NextViewSet* views = graphic ? graphic->Views() : nullptr;
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    if (!views || !d) return;
    d->SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(NextRender::CullModeOf(cullMode)));
    const int remembered = views->current;
    // DrawDepth works with the current view, so view 0 is made current for both targets and the
    // old index is put back at the end.
    views->current = 0;
    CNextView& view0 = views->views[0];
    NextRenderTarget& full = graphic->FullTarget();
    if (graphic->TargetStack().Begin(graphic, &full.color, &full.depth, &view0)) {
        for (int32_t i = 0; i < meshCount_; ++i)
            if (meshPtrs_[i]->land) meshPtrs_[i]->DrawDepth(graphic);
        graphic->TargetStack().End(graphic);
    }
    NextRenderTarget& quarter = graphic->QuarterTarget();
    if (graphic->TargetStack().Begin(graphic, &quarter.color, &quarter.depth, nullptr)) {
        gfx::Viewport vp{0, 0, static_cast<int32_t>(quarter.width), static_cast<int32_t>(quarter.height), 0.0f, 1.0f};
        // This target is begun without a view, so its full-size viewport is pushed onto view 0 by
        // hand. The pop depends on the push having worked, which keeps the viewport stack
        // balanced.
        const bool pushed = view0.PushViewport(vp);
        if (pushed) view0.SetViewport(graphic);
        for (int32_t i = 0; i < meshCount_; ++i)
            if (meshPtrs_[i]->land) meshPtrs_[i]->DrawDepth(graphic);
        graphic->TargetStack().End(graphic);
        if (pushed) view0.PopViewport();
    }
    // The remembered index is capped at the last view when it is restored.
    views->current = std::min(remembered, NextViewSet::kCount - 1);
}

void CNextAffModelManager::RecomputeLand() {
    // Caches whether a mesh is marked as land, so Update needn't search; run it again after
    // changing a mesh's mark.
    land_ = 0;
    for (int32_t i = 0; i < meshCount_; ++i)
        if (meshPtrs_[i]->land) land_ = 1;
}

void CNextAffModelManager::FreeLoadBuffer() {
    NextBuffer::Free(&load_);
    // Clearing the record lets this be called repeatedly, as Release and BuildLoaded do after a
    // failed build.
    load_ = NextBuffer{};
}

void CNextAffModelManager::Release() {
    // A read still in flight writes into the load record: let it land first.
    if (request_ && NextFile::IsRequestBusy(request_)) NextFile::WaitIdle();
    request_ = 0;
    // The meshes go before the materials and the skeleton, because they hold pointers to both.
    meshes_.reset();
    meshPtrs_.reset();
    materials_.reset();
    meshCount_ = 0;
    delete cloth_;
    cloth_ = nullptr;
    FreeLoadBuffer();
    kinetic_.Release();
    kinetic_.Init();
    ResetFields();
}
