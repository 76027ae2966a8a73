// The global fade: frame counts of fades, the hurry rule, the guards against
// zero lengths, and the cover drawn by the fade node.
#include <gtest/gtest.h>

#include <cfloat>

#include "app/Fade.h"
#include "engine/NextPrimitive.h"
#include "engine/NextScene.h"
#include "engine/NextTask.h"

namespace {

// Frames until IsEnd answers true, at most limit.
int FramesToEnd(FadeState& f, int limit = 10000) {
    // Step runs before the question, so the result counts Step calls. A fade that never ends gives
    // -1, which matches no expected count, instead of hanging the test.
    for (int n = 1; n <= limit; ++n) {
        f.Step();
        if (f.IsEnd()) return n;
    }
    return -1;
}

// The count is time times rate plus one: 250 ms at 60 frames a second is 15 steps, and one more
// frame passes before IsEnd answers true, so 16.
TEST(Fade, LastsItsFramesPlusOne) {
    struct Case {
        float ms;
        uint32_t rate;
        int frames;
    } cases[] = {
        {250, 60, 16}, {1000, 60, 61}, {500, 30, 16}, {4000, 60, 241}, {6000, 60, 361},
    };
    for (const Case& c : cases) {
        for (int out = 0; out < 2; ++out) {
            FadeState f;
            f.SetFrameRate(c.rate);
            f.SetTimeMs(c.ms);
            out ? f.FadeOut() : f.FadeIn();
            EXPECT_EQ(c.frames, FramesToEnd(f)) << c.ms << " ms at " << c.rate << (out ? " out" : " in");
        }
    }
}

TEST(Fade, DefaultsAndZeroLengthsDivideByNothing) {
    FadeState f;
    f.FadeOut();
    EXPECT_EQ(16, FramesToEnd(f)) << "the default fade";

    FadeState zero;
    zero.SetTime(0.0f);
    EXPECT_FLOAT_EQ(1000.0f, zero.durationMs) << "a time of 0 gives one second";
    zero.FadeOut();
    EXPECT_EQ(61, FramesToEnd(zero));

    FadeState noRate;
    noRate.SetFrameRate(0);
    noRate.SetTime(0.5f);
    EXPECT_FLOAT_EQ(1.0f, noRate.step) << "a frame rate of 0 makes a one-frame fade, not an infinite step";
    noRate.FadeOut();
    // With a step of 1 the first frame covers the whole range and the second reports the end.
    EXPECT_EQ(2, FramesToEnd(noRate));
    EXPECT_EQ(255u, noRate.GetAlpha());
}

TEST(Fade, FadeOutDoesNotRestartButFadeInDoes) {
    FadeState f;
    f.FadeOut();
    // Five frames leave the fade partway, so a restart by the second FadeOut would show as a
    // changed level.
    for (int i = 0; i < 5; ++i) f.Step();
    const float level = f.level;
    f.FadeOut();
    EXPECT_FLOAT_EQ(level, f.level) << "a second FadeOut keeps the running fade";
    f.FadeIn();
    EXPECT_FLOAT_EQ(1.0f, f.level);
    // This step moves the level off 1, otherwise the second FadeIn would have nothing to reset.
    f.Step();
    f.FadeIn();
    EXPECT_FLOAT_EQ(1.0f, f.level) << "FadeIn always starts from fully covered";
}

TEST(Fade, HurryShortensOnceAndOnlyThatFade) {
    FadeState f;
    f.SetTime(1.0f);  // 60 frames
    f.FadeOut();
    // 10 of 60 steps are done and 50 remain, well above the 8 frames a hurry leaves.
    for (int i = 0; i < 10; ++i) f.Step();
    f.Hurry();
    const float hurried = f.step;
    f.Hurry();
    EXPECT_FLOAT_EQ(hurried, f.step) << "a second hurry in the same fade does nothing";
    int left = FramesToEnd(f);
    EXPECT_GE(left, 8);
    EXPECT_LE(left, 9) << "the rest ends within 8 frames plus the overshoot";
    EXPECT_EQ(0, f.hurried) << "the end of the fade clears the hurry";

    f.FadeIn();
    EXPECT_EQ(61, FramesToEnd(f)) << "the next fade has its own length again";

    FadeState late;
    late.SetTime(1.0f);
    late.FadeOut();
    // 55 of 60 steps leave 5, already under the limit of 8.
    for (int i = 0; i < 55; ++i) late.Step();
    const float step = late.step;
    late.Hurry();
    EXPECT_FLOAT_EQ(step, late.step) << "with 8 frames or fewer left nothing changes";
}

// Alpha is level times scale times 255, cut to a whole number: 0.5 gives 127.5, so 127, and 0.5 *
// 0.5 gives 63.75, so 63. A level of 1.2 would give 306 and is held at 255.
TEST(Fade, AlphaFollowsLevelAndScale) {
    FadeState f;
    f.level = 0.5f;
    EXPECT_EQ(127u, f.GetAlpha());
    f.alphaScale = 0.5f;
    EXPECT_EQ(63u, f.GetAlpha());
    f.alphaScale = -2.0f;
    EXPECT_EQ(0u, f.GetAlpha()) << "a negative scale gives no cover, not a wrapped value";
    f.alphaScale = 1.0f;
    f.level = 1.2f;
    EXPECT_EQ(255u, f.GetAlpha());
}

TEST(Fade, GlobalFadeStepsWithItsManagerAndCoversTheList) {
    EXPECT_TRUE(IsFadeEnd()) << "without a fade nothing waits";
    CNextSceneManager list;
    CNextTaskManager* tasks = CNextTaskManager::Create(nullptr, "AppTM");
    ASSERT_NE(nullptr, tasks);
    IFade* fade = CreateGlobalFade(tasks, &list);
    ASSERT_NE(nullptr, fade);
    EXPECT_EQ(fade, CreateGlobalFade(tasks, &list)) << "created once";
    auto* task = static_cast<FadeExecuteTask*>(fade);
    EXPECT_EQ(0x7FFFFFFFu, task->Node()->GetPriority());
    EXPECT_EQ(0x7FFFFFFFu, task->Quad()->GetPriority());

    SetFadeColor(0x12345678u);
    // The top byte 0x12 is dropped; only the lower 24 bits are kept as colour.
    EXPECT_EQ(0x345678u, GetFadeColor());
    FadeOut();
    int frames = 0;
    // Each Run of the manager is one frame of the fade. The limit of 100 stops the loop if the
    // task never steps it.
    while (!IsFadeEnd() && frames < 100) {
        tasks->Run();
        ++frames;
    }
    EXPECT_EQ(16, frames);
    EXPECT_EQ(255u, GetFadeAlpha());

    // The manager goes while list still exists, and the global pointer is cleared with the task,
    // so later calls do not reach a deleted fade.
    tasks->Release();
    EXPECT_EQ(nullptr, GetGlobalFade()) << "deleting the task forgets the global";
    EXPECT_TRUE(IsFadeEnd());
}

}  // namespace
