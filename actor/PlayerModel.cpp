/*
 * Keeps what is needed to draw the fighters: a ring of past poses for after-images, a temporary
 * raise in draw priority, blink and flash counters, and the order in which the two players are
 * drawn. Binding a model sizes the ring, recording a pose advances it, and starting an after-image
 * fills it so that the copies can look back at once. The skeletal model and its resource record
 * are only borrowed, while the manager owns the draw models and deletes them on release.
 */
#include "actor/PlayerModel.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "actor/PlayerResource.h"
#include "engine/NextModel.h"

namespace {
constexpr size_t kMatrixFloats = 16;
constexpr int32_t kSpectrumCount = 16;
constexpr int32_t kSpectrumCapacity = 4;

void SetColour(float dst[4], float r, float g, float b, float a) {
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = a;
}
}  // namespace

void ColorScale::Reset() {
    SetColour(colourA, 0.0f, 0.0f, 0.0f, 1.0f);
    SetColour(colourB, 0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        scale[i] = 1.0f;
        offset[i] = 0.0f;
    }
}

// --- PlayerModel -------------------------------------------------------------

void PlayerModel::AlignedFree::operator()(float* p) const { std::free(p); }

PlayerModel::PlayerModel() : CNextScene(0) {}

PlayerModel::~PlayerModel() = default;

// Binding drops the old ring, so pointers from AfterImageEntry do not survive this call. With a
// null model, a size of 0 or less, or no memory, ringSize stays 0, and recording and lookup then
// do nothing.
void PlayerModel::SetModel(CNextAffModelManager* m, int32_t size) {
    model = m;
    ring.clear();
    ringBuffer_.reset();
    ringSize = ringWrite = ringFilled = 0;
    boneCount_ = m ? static_cast<int32_t>(m->Kinetic().GetBoneCount()) : 0;
    poseScratch_.assign(static_cast<size_t>(boneCount_) * kMatrixFloats, 0.0f);
    if (!m || size <= 0) return;
    const size_t mats = static_cast<size_t>(size) * static_cast<size_t>(boneCount_);
    if (mats > 0) {
        // One matrix is 64 bytes, so the size is a multiple of the alignment.
        void* p = std::aligned_alloc(16, mats * kMatrixFloats * sizeof(float));
        if (!p) return;
        std::memset(p, 0, mats * kMatrixFloats * sizeof(float));
        ringBuffer_.reset(static_cast<float*>(p));
    }
    ringSize = size;
    ring.resize(static_cast<size_t>(size));
    // All entries share one block. With 20 bones an entry takes 20 x 16 = 320 floats, so entry 3
    // starts at float 960. A model without bones gets null matrices, but its entries still keep
    // the state and palette words.
    for (int32_t i = 0; i < size; ++i)
        ring[static_cast<size_t>(i)].matrices =
            ringBuffer_ ? ringBuffer_.get() + static_cast<size_t>(i) * boneCount_ * kMatrixFloats : nullptr;
    const size_t meshes = static_cast<size_t>(m->MeshCount());
    for (auto* v : {&meshDisplay, &meshDisplayDefault, &meshPass, &meshPassDefault, &meshPointSample, &meshOption})
        v->assign(meshes, 0);
}

void PlayerModel::BindRecord(const PlayerModelRecord* r) { record = r; }

void PlayerModel::CopyPose(float* dst) const {
    if (!dst || !model) return;
    const CNextKinetic& k = model->Kinetic();
    const m3d::Mat4* all = k.GetWorldMatrices();
    // The block copy needs at least boneCount_ matrices at the source, the size dst was laid out
    // for. Otherwise bones are copied one by one, and a bone without a matrix leaves its place in
    // dst unchanged.
    if (all && k.GetBoneCount() >= static_cast<uint32_t>(boneCount_)) {
        std::memcpy(dst, all->Data(), static_cast<size_t>(boneCount_) * kMatrixFloats * sizeof(float));
        return;
    }
    for (int32_t b = 0; b < boneCount_; ++b) {
        const m3d::Mat4* w = k.GetWorldMatrix(static_cast<uint32_t>(b));
        if (w) std::memcpy(dst + static_cast<size_t>(b) * kMatrixFloats, w->Data(), kMatrixFloats * sizeof(float));
    }
}

void PlayerModel::RecordPose() {
    if (ringSize <= 0) return;
    RingEntry& e = ring[static_cast<size_t>(ringWrite)];
    // Only copies showing read the ring, and starting them fills every
    // entry: without them the pose is not copied.
    if (afterCount > 0) CopyPose(e.matrices);
    e.stateWord = stateWord;
    e.paletteWord = paletteOn;
    // ringWrite names the slot to be written next, which is also the oldest entry once the ring is
    // full. In a ring of 8 it goes from 7 back to 0, while ringFilled stops at 8.
    ringWrite = (ringWrite + 1) % ringSize;
    if (ringFilled < ringSize) ++ringFilled;
}

