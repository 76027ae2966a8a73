#include "tools/mkfighter/SampleFighter.h"

#include "tools/kit/BlobWriter.h"
#include "tools/kit/MotionWriter.h"

namespace fighter {

namespace {

struct BoneDef {
    const char* name;
    int32_t parent;
    float x, y;  // local offset from the parent
};

constexpr BoneDef kBones[kBoneCount] = {
    {"root", -1, 0, 0}, {"hips", kRoot, 0, 5}, {"chest", kHips, 0, 3}, {"head", kChest, 0, 3},
    {"arm", kChest, -2, 0}, {"hand", kArm, -2, 0}, {"foot", kHips, 0, -5},
};

void PutChunk(kit::Bytes& out, const char* tag, const kit::Bytes& payload) {
    kit::PutTag(out, tag);
    kit::PutU32(out, static_cast<uint32_t>(payload.size()));
    kit::PutBytes(out, payload.data(), payload.size());
}

}  // namespace

const std::vector<MotionInfo>& Motions() {
    // Indexed by the motion numbers of the fighter's action script.
    static const std::vector<MotionInfo> motions = {
        {"stand0", 60, false, 0, 0},  {"stand1", 60, false, 0, 0},  {"sit0", 60, true, 0, 0},
        {"fwalk", 30, false, 0, 0},   {"bwalk", 30, false, 0, 0},   {"fstep", 16, false, 0, 0},
        {"bstep", 16, false, 0, 0},   {"turn", 8, false, 0, 0},     {"njbegin", 6, false, 0, 0},
        {"jumpnv0", 40, false, 0, 0}, {"njland", 8, false, 0, 0},   {"aths", 20, false, 4, 7},
        {"atls", 20, true, 5, 8},     {"athb", 30, false, 8, 12},   {"dgfall", 30, false, 0, 0},
        {"win1", 40, false, 0, 0},    {"win1lp", 60, false, 0, 0},  {"tuplose", 30, false, 0, 0},
        {"tuplosel", 60, false, 0, 0}, {"spare", 10, false, 0, 0},  {"appear1", 20, false, 0, 0},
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
    std::array<int32_t, 16> palette{};
    palette[1] = kBoneCount;
    return kit::WriteKntc(bones, 1, palette);
}

kit::Bytes ModelFile() {
    // One mesh whose "FORM" carries the skeleton, an empty geometry block and
    // the mesh name; no materials, no textures, no UV frames.
    kit::Bytes mgbl;
    kit::PutU32(mgbl, 0);
    const float bounds[10] = {0, 6, 0, 7, -5, 0, -1, 5, 12, 1};  // sphere, then box min and max
    for (float f : bounds) kit::PutF32(mgbl, f);
    kit::PutU32(mgbl, 1);  // one bone influence per vertex
    kit::PutU32(mgbl, 0);  // palette 0: all seven bones
    kit::PutU32(mgbl, 0);  // flags
    kit::Bytes mdld;
    PutChunk(mdld, "MGBL", mgbl);
    const std::string name = "yusya_body";
    kit::Bytes nameBytes(name.begin(), name.end());
    kit::Bytes form;
    kit::PutTag(form, "FORM");
    kit::PutU32(form, 0);
    kit::PutU32(form, 0);
    const kit::Bytes kntc = Skeleton();
    kit::PutBytes(form, kntc.data(), kntc.size());
    PutChunk(form, "MDLD", mdld);
    PutChunk(form, "NAME", nameBytes);

    kit::Bytes out;
    kit::PutTag(out, "NXB ");
    kit::PutU32(out, 0);
    kit::PutU32(out, 1);  // meshes
    kit::PutU32(out, 0);  // material records
    kit::PutU32(out, 0);  // textures
    for (int i = 0; i < 3; ++i) kit::PutU32(out, 0);
    kit::PutTag(out, "MTBL");
    kit::PutU32(out, 48);
    kit::PutU32(out, 1);  // display flag
    for (int i = 0; i < 9; ++i) kit::PutU32(out, 0);  // offset and the unread words
    kit::PutU32(out, 0);  // material count of the mesh
    kit::PutU32(out, 0);  // its first material record
    PutChunk(out, "MATR", {});
    PutChunk(out, "MESH", form);
    PutChunk(out, "UVAN", {});
    return out;
}

kit::Bytes MotionImage(uint32_t motion) {
    const MotionInfo& m = Motions().at(motion);
    std::vector<kit::NxaTrack> tracks;
    if (m.crouched) {
        kit::NxaTrack hips;
        hips.bone = kHips;
        hips.translation = {{0, 0, -kCrouchDrop, 0}};
        tracks.push_back(hips);
    }
    if (m.attackFrom) {
        // The hand goes out until the attack starts, stays out, and comes back.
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

std::vector<kit::AcbKey> AttackKeys(uint32_t motion) {
    const MotionInfo& m = Motions().at(motion);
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

std::vector<kit::MebRecord> Events(uint32_t motion) {
    const MotionInfo& m = Motions().at(motion);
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

kit::Bytes MotionPack() {
    const uint32_t n = static_cast<uint32_t>(Motions().size());
    kit::BlobWriter pack;
    for (uint32_t i = 0; i < n; ++i) pack.Add(MotionImage(i));
    for (uint32_t i = 0; i < n; ++i) pack.Add(kit::WriteAcb(AttackKeys(i)));
    for (uint32_t i = 0; i < n; ++i) pack.Add(kit::WriteAcb(BodyKeys(i)));
    for (uint32_t i = 0; i < n; ++i) pack.Add(kit::WriteMeb(Events(i)));
    return pack.Build();
}

std::vector<OutputFile> Files() {
    std::vector<OutputFile> files;
    const kit::Bytes model = ModelFile();
    for (int variant = 1; variant <= 7; ++variant)
        files.push_back({"data/chara/yusya/model/p" + std::to_string(variant) + "/yusya.nxb", model});
    files.push_back({"data/chara/yusya/motion/mot.bin", MotionPack()});
    return files;
}

}  // namespace fighter
