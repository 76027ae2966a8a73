/*
 * Builds small models out of coloured boxes and puts them, with a few spot and flower sprites,
 * into numbered entries of an effect set. A box list becomes a model image, either plain or
 * skinned to a short skeleton; ModelEntry then wipes an entry and hands it that image, and the
 * callers add rest matrices, clips, lengths and layers. The bones written into an image and those
 * passed to BoneWorlds must be the same list, and the part count given must match the number of
 * boxes. Except for the ninja's and Hime's sets, entries are not created here, so they must exist
 * beforehand.
 */
#include "tools/kit/CharaEffectArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Math3D.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"

namespace kit {

namespace {

// Stretches and moves a mesh in place, so it must be a fresh copy of the cube; a second call would
// scale the first result again. Normals need no change because the faces stay square to the axes.
void PlaceBox(NxbMesh& m, const ModelBox& box) {
    // The unit cube spans -0.5..0.5 on each axis.
    for (NxbPrimitive& p : m.primitives)
        for (size_t at = 0; at + 12 <= p.vertices.size(); at += p.stride) {
            float xyz[3];
            std::memcpy(xyz, &p.vertices[at], sizeof xyz);
            // Doubling turns the cube's 0.5 into a full half size: with centre 1.2 and half 0.45,
            // a corner at 0.5 lands at 1.65.
            for (int i = 0; i < 3; ++i) xyz[i] = xyz[i] * 2.0f * box.half[i] + box.centre[i];
            std::memcpy(&p.vertices[at], xyz, sizeof xyz);
        }
    // The radius is half the box's diagonal: half sizes 0.6, 0.6 and 0.08 give the root of 0.7264,
    // about 0.85.
    float r = 0.0f;
    for (int i = 0; i < 3; ++i) {
        m.bounds.boxMin[size_t(i)] = box.centre[i] - box.half[i];
        m.bounds.boxMax[size_t(i)] = box.centre[i] + box.half[i];
        r += box.half[i] * box.half[i];
    }
    m.bounds.radius = std::sqrt(r);
}

// Entries 0..last plain 2D spots of one colour.
EffectSetBuilder PlainSet(int32_t last, uint32_t argb) {
    EffectSetBuilder b;
    int32_t first = -1;
    for (int32_t i = 0; i <= last; ++i) {
        // Only the first entry owns a texture callback; the later ones share its part. Replacing
        // that first entry would therefore affect the rest.
        if (first >= 0) {
            b.AddEntry(0);
            b.SharePart(i, first);
            continue;
        }
        first = b.AddPlain2D("", 20, 24.0f, 24.0f);
        b.Source(first).texture = [argb](int32_t) { return EffectSpotTexture(24, 24, argb); };
    }
    return b;
}

// Gives entry n exactly one model and returns its definition, so that callers can override the
// defaults set here.
EffectModelDef& ModelEntry(EffectSetBuilder& b, int32_t n, Bytes image, int32_t parts) {
    EffectEntry& e = b.Entry(n);
    // The whole entry is reset, because a plain entry from an earlier step would otherwise keep
    // its sprite beside the model.
    e = EffectEntry{};
    e.kind = 1;
    // Keyed by its number, as the key tables name it.
    const std::string key = std::to_string(n);
    EffectModelDef& d = b.AddModel(n, key.c_str());
    // Length 0 sets no fixed end. Callers whose effect has a known life, such as the shots with
    // 90, set the length afterwards.
    d.length = 0;
    d.endMode = EffectEndMode::Stop;
    d.modelImage = b.AddModelImage(std::move(image));
    d.partCount = parts;
    // With the fighters, after the stage (its floor would hide them).
    d.layer = 7;
    // Drops any spot texture callback the entry had as a plain sprite; the model's textures travel
    // inside its image.
    b.Source(n) = EffectPartSource{};
    return d;
}

}  // namespace

// Box i becomes mesh i, material i and texture i, so the order of the boxes is also the order of
// the parts.
Bytes BoxModelImage(const ModelBox* boxes, int32_t count) {
    const NxbModel cube = CubeModel();
    NxbModel m;
    for (int32_t i = 0; i < count; ++i) {
        NxbMesh mesh = cube.meshes[0];
        mesh.name = "box" + std::to_string(i);
        PlaceBox(mesh, boxes[i]);
        mesh.firstMaterial = i;
        mesh.materialCount = 1;
        // The primitive's material counts from the mesh's firstMaterial. Each mesh has one
        // material, so the index is 0 for every box.
        for (NxbPrimitive& p : mesh.primitives) p.material = 0;
        m.meshes.push_back(mesh);
        NxbMaterial mat = cube.materials[0];
        mat.textures = {i, -1, -1, -1};
        m.materials.push_back(mat);
        DdsDesc desc;
        desc.width = desc.height = 4;
        // The colour lives in a 4 x 4 texture of 16 equal texels, which lets the materials stay
        // copies of the cube's.
        const std::vector<uint32_t> texels(16, boxes[i].argb);
        m.textures.push_back(WriteDds(desc, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4));
    }
    return WriteNxb(m);
}

// The boxes are placed in model space, not relative to their bones. boneOf must hold one bone
// index per box, and parents must come before their children in the bone list.
Bytes SkinnedBoxModelImage(const ModelBox* boxes, int32_t count, const std::vector<ModelBone>& bones,
                           const int32_t* boneOf) {
    using gfx::DeclType;
    using gfx::DeclUsage;
    NxbModel m;
    const NxbModel cube = CubeModel();
    std::vector<KntcBone> skeleton;
    for (size_t i = 0; i < bones.size(); ++i) {
        KntcBone k;
        k.name = "bone" + std::to_string(i);
        k.parent = bones[i].parent;
        // Elements 12 to 14 are the translation. The offset is from the parent, just as BoneWorlds
        // takes it, so image and rest matrices agree.
        k.localBind[12] = bones[i].at[0];
        k.localBind[13] = bones[i].at[1];
        k.localBind[14] = bones[i].at[2];
        skeleton.push_back(k);
    }
    std::array<int32_t, 16> palette{};
    palette[1] = int32_t(bones.size());
    for (int32_t i = 0; i < count; ++i) {
        NxbMesh mesh = cube.meshes[0];
        mesh.name = "box" + std::to_string(i);
        PlaceBox(mesh, boxes[i]);
        mesh.firstMaterial = i;
        mesh.materialCount = 1;
        // One influence matches the single weight written below, and palette 0 is named by every
        // mesh, so they all share the one skeleton.
        mesh.bounds.influences = 1;
        mesh.bounds.palette = 0;
        // The skeleton is stored once, with the first mesh, and serves the others too.
        if (i == 0) mesh.kntc = WriteKntc(skeleton, 1, palette);
        // Every vertex rides its box's bone whole.
        for (NxbPrimitive& p : mesh.primitives) {
            p.material = 0;
            // The cube's 32-byte vertex is split after its position to make room for a weight and
            // four bone indices: 12 + 4 + 4 + 20 = 40 bytes. The normal thereby moves from offset
            // 12 to 20 and the texture coordinate from 24 to 32.
            Bytes skinned;
            for (size_t at = 0; at + 32 <= p.vertices.size(); at += p.stride) {
                skinned.insert(skinned.end(), p.vertices.begin() + long(at), p.vertices.begin() + long(at) + 12);
                PutF32(skinned, 1.0f);
                // Indices are stored as bytes, so a bone number must stay below 256. Only the
                // first one counts, as there is a single weight.
                for (int32_t b : {boneOf[i], 0, 0, 0}) PutU8(skinned, uint8_t(b));
                skinned.insert(skinned.end(), p.vertices.begin() + long(at) + 12, p.vertices.begin() + long(at) + 32);
            }
            // Vertices, stride and elements describe one layout and must change together.
            p.vertices = std::move(skinned);
            p.stride = 40;
            p.elements = {Element(0, DeclType::Float3, DeclUsage::Position),
                          Element(12, DeclType::Float1, DeclUsage::BlendWeight),
                          Element(16, DeclType::UByte4, DeclUsage::BlendIndices),
                          Element(20, DeclType::Float3, DeclUsage::Normal),
                          Element(32, DeclType::Float2, DeclUsage::TexCoord)};
        }
        m.meshes.push_back(mesh);
        NxbMaterial mat = cube.materials[0];
        mat.textures = {i, -1, -1, -1};
        m.materials.push_back(mat);
        DdsDesc desc;
        desc.width = desc.height = 4;
        const std::vector<uint32_t> texels(16, boxes[i].argb);
        m.textures.push_back(WriteDds(desc, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4));
    }
    return WriteNxb(m);
}

std::vector<m3d::Mat4> BoneWorlds(const std::vector<ModelBone>& bones) {
    std::vector<m3d::Mat4> world;
    for (const ModelBone& b : bones) {
        const m3d::Mat4 local = m3d::Translation(b.at[0], b.at[1], b.at[2]);
        // The parent's matrix is read from the list being built, hence parents before children.
        // Offsets add up along a chain: the nail's 1.5 and 1.7 put its tip bone at height 3.2.
        world.push_back(b.parent < 0 ? local : local * world[size_t(b.parent)]);
    }
    return world;
}

// Replaces the model's clips. Clip i gets record i in both motionTable and motionFrames, so the
// order of the list decides the motion numbers.
void SetClips(EffectSetBuilder& b, EffectModelDef& d, const std::vector<ModelClip>& clips) {
    d.motionFrames.clear();
    d.motionTable.clear();
    for (size_t i = 0; i < clips.size(); ++i) {
        const ModelClip& c = clips[i];
        std::vector<NxaTrack> tracks;
        // Each swing: the bone turns about z to its angle at mid-clip and back.
        for (const ModelSwing& s : c.swings) {
            NxaTrack t;
            t.bone = s.bone;
            // A quaternion takes half the angle: a swing of 0.5 radians gives z = sin 0.25, about
            // 0.247, and w = cos 0.25, about 0.969.
            const float half = 0.5f * s.radians;
            // The halving drops a remainder, so 15 frames turn back at frame 7. A clip needs at
            // least 2 frames, or the middle key falls on frame 0 with the first. Both end keys are
            // the rest pose, so a repeat starts without a jump.
            const uint32_t mid = c.frames / 2;
            t.rotation = {{0, 0, 0, 0, 1}, {mid, 0, 0, std::sin(half), std::cos(half)}, {c.frames, 0, 0, 0, 1}};
            tracks.push_back(t);
        }
        const std::string name = "clip" + std::to_string(i);
        EffectModelMotion r;
        r.motionFile = b.AddMotionImage(WriteNxa(name, c.frames, tracks));
        d.motionTable.push_back(r);
        d.motionFrames.push_back(float(c.frames));
    }
}

// The dragon's bones: the root in the body, the wing's root and the neck's.
const std::vector<ModelBone>& DragonBones() {
    // The wing hinges on the top of the body, whose half height is 1.4, and the neck at the body's
    // front end, x = 3. The image and the rest matrices both read this list.
    static const std::vector<ModelBone> bones = {{-1, {0.0f, 0.0f, 0.0f}}, {0, {-0.5f, 1.4f, 0.0f}},
                                                 {0, {3.0f, 1.0f, 0.0f}}};
    return bones;
}

Bytes DragonImage() {
    constexpr uint32_t kScale = 0xFF30B040u, kBelly = 0xFFE0D060u, kWing = 0xFF208830u, kEye = 0xFFFF3020u;
    const ModelBox boxes[] = {
        {{0.0f, 0.0f, 0.0f}, {3.0f, 1.4f, 1.4f}, kScale},     // body
        {{0.0f, -1.0f, 0.0f}, {2.6f, 0.5f, 1.2f}, kBelly},    // belly
        {{3.6f, 1.6f, 0.0f}, {0.8f, 1.4f, 0.8f}, kScale},     // neck
        {{5.0f, 3.0f, 0.0f}, {1.4f, 0.9f, 1.0f}, kScale},     // head
        {{6.0f, 3.4f, 0.0f}, {0.3f, 0.3f, 1.05f}, kEye},      // eyes
        {{-0.5f, 2.6f, 0.0f}, {1.6f, 1.4f, 0.2f}, kWing},     // wing
        {{-1.0f, 3.6f, 0.0f}, {0.8f, 0.6f, 0.15f}, kWing},    // wing tip
        {{-4.8f, -0.4f, 0.0f}, {2.0f, 0.5f, 0.5f}, kScale},   // tail
    };
    // One bone per box, in the order above: neck, head and eyes ride the neck bone, wing and tip
    // the wing bone. A new box needs an entry here and a higher part count in SetDragonEntry.
    const int32_t boneOf[] = {0, 0, 2, 2, 2, 1, 1, 0};
    return SkinnedBoxModelImage(boxes, int32_t(std::size(boxes)), DragonBones(), boneOf);
}

// The dove's bones: the root and the wing's.
const std::vector<ModelBone>& DoveBones() {
    static const std::vector<ModelBone> bones = {{-1, {0.0f, 0.0f, 0.0f}}, {0, {0.0f, 0.6f, 0.0f}}};
    return bones;
}

Bytes DoveImage() {
    constexpr uint32_t kWhite = 0xFFF4F4F8u, kGrey = 0xFFC8C8D8u, kBeak = 0xFFF0A030u;
    const ModelBox boxes[] = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.6f, 0.6f}, kWhite},     // body
        {{1.2f, 0.6f, 0.0f}, {0.45f, 0.45f, 0.45f}, kWhite},  // head
        {{1.8f, 0.55f, 0.0f}, {0.25f, 0.12f, 0.12f}, kBeak},  // beak
        {{0.0f, 1.0f, 0.0f}, {0.7f, 0.5f, 0.08f}, kGrey},     // wing
        {{-1.3f, 0.2f, 0.0f}, {0.5f, 0.15f, 0.4f}, kGrey},    // tail
    };
    // Only the wing leaves the root. Its box spans heights 0.5 to 1.5, so the bone at 0.6 turns it
    // close to its lower edge.
    const int32_t boneOf[] = {0, 0, 0, 1, 0};
    return SkinnedBoxModelImage(boxes, int32_t(std::size(boxes)), DoveBones(), boneOf);
}

