/*
 * Serialises a stage into one nested pack, and makes the simple box model and fog picture used as
 * stage art. WriteStage gathers a model and a motion list per object, wraps each kind of data in
 * its own pack, then packs those members in a fixed order. The three list writers share PutHeader
 * and follow it with fixed-size records. Knobs are applied as the pieces are built, and the final
 * cut comes last; with default knobs the natural values are written.
 */
#include "tools/kit/StageWriter.h"

#include <algorithm>
#include <cmath>

#include "tools/kit/BlobWriter.h"

namespace kit {

// The index is the stage kind. The extern declaration in the header gives this const array
// external linkage, so that include must stay.
const char* const kStageNames[12] = {"planet", "town",   "church", "oriental", "desert",  "forest",
                                     "ship",   "water",  "dwarf",  "darkness", "midtown", "sunset"};

namespace {

constexpr uint32_t kHeaderSize = 16;

// A knob changes only the header field: the records that follow are still written right after it,
// in their real number.
void PutHeader(Bytes& out, std::string_view magic, uint32_t count, const StageHeaderKnobs& k) {
    PutTag(out, k.magic ? std::string_view(*k.magic) : magic);
    PutU32(out, k.version.value_or(256));
    PutU32(out, k.offset.value_or(kHeaderSize));
    PutU32(out, static_cast<uint32_t>(k.count.value_or(static_cast<int32_t>(count))));
}

}  // namespace

Bytes WriteStageObjectTable(const std::vector<StageObject>& objects, const StageHeaderKnobs& knobs) {
    Bytes out;
    PutHeader(out, "BMO ", static_cast<uint32_t>(objects.size()), knobs);
    for (const StageObject& o : objects) {
        // A name is padded with zeros to 8 bytes and cut beyond that; one of exactly 8 has no
        // terminator. With the 12 zero bytes at the end a record takes 32 bytes.
        for (size_t i = 0; i < 8; ++i) PutU8(out, i < o.name.size() ? static_cast<uint8_t>(o.name[i]) : 0);
        PutU32(out, static_cast<uint32_t>(o.script));
        PutU32(out, static_cast<uint32_t>(o.copyList));
        PutU32(out, o.flags);
        for (int i = 0; i < 12; ++i) PutU8(out, 0);
    }
    return out;
}

Bytes WriteStageMotionList(const std::vector<int32_t>& motions, const StageHeaderKnobs& knobs) {
    Bytes out;
    PutHeader(out, "BMA ", static_cast<uint32_t>(motions.size()), knobs);
    for (int32_t m : motions) PutU32(out, static_cast<uint32_t>(m));
    return out;
}

// A record takes 64 bytes: 8 zeros, nine floats, the script index and 16 zeros.
Bytes WriteStageCopyList(const std::vector<StageCopy>& copies, const StageHeaderKnobs& knobs) {
    Bytes out;
    PutHeader(out, "BCP ", static_cast<uint32_t>(copies.size()), knobs);
    for (const StageCopy& c : copies) {
        for (int i = 0; i < 8; ++i) PutU8(out, 0);
        for (float v : c.position) PutF32(out, v);
        for (float v : c.rotation) PutF32(out, v);
        for (float v : c.scale) PutF32(out, v);
        PutU32(out, static_cast<uint32_t>(c.script));
        for (int i = 0; i < 16; ++i) PutU8(out, 0);
    }
    return out;
}

NxbModel StageBoxModel(std::array<float, 3> half, std::array<float, 3> centre, uint32_t argb) {
    using gfx::DeclType;
    using gfx::DeclUsage;
    NxbPrimitive p;
    p.stride = 28;
    p.elements = {Element(0, DeclType::Float3, DeclUsage::Position), Element(12, DeclType::Float3, DeclUsage::Normal),
                  Element(24, DeclType::Color, DeclUsage::Color)};
    // Each face: its axis, its sign and the two axes it spans.
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign : {-1, 1}) {
            // The two other axes in cyclic order; for axis 1 they are 2 and 0.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // Faces do not share vertices, since each corner needs its own face's normal.
            // p.vertices holds bytes, so dividing by the stride gives the vertex count: 0, 4, 8
            // and so on to 20.
            const uint16_t first = static_cast<uint16_t>(p.vertices.size() / p.stride);
            for (int corner = 0; corner < 4; ++corner) {
                float pos[3], normal[3] = {0, 0, 0};
                pos[axis] = centre[axis] + sign * half[axis];
                // Bit 0 of corner picks the side along u and bit 1 the side along v, the numbering
                // the index list below relies on.
                pos[u] = centre[u] + ((corner & 1) ? half[u] : -half[u]);
                pos[v] = centre[v] + ((corner & 2) ? half[v] : -half[v]);
                normal[axis] = float(sign);
                for (float c : pos) PutF32(p.vertices, c);
                for (float c : normal) PutF32(p.vertices, c);
                PutU32(p.vertices, argb);
            }
            // Both windings, so no cull mode hides a face.
            for (uint16_t i : {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1}) p.indices.push_back(uint16_t(first + i));
        }
    }
    // One draw covers all 72 indices, 12 for each of the six faces.
    p.draws = {{4, static_cast<uint32_t>(p.indices.size()), 0}};
    NxbMesh mesh;
    mesh.name = "box";
    mesh.materialCount = 1;
    float r = 0;
    for (float h : half) r += h * h;
    mesh.bounds.centre = centre;
    // Half the box's diagonal, so the sphere reaches the corners: halves 3, 4 and 12 give 13.
    mesh.bounds.radius = std::sqrt(r);
    mesh.bounds.boxMin = {centre[0] - half[0], centre[1] - half[1], centre[2] - half[2]};
    mesh.bounds.boxMax = {centre[0] + half[0], centre[1] + half[1], centre[2] + half[2]};
    mesh.primitives = {p};
    NxbModel model;
    model.meshes = {mesh};
    model.materials = {NxbMaterial{}};
    return model;
}

