/*
 * Parses a skeleton chunk into bind data that several models can share, and keeps the animation
 * state that poses it for one model. BuildHierarchy has to follow LoadSkeleton before anything
 * moves; CloneFrom calls it itself. Animate only records the frame and marks poses and world
 * matrices as waiting, and the getters work them out on first read through EvaluatePose and
 * ComputeWorld. GetSkinMatrix picks up a new frame only after UpdateSkinMatrices. Const methods
 * fill these caches, so even a read changes state.
 */
#include "engine/NextBone.h"

#include "engine/NextBytes.h"

#include <cstring>
#include <new>
#include <utility>

using m3d::Mat4;
using m3d::Vec3;

namespace {

using NextBytes::ReadF32;
using NextBytes::ReadU32;

constexpr size_t kChunkHeader = 8;
// Bone count and palette count take 4 bytes each, then come 16 palette entries: 4 + 4 + 16 * 4 =
// 72.
constexpr uint32_t kKgblSize = 72;
constexpr uint32_t kBoneFixed = 72;  // matrix, parent, word; the name follows

}  // namespace

// ---- CNextKineticData ----

void CNextKineticData::Clear() {
    bones_.reset();
    motions_.clear();
    boneCount_ = bonesRead_ = 0;
    paletteCount_ = 0;
    std::memset(palette_, 0, sizeof palette_);
}

int CNextKineticData::ReadKntc(const uint8_t* chunk, size_t size) {
    if (!chunk || size < kChunkHeader || std::memcmp(chunk, "KNTC", 4) != 0) return -1;
    const uint32_t payload = ReadU32(chunk + 4);
    if (payload > size - kChunkHeader) return -1;
    // A wrong tag or length returns before this and keeps the old contents; from here on the old
    // bones and motions are gone, whatever the outcome.
    Clear();
    const uint8_t* p = chunk + kChunkHeader;
    uint32_t pos = 0;
    bool ok = true;
    while (ok && pos < payload) {
        if (payload - pos < kChunkHeader) {
            ok = false;
            break;
        }
        const uint8_t* sub = p + pos;
        const uint32_t subSize = ReadU32(sub + 4);
        // At least 8 bytes remain here, so the right side cannot wrap and pos never passes
        // payload. With payload 100 and pos 80, a subSize of 12 just fits and 13 fails.
        if (subSize > payload - pos - kChunkHeader) {
            ok = false;
            break;
        }
        if (std::memcmp(sub, "KGBL", 4) == 0)
            ok = ReadKgbl(sub + kChunkHeader, subSize, payload) == 0;
        else if (std::memcmp(sub, "BONE", 4) == 0)
            ok = ReadBone(sub + kChunkHeader, subSize) == 0;
        pos += kChunkHeader + subSize;
    }
    // A parent may be a bone that comes later in the chunk, so parents can be checked only once
    // the whole payload is read.
    if (!ok || !Validate()) {
        Clear();
        return -1;
    }
    return 0;
}

int CNextKineticData::ReadKgbl(const uint8_t* p, uint32_t size, uint32_t payloadSize) {
    if (bones_ || size < kKgblSize) return -1;
    const uint32_t count = ReadU32(p);
    // Every bone needs room for a sub-chunk header at least; a larger count
    // can only be a broken file, and must not size an allocation.
    if (count > payloadSize / kChunkHeader) return -1;
    // A count of 0 still allocates one element, so that bones_ is set and a second "KGBL" is
    // refused.
    bones_.reset(new (std::nothrow) CNextBoneData[count ? count : 1]);
    if (!bones_) return -1;
    boneCount_ = count;
    paletteCount_ = static_cast<int32_t>(ReadU32(p + 4));
    for (int32_t k = 0; k < kPaletteEntries; ++k) palette_[k] = static_cast<int32_t>(ReadU32(p + 8 + 4 * k));
    return 0;
}

