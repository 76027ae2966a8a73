// 3D models: a draw-list node with meshes, their materials, one skeleton
// state and a placement, built from a binary model file (".nxb") in one
// image. Loading goes in three steps that fit the file loader (name the
// file, queue its read, build once it arrived); an image already in memory
// builds at once. Copies share geometry, skeleton data and textures with
// their source but pose on their own, and outlive the source's release.
//
// The image is walked in place through checked chunk cursors; nothing is
// written into it. Every count, index, size and range is checked against
// the image and against each other before use, and a file that fails any
// check builds nothing (-1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math3D.h"
#include "engine/NextBone.h"
#include "engine/NextFile.h"
#include "engine/NextMaterial.h"
#include "engine/NextMesh.h"
#include "engine/NextScene.h"

class INextClothSim;
class NextShader;

class CNextModelPositionBase {
public:
    m3d::Mat4 world;
    m3d::Vec3 position;
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    m3d::Vec3 scale{1, 1, 1};
};

class CNextAffModelManager : public CNextScene, public CNextModelPositionBase {
public:
    enum State : int32_t { kBinary = 0, kEmpty = 2, kCopy = 3 };
    static constexpr size_t kNameSize = 32;
    static constexpr size_t kFileNameSize = 260;
    static constexpr size_t kHeaderSize = 40;
    static constexpr size_t kMeshEntrySize = 48;
    static constexpr size_t kUVFrameSize = 20;

    CNextAffModelManager();
    ~CNextAffModelManager() override;

    // The scene's detach runs Release.
    void Detach() override { Release(); }
    void Update(CNextGraphic* graphic) override;
    void Draw(CNextGraphic* graphic) override;

    void ResetFields();
    // -1 for a null name; otherwise names the file (state 0). Reads nothing.
    int Load(const char* name, int32_t unused, int32_t prefix);
    // -1 in state 2; in state 0 queues the read and returns 0.
    int RequestLoad(CNextGraphic* graphic);
    // The queued read's handle (0 when none), for the caller to poll.
    NextRequestHandle PendingRead() const { return request_; }
    // -1 in state 2; in state 0 builds from the loaded image (a failure
    // releases the model) and frees the load buffer.
    int BuildLoaded(CNextGraphic* graphic);
    // Builds from an image the caller keeps; 0 or -1 (released).
    int CreateFromNxb(CNextGraphic* graphic, int32_t prefix, const uint8_t* image, size_t size);
    // target becomes a copy (state 3); 1, or -1 with the target released.
    int CopyFrom(CNextAffModelManager* target);
    void UpdatePose(const m3d::Mat4* post, float frame, const m3d::Mat4* pre, int32_t unused, bool savePositions,
                    const m3d::Mat4* parent);
    void StepUV();
    // Every mesh's cull test on (flag != 0) or off; answers the mesh count.
    int32_t SetClipFlags(int32_t flag);
    void AddToScene(CNextScene* head, uint32_t priority);
    void SetRenderStates(CNextGraphic* graphic, NextShader* effect);
    void ResetRenderStates(CNextGraphic* graphic);
    // The camera of the current view and the lights of the graphics context.
    static void WriteCameraAndLights(CNextGraphic* graphic, NextShader* effect);
    void Release();

    int32_t State() const { return state_; }
    int32_t MeshCount() const { return meshCount_; }
    CNextAffMesh* Mesh(int32_t i) const { return i >= 0 && i < meshCount_ ? meshPtrs_[i] : nullptr; }
    CNextAffMaterialManager* Materials(int32_t i) const { return i >= 0 && i < meshCount_ ? &materials_[i] : nullptr; }
    CNextKinetic& Kinetic() { return kinetic_; }
    const char* Name() const { return name_; }
    const char* FileName() const { return fileName_; }
    bool Land() const { return land_ != 0; }
    INextClothSim* Cloth() const { return cloth_; }

    int32_t prefix = 0;
    int32_t zEnable = 1;
    int32_t zWrite = 1;
    int32_t cullMode = 0;
    int32_t uvAnimation = 1;

private:
    int BuildFromNxb(CNextGraphic* graphic, const uint8_t* image, size_t size);
    int ReadForm(CNextGraphic* graphic, int32_t mesh, const uint8_t* form, size_t size);
    bool CheckSkinning() const;
    void ComposeWorld(const m3d::Mat4* post, const m3d::Mat4* pre, const m3d::Mat4* parent);
    void RecomputeLand();
    void LandPass(CNextGraphic* graphic);
    void FreeLoadBuffer();

    int32_t meshCount_ = 0;
    std::unique_ptr<CNextAffMesh[]> meshes_;
    std::unique_ptr<CNextAffMesh*[]> meshPtrs_;
    std::unique_ptr<CNextAffMaterialManager[]> materials_;
    CNextKinetic kinetic_;
    char name_[kNameSize] = {};
    int32_t state_ = kEmpty;
    char fileName_[kFileNameSize] = {};
    NextBuffer load_;
    NextRequestHandle request_ = 0;
    INextClothSim* cloth_ = nullptr;
    int32_t land_ = 0;
    // The placement the world matrix was last composed from, without post,
    // pre or parent matrices: the same placement gives the same matrix.
    struct Placement {
        m3d::Vec3 position;
        float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
        m3d::Vec3 scale;
        m3d::Mat4 world;
    };
    Placement composed_;
    bool composedValid_ = false;
};
