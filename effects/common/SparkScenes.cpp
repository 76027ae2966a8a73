/*
 * Builds the vertices of three spark shapes, a ring, flying streaks and tilted quads, and draws
 * them additively through the shared effect shader. A scene gets its textures and is built once;
 * streaks and quads then rewrite their vertices in Update, and Draw sends the result through
 * DrawTriangles with the scene's world matrix and its add and mul colours. Vertex arrays come from
 * pools and return to them when a scene is rebuilt or destroyed. BlockPool does the same for whole
 * effect objects, under a lock.
 */
#include "effects/common/SparkScenes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "effects/EffectShader.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextRandom.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"

namespace spark {

DrawStats& Stats() {
    static DrawStats stats;
    return stats;
}

// Raises the draw counter together with each number taken, so the count stays equal to the draws
// made through these helpers. Spark code that needs a random value should come through here or
// CountedUInt32.
float CountedReal() {
    IncrementRandomDrawCounter();
    return float(RandomReal());
}

uint32_t CountedUInt32() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}

namespace {

constexpr float kPi = 3.14159265f;

// Arrays handed back by scenes that went, lent again to new ones: after a
// few spawns every array a battle needs is already there.
template <class T>
struct ArrayPool {
    std::vector<std::vector<T>> free;

    // Lends the array returned last. Give has cleared it, so resize value-initializes all n
    // elements and no old vertices show through, while the capacity is reused when it suffices.
    std::vector<T> Take(size_t n) {
        std::vector<T> v;
        if (!free.empty()) {
            v = std::move(free.back());
            free.pop_back();
        }
        v.resize(n);
        return v;
    }
    void Give(std::vector<T>& v) {
        if (v.capacity() == 0) return;
        v.clear();
        // Give is called from destructors, so running out of memory must not escape. The array is
        // then still in v and is freed by the assignment below instead of being kept.
        try {
            free.push_back(std::move(v));
        } catch (const std::bad_alloc&) {
        }
        v = std::vector<T>();
    }
};

// Unlike BlockPool, these array pools take no lock, so scenes have to be built and destroyed on
// one thread at a time.
ArrayPool<SparkVertex>& VertexPool() {
    static ArrayPool<SparkVertex> pool;
    return pool;
}
ArrayPool<SparkStreak>& StreakPool() {
    static ArrayPool<SparkStreak> pool;
    return pool;
}
ArrayPool<SparkQuad>& QuadPool() {
    static ArrayPool<SparkQuad> pool;
    return pool;
}

SparkVertex Vertex(float x, float y, float z, float u, float v) {
    SparkVertex s;
    s.position[0] = x, s.position[1] = y, s.position[2] = z;
    // Opaque white, because the tint comes from the scene's add and mul colours.
    s.colour = 0xFFFFFFFFu;
    s.uv[0] = u, s.uv[1] = v;
    return s;
}

}  // namespace

void ReleaseShader() { EffectShader::Release(); }

// --- the scene base -------------------------------------------------------------------

SparkScene::~SparkScene() { ReleaseTextures(); }

// The scene holds its own reference to each texture until it is given others or destroyed. Either
// pointer may be null.
void SparkScene::SetTextures(INextTex* t, INextTex* p) {
    ReleaseTextures();
    if (t) t->AddRef();
    if (p) p->AddRef();
    texture = t;
    palette = p;
}

bool SparkScene::HasTextures() const { return texture && texture->GetTexture(); }

void SparkScene::ReleaseTextures() {
    if (texture) texture->Release();
    if (palette) palette->Release();
    texture = palette = nullptr;
}

