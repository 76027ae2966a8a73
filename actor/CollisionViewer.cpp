/*
 * Keeps two groups of debug shapes for a cloth simulation: axis crosses for its nodes and sphere
 * chains for its capsules. The create calls build the shapes and give a scene list plain pointers
 * to them, while the viewer keeps ownership. Refresh then switches them on or off and moves them
 * to the current nodes and bones. Crosses are matched to nodes by index, so create and update need
 * the same cloth.
 */
#include "actor/CollisionViewer.h"

#include <algorithm>
#include <cmath>

#include "app/BattleState.h"
#include "engine/NextBone.h"
#include "engine/NextCloth.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"

namespace {

// A negative bone is refused before the cast, which would turn -1 into 4294967295. On false, out
// is left untouched.
bool BonePosition(const CNextKinetic& bones, int32_t bone, m3d::Vec3* out) {
    const m3d::Mat4* w = bone >= 0 ? bones.GetWorldMatrix(static_cast<uint32_t>(bone)) : nullptr;
    if (!w) return false;
    *out = {w->m[3][0], w->m[3][1], w->m[3][2]};
    return true;
}

}  // namespace

void LWCheckScene::Init() {
    const float l = kAxisLength;
    const NextColorVertex v[6] = {{0, 0, 0, 0xFFFF0000u}, {l, 0, 0, 0xFFFF0000u}, {0, 0, 0, 0xFF00FF00u},
                                  {0, l, 0, 0xFF00FF00u}, {0, 0, 0, 0xFF0000FFu}, {0, 0, l, 0xFF0000FFu}};
    for (int i = 0; i < 6; ++i) vertices_[i] = v[i];
    world = m3d::Mat4{};
}

void LWCheckScene::Draw(CNextGraphic* graphic) {
    NextShader* fx = CNextPrimitive::Effect();
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!fx || !d || !view) return;
    // World comes first in the product because positions are row vectors, with the translation in
    // row 3.
    fx->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, world * view->viewProjection);
    d->SetVertexDecl(CNextPrimitive::Declaration(CNextPrimitive::kDecl3D));
    fx->SetTechnique(CNextPrimitive::TechniqueHandle(CNextPrimitive::kTech3DPrim));
    uint32_t passes = 0;
    fx->Begin(&passes);
    for (uint32_t p = 0; p < passes; ++p) {
        // A pass that fails to begin is skipped without EndPass; End still closes the effect.
        if (fx->BeginPass(p) != 0) continue;
        d->DrawPrimitiveUP(gfx::Primitive::LineList, 3, vertices_, sizeof(NextColorVertex));
        fx->EndPass();
    }
    fx->End();
}

CollisionViewer::~CollisionViewer() = default;  // the nodes unlink themselves

// Crosses are held by pointer, so the addresses in the scene list stay valid as crosses_ grows. A
// second call appends to the first batch instead of replacing it.
void CollisionViewer::CreateMeshCrosses(const INextClothSim* cloth, CNextScene* sceneList, uint32_t order) {
    const int32_t n = cloth ? cloth->GetNodeCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
        auto cross = std::make_unique<LWCheckScene>();
        cross->SetEnabled(true);
        if (sceneList) sceneList->InsertByPriority(cross.get(), order);
        crosses_.push_back(std::move(cross));
    }
}

void CollisionViewer::UpdateMeshCrosses(const INextClothSim* cloth, const CNextKinetic& bones, bool useBones) {
    if (!cloth) return;
    const int32_t n = std::min(cloth->GetNodeCount(), static_cast<int32_t>(crosses_.size()));
    for (int32_t i = 0; i < n; ++i) {
        const NextClothNode* node = cloth->GetNode(i);
        if (!node) continue;
        if (!useBones) {
            crosses_[i]->world = node->frame;
            continue;
        }
        if ((node->source & 0xF000) == NextClothNode::kAuxiliary) continue;
        // The low twelve bits hold the bone number, the four above them the node's kind. A skipped
        // cross keeps its last matrix.
        const int32_t bone = node->source & 0x0FFF;
        if (const m3d::Mat4* w = bones.GetWorldMatrix(static_cast<uint32_t>(bone))) crosses_[i]->world = *w;
    }
}

void CollisionViewer::CreateCapsuleSpheres(CNextGraphic* graphic, const INextClothSim* cloth, CNextScene* sceneList,
                                           uint32_t order) {
    const NextClothCapsule* capsules = nullptr;
    int32_t count = 0;
    if (cloth) cloth->GetCapsules(&capsules, &count);
    if (!capsules) count = 0;
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    for (int32_t c = 0; c < count; ++c) {
        auto chain = std::make_unique<CapsuleSphereChain>();
        chain->boneA = capsules[c].boneA;
        chain->boneB = capsules[c].boneB;
        // The capsule keeps its squared radius.
        const float r = capsules[c].value > 0.0f ? std::sqrt(capsules[c].value) : 0.0f;
        for (CNextSphere& s : chain->spheres) {
            // Without a device the sphere has no buffers and draws nothing.
            if (device) s.BuildRadius(device, CapsuleSphereChain::kSegments, CapsuleSphereChain::kColour, 1.0f);
            // The mesh is built with radius 1, so the scale alone sets the size: a stored value of
            // 0.25 gives a radius of 0.5.
            s.SetScale(r, r, r);
            s.SetEnabled(true);
            if (sceneList) sceneList->InsertByPriority(&s, order);
        }
        chains_.push_back(std::move(chain));
    }
}

void CollisionViewer::UpdateCapsuleSpheres(const CNextKinetic& bones) {
    for (auto& chain : chains_) {
        m3d::Vec3 a, b;
        // If either bone has no matrix, the whole chain stays where it was.
        if (!BonePosition(bones, chain->boneA, &a) || !BonePosition(bones, chain->boneB, &b)) continue;
        for (int k = 0; k < CapsuleSphereChain::kSpheres; ++k) {
            // The cast keeps the division in floats, and dividing by 7 puts the last sphere on B:
            // for x from 0 to 14, sphere 3 sits at 6.
            const m3d::Vec3 p = a + (b - a) * (static_cast<float>(k) / (CapsuleSphereChain::kSpheres - 1));
            chain->spheres[k].SetPosition(p.x, p.y, p.z);
        }
    }
}

void CollisionViewer::SetMeshCrossesEnabled(bool on) {
    for (auto& c : crosses_) c->SetEnabled(on);
}

void CollisionViewer::SetCapsuleSpheresEnabled(bool on) {
    for (auto& chain : chains_)
        for (CNextSphere& s : chain->spheres) s.SetEnabled(on);
}

// Shapes are moved even while hidden, so they are in place once switched on. The enabled state is
// set on each call, overriding earlier use of the two setters.
void CollisionViewer::Refresh(const INextClothSim* cloth, const CNextKinetic& bones, bool useBones) {
    const bool on = GetBattleState().debugWords[BattleState::kDebugCollisionView] != 0;
    SetMeshCrossesEnabled(on);
    SetCapsuleSpheresEnabled(on);
    UpdateMeshCrosses(cloth, bones, useBones);
    UpdateCapsuleSpheres(bones);
}
