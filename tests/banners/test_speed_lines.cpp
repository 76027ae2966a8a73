// Speed lines: the parameters' defaults and limits, the line count, the
// triangles from about the centre out to the box, drawn anew on odd frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/EffectEvent.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/SyutyuSen.h"
#include "engine/NextRandom.h"
#include "engine/NextTask.h"
#include "tools/kit/EffectSetBuilder.h"

namespace {

struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

class SpeedLines : public ::testing::Test {
protected:
    // The seed and the draw counter are set last, so a test's count starts from zero and covers
    // only the draws made from then on.
    void SetUp() override {
        InstallEffectServices();
        ClearCharaEvents();
        RegisterSpeedLines();
        kit::EffectSetBuilder b;
        // Four empty entries take the numbers 0 to 3, which puts the plain 2D entry at 4, the
        // effectNo used by Make().
        for (int32_t i = 0; i < 4; ++i) b.AddEntry(0);
        b.AddPlain2D("4", 100, 8, 8);
        factory = EffectFactory::CreateByIndex(15, manager, &scenes);
        factory->Resource().Bind(b.Build());
        RandomSeed(77);
        SetRandomDrawCounter(0);
    }
    void TearDown() override {
        manager->Release();
        owner.reset();
        factory->Release();
        UninstallEffectServices();
        ClearCharaEvents();
    }
    // The arguments fill exParam[0] to [3]: density, near rate, far rate and width. A zero asks
    // for the default. Both fades stay as Reset() left them, and the result is null if the factory
    // made another kind of effect.
    SyutyuSen* Make(float d, float n, float f, float w) {
        EffectEvent e;
        e.Reset();
        e.effectNo = 4;
        e.ownerList = &owner->effects;
        e.timeSwitch = 1;
        e.length = 30;
        e.exParam[0] = d, e.exParam[1] = n, e.exParam[2] = f, e.exParam[3] = w;
        return dynamic_cast<SyutyuSen*>(factory->CreateFromEvent(e));
    }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }

    CNextSceneManager scenes;
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "lines");
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    EffectFactory* factory = nullptr;
};

// The line count is 360 times the density, cut to a whole number: 0.17 gives 61.2 and so 61 lines.
// A density of 12 is held at 10, and -1 becomes 1. The far rate is kept 0.001 above the near one,
// so near 0.7 with far 0.5 gives 0.701.
TEST_F(SpeedLines, ParametersTakeDefaultsAndLimits) {
    struct Case {
        float in[4];
        float density, nearRate, farRate;
        uint32_t lines;
    } cases[] = {
        {{0, 0, 0, 0}, 0.17f, 0.4f, 0.6f, 61},
        {{12, 0, 0, 0}, 10.0f, 0.4f, 0.6f, 3600},
        {{-1, 0.7f, 0.5f, 0}, 1.0f, 0.7f, 0.701f, 360},
        {{0, -3, 2, 0}, 0.17f, 0.001f, 0.999f, 61},
        {{0, 5, -1, 0}, 0.17f, 0.999f, 1.0f, 61},
    };
    for (const Case& c : cases) {
        SyutyuSen* s = Make(c.in[0], c.in[1], c.in[2], c.in[3]);
        ASSERT_NE(nullptr, s);
        EXPECT_FLOAT_EQ(c.density, s->Density()) << c.in[0];
        EXPECT_FLOAT_EQ(c.nearRate, s->Near()) << c.in[1];
        EXPECT_NEAR(c.farRate, s->Far(), 1e-6f) << c.in[2];
        EXPECT_EQ(c.lines, s->LineCount()) << c.in[0];
        s->Stop();
    }
    // Width 0 counts as 1, and -2 gives the same as 2 would: the expected result is twice the unit
    // width, with the sign dropped.
    EXPECT_FLOAT_EQ(15.0f / 1280.0f, Make(0, 0, 0, 0)->Width()) << "width 1 across the render space";
    EXPECT_FLOAT_EQ(2.0f * 15.0f / 1280.0f, Make(0, 0, 0, -2)->Width());
}

