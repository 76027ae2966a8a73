// Effects that work on the picture already drawn: the screen blur ("129"),
// either an echo of the whole frame drawn over itself with a growing or
// shrinking texture scale, or a radial smear around a point in the world
// along the directions of the blur texture; and the defence ripple ("50"),
// a camera-facing quad that refracts the frame behind it through its
// texture while it grows and fades. Each copies the frame drawn so far into
// the graphics context's full-size screen copy before it draws from it.
#pragma once

#include <cstdint>

#include "effects/EffectScene.h"
#include "effects/EffectTask.h"

class CNextPostEffect;
class INextTex;
namespace gfx {
class Device;
}

// Two-word texture coordinate and ARGB colour of the screen draws (24 bytes).
struct ScreenFxVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenFxVertex) == 24);

namespace ScreenFxShader {
// The refraction and the radial smear draw with the shared effect shader's
// technique 9 "TechEffectScreen" and 10 "TechEffectBlur", made on first use
// on the device; Release frees it before the device goes.
void Release();
// Effects this process started and draws it made, by kind (tests and
// benchmarks).
struct Stats {
    uint64_t echoesMade = 0, radialsMade = 0, ripplesMade = 0;
    uint64_t echo = 0, radial = 0, ripple = 0;
};
Stats& DrawStats();
}  // namespace ScreenFxShader

// A channel in 0..1 as a byte: >= 1 gives 255, <= 0 (and NaN) 0, else
// value x 255 + 0.5 truncated.
uint32_t ScreenFxByte(float v);

class EffectBlurScene final : public EffectScene {
public:
    ~EffectBlurScene() override { Detach(); }
    void Draw(CNextGraphic* graphic) override;

    uint32_t colour = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t positioned = 0;
    float position[3] = {0, 0, 0};
};

class EffectBlur final : public EffectTask {
public:
    EffectBlur(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {}
    ~EffectBlur() override;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    // The process-wide blur texture from "data/common/blur.dds"; 0 (the
    // start-up list's success) also when the file is missing, since the
    // positioned blur then draws nothing.
    static int LoadTexture();
    // The same from a DDS image in memory (tests); false when it cannot be made.
    static bool LoadTexture(CNextGraphic* graphic, const uint8_t* dds, size_t size);
    static void ReleaseTexture();
    static INextTex* Texture();
    // Where the echo draws; null uses the application's.
    static void SetPostEffect(CNextPostEffect* post);

    void SetParams(const float*, int32_t) override {}
    int32_t GetExtraDelay() override { return 0; }
    void CreateSprite() override {}
    void OnStandAction() override {}
    void OnApplied(const EffectEvent& e) override;
    void UpdateSprite(int32_t paused) override;
    void StepEffect() override;

    const EffectBlurScene& Scene() const { return scene_; }
    bool Positioned() const { return positioned_ != 0; }
    int32_t Frame() const { return frame_; }

private:
    EffectBlurScene scene_;
    float colour0_[4] = {0, 0, 0, 0}, colour1_[4] = {0, 0, 0, 0};
    float scaleX_ = 1.0f, scaleY_ = 1.0f, fx_ = 1.0f, fy_ = 1.0f;
    int32_t frame_ = 0, span_ = 0, extra_ = 0, positioned_ = 0;
};

// Holds one reference to its texture (EffectScene::texture), given back
// when it leaves its list.
class EffectDefenceScene final : public EffectScene {
public:
    ~EffectDefenceScene() override { Detach(); }
    void Draw(CNextGraphic* graphic) override;
    void Detach() override;
    void SetTexture(INextTex* t);

    float position[3] = {0, 0, 0};
    float size[3] = {0, 0, 0};
    float alpha = 1.0f;
    float growth = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

class EffectDefence final : public EffectTask {
public:
    static constexpr uint32_t kPriorityOffset = 16;

    EffectDefence(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {}
    ~EffectDefence() override;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    void SetParams(const float*, int32_t) override {}
    int32_t GetExtraDelay() override { return 0; }
    void CreateSprite() override {}
    void OnStandAction() override {}
    void OnApplied(const EffectEvent& e) override;
    void UpdateSprite(int32_t paused) override;
    void StepEffect() override;

    const EffectDefenceScene& Scene() const { return scene_; }
    int32_t Frame() const { return frame_; }

private:
    EffectDefenceScene scene_;
    int32_t frame_ = 0, span_ = 0;
};

// Binds "129" and "50" in the common chain and registers the blur texture
// with the resident data.
void RegisterScreenEffects();