void SetDragonEntry(EffectSetBuilder& b, int32_t n) {
    // The 8 is the number of boxes in DragonImage.
    EffectModelDef& d = ModelEntry(b, n, DragonImage(), 8);
    d.bones = BoneWorlds(DragonBones());
    // Stand0..Stand3, the breath (the neck thrust forward), the charge.
    const ModelSwing flap{1, 0.5f}, nod{2, -0.3f}, thrust{2, 0.4f};
    SetClips(b, d, {{60, {flap, nod}}, {30, {flap}}, {30, {flap}}, {20, {flap}}, {40, {thrust}}, {30, {flap, nod}}});
}

void SetDoveEntry(EffectSetBuilder& b, int32_t n, const std::vector<uint32_t>& clipFrames) {
    EffectModelDef& d = ModelEntry(b, n, DoveImage(), 5);
    d.bones = BoneWorlds(DoveBones());
    std::vector<ModelClip> clips;
    // The clips differ only in length, since each makes the same 0.8 radian flap; a 30-frame clip
    // beats three times as fast as a 90-frame one.
    for (uint32_t f : clipFrames) clips.push_back({f, {{1, 0.8f}}});
    SetClips(b, d, clips);
}

// The second box is narrower but thicker, 0.1 against 0.08, so it stands out of both faces and
// leaves the wide box showing as a rim around it.
Bytes CoinImage() {
    const ModelBox boxes[] = {
        {{0.0f, 0.0f, 0.0f}, {0.6f, 0.6f, 0.08f}, 0xFFFFC830u},
        {{0.0f, 0.0f, 0.0f}, {0.45f, 0.45f, 0.1f}, 0xFFFFE890u},
    };
    return BoxModelImage(boxes, int32_t(std::size(boxes)));
}

