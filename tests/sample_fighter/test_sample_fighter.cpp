// The sample fighter's action script against its motion pack: the compiled
// script binds and has every common action; every motion it plays exists
// with its sets and events; run by the interpreter on a clock that plays
// the pack's motion lengths, attacks are active exactly where their
// striking limb's spheres are out, and each action ends its pass (or never
// does) as its handlers expect. Every class's figure puts that limb out to
// the common reach and keeps its feet on the ground where it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "actor/ActionTable.h"
#include "actor/CharaTask.h"
#include "actor/CollisionSet.h"
#include "actor/KDScript.h"
#include "actor/MotionEvent.h"
#include "engine/NextBlob.h"
#include "engine/Math3D.h"
#include "engine/NextBone.h"
#include "engine/NextModel.h"
#include "engine/NextSound.h"
#include "engine/NextSoundBank.h"
#include "scriptc/KRTConvert.h"
#include "scriptc/KroFormat.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/FighterLooks.h"
#include "tools/mkfighter/SampleFighter.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

std::string g_log;
void Log(const char* text) { g_log += text; }

// Compiles the fighter's script once, from a copy of the script tree so the
// compiler's side files stay out of the sources.
const Bytes& CompiledScript() {
    static const Bytes bytes = [] {
        kdtest::TempDir dir("yusyakrt");
        fs::copy(KD_ACTIONS_DIR, dir.File("src"), fs::copy_options::recursive);
        // The generated script of a fighter with no own actions.
        const std::string src = dir.File("src/" + fighter::ScriptSourcePath(0, false));
        fs::create_directories(fs::path(src).parent_path());
        std::ofstream(src, std::ios::binary) << fighter::ScriptSource(0, kit::FighterTable{});
        const std::string obj = dir.File("yusya.kro");
        const int r = KRTConvert(src.c_str(), obj.c_str(), Log);
        EXPECT_EQ(0, r) << g_log;
        std::ifstream in(obj, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// A fresh bound copy of the compiled script.
struct BoundScript {
    BoundScript() : image(CompiledScript()), script(CKDScript::Create(image.data(), image.size())) {}
    Bytes image;
    std::unique_ptr<CKDScript> script;
};

struct Instruction {
    uint32_t opcode;
    const uint8_t* params;
    int32_t I(uint32_t at) const { return static_cast<int32_t>(kro::ReadU32(params + at)); }
    float F(uint32_t at) const { return kro::ReadF32(params + at); }
};

// The instructions of a list, up to its terminating instruction.
std::vector<Instruction> ListAt(const Bytes& image, uint32_t offset) {
    std::vector<Instruction> out;
    while (offset != 0 && offset + kro::kInstHeader <= image.size()) {
        const kro::ScriptInstruction ins = kro::ReadInstruction(&image[offset]);
        if (ins.opcode == kro::OpTerminate) break;
        out.push_back({ins.opcode, &image[offset + kro::kInstHeader]});
        offset += kro::kInstHeader + ins.paramBytes;
    }
    return out;
}

// Every list of the script: the Initialize list and each section's three.
std::vector<std::vector<Instruction>> AllLists(const Bytes& image) {
    std::vector<std::vector<Instruction>> lists{ListAt(image, kro::kInitOffset)};
    const kro::KROHeader h = kro::ReadHeader(image.data());
    for (uint32_t s = 0; s < h.sectionCount; ++s) {
        const kro::KROSectionRecord r = kro::ReadSection(&image[h.tableOffset + s * kro::kSectionSize]);
        for (uint32_t list : {r.in, r.out, r.loop}) lists.push_back(ListAt(image, list));
    }
    return lists;
}

// An actor whose motion clock plays the pack's motion lengths: frame 0 on
// the frame a motion starts, one more each frame, ended on its last frame
// (a looping motion wraps and counts as ended as it wraps).
class ClockActor : public CharaTask {
public:
    ClockActor() : CharaTask(0, nullptr, nullptr, 0) {}
    void SetMotion(int32_t motion, bool loop) override {
        motionNo = motion;
        looping = loop;
        frame = 0;
        ++motionStarts;
    }
    int32_t GetMotionNo() override { return motionNo; }
    float GetMotionFrame() override { return static_cast<float>(frame); }
    bool IsMotionEnd() override { return ended; }
    void Step() override {
        const auto& motions = fighter::Motions();
        ended = false;
        if (motionNo >= 0 && static_cast<size_t>(motionNo) < motions.size()) {
            const int32_t length = static_cast<int32_t>(motions[motionNo].length);
            if (frame < length) ++frame;
            if (frame >= length) {
                ended = true;
                if (looping) frame -= length;
            }
        }
        RunScript();
    }
    int32_t motionNo = -1;
    bool looping = false;
    int32_t frame = 0;
    bool ended = false;
    int motionStarts = 0;
};

// The radius of the sphere on the limb that strikes in a motion.
float StrikeRadius(const CCollision& set, const fighter::MotionInfo& m, int32_t frame) {
    return set.GetRadius(static_cast<uint32_t>(fighter::StrikeBone(m)), static_cast<float>(frame));
}

// The pack read back: skeleton, motions and per motion its sets and events.
class Pack {
public:
    Pack() : bytes_(fighter::MotionPack()) {
        const kit::Bytes skeleton = fighter::Skeleton();
        EXPECT_EQ(0, kinetic.LoadSkeleton(skeleton.data(), skeleton.size()));
        kinetic.BuildHierarchy();
        const NextBlob::View view = NextBlob::Relocate(bytes_.data(), bytes_.size());
        EXPECT_TRUE(view);
        entries = view ? view.Count() : 0;
        n = entries / 4;
        for (uint32_t m = 0; m < n; ++m) {
            const NextBlobEntry e = view.Entry(m);
            motionLoads.push_back(kinetic.GetData()->AddMotion(const_cast<uint8_t*>(e.data), e.size, true));
        }
        for (uint32_t m = 0; m < n; ++m) {
            attack.emplace_back(CCollision::Create(0, &kinetic, static_cast<int32_t>(m)));
            body.emplace_back(CCollision::Create(1, &kinetic, static_cast<int32_t>(m)));
            events.emplace_back(new CMotionEvent);
            const NextBlobEntry a = view.Entry(n + m), b = view.Entry(2 * n + m), ev = view.Entry(3 * n + m);
            setLoads.push_back({attack.back()->Load(a.data, a.size), body.back()->Load(b.data, b.size),
                                events.back()->Load(ev.data, ev.size)});
        }
    }
    CNextKinetic kinetic;
    uint32_t entries = 0, n = 0;
    std::vector<int> motionLoads;
    std::vector<std::array<int, 3>> setLoads;
    std::vector<std::unique_ptr<CCollision>> attack, body;
    std::vector<std::unique_ptr<CMotionEvent>> events;

private:
    kit::Bytes bytes_;
};

// The normal attacks, each with the level and damage its record gets.
struct AttackCase {
    const char* name;
    int32_t level;
    float damage;
};
constexpr AttackCase kAttacks[] = {
    {"AtS", 1, 25},      {"AtB", 1, 30},      {"AtHS", 3, 55},     {"AtHB", 3, 65},     {"AtNS", 1, 22},
    {"AtNB", 1, 28},     {"AtNHS", 2, 45},    {"AtNHB", 2, 50},    {"AtLS", 2, 30},     {"AtLB", 2, 35},
    {"AtLHS", 3, 60},    {"AtLHB", 4, 70},    {"AtSitS", 1, 20},   {"AtSitB", 1, 25},   {"AtSitHS", 2, 45},
    {"AtSitHB", 3, 55},  {"AtSitNS", 1, 18},  {"AtSitNB", 1, 22},  {"AtSitNHS", 2, 40}, {"AtSitNHB", 2, 50},
    {"AtSitLS", 2, 25},  {"AtSitLB", 2, 30},  {"AtSitLHS", 3, 50}, {"AtSitLHB", 3, 60}, {"AtJS", 1, 25},
    {"AtJB", 2, 30},     {"AtJHS", 2, 50},    {"AtJHB", 3, 60},    {"AtJLS", 2, 30},    {"AtJLB", 2, 35},
    {"AtJLHS", 3, 55},   {"AtJLHB", 3, 65},   {"gcsmash", 2, 40},
};

TEST(SampleFighterScript, BindsWithASectionForEveryCommonAction) {
    BoundScript b;
    ASSERT_TRUE(b.script) << "the compiled script validates";
    EXPECT_EQ(kCommonActionCount, b.script->Data().count);
    for (size_t i = 0; i < kCommonActionCount; ++i) {
        const char* name = GetCommonActionName(i);
        EXPECT_TRUE(b.script->Has(ActionKey(name))) << name;
    }
}

TEST(SampleFighterScript, InitializeSetsEveryTuningValue) {
    BoundScript b;
    ASSERT_TRUE(b.script);
    ClockActor a;
    a.AttachScript(b.script.get());
    a.RunScriptInit();
    EXPECT_EQ(500, a.ParamI(CharaParam::BaseLife));
    EXPECT_GT(a.ParamF(CharaParam::AttackScale), 0.0f) << "a zero scale makes every attack powerless";
    EXPECT_GT(a.ParamF(CharaParam::Defence), 0.0f) << "damage divides by it";
    EXPECT_GE(a.ParamI(CharaParam::GutsGrade), 0);
    EXPECT_LE(a.ParamI(CharaParam::GutsGrade), 4);
    // Walk, dash, back step, the jump gravities and both jump sets: all
    // speeds and counts, none zero.
    const int speeds[] = {CharaParam::WalkForward, CharaParam::WalkBack,   CharaParam::Dash0,
                          CharaParam::Dash0 + 1,   CharaParam::Dash0 + 2,  CharaParam::ForwardStepStop,
                          CharaParam::BackStep0,   CharaParam::BackStep0 + 2, CharaParam::Gravity13,
                          CharaParam::Gravity14,   CharaParam::Word15};
    for (int w : speeds)
        EXPECT_GT(a.ParamF(w), 0.0f) << "params word " << w;
    for (int w = CharaParam::JumpSetA; w < CharaParam::JumpSetB + 5; ++w)
        EXPECT_GT(a.ParamF(w), 0.0f) << "jump word " << w;
    EXPECT_GT(a.ParamF(CharaParam::JumpSetB), a.ParamF(CharaParam::JumpSetA)) << "the high jump rises faster";
    for (int w = CharaParam::StandHeight; w <= CharaParam::AirCentre; ++w) {
        if (w == CharaParam::StandCentre || w == CharaParam::SitCentre || w == CharaParam::AirCentre) continue;
        EXPECT_GT(a.ParamF(w), 0.0f) << "push box word " << w;
    }
    EXPECT_LT(a.ParamF(CharaParam::SitHeight), a.ParamF(CharaParam::StandHeight));
    // The forward step stops: its slowdown reaches the stop speed.
    EXPECT_LE(a.ParamF(CharaParam::Dash0) - a.ParamF(CharaParam::Dash0 + 1) * a.ParamF(CharaParam::Dash0 + 2),
              a.ParamF(CharaParam::ForwardStepStop) + 1e-5f);
}

TEST(SampleFighterPack, EveryMotionTheScriptPlaysHasItsSetsAndEvents) {
    Pack pack;
    ASSERT_EQ(4 * fighter::Motions().size(), pack.entries) << "motions, attack sets, body sets, events";
    std::set<int32_t> used;
    for (const auto& list : AllLists(CompiledScript()))
        for (const Instruction& ins : list)
            if (ins.opcode == kro::OpMotion) used.insert(ins.I(0));
    ASSERT_FALSE(used.empty());
    for (int32_t m : used) {
        ASSERT_GE(m, 0);
        ASSERT_LT(static_cast<uint32_t>(m), pack.n) << "motion " << m;
        EXPECT_EQ(0, pack.motionLoads[m]) << "key animation of motion " << m;
        EXPECT_EQ(0, pack.setLoads[m][0]) << "attack set of motion " << m;
        EXPECT_EQ(0, pack.setLoads[m][1]) << "body set of motion " << m;
        EXPECT_EQ(0, pack.setLoads[m][2]) << "event list of motion " << m;
        for (uint32_t bone : {fighter::kHips, fighter::kChest, fighter::kHead})
            EXPECT_GT(pack.body[m]->GetRadius(bone, 0.0f), 0.0f) << "body sphere of motion " << m;
        EXPECT_NE(nullptr, pack.events[m]->FindAtFrame(0, 0)) << "face key at the start of motion " << m;
    }
}

// Runs an action on the motion clock for a number of frames, recording the
// frames on which its attack is active and on which its pass ended.
struct Trace {
    int32_t motion = -1;
    std::set<int32_t> activeFrames;
    std::vector<int32_t> passEnds;  // motion frames
    ActionKey after;                // the action at the end of the run
    int32_t facing = 0;
    int motionStarts = 0;
};

Trace RunAction(const char* name, int frames) {
    BoundScript b;
    EXPECT_TRUE(b.script);
    Trace t;
    if (!b.script) return t;
    ClockActor a;
    a.AttachScript(b.script.get());
    a.RunScriptInit();
    a.facing = 1;
    a.ChangeAction(ActionKey(name));
    for (int i = 0; i < frames && a.actionKey == ActionKey(name); ++i) {
        a.Step();
        if (i == 0) t.motion = a.motionNo;
        if (a.actionKey != ActionKey(name)) break;
        if (a.actionFlag.Test(ActionBit::AttackActive)) t.activeFrames.insert(a.frame);
        if (a.scriptState.passEnded) t.passEnds.push_back(a.frame);
    }
    t.after = a.actionKey;
    t.facing = a.facing;
    t.motionStarts = a.motionStarts;
    return t;
}

TEST(SampleFighterScript, AttacksAreActiveExactlyWhereTheHandIsOut) {
    Pack pack;
    for (const AttackCase& c : kAttacks) {
        const Trace t = RunAction(c.name, 200);
        ASSERT_GE(t.motion, 0) << c.name;
        ASSERT_LT(static_cast<uint32_t>(t.motion), pack.n) << c.name;
        const fighter::MotionInfo& m = fighter::Motions()[t.motion];
        ASSERT_NE(0u, m.attackFrom) << c.name << " plays an attack motion";
        const CCollision& set = *pack.attack[t.motion];
        std::set<int32_t> out;
        for (int32_t f = 0; f <= static_cast<int32_t>(m.length); ++f)
            if (StrikeRadius(set, m, f) > 0.0f) out.insert(f);
        EXPECT_EQ(out, t.activeFrames) << c.name << ": active frames against the striking limb's sphere";
        ASSERT_FALSE(t.passEnds.empty()) << c.name;
        EXPECT_EQ(static_cast<int32_t>(m.length), t.passEnds.front()) << c.name << " ends with its motion";

        // The record: level and damage from the action's attack parameters.
        ClockActor a;
        BoundScript own;
        a.AttachScript(own.script.get());
        a.RunScriptInit();
        a.ChangeAction(ActionKey(c.name));
        a.Step();
        EXPECT_EQ(c.level, a.attack.level) << c.name;
        EXPECT_FLOAT_EQ(c.damage * a.ParamF(CharaParam::AttackScale), a.attack.power) << c.name;
        EXPECT_NE(0u, a.attack.flags & 0x6u) << c.name << " can be guarded";
        EXPECT_GT(a.attack.stunFrames[0], 0) << c.name << " stun from the level defaults";
    }
    // No other motion puts a hand or foot sphere out.
    for (uint32_t m = 0; m < pack.n; ++m) {
        if (fighter::Motions()[m].attackFrom) continue;
        for (int32_t f = 0; f <= static_cast<int32_t>(fighter::Motions()[m].length); ++f)
            for (uint32_t bone : {fighter::kHand, fighter::kFoot})
                EXPECT_EQ(0.0f, pack.attack[m]->GetRadius(bone, static_cast<float>(f))) << "motion " << m << " frame " << f;
    }
}

// Every class (and the boss and the dog) posed in its own skeleton and
// motions: the striking limb is out in front at the common reach over the
// active frames, held in before them; standing, walking and crouching keep
// the soles on the ground and the head over the hips.
TEST(SampleFighterPack, EveryBuildReachesAndStandsAsTheCommonOne) {
    const auto at = [](const CNextKinetic& k, int32_t bone) {
        const m3d::Mat4* w = k.GetWorldMatrix(static_cast<uint32_t>(bone));
        return m3d::Vec3{w->m[3][0], w->m[3][1], w->m[3][2]};
    };
    for (int chara = 0; chara < 16; ++chara) {
        SCOPED_TRACE(testing::Message() << "character " << chara);
        const kit::Bytes skeleton = fighter::Skeleton(chara);
        kit::Bytes pack = fighter::MotionPack(fighter::Motions(), chara);
        CNextKinetic k;
        ASSERT_EQ(0, k.LoadSkeleton(skeleton.data(), skeleton.size()));
        ASSERT_EQ(static_cast<uint32_t>(fighter::kBoneCount), k.GetBoneCount());
        k.BuildHierarchy();
        const NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
        ASSERT_TRUE(view);
        for (uint32_t m = 0; m < view.Count() / 4; ++m)
            ASSERT_EQ(0, k.GetData()->AddMotion(const_cast<uint8_t*>(view.Entry(m).data), view.Entry(m).size, true)) << m;
        for (uint32_t m = 0; m < fighter::Motions().size(); ++m) {
            const fighter::MotionInfo& info = fighter::Motions()[m];
            k.SelectMotion(static_cast<int32_t>(m));
            if (info.attackFrom) {
                const int32_t bone = fighter::StrikeBone(info);
                for (uint32_t f = info.attackFrom; f <= info.attackTo; ++f) {
                    k.Animate(static_cast<float>(f), m3d::Mat4{}, false);
                    const m3d::Vec3 p = at(k, bone);
                    EXPECT_NEAR(-6.0f, p.x, 0.6f) << info.name << " frame " << f;
                    EXPECT_GT(p.y, 1.5f) << info.name << " frame " << f;
                }
                k.Animate(0.0f, m3d::Mat4{}, false);
                EXPECT_GT(at(k, bone).x, -4.0f) << info.name << " starts held in";
            }
            if (info.posture == fighter::Posture::Lying || info.posture == fighter::Posture::Airborne) continue;
            const std::string name = info.name;
            if (name != "stand0" && name != "fwalk" && name != "bwalk" && name != "sit1") continue;
            for (uint32_t f = 0; f < info.length; f += 5) {
                k.Animate(static_cast<float>(f), m3d::Mat4{}, false);
                const float sole = std::min(at(k, fighter::kFoot).y, at(k, fighter::kFoot2).y);
                EXPECT_GT(sole, 0.2f) << name << " frame " << f << ": the lower ankle over the ground";
                EXPECT_LT(sole, 1.0f) << name << " frame " << f << ": a foot on the ground";
                EXPECT_NEAR(at(k, fighter::kHips).x, at(k, fighter::kHead).x, 1.5f) << name << " frame " << f;
            }
        }
    }
}

// The cloaks skinned to the body (the Wizard's, DNight's, Necro's, the
// Hero's and the boss's) stay behind the legs through stance, walks, steps
// and crouch: no corner of the cloak's boxes inside a thigh or a shin.
TEST(SampleFighterPack, SkinnedCloaksStayOutOfTheLegs) {
    for (int chara : {3, 10, 11, 13, 14}) {
        SCOPED_TRACE(testing::Message() << "character " << chara);
        const kit::Bytes skeleton = fighter::Skeleton(chara);
        kit::Bytes pack = fighter::MotionPack(fighter::Motions(), chara);
        CNextKinetic k;
        ASSERT_EQ(0, k.LoadSkeleton(skeleton.data(), skeleton.size()));
        k.BuildHierarchy();
        const NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
        ASSERT_TRUE(view);
        for (uint32_t m = 0; m < view.Count() / 4; ++m) {
            uint8_t* motion = const_cast<uint8_t*>(view.Entry(m).data);
            ASSERT_EQ(0, k.GetData()->AddMotion(motion, view.Entry(m).size, true)) << m;
        }
        const std::vector<uint32_t> cloth = fighter::ClothColours(chara, 0);
        ASSERT_EQ(1u, cloth.size());
        // The cloak's corners: rest position, two bones and the first's weight.
        struct Corner {
            m3d::Vec3 at;
            int32_t a, b;
            float wa;
        };
        std::vector<Corner> cloak;
        const kit::NxbMesh body = fighter::Model(chara, 0).meshes.at(0);
        ASSERT_EQ(2u, body.bounds.influences);
        const int32_t first = k.GetData()->GetPalette()[body.bounds.palette];
        for (const kit::NxbPrimitive& p : body.primitives)
            for (size_t v = 0; v + p.stride <= p.vertices.size(); v += p.stride) {
                uint32_t argb;
                std::memcpy(&argb, p.vertices.data() + v + 32, 4);
                if ((argb & 0xFFFFFFu) != cloth[0]) continue;
                Corner c;
                std::memcpy(&c.at, p.vertices.data() + v, 12);
                std::memcpy(&c.wa, p.vertices.data() + v + 12, 4);
                c.a = first + p.vertices[v + 16], c.b = first + p.vertices[v + 17];
                cloak.push_back(c);
            }
        ASSERT_GT(cloak.size(), 100u);
        const float thigh = 0.65f * kit::LookOf(chara).girth, shin = 0.52f * kit::LookOf(chara).girth;
        const struct {
            int32_t from, to;
            float half;  // the box's half thickness
        } legs[] = {{fighter::kThigh, fighter::kShin, thigh},
                    {fighter::kShin, fighter::kFoot, shin},
                    {fighter::kThigh2, fighter::kShin2, thigh},
                    {fighter::kShin2, fighter::kFoot2, shin}};
        const auto at = [&k](int32_t bone) {
            const m3d::Mat4* w = k.GetWorldMatrix(static_cast<uint32_t>(bone));
            return m3d::Vec3{w->m[3][0], w->m[3][1], w->m[3][2]};
        };
        for (uint32_t m = 0; m < fighter::Motions().size(); ++m) {
            const std::string name = fighter::Motions()[m].name;
            if (name != "stand0" && name != "fwalk" && name != "bwalk" && name != "fstep" && name != "bstep" &&
                name != "sit0" && name != "sit1")
                continue;
            k.SelectMotion(static_cast<int32_t>(m));
            int inside = 0;
            for (uint32_t f = 0; f < fighter::Motions()[m].length; f += 2) {
                k.Animate(static_cast<float>(f), m3d::Mat4{}, false);
                k.UpdateSkinMatrices();
                for (const Corner& c : cloak) {
                    const m3d::Vec3 p = m3d::TransformCoord(c.at, *k.GetSkinMatrix(uint32_t(c.a))) * c.wa +
                                        m3d::TransformCoord(c.at, *k.GetSkinMatrix(uint32_t(c.b))) * (1.0f - c.wa);
                    for (const auto& l : legs) {
                        const m3d::Vec3 a = at(l.from), e = at(l.to) - a, w = p - a;
                        const float ee = e.x * e.x + e.y * e.y + e.z * e.z;
                        const float t = std::clamp((w.x * e.x + w.y * e.y + w.z * e.z) / ee, 0.0f, 1.0f);
                        inside += m3d::Length(w - e * t) < l.half ? 1 : 0;
                    }
                }
            }
            EXPECT_EQ(0, inside) << name << ": corners of the cloak inside a leg";
        }
    }
}

TEST(SampleFighterScript, PassesEndAsTheHandlersExpect) {
    // Looping actions never end their pass; the others end it when their
    // motion ends and leave the next action to their handlers; only the
    // thrown actions move on by themselves.
    struct Case {
        const char* name;
        bool loops;
        const char* next;  // nullptr: stays in the action
    } cases[] = {
        {"Stand0", true, nullptr},  {"Stand1", true, nullptr},  {"Sit1", true, nullptr},
        {"SitPtn1", true, nullptr}, {"FWalk", true, nullptr},   {"BWalk", true, nullptr},
        {"JumpNV0", true, nullptr}, {"JumpNF2", true, nullptr}, {"win1lp", true, nullptr},
        {"tuplosel", true, nullptr}, {"Sit0", false, nullptr},  {"Sit2", false, nullptr},
        {"FStep", false, nullptr},  {"BStep", false, nullptr},  {"NJBegin", false, nullptr},
        {"HJBegin", false, nullptr}, {"JumpNV1", false, nullptr}, {"NJLand", false, nullptr},
        {"Landstf", false, nullptr}, {"gdstand1", false, nullptr}, {"gdsky3", false, nullptr},
        {"dg1", false, nullptr},    {"dgsit3", false, nullptr}, {"downf", false, nullptr},
        {"dfbgnsky", false, nullptr}, {"thrcatch", false, nullptr}, {"win1", false, nullptr},
        {"tuplose", false, nullptr}, {"Appear1", false, nullptr}, {"dguloop", true, nullptr},
        {"thrdmghi", false, "downf"}, {"thdmgBdw", false, "downb"},
    };
    for (const Case& c : cases) {
        const Trace t = RunAction(c.name, 300);
        ASSERT_GE(t.motion, 0) << c.name;
        const int32_t length = static_cast<int32_t>(fighter::Motions()[t.motion].length);
        if (c.next) {
            EXPECT_EQ(ActionKey(c.next), t.after) << c.name;
            EXPECT_TRUE(t.passEnds.empty()) << c.name << " changes before its pass could end";
        } else {
            EXPECT_EQ(ActionKey(c.name), t.after) << c.name;
            if (c.loops) {
                EXPECT_TRUE(t.passEnds.empty()) << c.name << " loops";
            } else {
                ASSERT_FALSE(t.passEnds.empty()) << c.name;
                EXPECT_EQ(length, t.passEnds.front()) << c.name << " ends with its motion";
            }
        }
        EXPECT_EQ(1, t.motionStarts) << c.name << " starts one motion";
    }
}

TEST(SampleFighterScript, TurnsFlipTheFacingOnce) {
    for (const char* name : {"TurnL", "TurnR", "TurnSL", "TurnSR"}) {
        const Trace t = RunAction(name, 100);
        EXPECT_EQ(0, t.facing) << name;
        EXPECT_FALSE(t.passEnds.empty()) << name;
    }
}

TEST(SampleFighterScript, ForwardStepMovesThenStops) {
    BoundScript b;
    ASSERT_TRUE(b.script);
    ClockActor a;
    a.AttachScript(b.script.get());
    a.RunScriptInit();
    a.facing = 1;
    a.actionFlag.Set(ActionBit::ForwardStep);  // as the step's enter handler does
    a.ChangeAction(ActionKey("FStep"));
    a.Step();
    EXPECT_GT(a.velocity[0], 0.0f) << "forward for facing 1";
    EXPECT_LT(a.accelX, 0.0f) << "slowing down";
    while (!a.scriptState.passEnded && a.frame < 100) a.Step();
    EXPECT_EQ(0.0f, a.velocity[0]);
    EXPECT_EQ(0.0f, a.accelX) << "no acceleration left for the next action";
    EXPECT_FALSE(a.actionFlag.Test(ActionBit::ForwardStep)) << "the step state ends in the script";
}

TEST(SampleFighterBanks, VoiceAndEffectBanksLoad) {
    CNextSound sound;
    ASSERT_EQ(0, sound.InitOffline(44100, 16, 2));
    for (int bank = 0; bank < 4; ++bank) {
        kit::Bytes bytes = fighter::SoundBank(bank);
        CNextSoundBank b;
        ASSERT_EQ(0, b.Create(&sound, bank == 3 ? 2 : 1, bytes.data(), bytes.size(), 32)) << "bank " << bank;
        EXPECT_EQ(bank == 3 ? fighter::kEffectSounds : fighter::kVoiceSounds, b.GetSoundCount()) << "bank " << bank;
        for (int s = 0; s < b.GetSoundCount(); ++s) EXPECT_GT(b.GetLength(s), 0u) << "bank " << bank << " sound " << s;
    }
}

}  // namespace