void SparkScene::DrawTriangles(CNextGraphic* graphic, const SparkVertex* v, uint32_t triangles, bool usePalette,
                               const float paletteAnime[2]) {
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    if (triangles == 0 || !d || !texture) return;
    // All early returns come before the first state change, so a refused draw leaves the device's
    // blend and depth settings alone.
    if (!EffectShader::SelectTechnique(usePalette ? EffectShader::kHitPalette : EffectShader::kHit, graphic)) return;
    NextShader* fx = EffectShader::Shader();
    CNextView* view = graphic->CurrentView();
    // Without a current view the vertices are transformed by the world matrix only.
    const m3d::Mat4 wvp = view ? world * view->viewProjection : world;
    d->SetRenderState(gfx::RS::ZEnable, 0);
    d->SetRenderState(gfx::RS::ZWriteEnable, 0);
    NextRender::SetBlendMode(d, kBlendAdd);
    fx->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, wvp);
    fx->SetFloatArray(SEMID_ADDCOLOR, add, 4);
    fx->SetFloatArray(SEMID_MULCOLOR, mul, 4);
    fx->SetTexture(SEMID_TEX_DIFFUSE, texture->GetTexture());
    // paletteAnime is read only here, which is why the streaks and flashes may pass null for it.
    if (usePalette) {
        const float anime[4] = {paletteAnime[0], paletteAnime[1], 0.0f, 0.0f};
        fx->SetFloatArray(SEMID_ARGV4, anime, 4);
        fx->SetTexture(SEMID_TEX_STAGE5, palette ? palette->GetTexture() : nullptr);
    }
    uint32_t passes = 0;
    fx->Begin(&passes);
    if (passes > 0 && fx->BeginPass(0) == 0) {
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, triangles, v, sizeof(SparkVertex));
        fx->EndPass();
        // Counted only when the pass began, so the statistics show triangles submitted. End and
        // EndPass below run in either case to balance the calls above.
        trianglesDrawn += triangles;
        ++Stats().draws;
        Stats().triangles += triangles;
        ++EffectShader::Stats().draws;
        EffectShader::Stats().triangles += triangles;
    }
    fx->End();
    EffectShader::EndPass(graphic);
}

// --- the ring ---------------------------------------------------------------------------

void HitEffectCircleScene::Build() {
    // One triangle spans 1/32 of a turn, and q advances by half that angle.
    constexpr float kStep = 0.19634955f;
    constexpr float kHalf = 0.049087387f;
    for (int32_t i = 0; i < kTriangles; ++i) {
        float q = float(i) * kHalf;
        // Starts the texture over for the second half. Triangle 15 ends at tan(pi/4) = 1; triangle
        // 16 would go on past 1, but the added 3/4 pi puts q at pi, where the tangent is 0 again.
        if (i > 15) q += 2.3561945f;
        const float a0 = float(i) * kStep, a1 = float(i + 1) * kStep;
        const float u0 = std::tan(q), u1 = std::tan(q + kHalf);
        SparkVertex* t = &vertices_[i * 3];
        // The centre has v = 0 and the rim v = 1, so the texture's v axis runs outwards along the
        // radius of 1.5.
        t[0] = Vertex(0.0f, 0.0f, 0.0f, u0, 0.0f);
        t[1] = Vertex(1.5f * std::cos(a0), 1.5f * std::sin(a0), 0.0f, u0, 1.0f);
        t[2] = Vertex(1.5f * std::cos(a1), 1.5f * std::sin(a1), 0.0f, u1, 1.0f);
    }
}

void HitEffectCircleScene::Draw(CNextGraphic* graphic) {
    // Both textures or nothing: the palette's size places the row.
    if (!HasTextures() || !palette || !palette->GetTexture()) return;
    uint32_t w = 0, h = 0;
    palette->GetInfo(&w, &h, nullptr);
    // Both sizes are divisors just below.
    if (w == 0 || h == 0) return;
    // Rows are 16 texels high and sampled in the middle: row 2 of a palette 64 high gives 40 / 64
    // = 0.625. The position is not wrapped here, so it can pass 1.
    const float anime[2] = {palettePosition / float(w), float(paletteRow * 16 + 8) / float(h)};
    DrawTriangles(graphic, vertices_, kTriangles, true, anime);
}

// --- the streaks ------------------------------------------------------------------------

