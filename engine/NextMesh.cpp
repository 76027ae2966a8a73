/*
 * Loads model meshes from tagged chunks and draws them with one shared effect. A mesh reads an
 * MDLD chunk into mesh data, which makes a primitive with its own buffers for each MAGR chunk
 * inside; clones share that data through a count. Draw culls, writes skinned or static parameters,
 * then lets each primitive bind its material and run its pass, while DrawDepth draws all
 * primitives in a single pass without materials. The effect, its technique handles and the
 * counters are static state, and CreateShared has to succeed before DrawDepth can draw.
 */
#include "engine/NextMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "engine/NextAffTexture.h"
#include "engine/NextBone.h"
#include "engine/NextBytes.h"
#include "engine/NextGraphic.h"
#include "engine/NextMaterial.h"
#include "engine/NextMeshEffect.h"
#include "engine/NextModelChunks.h"
#include "engine/NextPass.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"

namespace {

// MDLD is the outer chunk and holds MGBL and MAGR; a MAGR chunk holds VRTB, MATD, VTEL, PRIM and
// PIDX. Chunks with other tags are skipped by the readers.
constexpr uint32_t kTagMagr = NextTag("MAGR");
constexpr uint32_t kTagVrtb = NextTag("VRTB");
constexpr uint32_t kTagMatd = NextTag("MATD");
constexpr uint32_t kTagVtel = NextTag("VTEL");
constexpr uint32_t kTagPrim = NextTag("PRIM");
constexpr uint32_t kTagPidx = NextTag("PIDX");
constexpr uint32_t kTagMdld = NextTag("MDLD");
constexpr uint32_t kTagMgbl = NextTag("MGBL");

// The device is remembered so that the release hook can tell whether the effect belongs to the
// device going away. The counters outlive the effect, since DestroyShared does not reset them.
struct SharedMeshEffect {
    std::unique_ptr<NextShader> effect;
    gfx::Device* device = nullptr;  // the effect's
    NextTechniqueHandleTable techniques;
    NextMeshCounters counters;
};

SharedMeshEffect& Shared() {
    static SharedMeshEffect s;
    return s;
}

// Size in bytes of one vertex element, used to check that it fits the stride. Types not listed
// count as 4 bytes.
uint32_t ElementBytes(uint8_t type) {
    using gfx::DeclType;
    switch (static_cast<DeclType>(type)) {
    case DeclType::Float1: return 4;
    case DeclType::Float2: return 8;
    case DeclType::Float3: return 12;
    case DeclType::Float4: return 16;
    case DeclType::Short4:
    case DeclType::Short4N:
    case DeclType::UShort4N:
    case DeclType::Float16x4: return 8;
    default: return 4;
    }
}

// Parameters the mesh code writes by name.
void SetNamedInt(NextShader* fx, const char* name, int32_t v) {
    if (fx && fx->Effect()) fx->Effect()->SetInt(fx->Effect()->GetParameterByName(name), v);
}

void SetBrightnessEnabled(NextShader* fx, bool on) {
    if (fx && fx->Effect()) fx->Effect()->SetBool(fx->Effect()->GetParameterByName("g_EnableBrightness"), on);
}

// The shared table for the shared effect; another effect by name.
NextTechniqueHandle Technique(NextShader* fx, bool special, int index) {
    // The stored handles were looked up in the shared effect and are meaningless for another one,
    // hence the pointer comparison. Any other effect pays for a lookup by name at each call.
    SharedMeshEffect& s = Shared();
    if (fx && fx == s.effect.get()) return special ? s.techniques.special[index] : s.techniques.drawing[index];
    if (!fx || !fx->Effect()) return nullptr;
    return fx->Effect()->GetTechniqueByName(special ? kNextMeshSpecialTechniques[index]
                                                    : kNextMeshDrawingTechniques[index]);
}

gfx::Device* DeviceOf(CNextGraphic* g) { return g ? g->Device() : nullptr; }

}  // namespace

// -- primitive ----------------------------------------------------------------

