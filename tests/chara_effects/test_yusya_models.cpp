// Yusya's appeal item (its weighted draw, shown part and burst), beetle (its
// companion's place and scale, and either ending first), emblem (its three
// alpha tracks) and win model, on the null device.
#include <gtest/gtest.h>

#include <memory>

#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/CharaModelEffects.h"
#include "tests/commonfx/CommonFxTestUtil.h"
#include "tools/kit/CharaEffectArt.h"

namespace {

// Yusya's factory in the common fixture's manager (whose common factory and
// particle task the bursts use), bound to entries keyed 0..28: models of
// one member of four parts at 5, 22, 23, 24 and 28, plain ones elsewhere.
struct YusyaFx : cfx::Fx {
    EffectFactory* yusya = nullptr;
    explicit YusyaFx(int32_t companionLength = 0) : cfx::Fx(cfx::CommonSet().Build()) {
        RegisterCharaEffectModules();
        yusya = EffectFactory::CreateByIndex(0, manager, nullptr);
        kit::EffectSetBuilder b;
        for (int32_t i = 0; i <= 28; ++i) {
            const std::string key = std::to_string(i);
            if (i == 5 || i == 22 || i == 23 || i == 24 || i == 28) {
                const int32_t n = b.AddEntry(1);
                EffectModelDef& d = b.AddModel(n, key.c_str());
                d.partCount = 4;
                d.length = i == 23 ? companionLength : 0;
                d.endMode = EffectEndMode::Stop;
                d.motionFrames = {60.0f, 20.0f};
                if (i == 5) d.motion = 0;
            } else {
                b.AddPlain2D("", 10, 8, 8);
            }
        }
        yusya->Resource().Bind(b.Build());
    }
    ~YusyaFx() {
        manager->Release();
        manager = CNextTaskManager::Create(nullptr, "yusya models");
        yusya->Release();
    }
    template <class T>
    T* Make(int32_t n, float param0 = 0.0f, bool withParam = false) {
        EffectEvent e = Event(n);
        if (withParam) e.exParam[0] = param0;
        return dynamic_cast<T*>(yusya->CreateFromEvent(e));
    }
};

}  // namespace

TEST(YusyaAppealItem, TheDrawPicksTheItemByItsWeights) {
    struct Case {
        uint32_t r;
        int32_t item;
    };
    for (const Case& c : {Case{0, 0}, Case{39, 0}, Case{40, 1}, Case{59, 1}, Case{60, 2}, Case{65, 2}, Case{69, 2},
                          Case{70, 3}, Case{89, 3}, Case{90 + 65, 2}})
        EXPECT_EQ(c.item, YusyaAppealItemEffect::ItemOfDraw(c.r)) << c.r;
}

TEST(YusyaAppealItem, ShowsItsPartAndItsBurstOnlyForItemTwo) {
    for (uint32_t seed = 1; seed < 400; ++seed) {
        RandomSeed(seed);
        const int32_t expect = YusyaAppealItemEffect::ItemOfDraw(RandomUInt32());
        if (expect != 2 && expect != 3) continue;
        YusyaFx fx;
        RandomSeed(seed);
        const uint32_t counter = GetRandomDrawCounter();
        auto* item = fx.Make<YusyaAppealItemEffect>(24);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(counter + 1, GetRandomDrawCounter()) << "one counted draw";
        ASSERT_EQ(expect, item->item);
        for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(p == expect ? 1 : 0, item->GetModel()->Part(p)->display) << p;
        const size_t before = fx.particles->WorkCount();
        for (int i = 0; i < 12; ++i) fx.Frame();
        if (expect == 2) EXPECT_GT(fx.particles->WorkCount(), before) << "burst 401 at elapsed 7";
        else EXPECT_EQ(before, fx.particles->WorkCount()) << "item 3 spawns nothing";
        if (expect == 3) return;  // both cases seen (2 comes first or is skipped)
    }
}

