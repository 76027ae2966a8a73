// The hand-made spark scenes: a palette-scrolled ring, streaks flying out
// and tilted flashes. Each is a draw node of the effect that owns it; the
// arrays come from a process-wide pool, so spawning sparks in a running
// battle allocates nothing once the pool has grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/Math3D.h"
#include "engine/NextScene.h"

class INextTex;
namespace gfx {
class Device;
}

// One vertex of the world layout (stride 24): position, colour, uv.
struct SparkVertex {
    float position[3];
    uint32_t colour;
    float uv[2];
};
static_assert(sizeof(SparkVertex) == 24);

namespace spark {

// The largest counts a scene takes: the streaks' and quads' vertices stay
// within what 16-bit indices reach.
constexpr int32_t kMaxStreaks = 65536 / 10;
constexpr int32_t kMaxQuads = 65536 / 6;

// Draw calls and triangles the spark scenes sent (tests and benchmarks).
struct DrawStats {
    uint64_t draws = 0;
    uint64_t triangles = 0;
};
DrawStats& Stats();

// The sparks draw with the shared effect shader's "TechHitEffect" (texture
// times the scene's colours) and "TechHitEffectPalette" (a texture whose
// red picks a palette colour); this releases that shader before the device
// goes (it is made again on the next draw).
void ReleaseShader();

// The common part of the three scenes: textures (one reference each),
// colours, the world matrix and the draw of a triangle list.
class SparkScene : public CNextScene {
public:
    SparkScene() : CNextScene(0) {}
    ~SparkScene() override;

    void SetTextures(INextTex* texture, INextTex* palette);
    bool HasTextures() const;
    void ReleaseTextures();

    INextTex* texture = nullptr;
    INextTex* palette = nullptr;
    float add[4] = {0, 0, 0, 0};
    float mul[4] = {1, 1, 1, 1};
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    m3d::Mat4 world = m3d::Mat4::Identity();
    // Triangles sent by this scene's draws (tests).
    uint32_t trianglesDrawn = 0;

protected:
    // Additive, no depth test; the palette technique when palette is set.
    void DrawTriangles(CNextGraphic* graphic, const SparkVertex* v, uint32_t triangles, bool usePalette,
                       const float paletteAnime[2]);
};

// The ring: 32 triangles of a fan at radius 1.5, its U from tan, its V 0 at
// the centre and 1 at the rim.
class HitEffectCircleScene : public SparkScene {
public:
    static constexpr int32_t kTriangles = 32;

    void Build();
    void Draw(CNextGraphic* graphic) override;
    const SparkVertex* Vertices() const { return vertices_; }

    float palettePosition = 0.0f;
    int32_t paletteRow = 0;

private:
    SparkVertex vertices_[kTriangles * 3] = {};
};

// One streak: start delay, longest visible segment, direction, length,
// speed divisor, rotation and sag.
struct SparkStreak {
    float delay;
    float longest;
    float direction[3];
    float length;
    float speedDivisor;
    float rotation;
    float sag;
};

struct SparkStreakParams {
    float maxLength = 30.0f;
    float minLength = 15.0f;
    int32_t count = 5;
    float colour[4] = {1, 1, 1, 1};
    float speedDivisor = 1.5f;
    float width = 0.25f;
};

class HitEffectParticleScene : public SparkScene {
public:
    ~HitEffectParticleScene() override;

    // Six counted draws a streak, after one for the base angle.
    void Build(const SparkStreakParams& params, const float centre[3]);
    // The streaks at elapsed frame x; answers whether every one finished.
    bool Update(float x);
    using CNextScene::Update;  // the scene graph's, which this one does not replace
    void Draw(CNextGraphic* graphic) override;

    int32_t StreakCount() const { return int32_t(streaks_.size()); }
    int32_t LiveCount() const { return live_; }
    int32_t FinishedCount() const { return finished_; }
    const SparkStreak& Streak(int32_t i) const { return streaks_[size_t(i)]; }
    // The ten vertices of streak i (valid after an Update in which it drew).
    const SparkVertex* StreakVertices(int32_t i) const { return &vertices_[size_t(i) * 10]; }

    float centre[3] = {0, 0, 0};
    float width = 0.25f;

private:
    std::vector<SparkStreak> streaks_;
    std::vector<SparkVertex> vertices_;   // 10 a streak
    std::vector<SparkVertex> triangles_;  // the live streaks' 24 corners each
    int32_t live_ = 0;
    int32_t finished_ = 0;
};

struct SparkQuad {
    float centre[3];
    float angle;
    float tilt;
    float size;
};

class HitEffectSpreadScene : public SparkScene {
public:
    ~HitEffectSpreadScene() override;

    // Four counted draws a quad (three reals and an integer).
    void Build(int32_t quads, float minSize, float maxSize);
    // Rebuilds the corners of every quad.
    void Update();
    using CNextScene::Update;  // the scene graph's, which this one does not replace
    void Draw(CNextGraphic* graphic) override;

    int32_t QuadCount() const { return int32_t(quads_.size()); }
    const SparkQuad& Quad(int32_t i) const { return quads_[size_t(i)]; }
    const SparkVertex* QuadVertices(int32_t i) const { return &vertices_[size_t(i) * 6]; }

private:
    std::vector<SparkQuad> quads_;
    std::vector<SparkVertex> vertices_;  // 6 a quad
};

// A counted draw of the game generator, in [0, 1).
float CountedReal();
uint32_t CountedUInt32();

// Equal blocks for effect objects of up to a size: freed blocks are kept
// for the next ones, so spawns after the first ones allocate nothing.
class BlockPool {
public:
    explicit BlockPool(std::size_t block) : block_(block < sizeof(void*) ? sizeof(void*) : block) {}
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    // Null for a size above the block's, or without memory.
    void* Take(std::size_t size) noexcept;
    void Give(void* p) noexcept;
    // Blocks made so far (in use or free).
    int32_t Blocks() const;
    // Makes blocks in one slab until count of them exist.
    void Reserve(int32_t count) noexcept;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    const std::size_t block_;
    mutable std::mutex lock_;
    FreeBlock* free_ = nullptr;
    int32_t blocks_ = 0;
};

}  // namespace spark
