// The assassin's rose (its flight in, the fade-out it keeps, its burst and
// part fades), win rose, charge wing, nail bones and swan, from the kit's
// assassin set on the null device.
#include <gtest/gtest.h>

#include <cmath>

#include "chara_effects/AssassinEffects.h"
#include "chara_effects/CharaEffectFactories.h"
#include "effects/EffectLists.h"
#include "tests/effects/EffectTestUtil.h"
#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/PooledEffectArt.h"

using namespace fxtest;

namespace {

// Each test registers the character modules, opens an Fx on an effect set, makes one or more
// effects from an entry number and casts them to the expected class, so a key leading to another
// class fails at the null check. The effect is then stepped with Frame and its public state
// compared with hand-worked values. The rose, wing, nail and swan tests share the assassin set
// under this character index. The whip tests build a small set of their own and open it under
// index 15.
constexpr int32_t kAssassin = 4;

// The model entries are added to the same builder as the sample set, so the entry numbers in the
// tests below (4, 7, 9, 11, 12) index the combined result.
std::shared_ptr<const EffectSetDesc> AssassinSet() {
    kit::EffectSetBuilder b = kit::SampleAssassinSet();
    kit::AddAssassinModelEntries(b);
    return b.Build();
}

// Returns the event by value, so a test can still change a time or an exParam before it passes the
// event to Make.
EffectEvent At(Fx& fx, int32_t n, float x, float y, int32_t facing) {
    EffectEvent e = fx.Event(n);
    e.position[0] = x, e.position[1] = y;
    e.facing = facing;
    // The rose's own times unless a test gives others.
    e.timeSwitch = 1;
    e.fadeIn = 30, e.length = 30, e.fadeOut = 60;
    return e;
}

}  // namespace

// The kept fade-out is the larger of the given one and half of it plus 30. 20 gives 10 + 30 = 40,
// and 0 gives 30. At 60 both sides are equal, and above that the given value wins: 100 beats 50 +
// 30 = 80.
TEST(AssassinRose, KeepsItsFadeOutOrHalfItPlusThirty) {
    struct Case {
        int32_t given, kept;
    };
    for (const Case c : {Case{60, 60}, Case{100, 100}, Case{20, 40}, Case{0, 30}})
        EXPECT_EQ(c.kept, AssassinAppearRoseEffect::KeptFadeOut(c.given)) << c.given;

    RegisterCharaEffectModules();
    Fx fx(AssassinSet(), kAssassin);
    for (const Case c : {Case{60, 60}, Case{100, 100}, Case{20, 40}}) {
        EffectEvent e = At(fx, 4, 0.0f, 10.0f, 1);
        e.fadeOut = c.given;
        auto* rose = dynamic_cast<AssassinAppearRoseEffect*>(fx.Make(e));
        ASSERT_NE(nullptr, rose);
        EXPECT_EQ(c.kept, rose->GetFadeOut()) << c.given;
        // The asked value is held beside the kept one, so a given 20 reads as 20 here although
        // GetFadeOut says 40.
        EXPECT_EQ(c.given, rose->initialFadeOut);
        // The frame after Stop lets the scene process the stop before the next case makes its
        // rose.
        rose->Stop();
        fx.Frame();
    }
}

