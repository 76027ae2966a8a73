// The stages' common effects: the fog layer's follow flag and scroll, the
// darkness land's stencil mode, and the key-chain rows that make them.
#include "StageTestUtil.h"
#include "effects/BGStageEffects.h"
#include "effects/EffectFactory.h"
#include "effects/EffectModules.h"

namespace {

// Reset comes before the write, so exParam[0], which the fog reads as its follow value, is the one
// field set on top of a fresh event.
EffectEvent FogEvent(float first) {
    EffectEvent e{};
    e.Reset();
    e.exParam[0] = first;
    return e;
}

TEST(StageEffects, FogStopsOnItsFirstStepUnlessFollowing) {
    // The whole part of the value decides: 0.5 and -0.99 both cut to 0 and stop the fog, while 1,
    // -1 and 2.5 keep a nonzero whole part and go on. The -0.99 row tells a cut toward zero from
    // rounding down, which would give -1.
    struct Case {
        float first;
        bool stops;
    } cases[] = {{0.5f, true}, {-0.99f, true}, {0.0f, true}, {1.0f, false}, {-1.0f, false}, {2.5f, false}};
    for (const Case& c : cases) {
        BGCommonFogEffect fog(nullptr, nullptr, 0);
        fog.OnApplied(FogEvent(c.first));
        fog.StepEffect();
        EXPECT_EQ(c.stops, !fog.IsAlive()) << c.first;
    }
}

TEST(StageEffects, StillCameraGivesNoFogScroll) {
    BGCommonFogEffect fog(nullptr, nullptr, 0);
    fog.OnApplied(FogEvent(1.0f));
    // Several steps, so that a scroll gathered between one step and the next would show too, not
    // just one set on the first.
    for (int f = 0; f < 3; ++f) {
        fog.StepEffect();
        EXPECT_EQ(0.0f, fog.GetScrollSpeedV());
    }
    EXPECT_TRUE(fog.IsAlive());
}

TEST(StageEffects, CommonKeysMakeTheStageEffects) {
    InstallEffectServices();
    const EffectKeyRow* fog = CommonKeyChain2D().Find(ActionKey{"92"});
    ASSERT_NE(nullptr, fog);
    ASSERT_NE(nullptr, fog->create2D);
    // Made with null for both pointers, so the test itself deletes what it makes.
    EffectTask* made = fog->create2D(nullptr, nullptr, 0);
    EXPECT_NE(nullptr, dynamic_cast<BGCommonFogEffect*>(made));
    delete made;
    for (const char* key : {"130", "131"}) {
        const EffectKeyRow* land = CommonKeyChain3D().Find(ActionKey{key});
        ASSERT_NE(nullptr, land) << key;
        ASSERT_NE(nullptr, land->create3D) << key;
        Effect3DTask* t = land->create3D(nullptr, nullptr, 0);
        EXPECT_NE(nullptr, dynamic_cast<BGDarknessLandEffect*>(t)) << key;
        delete t;
    }
}

TEST(StageEffects, DarknessLandBindsWithStencilMode1) {
    EffectModelDef def;
    auto* instance = new EffectModelInstance(nullptr, nullptr, &def, EffectFactoryRef{});
    BGDarknessLandEffect land(nullptr, nullptr, 0);
    land.InitFromInstance(instance);
    ASSERT_NE(nullptr, land.GetModel());
    // Mode 0 here shows that InitFromInstance leaves the mode alone and that BindModelScene is
    // what switches it to 1.
    EXPECT_EQ(0, land.GetModel()->stencilMode);
    land.BindModelScene(FogEvent(0));
    EXPECT_EQ(1, land.GetModel()->stencilMode);
}

}  // namespace