// The paper hangs from the origin, from height 0 down to -4. The lines are 0.01 thicker on each
// side, which keeps them visible from front and back.
Bytes ReceiptImage() {
    const ModelBox boxes[] = {
        {{0.0f, -2.0f, 0.0f}, {0.9f, 2.0f, 0.02f}, 0xFFF8F8F0u},
        {{0.0f, -1.0f, 0.0f}, {0.6f, 0.08f, 0.03f}, 0xFF404040u},
        {{0.0f, -2.0f, 0.0f}, {0.6f, 0.08f, 0.03f}, 0xFF404040u},
        {{0.0f, -3.0f, 0.0f}, {0.6f, 0.08f, 0.03f}, 0xFF404040u},
    };
    return BoxModelImage(boxes, int32_t(std::size(boxes)));
}

void AddNinjaGoldEntries(EffectSetBuilder& b) {
    int32_t plain = -1;
    while (b.Count() <= 19) {
        // Count is taken before the entry is added, so it is the new entry's number. A set that
        // already reaches 19 gets no plain entries here.
        const int32_t n = b.Count();
        if (plain >= 0) {
            b.AddEntry(0);
            b.SharePart(n, plain);
        } else {
            plain = b.AddPlain2D("", 20, 16.0f, 16.0f);
            b.Source(plain).texture = [](int32_t) { return EffectSpotTexture(16, 16, 0xFFFFD040u); };
        }
    }
    // The image is built once, and each of the five entries gets a copy of it.
    const Bytes coin = CoinImage();
    for (int32_t n : {9, 11, 12, 13, 19}) {
        EffectModelDef& d = ModelEntry(b, n, coin, 2);
        d.layer = 10;  // in front of the fighters
    }
    ModelEntry(b, 16, ReceiptImage(), 4).layer = 10;
}

