// Skeletons: the shared bind data of a model file ("KNTC" chunk with "KGBL"
// and "BONE" sub-chunks), and the per-model animation state that poses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math3D.h"
#include "engine/NextMotion.h"

class CNextBoneData {
public:
    virtual ~CNextBoneData() = default;

    char name[64] = {};
    int32_t parent = -1;
    uint32_t word = 0;  // kept from the file; nothing reads it
    m3d::Mat4 localBind;
    m3d::Mat4 invWorldBind;
};

class CNextKineticData {
public:
    static constexpr int32_t kPaletteEntries = 16;
    // The size of the mesh effect's matrix array.
    static constexpr int32_t kMaxPaletteBones = 60;

    CNextKineticData() = default;
    virtual ~CNextKineticData() = default;
    CNextKineticData(const CNextKineticData&) = delete;
    CNextKineticData& operator=(const CNextKineticData&) = delete;

    // chunk points at a whole "KNTC" chunk (tag, payload size, payload) of
    // size bytes. -1 on another tag or a malformed skeleton: a payload or
    // sub-chunk past its end, "BONE" before "KGBL", a second "KGBL", more bones
    // than counted, a name without its NUL, a parent out of range or a cycle,
    // a palette entry past the bones or a palette run over 60 bones.
    int ReadKntc(const uint8_t* chunk, size_t size);

    // 0 and the motion appended, or -1.
    int AddMotion(void* image, size_t size, bool copy);

    // Drops one share; the last release deletes the object.
    void Release();
    void AddShare() { ++shareCount_; }
    int32_t GetShareCount() const { return shareCount_; }

    uint32_t GetBoneCount() const { return boneCount_; }
    int32_t GetPaletteCount() const { return paletteCount_; }
    const int32_t* GetPalette() const { return palette_; }
    CNextBoneData* GetBone(uint32_t i) { return i < boneCount_ ? &bones_[i] : nullptr; }
    const CNextBoneData* GetBone(uint32_t i) const { return i < boneCount_ ? &bones_[i] : nullptr; }
    size_t GetMotionCount() const { return motions_.size(); }
    NextMotion* GetMotion(size_t i) const { return i < motions_.size() ? motions_[i].get() : nullptr; }

private:
    int ReadKgbl(const uint8_t* p, uint32_t size, uint32_t payloadSize);
    int ReadBone(const uint8_t* p, uint32_t size);
    bool Validate() const;
    void Clear();

    uint32_t boneCount_ = 0;
    uint32_t bonesRead_ = 0;
    int32_t paletteCount_ = 0;
    int32_t palette_[kPaletteEntries] = {};
    std::unique_ptr<CNextBoneData[]> bones_;
    std::vector<std::unique_ptr<NextMotion>> motions_;
    int32_t shareCount_ = 0;
};

class CNextBone {
public:
    virtual ~CNextBone() = default;

    CNextBoneData* data = nullptr;
    m3d::Mat4 pose;
    m3d::Mat4* skin = nullptr;
    m3d::Mat4* world = nullptr;
    std::vector<CNextBone*> children;
    m3d::Vec3 bindPos;
};

class CNextKinetic {
public:
    static constexpr int32_t kBlendNone = 0;
    static constexpr int32_t kBlendLinear = 1;
    static constexpr int32_t kBlendQuadratic = 2;
    static constexpr int32_t kBlendCubic = 3;

    CNextKinetic() { Init(); }
    virtual ~CNextKinetic() { Release(); }
    CNextKinetic(const CNextKinetic&) = delete;
    CNextKinetic& operator=(const CNextKinetic&) = delete;

    void Init();
    // A "KNTC" chunk (header included). 0, or -1 with the state left empty. A
    // state that already has a skeleton keeps it: a later chunk is ignored
    // (0), as a model file may carry one per mesh.
    int LoadSkeleton(const uint8_t* chunk, size_t size);
    void BuildHierarchy();
    // -1 (no data) when the source has no skeleton, else 1.
    int CloneFrom(const CNextKinetic& source);
    void Animate(float frame, const m3d::Mat4& parent, bool savePositions);
    // Marks the skinning matrices for the world matrices as they stand; they
    // are worked out when first read (a frame nothing draws needs none).
    void UpdateSkinMatrices();
    void SavePositions();
    int32_t FindBone(const char* name) const;
    uint32_t GetBoneCount() const;
    void SelectMotion(int32_t index);
    void SetFrame(float frame);
    void Release();

