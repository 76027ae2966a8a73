// The flame aura without a GL device: emitters and flames over frames on a
// two-bone bar (spawn timing, life, stop and start, scale, colour bank, the
// vertices), bones outside the skeleton, and that its random values never
// touch the game generator; then its draw on the null device: one draw with
// the technique the model's mask-pass flag picks, none with a part missing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "actor/PlayerModel.h"
#include "actor/PlayerTask.h"
#include "engine/NextRandom.h"
#include "fighters/DNFire.h"
#include "fighters/FighterClass.h"
#include "tests/fighter_fx/FxTestSupport.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/FlameArt.h"

namespace {

// Steps the flame task one frame at a time on a two-bone bar and inspects its emitters, flames and
// vertices after each step. The base fixture needs no fighter: Frames passes the bones, a position
// and the mirror flag straight to Simulate, and a test moves the imagined fighter by changing that
// position. The derived fixture serves generated images, loads the resources the task class
// shares, attaches a fighter and counts device draws. Those resources are static, so they are
// loaded in its SetUp and released in its TearDown.
struct Aura : ::testing::Test {
    modeltest::Scene scene{false};
    fxtest::Bar bar{&scene.graphic};
    std::unique_ptr<DNFireTask> task = std::make_unique<DNFireTask>(nullptr, 0);
    m3d::Vec3 at{0, 0, 0};