HitEffectParticleScene::~HitEffectParticleScene() {
    StreakPool().Give(streaks_);
    VertexPool().Give(vertices_);
    VertexPool().Give(triangles_);
}

void HitEffectParticleScene::Build(const SparkStreakParams& p, const float c[3]) {
    centre[0] = c[0], centre[1] = c[1], centre[2] = c[2];
    width = p.width;
    // Alpha goes into the multiplier and not into the added colour, whose fourth component stays
    // 0.
    add[0] = p.colour[0], add[1] = p.colour[1], add[2] = p.colour[2], add[3] = 0.0f;
    mul[3] = p.colour[3];
    const size_t n = size_t(std::clamp(p.count, 0, kMaxStreaks));
    // The old arrays go back before new ones are taken, so a rebuild can reuse its own memory.
    StreakPool().Give(streaks_);
    VertexPool().Give(vertices_);
    VertexPool().Give(triangles_);
    streaks_ = StreakPool().Take(n);
    // Each streak has five pairs of vertices along its line, which make four strips of two
    // triangles, or 24 unindexed vertices.
    vertices_ = VertexPool().Take(n * 10);
    triangles_ = VertexPool().Take(n * 24);
    // One heading for the whole burst, within half a turn; the streaks fan out around it by up to
    // 22.5 degrees each way.
    const float base = CountedReal() * kPi;
    for (size_t i = 0; i < n; ++i) {
        // Each streak takes six draws in a fixed order, after the one for the heading. Changing
        // their order or number would change each later random value.
        const float cr = CountedReal(), d = CountedReal(), e = CountedReal();
        // Two draws the streak does not use (the second once scaled the
        // sag, now a constant); made all the same, so the count holds.
        CountedReal();
        CountedReal();
        const float g = CountedReal();
        const float a = base + e * 0.7853982f - 0.3926991f;
        // The direction keeps this length of 2 to 4 and is not normalized, so it also multiplies
        // the distance a streak travels.
        const float r = 2.0f + 2.0f * cr;
        SparkStreak& s = streaks_[i];
        s.delay = g * 10.0f;
        s.longest = 2.0f + 2.0f * d;
        s.direction[0] = r * std::cos(a);
        s.direction[1] = r * std::sin(a);
        s.direction[2] = 0.0f;
        // The same draw d sets the longest visible line and the travel length, so far-flying
        // streaks are also the long ones.
        s.length = p.minLength + (p.maxLength - p.minLength) * d;
        s.speedDivisor = p.speedDivisor;
        s.rotation = a;
        s.sag = 0.025f;
    }
    live_ = finished_ = 0;
    world = m3d::Translation(centre[0], centre[1], centre[2]);
}