TEST(AssassinRose, FliesInToItsRestPointThenFadesItsParts) {
    RegisterCharaEffectModules();
    for (int32_t facing : {0, 1}) {
        Fx fx(AssassinSet(), kAssassin);
        auto* rose = dynamic_cast<AssassinAppearRoseEffect*>(fx.Make(At(fx, 4, 5.0f, 10.0f, facing)));
        ASSERT_NE(nullptr, rose);
        const float sign = facing != 0 ? 1.0f : -1.0f;
        // The start lies 80 units from the rest point on a 45 degree diagonal, about 56.57 on each
        // axis. With facing 1 and rest point (5, 10) that is about (-51.57, 66.57); facing 0
        // mirrors x and the sign of the rotation, while y stays the same.
        const float d = 80.0f * std::cos(m3d::kPi / 4.0f);
        EXPECT_NEAR(5.0f - sign * d, rose->position[0], 1e-3f) << "it starts up and behind";
        EXPECT_NEAR(10.0f + d, rose->position[1], 1e-3f);
        EXPECT_NEAR(sign * m3d::kPi / 4.0f, rose->rotation[2], 1e-6f);
        // Larger than any distance in the flight, so the first comparison in the loop passes.
        float lastDistance = 1e9f;
        // Stops one frame short of the fade-in, 29 of 30 frames, because each pass demands a
        // strictly smaller distance and a rose already at rest would fail that.
        for (int i = 0; i < rose->GetFadeIn() - 1; ++i) {
            fx.Frame();
            const float dist = std::hypot(rose->position[0] - 5.0f, rose->position[1] - 10.0f);
            EXPECT_LT(dist, lastDistance) << "closing in, frame " << i;
            lastDistance = dist;
        }
        EXPECT_LT(lastDistance, 12.0f) << "near its rest point by the end of the fade-in";
        // Two frames carry the rose over the end of its fade-in; after them the position has to be
        // the rest point itself and not just near it.
        fx.Frame();
        fx.Frame();
        EXPECT_FLOAT_EQ(5.0f, rose->position[0]) << "then it rests there";
        EXPECT_FLOAT_EQ(10.0f, rose->position[1]);
        // The fade-out: the bloom (part 1) fades over the first 60 frames,
        // the stem (part 0) only after half of them.
        while (!rose->IsFadingOut()) fx.Frame();
        for (int i = 0; i < 20; ++i) fx.Frame();
        // The counter is read back instead of assumed to be 20, as the loop above may stop with
        // the fade-out already begun. The tolerance of 0.02 is a little more than one frame's
        // share, 1/60.
        const int32_t k = rose->GetFadeOutElapsed();
        EXPECT_NEAR(1.0f - float(k) / 60.0f, rose->partAlpha[1], 0.02f);
        EXPECT_FLOAT_EQ(1.0f, rose->partAlpha[0]);
        // Brings the fade-out to about frame 40, past the halfway mark of 30 where the stem starts
        // to fade.
        for (int i = 0; i < 20; ++i) fx.Frame();
        EXPECT_LT(rose->partAlpha[0], 1.0f);
        EXPECT_FALSE(std::isnan(rose->partAlpha[0]));
        // Guards the Part(1) access in the next check.
        ASSERT_GE(rose->GetModel()->PartCount(), 2);
        EXPECT_FLOAT_EQ(rose->partAlpha[1], rose->GetModel()->Part(1)->alpha) << "drawn with its part alphas";
        fx.RunUntilGone(200);
    }
}

TEST(AssassinWinRose, FadesInSquaredThenStaysPut) {
    RegisterCharaEffectModules();
    Fx fx(AssassinSet(), kAssassin);
    EffectEvent e = At(fx, 9, 2.0f, 3.0f, 1);
    // Shorter than the helper's 30, so that the 15 frames run below pass the end of the fade-in.
    e.fadeIn = 10;
    auto* rose = dynamic_cast<AssassinWinRoseEffect*>(fx.Make(e));
    ASSERT_NE(nullptr, rose);
    for (int i = 0; i < 5; ++i) fx.Frame();
    // Set in the step before the frame advanced.
    const float r = float(rose->GetElapsed() - 1) / float(rose->GetFadeIn());
    EXPECT_NEAR(r * r, rose->GetAlpha0(), 1e-5f);
    for (int i = 0; i < 10; ++i) fx.Frame();
    // Pushes the rose away by hand; one frame must write the starting x of 2 back.
    rose->position[0] = 40.0f;
    fx.Frame();
    EXPECT_FLOAT_EQ(2.0f, rose->position[0]) << "held where it began";
    EXPECT_EQ(0, rose->GetAttachment()->type) << "no longer on a bone";
    EXPECT_FLOAT_EQ(1.0f, rose->GetAlpha0());
}

TEST(AssassinChargeWing, PlaysTheAskedClipOverTheAskedFrames) {
    RegisterCharaEffectModules();
    Fx fx(AssassinSet(), kAssassin);
    // The speed is the clip's length over the asked duration: 20 frames over 10 give 2.0, 40 over
    // 80 give 0.5. A duration of 0 leaves the speed at 1. Clip numbers outside the model, here 5
    // and -2, fall back to clip 0, whose 40 frames then set the speed.
    struct Case {
        float clip, duration;
        int32_t expectClip;
        float expectSpeed;
    };
    // The wing's clips last 40 and 20 frames.
    for (const Case c : {Case{1, 10, 1, 2.0f}, Case{0, 0, 0, 1.0f}, Case{5, 80, 0, 0.5f}, Case{-2, 0, 0, 1.0f}}) {
        EffectEvent e = At(fx, 11, 0.0f, 0.0f, 1);
        e.exParam[0] = c.clip, e.exParam[1] = c.duration;
        auto* wing = dynamic_cast<AssassinHSPChargeWingEffect*>(fx.Make(e));
        ASSERT_NE(nullptr, wing);
        EXPECT_EQ(c.expectClip, wing->GetMotionNo()) << c.clip;
        EXPECT_FLOAT_EQ(c.expectSpeed, wing->GetMotionHolder().speed) << c.clip << " " << c.duration;
        wing->Stop();
        fx.Frame();
    }
}

