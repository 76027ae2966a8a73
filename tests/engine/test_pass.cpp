// Render passes in the draw list, on the graphics context over the null device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextSprite.h"

namespace {

// The sizes fix the numbers expected below: a quarter of 640 x 480 is 160 x 120, and the shadow
// target is 256 wide.
NextGraphicInit MakeInit() {
    NextGraphicInit i;
    i.renderWidth = 640;
    i.renderHeight = 480;
    i.shadowSize = 256;
    return i;
}

// Provides a graphics context on the null device, which records the calls made on it, and two
// scene lists. The tests put section_ into head_, fill the section with passes and content by
// priority, and then walk head_. The lists are declared after the context and are therefore
// destroyed before it.
class PassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_.InitOnDevice(gfx::CreateNullDevice(640, 480), MakeInit()));
        ASSERT_TRUE(NextShader::InitSystem(g_.Device(), false));
    }
    void TearDown() override {
        // Detaching the section frees the passes it still owns, so this runs while the context
        // they may refer to exists. The shader pool goes next and the context last, the reverse of
        // SetUp.
        section_.Detach();
        NextShader::ReleasePool();
        g_.Release();
    }
    // Returns the recorded calls that begin with the prefix, in the order they were made;
    // searching backwards from position 0 can match only at the start.
    std::vector<std::string> Calls(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : *g_.Device()->RecordedCalls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    CNextGraphic g_;
    CNextSceneManager head_, section_;
};

// A node that notes its own calls and its destruction.
struct Probe : CNextScene {
    explicit Probe(std::string* log, const char* name) : CNextScene(0), log(log), name(name) { SetEnabled(true); }
    // The destructor writes to the log, so the string must be declared before the probe and
    // outlive it.
    ~Probe() override { *log += std::string("~") + name + " "; }
    void Draw(CNextGraphic*) override { *log += std::string(name) + " "; }
    std::string* log;
    const char* name;
};

TEST_F(PassTest, SpritePassesAtOnePriorityRunInInsertionOrderAndBatchTheContent) {
    head_.InsertByPriority(&section_, 0);
    auto* batch = CNextSpriteManager::Create(&g_, 512);
    ASSERT_NE(nullptr, batch);
    INextTex* tex = g_.TexManager()->Create(8, 8, 1, gfx::Format::A8R8G8B8, 0, nullptr);
    std::vector<CNextSprite> sprites(1000);
    for (CNextSprite& s : sprites) {
        s.SetManager(batch);
        s.SetTexture(tex);
        s.SetEnabled(true);
        section_.InsertByPriority(&s, 10);
    }
    // Begin inserted first at the same priority as its end: it still runs first.
    ASSERT_NE(nullptr, SpriteBeginEndManager::Create(&section_, batch, 5, true));
    ASSERT_NE(nullptr, SpriteBeginEndManager::CreateEnd(&section_, batch, 20));
    g_.Device()->ClearRecordedCalls();
    uint32_t before = g_.Device()->DrawCallCount();
    head_.DrawAll(&g_);
    // 1000 sprites fill one batch of 512 and leave 488. At two triangles a sprite, that makes the
    // 1024 and 976 primitives checked below.
    EXPECT_EQ(2u, g_.Device()->DrawCallCount() - before) << "1000 sprites on one texture in batches of 512";
    auto draws = Calls("DrawPrimitiveUP");
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ("DrawPrimitiveUP 4 1024 32", draws[0]);
    EXPECT_EQ("DrawPrimitiveUP 4 976 32", draws[1]);
    EXPECT_FALSE(batch->IsBegun()) << "the end pass closed the batch";
    EXPECT_EQ(static_cast<uint32_t>(gfx::Filter::Linear), g_.Device()->GetSamplerState(0, gfx::SS::MinFilter))
        << "the begin pass's antialias switch picks the linear technique";

    // A begin and an end at one priority: the begin must be inserted first.
    section_.Detach();
    CNextSceneManager other;
    head_.InsertByPriority(&other, 0);
    // The end goes in first here, and the begin lands behind it. Nothing reorders the pair by what
    // they do, so a caller using a single priority has to insert the begin first.
    auto* endFirst = SpriteBeginEndManager::CreateEnd(&other, batch, 7);
    auto* beginSecond = SpriteBeginEndManager::Create(&other, batch, 7, false);
    EXPECT_EQ(endFirst, beginSecond->GetPrev()) << "equal priorities keep insertion order";
    other.Detach();
    for (CNextSprite& s : sprites) EXPECT_EQ(nullptr, s.GetPrev());
    tex->Release();
    batch->Release();
}