void CNextAffPrimitive::Clear() {
    // Gives back this primitive's references and returns it to the empty state, so that a
    // primitive can be read again. A maxBlendIndex_ of -1 means that no blend index was seen.
    if (vertexBuffer_) vertexBuffer_->Release();
    if (indexBuffer_) indexBuffer_->Release();
    if (decl_) decl_->Release();
    vertexBuffer_ = indexBuffer_ = nullptr;
    decl_ = nullptr;
    graphic_ = nullptr;
    std::memset(material_, 0, sizeof material_);
    draws_.clear();
    elements_.clear();
    vertexBytes_ = stride_ = vertexCount_ = indexCount_ = 0;
    std::fill(std::begin(maxBlendIndex_), std::end(maxBlendIndex_), -1);
}

// The first word of the material block is the textured flag and the second is the index into the
// material manager.
bool CNextAffPrimitive::Textured() const { return NextBytes::ReadU32(material_) != 0; }
int32_t CNextAffPrimitive::MaterialIndex() const { return static_cast<int32_t>(NextBytes::ReadU32(material_ + 4)); }

// A chunk with another tag returns 0 and leaves the primitive untouched. Once the tag matches, the
// old contents are cleared, and a return of -1 can leave the primitive partly filled, so the
// caller should discard it.
int CNextAffPrimitive::ReadMagr(CNextGraphic* graphic, const uint8_t* chunk, size_t size) {
    if (!chunk || size < 8) return -1;
    if (NextBytes::ReadU32(chunk) != kTagMagr) return 0;
    Clear();
    const uint32_t payload = NextBytes::ReadU32(chunk + 4);
    // Subtracting from size avoids the overflow that adding 8 to a huge payload could cause; size
    // is at least 8 here. A 40-byte chunk allows a payload of up to 32.
    if (payload > size - 8) return -1;
    graphic_ = graphic;

    const uint8_t* vertices = nullptr;
    uint32_t vertexBytes = 0;
    const uint8_t* indices = nullptr;
    bool seen[5] = {};
    // True on the first call for an index and false afterwards, which makes a repeated sub-chunk
    // an error.
    auto once = [&seen](int i) { return !std::exchange(seen[i], true); };
    NextChunkCursor cur(chunk + 8, payload);
    NextChunk c;
    while (cur.Next(&c)) {
        if (c.tag == kTagVrtb) {
            if (!once(0)) return -1;
            // This points into the caller's chunk. It is used until the buffers are made below and
            // is not kept.
            vertices = c.data;
            vertexBytes = c.size;
        } else if (c.tag == kTagMatd) {
            // A longer block is accepted, but just the first kMaterialBlockSize bytes are copied.
            if (!once(1) || c.size < kMaterialBlockSize) return -1;
            std::memcpy(material_, c.data, kMaterialBlockSize);
        } else if (c.tag == kTagVtel) {
            if (!once(2) || c.size < 8) return -1;
            // The first word is the stride and the element list starts at byte 8; the word between
            // them is not read.
            stride_ = NextBytes::ReadU32(c.data);
            if (stride_ == 0 || stride_ > kMaxStride) return -1;
            if (!gfx::ParseVertexElements(c.data + 8, c.size - 8, elements_)) return -1;
            // Each element must end within the stride: a Float3 at offset 12 ends at 24, which
            // fits a stride of 24 but not one of 20. Validate relies on this when it reads blend
            // indices out of the vertices.
            for (const gfx::VertexElement& e : elements_)
                if (!gfx::IsDeclEnd(e) && uint32_t{e.offset} + ElementBytes(e.type) > stride_) return -1;
        } else if (c.tag == kTagPrim) {
            if (!once(3)) return -1;
            // Each record is three words, and an incomplete one at the end is ignored: 30 bytes
            // give two records.
            for (uint32_t at = 0; at + 12 <= c.size; at += 12)
                draws_.push_back({NextBytes::ReadU32(c.data + at), NextBytes::ReadU32(c.data + at + 4),
                                  NextBytes::ReadU32(c.data + at + 8)});
        } else if (c.tag == kTagPidx) {
            if (!once(4) || c.size < 4) return -1;
            // The chunk starts with the byte length of the index data, and each index takes 2
            // bytes, so a length of 12 gives 6 indices. An odd length is refused.
            const uint32_t bytes = NextBytes::ReadU32(c.data);
            if (bytes > c.size - 4 || bytes % 2 != 0) return -1;
            indices = c.data + 4;
            indexCount_ = bytes / 2;
        }
    }
    if (cur.Failed()) return -1;
    // Has to run before the buffers are created, because it also sets vertexCount_ and
    // vertexBytes_, which the code below uses.
    if (Validate(vertices, vertexBytes, indices) != 0) return -1;

    // Without a device the primitive still loads and returns 0, but it has no buffers and Draw
    // returns 0 for it.
    gfx::Device* d = DeviceOf(graphic);
    if (d && vertexCount_ > 0) {
        vertexBuffer_ = d->CreateVertexBuffer(vertexBytes_, vertices);
        decl_ = d->CreateVertexDecl(elements_.data());
    }
    if (d && indexCount_ > 0) indexBuffer_ = d->CreateIndexBuffer(size_t{indexCount_} * 2, indices);
    return 0;
}

