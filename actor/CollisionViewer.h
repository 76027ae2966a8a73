// A visual check of a fighter's model: an axis cross at every cloth node and
// a chain of spheres along every capsule of the cloth's capsule list. Drawn
// only while the battle state's collision-view word is set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math3D.h"
#include "engine/NextPrimitive.h"
#include "engine/NextScene.h"

class CNextGraphic;
class CNextKinetic;
class INextClothSim;

// Three axes from the origin, each 0.5 long, placed by world.
class LWCheckScene : public CNextScene {
public:
    static constexpr float kAxisLength = 0.5f;
    LWCheckScene() : CNextScene(0) { Init(); }
    void Init();
    void Draw(CNextGraphic* graphic) override;

    const NextColorVertex* Vertices() const { return vertices_; }
    m3d::Mat4 world;

private:
    NextColorVertex vertices_[6];
};

struct CapsuleSphereChain {
    static constexpr int kSpheres = 8;
    static constexpr int kSegments = 8;
    static constexpr uint32_t kColour = 0xFF0080FFu;
    CNextSphere spheres[kSpheres];
    int32_t boneA = 0, boneB = 0;
};

class CollisionViewer {
public:
    CollisionViewer() = default;
    ~CollisionViewer();
    CollisionViewer(const CollisionViewer&) = delete;
    CollisionViewer& operator=(const CollisionViewer&) = delete;

    // One cross per cloth node, inserted into the scene list (when given).
    void CreateMeshCrosses(const INextClothSim* cloth, CNextScene* sceneList, uint32_t order);
    // With useBones, cross i takes the world matrix of node i's source bone
    // (auxiliary nodes are skipped); otherwise node i's own frame.
    void UpdateMeshCrosses(const INextClothSim* cloth, const CNextKinetic& bones, bool useBones);
    // Eight spheres per capsule, scaled by its radius.
    void CreateCapsuleSpheres(CNextGraphic* graphic, const INextClothSim* cloth, CNextScene* sceneList,
                              uint32_t order);
    // Sphere k at A + (B - A) k / 7, A and B the pair's bone positions.
    void UpdateCapsuleSpheres(const CNextKinetic& bones);
    void SetMeshCrossesEnabled(bool on);
    void SetCapsuleSpheresEnabled(bool on);
    // The per-frame step: enabled from the battle state's view switch, then
    // the matrices and positions.
    void Refresh(const INextClothSim* cloth, const CNextKinetic& bones, bool useBones);

    size_t CrossCount() const { return crosses_.size(); }
    size_t ChainCount() const { return chains_.size(); }
    LWCheckScene& Cross(size_t i) { return *crosses_[i]; }
    CapsuleSphereChain& Chain(size_t i) { return *chains_[i]; }

private:
    std::vector<std::unique_ptr<LWCheckScene>> crosses_;
    std::vector<std::unique_ptr<CapsuleSphereChain>> chains_;
};
