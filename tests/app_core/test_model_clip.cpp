// The clip player on the skinned bar model (built on the null device) with
// two clips: "bend" (30 frames) and a 60-frame "sway".
#include <gtest/gtest.h>

#include <cmath>

#include "app/ModelClipPlayer.h"
#include "engine/NextGraphic.h"
#include "engine/NextMesh.h"
#include "engine/NextModel.h"
#include "engine/NextShader.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"


namespace {

using P = ModelClipPlayer;

// Builds the model the clip tests play on; each test then puts its own players on bar.model and
// reads the outcome from the player and from Motion(). Any step that fails leaves ok false,
// because gtest's ASSERT macros cannot be used in a constructor. The motion bytes are members and
// outlive the constructor, while the model file's bytes are local to it.
struct Bar {
    CNextGraphic graphic;
    CNextAffModelManager model;
    kit::Bytes bend = kit::BendMotion();
    kit::Bytes sway;
    bool ok = false;

    Bar() {
        NextGraphicInit init;
        init.renderWidth = init.renderHeight = init.clientWidth = init.clientHeight = 64;
        init.shadowSize = 64;
        if (!graphic.InitOnDevice(gfx::CreateNullDevice(64, 64), init)) return;
        if (!NextShader::InitSystem(graphic.Device(), true) || !CNextAffMesh::CreateShared(&graphic)) return;
        const kit::Bytes file = kit::SkinnedBar();
        if (model.CreateFromNxb(&graphic, 0, file.data(), file.size()) != 0) return;
        kit::NxaTrack still;
        still.bone = 0;
        sway = kit::WriteNxa("sway", 60, {still});
        CNextKineticData* data = model.Kinetic().GetData();
        // The order of these calls fixes the clip numbers used below: bend is 0 and sway is 1.
        ok = data && data->AddMotion(bend.data(), bend.size(), true) == 0 &&
             data->AddMotion(sway.data(), sway.size(), true) == 0;
    }
    // Undoes the build in reverse: model, shared mesh, shader pool, then the graphic they were
    // made with. It also runs after a constructor that returned early.
    ~Bar() {
        model.Release();
        CNextAffMesh::DestroyShared();
        NextShader::ReleasePool();
        graphic.Release();
    }
    // Asks the model which motion is selected, so a test can compare it with what the player
    // reports.
    int32_t Motion() { return model.Kinetic().GetMotionIndex(); }
};

class ModelClip : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test body on a half-built model.
    void SetUp() override { ASSERT_TRUE(bar.ok) << "the bar model or its clips did not build"; }
    Bar bar;
};

TEST_F(ModelClip, PlaySelectsTheClipAndItsLength) {
    P p(&bar.model);
    p.Play(1);
    EXPECT_EQ(1, bar.Motion());
    EXPECT_FLOAT_EQ(60.0f, p.GetEndFrame());
    EXPECT_FLOAT_EQ(0.0f, p.GetFrame());
    p.Play(0);
    EXPECT_EQ(0, bar.Motion());
    EXPECT_FLOAT_EQ(30.0f, p.GetEndFrame());

    // Clips the model does not have, and no model: nothing selected, no length.
    for (int32_t clip : {-1, 2}) {
        // The model stays on clip 0 from the Play(0) above, while the player's own end frame drops
        // to 0. Clip 2 is one past the last.
        p.Play(clip);
        EXPECT_EQ(0, bar.Motion()) << clip;
        EXPECT_FLOAT_EQ(0.0f, p.GetEndFrame()) << clip;
    }
    P none;
    none.Play(0);
    EXPECT_FLOAT_EQ(0.0f, none.GetEndFrame());
    none.Advance();
    EXPECT_TRUE(none.IsEnded());
}

