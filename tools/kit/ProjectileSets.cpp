/*
 * Builds the sample effect sets that carry the fighters' projectiles. ProjectileEntries is the
 * table that drives it: SampleProjectileSet walks the numbers from 0 to the table's highest and
 * appends either a projectile, through AddProjectileEntry, or a plain filler sprite. The builder
 * numbers entries as they are added, so the fillers are what make each projectile land on its own
 * number, which is also its key.
 */
#include "tools/kit/ProjectileSets.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/ModelWriter.h"

namespace kit {

namespace {

// Colours of the model projectiles and of the five variants.
constexpr uint32_t kShotColour = 0xFFFFE070u;
// Indexed by variant; FivePartImage uses the same index for mesh, material and texture.
constexpr uint32_t kVariantColours[5] = {0xFFC0C0C0u, 0xFFFF6040u, 0xFF60C0FFu, 0xFF80FF60u, 0xFFFFD040u};

// Scales about the origin first and then moves along x, so dx is not scaled: with k 0.8 and dx -2,
// an x of 0.5 ends at -1.6. The bounds get the same treatment to keep matching the vertices.
void Scale(NxbMesh& m, float k, float dx) {
    for (NxbPrimitive& p : m.primitives)
        for (size_t at = 0; at + 12 <= p.vertices.size(); at += p.stride) {
            float xyz[3];
            std::memcpy(xyz, &p.vertices[at], sizeof xyz);
            for (float& f : xyz) f *= k;
            xyz[0] += dx;
            std::memcpy(&p.vertices[at], xyz, sizeof xyz);
        }
    m.bounds.radius *= k;
    for (int i = 0; i < 3; ++i) {
        m.bounds.boxMin[size_t(i)] = m.bounds.boxMin[size_t(i)] * k + (i == 0 ? dx : 0.0f);
        m.bounds.boxMax[size_t(i)] = m.bounds.boxMax[size_t(i)] * k + (i == 0 ? dx : 0.0f);
    }
}

}  // namespace

Bytes FivePartImage() {
    const NxbModel cube = CubeModel();
    NxbModel m;
    for (int v = 0; v < 5; ++v) {
        NxbMesh mesh = cube.meshes[0];
        mesh.name = "variant" + std::to_string(v);
        // Centres the cubes at x -2, -1, 0, 1 and 2, so variant 2 sits at the origin.
        Scale(mesh, 0.8f, float(v - 2) * 1.0f);
        mesh.firstMaterial = v;
        mesh.materialCount = 1;
        // Counts within the mesh's own range of one material, which starts at v.
        for (NxbPrimitive& p : mesh.primitives) p.material = 0;
        m.meshes.push_back(mesh);
        NxbMaterial mat = cube.materials[0];
        mat.textures = {v, -1, -1, -1};
        m.materials.push_back(mat);
        DdsDesc desc;
        desc.width = desc.height = 4;
        const std::vector<uint32_t> texels(16, kVariantColours[v]);
        m.textures.push_back(WriteDds(desc, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4));
    }
    return WriteNxb(m);
}

// Fields are number, kind, members and fiveParts; those left out default to one member and no five
// parts, so a five-part row has to spell out its member count. A character without a row gets an
// empty list.
std::vector<ProjectileEntry> ProjectileEntries(int32_t chara) {
    switch (chara) {
        case 0:  // Yusya: the sword waves and the sluggers
            return {{10, 0}, {11, 1}, {12, 0}, {13, 1}};
        case 5:  // Gunner: shots, special shots and their hit, the line, the muzzle fire
            return {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {21, 1, 2}, {23, 1}};
        case 6:  // Dancer: the green tea and the ninja's appearance
            return {{2, 1}, {6, 1}, {7, 1}};
        case 7:  // Captain: the rushing shadows
            return {{11, 1}, {12, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}};
        case 8:  // Ninja: caltrop, smoke ball, star, kunai, dart, fire breaths, thrown object, blade
            return {{0, 1}, {1, 1}, {2, 0}, {3, 1, 1, true}, {4, 0}, {5, 0}, {6, 0}, {7, 1, 1, true}, {8, 0}};
        case 9:  // Dwarf: the hip bomb
            return {{5, 1}};
        case 11:  // Necromancer: the summons
            return {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}};
        case 12:  // Odile: the skulls
            return {{4, 1}, {15, 1}, {19, 1}, {20, 1}};
        case 13:  // Hero: cartridge, charge smoke, shots, sword glow
            return {{5, 1}, {8, 1}, {11, 1}, {12, 1}, {13, 1}, {18, 1}};
        default: return {};
    }
}

// Keep in step with ProjectileFolder: each number here has a folder there. Character 0 has entries
// above but is in neither.
std::vector<int32_t> ProjectileCharacters() { return {5, 6, 7, 8, 9, 11, 12, 13}; }

const char* ProjectileFolder(int32_t chara) {
    switch (chara) {
        case 5: return "gunner";
        case 6: return "dancer";
        case 7: return "captain";
        case 8: return "ninja";
        case 9: return "dwarf";
        case 11: return "necro";
        case 12: return "odile";
        case 13: return "hero";
        default: return "";
    }
}

// Appends exactly one entry, which the numbering in SampleProjectileSet relies on. The key is the
// number as text; the caller must see that it matches the entry's position.
void AddProjectileEntry(EffectSetBuilder& b, const ProjectileEntry& p) {
    const std::string key = std::to_string(p.number);
    if (p.kind == 0) {
        const int32_t n = b.AddPlain2D(key.c_str(), 120, 12.0f, 12.0f);
        // The sprite has a single step, so this one long duration holds its picture.
        b.Entry(n).sprites[0].steps[0].duration = 60000;
        return;
    }
    const int32_t n = b.AddProjectile3D(key.c_str(), 120, 1.0f, 1.0f, 1.2f);
    EffectModelDef& d = b.Entry(n).models[0];
    if (p.fiveParts) {
        d.modelImage = b.AddModelImage(FivePartImage());
        // Equals the number of meshes FivePartImage makes.
        d.partCount = 5;
    } else {
        d.modelImage = b.AddModelImage(EffectSetBuilder::CubeImage(1.0f, kShotColour));
    }
    // The first model counts as a member, so 1 adds nothing and 2 adds one. The copy is taken
    // after the image is set and so shows the same model, but its name is blanked so the key stays
    // with the first.
    for (int32_t m = 1; m < p.members; ++m) {
        EffectModelDef plain = d;
        plain.name = ActionKey{""};
        b.Entry(n).models.push_back(plain);
    }
}

EffectSetBuilder SampleProjectileSet(int32_t chara) {
    const std::vector<ProjectileEntry> entries = ProjectileEntries(chara);
    EffectSetBuilder b;
    // Stays -1 for a character without projectiles, so the loop below does not run.
    int32_t last = -1;
    for (const ProjectileEntry& p : entries) last = std::max(last, p.number);
    for (int32_t i = 0; i <= last; ++i) {
        // Searching by number means the table need not be sorted; of two rows with one number only
        // the first would be used. For character 9, whose only row is 5, entries 0..4 come out as
        // fillers.
        auto it = std::find_if(entries.begin(), entries.end(), [i](const ProjectileEntry& p) { return p.number == i; });
        if (it != entries.end()) {
            AddProjectileEntry(b, *it);
        } else {
            b.AddPlain2D("", 20, 16.0f, 16.0f);
        }
    }
    // The ninja's gold coins and win receipt follow his projectiles.
    if (chara == 8) AddNinjaGoldEntries(b);
    return b;
}

}  // namespace kit
