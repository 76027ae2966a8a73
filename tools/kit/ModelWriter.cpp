/*
 * Serialises a model description into the chunked binary format and generates three small models
 * to feed it. Chunks are built from the inside out: a payload is completed in its own buffer, then
 * wrapped with its tag and size, so sizes need no patching except in the mesh image. Primitives
 * nest in the mesh data, which nests in the image of its mesh. The generators fill the same plain
 * structs a caller could fill by hand, and the last three functions return their written bytes.
 */
#include "tools/kit/ModelWriter.h"

#include "tools/kit/DdsWriter.h"

namespace kit {
namespace {

// A chunk: the tag, the payload size, the payload.
void PutChunk(Bytes& out, std::string_view tag, const Bytes& payload) {
    PutTag(out, tag);
    // The size counts the payload alone, without the tag and size words, and no alignment padding
    // follows.
    PutU32(out, static_cast<uint32_t>(payload.size()));
    PutBytes(out, payload.data(), payload.size());
}

// Eight bytes per element: two 16-bit fields, then four single bytes.
void PutElement(Bytes& out, const gfx::VertexElement& e) {
    PutU16(out, e.stream);
    PutU16(out, e.offset);
    PutU8(out, e.type);
    PutU8(out, e.method);
    PutU8(out, e.usage);
    PutU8(out, e.usageIndex);
}

Bytes Magr(const NxbPrimitive& p) {
    Bytes body;
    PutChunk(body, "VRTB", p.vertices);
    Bytes matd;
    PutU32(matd, p.textured);
    PutU32(matd, static_cast<uint32_t>(p.material));
    // Two words are in use; the remaining 44 bytes of the fixed 52-byte record are zero.
    matd.resize(52, 0);
    PutChunk(body, "MATD", matd);
    if (p.writeVtel) {
        Bytes vtel;
        PutU32(vtel, p.stride);
        PutU32(vtel, 0);
        for (const gfx::VertexElement& e : p.elements) PutElement(vtel, e);
        // No element count is stored in the chunk, so this marker is what closes the list.
        if (p.endMarker) PutElement(vtel, gfx::kDeclEnd);
        PutChunk(body, "VTEL", vtel);
    }
    Bytes prim;
    for (const NxbDraw& d : p.draws) {
        PutU32(prim, d.type);
        PutU32(prim, d.count);
        PutU32(prim, d.start);
    }
    PutChunk(body, "PRIM", prim);
    Bytes pidx;
    const size_t bytes = p.indices.size() * 2;
    // A negative pidxBytes means the real size, two bytes per index. An override changes this word
    // alone: the indices are still written in full and the chunk size still follows the data.
    PutU32(pidx, p.pidxBytes >= 0 ? static_cast<uint32_t>(p.pidxBytes) : static_cast<uint32_t>(bytes));
    for (uint16_t i : p.indices) PutU16(pidx, i);
    PutChunk(body, "PIDX", pidx);
    Bytes out;
    PutChunk(out, "MAGR", body);
    return out;
}

Bytes Form(const NxbMesh& m) {
    Bytes mdld;
    Bytes mgbl;
    // The bounds record is 14 words, 56 bytes, and its fields are told apart by position alone.
    PutU32(mgbl, 0);
    for (float f : m.bounds.centre) PutF32(mgbl, f);
    PutF32(mgbl, m.bounds.radius);
    for (float f : m.bounds.boxMin) PutF32(mgbl, f);
    for (float f : m.bounds.boxMax) PutF32(mgbl, f);
    PutU32(mgbl, m.bounds.influences);
    PutU32(mgbl, static_cast<uint32_t>(m.bounds.palette));
    PutU32(mgbl, m.bounds.flags);
    PutChunk(mdld, "MGBL", mgbl);
    for (const NxbPrimitive& p : m.primitives) {
        Bytes magr = Magr(p);
        PutBytes(mdld, magr.data(), magr.size());
    }
    Bytes form;
    PutTag(form, "FORM");
    // Placeholder for the image size, filled in at the end; the zero word after it stays zero.
    PutU32(form, 0);
    PutU32(form, 0);
    // Copied without PutChunk because it already carries its own tag and size. An empty one adds
    // nothing.
    PutBytes(form, m.kntc.data(), m.kntc.size());
    PutChunk(form, "MDLD", mdld);
    Bytes name(m.name.begin(), m.name.end());
    // The terminating zero is part of the payload and is counted in the chunk's size.
    name.push_back(0);
    PutChunk(form, "NAME", name);
    // Leaves out the tag and this size word, but counts the zero word that follows them.
    SetU32(form, 4, static_cast<uint32_t>(form.size() - 8));
    return form;
}

void PutVec(Bytes& out, float x, float y, float z) {
    PutF32(out, x);
    PutF32(out, y);
    PutF32(out, z);
}

}  // namespace

// Stream and method are fixed at 0, so all fixture attributes come from one interleaved vertex
// buffer.
gfx::VertexElement Element(uint16_t offset, gfx::DeclType type, gfx::DeclUsage usage, uint8_t index) {
    return {0, offset, static_cast<uint8_t>(type), 0, static_cast<uint8_t>(usage), index};
}

Bytes WriteNxb(const NxbModel& model) {
    Bytes out;
    PutTag(out, "NXB ");
    PutU32(out, 1);
    PutU32(out, static_cast<uint32_t>(model.meshes.size()));
    PutU32(out, static_cast<uint32_t>(model.materials.size()));
    PutU32(out, static_cast<uint32_t>(model.textures.size()));
    // Three zero words bring the header to 32 bytes.
    for (int i = 0; i < 3; ++i) PutU32(out, 0);
    PutTag(out, "MTBL");
    // 48 bytes per mesh: display 4, offset 12, six zero words 24, and the material count and first
    // material 8. The size is written before the records, so a change to the fields below has to
    // change this number too.
    PutU32(out, static_cast<uint32_t>(48 * model.meshes.size()));
    for (const NxbMesh& m : model.meshes) {
        PutU32(out, static_cast<uint32_t>(m.display));
        for (float f : m.offset) PutF32(out, f);
        for (int i = 0; i < 6; ++i) PutU32(out, 0);
        PutU32(out, static_cast<uint32_t>(m.materialCount));
        PutU32(out, static_cast<uint32_t>(m.firstMaterial));
    }
    Bytes matr;
    // Each record is 44 bytes: four texture slots, two frame words, two speeds, blend, face and
    // value.
    for (const NxbMaterial& m : model.materials) {
        for (int32_t t : m.textures) PutU32(matr, static_cast<uint32_t>(t));
        PutU32(matr, static_cast<uint32_t>(m.firstFrame));
        PutU32(matr, static_cast<uint32_t>(m.frameCount));
        PutF32(matr, m.uSpeed);
        PutF32(matr, m.vSpeed);
        PutU32(matr, static_cast<uint32_t>(m.blend));
        PutU32(matr, static_cast<uint32_t>(m.face));
        PutF32(matr, m.value);
    }
    PutChunk(out, "MATR", matr);
    // Mesh images follow in the order of the mesh table, since nothing in them repeats their
    // index. Textures likewise go out in list order, which is what the material slots count by.
    for (const NxbMesh& m : model.meshes) PutChunk(out, "MESH", Form(m));
    for (const Bytes& t : model.textures) PutChunk(out, "_DDS", t);
    Bytes uvan;
    for (const UVFrame& f : model.uvFrames) {
        PutU32(uvan, static_cast<uint32_t>(f.duration));
        PutF32(uvan, f.u);
        PutF32(uvan, f.v);
        PutF32(uvan, f.w);
        PutF32(uvan, f.h);
    }
    // Written even when there are no frames, as a chunk with size 0.
    PutChunk(out, "UVAN", uvan);
    return out;
}

// Corners are not shared between faces, because each face needs its own normal and UVs: 6 faces of
// 4 vertices.
NxbModel CubeModel() {
    using gfx::DeclType;
    using gfx::DeclUsage;
    NxbPrimitive p;
    p.textured = 1;
    p.material = 0;
    p.stride = 32;
    p.elements = {Element(0, DeclType::Float3, DeclUsage::Position), Element(12, DeclType::Float3, DeclUsage::Normal),
                  Element(24, DeclType::Float2, DeclUsage::TexCoord)};
    // Each face: its normal axis, sign, and the two axes it spans.
    struct Face {
        int axis;
        float sign;
    };
    const Face faces[6] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int f = 0; f < 6; ++f) {
        // The other two axes follow cyclically: for a = 1 (y), u is 2 (z) and v is 0 (x).
        const int a = faces[f].axis, u = (a + 1) % 3, v = (a + 2) % 3;
        for (int k = 0; k < 4; ++k) {
            float pos[3], n[3] = {0, 0, 0};
            pos[a] = 0.5f * faces[f].sign;
            // Bit 0 of k picks the side along u and bit 1 the side along v, matching the order of
            // the uv table. Corner k = 1 is at +0.5 on u and -0.5 on v, with UV (1, 0).
            pos[u] = (k & 1) ? 0.5f : -0.5f;
            pos[v] = (k & 2) ? 0.5f : -0.5f;
            n[a] = faces[f].sign;
            PutVec(p.vertices, pos[0], pos[1], pos[2]);
            PutVec(p.vertices, n[0], n[1], n[2]);
            PutF32(p.vertices, uv[k][0]);
            PutF32(p.vertices, uv[k][1]);
        }
        const uint16_t b = static_cast<uint16_t>(4 * f);
        // Two triangles sharing the edge between corners 1 and 2. Face 2 has base 8 and gives 8,
        // 9, 10, 10, 9, 11.
        for (uint16_t i : {0, 1, 2, 2, 1, 3}) p.indices.push_back(static_cast<uint16_t>(b + i));
    }
    // The count is in indices, not triangles: 6 faces of 6 indices make 36.
    p.draws = {{4, 36, 0}};