int CNextAffPrimitive::Validate(const uint8_t* vertices, uint32_t vertexBytes, const uint8_t* indices) {
    if (stride_ > 0 && vertices) {
        // Leftover bytes after the last whole vertex are cut off: 100 bytes with a stride of 24
        // give 4 vertices and 96 bytes.
        vertexCount_ = vertexBytes / stride_;
        vertexBytes_ = vertexCount_ * stride_;
    }
    // With no vertices there is nothing to compare the indices with, and Draw refuses such a
    // primitive anyway.
    if (vertexCount_ > 0) {
        for (uint32_t i = 0; i < indexCount_; ++i)
            if (NextBytes::ReadU16(indices + 2 * i) >= vertexCount_) return -1;
    }
    for (const NextDrawRecord& r : draws_) {
        // Other primitive types are not range-checked; Draw counts zero triangles for them and
        // skips them.
        if (r.type != static_cast<uint32_t>(gfx::Primitive::TriangleList) &&
            r.type != static_cast<uint32_t>(gfx::Primitive::TriangleStrip))
            continue;
        // The sum is made in 64 bits so that a large start plus count cannot wrap around and pass
        // the test.
        if (uint64_t{r.start} + r.count > indexCount_) return -1;
    }
    for (const gfx::VertexElement& e : elements_) {
        if (gfx::IsDeclEnd(e) || e.usage != static_cast<uint8_t>(gfx::DeclUsage::BlendIndices)) continue;
        // Indices in another format are not decoded; 255, the largest value a byte index could
        // have, is assumed for all four.
        if (e.type != static_cast<uint8_t>(gfx::DeclType::UByte4)) {
            std::fill(std::begin(maxBlendIndex_), std::end(maxBlendIndex_), 255);
            break;
        }
        // Finds the highest bone index used in each of the four slots. The element check in
        // ReadMagr keeps these four bytes inside the vertex.
        for (uint32_t v = 0; v < vertexCount_; ++v)
            for (int k = 0; k < 4; ++k)
                maxBlendIndex_[k] = std::max<int32_t>(maxBlendIndex_[k], vertices[size_t{v} * stride_ + e.offset + k]);
    }
    return 0;
}

uint32_t CNextAffPrimitive::Draw(CNextGraphic* graphic) const {
    gfx::Device* d = DeviceOf(graphic);
    if (!d || vertexCount_ == 0 || draws_.empty() || !vertexBuffer_ || !indexBuffer_ || !decl_) return 0;
    d->SetStreamSource(vertexBuffer_, stride_);
    d->SetIndices(indexBuffer_);
    d->SetVertexDecl(decl_);
    uint32_t drawn = 0;
    for (const NextDrawRecord& r : draws_) {
        // A strip of 5 indices makes 3 triangles, and a list of 7 makes 2 with one index left
        // over. Records that make none are skipped.
        uint32_t n = 0;
        if (r.type == static_cast<uint32_t>(gfx::Primitive::TriangleStrip))
            n = r.count >= 3 ? r.count - 2 : 0;
        else if (r.type == static_cast<uint32_t>(gfx::Primitive::TriangleList))
            n = r.count / 3;
        if (n == 0) continue;
        d->DrawIndexedPrimitive(static_cast<gfx::Primitive>(r.type), 0, 0, vertexCount_, r.start, n);
        drawn += n;
    }
    return drawn;
}