TEST_F(SpeedLines, LinesRunFromAboutTheCentreToTheBox) {
    // Creating the effect already draws its first set of lines, before any frame has run. With the
    // counter zeroed in SetUp, the 61 lines account for 61 angles and 122 further values, 183
    // draws in all.
    SyutyuSen* s = Make(0, 0, 0, 0);
    // 48 sector angles, 13 free ones, and a radius and a spread a line.
    EXPECT_EQ(48u + 13u + 61u * 2u, GetRandomDrawCounter());
    const CTriListScene& scene = s->Scene();
    ASSERT_EQ(61u, scene.Count()) << "about the screen's middle every line fits";
    EXPECT_FALSE(scene.IsEnabled()) << "hidden until the first step";
    // Scene() hands out a const reference while Vertices() is called on a non-const scene, hence
    // the cast; the test only reads through it.
    auto& v = const_cast<CTriListScene&>(scene).Vertices();
    for (uint32_t i = 0; i < scene.Count(); ++i) {
        const TriListVertex& inner = v[i * 3];
        // Dividing y by the aspect ratio of 1280 / 768 undoes the stretch that makes the ring
        // round on screen, so r can be compared with the default near and far rates, 0.4 and 0.6.
        const float r = std::hypot(inner.x, inner.y / (1280.0f / 768.0f));
        EXPECT_GE(r, 0.4f - 1e-4f) << i;
        EXPECT_LE(r, 0.6f + 1e-4f) << i;
        for (int k : {1, 2}) {
            const TriListVertex& o = v[i * 3 + k];
            // The two outer corners are spread about the line's end, so it is their midpoint that
            // must lie on the box. The larger of |x| and |y| is 1.1 on whichever side the line
            // reaches.
            const float mid = std::max(std::fabs((v[i * 3 + 1].x + v[i * 3 + 2].x) / 2),
                                       std::fabs((v[i * 3 + 1].y + v[i * 3 + 2].y) / 2));
            EXPECT_NEAR(1.1f, mid, 1e-4f) << "line " << i << " ends on the box";
            EXPECT_EQ(1.0f, o.w);
            EXPECT_EQ(0.99f, o.v);
        }
        EXPECT_EQ(0.5f, inner.u);
        EXPECT_EQ(0xFFFFFFFFu, inner.colour);
    }
}

TEST_F(SpeedLines, NewLinesOnOddFramesOnly) {
    SyutyuSen* s = Make(0, 0, 0, 0);
    std::vector<uint32_t> generations;
    for (int f = 0; f < 8; ++f) {
        Frame();
        // Read after the frame, so entry f belongs to the step at elapsed f.
        generations.push_back(s->Generations());
    }
    // Made once at the start; shown on the first step (elapsed 0); anew at
    // elapsed 1, 3, 5 and 7.
    EXPECT_EQ(std::vector<uint32_t>({1, 2, 2, 3, 3, 4, 4, 5}), generations);
    EXPECT_TRUE(s->Scene().IsEnabled());
}

TEST_F(SpeedLines, TheSameSeedDrawsTheSameLines) {
    std::vector<float> first;
    for (int run = 0; run < 2; ++run) {
        // Seeded before Make() because the lines are drawn during creation. No frame runs here, so
        // the first set of each run is compared.
        RandomSeed(5);
        SyutyuSen* s = Make(1.3f, 0.2f, 0.9f, 3.0f);
        auto& v = const_cast<CTriListScene&>(s->Scene()).Vertices();
        std::vector<float> xs;
        // Folds both coordinates of a vertex into one number. Exact equality is right, as the same
        // draws pass through the same arithmetic.
        for (uint32_t i = 0; i < s->Scene().Count() * 3; ++i) xs.push_back(v[i].x + 3.0f * v[i].y);
        if (run == 0) first = xs;
        else EXPECT_EQ(first, xs);
        s->Stop();
    }
}

}  // namespace
