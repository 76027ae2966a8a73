// The drawing half of a menu layout: the animation evaluator, the source
// rectangle with its scroll and wipe, the item sprite (picture fades,
// stencil masks, scroll and wipe pieces), the batch markers every screen
// brackets its items with, and the drifting-cloud background.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "frontend/menu/MenuSpriteList.h"

class CNextGraphic;
class INextTex;

// What one evaluation of a key animation gives; a track without keys leaves
// its fields as they were.
struct MenuAnimValues {
    float x = 0, y = 0, z = 0;          // track 0
    float scaleX = 1, scaleY = 1;       // track 1
    float rotation = 0, rotation2 = 0;  // track 2, degrees
    float spare0 = 0, spare1 = 0;       // track 3
    float r = 1, g = 1, b = 1, a = 1;   // track 4
};

// One animation of a layout's "ASM " list, by index.
class MenuSpriteAnim {
public:
    MenuSpriteAnim() = default;
    MenuSpriteAnim(const CMenuSpriteAnimList* list, uint32_t index) : list_(list), index_(index) {}

    bool IsValid() const { return list_ && index_ < list_->Count(); }
    uint32_t Index() const { return index_; }
    bool HasTrack(int track) const { return IsValid() && list_->KeyCount(index_, track) > 0; }
    // Every track at time (frames), each repeating with its own last key.
    void Evaluate(float time, MenuAnimValues* values) const;
    // The largest last-key frame of tracks 0, 1, 2 and 4; 0 when empty.
    uint32_t GetLength() const;

private:
    const CMenuSpriteAnimList* list_ = nullptr;
    uint32_t index_ = 0;
};

// The blend weight of key mode m at fraction f; 0 (the earlier key held)
// for a mode without one. The spline mode 1 is not a weight.
float MenuAnimWeight(uint32_t mode, float f);

class CMenuSpriteRect {
public:
    enum WipeFlags : uint32_t {
        kWipeRunning = 0x01,
        kWipeY = 0x02,
        kWipeXFromRight = 0x08,
        kWipeXFromLeft = 0x10,
        kWipeReverse = 0x20,
    };

    virtual ~CMenuSpriteRect() = default;

    void Clear() { *this = CMenuSpriteRect{}; }
    void SetFromKey(const MenuSpriteItem& item);
    void Set(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { this->x = x, this->y = y, width = w, height = h; }
    void SetOffset(float x, float y) { offsetX = x, offsetY = y; }
    void CopyFrom(const CMenuSpriteRect& other) { *this = other; }
    void StartWipeX(float length, float softness, bool reverse);
    void StartWipeY(float length, float softness, bool reverse);
    void GetWipe(float* progress, float* softX, float* softY) const;
    void SetScroll(float speedU, float speedV) {
        scrollSpeedU = speedU, scrollSpeedV = speedV;
        scrolling = speedU != 0.0f || speedV != 0.0f;
    }
    // One frame of the wipe and the scroll.
    void Update();

    uint32_t x = 0, y = 0, width = 0, height = 0;
    float offsetX = 0, offsetY = 0;
    bool scrolling = false;
    float scrollSpeedU = 0, scrollSpeedV = 0;
    float scrollU = 0, scrollV = 0;
    uint32_t wipeFlags = 0;
    float wipeProgress = 0, wipeLength = 0, wipeCounter = 0;
    float softX = 0, softY = 0;
};

class CMenuSprite : public CNextSprite {
public:
    enum DrawFlags : uint32_t { kShown = 0x001, kStencilWriter = 0x200, kStencilMasked = 0x400 };
    enum FadeFlags : uint32_t { kFadeDip = 0x1, kFadeCross = 0x2, kFadeSoftWipe = 0x4 };

    // 0 when index is the current picture; else the current one becomes the
    // previous (its rectangle copied) and the answer is 1.
    int SetAnime(int32_t index, INextTex* texture);
    void ReplaceAnime(INextTex* texture);
    void SetRect(CMenuSpriteRect* rect) { rect_ = rect; }
    CMenuSpriteRect* GetRect() const { return rect_; }