int CNextKineticData::ReadBone(const uint8_t* p, uint32_t size) {
    // A size of exactly 72 leaves no byte for the name, not even its NUL.
    if (!bones_ || bonesRead_ >= boneCount_ || size <= kBoneFixed) return -1;
    // The NUL must lie inside the sub-chunk and within the 64 bytes of the name field, which
    // bounds the copy below too.
    const uint32_t nameRoom = size - kBoneFixed < 64 ? size - kBoneFixed : 64;
    const void* nul = std::memchr(p + kBoneFixed, 0, nameRoom);
    if (!nul) return -1;
    CNextBoneData& b = bones_[bonesRead_++];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) b.localBind.m[r][c] = ReadF32(p + 4 * (4 * r + c));
    b.parent = static_cast<int32_t>(ReadU32(p + 64));
    b.word = ReadU32(p + 68);
    std::memcpy(b.name, p + kBoneFixed, static_cast<const uint8_t*>(nul) - (p + kBoneFixed) + 1);
    return 0;
}

// The loops that climb from a bone to its parents rely on these checks to end and to stay inside
// bones_.
bool CNextKineticData::Validate() const {
    const int64_t n = boneCount_;
    for (uint32_t i = 0; i < boneCount_; ++i) {
        const int32_t parent = bones_[i].parent;
        if (parent < -1 || parent >= n || parent == static_cast<int32_t>(i)) return false;
    }
    // Cycles: walk up from each bone; 1 marks the walk in progress, 2 a bone
    // known to reach a root.
    std::vector<uint8_t> state(boneCount_, 0);
    std::vector<uint32_t> path;
    for (uint32_t i = 0; i < boneCount_; ++i) {
        path.clear();
        int32_t b = static_cast<int32_t>(i);
        // A bone already marked 2 ends the climb, so each bone is walked once. If 0 and 1 are each
        // other's parent, the climb from 0 marks both, returns to 0 and finds it marked 1.
        while (b >= 0 && state[b] == 0) {
            state[b] = 1;
            path.push_back(static_cast<uint32_t>(b));
            b = bones_[b].parent;
        }
        if (b >= 0 && state[b] == 1) return false;
        for (uint32_t k : path) state[k] = 2;
    }
    // Entries are boundaries, so a count of 2 uses three of them: {0, 40, 90} makes runs of 40 and
    // 50 bones. That is why the count must stay below 16. A count of 0 or less skips these checks.
    if (paletteCount_ > 0) {
        if (paletteCount_ >= kPaletteEntries) return false;
        for (int32_t k = 0; k <= paletteCount_; ++k)
            if (palette_[k] < 0 || palette_[k] > n) return false;
        for (int32_t k = 0; k < paletteCount_; ++k) {
            const int32_t run = palette_[k + 1] - palette_[k];
            if (run < 0 || run > kMaxPaletteBones) return false;
        }
    }
    return true;
}

int CNextKineticData::AddMotion(void* image, size_t size, bool copy) {
    if (!image) return -1;
    std::unique_ptr<NextMotion> m(new (std::nothrow) NextMotion);
    if (!m || m->Load(image, size, copy) != 0) return -1;
    motions_.push_back(std::move(m));
    return 0;
}

void CNextKineticData::Release() {
    // The count starts at 0 for a single holder and counts the further ones: after one AddShare,
    // the first call goes from 1 to 0 and returns, the second goes to -1 and deletes.
    if (--shareCount_ >= 0) return;
    Clear();
    delete this;
}

// ---- CNextKinetic ----

void CNextKinetic::Init() {
    loaded_ = 0;
    data_ = nullptr;
    bones_.reset();
    root_ = nullptr;
    order_.clear();
    motion_ = prevMotion_ = nullptr;
    motionIndex_ = prevMotionIndex_ = 0;
    lastFrame_ = 0.0f;
    matrices_.reset();
    transforms_.reset();
    current_ = previous_ = nullptr;
    saved_.reset();
    atRest_.reset();
    skinPending_ = false;
    worldPending_ = false;
    posesPending_ = false;
    worldStale_.reset();
    posePending_.reset();
    ordered_.reset();
    chain_.reset();
    orderPos_.reset();
    subtreeEnd_.reset();
    blendKind = kBlendNone;
    blendSpan = 1.0f;
    lastPalette = nullptr;
}

