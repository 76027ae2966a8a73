// Meshes of 3D models: primitives (vertex and index buffers, a vertex
// declaration and a list of indexed draws), the geometry that copies of a
// mesh share, and the mesh record that draws it through the shared mesh
// effect with its skeleton's bone palette or its model's world matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Math3D.h"
#include "platform/gfx.h"

class CNextGraphic;
class CNextKinetic;
class CNextAffMaterialManager;
class NextShader;
struct NextTechniqueHandleTable;

// Tallies of the mesh path since the last reset, for tests and benchmarks.
struct NextMeshCounters {
    uint64_t primitives = 0;      // triangles drawn
    uint64_t paletteUploads = 0;  // bone palettes written to the effect
    uint64_t culled = 0;          // meshes the cull test skipped
};

struct NextDrawRecord {
    uint32_t type = 0;  // 4 triangle list, 5 triangle strip; others are skipped
    uint32_t count = 0;  // indices
    uint32_t start = 0;  // first index
};

class CNextAffPrimitive {
public:
    static constexpr size_t kMaterialBlockSize = 52;
    // Vertex strides above this are refused.
    static constexpr uint32_t kMaxStride = 1024;

    CNextAffPrimitive() = default;
    virtual ~CNextAffPrimitive() { Clear(); }
    CNextAffPrimitive(const CNextAffPrimitive&) = delete;
    CNextAffPrimitive& operator=(const CNextAffPrimitive&) = delete;

    // A whole "MAGR" chunk (header included). 0 for another tag; -1 for a
    // null chunk or a malformed one: a sub-chunk past its end, a repeated
    // sub-chunk, a short "MATD", a "VTEL" without its end marker or with an
    // element past the stride, a stride of 0 or above kMaxStride, "PIDX"
    // bytes past its payload or odd, an index past the vertices, or a draw
    // past the indices. A primitive without "VTEL" has no vertices and draws
    // nothing. A device buffer that cannot be made stays missing.
    int ReadMagr(CNextGraphic* graphic, const uint8_t* chunk, size_t size);
    void Clear();

    // Triangles drawn.
    uint32_t Draw(CNextGraphic* graphic) const;
    // -1 when the material index is outside the list; otherwise the draw
    // inside one effect pass, with the material's blend kind and textures
    // when applyBlend is set.
    int DrawWithMaterial(CNextGraphic* graphic, const CNextAffMaterialManager* materials, NextShader* effect,
                         bool applyBlend, uint32_t pass) const;

    bool Textured() const;
    int32_t MaterialIndex() const;
    const uint8_t* MaterialBlock() const { return material_; }
    uint32_t Stride() const { return stride_; }
    uint32_t VertexCount() const { return vertexCount_; }
    uint32_t IndexCount() const { return indexCount_; }
    const std::vector<NextDrawRecord>& Draws() const { return draws_; }
    const std::vector<gfx::VertexElement>& Elements() const { return elements_; }
    // The largest blend index of each of the four components (-1 without
    // blend indices); bytes of another type than UByte4 count as 255.
    const int32_t* MaxBlendIndex() const { return maxBlendIndex_; }

private:
    int Validate(const uint8_t* vertices, uint32_t vertexBytes, const uint8_t* indices);

    CNextGraphic* graphic_ = nullptr;
    uint8_t material_[kMaterialBlockSize] = {};
    std::vector<NextDrawRecord> draws_;
    std::vector<gfx::VertexElement> elements_;
    uint32_t vertexBytes_ = 0;
    uint32_t stride_ = 0;
    uint32_t vertexCount_ = 0;
    uint32_t indexCount_ = 0;
    int32_t maxBlendIndex_[4] = {-1, -1, -1, -1};
    gfx::Buffer* vertexBuffer_ = nullptr;
    gfx::Buffer* indexBuffer_ = nullptr;
    gfx::VertexDecl* decl_ = nullptr;
};

struct NextMeshBounds {
    static constexpr size_t kSize = 56;
    static constexpr uint32_t kViewFacing = 1;
    static constexpr uint32_t kLand = 2;

    uint32_t word = 0;
    m3d::Vec3 centre;
    float radius = 0.0f;
    m3d::Vec3 boxMin, boxMax;
    uint32_t influences = 0;
    int32_t palette = 0;
    uint32_t flags = 0;
};