void PlayerModel::StartAfterImage(int32_t count, int32_t spacing, int32_t colour, float param) {
    // Scripts give these values; the ring decides how many copies fit.
    afterCount = AfterImage::ClampCount(count, ringSize);
    afterSpacing = AfterImage::ClampSpacing(spacing, afterCount, ringSize);
    afterColour = colour;
    afterParam = param;
    if (afterCount <= 0) return;
    // Poses are not copied while no copies show, so the ring may hold old ones. Filling every
    // entry with the present pose makes the copies start on the model and trail out as new poses
    // are recorded.
    for (RingEntry& e : ring) {
        CopyPose(e.matrices);
        e.stateWord = stateWord;
        e.paletteWord = paletteOn;
    }
}

// Expects a ring and at least one copy; AfterImageEntry tests both before it calls.
int32_t PlayerModel::AfterImageIndex(int32_t k) const {
    return AfterImage::RingIndex(ringWrite, k, afterCount, afterSpacing, ringSize);
}

const PlayerModel::RingEntry* PlayerModel::AfterImageEntry(int32_t k) const {
    if (ringSize <= 0 || afterCount <= 0) return nullptr;
    return &ring[static_cast<size_t>(AfterImageIndex(k))];
}

void PlayerModel::BringToFront() {
    // Saved only the first time, so a second call while the model is raised cannot replace the
    // original priority with the raised one.
    if (!prioritySaved) {
        savedPriority = GetPriority();
        prioritySaved = 1;
    }
    frontHold = 1;
    RequestResort(GetPriority() + kFrontRaise);
}

void PlayerModel::RestorePriority() {
    frontHold = 0;
    if (prioritySaved && savedPriority != GetPriority()) RequestResort(savedPriority);
}

// blinkTime counts up while blinkFrames counts down, and both end at 0 together. From blinkFrames
// 2, the first call leaves 1 frame and time 1, and the second clears both.
void PlayerModel::StepColourCounters() {
    if (blinkFrames > 0) {
        --blinkFrames;
        ++blinkTime;
    }
    if (blinkFrames <= 0) {
        blinkFrames = 0;
        blinkTime = 0;
    }
    if (flashFrames > 0) --flashFrames;
    if (flashFrames < 0) flashFrames = 0;
}

// flashLength keeps the starting length while flashFrames runs down. Zero or negative frames end a
// running flash, and a null colour keeps the previous one.
void PlayerModel::StartFlash(int32_t frames, const float colour[4]) {
    flashFrames = frames > 0 ? frames : 0;
    flashLength = flashFrames;
    if (colour) std::memcpy(flashColour, colour, sizeof flashColour);
}

// --- PlayerModelManager -------------------------------------------------------

PlayerModelManager::PlayerModelManager() : CNextScene(0) {}

PlayerModelManager::~PlayerModelManager() { Release(); }

void PlayerModelManager::Detach() { CNextScene::Detach(); }

// Takes ownership of the two draw models; the skeletal model stays with the resource. Either may
// be null, and without a resource the draw model is bound to no skeleton and no record.
void PlayerModelManager::SetPlayerModels(int player, PlayerModel* fighter, PlayerModel* companion,
                                         PlayerResource* resource) {
    if (player < 0 || player >= kPlayers) return;
    PlayerModel* models[2] = {fighter, companion};
    for (int i = 0; i < 2; ++i) {
        PlayerModel* m = models[i];
        playerModels[player][i] = m;
        if (!m) continue;
        PlayerModelRecord* r = resource ? &resource->models[i] : nullptr;
        CNextAffModelManager* aff = r ? r->model.get() : nullptr;
        m->SetModel(aff, PlayerModel::kDefaultRingSize);
        m->BindRecord(r);
        if (aff) aff->SetEnabled(true);
    }
    spectrums[player].Create(nullptr, kSpectrumCount, kSpectrumCapacity);
    ready[player] = 1;
}

// Pointers are nulled after deletion, so the destructor may run this again after an explicit
// release. In PlayerManagerTask the resources are declared before this manager and therefore
// outlive it, so the borrowed skeletal models still exist here.
void PlayerModelManager::Release() {
    for (int p = 0; p < kPlayers; ++p) {
        for (PlayerModel*& m : playerModels[p]) {
            delete m;
            m = nullptr;
        }
        spectrums[p].Create(nullptr, 0, 0);
        ready[p] = 0;
    }
}

// Mode 0 gives order 0, 1 with layers 1, 0. Mode 1 gives order 1, 0 with layers 0, 1. Mode 2 keeps
// order 0, 1 but puts both players in layer 0. layers is indexed by player, not by place in the
// order.
void PlayerModelManager::DrawOrder(int order[kPlayers], int32_t layers[kPlayers]) const {
    const bool secondFirst = drawMode == 1;
    order[0] = secondFirst ? 1 : 0;
    order[1] = secondFirst ? 0 : 1;
    layers[0] = drawMode == 0 ? 1 : 0;
    layers[1] = drawMode == 1 ? 1 : 0;
}