    void SetUp() override { ASSERT_TRUE(scene.ok && bar.ok); }
    void Frames(int n, bool mirror = false) {
        for (int i = 0; i < n; ++i) task->Simulate(bar.Bones(), at, mirror);
    }
    int32_t Live() const {
        int32_t n = 0;
        for (int i = 0; i < task->EmitterCount(); ++i) n += task->Emitter(i).LiveCount();
        return n;
    }
};

TEST_F(Aura, ThirtyEmittersAtMost) {
    // The 31st call is dropped and the first thirty stay: index 29 keeps size 1 + 29 = 30.
    for (int i = 0; i < 31; ++i) task->AddEmitter(i % 2, i % 4, 1.0f + static_cast<float>(i));
    EXPECT_EQ(30, task->EmitterCount());
    EXPECT_FLOAT_EQ(30.0f, task->Emitter(29).size);
    task->AddEmitter(0, 9, 1.0f);
    EXPECT_EQ(30, task->EmitterCount());
    Frames(1);
    EXPECT_EQ(30, Live()) << "every emitter spawns at its first update";
}

TEST_F(Aura, NothingMovesWithoutAFighter) {
    task->AddEmitter(fxtest::kTip, 0, 1.0f);
    // No fighter was attached, so the task's own update has no bones to follow and must not spawn,
    // though an emitter is waiting.
    for (int i = 0; i < 10; ++i) task->LateUpdate();
    EXPECT_EQ(0, Live());
    EXPECT_EQ(0, task->PrimitiveCount());
}

// Flames live 48 frames (16 cells of 3); spawns come every 10..13 frames,
// later only while all four slots are taken.
TEST_F(Aura, FlamesLiveFortyEightFramesAndSpawnByInterval) {
    // Four flames at gaps of 10 to 13 frames fill the slots by about frame 30 to 39, before the
    // first one dies at 48, so waiting for a free slot is bound to occur.
    task->AddEmitter(fxtest::kTip, 2, 0.5f);
    int lastSpawn = -1, spawns = 0, full = 0;
    bool waited = false;  // all four slots were taken since the last spawn
    bool wasAlive[DNFireEmitter::kFlames] = {};
    for (int frame = 0; frame < 300; ++frame) {
        // Read before the step, since a spawn in this frame depends on the slots as the last frame
        // left them.
        const bool wasFull = task->Emitter(0).LiveCount() == DNFireEmitter::kFlames;
        full += wasFull ? 1 : 0;
        waited |= wasFull;
        Frames(1);
        const DNFireEmitter& e = task->Emitter(0);
        for (int k = 0; k < DNFireEmitter::kFlames; ++k) {
            const DNFlame& f = e.flames[k];
            if (f.alive) {
                ASSERT_LT(f.age, DNFireTask::kLifeFrames) << frame;
                // Integer division picks the atlas cell: age 7 shows cell 2.
                ASSERT_EQ(f.age / 3, f.frame);
                ASSERT_FLOAT_EQ(static_cast<float>(f.age) / 48.0f, f.progress);
            }
            // A spawn shows as a slot going from free to taken. The new flame already ages once in
            // the update that makes it, so starting ages 0 and 2 are seen as 1 and 3.
            if (f.alive && !wasAlive[k]) {
                EXPECT_TRUE(f.age == 1 || f.age == 3) << "a new flame starts at age 0 or 2: " << f.age;
                if (lastSpawn >= 0) {
                    EXPECT_GE(frame - lastSpawn, 10) << frame;
                    // A full set of slots may delay a spawn beyond 13 frames, so the upper limit
                    // holds only when no wait took place; the lower one holds regardless.
                    if (!waited) {
                        EXPECT_LE(frame - lastSpawn, 13) << frame;
                    }
                } else {
                    EXPECT_EQ(0, frame) << "the first update spawns";
                }
                lastSpawn = frame;
                waited = false;
                ++spawns;
            }
            wasAlive[k] = f.alive != 0;
        }
        EXPECT_EQ(6 * e.LiveCount(), task->VertexCount()) << frame;
    }
    EXPECT_GT(full, 0) << "the slots filled up";
    // Integer bounds: at least 300 / 16 = 18 spawns and at most 300 / 10 + 1 = 31, the extra one
    // being the spawn at frame 0.
    EXPECT_GE(spawns, 300 / 16);
    EXPECT_LE(spawns, 300 / 10 + 1);
}

TEST_F(Aura, StoppedFlamesRiseUntilAgeFortyEightThenStartSpawnsAtOnce) {
    task->AddEmitter(fxtest::kTip, 1, 1.0f);
    // Spawns at frame 0 and by frame 13 at the latest leave at least two flames alive, of
    // different ages.
    Frames(30);
    ASSERT_GT(Live(), 1);
    task->Stop();
    float lastY[DNFireEmitter::kFlames] = {};
    for (int k = 0; k < DNFireEmitter::kFlames; ++k) lastY[k] = task->Emitter(0).flames[k].position.y;
    int frames = 0;
    // The cap of 100 ends the loop even if flames never die; the check after it then fails instead
    // of hanging.
    while (Live() > 0 && frames < 100) {
        const int before = Live();
        Frames(1);
        ++frames;
        ASSERT_LE(Live(), before) << "no spawn while stopped";
        for (int k = 0; k < DNFireEmitter::kFlames; ++k) {
            const DNFlame& f = task->Emitter(0).flames[k];
            if (!f.alive) continue;
            EXPECT_GT(f.position.y, lastY[k]) << "a stopped flame still rises";
            lastY[k] = f.position.y;
        }
    }
    EXPECT_EQ(0, Live());
    EXPECT_LE(frames, 48);
    EXPECT_EQ(0, task->PrimitiveCount());
    // Twenty frames exceed the longest spawn interval of 13, so silence here means stopped and not
    // merely between two spawns.
    Frames(20);
    EXPECT_EQ(0, Live()) << "stays stopped";
    task->Start();
    Frames(1);
    EXPECT_EQ(1, Live()) << "the next update spawns";
}

TEST_F(Aura, ScaleZeroMakesStillFlamesOfSizeZero) {
    task->AddEmitter(fxtest::kTip, 0, 1.0f);
    Frames(1);
    // Copied out, because the later check compares the flame with its size before the scale
    // changed.
    const float grownSize = task->Emitter(0).flames[0].size;
    EXPECT_FLOAT_EQ(1.1f, grownSize);
    task->SetScale(0.0f);
    Frames(12);  // the second flame is spawned at scale 0
    const DNFireEmitter& e = task->Emitter(0);
    ASSERT_EQ(2, e.LiveCount());
    EXPECT_FLOAT_EQ(grownSize, e.flames[0].size) << "an older flame keeps its size";
    const DNFlame& still = e.flames[1];
    EXPECT_FLOAT_EQ(0.0f, still.size);
    // A copy, since still refers to the live flame and would otherwise be compared with itself.
    const m3d::Vec3 p = still.position;
    Frames(10);
    EXPECT_FLOAT_EQ(p.x, still.position.x);
    EXPECT_FLOAT_EQ(p.y, still.position.y);
    EXPECT_FLOAT_EQ(p.z, still.position.z);
    EXPECT_FLOAT_EQ(0.0f, task->Scale());
}

TEST_F(Aura, LastColourBankWinsAndPicksTheGradationRow) {
    task->AddEmitter(fxtest::kTip, 3, 1.0f);
    task->AddEmitter(fxtest::kRoot, 1, 1.0f);
    task->SetColorBank(2);
    task->SetColorBank(5);
    // SetColorBank only records a request, which explains why the second call can replace the
    // first before either reaches an emitter.
    EXPECT_EQ(0, task->Emitter(0).colourBank) << "applied at the next update only";
    Frames(1);
    EXPECT_EQ(5, task->Emitter(0).colourBank);
    EXPECT_EQ(5, task->Emitter(1).colourBank);
    ASSERT_EQ(12, task->VertexCount());
    const DNFireVertex* v = task->Vertices();
    // Each bank spans four rows of 32, and the half aims at a row's centre. Bank 5 starts at row
    // 20, so row 3 gives 23.5 / 32 and row 1 gives 21.5 / 32. The vertices follow emitter order,
    // six for each flame.
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ((3 + 20 + 0.5f) / 32.0f, v[k].row) << k;
        EXPECT_FLOAT_EQ((1 + 20 + 0.5f) / 32.0f, v[6 + k].row) << k;
    }
}