// Recomputes each streak from the time x, counted from the start, and keeps no motion between
// calls, so skipped or repeated times do no harm. Answers true once all streaks have run out.
bool HitEffectParticleScene::Update(float x) {
    live_ = finished_ = 0;
    const size_t n = streaks_.size();
    for (size_t i = 0; i < n; ++i) {
        const SparkStreak& s = streaks_[i];
        // A streak still waiting counts as neither live nor finished, so the burst can't end
        // before it has flown.
        if (x < s.delay) continue;
        const float duration = s.speedDivisor > 0.0f ? s.length / s.speedDivisor : 0.0f;
        // The negated comparison also sends a NaN here, and a streak with no duration finishes as
        // soon as its delay is over.
        if (!(x - s.delay <= duration) || duration <= 0.0f) {
            ++finished_;
            continue;
        }
        const float p = (x - s.delay) / duration;
        // The head runs ahead by the square root while the tail moves evenly. At p = 0.25 the head
        // is at half the length and the tail at a quarter; at p = 1 they meet and the line has
        // shrunk to nothing.
        const float head = std::min(s.length * std::sqrt(p), s.length);
        float tail = std::min(s.length * p, s.length);
        if (head - tail > s.longest) tail = head - s.longest;
        // Ages for the sag, eased like the distances. With a duration of 20 and p = 0.25 the
        // head's age is 10, so it drops by 0.5 * 0.025 * 100 = 1.25.
        const float sHead = duration * std::sqrt(p), sTail = duration * p;
        // The side offset across the line, half the width each way.
        const float dl = std::sqrt(s.direction[0] * s.direction[0] + s.direction[1] * s.direction[1]);
        const float ox = dl > 0.0f ? -s.direction[1] / dl * width * 0.5f : 0.0f;
        const float oy = dl > 0.0f ? s.direction[0] / dl * width * 0.5f : 0.0f;
        SparkVertex* v = &vertices_[i * 10];
        for (int k = 0; k < 5; ++k) {
            const float f = float(k) / 4.0f;
            const float along = head + (tail - head) * f;
            const float t = sHead + (sTail - sHead) * f;
            const float drop = 0.5f * s.sag * t * t;
            const float px = along * s.direction[0], py = along * s.direction[1] - drop, pz = along * s.direction[2];
            // u runs from 0 at the head to 1 at the tail, and v crosses the width.
            v[2 * k] = Vertex(px + ox, py + oy, pz, f, 0.0f);
            v[2 * k + 1] = Vertex(px - ox, py - oy, pz, f, 1.0f);
        }
        // Triangles (w, w+1, w+3) and (w+2, w, w+3) for w = 0, 2, 4, 6.
        SparkVertex* t = &triangles_[size_t(live_) * 24];
        for (int w = 0; w < 8; w += 2) {
            const int tri[6] = {w, w + 1, w + 3, w + 2, w, w + 3};
            for (int j = 0; j < 6; ++j) *t++ = v[tri[j]];
        }
        ++live_;
    }
    // A scene without streaks answers false, so it never reports an end.
    return n > 0 && finished_ == int32_t(n);
}

void HitEffectParticleScene::Draw(CNextGraphic* graphic) {
    if (live_ <= 0 || !HasTextures()) return;
    DrawTriangles(graphic, triangles_.data(), uint32_t(live_) * 8, false, nullptr);
}

// --- the flashes ------------------------------------------------------------------------

HitEffectSpreadScene::~HitEffectSpreadScene() {
    QuadPool().Give(quads_);
    VertexPool().Give(vertices_);
}

void HitEffectSpreadScene::Build(int32_t count, float minSize, float maxSize) {
    for (float& f : mul) f = 1.0f;
    for (float& f : add) f = 0.0f;
    const size_t n = size_t(std::clamp(count, 0, kMaxQuads));
    QuadPool().Give(quads_);
    VertexPool().Give(vertices_);
    quads_ = QuadPool().Take(n);
    vertices_ = VertexPool().Take(n * 6);
    float angle = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        // Drawn for a single quad too, although it uses only e, so each quad costs four draws
        // whatever the count.
        const float c = CountedReal(), d = CountedReal(), e = CountedReal();
        const uint32_t f = CountedUInt32();
        SparkQuad& q = quads_[i];
        q.centre[0] = q.centre[1] = q.centre[2] = 0.0f;
        if (n > 1) {
            // Each quad turns on from the last by 45 to 135 degrees, which keeps neighbours apart;
            // d = 0.5 gives 90.
            angle += kPi / 4.0f + d * kPi / 2.0f;
            q.angle = angle;
            // Between 30 and 150 degrees, with the lowest bit of f choosing the sign.
            q.tilt = (kPi / 6.0f + c * 2.0f * kPi / 3.0f) * (1.0f - 2.0f * float(f & 1u));
        } else {
            q.angle = 0.0f;
            // A lone quad is turned a quarter about the x axis, out of the xy plane and into the
            // xz plane.
            q.tilt = kPi / 2.0f;
        }
        q.size = minSize + (maxSize - minSize) * e;
    }
    // Fills the vertices at once, so the scene can be drawn before the effect's first update.
    Update();
}