Bytes StageBox(std::array<float, 3> half, std::array<float, 3> centre, uint32_t argb) {
    return WriteNxb(StageBoxModel(half, centre, argb));
}

// The slab spans heights 0.05 to 0.15, x from -70 to 70 and z from -10 to 60.
Bytes DarknessLand() { return StageBox({70, 0.05f, 35}, {0, 0.1f, 25}, kDarknessLandColour); }

Picture StageFogPicture() {
    constexpr double kPi = 3.14159265358979323846;
    Picture p(kFogWidth, kFogHeight, 0);
    for (uint32_t y = 0; y < kFogHeight; ++y)
        for (uint32_t x = 0; x < kFogWidth; ++x) {
            // Zero on row 48 and -1.75 on row 0, where the bell curve leaves under 5% of the
            // middle's density.
            const double across = (double(y) - kFogHeight / 2.0) / (kFogHeight / 3.5);
            // Wisps: two waves whose periods divide the width, so the band
            // scrolls on without a seam.
            const double u = 2.0 * kPi * double(x) / kFogWidth;
            const double wisp = 0.65 + 0.2 * std::sin(3.0 * u + 0.15 * double(y)) + 0.15 * std::sin(7.0 * u);
            const double a = 0.42 * std::exp(-across * across) * wisp;
            // Adding 0.5 rounds to nearest. Since wisp is at most 1, alpha peaks at 0.42 * 255, or
            // 107.
            const uint32_t alpha = static_cast<uint32_t>(std::clamp(a, 0.0, 1.0) * 255.0 + 0.5);
            p.argb[size_t(y) * kFogWidth + x] = alpha << 24 | 0x46326Eu;
        }
    return p;
}

Bytes WriteStage(const StageSpec& spec) {
    const StageKnobs& k = spec.knobs;
    std::vector<Bytes> models, lists, scripts, copies;
    for (const StageObject& o : spec.objects) {
        models.push_back(o.model);
        lists.push_back(WriteStageMotionList(o.motions, k.motionLists));
    }
    // Extra models repeat the last one, or are empty when there is none.
    for (int32_t i = 0; i < k.extraModels; ++i) models.push_back(models.empty() ? Bytes{} : models.back());
    // A negative knob counts down: -2 drops the last two, stopping early once the list is empty.
    for (int32_t i = 0; i > k.extraModels && !models.empty(); --i) models.pop_back();
    for (int32_t i = 0; i < k.extraMotionLists; ++i) lists.push_back(WriteStageMotionList({}, k.motionLists));
    for (int32_t i = 0; i > k.extraMotionLists && !lists.empty(); --i) lists.pop_back();
    if (!k.noScripts) {
        // The stage script takes slot 0 even when empty, so object script n sits in sub-file n +
        // 1.
        scripts.push_back(spec.stageScript);
        for (const Bytes& s : spec.objectScripts) scripts.push_back(s);
    }
    for (const auto& c : spec.copyLists) copies.push_back(WriteStageCopyList(c, k.copyLists));

    std::vector<Bytes> members = {WriteStageObjectTable(spec.objects, k.objects), MakeBlob(models),
                                  MakeBlob(spec.motions), MakeBlob(scripts), MakeBlob(lists), MakeBlob(copies)};
    // A smaller count drops members from the end; a larger one appends empty ones.
    if (k.memberCount) members.resize(*k.memberCount);
    Bytes file = MakeBlob(members);
    if (k.truncate && *k.truncate < file.size()) file.resize(*k.truncate);
    return file;
}

}  // namespace kit