TEST(AssassinNailMarkBone, CarriesItsAttachedEffectsOnItsBones) {
    RegisterCharaEffectModules();
    Fx fx(AssassinSet(), kAssassin);
    auto* nail = dynamic_cast<AssassinNailMarkBoneEffect*>(fx.Make(At(fx, 7, 0.0f, 0.0f, 1)));
    ASSERT_NE(nullptr, nail);
    auto child = [&](int32_t n) {
        EffectEvent e = fx.Event(n);
        // Puts the child into the nail's own list, which is where the nail finds the effects it
        // has to carry.
        e.ownerList = &nail->effects;
        IEffect* c = fx.Make(e);
        EffectAttach a;
        a.type = 1;
        // All three children get the same bone and offset, so a difference between their positions
        // can only come from how the nail treats each entry.
        a.bone = 1;
        a.offset[1] = 0.5f;
        c->SetAttachment(a);
        return c;
    };
    // Entry 1 is told the nail's movement, entry 3 is shifted by it, and entry 2 is the plain case
    // to compare with.
    IEffect* one = child(1);
    IEffect* three = child(3);
    IEffect* other = child(2);
    ASSERT_TRUE(one && three && other);
    nail->position[0] = 4.0f;  // moved from where it began
    fx.Frame();
    float bone[3];
    nail->GetBonePosition(1, bone);
    float p[3], dx, dy, dz;
    one->GetPosition(&p[0], &p[1], &p[2]);
    EXPECT_NEAR(bone[1] + 0.5f, p[1], 1e-4f) << "on the bone with its offset";
    one->GetUserTriple(&dx, &dy, &dz);
    EXPECT_NEAR(4.0f, dx, 1e-4f) << "told how far the nail has moved";
    float q[3];
    three->GetPosition(&q[0], &q[1], &q[2]);
    // The nail moved 4 along x, so entry 3 stands 4 beyond entry 1, while entry 2 below shares
    // entry 1's x.
    EXPECT_NEAR(p[0] + 4.0f, q[0], 1e-4f) << "carried that much further";
    float o[3];
    other->GetPosition(&o[0], &o[1], &o[2]);
    EXPECT_NEAR(p[0], o[0], 1e-4f);
}

TEST(AssassinSwan, PlaysOnThroughAnEndRequest) {
    RegisterCharaEffectModules();
    Fx fx(AssassinSet(), kAssassin);
    EffectEvent e = fx.Event(12);
    e.timeSwitch = 1;
    // With no fade-in and a length of 30, the 11 frames run below end well before the regular
    // fade-out. A fade-out seen there could only come from the end request.
    e.fadeIn = 0, e.length = 30, e.fadeOut = 10;
    IEffect* swan = fx.Make(e);
    ASSERT_NE(nullptr, dynamic_cast<AssassinHSPSwanEffect*>(swan));
    fx.Frame();
    swan->RequestEnd();
    for (int i = 0; i < 10; ++i) fx.Frame();
    EXPECT_TRUE(swan->IsRunning());
    EXPECT_FALSE(dynamic_cast<EffectTaskBase*>(swan->AsTask())->IsFadingOut()) << "no jump to its fade-out";
    EXPECT_GT(fx.RunUntilGone(200), 0) << "it ends with its own length";
}

