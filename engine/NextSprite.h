// Sprites and the sprite batch. A sprite is a draw-list node that turns its
// placement and source rectangle into six pre-transformed vertices; the
// batch collects them and draws one call per run of sprites that share a
// texture and a blend kind, at most its capacity per call.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/NextScene.h"
#include "engine/NextShader.h"
#include "platform/gfx.h"

class CNextGraphic;
class INextTex;

struct NextSpriteVertex {
    float x = 0, y = 0, z = 0, rhw = 0;
    uint32_t color = 0;     // ARGB
    uint32_t addColor = 0;  // ARGB: the tint the pixel turns towards by its alpha
    float u = 0, v = 0;

    NextSpriteVertex& SetPosition(float px, float py, float pz, float prhw) {
        x = px, y = py, z = pz, rhw = prhw;
        return *this;
    }
    NextSpriteVertex& SetUV(float pu, float pv) {
        u = pu, v = pv;
        return *this;
    }
};
static_assert(sizeof(NextSpriteVertex) == 32);

// Sprite blend kinds (the batch's own table, not the mesh presets).
enum NextSpriteBlend : int32_t {
    kSpriteBlendNormal = 0,
    kSpriteBlendAdd = 1,
    kSpriteBlendSub = 2,
    kSpriteBlendMul = 3,
    kSpriteBlendOpaque = 4,
    kSpriteBlendNone = 5,  // the batch's kind after End: the next sprite sets its blend
};

class INextSpriteManager {
public:
    virtual ~INextSpriteManager() = default;
    // 1 on success, 0 on failure.
    virtual int Init(gfx::Device* device, uint32_t capacity) = 0;
    virtual void Begin(bool antialiased, bool clamped) = 0;
    // Six vertices of one sprite.
    virtual void Draw(INextTex* texture, const NextSpriteVertex* vertices, int32_t blend) = 0;
    virtual void End() = 0;
    virtual void Release() = 0;
};

// The built-in sprite effect (four techniques, one pass each).
const NextEffectDesc& NextSpriteEffectDesc();

class CNextSpriteManager final : public INextSpriteManager {
public:
    // A batch initialised on the graphic's device; null when either fails.
    static CNextSpriteManager* Create(CNextGraphic* graphic, uint32_t capacity);

    CNextSpriteManager() = default;
    ~CNextSpriteManager() override;
    CNextSpriteManager(const CNextSpriteManager&) = delete;
    CNextSpriteManager& operator=(const CNextSpriteManager&) = delete;

    int Init(gfx::Device* device, uint32_t capacity) override;
    void Begin(bool antialiased, bool clamped) override;
    void Draw(INextTex* texture, const NextSpriteVertex* vertices, int32_t blend) override;
    void End() override;
    void Release() override { delete this; }

    uint32_t Capacity() const { return capacity_; }
    uint32_t Count() const { return count_; }
    bool IsBegun() const { return begun_; }
    int32_t CurrentBlend() const { return blend_; }
    NextShader* Effect() const { return effect_.get(); }

private:
    void Flush();
    void SetBlend(int32_t blend);

    gfx::Device* device_ = nullptr;
    NextSpriteVertex* vertices_ = nullptr;  // 32-byte aligned
    std::unique_ptr<NextSpriteVertex[]> allocation_;
    INextTex* texture_ = nullptr;
    uint32_t capacity_ = 0;
    bool antialiased_ = false, clamped_ = false;
    int32_t blend_ = kSpriteBlendNone;
    std::unique_ptr<NextShader> effect_;
    NextTechniqueHandle techSprite_ = nullptr, techAnti_ = nullptr, techClamp_ = nullptr, techAntiClamp_ = nullptr;
    gfx::VertexDecl* decl_ = nullptr;
    uint32_t count_ = 0;
    bool begun_ = false;
};

struct NextSpriteRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
struct NextSpriteRectF {
    float x = 0, y = 0, width = 0, height = 0;
};

class CNextSprite : public CNextScene {
public:
    enum Flags : uint32_t { kFlipVertical = 1, kFlipHorizontal = 2, kWholeTexture = 4 };
    static constexpr int kAllCorners = -1;