// Needs a set that already holds entries up to 12, since it overwrites entries and adds none.
void AddAssassinModelEntries(EffectSetBuilder& b) {
    const ModelBox rose[] = {
        {{0.0f, 1.6f, 0.0f}, {0.9f, 0.7f, 0.9f}, 0xFFE02040u},
        {{0.0f, 0.0f, 0.0f}, {0.12f, 1.2f, 0.12f}, 0xFF30A040u},
    };
    const ModelBox nail[] = {
        {{0.0f, 1.5f, 0.0f}, {0.15f, 1.5f, 0.05f}, 0xFF402850u},
        {{0.0f, 3.2f, 0.0f}, {0.08f, 0.3f, 0.05f}, 0xFFD0C0E0u},
    };
    // Spread behind her shoulders.
    const ModelBox wing[] = {
        {{-2.6f, 9.5f, 0.6f}, {2.2f, 1.4f, 0.1f}, 0xFF6A4C88u},
        {{2.6f, 9.5f, 0.6f}, {2.2f, 1.4f, 0.1f}, 0xFF6A4C88u},
    };
    const Bytes roseImage = BoxModelImage(rose, int32_t(std::size(rose)));
    for (int32_t n : {4, 9}) {
        EffectModelDef& d = ModelEntry(b, n, roseImage, 2);
        // Only a clip length is given. The rose has no skeleton, so no motion image goes with it.
        d.motionFrames = {30.0f};
        d.layer = 10;
    }
    // Three bones up the blade: its foot, its middle and its tip.
    const std::vector<ModelBone> nailBones = {{-1, {0.0f, 0.0f, 0.0f}}, {0, {0.0f, 1.5f, 0.0f}},
                                              {1, {0.0f, 1.7f, 0.0f}}};
    // The blade stays on the foot bone and the tip rides bone 2. Bone 1 carries no box, but
    // turning it swings its child.
    const int32_t nailBoneOf[] = {0, 2};
    const Bytes nailImage = SkinnedBoxModelImage(nail, int32_t(std::size(nail)), nailBones, nailBoneOf);
    for (int32_t n : {7, 8}) {
        EffectModelDef& d = ModelEntry(b, n, nailImage, 2);
        d.bones = BoneWorlds(nailBones);
        // Turning the middle bone by 0.2 moves only the tip, 1.7 above it: about 0.34 sideways at
        // mid-clip.
        SetClips(b, d, {{40, {{1, 0.2f}}}});
    }
    EffectModelDef& w = ModelEntry(b, 11, BoxModelImage(wing, int32_t(std::size(wing))), 2);
    w.motionFrames = {40.0f, 20.0f};
    // The feather sprays: soft white feathers of their keys.
    for (int32_t n : {3, 10}) {
        EffectEntry& e = b.Entry(n);
        e = EffectEntry{};
        e.kind = 0;
        b.Source(n) = EffectPartSource{};
        const std::string key = std::to_string(n);
        EffectSpriteDef& f = b.AddSprite(n, key.c_str());
        // One very long step keeps the same picture up instead of running through an animation.
        f.steps = {EffectSetBuilder::Step(60000, 2.0f, 2.0f)};
        f.layer = 10;
        b.Source(n).texture = [](int32_t) { return EffectSpotTexture(16, 16, 0xFFFFF0F8u); };
    }
    // The swan: a white sprite of its own key.
    EffectEntry& swan = b.Entry(12);
    // Reset like the feathers' entries, so that the swan's sprite is the only thing left in it.
    swan = EffectEntry{};
    swan.kind = 0;
    b.Source(12) = EffectPartSource{};
    EffectSpriteDef& d = b.AddSprite(12, "12");
    d.steps = {EffectSetBuilder::Step(60000, 20.0f, 14.0f)};
    d.layer = 10;
    b.Source(12).texture = [](int32_t) { return EffectSpotTexture(32, 32, 0xFFF8F8FFu); };
}