// Returns the number of triangles drawn, or -1 when there is no effect or the material index names
// no material. With applyBlend false the blend mode set by the caller stays in force.
int CNextAffPrimitive::DrawWithMaterial(CNextGraphic* graphic, const CNextAffMaterialManager* materials,
                                        NextShader* fx, bool applyBlend, uint32_t pass) const {
    const int32_t index = MaterialIndex();
    const CNextAffMaterial* m = materials ? materials->Get(index) : nullptr;
    if (!m || !fx) return -1;
    if (applyBlend) {
        NextRender::SetBlendMode(graphic, m->blendKind);
        // Brightness is off while a kBlendMul material is drawn and is switched on again below,
        // whatever its state was before.
        if (m->blendKind == kBlendMul) SetBrightnessEnabled(fx, false);
    }
    const bool textured = Textured();
    if (textured) {
        CNextAffMaterial::WriteTextures(*m, fx);
    } else {
        // Empties the three slots so that textures of the primitive drawn before do not stay set.
        fx->SetTexture(SEMID_TEX_DIFFUSE, nullptr);
        fx->SetTexture(SEMID_TEX_SPECULAR, nullptr);
        fx->SetTexture(SEMID_TEX_SHADE, nullptr);
    }
    // The flag in the file is not enough: the effect is told 1 only if the material has a texture
    // set and its slot 0 is filled.
    SetNamedInt(fx, "g_Textured", textured && m->textures && m->textures->GetTexture(0) ? 1 : 0);
    uint32_t drawn = 0;
    // EndPass is called only for a pass that began; the blend mode is put back in both cases.
    if (fx->BeginPass(pass) == 0) {
        drawn = Draw(graphic);
        fx->EndPass();
    }
    if (applyBlend) {
        if (m->blendKind == kBlendMul) SetBrightnessEnabled(fx, true);
        NextRender::ResetBlendMode(graphic);
    }
    return static_cast<int>(drawn);
}

// -- mesh data ----------------------------------------------------------------

CNextAffMeshData::~CNextAffMeshData() {
    // The mesh data owns its primitives, including those read before a load failed.
    for (CNextAffPrimitive* p : primitives) delete p;
}

// Returns 0 for a chunk with another tag, with nothing read. A second MGBL or one that is too
// short fails the load, as does a MAGR that its primitive refuses.
int CNextAffMeshData::ReadMdld(CNextGraphic* g, const uint8_t* chunk, size_t size) {
    if (!chunk || size < 8) return -1;
    if (NextBytes::ReadU32(chunk) != kTagMdld) return 0;
    const uint32_t payload = NextBytes::ReadU32(chunk + 4);
    if (payload > size - 8) return -1;
    graphic = g;
    bool boundsSeen = false;
    NextChunkCursor cur(chunk + 8, payload);
    NextChunk c;
    while (cur.Next(&c)) {
        if (c.tag == kTagMgbl) {
            if (boundsSeen || c.size < NextMeshBounds::kSize) return -1;
            boundsSeen = true;
            using NextBytes::ReadF32;
            using NextBytes::ReadU32;
            const uint8_t* p = c.data;
            bounds.word = ReadU32(p);
            bounds.centre = {ReadF32(p + 4), ReadF32(p + 8), ReadF32(p + 12)};
            bounds.radius = ReadF32(p + 16);
            bounds.boxMin = {ReadF32(p + 20), ReadF32(p + 24), ReadF32(p + 28)};
            bounds.boxMax = {ReadF32(p + 32), ReadF32(p + 36), ReadF32(p + 40)};
            bounds.influences = ReadU32(p + 44);
            bounds.palette = static_cast<int32_t>(ReadU32(p + 48));
            bounds.flags = ReadU32(p + 52);
        } else if (c.tag == kTagMagr) {
            auto* prim = new (std::nothrow) CNextAffPrimitive;
            if (!prim) return -1;
            // The whole chunk is passed, header included, because ReadMagr checks the tag and the
            // size itself.
            if (prim->ReadMagr(g, c.whole, c.wholeSize) != 0) {
                delete prim;
                return -1;
            }
            primitives.push_back(prim);
        }
    }
    return cur.Failed() ? -1 : 0;
}