    NxbMesh mesh;
    mesh.name = "cube_body";
    mesh.materialCount = 1;
    // Distance from the centre to a corner, half the square root of 3.
    mesh.bounds.radius = 0.8660254f;
    mesh.bounds.boxMin = {-0.5f, -0.5f, -0.5f};
    mesh.bounds.boxMax = {0.5f, 0.5f, 0.5f};
    mesh.primitives = {p};

    DdsDesc desc;
    desc.width = desc.height = 4;
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // Light where x and y are both even or both odd, so (0, 0) is light and (1, 0) is
            // dark.
            const bool light = ((x ^ y) & 1) == 0;
            const uint32_t c = light ? 0xFFFFFFFFu : 0xFF2040C0u;
            // Lowest byte first: 0xFF2040C0 is stored as C0 40 20 FF.
            for (int i = 0; i < 4; ++i) texels.push_back(static_cast<uint8_t>(c >> (8 * i)));
        }
    NxbMaterial mat;
    mat.textures[0] = 0;
    NxbModel model;
    model.meshes = {mesh};
    model.materials = {mat};
    model.textures = {WriteDds(desc, texels.data(), texels.size())};
    return model;
}

NxbModel SkinnedBarModel(uint32_t colour) {
    using gfx::DeclType;
    using gfx::DeclUsage;
    NxbPrimitive p;
    // Sum of the attributes below: 12 + 4 + 4 + 12 + 4 bytes. It must change along with any
    // element's offset or type.
    p.stride = 36;
    p.elements = {Element(0, DeclType::Float3, DeclUsage::Position),
                  Element(12, DeclType::Float1, DeclUsage::BlendWeight),
                  Element(16, DeclType::UByte4, DeclUsage::BlendIndices),
                  Element(20, DeclType::Float3, DeclUsage::Normal), Element(32, DeclType::Color, DeclUsage::Color)};
    // Rows every half unit; the row at the joint is shared by both bones.
    const float rows[5] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    for (int r = 0; r < 5; ++r) {
        // Rows below the joint name bone 0 twice and rows above it bone 1 twice, both with weight
        // 1. The row at 1.0 names bones 0 and 1 with weight 0.5, leaving the other half to the
        // second bone. The exact comparison works because 1.0 is a literal in the table.
        const uint8_t i0 = rows[r] < 1.0f ? 0 : rows[r] > 1.0f ? 1 : 0;
        const uint8_t i1 = rows[r] < 1.0f ? 0 : 1;
        const float w0 = rows[r] == 1.0f ? 0.5f : 1.0f;
        for (float x : {-0.1f, 0.1f}) {
            PutVec(p.vertices, x, rows[r], 0.0f);
            PutF32(p.vertices, w0);
            // Four index bytes are needed to fill UByte4; the last two are unused influences.
            for (uint8_t i : {i0, i1, uint8_t{0}, uint8_t{0}}) PutU8(p.vertices, i);
            PutVec(p.vertices, 0.0f, 0.0f, -1.0f);
            PutU32(p.vertices, colour);
        }
    }
    // Each row adds its left then its right vertex, so plain ascending order already forms the
    // strip: 10 indices, 8 triangles.
    for (uint16_t i = 0; i < 10; ++i) p.indices.push_back(i);
    p.draws = {{5, 10, 0}};

    NxbMesh mesh;
    mesh.name = "bar_mesh";
    mesh.materialCount = 1;
    mesh.kntc = BarSkeleton();
    mesh.bounds.centre = {0.0f, 1.0f, 0.0f};
    // Slightly more than the distance from the centre to a corner, which is about 1.005.
    mesh.bounds.radius = 1.1f;
    mesh.bounds.boxMin = {-0.1f, 0.0f, 0.0f};
    mesh.bounds.boxMax = {0.1f, 2.0f, 0.0f};
    // Matches the two bones that the joint row blends.
    mesh.bounds.influences = 2;
    mesh.bounds.palette = 0;
    mesh.primitives = {p};
    NxbModel model;
    model.meshes = {mesh};
    model.materials = {NxbMaterial{}};
    return model;
}