namespace {

// Common entries 0 and 1: whips keyed "51", one with two bones and clips
// of 40 and 20 frames, one bare (no bones, no clips).
std::shared_ptr<const EffectSetDesc> WhipSet() {
    kit::EffectSetBuilder b;
    const int32_t n = b.AddPlain3D("51", 0, 0.5f);
    EffectModelDef& d = b.Entry(n).models[0];
    d.bones = {m3d::Mat4::Identity(), m3d::Translation(0.0f, 2.0f, 0.0f)};
    d.motionFrames = {40.0f, 20.0f};
    // Left without bones or clips on purpose: entry 1 tests the whip's fallbacks.
    b.AddPlain3D("51", 0, 0.5f);
    return b.Build();
}

// The three exParam slots carry the clip number, the reference fade-in and the wanted number of
// after-images. The result is null if the set's key leads to another class.
AssassinThrowWhipEffect* Whip(Fx& fx, int32_t n, int32_t fadeIn, float clip, float reference, float count) {
    EffectEvent e = fx.Event(n);
    e.timeSwitch = 1;
    e.fadeIn = fadeIn, e.length = 10, e.fadeOut = 5;
    e.exParam[0] = clip, e.exParam[1] = reference, e.exParam[2] = count;
    return dynamic_cast<AssassinThrowWhipEffect*>(fx.Make(e));
}

}  // namespace

TEST(AssassinWhip, ALongFadeInRunsFasterButNeverPastItsEnd) {
    struct Case {
        int32_t fadeIn, reference, elapsed, steps;
    };
    // The step count is the fade-in over the reference, 40 / 10 = 4, cut to the frames left: 2 at
    // frame 38, 1 at frame 39. From frame 40 on it is 1. A reference of zero or less, or one
    // longer than the fade-in, gives 1 as well.
    const Case cases[] = {
        {40, 10, 0, 4}, {40, 10, 36, 4}, {40, 10, 38, 2}, {40, 10, 39, 1}, {40, 10, 40, 1},
        {40, 0, 0, 1},  {40, -3, 0, 1},  {10, 40, 0, 1},  {0, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.steps, AssassinThrowWhipEffect::StepsPerTick(c.fadeIn, c.reference, c.elapsed))
            << c.fadeIn << " / " << c.reference << " at " << c.elapsed;

    RegisterCharaEffectModules();
    Fx fx(WhipSet(), 15);
    AssassinThrowWhipEffect* whip = Whip(fx, 0, 40, 1, 10, 5);
    ASSERT_NE(nullptr, whip) << "the common set's 51 is the whip";
    EXPECT_EQ(10, whip->referenceFadeIn);
    EXPECT_EQ(1, whip->GetMotionNo());
    int32_t last = whip->GetElapsed();
    // Four frames a tick reach 40 in ten ticks, so twelve ticks also cover the slower pace after
    // the fade-in.
    for (int i = 0; i < 12; ++i) {
        fx.Frame();
        const int32_t e = whip->GetElapsed();
        EXPECT_LE(e - last, 4) << "at most four frames a tick";
        // Only a tick that begins inside the fade-in is held to 40; a jump from 38 to 42 would
        // fail here.
        EXPECT_TRUE(last >= 40 || e <= 40) << "never past the end of its fade-in: " << last << " to " << e;
        last = e;
    }
    EXPECT_GT(last, 40) << "and on at one a tick after it";
    // Five were asked for, but the model has two bones.
    EXPECT_EQ(2, whip->afterImagesAsked) << "one after-image per bone at most";
}

TEST(AssassinWhip, ABareWhipAndAZeroReference) {
    RegisterCharaEffectModules();
    Fx fx(WhipSet(), 15);
    // No clips: the fade-in of 0 stays 0, the reference with it.
    AssassinThrowWhipEffect* bare = Whip(fx, 1, 0, -4, 0, 3);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(0, bare->clip) << "a clip outside the model is clip 0";
    EXPECT_EQ(0, bare->referenceFadeIn);
    fx.Frame();
    EXPECT_EQ(1, bare->GetElapsed()) << "one frame a tick";
    EXPECT_EQ(0, bare->afterImagesAsked) << "no after-images without bones";
    // With clips, a fade-in of 0 becomes the clip's length and the reference.
    AssassinThrowWhipEffect* whip = Whip(fx, 0, 0, 7, 0, 1);
    ASSERT_NE(nullptr, whip);
    EXPECT_EQ(0, whip->GetMotionNo());
    // Clip 7 does not exist, so clip 0 gives its 40 frames to both the fade-in and the reference.
    // Their ratio is 1, hence the single frame a tick below.
    EXPECT_EQ(40, whip->GetFadeIn());
    EXPECT_EQ(40, whip->referenceFadeIn);
    fx.Frame();
    EXPECT_EQ(1, whip->GetElapsed());
    // One was asked for and there are two bones, so the smaller number holds from this side too.
    EXPECT_EQ(1, whip->afterImagesAsked);
}