int CNextAffMeshData::DrawAll(CNextGraphic* g, const CNextAffMaterialManager* materials, NextShader* fx,
                              bool applyBlend, uint32_t pass) const {
    int drawn = 0;
    // A primitive without a material returns -1, which must not lower the total.
    for (const CNextAffPrimitive* p : primitives) drawn += std::max(0, p->DrawWithMaterial(g, materials, fx, applyBlend, pass));
    return drawn;
}

// Begins no pass and writes no parameters, so the caller must already be inside a pass.
int CNextAffMeshData::DrawPlain(CNextGraphic* g) const {
    int drawn = 0;
    for (const CNextAffPrimitive* p : primitives) drawn += static_cast<int>(p->Draw(g));
    return drawn;
}

void CNextAffMeshData::Release() {
    // Deletion happens when the count drops below zero, not at zero: from 1 the data survives with
    // 0, and from 0 the next call deletes it. Each AddShare therefore needs one Release of its
    // own.
    if (--shareCount_ < 0) delete this;
}

// -- mesh ---------------------------------------------------------------------

void CNextAffMesh::Init() {
    // Sets the defaults without giving anything back, so data must have been released before, as
    // Release does. The kinetic, world and material pointers are simply forgotten, since the mesh
    // does not own them.
    std::memset(name, 0, sizeof name);
    data = nullptr;
    kinetic = nullptr;
    world = nullptr;
    offset = {};
    materials = nullptr;
    display = defaultDisplay = 1;
    sharedData = 0;
    ownBlend = 0;
    blendKind = 6;
    mulColor = {1, 1, 1, 1};
    addColor = {0, 0, 0, 0};
    word2 = 2;
    diffuse = {1, 1, 1, 1};
    ambient = {0, 0, 0, 0};
    pointSample = 0;
    option = 1;
    land = 0;
    wordAfterLand = 0;
    culling = 0;
    culled = 0;
    fogMark = 0;
    clothFlag = 0;
}

int CNextAffMesh::ReadMdld(CNextGraphic* graphic, const uint8_t* chunk, size_t size) {
    auto* d = new (std::nothrow) CNextAffMeshData;
    if (!d) return -1;
    // The new data is completed before the old is released, so a failed read leaves the mesh as it
    // was.
    if (d->ReadMdld(graphic, chunk, size) != 0) {
        d->Release();
        return -1;
    }
    if (data) data->Release();
    data = d;
    sharedData = 1;
    land = (d->bounds.flags & NextMeshBounds::kLand) ? 1 : 0;
    return 0;
}

// The clone shares the mesh data but starts with default colours and blend settings and with no
// kinetic, world matrix or materials, so the caller has to attach those before drawing. The result
// is 1 in both cases.
int CNextAffMesh::CloneInto(CNextAffMesh& t) const {
    if (&t == this) return 1;
    t.Release();
    if (data) {
        data->AddShare();
        t.data = data;
        t.sharedData = 1;
    }
    t.offset = offset;
    t.display = display;
    t.defaultDisplay = defaultDisplay;
    std::memcpy(t.name, name, sizeof name);
    t.pointSample = pointSample;
    t.land = land;
    t.wordAfterLand = wordAfterLand;
    t.word2 = word2;
    t.fogMark = fogMark;
    t.clothFlag = clothFlag;
    return 1;
}

void CNextAffMesh::Release() {
    if (data) data->Release();
    Init();
}

// A kinetic without data or bones counts as static, so the skinned path can rely on bone 0 being
// there.
bool CNextAffMesh::IsSkinned() const { return kinetic && kinetic->GetData() && kinetic->GetBoneCount() > 0; }

void CNextAffMesh::StaticMatrices(CNextGraphic* graphic, m3d::Mat4* outWorld, m3d::Mat4* outWvp) const {
    const CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    // Vectors are multiplied from the left, so the factors apply from left to right: first the
    // world matrix, then the offset along the outer axes. The billboard below goes in front and
    // turns the mesh before either. Without a view, the second result is the world matrix alone.
    m3d::Mat4 w = (world ? *world : m3d::Mat4{}) * m3d::Translation(offset.x, offset.y, offset.z);
    if (data && (data->bounds.flags & NextMeshBounds::kViewFacing) && view) w = view->billboard * w;
    *outWorld = w;
    *outWvp = view ? w * view->viewProjection : w;
}