// Turns add up along the chain, because each bone hangs from the one before. At the middle of the
// lash the links stand at 0, 0.4, 0.9 and 1.5 radians; in the pull back the last link just follows
// at -0.6.
void SetWhipEntry(EffectSetBuilder& b, int32_t n) {
    // Four links out along +x, each on its own bone of a chain.
    const ModelBox links[] = {
        {{0.75f, 0.0f, 0.0f}, {0.75f, 0.12f, 0.12f}, 0xFF603020u},
        {{2.25f, 0.0f, 0.0f}, {0.75f, 0.1f, 0.1f}, 0xFF703828u},
        {{3.75f, 0.0f, 0.0f}, {0.75f, 0.08f, 0.08f}, 0xFF804030u},
        {{5.0f, 0.0f, 0.0f}, {0.5f, 0.06f, 0.06f}, 0xFFE0D0C0u},
    };
    // Each bone sits where its link begins, at x = 0, 1.5, 3 and 4.5, so neighbouring links stay
    // joined when they bend.
    const std::vector<ModelBone> bones = {{-1, {0.0f, 0.0f, 0.0f}}, {0, {1.5f, 0.0f, 0.0f}},
                                          {1, {1.5f, 0.0f, 0.0f}}, {2, {1.5f, 0.0f, 0.0f}}};
    const int32_t boneOf[] = {0, 1, 2, 3};
    EffectModelDef& d = ModelEntry(b, n, SkinnedBoxModelImage(links, 4, bones, boneOf), 4);
    d.bones = BoneWorlds(bones);
    // The lash (each link curling further) and the pull back.
    SetClips(b, d, {{40, {{1, 0.4f}, {2, 0.5f}, {3, 0.6f}}}, {20, {{1, -0.3f}, {2, -0.3f}}}});
}