    CNextSprite() : CNextScene(0) {}

    // Builds the vertices; hands them to the batch when both a batch and a
    // texture are set.
    void Draw(CNextGraphic* graphic) override;
    void BuildVertices();

    void SetManager(INextSpriteManager* batch) { batch_ = batch; }
    INextSpriteManager* GetManager() const { return batch_; }
    void SetTexture(INextTex* texture) { texture_ = texture; }
    INextTex* GetTexture() const { return texture_; }

    void SetPosition(float x, float y) { x_ = x, y_ = y; }
    void SetX(float x) { x_ = x; }
    void SetY(float y) { y_ = y; }
    void GetPosition(float* x, float* y) const;
    float GetX() const { return x_; }
    float GetY() const { return y_; }
    void SetZ(float z) { z_ = z; }
    float GetZ() const { return z_; }
    // Where the image's centre lies relative to the position, unscaled pixels.
    void SetCenter(float x, float y) { pivotX_ = x, pivotY_ = y; }
    void SetScale(float x, float y) { scaleX_ = x, scaleY_ = y; }
    void SetScaleX(float x) { scaleX_ = x; }
    void SetScaleY(float y) { scaleY_ = y; }
    void GetScale(float* x, float* y) const;
    float GetScaleX() const { return scaleX_; }
    float GetScaleY() const { return scaleY_; }
    // Radians about the screen's z axis, around the position.
    void SetRotation(float radians) { rotation_ = radians; }
    float GetRotation() const { return rotation_; }

    // Texel rectangles; each clears the whole-texture and normalised flags.
    void SetSrcRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetSrcRectF(float x, float y, float width, float height);
    void SetSrcRectFrom(const NextSpriteRect& r) { SetSrcRect(r.x, r.y, r.width, r.height); }
    void SetSrcRectFromF(const NextSpriteRectF& r) { SetSrcRectF(r.x, r.y, r.width, r.height); }
    // Texture coordinates used as they stand.
    void SetSrcRectNormalized(float left, float top, float right, float bottom);
    // The integer forms truncate.
    void GetSrcRect(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) const;
    void GetSrcRectInt(NextSpriteRect* out) const;
    void GetSrcRectF(NextSpriteRectF* out) const;

    // Corner 0..3 (top-left, top-right, bottom-left, bottom-right), or all
    // four for a negative corner; corners above 3 are ignored.
    void SetColor(uint32_t argb, int corner = kAllCorners);
    void SetColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b, int corner = kAllCorners);
    void SetAddColor(uint32_t argb, int corner = kAllCorners);
    void SetAddColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b, int corner = kAllCorners);
    // Replaces only the alpha byte with alpha x 255 truncated (alpha kept in 0..1).
    void SetAlpha(float alpha, int corner = kAllCorners);
    // 0 for a corner above 3 (a negative corner reads corner 0).
    uint32_t GetColor(int corner) const;
    uint32_t GetAddColor(int corner) const;

    void SetFlags(uint32_t flags) { flags_ = flags; }
    uint32_t GetFlags() const { return flags_; }
    void SetBlend(int32_t blend) { blend_ = blend; }
    int32_t GetBlend() const { return blend_; }
    bool IsNormalized() const { return normalized_; }

    // The six vertices of the last build (triangles 0-1-2 and 3-2-1).
    const NextSpriteVertex* Vertices() const { return vertices_; }

private:
    static void SetCorners(uint32_t* corners, uint32_t value, int corner);

    INextSpriteManager* batch_ = nullptr;
    INextTex* texture_ = nullptr;
    float x_ = 0, y_ = 0, z_ = 0;
    float pivotX_ = 0, pivotY_ = 0;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    float src_[4] = {0, 0, 0, 0};
    uint32_t colors_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t addColors_[4] = {0, 0, 0, 0};
    uint32_t flags_ = kWholeTexture;
    int32_t blend_ = kSpriteBlendNormal;
    NextSpriteVertex vertices_[6];
    bool normalized_ = false;
};