// Sends one run of skin matrices to the effect. The palette table holds boundaries, so run i
// covers bones from entry i up to but not including entry i + 1: with entries 0, 20, 36, run 1
// sends 16 matrices starting at bone 20. Returns false, with nothing sent, when the run or its
// bounds are out of range.
bool CNextAffMesh::UploadPalette(CNextKinetic* k, int32_t run, NextShader* fx) {
    const CNextKineticData* d = k ? k->GetData() : nullptr;
    if (!d || !fx || run < 0 || run >= d->GetPaletteCount() || run + 1 >= CNextKineticData::kPaletteEntries) return false;
    const int32_t first = d->GetPalette()[run], end = d->GetPalette()[run + 1];
    if (first < 0 || end <= first || static_cast<uint32_t>(end) > d->GetBoneCount() ||
        end - first > CNextKineticData::kMaxPaletteBones)
        return false;
    const m3d::Mat4* matrices = k->GetSkinMatrix(static_cast<uint32_t>(first));
    // The comparison is by address and not by content: matrices changed in place are sent again
    // only if lastPalette has been changed in the meantime.
    if (matrices == k->lastPalette) return true;
    fx->SetMatrixArray(SEMID_MAT_WORLDMATRIXARRAY, matrices, static_cast<uint32_t>(end - first));
    k->lastPalette = matrices;
    ++Shared().counters.paletteUploads;
    return true;
}

void CNextAffMesh::WriteSkinnedParams(CNextGraphic*, NextShader* fx) {
    if (!fx || !data) return;
    // The effect gets the influence count less one, so 4 influences are sent as 3.
    fx->SetInt(SEMID_BONE_NUM, static_cast<int32_t>(data->bounds.influences) - 1);
    fx->SetFloatArray(SEMID_MATERIAL_DIFFUSE, &diffuse.x, 4);
    fx->SetFloatArray(SEMID_MATERIAL_AMBIENT, &ambient.x, 4);
    UploadPalette(kinetic, data->bounds.palette, fx);
    fx->SetFloatArray(SEMID_MULCOLOR, &mulColor.x, 4);
    fx->SetFloatArray(SEMID_ADDCOLOR, &addColor.x, 4);
    fx->SetTechnique(Technique(fx, false, pointSample ? kSkinnedPointMesh : kSkinnedMesh));
}

void CNextAffMesh::WriteStaticParams(CNextGraphic* graphic, NextShader* fx) {
    if (!fx) return;
    // The land technique takes precedence over point sampling.
    fx->SetTechnique(land ? Technique(fx, true, kLandMesh)
                          : Technique(fx, false, pointSample ? kStandardPointSampleMesh : kStandardMesh));
    m3d::Mat4 w, wvp;
    StaticMatrices(graphic, &w, &wvp);
    fx->SetMatrix(SEMID_MAT_WORLD, w);
    fx->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, wvp);
    fx->SetFloatArray(SEMID_MULCOLOR, &mulColor.x, 4);
    fx->SetFloatArray(SEMID_ADDCOLOR, &addColor.x, 4);
    fx->SetFloatArray(SEMID_MATERIAL_DIFFUSE, &diffuse.x, 4);
    fx->SetFloatArray(SEMID_MATERIAL_AMBIENT, &ambient.x, 4);
}

void CNextAffMesh::WriteSkinnedDepthParams(CNextGraphic*, NextShader* fx) {
    if (!fx || !data) return;
    fx->SetInt(SEMID_BONE_NUM, static_cast<int32_t>(data->bounds.influences) - 1);
    UploadPalette(kinetic, data->bounds.palette, fx);
    // Skinned meshes pass their influence count as the variant, while static meshes pass 0.
    SetNamedInt(fx, "g_DepthVariant", static_cast<int32_t>(data->bounds.influences));
}

void CNextAffMesh::WriteStaticDepthParams(CNextGraphic* graphic, NextShader* fx) {
    if (!fx) return;
    m3d::Mat4 w, wvp;
    StaticMatrices(graphic, &w, &wvp);
    fx->SetMatrix(SEMID_MAT_WORLD, w);
    fx->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, wvp);
    SetNamedInt(fx, "g_DepthVariant", 0);
}

