// Particle draw nodes: one scene per render state (blend kind, depth test,
// depth write, technique, quads or points) and draw priority, linking every
// group of that state and drawing them in batches of up to 1024 particles
// through the shared buffers and the particle effect.
#pragma once

#include <cstdint>

#include "engine/Math3D.h"
#include "engine/NextEffect.h"
#include "engine/NextScene.h"
#include "platform/gfx.h"

class NextShader;
struct NextEffectDesc;

namespace particle {

class CParticleGroup;
struct ParticleLookData;

// The particle effect: "ScreenTech", "TexColorAddTech", "PointListTech" and
// "ScreenBlurTech", one pass each.
const NextEffectDesc& ParticleEffectDesc();

// The resident effect and declarations, and the shared buffers of the live
// particle task.
struct ParticleGpu {
    static constexpr uint32_t kQuadCapacity = 1024;
    static constexpr uint32_t kQuadVertexBytes = 4096 * 52;
    static constexpr uint32_t kQuadIndexCount = 6144;
    static constexpr uint32_t kPointVertexBytes = 1024 * 32;

    NextShader* effect = nullptr;
    NextTechniqueHandle screenTech = nullptr, texColorAddTech = nullptr, pointListTech = nullptr;
    NextParamHandle viewProj = nullptr, aspect = nullptr, diffuse = nullptr;
    gfx::VertexDecl* quadDecl = nullptr;
    gfx::VertexDecl* pointDecl = nullptr;
    gfx::Device* shaderDevice = nullptr;  // of the effect and the declarations
    gfx::Device* device = nullptr;        // of the buffers
    gfx::Buffer* quadVB = nullptr;
    gfx::Buffer* quadIB = nullptr;
    gfx::Buffer* pointVB = nullptr;
    gfx::Texture* texture = nullptr;

    bool CreateBuffers(gfx::Device* d);
    void ReleaseBuffers();
};
ParticleGpu& Gpu();

// What the scenes sent this process (tests and benchmarks).
struct DrawStats {
    uint64_t batches = 0;
    uint64_t bytes = 0;
    uint64_t particles = 0;
};
DrawStats& Stats();

class CParticleScene : public CNextScene {
public:
    static constexpr uint32_t kCapacity = 1024;

    explicit CParticleScene(bool points) : CNextScene(0), points_(points) {}
    ~CParticleScene() override;

    // Takes the group's draw state and links it.
    void Init(CParticleGroup* group, uint32_t priority);
    // Links the group when the priority and the draw state match and the
    // list is empty or holds the same kind; false otherwise.
    bool Accept(CParticleGroup* group, uint32_t priority);
    void Remove(CParticleGroup* group);
    void Draw(CNextGraphic* graphic) override;
    void DrawBatches(gfx::Device* device, const m3d::Mat4& viewProjection, float aspect);
    // An empty scene leaves use; the task deletes it at its next update.
    void CheckEmpty() {
        if (!head_) inUse_ = 0;
    }

    bool InUse() const { return inUse_ != 0; }
    bool Points() const { return points_; }
    int32_t BlendKind() const { return blend_; }
    uint32_t GroupCount() const;
    CParticleGroup* First() const { return head_; }
    uint32_t DrawPriority() const { return drawPriority_; }

private:
    bool Matches(const ParticleLookData& look) const;
    void Begin(gfx::Device* d, const m3d::Mat4& viewProjection, float aspect);
    void DrawBatch(gfx::Device* d, CParticleGroup* first, CParticleGroup* end, uint32_t n);
    void End(gfx::Device* d);

    bool points_;
    int32_t blend_ = 6;
    int32_t depthTest_ = 0, depthWrite_ = 0, technique_ = 0;
    int32_t inUse_ = 0;
    uint32_t drawPriority_ = 0;
    m3d::Mat4 sortMatrix_;
    CParticleGroup* head_ = nullptr;
    CParticleGroup* tail_ = nullptr;
};

}  // namespace particle