class CNextAffMeshData {
public:
    CNextAffMeshData() = default;
    virtual ~CNextAffMeshData();
    CNextAffMeshData(const CNextAffMeshData&) = delete;
    CNextAffMeshData& operator=(const CNextAffMeshData&) = delete;

    // A whole "MDLD" chunk: "MGBL" (at least 56 bytes) and the primitives.
    // 0 for another tag, -1 for a null or malformed chunk.
    int ReadMdld(CNextGraphic* graphic, const uint8_t* chunk, size_t size);

    int DrawAll(CNextGraphic* graphic, const CNextAffMaterialManager* materials, NextShader* effect, bool applyBlend,
                uint32_t pass) const;
    int DrawPlain(CNextGraphic* graphic) const;

    void AddShare() { ++shareCount_; }
    // Drops a share; the data goes with the last.
    void Release();
    int32_t ShareCount() const { return shareCount_; }

    CNextGraphic* graphic = nullptr;
    NextMeshBounds bounds;
    std::vector<CNextAffPrimitive*> primitives;

private:
    int32_t shareCount_ = 0;
};

class CNextAffMesh {
public:
    enum Drawing : int { kSkinnedMesh = 0, kSkinnedPointMesh, kStandardMesh, kStandardPointSampleMesh, kDrawingCount };
    enum Special : int { kLandMesh = 0, kZWriteOnly, kSpecialCount };
    static constexpr size_t kNameSize = 64;

    CNextAffMesh() { Init(); }
    virtual ~CNextAffMesh() { Release(); }
    CNextAffMesh(const CNextAffMesh&) = delete;
    CNextAffMesh& operator=(const CNextAffMesh&) = delete;

    virtual void Draw(CNextGraphic* graphic, NextShader* effect, uint32_t pass);

    void Init();
    int ReadMdld(CNextGraphic* graphic, const uint8_t* chunk, size_t size);
    int CloneInto(CNextAffMesh& target) const;
    void Release();
    void DrawDepth(CNextGraphic* graphic);
    void WriteSkinnedParams(CNextGraphic* graphic, NextShader* effect);
    void WriteStaticParams(CNextGraphic* graphic, NextShader* effect);
    void WriteSkinnedDepthParams(CNextGraphic* graphic, NextShader* effect);
    void WriteStaticDepthParams(CNextGraphic* graphic, NextShader* effect);
    int32_t CullTest(CNextGraphic* graphic);
    // The static world matrix and world-view-projection of the current view.
    void StaticMatrices(CNextGraphic* graphic, m3d::Mat4* world, m3d::Mat4* worldViewProj) const;
    bool IsSkinned() const;
    // The skeleton's palette run k into the effect unless it was the last one
    // written; false when k names no run.
    static bool UploadPalette(CNextKinetic* kinetic, int32_t k, NextShader* effect);

    // The shared mesh effect and its technique tables; CreateShared makes it
    // (dropping an earlier one) and registers it for the brightness passes.
    static bool CreateShared(CNextGraphic* graphic);
    static void DestroyShared();
    static NextShader* SharedEffect();
    static NextTechniqueHandleTable* Techniques();
    static NextMeshCounters& Counters();

    char name[kNameSize] = {};
    CNextAffMeshData* data = nullptr;
    CNextKinetic* kinetic = nullptr;
    const m3d::Mat4* world = nullptr;
    m3d::Vec3 offset;
    CNextAffMaterialManager* materials = nullptr;
    int32_t display = 1;
    int32_t defaultDisplay = 1;
    int32_t sharedData = 0;
    uint8_t ownBlend = 0;
    int32_t blendKind = 6;
    m3d::Vec4 mulColor{1, 1, 1, 1};
    m3d::Vec4 addColor{0, 0, 0, 0};
    int32_t word2 = 2;
    m3d::Vec4 diffuse{1, 1, 1, 1};
    m3d::Vec4 ambient{0, 0, 0, 0};
    int32_t pointSample = 0;
    int32_t option = 1;
    int32_t land = 0;
    int32_t wordAfterLand = 0;
    // 1: the mesh's bounds are tested against the view before it draws.
    int32_t culling = 0;
    int32_t culled = 0;
    // 1: drawn with the linear fog of the render states; 0: without.
    int32_t fogMark = 0;
    // Marks a mesh that a cloth set-up moves; drawn like any other.
    int32_t clothFlag = 0;
};