TEST_F(PassTest, DetachingASectionFreesItsPassesOnceAndOnlyUnlinksTheRest) {
    std::string log;
    head_.InsertByPriority(&section_, 0);
    Probe content(&log, "content");
    section_.InsertByPriority(&content, 50);
    // The returned pointer can be dropped because the section owns the pass and frees it when
    // detached.
    ScreenCopyManager::Create(&section_, 10);
    SwitchBackBuffer::Create(&section_, 60);
    auto* fixedView = FixedViewHelper::CreateDefault(&section_, 70);
    ASSERT_NE(nullptr, fixedView);
    EXPECT_EQ(nullptr, ScreenCopyManager::Create(nullptr, 1)) << "no section: no node";
    // A pass that detaches itself inside the walk is freed there; the walk goes on.
    struct SelfDetach : CNextPass {
        std::string* log;
        void Draw(CNextGraphic*) override {
            *log += "self ";
            // Detaching deletes this node, so it has to be the last statement, and the log is
            // written before it. The walk must have fetched the next node before calling Draw, or
            // it would read freed memory.
            Detach();
        }
        ~SelfDetach() override { *log += "~self "; }
    };
    auto* self = new SelfDetach;
    self->log = &log;
    self->SetEnabled(true);
    section_.InsertByPriority(self, 40);
    head_.DrawAll(&g_);
    // Priority 40 runs before 50, and the destructor's mark comes between the two because the node
    // is freed during the walk and not after it.
    EXPECT_EQ("self ~self content ", log);
    section_.Detach();
    EXPECT_EQ(nullptr, content.GetPrev()) << "content is unlinked, not freed";
    EXPECT_EQ(nullptr, section_.GetNext());
    // ASan reports a double free or a leak if the passes were freed twice or not at all.
}

TEST_F(PassTest, ScreenCopyStretchesTargetZeroIntoTheQuarterCopy) {
    head_.InsertByPriority(&section_, 0);
    ScreenCopyManager::Create(&section_, 1);
    g_.BeginFrame();
    // Cleared after BeginFrame, so that what the frame's start records cannot be taken for the
    // pass's own copy.
    g_.Device()->ClearRecordedCalls();
    head_.DrawAll(&g_);
    auto lines = Calls("StretchRect");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("StretchRect 0 0 640 480 -> 0 0 160 120 filter 2", lines[0]);
    g_.EndFrame();
}

TEST_F(PassTest, FixedViewPairPutsTheViewInSlotOneAndTakesItBack) {
    head_.InsertByPriority(&section_, 0);
    CNextView fixed;
    // Only the eye and the yaw are given. A half turn looks along -z, so the target lies one unit
    // further, at -10 - 1 = -11; the check on it shows that the target was worked out from the
    // angles.
    fixed.eye = m3d::Vec3(0, 0, -10);
    fixed.yaw = m3d::kPi;  // looking back along -z
    struct SeeView : CNextScene {
        SeeView() : CNextScene(0) { SetEnabled(true); }
        void Draw(CNextGraphic* g) override {
            seenIndex = g->Views()->current;
            seenTargetZ = g->CurrentView()->target.z;
        }
        int seenIndex = -1;
        float seenTargetZ = 0;
    } inside;
    // The fixed view begins at 10 and the default node at 30 ends it, so the probe at 20 runs
    // between them, with view 1 current.
    FixedViewHelper::Create(&section_, &fixed, 10);
    section_.InsertByPriority(&inside, 20);
    FixedViewHelper::CreateDefault(&section_, 30);
    g_.Views()->current = 0;
    g_.Views()->previous = 0;
    head_.DrawAll(&g_);
    EXPECT_EQ(1, inside.seenIndex);
    EXPECT_NEAR(-11.0f, inside.seenTargetZ, 1e-4) << "view 1 recomputed from its angles";
    EXPECT_EQ(0, g_.Views()->current) << "the default node restores the previous view";
    EXPECT_EQ(1, g_.Views()->previous);
}