TEST(YusyaBeetle, ItsCompanionShrinksAsItRisesAndEitherMayEndFirst) {
    for (const auto& [y, k] : {std::pair{1.5f, 0.25f}, std::pair{-0.5f, 1.0f}, std::pair{3.0f, 0.0f}})
        EXPECT_FLOAT_EQ(k, YusyaBeetleEffect::CompanionScale(y)) << y;
    {
        YusyaFx fx(5);  // the companion lasts 5 frames
        EffectEvent e = fx.Event(22);
        e.fadeIn = 20;
        e.velocity[0] = 0.25f;
        auto* beetle = dynamic_cast<YusyaBeetleEffect*>(fx.yusya->CreateFromEvent(e));
        ASSERT_NE(nullptr, beetle);
        fx.Frame();
        ASSERT_NE(nullptr, beetle->companion);
        EXPECT_EQ(23, beetle->companion->GetEffectIndex());
        beetle->SetPosition(3.0f, 1.5f, 9.0f);
        float x, yy, z, s[3];
        beetle->companion->GetPosition(&x, &yy, &z);
        beetle->companion->GetScale(&s[0], &s[1], &s[2]);
        EXPECT_EQ(3.0f, x);
        EXPECT_EQ(0.0f, yy);
        EXPECT_FLOAT_EQ(0.25f, s[0]);
        EXPECT_EQ(0.0f, beetle->position[2]) << "the z given is dropped";
        fx.Frame();
        beetle->companion->GetPosition(&x, &yy, &z);
        EXPECT_FLOAT_EQ(3.25f, x) << "ahead by its speed while it fades in: where the beetle moves to";
        EXPECT_FLOAT_EQ(3.25f, beetle->position[0]);
        // The companion ends first: the beetle's reference is cleared.
        for (int i = 0; i < 10; ++i) fx.Frame();
        EXPECT_EQ(nullptr, beetle->companion);
        fx.Frames(15);
        EXPECT_EQ(0.0f, beetle->velocity[0]) << "riding its bone after the fade-in";
        EXPECT_EQ(1, beetle->GetAttachment()->type);
    }
    {
        // The beetle ends first: its companion is stopped and forgets it.
        YusyaFx fx;
        auto* beetle = fx.Make<YusyaBeetleEffect>(22);
        ASSERT_NE(nullptr, beetle);
        fx.Frame();
        IEffect* companion = beetle->companion;
        ASSERT_NE(nullptr, companion);
        beetle->Stop();
        fx.Frames(3);
        EXPECT_EQ(0u, fx.owner->effects.Count());
    }
}

TEST(YusyaEmblem, ThreePartsFollowTheirAlphaTracks) {
    struct Point {
        int32_t part;
        float frame, alpha;
    };
    const Point points[] = {
        {0, 3.0f, 0.0f},  {0, 7.0f, 0.0f},   {0, 13.5f, 0.4f}, {0, 20.0f, 0.8f}, {0, 25.0f, 0.0f}, {0, 50.0f, 0.0f},
        {1, 22.0f, 1.0f}, {1, 25.0f, 1.0f},  {1, 40.0f, 0.0f}, {1, 50.0f, 0.0f}, {2, 6.0f, 1.0f},  {2, 14.0f, 0.0f},
        {2, 22.0f, 0.7f}, {2, 40.0f, 0.0f},
    };
    for (int32_t part = 0; part < 3; ++part) {
        int32_t k = 0;
        for (float f = 0.0f; f <= 50.0f; f += 0.5f) {
            const float a = YuEmblem::TrackAlpha(part, f, &k);
            for (const Point& p : points)
                if (p.part == part && p.frame == f) {
                    EXPECT_NEAR(p.alpha, a, 1e-5f) << "part " << part << " frame " << f;
                }
        }
    }
    // The class: the tracks run on its motion's frame.
    YusyaFx fx;
    auto* emblem = fx.Make<YuEmblem>(5);
    ASSERT_NE(nullptr, emblem);
    EXPECT_EQ(0.0f, emblem->GetModel()->Part(3)->alpha);
    for (int i = 0; i < 21; ++i) fx.Frame();
    EXPECT_NEAR(0.8f, emblem->GetModel()->Part(0)->alpha, 0.07f) << "near frame 20";
    fx.Frames(60);
    for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(0.0f, emblem->GetModel()->Part(p)->alpha) << p;
}

TEST(YusyaWinMother, AFirstParameterOfOneStartsInItsSecondStand) {
    YusyaFx fx;
    auto* one = fx.Make<YusyaWinMotherEffect>(28, 1.0f, true);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(1, one->mode);
    EXPECT_TRUE(one->actionKey == ActionKey("Stand1"));
    auto* zero = fx.Make<YusyaWinMotherEffect>(28, 0.0f, true);
    ASSERT_NE(nullptr, zero);
    EXPECT_FALSE(zero->actionKey == ActionKey("Stand1"));
}

TEST(YusyaModels, TheKitsYusyaSetMakesEachClass) {
    cfx::Fx common(cfx::CommonSet().Build());
    RegisterCharaEffectModules();
    EffectFactory* yusya = EffectFactory::CreateByIndex(0, common.manager, nullptr);
    kit::EffectSetBuilder b = kit::EffectSetBuilder::SampleFighter();
    kit::SetDragonEntry(b, 27);
    kit::AddYusyaModelEntries(b);
    yusya->Resource().Bind(b.Build());
    auto make = [&](int32_t n) { return yusya->CreateFromEvent(common.Event(n)); };
    auto* emblem = dynamic_cast<YuEmblem*>(make(5));
    ASSERT_NE(nullptr, emblem);
    EXPECT_EQ(3, emblem->GetModel()->PartCount());
    EXPECT_NE(nullptr, dynamic_cast<YusyaBeetleEffect*>(make(22)));
    auto* item = dynamic_cast<YusyaAppealItemEffect*>(make(24));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(4, item->GetModel()->PartCount());
    EXPECT_NE(nullptr, dynamic_cast<YusyaHeatupDragonEffect*>(make(27)));
    EXPECT_NE(nullptr, dynamic_cast<YusyaWinMotherEffect*>(make(28)));
    common.manager->Release();
    common.manager = CNextTaskManager::Create(nullptr, "yusya set");
    yusya->Release();
}