// Sets culled to 1 when the mesh is judged to be outside the view on x or y; depth is not tested.
// When culling is off or the view or data is missing, the result is 0 and the mesh is drawn.
int32_t CNextAffMesh::CullTest(CNextGraphic* graphic) {
    culled = 0;
    const CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!culling || !view || !data) return culled;
    const NextMeshBounds& b = data->bounds;
    if (IsSkinned()) {
        const m3d::Mat4* bone0 = kinetic->GetWorldMatrix(0);
        // The bounding sphere follows bone 0, and the other bones are not considered.
        const m3d::Vec4 c = m3d::Transform(b.centre, *bone0 * view->viewProjection);
        // A centre on or behind the eye plane cannot be judged this way.
        if (!(c.w > 1e-6f)) return culled;
        // The longest of the three world axes scales the radius, so uneven scaling does not make
        // the sphere too small.
        float scale = 0.0f;
        if (world)
            for (int r = 0; r < 3; ++r)
                scale = std::max(scale, m3d::Length({world->m[r][0], world->m[r][1], world->m[r][2]}));
        else
            scale = 1.0f;
        // Centre and radius are divided by w to reach screen range, where the visible part is -1
        // to 1. With w 10, radius 2, scale 1 and p11 1.5, the sphere reaches 0.3 sideways: x 1.2
        // has its near edge at 0.9 and is kept, while x 1.4 has it at 1.1 and is out.
        const float x = c.x / c.w, y = c.y / c.w, r = b.radius / c.w * scale;
        const float p11 = view->projection.m[0][0], p22 = view->projection.m[1][1];
        const bool outX = x >= 0.0f ? x - r * p11 > 1.0f : x + r * p11 < -1.0f;
        const bool outY = y >= 0.0f ? y - r * p22 > 1.0f : y + r * p22 < -1.0f;
        culled = outX || outY ? 1 : 0;
    } else {
        m3d::Mat4 w, wvp;
        StaticMatrices(graphic, &w, &wvp);
        m3d::Vec3 p[8];
        // The three low bits of i choose max or min for x, y and z: 5 takes max x, min y and max
        // z. One corner on the screen is enough to keep the mesh.
        for (int i = 0; i < 8; ++i) {
            const m3d::Vec3 corner{(i & 1) ? b.boxMax.x : b.boxMin.x, (i & 2) ? b.boxMax.y : b.boxMin.y,
                                   (i & 4) ? b.boxMax.z : b.boxMin.z};
            p[i] = m3d::TransformCoord(corner, wvp);
            if (p[i].x >= -1.0f && p[i].x <= 1.0f && p[i].y >= -1.0f && p[i].y <= 1.0f) return culled;
        }
        // No corner is on the screen, but the box may still span it. Corners at x -3 and 3 have
        // the product -9, which clears sameX and keeps the mesh; it is culled if all corners lie
        // on the same side of the centre on both axes.
        bool sameX = true, sameY = true;
        for (int i = 1; i < 8; ++i) {
            sameX = sameX && p[0].x * p[i].x >= 0.0f;
            sameY = sameY && p[0].y * p[i].y >= 0.0f;
        }
        culled = sameX && sameY ? 1 : 0;
    }
    if (culled) ++Shared().counters.culled;
    return culled;
}

// The checks come before any effect or device state is touched, so a skipped mesh leaves nothing
// to restore. A mesh with a mulColor alpha of 0 or less is not drawn.
void CNextAffMesh::Draw(CNextGraphic* graphic, NextShader* fx, uint32_t pass) {
    if (!materials || !display || !data || !fx) return;
    if (CullTest(graphic)) return;
    if (mulColor.w <= 0.0f) return;
    // The mesh's own blend replaces those of its materials. DrawAll then gets applyBlend false,
    // otherwise the first primitive would set its own mode and reset it afterwards.
    if (ownBlend) {
        NextRender::SetBlendMode(graphic, blendKind);
        if (blendKind == kBlendMul) SetBrightnessEnabled(fx, false);
    }
    if (IsSkinned())
        WriteSkinnedParams(graphic, fx);
    else
        WriteStaticParams(graphic, fx);
    gfx::Device* device = DeviceOf(graphic);
    // Fog is on for this mesh only and is set to 0 afterwards, not to its earlier value.
    if (device && fogMark) device->SetRenderState(gfx::RS::FogEnable, 1);
    uint32_t passes = 0;
    // The pass count is not used; each primitive runs the one pass chosen by the caller.
    fx->Begin(&passes);
    const int drawn = data->DrawAll(graphic, materials, fx, !ownBlend, pass);
    fx->End();
    if (device && fogMark) device->SetRenderState(gfx::RS::FogEnable, 0);
    if (ownBlend) {
        if (blendKind == kBlendMul) SetBrightnessEnabled(fx, true);
        NextRender::ResetBlendMode(graphic);
    }
    Shared().counters.primitives += static_cast<uint64_t>(drawn);
}

