/*
 * Keeps groups of equal draw state in linked lists and draws each list in as few batches as its
 * groups allow. Init or Accept links a group and Remove takes it out; DrawBatches walks the list
 * and has Begin set the state once, before the first batch. DrawBatch gathers vertices in static
 * staging memory and copies them into buffers that the scenes share, so two scenes must not draw
 * at the same time.
 */
#include "effects/particle/ParticleScene.h"

#include <vector>

#include "effects/particle/ParticleGroup.h"
#include "engine/NextGraphic.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"

namespace particle {

ParticleGpu& Gpu() {
    static ParticleGpu gpu;
    return gpu;
}

DrawStats& Stats() {
    static DrawStats stats;
    return stats;
}

bool ParticleGpu::CreateBuffers(gfx::Device* d) {
    if (!d) return false;
    // The buffers belong to one device, so a change of device drops the old set first. The result
    // is true only when all three exist, and a later call makes those still lacking.
    if (device && device != d) ReleaseBuffers();
    device = d;
    if (!quadVB || !quadIB) {
        if (quadVB) quadVB->Release();
        if (quadIB) quadIB->Release();
        quadVB = d->CreateVertexBuffer(kQuadVertexBytes, nullptr);
        std::vector<uint16_t> indices(kQuadIndexCount);
        for (uint32_t k = 0; k < kQuadCapacity; ++k) {
            // Quad k uses vertices 4k to 4k + 3: quad 1 gets 4, 5, 6 and 6, 5, 7. The last quad,
            // 1023, ends at index 4095, which fits 16 bits.
            const uint16_t b = static_cast<uint16_t>(4 * k);
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                      uint16_t(b + 3)};
            for (int i = 0; i < 6; ++i) indices[6 * k + i] = quad[i];
        }
        quadIB = d->CreateIndexBuffer(indices.size() * 2, indices.data());
    }
    if (!pointVB) pointVB = d->CreateVertexBuffer(kPointVertexBytes, nullptr);
    return quadVB && quadIB && pointVB;
}

void ParticleGpu::ReleaseBuffers() {
    for (gfx::Buffer** b : {&quadVB, &quadIB, &pointVB}) {
        if (*b) (*b)->Release();
        *b = nullptr;
    }
    device = nullptr;
}

namespace {

// Staging for one batch, made once.
QuadVertex* QuadStaging() {
    static std::vector<QuadVertex> staging(4 * CParticleScene::kCapacity);
    return staging.data();
}
PointVertex* PointStaging() {
    static std::vector<PointVertex> staging(CParticleScene::kCapacity);
    return staging.data();
}

}  // namespace

// The groups are unlinked here, not deleted; the loop relies on Unlink moving head_ on.
CParticleScene::~CParticleScene() {
    while (head_) head_->Unlink();
}

bool CParticleScene::Matches(const ParticleLookData& look) const {
    return look.BlendKind() == blend_ && ((look.flags & kLookDepthTest) != 0) == (depthTest_ != 0) &&
           ((look.flags & kLookDepthWrite) != 0) == (depthWrite_ != 0) &&
           ((look.flags & kLookTexColorAdd) != 0) == (technique_ != 0);
}

void CParticleScene::Init(CParticleGroup* group, uint32_t priority) {
    inUse_ = 1;
    drawPriority_ = priority;
    const ParticleLookData& look = *group->Record()->look;
    blend_ = look.BlendKind();
    depthTest_ = (look.flags & kLookDepthTest) ? 1 : 0;
    depthWrite_ = (look.flags & kLookDepthWrite) ? 1 : 0;
    technique_ = (look.flags & kLookTexColorAdd) ? 1 : 0;
    // A group has one pair of list links, so it must leave its former scene before they are
    // overwritten.
    group->Unlink();
    group->scene_ = this;
    group->prev_ = tail_;
    group->next_ = nullptr;
    if (tail_) tail_->next_ = group;
    else head_ = group;
    tail_ = group;
}

bool CParticleScene::Accept(CParticleGroup* group, uint32_t priority) {
    // The tests come before Unlink, so a refused group stays in the scene it had. Comparing kinds
    // with the head is enough, as later members passed the same test.
    if (priority != drawPriority_ || !Matches(*group->Record()->look)) return false;
    if (head_ && head_->GetKind() != group->GetKind()) return false;
    if (points_ != (group->GetKind() == CParticleGroup::kPoints)) return false;
    group->Unlink();
    // A scene that was emptied and marked for removal comes back into use here, before the task's
    // next update would delete it.
    inUse_ = 1;
    group->scene_ = this;
    group->prev_ = tail_;
    group->next_ = nullptr;
    if (tail_) tail_->next_ = group;
    else head_ = group;
    tail_ = group;
    return true;
}

void CParticleScene::Remove(CParticleGroup* group) {
    // Unlinking through the wrong scene would damage the ends of both lists. inUse_ is left alone;
    // CheckEmpty or the next draw clears it.
    if (group->scene_ != this) return;
    if (group->prev_) group->prev_->next_ = group->next_;
    else head_ = group->next_;
    if (group->next_) group->next_->prev_ = group->prev_;
    else tail_ = group->prev_;
    group->prev_ = group->next_ = nullptr;
    group->scene_ = nullptr;
}

uint32_t CParticleScene::GroupCount() const {
    uint32_t n = 0;
    for (const CParticleGroup* g = head_; g; g = g->next_) ++n;
    return n;
}