int CNextKinetic::CreateState() {
    const uint32_t n = data_->GetBoneCount();
    const size_t slots = n ? n : 1;
    bones_.reset(new (std::nothrow) CNextBone[slots]);
    // Four bands of n matrices: with 20 bones, bone 5 has its skinning matrix at 5, its world
    // matrix at 25, its inverse local bind at 45 and its bind pose at 65. The world band must stay
    // in one piece, as GetWorldMatrices hands it out as an array.
    matrices_.reset(new (std::nothrow) AlignedMat[4 * slots]);
    transforms_.reset(new (std::nothrow) NextTransform[2 * slots]);
    saved_.reset(new (std::nothrow) Vec3[slots]);
    atRest_.reset(new (std::nothrow) uint8_t[slots]());
    worldStale_.reset(new (std::nothrow) uint8_t[slots]());
    posePending_.reset(new (std::nothrow) uint8_t[slots]());
    ordered_.reset(new (std::nothrow) uint8_t[slots]());
    chain_.reset(new (std::nothrow) uint32_t[slots]);
    orderPos_.reset(new (std::nothrow) int32_t[slots]);
    subtreeEnd_.reset(new (std::nothrow) uint32_t[slots]());
    if (orderPos_)
        for (size_t i = 0; i < slots; ++i) orderPos_[i] = -1;
    if (!bones_ || !matrices_ || !transforms_ || !saved_ || !atRest_ || !worldStale_ || !posePending_ || !ordered_ ||
        !chain_ || !orderPos_ || !subtreeEnd_)
        return -1;
    current_ = &transforms_[0];
    previous_ = &transforms_[slots];
    for (uint32_t i = 0; i < n; ++i) {
        CNextBone& b = bones_[i];
        b.data = data_->GetBone(i);
        b.skin = &matrices_[i].m;
        b.world = &matrices_[n + i].m;
        matrices_[3 * n + i].m = Mat4{} * b.data->localBind;  // the bind pose's local matrix
    }
    return 0;
}

int CNextKinetic::LoadSkeleton(const uint8_t* chunk, size_t size) {
    if (data_) return 0;
    auto* data = new (std::nothrow) CNextKineticData;
    if (!data) return -1;
    if (data->ReadKntc(chunk, size) != 0) {
        data->Release();
        return -1;
    }
    loaded_ = 1;
    data_ = data;
    if (CreateState() != 0) {
        Release();
        return -1;
    }
    return 0;
}

const Mat4* CNextKinetic::GetInvLocalBind(uint32_t i) const {
    const uint32_t n = GetBoneCount();
    return i < n ? &matrices_[2 * n + i].m : nullptr;
}

void CNextKinetic::BuildHierarchy() {
    const uint32_t n = GetBoneCount();
    // Matrices still waiting are found through the old order_, so they are worked out before it is
    // cleared.
    if (worldPending_) ResolveAllWorlds();
    root_ = nullptr;
    order_.clear();
    for (uint32_t i = 0; i < n; ++i) bones_[i].children.clear();
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t parent = bones_[i].data->parent;
        // With several roots the last one wins: roots at 0 and 4 make bone 4 the root, and bone 0
        // with its descendants stays out of order_.
        if (parent < 0)
            root_ = &bones_[i];
        else
            bones_[parent].children.push_back(&bones_[i]);
    }
    if (root_) {
        std::vector<CNextBone*> stack{root_};
        while (!stack.empty()) {
            CNextBone* b = stack.back();
            stack.pop_back();
            order_.push_back(b);
            for (auto it = b->children.rbegin(); it != b->children.rend(); ++it) stack.push_back(*it);
        }
        std::vector<Mat4> worldBind(n);
        for (CNextBone* b : order_) {
            const size_t i = static_cast<size_t>(b - bones_.get());
            const int32_t parent = b->data->parent;
            // Parents precede children in order_, so worldBind[parent] is ready. The child's
            // matrix stands left of its parent's, and row 3 holds the translation.
            worldBind[i] = parent < 0 ? b->data->localBind : b->data->localBind * worldBind[parent];
            b->bindPos = {worldBind[i].m[3][0], worldBind[i].m[3][1], worldBind[i].m[3][2]};
            b->data->invWorldBind = m3d::Inverse(worldBind[i]);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        ordered_[i] = 0;
        orderPos_[i] = -1;
    }
    // Runs backwards, so the children's ends are known before their parent's. For the order A, B,
    // C, D with B and D below A and C below B, the ends are D 4, C 3, B 3 and A 4.
    for (size_t k = order_.size(); k-- > 0;) {
        const size_t i = static_cast<size_t>(order_[k] - bones_.get());
        ordered_[i] = 1;
        orderPos_[i] = static_cast<int32_t>(k);
        uint32_t end = static_cast<uint32_t>(k + 1);
        for (const CNextBone* c : order_[k]->children) {
            const uint32_t e = subtreeEnd_[static_cast<size_t>(c - bones_.get())];
            if (e > end) end = e;
        }
        subtreeEnd_[i] = end;
    }
    for (uint32_t i = 0; i < n; ++i) matrices_[2 * n + i].m = m3d::Inverse(bones_[i].data->localBind);
}

