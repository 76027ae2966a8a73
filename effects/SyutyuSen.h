// Speed lines: the common effect "4" draws thin triangles from around a
// projected world point out to the screen's border, drawn anew every other
// frame, through a scene of screen-space triangles and the shared
// triangle-list shader ("TriListTech": texel times vertex colour).
#pragma once

#include <cstdint>
#include <vector>

#include "effects/EffectTask.h"
#include "engine/NextScene.h"

namespace gfx {
class Buffer;
class Device;
class Texture;
}  // namespace gfx

// One corner: clip-space position, ARGB colour, texture coordinate (28 bytes).
struct TriListVertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TriListVertex) == 28);

namespace TriListShader {
// The shader and its vertex layout on the device; false when it cannot be made.
bool Create(gfx::Device* device);
void Release();
}  // namespace TriListShader

class CTriListScene final : public CNextScene {
public:
    CTriListScene() : CNextScene(0) {}
    ~CTriListScene() override;

    // Room for n triangles.
    void Build(uint32_t n);
    void SetTexture(gfx::Texture* t) { texture_ = t; }
    using VertexList = std::vector<TriListVertex, EffectPoolAllocator<TriListVertex>>;
    VertexList& Vertices() { return vertices_; }
    void SetCount(uint32_t n) { count_ = n; }
    uint32_t Count() const { return count_; }
    void Draw(CNextGraphic* graphic) override;

private:
    gfx::Texture* texture_ = nullptr;
    gfx::Buffer* buffer_ = nullptr;
    gfx::Device* device_ = nullptr;
    VertexList vertices_;  // from the effect pool, as the effect is
    uint32_t count_ = 0;
};

class SyutyuSen final : public EffectTask {
public:
    static constexpr float kBox = 1.1f;

    SyutyuSen(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {}
    ~SyutyuSen() override;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    void SetParams(const float* words, int32_t count) override;
    void CreateSprite() override {}
    void RegisterSprite() override {}
    void StepAnimation() override {}
    int32_t GetExtraDelay() override { return 0; }
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;

    float Density() const { return density_; }
    float Near() const { return near_; }
    float Far() const { return far_; }
    float Width() const { return width_; }
    uint32_t LineCount() const { return lines_; }
    const CTriListScene& Scene() const { return scene_; }
    // How many times the lines were drawn anew.
    uint32_t Generations() const { return generations_; }

private:
    void Generate();
    void Line(float angle, uint32_t argb, float aspect, uint32_t* drawn);

    float density_ = 0.17f, near_ = 0.4f, far_ = 0.6f, width_ = 1.0f, spreadFloor_ = 0.5f;
    float centre_[4] = {0, 0, 0, 1};
    uint32_t lines_ = 0;
    CTriListScene scene_;
    bool inserted_ = false, shown_ = false;
    uint32_t generations_ = 0;
};

void RegisterSpeedLines();