TEST_F(Aura, SixVerticesPerFlameAroundItsDrawnPosition) {
    task->AddEmitter(fxtest::kTip, 0, 1.0f);
    // After eight updates the age is 8 or 10, hence the two possible cells. The next spawn is at
    // least ten frames after the first, so there is still one flame.
    Frames(8);  // cell 2 or 3
    const DNFlame& f = task->Emitter(0).flames[0];
    ASSERT_TRUE(f.alive);
    ASSERT_EQ(6, task->VertexCount());
    const DNFireVertex* v = task->Vertices();
    const float half = 5.0f * f.size;
    // Starting from the opposite ends of the 0 to 1 range lets the first vertex replace both
    // limits.
    float minU = 1, maxU = 0, minV = 1, maxV = 0;
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(f.drawn.x, v[k].x);
        EXPECT_FLOAT_EQ(f.drawn.y, v[k].y);
        EXPECT_FLOAT_EQ(half, std::fabs(v[k].cornerX));
        EXPECT_FLOAT_EQ(half, std::fabs(v[k].cornerY));
        EXPECT_FLOAT_EQ(f.velocity.x, v[k].velocityX);
        EXPECT_FLOAT_EQ(f.progress, v[k].progress);
        minU = std::fmin(minU, v[k].u0), maxU = std::fmax(maxU, v[k].u0);
        minV = std::fmin(minV, v[k].v0), maxV = std::fmax(maxV, v[k].v0);
    }
    // The atlas is four cells by four: cell 2 covers u 0.5 to 0.75 and v 0 to 0.25.
    EXPECT_FLOAT_EQ(static_cast<float>(f.frame % 4) / 4.0f, minU);
    EXPECT_FLOAT_EQ(static_cast<float>(f.frame % 4 + 1) / 4.0f, maxU);
    EXPECT_FLOAT_EQ(static_cast<float>(f.frame / 4) / 4.0f, minV);
    EXPECT_FLOAT_EQ(static_cast<float>(f.frame / 4 + 1) / 4.0f, maxV);
    // The left corners take the cell's left edge, or its right one mirrored.
    EXPECT_FLOAT_EQ(minU, v[0].u0);
    Frames(1, true);
    EXPECT_LT(task->Vertices()[0].u0, task->Vertices()[1].u0) << "an existing flame keeps its facing";
    // Facing is fixed at spawn, so the old flame has to die first; 60 frames outlast the 48-frame
    // life, and Start then makes a new one with the mirror flag set.
    task->Stop();
    Frames(60);
    task->Start();
    Frames(1, true);
    ASSERT_EQ(6, task->VertexCount());
    EXPECT_GT(task->Vertices()[0].u0, task->Vertices()[1].u0) << "a mirrored flame swaps u";
}