TEST_F(PassTest, ParticleSurfacePushesTheQuarterTargetAndViewportAndPopsBoth) {
    head_.InsertByPriority(&section_, 0);
    struct SeeTarget : CNextScene {
        SeeTarget() : CNextScene(0) { SetEnabled(true); }
        void Draw(CNextGraphic* g) override {
            gfx::Surface* s = g->Device()->GetRenderTarget(0);
            width = s->Width();
            // GetRenderTarget hands out a reference, which has to be given back or the surface
            // would outlive the context.
            s->Release();
            vp = g->Device()->GetViewport();
            depth = g->TargetStack().Top();
        }
        uint32_t width = 0;
        gfx::Viewport vp;
        int depth = 0;
    } inside;
    // Begin at 10, content at 15, end at 20.
    ASSERT_NE(nullptr, ParticleSurfaceBeginEndManager::Create(&section_, nullptr, 10, 20));
    section_.InsertByPriority(&inside, 15);
    // The end pass returns to the view's own viewport, so that is set to the full size here for
    // the 640 checked at the end.
    g_.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, 640, 480, 0, 1};
    g_.BeginFrame();
    // Read after BeginFrame, since the frame holds a level of its own on the stack; the pass must
    // add exactly one and take it off again.
    int top = g_.TargetStack().Top();
    head_.DrawAll(&g_);
    EXPECT_EQ(160u, inside.width) << "drawn into the quarter-size target";
    EXPECT_EQ(160, inside.vp.width);
    EXPECT_EQ(120, inside.vp.height);
    EXPECT_EQ(top + 1, inside.depth);
    EXPECT_EQ(top, g_.TargetStack().Top()) << "the end popped the target";
    EXPECT_EQ(0, g_.CurrentView()->ViewportIndex()) << "and the viewport";
    EXPECT_EQ(640, g_.Device()->GetViewport().width);
    g_.EndFrame();
}

bool TestLight(CNextGraphic*, m3d::Vec3* position, m3d::Vec3* target) {
    *position = m3d::Vec3(10, 200, -30);
    *target = m3d::Vec3(1, 2, 3);
    return true;
}