int CNextKinetic::CloneFrom(const CNextKinetic& source) {
    if (&source == this) return data_ ? 1 : -1;
    Release();
    if (!source.data_) return -1;
    data_ = source.data_;
    // Bind data and motions are shared, but the frame, the poses and the chosen motion are not
    // taken over, so the clone rests until SelectMotion.
    data_->AddShare();
    loaded_ = 1;
    if (CreateState() != 0) {
        Release();
        return -1;
    }
    BuildHierarchy();
    return 1;
}

void CNextKinetic::Animate(float frame, const Mat4& parent, bool savePositions) {
    // Has to come before the new frame is recorded, because it stores where the bones stood after
    // the last one.
    if (savePositions) SavePositions();
    const uint32_t n = GetBoneCount();
    // A bone the motion leaves alone rests in its bind pose: its local matrix
    // is the one worked out at set-up.
    if (!motion_) {
        posesPending_ = false;
        for (uint32_t i = 0; i < n; ++i) {
            bones_[i].pose = Mat4{};
            atRest_[i] = 1;
        }
    } else {
        if (frame < lastFrame_) blendKind = kBlendNone;  // the motion restarted
        lastFrame_ = frame;
        float x = frame;
        // A blended frame within 0.0001 of zero is sampled at 0.5 instead; lastFrame_ keeps the
        // frame as given.
        if (blendKind != kBlendNone && x > -0.0001f && x < 0.0001f) x = 0.5f;
        // Each bone samples the motion when its pose is first needed.
        poseFrame_ = x;
        // Copied because the public blend fields may change before a pose is sampled.
        poseBlendKind_ = blendKind;
        poseBlendSpan_ = blendSpan;
        if (n > 0) {
            std::memset(posePending_.get(), 1, n);
            posesPending_ = true;
        }
    }
    if (order_.empty()) return;
    parentWorld_ = parent;
    std::memcpy(worldStale_.get(), ordered_.get(), n);
    worldPending_ = true;
}

void CNextKinetic::EvaluatePose(uint32_t i) const {
    CNextBone& b = bones_[i];
    const auto bone = static_cast<int32_t>(i);
    const int r = poseBlendKind_ != kBlendNone
                      ? motion_->EvaluateBoneBlended(poseFrame_, bone, &b.pose, &current_[i], previous_[i], poseBlendKind_,
                                                     poseBlendSpan_)
                      : motion_->EvaluateBone(poseFrame_, bone, &b.pose, &current_[i]);
    atRest_[i] = r < 0;
    if (r < 0) b.pose = Mat4{};
    posePending_[i] = 0;
}

void CNextKinetic::ResolveAllPoses() const {
    posesPending_ = false;
    const uint32_t n = GetBoneCount();
    for (uint32_t i = 0; i < n; ++i)
        if (posePending_[i]) EvaluatePose(i);
}

// The parent's world matrix must be finished already; ResolveWorld and ResolveAllWorlds keep that
// order.
void CNextKinetic::ComputeWorld(uint32_t i) const {
    if (posesPending_ && posePending_[i]) EvaluatePose(i);
    const CNextBone& b = bones_[i];
    const int32_t p = b.data->parent;
    const Mat4& parentWorld = p < 0 ? parentWorld_ : *bones_[p].world;
    const Mat4& rest = matrices_[3 * static_cast<size_t>(GetBoneCount()) + i].m;
    *b.world = (atRest_[i] ? rest : b.pose * b.data->localBind) * parentWorld;
    worldStale_[i] = 0;
}