// Uses the shared effect and needs no materials. CullTest is not called here, so a mesh culled in
// Draw still goes into the depth pass.
void CNextAffMesh::DrawDepth(CNextGraphic* graphic) {
    NextShader* fx = SharedEffect();
    if (!display || !data || !fx) return;
    if (IsSkinned())
        WriteSkinnedDepthParams(graphic, fx);
    else
        WriteStaticDepthParams(graphic, fx);
    fx->SetTechnique(Technique(fx, true, kZWriteOnly));
    uint32_t passes = 0;
    fx->Begin(&passes);
    int drawn = 0;
    // One pass can span all primitives because no parameter changes between them.
    if (fx->BeginPass(0) == 0) {
        drawn = data->DrawPlain(graphic);
        fx->EndPass();
    }
    fx->End();
    // The depth pass turned colour writes off; later draws of any effect
    // expect them on.
    if (gfx::Device* d = DeviceOf(graphic)) d->SetRenderState(gfx::RS::ColorWriteEnable, 0xF);
    Shared().counters.primitives += static_cast<uint64_t>(drawn);
}

namespace {

// Called when a device is released. An effect made on another device is left alone, and after
// DestroyShared the stored device is null, so a later call does nothing.
void DestroySharedWithDevice(gfx::Device* device) {
    if (device && Shared().device == device) CNextAffMesh::DestroyShared();
}

}  // namespace

// The old effect is destroyed first, so after a failure there is no shared effect at all and
// SharedEffect returns null.
bool CNextAffMesh::CreateShared(CNextGraphic*) {
    DestroyShared();
    SharedMeshEffect& s = Shared();
    auto fx = std::make_unique<NextShader>();
    if (fx->CreateFromMemory(NextMeshEffectDesc()) != 0) return false;
    s.device = NextShader::Device();
    gfx::AddDeviceReleaseHook(DestroySharedWithDevice);
    // The handles are looked up before the move below, which leaves fx empty.
    for (int i = 0; i < kDrawingCount; ++i)
        s.techniques.drawing[i] = fx->Effect()->GetTechniqueByName(kNextMeshDrawingTechniques[i]);
    for (int i = 0; i < kSpecialCount; ++i)
        s.techniques.special[i] = fx->Effect()->GetTechniqueByName(kNextMeshSpecialTechniques[i]);
    s.effect = std::move(fx);
    // The brightness setter receives a plain pointer without ownership, which DestroyShared must
    // withdraw.
    BGBrightnessSetter::SetMeshEffect(s.effect.get());
    return true;
}

void CNextAffMesh::DestroyShared() {
    SharedMeshEffect& s = Shared();
    // Withdrawn before the effect is deleted, so no dangling pointer remains; if another effect
    // has been set meanwhile, it stays.
    if (s.effect && BGBrightnessSetter::MeshEffect() == s.effect.get()) BGBrightnessSetter::SetMeshEffect(nullptr);
    s.effect.reset();
    s.device = nullptr;
    // The handles belonged to the deleted effect and must not be used after it.
    s.techniques = {};
}

// Null before CreateShared, after DestroyShared, or when the shader holds no effect, so callers
// have to check the result.
NextShader* CNextAffMesh::SharedEffect() {
    SharedMeshEffect& s = Shared();
    return s.effect && s.effect->Effect() ? s.effect.get() : nullptr;
}
NextTechniqueHandleTable* CNextAffMesh::Techniques() { return &Shared().techniques; }
NextMeshCounters& CNextAffMesh::Counters() { return Shared().counters; }