NxbModel LandPlaneModel() {
    using gfx::DeclType;
    using gfx::DeclUsage;
    NxbPrimitive p;
    p.stride = 16;
    p.elements = {Element(0, DeclType::Float3, DeclUsage::Position), Element(12, DeclType::Color, DeclUsage::Color)};
    // x and z of each corner, in strip order: the triangles 0, 1, 2 and 1, 2, 3 together cover the
    // square. Listing the corners around the edge instead would leave part of it open.
    const float corners[4][2] = {{-2, -2}, {-2, 2}, {2, -2}, {2, 2}};
    for (const auto& c : corners) {
        PutVec(p.vertices, c[0], 0.0f, c[1]);
        PutU32(p.vertices, 0xFF808080u);
    }
    p.indices = {0, 1, 2, 3};
    p.draws = {{5, 4, 0}};
    NxbMesh mesh;
    mesh.name = "land";
    mesh.materialCount = 1;
    // Distance from the origin to a corner, 2 times the square root of 2.
    mesh.bounds.radius = 2.8284271f;
    mesh.bounds.boxMin = {-2.0f, 0.0f, -2.0f};
    mesh.bounds.boxMax = {2.0f, 0.0f, 2.0f};
    mesh.bounds.flags = 2;
    mesh.primitives = {p};
    NxbModel model;
    model.meshes = {mesh};
    // A default material has -1 in every texture slot, in keeping with the primitive's textured
    // value of 0; the vertex colour supplies the grey.
    model.materials = {NxbMaterial{}};
    return model;
}

Bytes TexturedCube() { return WriteNxb(CubeModel()); }
Bytes SkinnedBar(uint32_t colour) { return WriteNxb(SkinnedBarModel(colour)); }
Bytes LandPlane() { return WriteNxb(LandPlaneModel()); }

}  // namespace kit