// Fills entries 0 to 4, 6 and 11 of a set that must already hold them; entry 5 and those from 7 to
// 10 are left alone. In both orbs the inner box is 0.1 deeper than the outer one, so its lighter
// colour shows on the front and back.
void AddSouryoModelEntries(EffectSetBuilder& b) {
    const ModelBox orb[] = {
        {{0.0f, 0.0f, 0.0f}, {0.9f, 0.9f, 0.9f}, 0xFF80D0FFu},
        {{0.0f, 0.0f, 0.0f}, {0.55f, 0.55f, 1.0f}, 0xFFF0FAFFu},
    };
    const ModelBox bigOrb[] = {
        {{0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, 0xFF60B0FFu},
        {{0.0f, 0.0f, 0.0f}, {1.3f, 1.3f, 2.1f}, 0xFFF0FAFFu},
    };
    // Centre and half height are both 6, so the light rises from the floor to height 12.
    const ModelBox light[] = {{{0.0f, 6.0f, 0.0f}, {2.5f, 6.0f, 0.2f}, 0xFFFFF4C0u}};
    const ModelBox figure[] = {
        {{0.0f, 4.0f, 0.0f}, {1.2f, 2.2f, 0.8f}, 0xFF4070E0u},
        {{0.0f, 7.0f, 0.0f}, {0.7f, 0.7f, 0.7f}, 0xFFF0C8A0u},
    };
    for (int32_t n = 0; n <= 3; ++n) {
        EffectModelDef& d = ModelEntry(b, n, BoxModelImage(orb, 2), 2);
        d.length = 90;
        d.motionFrames = {30.0f, 30.0f};
    }
    EffectModelDef& super = ModelEntry(b, 4, BoxModelImage(bigOrb, 2), 2);
    super.length = 120;
    super.motionFrames = {30.0f, 30.0f};
    ModelEntry(b, 6, BoxModelImage(light, 1), 1).length = 120;
    EffectModelDef& appear = ModelEntry(b, 11, BoxModelImage(figure, 2), 2);
    appear.length = 90;
    appear.motionFrames = {60.0f, 30.0f};
}

void AddYusyaModelEntries(EffectSetBuilder& b) {
    // Each layer is thicker than the one before, 0.1, 0.15 and 0.2, so the blue field and the
    // white bar both show in front of the gold plate.
    const ModelBox emblem[] = {
        {{0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 0.1f}, 0xFFE0B030u},
        {{0.0f, 0.0f, 0.0f}, {1.4f, 1.4f, 0.15f}, 0xFF3050D0u},
        {{0.0f, 0.0f, 0.0f}, {0.3f, 1.8f, 0.2f}, 0xFFF0F0F0u},
    };
    EffectModelDef& e = ModelEntry(b, 5, BoxModelImage(emblem, 3), 3);
    e.length = 60;
    // The emblem starts on clip 0, whose 60 frames equal the entry's length, so one run of the
    // clip fills its life.
    e.motion = 0;
    e.motionFrames = {60.0f};
    e.layer = 10;
    const ModelBox beetle[] = {
        {{0.0f, 0.0f, 0.0f}, {0.8f, 0.45f, 0.5f}, 0xFF204020u},
        {{0.9f, 0.2f, 0.0f}, {0.5f, 0.1f, 0.1f}, 0xFF305030u},
    };
    ModelEntry(b, 22, BoxModelImage(beetle, 2), 2).length = 120;
    // A slab from height 0 to 0.04, just thick enough to lie on the floor instead of in it.
    const ModelBox shadow[] = {{{0.0f, 0.02f, 0.0f}, {0.9f, 0.02f, 0.6f}, 0xFF202020u}};
    ModelEntry(b, 23, BoxModelImage(shadow, 1), 1).length = 120;
    // Each item's centre height equals its half height, so all four stand on height 0 at the same
    // spot. Their order fixes the part numbers.
    const ModelBox items[] = {
        {{0.0f, 1.5f, 0.0f}, {0.15f, 1.5f, 0.1f}, 0xFFD0D8F0u},  // sword
        {{0.0f, 1.0f, 0.0f}, {0.9f, 1.0f, 0.15f}, 0xFF8040A0u},  // shield
        {{0.0f, 0.5f, 0.0f}, {0.4f, 0.5f, 0.4f}, 0xFFE03040u},   // potion
        {{0.0f, 0.4f, 0.0f}, {0.5f, 0.4f, 0.1f}, 0xFF40C040u},   // herb
    };
    ModelEntry(b, 24, BoxModelImage(items, 4), 4).length = 60;
    const ModelBox figure[] = {
        {{0.0f, 4.0f, 0.0f}, {1.5f, 3.0f, 0.8f}, 0xFFC06080u},
        {{0.0f, 8.0f, 0.0f}, {0.8f, 0.8f, 0.8f}, 0xFFF0C8A0u},
    };
    EffectModelDef& w = ModelEntry(b, 28, BoxModelImage(figure, 2), 2);
    // Two clips of 120 frames, while the length stays at ModelEntry's 0.
    w.motionFrames = {120.0f, 120.0f};
}

Bytes PoppyTexture() {
    // Rows top down: a red bloom with a dark heart over a green stem with
    // two leaves, on clear.
    constexpr uint32_t kW = 32, kH = 64;
    std::vector<uint32_t> px(size_t(kW) * kH, 0x00000000u);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            // Distances run from the pixel's middle to the bloom's centre at (16, 12).
            const float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 12.0f;
            uint32_t& c = px[size_t(y) * kW + x];
            // Squared distances avoid a root: below 100 is the bloom of radius 10, below 9 its
            // heart. The bloom is tested first and so covers the top of the stem; at x 16, row 21,
            // 0.25 + 90.25 = 90.5 is still red. The leaves take rows 37 to 43: the left one x 9 to
            // 14 down to row 39, the right one x 17 to 22 below that.
            if (dx * dx + dy * dy < 100.0f) c = dx * dx + dy * dy < 9.0f ? 0xFF301010u : 0xFFE02020u;
            else if (y > 20 && x >= 15 && x <= 16) c = 0xFF30A030u;
            else if (y > 36 && y < 44 && std::abs(dx + (y < 40 ? 4.0f : -4.0f)) < 3.0f) c = 0xFF40B040u;
        }
    DdsDesc desc;
    desc.width = kW;
    desc.height = kH;
    return WriteDds(desc, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4);
}