void CNextKinetic::ResolveWorld(uint32_t i) const {
    // Climb to the first ancestor already worked out, then come back down.
    size_t depth = 0;
    // There are no cycles, so depth stays within the bone count and chain_ has room. For 7 below 3
    // below a finished 0, chain_ holds 7, 3, and the loop back down computes 3 and then 7.
    for (int32_t b = static_cast<int32_t>(i); b >= 0 && worldStale_[b]; b = bones_[b].data->parent)
        chain_[depth++] = static_cast<uint32_t>(b);
    while (depth > 0) ComputeWorld(chain_[--depth]);
}

void CNextKinetic::ResolveSubtree(uint32_t i) const {
    if (i >= GetBoneCount()) return;
    // Sampled even when the world matrix is done: a sampling after the writer has changed the
    // transform would overwrite it.
    if (posesPending_ && posePending_[i]) EvaluatePose(i);
    if (!worldPending_ || orderPos_[i] < 0) return;
    // Depth first: each bone of the run comes after its parent.
    for (uint32_t k = static_cast<uint32_t>(orderPos_[i]); k < subtreeEnd_[i]; ++k) {
        const auto b = static_cast<uint32_t>(order_[k] - bones_.get());
        if (worldStale_[b]) ResolveWorld(b);
    }
}

void CNextKinetic::ResolveAllWorlds() const {
    // Covers the bones off the hierarchy too, which the loop over order_ does not reach.
    if (posesPending_) ResolveAllPoses();
    worldPending_ = false;
    for (const CNextBone* b : order_) {
        const auto i = static_cast<uint32_t>(b - bones_.get());
        if (worldStale_[i]) ComputeWorld(i);
    }
}

// Only sets a flag, so world matrices changed in place before the first read still count.
void CNextKinetic::UpdateSkinMatrices() { skinPending_ = GetBoneCount() > 0; }

void CNextKinetic::ComputeSkinMatrices() const {
    skinPending_ = false;
    if (worldPending_) ResolveAllWorlds();
    const uint32_t n = GetBoneCount();
    for (uint32_t i = 0; i < n; ++i) *bones_[i].skin = bones_[i].data->invWorldBind * *bones_[i].world;
}

void CNextKinetic::SavePositions() {
    const uint32_t n = GetBoneCount();
    if (worldPending_) ResolveAllWorlds();
    for (uint32_t i = 0; i < n; ++i) {
        const Mat4& w = *bones_[i].world;
        saved_[i] = {w.m[3][0], w.m[3][1], w.m[3][2]};
    }
}

int32_t CNextKinetic::FindBone(const char* name) const {
    if (!name) return -1;
    const uint32_t n = GetBoneCount();
    for (uint32_t i = 0; i < n; ++i)
        if (std::strcmp(bones_[i].data->name, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

uint32_t CNextKinetic::GetBoneCount() const { return data_ ? data_->GetBoneCount() : 0; }

void CNextKinetic::SelectMotion(int32_t index) {
    if (!data_ || index < 0 || static_cast<size_t>(index) >= data_->GetMotionCount()) return;
    // The outgoing motion's last pose is the blend source.
    if (posesPending_) ResolveAllPoses();
    prevMotion_ = motion_;
    prevMotionIndex_ = motionIndex_;
    motion_ = data_->GetMotion(static_cast<size_t>(index));
    motionIndex_ = index;
    // Otherwise a first frame below the old one would count as a restart in Animate and end the
    // blend.
    lastFrame_ = 0.0f;
    std::swap(current_, previous_);
}

void CNextKinetic::SetFrame(float frame) {
    const uint32_t length = motion_ ? motion_->GetLength() : 0;
    // Without a length there is nothing to blend over (and no 0 / 0).
    if (length == 0) {
        blendSpan = 0.0f;
        return;
    }
    const float len = static_cast<float>(length);
    const float s = (frame < len ? frame : len) / len;
    // Frame 15 of 60 gives 0.25, frame 90 gives 1 and a negative frame gives 0.
    blendSpan = !(s > 0.0f) ? 0.0f : (s > 1.0f ? 1.0f : s);
}

void CNextKinetic::Release() {
    saved_.reset();
    atRest_.reset();
    bones_.reset();
    matrices_.reset();
    if (data_) data_->Release();
    data_ = nullptr;
    transforms_.reset();
    Init();
}