    // The draw bit, and the scene node's own switch with it.
    void SetShown(bool shown) {
        drawFlags_ = shown ? (drawFlags_ | kShown) : (drawFlags_ & ~kShown);
        SetEnabled(shown);
    }
    bool IsShown() const { return (drawFlags_ & kShown) != 0; }
    void SetStencilWriter(bool on, int32_t reference);
    void SetStencilMasked(bool on, int32_t reference);
    uint32_t GetDrawFlags() const { return drawFlags_; }
    void SetFade(uint32_t flags, float progress) { fadeFlags_ = flags, fadeProgress_ = progress; }
    uint32_t GetFadeFlags() const { return fadeFlags_; }
    int32_t GetPictureIndex() const { return picture_; }
    INextTex* GetPicture() const { return texture_; }
    INextTex* GetPreviousPicture() const { return prevTexture_; }

    void Draw(CNextGraphic* graphic) override;

private:
    void DrawPictures(CNextGraphic* graphic);
    void DrawWithRect(INextTex* texture, const CMenuSpriteRect& rect, float weight, uint32_t softWipe,
                      float softProgress);
    // One quad of texels [u0, u1) x [v0, v1), its centre displaced by (dx, dy)
    // unscaled pixels from the rectangle's centre, each corner's alpha scaled.
    void Piece(INextTex* texture, float u0, float v0, float u1, float v1, float dx, float dy,
               const float alpha[4]);

    int32_t picture_ = -1;
    INextTex* texture_ = nullptr;
    int32_t prevPicture_ = -1;
    INextTex* prevTexture_ = nullptr;
    CMenuSpriteRect prevRect_;
    uint32_t drawFlags_ = 0;
    int32_t stencilRef_ = 1;
    uint32_t fadeFlags_ = 0;
    float fadeProgress_ = 0;
    CMenuSpriteRect* rect_ = nullptr;
    float weight_ = 1.0f;
};

// Opens the sprite batch (anti-aliased, not clamped) where the draw walk
// reaches it; the end marker closes it.
class CMenuSpriteTop : public CNextSprite {
public:
    void Draw(CNextGraphic* graphic) override;
};
class CMenuSpriteEnd : public CNextSprite {
public:
    void Draw(CNextGraphic* graphic) override;
};

// A plain coloured square that keeps its place among the batched menu
// sprites: the items below it are flushed before it draws, and the batch
// opens again for the items above it. Without a batch it draws as it is.
class CMenuSpriteSquare : public CNextSquare {
public:
    void SetManager(INextSpriteManager* batch) { batch_ = batch; }
    void Draw(CNextGraphic* graphic) override;

private:
    INextSpriteManager* batch_ = nullptr;
};

// A full-screen pass of one program over a quad of texture coordinates
// (0, 0) to (u, v): the program, its technique and its vertex layout,
// made on the graphic's device at game start and freed at shut-down.
class MenuScreenProgram {
public:
    // 1 always; without a device or with a program that does not build the
    // pass draws nothing (and says so once in the log as `what`).
    int Create(CNextGraphic* graphic, const NextEffectDesc& desc, const char* technique, const char* what);
    void Release();
    bool Ready() const { return shader_ && technique_ && decl_; }
    // The technique chosen, for setting its parameters before DrawQuad.
    NextShader& Shader() { return *shader_; }
    void Select() { shader_->SetTechnique(technique_); }
    // One quad over the whole viewport, white, texture coordinates to (u, v).
    void DrawQuad(gfx::Device* device, float u = 1.0f, float v = 1.0f);

private:
    std::unique_ptr<NextShader> shader_;
    NextTechniqueHandle technique_ = nullptr;
    gfx::VertexDecl* decl_ = nullptr;
};

// The drifting clouds behind the main menu: one full-screen pass of the
// "MenuCloud" program over three layout pictures (vertical wave, horizontal
// wave, cloud). Without the program it draws nothing.
class CMenuSpriteCloud : public CNextSprite {
public:
    void SetTextures(INextTex* waveV, INextTex* waveH, INextTex* cloud) {
        waveV_ = waveV, waveH_ = waveH, cloud_ = cloud;
    }
    float GetTime() const { return time_; }
    void Draw(CNextGraphic* graphic) override;

private:
    INextTex* waveV_ = nullptr;
    INextTex* waveH_ = nullptr;
    INextTex* cloud_ = nullptr;
    float time_ = 0;
};

// Game start and shut-down: the cloud program on the graphic's device.
int CreateMenuCloudShader(CNextGraphic* graphic);
void ReleaseMenuCloudShader();