void HitEffectSpreadScene::Update() {
    static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    static const int kTri[6] = {0, 1, 2, 0, 2, 3};
    for (size_t i = 0; i < quads_.size(); ++i) {
        const SparkQuad& q = quads_[i];
        const m3d::Vec3 axis(std::cos(q.angle), std::sin(q.angle), 0.0f);
        // The quad first spins in its own plane, then tilts about an axis lying in that plane at
        // the same angle.
        const m3d::Mat4 r = m3d::RotationZ(q.angle) * m3d::RotationQuaternion(m3d::QuatRotationAxis(axis, q.tilt));
        SparkVertex* v = &vertices_[i * 6];
        for (int j = 0; j < 6; ++j) {
            const float* c = kCorner[kTri[j]];
            const m3d::Vec3 p = m3d::TransformCoord(m3d::Vec3(c[0] * q.size * 0.5f, c[1] * q.size * 0.5f, 0.0f), r);
            // Corner signs become texture coordinates, -1 to 0 and 1 to 1.
            v[j] = Vertex(p.x + q.centre[0], p.y + q.centre[1], p.z + q.centre[2], (c[0] + 1.0f) * 0.5f,
                          (c[1] + 1.0f) * 0.5f);
        }
    }
}

void HitEffectSpreadScene::Draw(CNextGraphic* graphic) {
    if (quads_.empty() || !HasTextures()) return;
    DrawTriangles(graphic, vertices_.data(), uint32_t(quads_.size()) * 2, false, nullptr);
}

}  // namespace spark

// Answers null when the size is above the block size or the heap is exhausted. A smaller object
// still gets a whole block.
void* spark::BlockPool::Take(std::size_t size) noexcept {
    if (size > block_) return nullptr;
    std::lock_guard<std::mutex> lock(lock_);
    if (!free_) {
        // A dry list makes 32 blocks at first, then as many as it has, in
        // one slab: a fight's first hits fill it, and its later peaks rarely
        // reach the heap. Blocks are never given back.
        const int32_t count = blocks_ < 32 ? 32 - blocks_ : blocks_;
        // Rounded up so that each block in the slab is aligned for ordinary types: with an
        // alignment of 16, a block of 100 bytes takes 112.
        const std::size_t stride = (block_ + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                   alignof(std::max_align_t);
        if (auto* slab = static_cast<uint8_t*>(::operator new(stride * std::size_t(count), std::nothrow))) {
            // Pushed from last to first, so blocks are handed out in rising address order.
            for (int32_t i = count; i-- > 0;) {
                FreeBlock* b = reinterpret_cast<FreeBlock*>(slab + stride * std::size_t(i));
                b->next = free_;
                free_ = b;
            }
            blocks_ += count;
        }
    }
    FreeBlock* b = free_;
    if (b) free_ = b->next;
    return b;
}

// The block must have come from this pool and its object must be destroyed already, because the
// list link is written over its first bytes.
void spark::BlockPool::Give(void* p) noexcept {
    if (!p) return;
    std::lock_guard<std::mutex> lock(lock_);
    FreeBlock* b = static_cast<FreeBlock*>(p);
    b->next = free_;
    free_ = b;
}

// The count is a total that includes blocks in use, not an addition: Reserve(40) on a pool of 32
// makes 8 more.
void spark::BlockPool::Reserve(int32_t count) noexcept {
    std::lock_guard<std::mutex> lock(lock_);
    if (blocks_ >= count) return;
    const std::size_t stride = (block_ + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                               alignof(std::max_align_t);
    const int32_t more = count - blocks_;
    auto* slab = static_cast<uint8_t*>(::operator new(stride * std::size_t(more), std::nothrow));
    // On failure the pool stays as it was, and Take tries the heap again when the list runs dry.
    if (!slab) return;
    for (int32_t i = more; i-- > 0;) {
        FreeBlock* b = reinterpret_cast<FreeBlock*>(slab + stride * std::size_t(i));
        b->next = free_;
        free_ = b;
    }
    blocks_ = count;
}

int32_t spark::BlockPool::Blocks() const {
    std::lock_guard<std::mutex> lock(lock_);
    return blocks_;
}
