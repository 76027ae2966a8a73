#include "tools/mkfighter/SampleFighter.h"

#include <cmath>
#include <deque>
#include <iterator>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/SoundSynth.h"
#include "tools/kit/WaveWriter.h"

namespace fighter {

namespace {

struct BoneDef {
    const char* name;
    int32_t parent;
    float x, y;  // local offset from the parent
};

constexpr BoneDef kBones[kBodyBones] = {
    {"root", -1, 0, 0}, {"hips", kRoot, 0, 5}, {"chest", kHips, 0, 3}, {"head", kChest, 0, 3},
    {"arm", kChest, -2, 0}, {"hand", kArm, -2, 0}, {"foot", kHips, 0, -5},
};

}  // namespace

const std::vector<MotionInfo>& Motions() {
    using P = Posture;
    constexpr P S = P::Standing, C = P::Crouching, A = P::Airborne, L = P::Lying;
    // The script's motion numbers; attacks keep their frames clear of the
    // motion's ends so the zero keys around the active frames fit.
    static const std::vector<MotionInfo> motions = {
        {"stand0", 60, S, 0, 0},    // 0
        {"stand1", 60, S, 0, 0},    // 1
        {"sit1", 60, C, 0, 0},      // 2
        {"fwalk", 30, S, 0, 0},     // 3
        {"bwalk", 30, S, 0, 0},     // 4
        {"fstep", 16, S, 0, 0},     // 5
        {"bstep", 16, S, 0, 0},     // 6
        {"turn", 8, S, 0, 0},       // 7
        {"jumpbgn", 4, S, 0, 0},    // 8
        {"jumpup", 20, A, 0, 0},    // 9
        {"land", 6, C, 0, 0},       // 10
        {"ats", 20, S, 4, 7},       // 11
        {"atsits", 20, C, 5, 8},    // 12
        {"aths", 30, S, 8, 12},     // 13
        {"dgfall", 30, A, 0, 0},    // 14
        {"win1", 40, S, 0, 0},      // 15
        {"winlp", 60, S, 0, 0},     // 16
        {"tuplose", 30, S, 0, 0},   // 17
        {"tuplosel", 60, C, 0, 0},  // 18
        {"sit0", 6, C, 0, 0},       // 19
        {"appear1", 20, S, 0, 0},   // 20
        {"sit2", 6, C, 0, 0},       // 21
        {"turnsit", 8, C, 0, 0},    // 22
        {"jumptop", 10, A, 0, 0},   // 23
        {"jumpfall", 20, A, 0, 0},  // 24
        {"atb", 18, S, 3, 6},       // 25
        {"athb", 32, S, 10, 14},    // 26
        {"atsiths", 28, C, 7, 11},  // 27
        {"atjs", 16, A, 3, 8},      // 28
        {"atjhs", 20, A, 5, 10},    // 29
        {"dgstand", 16, S, 0, 0},   // 30
        {"dgsit", 16, C, 0, 0},     // 31
        {"dgair", 30, A, 0, 0},     // 32
        {"down", 40, L, 0, 0},      // 33
        {"wake", 20, L, 0, 0},      // 34
        {"gdstand", 12, S, 0, 0},   // 35
        {"gdsit", 12, C, 0, 0},     // 36
        {"gdsky", 12, A, 0, 0},     // 37
        {"dfstand", 12, S, 0, 0},   // 38
        {"dfsit", 12, C, 0, 0},     // 39
        {"dfsky", 12, A, 0, 0},     // 40
        {"thcatch", 20, S, 0, 0},   // 41
        {"throw", 40, S, 0, 0},     // 42
        {"thrown", 40, S, 0, 0},    // 43
        {"appeal", 40, S, 0, 0},    // 44
        {"atsitb", 20, C, 4, 7},    // 45
        {"atsithb", 30, C, 9, 13},  // 46
        {"atjb", 16, A, 4, 8},      // 47
        {"atjhb", 22, A, 6, 11},    // 48
        {"gcsmash", 24, S, 6, 10},  // 49
    };
    return motions;
}

kit::Bytes Skeleton() {
    std::vector<kit::KntcBone> bones;
    for (const BoneDef& d : kBones) {
        kit::KntcBone b;
        b.name = d.name;
        b.parent = d.parent;
        b.localBind[12] = d.x;  // fourth row: translation
        b.localBind[13] = d.y;
        bones.push_back(b);
    }
    // Chains of three: the head of each sits on its anchor at an offset of
    // its own, the two below it hang down and back.
    constexpr int32_t kAnchors[3] = {kHips, kChest, kHead};
    for (int32_t i = kBodyBones; i < kBoneCount; ++i) {
        const int32_t link = (i - kBodyBones) % 3;
        kit::KntcBone b;
        b.name = "c" + std::to_string(i);
        if (link == 0) {
            b.parent = kAnchors[((i - kBodyBones) / 3) % 3];
            b.localBind[12] = 0.05f * static_cast<float>(i) - 3.5f;
            b.localBind[13] = 0.5f;
            b.localBind[14] = 0.02f * static_cast<float>(i % 11);
        } else {
            b.parent = i - 1;
            b.localBind[13] = -0.6f - 0.1f * static_cast<float>(link);
            b.localBind[14] = 0.1f;
        }
        bones.push_back(b);
    }
    // The mesh is skinned to the body bones only.
    std::array<int32_t, 16> palette{};
    palette[1] = kBodyBones;
    return kit::WriteKntc(bones, 1, palette);
}

namespace {

struct BodyBox {
    int32_t bone;
    float min[3], max[3];  // bind-pose model space
    uint32_t argb;
};

// A figure of boxes, each skinned wholly to one bone, facing -z.
constexpr BodyBox kBody[] = {
    {kFoot, {-1.2f, 0.0f, -0.8f}, {1.2f, 2.5f, 0.8f}, 0xFF303870u},   // legs
    {kHips, {-1.5f, 2.5f, -1.0f}, {1.5f, 6.5f, 1.0f}, 0xFF3050C0u},   // belly
    {kChest, {-1.8f, 6.5f, -1.0f}, {1.8f, 10.0f, 1.0f}, 0xFF4070E0u},  // chest
    {kHead, {-1.0f, 10.0f, -1.0f}, {1.0f, 12.5f, 1.0f}, 0xFFF0C8A0u},  // head
    {kArm, {-3.8f, 7.4f, -0.6f}, {-1.8f, 8.6f, 0.6f}, 0xFF4070E0u},    // arm
    {kHand, {-4.8f, 7.3f, -0.7f}, {-3.8f, 8.7f, 0.7f}, 0xFFF0C8A0u},   // hand
};

struct V3 {
    float x, y, z;
};

V3 Add(V3 a, V3 b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

void PutVertex(kit::NxbPrimitive& p, V3 pos, V3 normal, int32_t bone, uint32_t argb) {
    kit::PutF32(p.vertices, pos.x);
    kit::PutF32(p.vertices, pos.y);
    kit::PutF32(p.vertices, pos.z);
    kit::PutF32(p.vertices, 1.0f);
    for (uint8_t i : {static_cast<uint8_t>(bone), uint8_t{0}, uint8_t{0}, uint8_t{0}}) kit::PutU8(p.vertices, i);
    kit::PutF32(p.vertices, normal.x);
    kit::PutF32(p.vertices, normal.y);
    kit::PutF32(p.vertices, normal.z);
    kit::PutU32(p.vertices, argb);
}

// Six faces, each wound as the -z face is: seen from outside, bottom-left,
// bottom-right, top-left, then top-left, bottom-right, top-right.
void PutBox(kit::NxbPrimitive& p, const BodyBox& b) {
    const V3 c{(b.min[0] + b.max[0]) * 0.5f, (b.min[1] + b.max[1]) * 0.5f, (b.min[2] + b.max[2]) * 0.5f};
    const V3 h{(b.max[0] - b.min[0]) * 0.5f, (b.max[1] - b.min[1]) * 0.5f, (b.max[2] - b.min[2]) * 0.5f};
    const float hs[3] = {h.x, h.y, h.z};
    struct Face {
        V3 n, up;
        int axis, upAxis, rightAxis;
    };
    const Face faces[6] = {
        {{0, 0, -1}, {0, 1, 0}, 2, 1, 0}, {{0, 0, 1}, {0, 1, 0}, 2, 1, 0}, {{-1, 0, 0}, {0, 1, 0}, 0, 1, 2},
        {{1, 0, 0}, {0, 1, 0}, 0, 1, 2},  {{0, 1, 0}, {0, 0, 1}, 1, 2, 0}, {{0, -1, 0}, {0, 0, 1}, 1, 2, 0},
    };
    for (const Face& f : faces) {
        const V3 right = Cross(f.up, {-f.n.x, -f.n.y, -f.n.z});
        const V3 centre = Add(c, f.n, hs[f.axis]);
        const float w = hs[f.rightAxis], t = hs[f.upAxis];
        const auto base = static_cast<uint16_t>(p.vertices.size() / p.stride);
        for (int k = 0; k < 4; ++k) {
            const float sx = (k & 1) ? 1.0f : -1.0f, sy = (k & 2) ? 1.0f : -1.0f;
            PutVertex(p, Add(Add(centre, right, sx * w), f.up, sy * t), f.n, b.bone, b.argb);
        }
        for (uint16_t i : {0, 1, 2, 2, 1, 3}) p.indices.push_back(static_cast<uint16_t>(base + i));
    }
}

}  // namespace

kit::Bytes ModelFile(int32_t maskMeshes) {
    // One skinned mesh "yusya_body" carrying the skeleton: boxes on the
    // bones, one bone influence per vertex, one untextured material.
    using gfx::DeclType;
    using gfx::DeclUsage;
    kit::NxbPrimitive p;
    p.stride = 36;
    p.elements = {kit::Element(0, DeclType::Float3, DeclUsage::Position),
                  kit::Element(12, DeclType::Float1, DeclUsage::BlendWeight),
                  kit::Element(16, DeclType::UByte4, DeclUsage::BlendIndices),
                  kit::Element(20, DeclType::Float3, DeclUsage::Normal),
                  kit::Element(32, DeclType::Color, DeclUsage::Color)};
    for (const BodyBox& b : kBody) PutBox(p, b);
    p.draws = {{4, static_cast<uint32_t>(p.indices.size()), 0}};

    kit::NxbMesh mesh;
    mesh.name = "yusya_body";
    mesh.materialCount = 1;
    mesh.kntc = Skeleton();
    mesh.bounds.centre = {0.0f, 6.0f, 0.0f};
    mesh.bounds.radius = 7.0f;
    mesh.bounds.boxMin = {-5.0f, 0.0f, -1.0f};
    mesh.bounds.boxMax = {5.0f, 12.5f, 1.0f};
    mesh.bounds.influences = 1;
    mesh.bounds.palette = 0;  // all seven bones
    mesh.primitives = {p};
    kit::NxbModel model;
    model.meshes = {mesh};
    // Masks: hidden boxes over the face, each its own colour, that a
    // class's script shows one at a time.
    for (int32_t i = 1; i <= maskMeshes; ++i) {
        kit::NxbPrimitive q = p;
        q.vertices.clear();
        q.indices.clear();
        const float grow = 0.1f * static_cast<float>(i % 3);
        const uint32_t argb = 0xFF000000u | (0x3F + 0x35u * static_cast<uint32_t>(i % 4)) << 16 |
                              (0x30 + 0x25u * static_cast<uint32_t>(i % 6)) << 8 |
                              (0x40 + 0x1Fu * static_cast<uint32_t>(i % 5));
        PutBox(q, {kHead, {-1.1f - grow, 10.3f, -1.4f}, {1.1f + grow, 12.2f + grow, -1.0f}, argb});
        q.draws = {{4, static_cast<uint32_t>(q.indices.size()), 0}};
        kit::NxbMesh m = mesh;
        m.name = "mask" + std::to_string(i);
        m.display = 0;
        m.firstMaterial = i;
        m.kntc.clear();
        m.bounds.centre = {0.0f, 11.2f, -1.2f};
        m.bounds.radius = 2.0f;
        m.bounds.boxMin = {-1.5f, 10.0f, -1.5f};
        m.bounds.boxMax = {1.5f, 12.5f, -1.0f};
        m.primitives = {q};
        model.meshes.push_back(m);
    }
    model.materials.assign(model.meshes.size(), kit::NxbMaterial{});
    return kit::WriteNxb(model);
}

kit::Bytes MotionImage(uint32_t motion) { return MotionImage(Motions().at(motion)); }
std::vector<kit::AcbKey> AttackKeys(uint32_t motion) { return AttackKeys(Motions().at(motion)); }
std::vector<kit::MebRecord> Events(uint32_t motion) { return Events(Motions().at(motion)); }

kit::Bytes MotionImage(const MotionInfo& m) {
    std::vector<kit::NxaTrack> tracks;
    if (m.posture == Posture::Crouching || m.posture == Posture::Lying) {
        kit::NxaTrack hips;
        hips.bone = kHips;
        const float drop = m.posture == Posture::Lying ? kLyingDrop : kCrouchDrop;
        hips.translation = {{0, 0, -drop, 0}};
        tracks.push_back(hips);
    }
    if (m.posture == Posture::Airborne) {
        kit::NxaTrack foot;  // legs tucked
        foot.bone = kFoot;
        foot.translation = {{0, 0, 2.0f, 0}};
        tracks.push_back(foot);
    }
    if (m.attackFrom) {
        // The arm winds up and swings level for the active frames while the
        // hand goes out, stays out, and comes back.
        const float half = kWindUpDegrees * 0.5f * 3.14159265f / 180.0f;
        const kit::QuatKey raised{0, 0, 0, std::sin(half), std::cos(half)};
        kit::NxaTrack arm;
        arm.bone = kArm;
        arm.rotation = {raised, {m.attackFrom, 0, 0, 0, 1}, {m.attackTo, 0, 0, 0, 1}, raised};
        arm.rotation.back().frame = m.length;
        tracks.push_back(arm);
        kit::NxaTrack hand;
        hand.bone = kHand;
        hand.translation = {{0, 0, 0, 0},
                            {m.attackFrom, -kHandReach, 0, 0},
                            {m.attackTo, -kHandReach, 0, 0},
                            {m.length, 0, 0, 0}};
        tracks.push_back(hand);
    }
    return kit::WriteNxa(m.name, m.length, tracks);
}

std::vector<kit::AcbKey> AttackKeys(const MotionInfo& m) {
    if (!m.attackFrom) return {};
    // Radii interpolate between keys: zero keys right before and after the
    // active frames keep the sphere out exactly from attackFrom to attackTo.
    return {{"hand", 0, 0, 0, 0, 0},
            {"hand", m.attackFrom - 1, 0, 0, 0, 0},
            {"hand", m.attackFrom, kHandRadius, 0, 0, 0},
            {"hand", m.attackTo, kHandRadius, 0, 0, 0},
            {"hand", m.attackTo + 1, 0, 0, 0, 0}};
}

std::vector<kit::AcbKey> BodyKeys(uint32_t /*motion*/) {
    return {{"hips", 0, kBodyRadius, 0, 0, 0}, {"chest", 0, kBodyRadius, 0, 0, 0}, {"head", 0, kHeadRadius, 0, 0, 0}};
}

std::vector<kit::MebRecord> Events(const MotionInfo& m) {
    std::vector<kit::MebRecord> events;
    kit::MebRecord face;
    face.value1 = kit::PackName8("normal");
    events.push_back(face);
    if (m.attackFrom) {
        face.frame = static_cast<int32_t>(m.attackFrom);
        face.value1 = kit::PackName8("angry");
        events.push_back(face);
        face.frame = static_cast<int32_t>(m.attackTo + 1);
        face.value1 = kit::PackName8("normal");
        events.push_back(face);
    }
    return events;
}

kit::Bytes MotionPack() { return MotionPack(Motions()); }

kit::Bytes MotionPack(const std::vector<MotionInfo>& motions) {
    kit::BlobWriter pack;
    for (const MotionInfo& m : motions) pack.Add(MotionImage(m));
    for (const MotionInfo& m : motions) pack.Add(kit::WriteAcb(AttackKeys(m)));
    for (uint32_t i = 0; i < motions.size(); ++i) pack.Add(kit::WriteAcb(BodyKeys(i)));
    for (const MotionInfo& m : motions) pack.Add(kit::WriteMeb(Events(m)));
    return pack.Build();
}

std::vector<MotionInfo> MotionsOf(const kit::FighterTable& table) {
    // The motion records keep their names: the table outlives the list.
    static std::deque<std::string> names;
    std::vector<MotionInfo> motions = Motions();
    for (const kit::FighterOwnKey& k : table.keys) {
        names.push_back(k.key);
        motions.push_back({nullptr, k.length, static_cast<Posture>(k.posture), k.attackFrom, k.attackTo});
    }
    size_t at = names.size() - table.keys.size();
    for (size_t i = Motions().size(); i < motions.size(); ++i) motions[i].name = names[at++].c_str();
    return motions;
}

kit::Bytes SoundBank(int bank) {
    // Voice banks 0..2: shouts and grunts on a voice of the bank's pitch,
    // every number its own word and length. Bank 3: the fighter's own
    // effects - hits light, medium and heavy, a clank, a swing and a thud.
    constexpr uint32_t kRate = 8000;
    kit::WaveLayout layout;
    layout.rate = kRate;
    std::vector<kit::Bytes> waves;
    if (bank == 3) {
        waves.push_back(kit::MakeWave16(layout, kit::HitSound(kRate, 0, 300)));
        waves.push_back(kit::MakeWave16(layout, kit::HitSound(kRate, 1, 301)));
        waves.push_back(kit::MakeWave16(layout, kit::HitSound(kRate, 2, 302)));
        waves.push_back(kit::MakeWave16(layout, kit::GuardClank(kRate, 303)));
        waves.push_back(kit::MakeWave16(layout, kit::Whoosh(kRate, 0.18, 304)));
        waves.push_back(kit::MakeWave16(layout, kit::Thud(kRate, 0.8, 305)));
        return kit::MakeSoundBank(waves);
    }
    static constexpr const char* kShouts[] = {"ha", "hu", "ya", "tah", "heya", "ugh", "oh", "ei", "seya", "hoo", "kuh",
                                              "yah", "ow", "gah", "ahh", "toh"};
    static constexpr double kPitch[3] = {115.0, 165.0, 230.0};
    for (int i = 0; i < kVoiceSounds; ++i) {
        const char* word = kShouts[static_cast<size_t>(i) % std::size(kShouts)];
        const double seconds = 0.14 + 0.03 * static_cast<double>(i % 5);
        const double pitch = kPitch[bank] * (1.0 + 0.04 * static_cast<double>(i % 7));
        waves.push_back(kit::MakeWave16(layout, kit::VowelWord(kRate, word, pitch, seconds)));
    }
    return kit::MakeSoundBank(waves);
}

std::vector<OutputFile> Files() { return CharacterFiles(0, kit::FighterTable{}); }

namespace {
constexpr Character kCharacterNames[kCharacters] = {
    {"yusya", "yusya"},   {"hime", "hime"},       {"souryo", "souryo"}, {"wizard", "wizard"}, {"assassin", "assassin"},
    {"gunner", "gunner"}, {"dancer", "dancer"},   {"captain", "captain"}, {"ninja", "ninja"}, {"dwarf", "dwarf"},
    {"dnight", "dnight"}, {"necro", "necro"},     {"odile", "odile"},   {"hero", "hero"},     {"dnight", "boss"},
};
constexpr int kBoss = 14;
constexpr int kSouryo = 2;
}  // namespace

const Character& CharacterOf(int chara) { return kCharacterNames[chara >= 0 && chara < kCharacters ? chara : 0]; }

std::vector<OutputFile> CharacterFiles(int chara, const kit::FighterTable& table) {
    const Character& c = CharacterOf(chara);
    const std::string folder = std::string("data/chara/") + c.folder + "/";
    std::vector<OutputFile> files;
    const kit::Bytes model = ModelFile(chara == kSouryo ? kSouryoMasks : 0);
    if (chara == kBoss) {
        files.push_back({folder + "model/boss/" + c.base + ".nxb", model});
        return files;
    }
    for (int variant = 1; variant <= 7; ++variant)
        files.push_back({folder + "model/p" + std::to_string(variant) + "/" + c.base + ".nxb", model});
    files.push_back({folder + "motion/mot.bin", MotionPack(MotionsOf(table))});
    for (int bank = 0; bank < 4; ++bank)
        files.push_back({folder + "script/0" + std::to_string(bank) + ".bin", SoundBank(bank)});
    return files;
}

std::vector<OutputFile> CompanionFiles() {
    const std::string folder = "data/chara/necro/dog/";
    std::vector<OutputFile> files;
    const kit::Bytes model = ModelFile();
    for (int variant = 1; variant <= 7; ++variant)
        files.push_back({folder + "model/p" + std::to_string(variant) + "/dog.nxb", model});
    files.push_back({folder + "motion/mot.bin", MotionPack()});
    return files;
}

std::string ScriptSource(int chara, const kit::FighterTable& table) {
    return kit::FighterScriptSource(table, static_cast<uint32_t>(Motions().size()),
                                    chara < 0 ? "dog" : CharacterOf(chara).base,
                                    chara < 0 ? "../../../../include" : "../../../include");
}

std::string ScriptSourcePath(int chara, bool companion) {
    if (companion) return "chara/necro/dog/script/dog.krt";
    const Character& c = CharacterOf(chara);
    return std::string("chara/") + c.folder + "/script/" + c.base + ".krt";
}

}  // namespace fighter