// The flames trail: the drawn position lags 40 % of the fighter's move.
TEST_F(Aura, FlamesTrailBehindAMovingFighter) {
    task->AddEmitter(fxtest::kTip, 0, 1.0f);
    Frames(1);
    const DNFlame& f = task->Emitter(0).flames[0];
    // Only the fighter's position moves, not the bones. Without lag the flame would be drawn 10
    // further on; 40 % of the move is 4, leaving 6.
    at = {10, 0, 0};
    Frames(1);
    EXPECT_NEAR(f.position.x + 6.0f, f.drawn.x, 1e-4f);
}

TEST_F(Aura, BonesOutsideTheSkeletonAndFlatAxesAreSafe) {
    // The bar has two bones, so 200 and -1 name none. Their emitters stay in the list but make no
    // flame, and the valid third one still works.
    task->AddEmitter(200, 0, 1.0f);
    task->AddEmitter(-1, 0, 1.0f);
    task->AddEmitter(fxtest::kTip, 0, 1.0f);
    // Every bone squashed flat: no x axis to follow.
    m3d::Mat4 flat{};
    flat.m[0][0] = flat.m[1][1] = flat.m[2][2] = 0.0f;
    bar.model.UpdatePose(nullptr, 0.0f, nullptr, 0, false, &flat);
    Frames(5);
    EXPECT_EQ(0, task->Emitter(0).LiveCount());
    EXPECT_EQ(0, task->Emitter(1).LiveCount());
    ASSERT_EQ(1, task->Emitter(2).LiveCount());
    const DNFlame& f = task->Emitter(2).flames[0];
    // Normalising a zero-length axis would divide by zero and spread NaN into the position.
    EXPECT_TRUE(std::isfinite(f.position.x) && std::isfinite(f.position.y) && std::isfinite(f.position.z));
    EXPECT_GT(f.velocity.x, 0.0f) << "the axis falls back to (1, 0, 0)";
}

TEST_F(Aura, TheGameGeneratorNeverMoves) {
    for (int i = 0; i < 15; ++i) task->AddEmitter(i % 2, i % 4, 0.5f);
    // A known seed and counter value give the check at the end something to compare with, after
    // 600 frames of posing, stopping and restarting.
    RandomSeed(99);
    SetRandomDrawCounter(7);
    for (int frame = 0; frame < 600; ++frame) {
        if (frame == 200) task->Stop();
        if (frame == 260) task->Start();
        bar.Pose(static_cast<float>(frame % 30), 0.01f * static_cast<float>(frame));
        Frames(1);
    }
    EXPECT_EQ(7u, GetRandomDrawCounter());
    // The counter alone could miss a draw that does not count, so the next value must also be the
    // first one of a new generator with the same seed.
    NextRandom fresh;
    fresh.Seed(99);
    EXPECT_EQ(fresh.UInt32(), RandomUInt32()) << "the game generator drew nothing";
}

// --- the draw on the null device --------------------------------------------------------------

struct AuraDraw : Aura {
    kdtest::ServedArchive archive{"dnfire"};
    PlayerModel model;
    std::unique_ptr<PlayerTask> fighter;

    void SetUp() override {
        Aura::SetUp();
        ASSERT_TRUE(archive.Add("data/common/dnfire.dds", kit::FlameAtlasDds()));
        ASSERT_TRUE(archive.Add("data/common/dnfiregrd.dds", kit::FlameGradationDds()));
        ASSERT_TRUE(archive.Add("data/common/heatnoise.dds", kit::HeatNoiseDds()));
        // The images have to be served before LoadResources asks for them.
        ASSERT_TRUE(archive.Start());
        ASSERT_EQ(1, DNFireTask::LoadResources(&scene.graphic));
        fighter.reset(CreateRosterFighter(10, nullptr, nullptr, 0));
        ASSERT_NE(nullptr, fighter);
        // The model stays the fixture's own; TearDown takes the pointer back before the fighter is
        // destroyed.
        fighter->model = &model;
        task->Attach(fighter.get());
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, so the fighter may not exist.
        if (fighter) fighter->model = nullptr;
        DNFireTask::ReleaseResources();
    }
    // Returns how many draws one pass added. The call log is cleared first, so Recorded afterwards
    // answers for this pass alone.
    uint32_t DrawCalls() {
        gfx::Device* d = scene.graphic.Device();
        const uint32_t before = d->DrawCallCount();
        d->ClearRecordedCalls();
        task->Scene().Draw(&scene.graphic);
        return d->DrawCallCount() - before;
    }
    bool Recorded(const std::string& call) {
        for (const std::string& c : *scene.graphic.Device()->RecordedCalls())
            if (c == call) return true;
        return false;
    }
};