// Starts from 22 plain entries and overwrites 6, 12, 15 and 16. Entry 0 must stay plain, because
// the remaining ones share its part.
EffectSetBuilder SampleHimeSet() {
    EffectSetBuilder b = PlainSet(21, 0xFFFFC0E0u);
    SetDoveEntry(b, 16, {40, 30, 30, 30});
    // The poppy: a sprite of its key whose texture the strip grows over.
    EffectEntry& poppy = b.Entry(12);
    // The plain entry's shared part is dropped before the poppy gets its own sprite and texture.
    poppy = EffectEntry{};
    poppy.kind = 0;
    b.Source(12) = EffectPartSource{};
    EffectSpriteDef& d = b.AddSprite(12, "12");
    d.steps = {EffectSetBuilder::Step(60000, 10.0f, 15.0f)};
    d.layer = 10;
    b.Source(12).texture = [](int32_t) { return PoppyTexture(); };
    // The standing birds: doves on a perch clip (0) and a flying-off one (1).
    for (int32_t n : {6, 15}) {
        // Two clips instead of the default four: 90 slow frames on the perch, then 30 for flying
        // off.
        SetDoveEntry(b, n, {90, 30});
        // ModelEntry has just left exactly one model in the entry, so index 0 is valid; motion 0
        // starts the bird on its perch clip.
        b.Entry(n).models[0].motion = 0;
        b.Entry(n).models[0].endMode = EffectEndMode::Stop;
    }
    return b;
}

}  // namespace kit
