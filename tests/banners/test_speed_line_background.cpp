// The speed-line background's effect without a device: its fade as the
// square of the fade rates, the growth that stops once past 3, the counter
// that stops at 30, the side's mirror and the scrolls that wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "actor/CharaEvent.h"
#include "actor/EffectEvent.h"
#include "battle/GyunBG.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "engine/NextTask.h"
#include "tools/kit/EffectSetBuilder.h"

namespace {

struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

class SpeedLineBackground : public ::testing::Test {
protected:
    void SetUp() override {
        InstallEffectServices();
        ClearCharaEvents();
        RegisterSpeedLineBackground();
        // The builder can be local because the factory is bound to the built set. The 58 empty
        // entries take the numbers 0 to 57, so the plain 2D entry becomes 58, the effectNo that
        // Make() asks for.
        kit::EffectSetBuilder b;
        for (int32_t i = 0; i < 58; ++i) b.AddEntry(0);
        b.AddPlain2D("58", 100, 8, 8);
        factory = EffectFactory::CreateByIndex(15, manager, &scenes);
        factory->Resource().Bind(b.Build());
    }
    void TearDown() override {
        manager->Release();
        owner.reset();
        factory->Release();
        UninstallEffectServices();
        ClearCharaEvents();
    }
    // The life is length + 20 frames. The cast gives null if the factory made another kind of
    // effect, so both tests assert on the result first.
    GyunGyunEX* Make(int32_t facing, int32_t length) {
        EffectEvent e;
        e.Reset();
        e.effectNo = 58;
        e.ownerList = &owner->effects;
        e.timeSwitch = 1;
        e.fadeIn = 10;
        e.length = length;
        e.fadeOut = 10;
        e.facing = facing;
        return dynamic_cast<GyunGyunEX*>(factory->CreateFromEvent(e));
    }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }

    // A plain member, so it is destroyed only after TearDown has released the manager and the
    // factory that was given its address.
    CNextSceneManager scenes;
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "gyun");
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    EffectFactory* factory = nullptr;
};

TEST_F(SpeedLineBackground, FadesGrowsAndScrollsFrameByFrame) {
    GyunGyunEX* fx = Make(1, 60);
    ASSERT_NE(nullptr, fx) << "key 58 makes the speed-line background";
    float grow = 1.0f;
    int frames = 0;
    // Fade-in 10: the alpha is the square of the fade's progress at the
    // frame's start; then 1 until the fade-out, whose rate it squares too.
    bool sawFadeOut = false;
    for (; frames < 90; ++frames) {
        // Both fade values are read before the frame runs, since the alpha is worked out from the
        // state at the frame's start; read afterwards, they would be one step ahead.
        const bool fadingOut = fx->IsFadingOut();
        const float outRate = fx->GetFadeOutRate();
        if (fadingOut && outRate < 0.5f) break;  // it ends soon and goes
        Frame();
        ASSERT_TRUE(fx->IsRunning()) << "frame " << frames;
        const GyunBG& n = fx->Node();
        const float f = float(frames);
        // Frame 3 of the fade-in expects 0.3 * 0.3 = 0.09. The middle stretch expects 1.
        const float want = frames < 10 ? (f / 10) * (f / 10) : fadingOut ? outRate * outRate : 1.0f;
        EXPECT_NEAR(want, n.alpha, 1e-5f) << "frame " << frames;
        sawFadeOut |= fadingOut && n.alpha < 1.0f;
        // The limit is tested before multiplying, so the value may pass 3 once: 18 steps give
        // about 2.85, the 19th about 3.03, and there it stays.
        if (grow < 3.0f) grow *= 1.06f;
        EXPECT_FLOAT_EQ(grow, fx->Grow()) << "frame " << frames;
        // The counter already stands at 1 after frame 0, reaches 30 after frame 29 and then holds.
        EXPECT_EQ(std::min(frames + 1, 30), fx->Counter()) << "frame " << frames;
        EXPECT_EQ(2.0f, n.scale.x) << "side flag set: not mirrored";
        EXPECT_EQ(1.0f, n.scale.y);
        EXPECT_EQ(0, n.vertical);
        for (const auto& pair : n.uv) {
            EXPECT_GE(pair[0], 0.0f);
            EXPECT_LT(pair[0], 1.0f);
        }
    }
    EXPECT_TRUE(sawFadeOut);
    EXPECT_GT(fx->Grow(), 3.0f);
    EXPECT_LT(fx->Grow(), 3.0f * 1.06f) << "growth stops once past 3";
}

TEST_F(SpeedLineBackground, TheOtherSideIsMirroredAndTheFastLayerWraps) {
    GyunGyunEX* fx = Make(0, 200);
    ASSERT_NE(nullptr, fx);
    float expected = 0.0f;
    // 85 * 0.0125 = 1.0625, which wraps to 0.0625. The life of 220 frames leaves the effect
    // running well past this point.
    for (int f = 0; f < 85; ++f) {
        Frame();
        expected += 0.0125f;
        if (expected >= 1.0f) expected -= 1.0f;
    }
    ASSERT_TRUE(fx->IsRunning());
    EXPECT_EQ(-2.0f, fx->Node().scale.x);
    EXPECT_NEAR(expected, fx->Node().uv[1][0], 1e-4f) << "85 steps of 0.0125, wrapped once";
    EXPECT_LT(fx->Node().uv[1][0], 0.1f);
}

}  // namespace
