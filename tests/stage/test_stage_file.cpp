// The stage file: what Build accepts, what it refuses, and what the stage
// makes of a good file.
#include <cmath>
#include <cstring>

#include "StageTestUtil.h"
#include "actor/KDScript.h"
#include "engine/NextBlob.h"
#include "engine/NextBytes.h"
#include "engine/NextModel.h"
#include "engine/NextShader.h"

using namespace stagetest;

namespace {

// The header word at offset of a member list entry: outer member m, inner
// member i (-1: the member itself).
uint32_t MagicOf(BGTask& stage, uint32_t m, int32_t i) {
    // Looks into the image the stage holds, not the bytes the kit wrote, so a tag that the build
    // rewrote in place shows here: a motion list arrives as "BMA " and reads "bma " once it is
    // used.
    NextBuffer& image = stage.GetResource().FileImage();
    const NextBlob::View file = NextBlob::GetData(image.data, size_t(image.size));
    if (i < 0) return NextBytes::ReadU32(file.Entry(m).data);
    // A member that holds several lists is a blob of its own, so its entries are found through a
    // second view bound to it.
    const NextBlob::View inner = file.BindEntry(m);
    return NextBytes::ReadU32(inner.Entry(uint32_t(i)).data);
}

// Takes the word's bytes in memory order, which on a little-endian machine is their order in the
// file. The length is given because four tag bytes have no terminator.
std::string Tag(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(StageFile, GoodStageBuildsItsObjectsScriptAndMotions) {
    // A start colour unlike the script's, so the value expected below must come from the script:
    // 10, 20, 30 are 0x0A, 0x14, 0x1E, under an alpha of 0xFF.
    GetApplication()->SetClearColor(0xFF000000u);
    BuiltStage s(StageKind::Town, kit::WriteStage(TwoObjectStage()));
    ASSERT_TRUE(s.built);
    EXPECT_EQ(2, s.stage->GetResource().ModelCount());
    ASSERT_EQ(2u, s.stage->Objects().size());
    EXPECT_NE(nullptr, s.stage->GetStageScript());
    EXPECT_EQ(0xFF0A141Eu, GetApplication()->GetClearColor());
    // The script names the fog colour in 0..255 and the shader holds fractions: 255 becomes 1, 128
    // becomes 128/255.
    float start = 0, end = 0, colour[4] = {};
    NextShader::GetFog(&start, &end, colour);
    EXPECT_EQ(100.0f, start);
    EXPECT_EQ(900.0f, end);
    EXPECT_FLOAT_EQ(1.0f, colour[0]);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, colour[1]);
    EXPECT_EQ(0.0f, colour[2]);
    // The bar's list added the bend motion; the land has no skeleton.
    CNextAffModelManager* bar = s.stage->GetResource().Model(1);
    ASSERT_NE(nullptr, bar->Kinetic().GetData());
    EXPECT_EQ(1u, bar->Kinetic().GetData()->GetMotionCount());
    // Member 0 is the object list itself, hence -1; member 4 holds one motion list per object, and
    // inner entry 1 is the bar's. Lower case marks a list the build has worked through.
    EXPECT_EQ("bmo ", Tag(MagicOf(*s.stage, 0, -1)));
    EXPECT_EQ("bma ", Tag(MagicOf(*s.stage, 4, 1)));
    EXPECT_EQ("land", Key(s.Object(0)->GetObjectName()));
    EXPECT_EQ("Stand0", Key(s.Object(1)->actionKey));
    // The land is fog-marked (FOG flag, opaque, blend 6); the bar is not.
    EXPECT_EQ(1, s.stage->GetResource().Model(0)->Mesh(0)->fogMark);
    EXPECT_EQ(0, bar->Mesh(0)->fogMark);
}

// The clear colour lives in the application and the fog in NextShader, so both outlast the stage.
// Leaving the inner scope releases the task manager, which ends the stage and brings back
// 0xFF112233. The fog has no such way back: its end stays 900 for whatever runs next, so a test
// that needs another fog must set it.
TEST(StageFile, ClearColourGoesBackWithTheStageAndFogStays) {
    GetApplication()->SetClearColor(0xFF112233u);
    {
        BuiltStage s(StageKind::Town, kit::WriteStage(TwoObjectStage()));
        EXPECT_EQ(0xFF0A141Eu, GetApplication()->GetClearColor());
    }
    EXPECT_EQ(0xFF112233u, GetApplication()->GetClearColor());
    float start = 0, end = 0;
    NextShader::GetFog(&start, &end, nullptr);
    EXPECT_EQ(900.0f, end);
}

TEST(StageFile, NoObjectsStillRunsTheStageScript) {
    kit::StageSpec spec;
    spec.stageScript = Compile(kStageScript);
    GetApplication()->SetClearColor(0xFF000000u);
    BuiltStage s(StageKind::Desert, kit::WriteStage(spec));
    ASSERT_TRUE(s.built);
    EXPECT_TRUE(s.stage->Objects().empty());
    EXPECT_EQ(0xFF0A141Eu, GetApplication()->GetClearColor());
    // The stage runs its script as an actor of its own, so it reaches "Stand0" with no object
    // present.
    EXPECT_EQ("Stand0", Key(s.stage->actionKey));
}

TEST(StageFile, NoScriptMemberGivesNoScripts) {
    kit::StageSpec spec = TwoObjectStage();
    spec.knobs.noScripts = true;
    BuiltStage s(StageKind::Town, kit::WriteStage(spec));
    ASSERT_TRUE(s.built);
    EXPECT_EQ(nullptr, s.stage->GetStageScript());
    ASSERT_EQ(2u, s.stage->Objects().size());
    // The bar still asks for script 0, but with no script member it is built without one and the
    // build does not fail.
    EXPECT_EQ(nullptr, s.Object(1)->scriptState.script);
}

TEST(StageFile, ScriptAndCopyIndicesOutsideTheirTablesCountAsNone) {
    kit::StageSpec spec = TwoObjectStage();
    // The spec has one object script, so index 5 is outside, and no copy lists, so 3 is too. Both
    // act like -1: the bar is a plain object without a script. Compare the motion indices further
    // down, where a value outside the pool fails the whole build.
    spec.objects[1].script = 5;
    spec.objects[1].copyList = 3;
    BuiltStage s(StageKind::Town, kit::WriteStage(spec));
    ASSERT_TRUE(s.built);
    ASSERT_EQ(2u, s.stage->Objects().size());
    EXPECT_EQ(nullptr, s.Object(1)->scriptState.script);
    EXPECT_EQ(nullptr, dynamic_cast<BGCopyModelFactory*>(s.Object(1)));
}

TEST(StageFile, CopyListOfThreeSharesTheModelDataButPosesApart) {
    kit::StageSpec spec = TwoObjectStage();
    spec.objects[1].copyList = 0;
    spec.copyLists.push_back({{{1, 0, 0}}, {{2, 0, 0}}, {{3, 0, 0}}});
    spec.copyLists[0][2].script = 9;  // outside: the placeholder's own
    BuiltStage s(StageKind::Town, kit::WriteStage(spec));
    ASSERT_TRUE(s.built);
    // land, the placeholder, then its three copies.
    ASSERT_EQ(5u, s.stage->Objects().size());
    // The object that names a copy list becomes a hidden placeholder: it keeps its slot in the
    // object order, and its model is the source the copies are made from.
    auto* holder = dynamic_cast<BGCopyModelFactory*>(s.Object(1));
    ASSERT_NE(nullptr, holder);
    EXPECT_FALSE(holder->IsVisible());
    EXPECT_EQ("bcp ", Tag(MagicOf(*s.stage, 5, 0)));
    CNextAffModelManager* source = holder->GetModel();
    for (size_t j = 0; j < 3; ++j) {
        BGCharaTask* copy = s.Object(2 + j);
        ASSERT_NE(nullptr, copy->GetModel());
        EXPECT_NE(source, copy->GetModel());
        // Separate model managers over the same mesh data: a change to that data reaches the
        // placeholder and its copies alike, while poses are kept per manager.
        EXPECT_EQ(source->Mesh(0)->data, copy->GetModel()->Mesh(0)->data) << j;
        EXPECT_EQ(float(j + 1), copy->position[0]) << j;
        EXPECT_EQ("bar", Key(copy->GetObjectName()));
        EXPECT_NE(nullptr, copy->scriptState.script) << j;
    }
    // One copy changes its clip frame; the others keep theirs.
    s.Frame();
    // The new time is set between two frames, so the second one carries it into the pose. Matrix 1
    // of the two skeletons must then differ, which it could not if the copies shared one pose.
    s.Object(2)->SetMotionTime(12.0f);
    s.Frame();
    EXPECT_NE(s.Object(2)->GetMotionFrame(), s.Object(3)->GetMotionFrame());
    const m3d::Mat4* a = s.Object(2)->GetModel()->Kinetic().GetWorldMatrix(1);
    const m3d::Mat4* b = s.Object(3)->GetModel()->Kinetic().GetWorldMatrix(1);
    ASSERT_TRUE(a && b);
    EXPECT_NE(0, std::memcmp(a, b, sizeof *a));
}

TEST(StageFile, ArrivingLowerCaseMagicsPassOnlyForCopyLists) {
    struct Case {
        const char* what;
        void (*knob)(kit::StageSpec&);
        bool builds;
    } cases[] = {
        {"bcp ", [](kit::StageSpec& s) { s.knobs.copyLists.magic = "bcp "; }, true},
        {"bmo ", [](kit::StageSpec& s) { s.knobs.objects.magic = "bmo "; }, false},
        {"bma ", [](kit::StageSpec& s) { s.knobs.motionLists.magic = "bma "; }, false},
    };
    for (const Case& c : cases) {
        // The copy list is added in every case, since the "bcp " knob needs a list whose header it
        // can change. The knob comes last, on top of an otherwise good spec.
        kit::StageSpec spec = TwoObjectStage();
        spec.objects[1].copyList = 0;
        spec.copyLists.push_back({{{1, 0, 0}}});
        c.knob(spec);
        BuiltStage s(StageKind::Town, kit::WriteStage(spec));
        EXPECT_EQ(c.builds, s.built) << c.what;
        // Three objects are the land, the placeholder and its single copy; a refused file leaves
        // none, not a part of them.
        EXPECT_EQ(c.builds ? 3u : 0u, s.stage->Objects().size()) << c.what;
    }
}

TEST(StageFile, EmptyMotionListStaysUnmarkedAndAddsNothing) {
    kit::StageSpec spec = TwoObjectStage();
    spec.objects[1].motions.clear();
    BuiltStage s(StageKind::Town, kit::WriteStage(spec));
    ASSERT_TRUE(s.built);
    EXPECT_EQ("BMA ", Tag(MagicOf(*s.stage, 4, 1)));
    // The bar has a skeleton, so its motion data exists even with nothing in it, and the count can
    // be read.
    EXPECT_EQ(0u, s.stage->GetResource().Model(1)->Kinetic().GetData()->GetMotionCount());
}

TEST(StageFile, MalformedFilesFailBuildAndTheStageRunsOnEmpty) {
    struct Case {
        const char* what;
        void (*knob)(kit::StageSpec&);
    } cases[] = {
        {"object magic", [](kit::StageSpec& s) { s.knobs.objects.magic = "BMX "; }},
        {"object version", [](kit::StageSpec& s) { s.knobs.objects.version = 255; }},
        {"object count negative", [](kit::StageSpec& s) { s.knobs.objects.count = -1; }},
        {"object count past the member", [](kit::StageSpec& s) { s.knobs.objects.count = 3; }},
        {"object count huge", [](kit::StageSpec& s) { s.knobs.objects.count = 0x7FFFFFFF; }},
        {"object offset past the member", [](kit::StageSpec& s) { s.knobs.objects.offset = 0xFFFFFFF0u; }},
        {"one model too many", [](kit::StageSpec& s) { s.knobs.extraModels = 1; }},
        {"one model too few", [](kit::StageSpec& s) { s.knobs.extraModels = -1; }},
        {"one motion list too many", [](kit::StageSpec& s) { s.knobs.extraMotionLists = 1; }},
        {"one motion list too few", [](kit::StageSpec& s) { s.knobs.extraMotionLists = -1; }},
        {"motion list magic", [](kit::StageSpec& s) { s.knobs.motionLists.magic = "BMB "; }},
        {"motion list version", [](kit::StageSpec& s) { s.knobs.motionLists.version = 1; }},
        {"motion list count past", [](kit::StageSpec& s) { s.knobs.motionLists.count = 40; }},
        {"motion list count negative", [](kit::StageSpec& s) { s.knobs.motionLists.count = -2; }},
        {"motion list offset past", [](kit::StageSpec& s) { s.knobs.motionLists.offset = 0x80000000u; }},
        {"motion index past the pool", [](kit::StageSpec& s) { s.objects[1].motions = {1}; }},
        {"motion index negative", [](kit::StageSpec& s) { s.objects[1].motions = {-1}; }},
        {"copy magic", [](kit::StageSpec& s) { s.knobs.copyLists.magic = "BCQ "; }},
        {"copy version", [](kit::StageSpec& s) { s.knobs.copyLists.version = 0; }},
        {"copy count past", [](kit::StageSpec& s) { s.knobs.copyLists.count = 2; }},
        {"copy count negative", [](kit::StageSpec& s) { s.knobs.copyLists.count = -5; }},
        {"copy offset past", [](kit::StageSpec& s) { s.knobs.copyLists.offset = 100; }},
        {"five members", [](kit::StageSpec& s) { s.knobs.memberCount = 5; }},
        {"no members", [](kit::StageSpec& s) { s.knobs.memberCount = 0; }},
        {"cut short", [](kit::StageSpec& s) { s.knobs.truncate = 40; }},
    };
    // Each round starts from a good file and spoils one thing, so a failure points at its own
    // check. The limits are tight: the spec has two objects, one pooled motion and one copy, so an
    // object count of 3, motion index 1 and a copy count of 2 are each just one too far.
    for (const Case& c : cases) {
        kit::StageSpec spec = TwoObjectStage();
        spec.objects[1].copyList = 0;
        spec.copyLists.push_back({{{1, 0, 0}}});
        c.knob(spec);
        // Set again in each round as a marker: finding it unchanged after the build shows that the
        // stage script did not get to run.
        GetApplication()->SetClearColor(0xFF445566u);
        BuiltStage s(StageKind::Town, kit::WriteStage(spec));
        ASSERT_NE(nullptr, s.stage) << c.what;
        EXPECT_FALSE(s.built) << c.what;
        EXPECT_TRUE(s.stage->Objects().empty()) << c.what;
        EXPECT_EQ(nullptr, s.stage->GetStageScript()) << c.what;
        EXPECT_EQ(0xFF445566u, GetApplication()->GetClearColor()) << c.what;
        s.Frame();  // runs on empty
    }
}

TEST(StageFile, KindsChooseClassAndFile) {
    struct Case {
        int32_t kind;
        const char* base;
    } cases[] = {{0, "planet"}, {6, "ship"}, {9, "darkness"}, {10, "midtown"}, {11, "sunset"}, {12, ""}, {-1, ""}};
    for (const Case& c : cases) {
        INextTaskManager* m = CNextTaskManager::Create(nullptr, "K");
        BGTask* stage = BGTask::CreateStage(c.kind, m, nullptr);
        ASSERT_NE(nullptr, stage);
        EXPECT_EQ(c.base, stage->GetBaseName()) << c.kind;
        EXPECT_EQ("data\\bg\\", stage->GetDirectory()) << c.kind;
        EXPECT_EQ(BGTask::kPriority, stage->GetPriority());
        // The stage is not deleted by hand; it goes with its manager.
        m->Release();
    }
    INextTaskManager* m = CNextTaskManager::Create(nullptr, "K");
    // Class and file name are chosen apart: kind 10 loads "midtown" yet is a BGDarkness.
    EXPECT_NE(nullptr, dynamic_cast<BGDarkness*>(BGTask::CreateStage(10, m, nullptr)));
    EXPECT_NE(nullptr, dynamic_cast<BGShip*>(BGTask::CreateStage(6, m, nullptr)));
    BGTask* plain = BGTask::CreateStage(40, m, nullptr);
    EXPECT_EQ(nullptr, dynamic_cast<BGPlanet*>(plain));
    // An empty name builds nothing; the stage still runs.
    plain->RequestLoad();
    // Initialise returning true does not mean that the stage was built; IsInitialised tells that.
    EXPECT_TRUE(plain->Initialise());
    EXPECT_FALSE(plain->IsInitialised());
    m->Run();
    m->Release();
}

// A channel is cut to an integer and its low byte is kept, so values wrap and do not clamp at 255:
// 255.9 cuts to 255 and gives 1, but 256 is 0x100, low byte 0, and gives 0. StageClearColour keeps
// low bytes in the same way: 0x101, 0x202, 0x303 become 01, 02, 03.
TEST(StageFile, FogColourChannelsSaturateBeforeTheCut) {
    EXPECT_EQ(0.0f, StageFogChannel(std::nanf("")));
    EXPECT_EQ(1.0f, StageFogChannel(255.9f));
    EXPECT_EQ(0.0f, StageFogChannel(256.0f));
    EXPECT_EQ(1.0f, StageFogChannel(1e30f));   // saturates to 0x7FFFFFFF, low byte 255
    EXPECT_EQ(0.0f, StageFogChannel(-1e30f));  // 0x80000000, low byte 0
    EXPECT_EQ(0xFF010203u, StageClearColour(0x101, 0x202, 0x303));
}

}  // namespace