TEST_F(AuraDraw, ResidentPartsLoad) {
    EXPECT_NE(nullptr, DNFireTask::AtlasTexture());
    EXPECT_NE(nullptr, DNFireTask::GradationTexture());
    EXPECT_NE(nullptr, DNFireTask::NoiseTexture());
    // Asserted rather than expected, because the lines below dereference it.
    ASSERT_NE(nullptr, DNFireTask::Effect());
    EXPECT_NE(nullptr, DNFireTask::Declaration());
    NextEffect* fx = DNFireTask::Effect()->Effect();
    for (const char* t : {"TechSprite", "TechSkipMask", "TechSpriteAnti"})
        EXPECT_NE(nullptr, fx->GetTechniqueByName(t)) << t;
    for (const char* p : {"mViewProj", "mWorld", "g_Texture1", "g_Texture2", "g_Texture3"})
        EXPECT_NE(nullptr, fx->GetParameterByName(p)) << p;
}

TEST_F(AuraDraw, OneDrawWithTheTechniqueOfTheMaskFlag) {
    task->AddEmitter(fxtest::kTip, 0, 1.0f);
    task->AddEmitter(fxtest::kRoot, 1, 1.0f);
    EXPECT_EQ(0u, DrawCalls()) << "no flames, no draw";
    // Both emitters now have a flame, yet a single draw must cover them.
    Frames(3);
    model.heatUp = 0;
    EXPECT_STREQ("TechSkipMask", task->TechniqueName());
    EXPECT_EQ(1u, DrawCalls());
    EXPECT_FALSE(Recorded("SetRenderState StencilEnable 1")) << "the plain flames leave the stencil alone";
    model.heatUp = 1;
    EXPECT_STREQ("TechSprite", task->TechniqueName());
    EXPECT_EQ(1u, DrawCalls());
    EXPECT_EQ(0u, scene.graphic.Device()->GetRenderState(gfx::RS::StencilEnable)) << "stencil off after the draw";
    // The mask flag is still 1 here, so this shows that the texture mode takes precedence over it.
    task->Scene().textureMode = 1;
    EXPECT_STREQ("TechSpriteAnti", task->TechniqueName());
    EXPECT_EQ(1u, DrawCalls());
}

TEST_F(AuraDraw, NoDrawOnceTheResidentPartsAreGone) {
    task->AddEmitter(fxtest::kTip, 0, 1.0f);
    Frames(3);
    ASSERT_EQ(1u, DrawCalls());
    // The task keeps its live flames, so the missing draw comes from the released parts and not
    // from an empty vertex list.
    DNFireTask::ReleaseResources();
    EXPECT_EQ(0u, DrawCalls());
    // Made again without the atlas: still no draw.
    const kit::Bytes gradation = kit::FlameGradationDds();
    // Images holds plain pointers, so the gradation bytes must stay alive through the loads below.
    // A missing atlas does not fail the load, which still returns 1; it only keeps the task from
    // drawing.
    DNFireTask::Images images;
    images.gradation = gradation.data(), images.gradationSize = gradation.size();
    EXPECT_EQ(1, DNFireTask::LoadResourcesFrom(&scene.graphic, images));
    ASSERT_NE(nullptr, DNFireTask::Effect());
    EXPECT_NE(nullptr, DNFireTask::Declaration());
    EXPECT_EQ(nullptr, DNFireTask::AtlasTexture());
    EXPECT_EQ(0u, DrawCalls());
    // A bad image is no atlas either.
    const uint8_t junk[16] = {'D', 'D', 'S', ' ', 0xFF, 0xFF, 0xFF, 0xFF};
    images.atlas = junk, images.atlasSize = sizeof junk;
    DNFireTask::LoadResourcesFrom(&scene.graphic, images);
    EXPECT_EQ(0u, DrawCalls());
}

}  // namespace