TEST_F(PassTest, ShadowMapPassesWrapTheSectionOnTheUpdateWalk) {
    CNextView camera;
    camera.eye = m3d::Vec3(5, 60, -100);
    camera.target = m3d::Vec3(5, 40, 0);
    // The light's position is added to the camera's eye and the light's target to the camera's
    // target. For the eye's height that gives 60 + 200, plus four times the 10 by which the camera
    // exceeds 50, so 300. The light stands 200 - 60 = 140 above the camera, which puts the near
    // plane at 140 - 100 = 40 and the far plane at 500 + 140 = 640.
    CNextView v = ShadowMapBeginEndManager::MakeShadowView(camera, m3d::Vec3(10, 200, -30), m3d::Vec3(1, 2, 3), 256, 256);
    EXPECT_FLOAT_EQ(15.0f, v.eye.x);
    EXPECT_FLOAT_EQ(60 + 200 + (60 - 50) * 4.0f, v.eye.y) << "a camera above 50 raises the light";
    EXPECT_FLOAT_EQ(-130.0f, v.eye.z);
    EXPECT_FLOAT_EQ(6.0f, v.target.x);
    EXPECT_FLOAT_EQ(42.0f, v.target.y);
    EXPECT_FLOAT_EQ(3.0f, v.target.z);
    EXPECT_FLOAT_EQ(200 - 60 - 100.0f, v.nearPlane);
    EXPECT_FLOAT_EQ(500 + 200 - 60.0f, v.farPlane);
    EXPECT_EQ(1, v.orthographic);
    EXPECT_FLOAT_EQ(64.0f, v.orthoWidth);
    EXPECT_FLOAT_EQ(1.0f, v.aspect);
    EXPECT_EQ(256, v.CurrentViewport().width);

    head_.InsertByPriority(&section_, 0);
    std::string log;
    Probe late(&log, "late");
    // One below the largest 32-bit priority, so the end node has to sort behind even this one.
    section_.InsertByPriority(&late, 0xFFFFFFFEu);
    auto* begin = ShadowMapBeginEndManager::Create(&section_, nullptr);
    ASSERT_NE(nullptr, begin);
    CNextScene* last = begin;
    while (last->GetNext()) last = last->GetNext();
    EXPECT_EQ(ShadowMapBeginEndManager::kEndPriority, last->GetPriority()) << "the end node is behind everything";
    EXPECT_EQ(section_.GetNext(), begin) << "the begin node comes first";

    g_.BeginFrame();
    int top = g_.TargetStack().Top();

    // The shadow passes work on the update walk, so the probe looks at the target and view from
    // Update, and its Draw does nothing.
    struct SeeShadow : CNextScene {
        SeeShadow() : CNextScene(0) { SetEnabled(true); }
        void Update(CNextGraphic* g) override {
            gfx::Surface* s = g->Device()->GetRenderTarget(0);
            width = s->Width();
            s->Release();
            view = g->Views()->current;
        }
        void Draw(CNextGraphic*) override {}
        uint32_t width = 0;
        int view = -1;
    } inside;
    section_.InsertByPriority(&inside, 5);
    ShadowMapBeginEndManager::SetLightSource(TestLight);
    head_.UpdateAll(&g_);
    // The light source is shared by all sections, so it is taken back right after the walk; the
    // second walk and later tests would otherwise still use it.
    ShadowMapBeginEndManager::SetLightSource(nullptr);
    EXPECT_EQ(256u, inside.width) << "content drawn into the shadow map";
    EXPECT_EQ(2, inside.view);
    EXPECT_EQ(top, g_.TargetStack().Top());
    EXPECT_EQ(0, g_.Views()->current) << "the previous view is current again";

    // Without a source set, the device's light manager places the light.
    inside.width = 0;
    inside.view = -1;
    head_.UpdateAll(&g_);
    EXPECT_EQ(256u, inside.width);
    EXPECT_EQ(2, inside.view);
    EXPECT_EQ(top, g_.TargetStack().Top());
    g_.EndFrame();
}

TEST_F(PassTest, BrightnessNeedsTheModelsEffectAndThePostEffect) {
    // The parameter starts at 0.5, which is neither the 0.25 written by kSet nor the 1 written by
    // kReset, so either write shows.
    NextEffectDesc desc = {{{"g_Brightness", "", NextParamType::Float4, 1, false, {0.5f, 0.5f, 0.5f, 0.5f}}},
                           {{"T", {{"P0", nullptr, nullptr, {}, {}}}}}};
    NextShader mesh;
    ASSERT_EQ(0, mesh.CreateFromMemory(desc));
    NextParamHandle h = mesh.Effect()->GetParameterByName("g_Brightness");
    // The other components are 9, so copying all four instead of repeating the first would be
    // noticed.
    const float bloom[4] = {0.25f, 9, 9, 9};
    float got[4];
    BGBrightnessSetter::Apply(&mesh, bloom, BGBrightnessSetter::kSet);
    mesh.Effect()->GetFloatArray(h, got, 4);
    for (float f : got) EXPECT_FLOAT_EQ(0.25f, f) << "four copies of the first component";
    BGBrightnessSetter::Apply(&mesh, bloom, BGBrightnessSetter::kReset);
    mesh.Effect()->GetFloatArray(h, got, 4);
    for (float f : got) EXPECT_FLOAT_EQ(1.0f, f);

    // In the list: with no models' effect registered, nothing is written.
    head_.InsertByPriority(&section_, 0);
    BGBrightnessSetter::Create(&section_, nullptr, 1);
    BGBrightnessSetter::SetMeshEffect(nullptr);
    head_.DrawAll(&g_);
    BGBrightnessSetter::SetMeshEffect(&mesh);
    head_.DrawAll(&g_);  // no post effect on the node: nothing either
    // The registered pointer is shared and mesh is a local, so it is withdrawn before mesh goes
    // out of scope.
    BGBrightnessSetter::SetMeshEffect(nullptr);
    mesh.Effect()->GetFloatArray(h, got, 4);
    EXPECT_FLOAT_EQ(1.0f, got[0]);
}

}  // namespace