TEST_F(ModelClip, WrapHoldAndStandAtTheEnd) {
    struct Case {
        int32_t loop;
        float afterEnd;  // the frame one advance after reaching 60
    };
    // 7 stands for a loop mode other than wrap and hold; it stops at the end frame just as hold
    // does.
    for (const Case& c : {Case{P::kLoopWrap, 0.0f}, Case{P::kLoopHold, 60.0f}, Case{7, 60.0f}}) {
        P p(&bar.model);
        p.Play(1);
        p.SetRequest(1, c.loop, P::kHandOverNext, 0.0f, -1.0f, 1.0f, 1.0f);
        // Two updates are needed before the request is in force; the mode, frame and length can be
        // checked only after the second.
        p.Update();
        p.Update();
        ASSERT_EQ(c.loop, p.GetLoopMode());
        for (int i = 0; i < 59; ++i) p.Advance();
        EXPECT_FLOAT_EQ(59.0f, p.GetFrame()) << c.loop;
        EXPECT_FALSE(p.IsEnded()) << c.loop;
        p.Advance();
        EXPECT_FLOAT_EQ(60.0f, p.GetFrame()) << c.loop;
        EXPECT_TRUE(p.IsEnded()) << c.loop << ": ended once the end frame is reached";
        // The end frame itself is shown for one step. The wrap comes with the advance after it,
        // which goes from 60 to 0 and not to 1.
        p.Advance();
        EXPECT_FLOAT_EQ(c.afterEnd, p.GetFrame()) << c.loop;
        EXPECT_EQ(c.loop != P::kLoopWrap, p.IsEnded()) << c.loop;
    }

    // Wrapping goes back to the loop start, keeping the overshoot.
    P p(&bar.model);
    // The last two values multiply: 2 times 1.5 moves 3 frames an advance, so four advances lead
    // from 10 to 22, past the end at 20. The fifth only wraps and adds no step of its own, hence
    // 12 and not 15.
    p.SetRequest(1, P::kLoopWrap, P::kHandOverNext, 10.0f, 20.0f, 2.0f, 1.5f);
    p.Update();
    p.Update();
    for (int i = 0; i < 4; ++i) p.Advance();  // 10 -> 22
    EXPECT_FLOAT_EQ(22.0f, p.GetFrame());
    p.Advance();
    EXPECT_FLOAT_EQ(12.0f, p.GetFrame()) << "22 - 20 + 10";
}

TEST_F(ModelClip, HandOverModes) {
    // Updates until the request's clip is current (0: never within 100).
    auto updatesToSwitch = [&](int32_t handOver, float mark, bool advance) {
        P p(&bar.model);
        // The model is shared by all calls of this lambda, so it is put back on clip 0 first;
        // otherwise Motion() could already be 1 from the call before.
        p.Play(0);
        p.SetSwitchMark(mark);
        p.SetRequest(1, P::kLoopHold, handOver, 5.0f, -1.0f, 1.0f, 1.0f);
        for (int n = 1; n <= 100; ++n) {
            // Update runs before Advance, so update n sees frame n - 1. With the mark at 12.5,
            // update 13 sees frame 12 and waits, update 14 sees 13, and the clip changes on update
            // 15.
            const int32_t answer = p.Update();
            if (bar.Motion() == 1) {
                EXPECT_EQ(P::kHandOverNever, answer) << "the switch clears the hand-over";
                EXPECT_FLOAT_EQ(5.0f, p.GetFrame());
                EXPECT_FLOAT_EQ(5.0f, p.GetLoopStart());
                EXPECT_FLOAT_EQ(60.0f, p.GetEndFrame()) << "end below 0: the clip's length";
                EXPECT_EQ(P::kLoopHold, p.GetLoopMode());
                EXPECT_FALSE(p.IsEnded());
                return n;
            }
            // The requested mode is still the answer on the update that notices the end or the
            // mark, since the switch comes one update later.
            EXPECT_EQ(handOver, answer);
            if (advance) p.Advance();
        }
        return 0;
    };
    EXPECT_EQ(0, updatesToSwitch(P::kHandOverNever, 0.0f, true)) << "mode 0 never switches";
    EXPECT_EQ(2, updatesToSwitch(P::kHandOverNext, 0.0f, false)) << "mode 2: the second update after the request";
    EXPECT_EQ(0, updatesToSwitch(P::kHandOverAtEnd, 0.0f, false)) << "mode 1 waits for the end";
    // Frame 0..30 of "bend": ended after the 30th advance, seen by update 31,
    // applied by update 32.
    EXPECT_EQ(32, updatesToSwitch(P::kHandOverAtEnd, 0.0f, true));
    // Mode 3: the frame (n - 1 at update n) passes mark 12.5 at update 14.
    EXPECT_EQ(15, updatesToSwitch(P::kHandOverAtMark, 12.5f, true));
    // A mark past the end frame is never reached.
    EXPECT_EQ(0, updatesToSwitch(P::kHandOverAtMark, 40.0f, true));
}

TEST_F(ModelClip, RequestEndFrameOfAMissingClipIsZero) {
    P p(&bar.model);
    p.Play(1);
    // The request is taken up although clip 9 does not exist: an end of -1 asks for the clip's
    // length, which is 0 here, and the model keeps clip 1 from Play.
    p.SetRequest(9, P::kLoopWrap, P::kHandOverNext, 0.0f, -1.0f, 1.0f, 1.0f);
    p.Update();
    p.Update();
    EXPECT_FLOAT_EQ(0.0f, p.GetEndFrame());
    EXPECT_EQ(1, bar.Motion()) << "a clip the model does not have selects nothing";
    p.Advance();
    EXPECT_FLOAT_EQ(0.0f, p.GetFrame()) << "an empty clip stays at 0";
}

}  // namespace
