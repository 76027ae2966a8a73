// Coloured shapes drawn without models: screen rectangles, wire spheres and
// the after-image ribbon that follows a weapon or limb. All draw through one
// shared primitive effect made once the device exists.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Math3D.h"
#include "engine/NextScene.h"
#include "engine/NextShader.h"
#include "engine/NextSpline.h"
#include "platform/gfx.h"

class CNextGraphic;
class INextTexArray;

// The shared primitive effect, its three declarations and six techniques.
class CNextPrimitive {
public:
    enum Decl : int { kDeclScreen = 0, kDecl3D, kDeclTextured3D, kDeclCount };
    enum Technique : int {
        kTech2DPrim = 0,
        kTech3DPrim,
        kTech3DSword,
        kTech3DSwordDimens,
        kTech3DCylinder,
        kTechFlame,
        kTechniqueCount
    };
    static const char* const kTechniqueNames[kTechniqueCount];

    // Releases what was there, then makes the effect and the declarations.
    // Returns 0; an effect that fails leaves the techniques unset.
    static int InitShared(gfx::Device* device);
    static void ReleaseShared();

    static NextShader* Effect();
    static gfx::VertexDecl* Declaration(int index);
    static NextTechniqueHandle TechniqueHandle(int index);
};

const NextEffectDesc& NextPrimitiveEffectDesc();

struct NextScreenVertex {
    float x = 0, y = 0, z = 0, rhw = 0;
    uint32_t color = 0;
};
static_assert(sizeof(NextScreenVertex) == 20);
struct NextColorVertex {
    float x = 0, y = 0, z = 0;
    uint32_t color = 0;
};
static_assert(sizeof(NextColorVertex) == 16);
struct NextTexColorVertex {
    float x = 0, y = 0, z = 0;
    uint32_t color = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(NextTexColorVertex) == 24);

class CNextPrimitiveBase : public CNextScene {
public:
    CNextPrimitiveBase() : CNextScene(0) {}
    ~CNextPrimitiveBase() override;

protected:
    void ReleaseBuffers();

    gfx::Buffer* vertexBuffer_ = nullptr;
    gfx::Buffer* indexBuffer_ = nullptr;
};

// A screen rectangle of four vertices in strip order TL, TR, BL, BR; it draws
// with the blend states in force.
class CNextSquare : public CNextPrimitiveBase {
public:
    CNextSquare() = default;

    void SetRect(float left, float top, float right, float bottom);
    void SetRectXYWH(float x, float y, float width, float height) { SetRect(x, y, x + width, y + height); }
    // One vertex 0..3, or all four for a negative index.
    void SetColor(uint32_t argb, int index = -1);
    void SetAlphaByte(uint8_t alpha, int index = -1);
    // Alpha x 255 truncated, kept in 0..1.
    void SetAlpha(float alpha, int index = -1);
    const NextScreenVertex* Vertices() const { return vertices_; }

    void Draw(CNextGraphic* graphic) override;

private:
    NextScreenVertex vertices_[4];
};

// A wire sphere of rings and meridians drawn as one line strip.
class CNextSphere : public CNextPrimitiveBase {
public:
    // Slices below 6 give 6; above 255 give 255, so 16-bit indices suffice.
    static constexpr int kMinSlices = 6, kMaxSlices = 255;

    // 0, or -1 when a buffer cannot be made (both are released).
    int Build(gfx::Device* device, int slices, uint32_t color, float diameter);
    int BuildRadius(gfx::Device* device, int slices, uint32_t color, float radius) {
        return Build(device, slices, color, radius * 2.0f);
    }

    void SetScale(float x, float y, float z) { scaleX = x, scaleY = y, scaleZ = z; }
    void SetPosition(float x, float y, float z) { posX = x, posY = y, posZ = z; }
    uint32_t VertexCount() const { return vertexCount_; }
    uint32_t LineCount() const { return lineCount_; }
    const m3d::Mat4& World() const { return world_; }

    void Draw(CNextGraphic* graphic) override;

    float scaleX = 1, scaleY = 1, scaleZ = 1;
    float posX = 0, posY = 0, posZ = 0;
    uint32_t zEnable = 1;

private:
    m3d::Mat4 world_;
    uint32_t vertexCount_ = 0, lineCount_ = 0;
};

// One 3D track: a spline per coordinate.
class NextSplineVec3 {
public:
    // n keys at uniform parameters; 0, or -1 with the track empty.
    int Build(int32_t n);
    void PushBack(const m3d::Vec3& p);
    void Fill(const m3d::Vec3& p);
    m3d::Vec3 Evaluate(float t) const;
    void Release();
    bool IsBuilt() const { return x_.IsBuilt(); }
    int32_t GetCount() const { return x_.GetCount(); }

private:
    NextSpline x_, y_, z_;
};

// The after-image ribbon: a textured strip between two smoothed edges.
class CNextSpectrum : public CNextPrimitiveBase {
public:
    static constexpr int kStepsPerSegment = 32;
    static constexpr int kMinCapacity = 3;

    // The after-image textures shared by every ribbon (not held).
    static void SetTextureList(INextTexArray* list);
    static INextTexArray* TextureList();

    // 0, or -1 for a capacity below 3 or no memory (the ribbon stays empty).
    int Create(int ignored, int32_t capacity);
    void Reset(const m3d::Vec3& top, const m3d::Vec3& bottom);
    void Push(const m3d::Vec3& top, const m3d::Vec3& bottom);

    // Nothing before Create, and nothing when the texture list has no
    // texture at the ribbon's number.
    void Draw(CNextGraphic* graphic) override;

    int32_t Capacity() const { return capacity_; }
    int32_t Filled() const { return filled_; }
    // Top and bottom vertex of each step, in turn.
    const NextTexColorVertex* Vertices() const { return vertices_.get(); }

    uint32_t topColor = 0xFF00A0FFu;
    uint32_t bottomColor = 0xFF0000FFu;
    m3d::Vec3 offset;
    int32_t textureNumber = 0;
    int32_t blend = 0;

private:
    std::unique_ptr<NextTexColorVertex[]> vertices_;
    std::unique_ptr<NextTexColorVertex[]> scratch_;  // the vertices moved by the offset
    int32_t capacity_ = 0;
    int32_t filled_ = 0;
    NextSplineVec3 top_, bottom_;
};