    bool IsLoaded() const { return loaded_ != 0; }
    CNextKineticData* GetData() const { return data_; }
    // A bone's world matrix is worked out when first read after Animate (a
    // headless frame reads only the bones its collisions and effects follow);
    // handing out a bone, the whole array or the skinning matrices works out
    // every bone first.
    CNextBone* GetBone(uint32_t i) {
        if (i >= GetBoneCount()) return nullptr;
        if (worldPending_ || posesPending_) ResolveAllWorlds();
        return &bones_[i];
    }
    const CNextBone* GetBone(uint32_t i) const {
        if (i >= GetBoneCount()) return nullptr;
        if (worldPending_ || posesPending_) ResolveAllWorlds();
        return &bones_[i];
    }
    const CNextBone* GetRoot() const {
        if (worldPending_ || posesPending_) ResolveAllWorlds();
        return root_;
    }
    const m3d::Mat4* GetWorldMatrix(uint32_t i) const {
        if (i >= GetBoneCount()) return nullptr;
        if (worldPending_ && worldStale_[i]) ResolveWorld(i);
        return bones_[i].world;
    }
    // The world matrices of all bones, one after another (null without bones).
    const m3d::Mat4* GetWorldMatrices() const {
        if (!GetBoneCount()) return nullptr;
        if (worldPending_) ResolveAllWorlds();
        return bones_[0].world;
    }
    // Before a writer changes bone i's world matrix or transform in place:
    // that bone and every bone below it are worked out from this frame's pose.
    void ResolveSubtree(uint32_t i) const;
    // The world matrices and transforms as they stand, for such a writer.
    m3d::Mat4* WorldMatricesInPlace() { return GetBoneCount() ? bones_[0].world : nullptr; }
    NextTransform* TransformsInPlace() { return GetBoneCount() ? current_ : nullptr; }
    const m3d::Mat4* GetSkinMatrix(uint32_t i) const {
        if (i >= GetBoneCount()) return nullptr;
        if (skinPending_) ComputeSkinMatrices();
        return bones_[i].skin;
    }
    const m3d::Mat4* GetInvLocalBind(uint32_t i) const;
    const m3d::Vec3* GetSavedPosition(uint32_t i) const { return i < GetBoneCount() ? &saved_[i] : nullptr; }
    const NextTransform* GetCurrentTransform(uint32_t i) const {
        if (i >= GetBoneCount()) return nullptr;
        if (posesPending_ && posePending_[i]) EvaluatePose(i);
        return &current_[i];
    }
    // This frame's transforms of all bones, one after another.
    const NextTransform* GetCurrentTransforms() const {
        if (!GetBoneCount()) return nullptr;
        if (posesPending_) ResolveAllPoses();
        return current_;
    }
    const NextTransform* GetPreviousTransform(uint32_t i) const { return i < GetBoneCount() ? &previous_[i] : nullptr; }
    NextMotion* GetCurrentMotion() const { return motion_; }
    NextMotion* GetPreviousMotion() const { return prevMotion_; }
    int32_t GetMotionIndex() const { return motionIndex_; }
    int32_t GetPreviousMotionIndex() const { return prevMotionIndex_; }
    float GetLastFrame() const { return lastFrame_; }

    int32_t blendKind = 0;
    float blendSpan = 1.0f;
    // First skinning matrix of the palette last written to an effect.
    const m3d::Mat4* lastPalette = nullptr;

private:
    struct alignas(16) AlignedMat {
        m3d::Mat4 m;
    };

    int CreateState();
    void FreeState();
    void ComputeSkinMatrices() const;
    // Bone i's pose and transform sampled from the motion at Animate's frame.
    void EvaluatePose(uint32_t i) const;
    void ResolveAllPoses() const;
    // Bone i's world matrix from its parent's (worked out first).
    void ResolveWorld(uint32_t i) const;
    void ResolveAllWorlds() const;
    void ComputeWorld(uint32_t i) const;

    uint8_t loaded_ = 0;
    CNextKineticData* data_ = nullptr;
    std::unique_ptr<CNextBone[]> bones_;
    CNextBone* root_ = nullptr;
    std::vector<CNextBone*> order_;  // depth first from the root
    NextMotion* motion_ = nullptr;
    NextMotion* prevMotion_ = nullptr;
    int32_t motionIndex_ = 0;
    int32_t prevMotionIndex_ = 0;
    float lastFrame_ = 0.0f;
    std::unique_ptr<AlignedMat[]> matrices_;  // skinning, world, inverse local bind, bind pose local
    std::unique_ptr<NextTransform[]> transforms_;
    NextTransform* current_ = nullptr;
    NextTransform* previous_ = nullptr;
    std::unique_ptr<m3d::Vec3[]> saved_;
    std::unique_ptr<uint8_t[]> atRest_;  // 1 where this frame's pose is the bind pose
    mutable bool skinPending_ = false;
    // Set by Animate until every world matrix is worked out; a bone is stale
    // while its matrix still waits. Bones off the hierarchy are never stale.
    mutable bool worldPending_ = false;
    std::unique_ptr<uint8_t[]> worldStale_;
    // Likewise for the poses Animate leaves to be sampled, at its frame and blend.
    mutable bool posesPending_ = false;
    std::unique_ptr<uint8_t[]> posePending_;
    float poseFrame_ = 0.0f;
    int32_t poseBlendKind_ = 0;
    float poseBlendSpan_ = 1.0f;
    std::unique_ptr<uint8_t[]> ordered_;  // 1 for the bones Animate poses
    std::unique_ptr<uint32_t[]> chain_;   // scratch: the stale ancestors of a bone
    // A bone's place in order_ (-1 off the hierarchy) and the end of the run
    // of its descendants that follows it there.
    std::unique_ptr<int32_t[]> orderPos_;
    std::unique_ptr<uint32_t[]> subtreeEnd_;
    m3d::Mat4 parentWorld_;               // Animate's parent matrix
};