void CParticleScene::Draw(CNextGraphic* graphic) {
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    const m3d::Mat4 identity;
    DrawBatches(graphic ? graphic->Device() : nullptr, view ? view->viewProjection : identity,
                view ? view->aspect : 1.0f);
}

void CParticleScene::DrawBatches(gfx::Device* d, const m3d::Mat4& viewProjection, float aspect) {
    if (!head_) {
        inUse_ = 0;
        return;
    }
    const ParticleGpu& gpu = Gpu();
    const bool ready = d && gpu.effect && gpu.effect->Effect() && gpu.device == d &&
                       (points_ ? gpu.pointVB && gpu.pointDecl && gpu.pointListTech
                                : gpu.quadVB && gpu.quadIB && gpu.quadDecl && gpu.screenTech && gpu.texColorAddTech);
    if (!ready) return;
    sortMatrix_ = viewProjection;
    // Begin waits for the first batch with particles, so a scene without active ones changes no
    // device state.
    bool begun = false;
    uint32_t n = 0;
    CParticleGroup* start = head_;
    for (CParticleGroup* g = head_; g; g = g->next_) {
        const uint32_t count = g->ActiveCount();
        // A group is never split, so its active count must itself fit kCapacity, the size of the
        // staging arrays. The >= closes a shared batch before it reaches 1024: counts of 600, 400
        // and 24 give batches of 1000 and 24.
        if (n + count >= kCapacity && g != start) {
            // A batch of nothing is never drawn.
            if (n > 0) {
                if (!begun) Begin(d, viewProjection, aspect), begun = true;
                DrawBatch(d, start, g, n);
            }
            start = g;
            n = count;
        } else {
            n += count;
        }
    }
    if (n > 0) {
        if (!begun) Begin(d, viewProjection, aspect), begun = true;
        DrawBatch(d, start, nullptr, n);
    }
    if (begun) End(d);
}

void CParticleScene::Begin(gfx::Device* d, const m3d::Mat4& viewProjection, float aspect) {
    ParticleGpu& gpu = Gpu();
    d->SetRenderState(gfx::RS::ZEnable, depthTest_ ? 1 : 0);
    d->SetRenderState(gfx::RS::ZWriteEnable, depthWrite_ ? 1 : 0);
    if (blend_ == kBlendNone) {
        d->SetRenderState(gfx::RS::AlphaBlendEnable, 0);
    } else {
        d->SetRenderState(gfx::RS::AlphaBlendEnable, 1);
        NextRender::SetBlendMode(d, blend_);
    }
    NextEffect* fx = gpu.effect->Effect();
    fx->SetTechnique(points_ ? gpu.pointListTech : technique_ ? gpu.texColorAddTech : gpu.screenTech);
    fx->SetMatrix(gpu.viewProj, viewProjection.Data());
    if (!points_) {
        fx->SetFloat(gpu.aspect, aspect);
        fx->SetTexture(gpu.diffuse, gpu.texture);
    }
    fx->Begin();
    fx->BeginPass(0);
    if (points_) {
        d->SetStreamSource(gpu.pointVB, sizeof(PointVertex));
        d->SetVertexDecl(gpu.pointDecl);
    } else {
        d->SetStreamSource(gpu.quadVB, sizeof(QuadVertex));
        d->SetIndices(gpu.quadIB);
        d->SetVertexDecl(gpu.quadDecl);
    }
}

void CParticleScene::DrawBatch(gfx::Device* d, CParticleGroup* first, CParticleGroup* end, uint32_t n) {
    ParticleGpu& gpu = Gpu();
    DrawStats& stats = Stats();
    uint32_t before = 0;
    if (points_) {
        PointVertex* out = PointStaging();
        for (CParticleGroup* g = first; g != end; g = g->next_) {
            g->firstVertex_ = before;
            before += g->WriteVertices(out + before, m3d::Mat4{});
        }
        d->UpdateBuffer(gpu.pointVB, 0, out, size_t(n) * sizeof(PointVertex));
        d->DrawPrimitive(gfx::Primitive::PointList, 0, n);
        stats.bytes += uint64_t(n) * sizeof(PointVertex);
    } else {
        QuadVertex* out = QuadStaging();
        // WriteVertices returns vertices here, not particles, and the total must come to 4n
        // because n sizes the upload and the draw. Ten particles make 40 vertices and 20
        // triangles.
        for (CParticleGroup* g = first; g != end; g = g->next_) {
            g->firstVertex_ = before;
            before += g->WriteVertices(out + before, sortMatrix_);
        }
        // Each batch overwrites the buffer from offset 0, so its draw must be issued before the
        // next upload.
        d->UpdateBuffer(gpu.quadVB, 0, out, size_t(n) * 4 * sizeof(QuadVertex));
        d->DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, 4 * n, 0, 2 * n);
        stats.bytes += uint64_t(n) * 4 * sizeof(QuadVertex);
    }
    ++stats.batches;
    stats.particles += n;
}

void CParticleScene::End(gfx::Device* d) {
    NextEffect* fx = Gpu().effect->Effect();
    fx->EndPass();
    fx->End();
    // Blending is switched back on even after a scene drawn without it; the depth states stay as
    // Begin set them.
    d->SetRenderState(gfx::RS::AlphaBlendEnable, 1);
    NextRender::ResetBlendMode(d);
}

}  // namespace particle
