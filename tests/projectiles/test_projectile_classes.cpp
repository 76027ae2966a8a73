// The fighters' projectile classes frame by frame, made by their fighters'
// factories from kit sets: flights, landings, fades, hooks and the answers
// the fighters and scripts read.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "actor/DummyCollision.h"
#include "effects/EffectSetFile.h"
#include "effects/EffectTaskGroup.h"
#include "tools/kit/EffectSetWriter.h"
#include "tests/projectiles/ProjectileTestUtil.h"

using namespace projtest;

namespace {

// Character indices that Pfx takes as its second argument to choose whose factory makes the
// effects. An index and an entry key select a class together: key "5" makes the hip bomb for
// kDwarf but the gun shot for kGunner.
constexpr int32_t kYusya = 0, kGunner = 5, kDancer = 6, kNinja = 8, kDwarf = 9, kNecro = 11, kOdile = 12,
                  kHero = 13;

// Runs frames until the effect has aged to n frames (at most 200).
void RunTo(Pfx& fx, IEffect* e, int32_t n) {
    // A frame does not have to age the effect, so the loop counts frames and age separately.
    // Liveness is tested before the age is read, and the 200-frame cap ends the wait for an effect
    // that never reaches n; a caller that depends on the age must check it afterwards.
    for (int i = 0; i < 200 && Pfx::Live(e->AsTask()) && e->GetElapsed() < n; ++i) fx.Frame();
}

}  // namespace

TEST(ProjectileClasses, HipBombAlternatesAndEndsOnHitOver) {
    Pfx fx(KeySet({{"5", 1}}), kDwarf);
    EffectEvent e = fx.Event(5);
    e.position[0] = 2.0f;
    e.facing = 1;
    auto* bomb = fx.MakeAs<DwarfFlyHipBombEffect>(e);
    ASSERT_NE(nullptr, bomb);
    std::vector<float> xs;
    // Samples are taken only on frames that aged the bomb, with eight frames allowed for five
    // samples. The start x of 2 and the far position 2 + 1000 = 1002 then have to alternate
    // strictly.
    for (int i = 0; i < 8 && xs.size() < 5; ++i) {
        const int32_t before = bomb->GetElapsed();
        fx.Frame();
        if (bomb->GetElapsed() != before) xs.push_back(bomb->GetPosition()[0]);
    }
    EXPECT_EQ((std::vector<float>{2.0f, 1002.0f, 2.0f, 1002.0f, 2.0f}), xs) << "start, then far ahead every other frame";
    EXPECT_TRUE(bomb->IsRunning()) << "out of the stage, on the floor: its hooks keep it";
    bomb->ChangeAction(ActionKey{"HitOver"});
    fx.Frame();
    EXPECT_TRUE(Pfx::Ended(bomb));
}

TEST(ProjectileClasses, DancerModelsMaskBySide) {
    Pfx fx(KeySet({{"2", 1}, {"7", 1}}), kDancer);
    // Side 5 is neither player, and covers the fallback: side 0 gives mask mode 1, side 1 gives 2,
    // and anything else gives 0.
    for (int32_t side : {0, 1, 5}) {
        EffectEvent e = fx.Event(2);
        e.side = side;
        auto* tea = fx.MakeAs<DancerReactGreenTeaEffect>(e);
        ASSERT_NE(nullptr, tea);
        // The side's mask mode holds through the frames' draw updates.
        for (int i = 0; i < 3; ++i) fx.Frame();
        EXPECT_EQ(side == 0 ? 1 : side == 1 ? 2 : 0, tea->GetModel()->maskMode) << "side " << side;
    }
    auto* ninja = fx.MakeAs<DancerAppearNinjaEffect>(7);
    ASSERT_NE(nullptr, ninja);
    EXPECT_EQ(1, ninja->GetModel()->stencilMode);
}

TEST(ProjectileClasses, SummonKeysAndTheirEnds) {
    // Keys "0" and "1" lead to the same summon class. Key "10" begins with "1", so matching on the
    // first character alone would wrongly make it a summon; the checks below expect a plain 3D
    // effect.
    Pfx fx(KeySet({{"0", 1}, {"1", 1}, {"10", 1}, {"9", 1}}), kNecro);
    EXPECT_NE(nullptr, fx.MakeAs<NecroSummon1Effect>(0));
    EXPECT_NE(nullptr, fx.MakeAs<NecroSummon1Effect>(1));
    IEffect* plain = fx.Make(fx.Event(10));
    EXPECT_EQ(nullptr, dynamic_cast<FlyEffectImpBase*>(plain)) << "key \"10\" is no summon";
    EXPECT_NE(nullptr, dynamic_cast<Effect3DTask*>(plain));
    EXPECT_TRUE(IsNecroSummonActionTableSorted());

    auto* super = fx.MakeAs<NecroSuperSummonEffect>(9);
    ASSERT_NE(nullptr, super);
    fx.Frames(2);
    ASSERT_FALSE(Pfx::Ended(super));
    super->ChangeAction(ActionKey{"HitOver"});
    fx.Frame();
    EXPECT_TRUE(Pfx::Ended(super)) << "ends in the frame after entering \"HitOver\"";

    EffectEvent fall = fx.Event(0);
    // The floor lies at height 0, so a single step of -1 from 0.5 already crosses it. Three frames
    // leave room for the step in which the effect starts.
    fall.position[1] = 0.5f;
    fall.velocity[1] = -1.0f;
    auto* falling = fx.MakeAs<NecroSummon1Effect>(fall);
    ASSERT_NE(nullptr, falling);
    fx.Frames(3);
    EXPECT_TRUE(Pfx::Ended(falling)) << "the floor ends a summon";
}

TEST(ProjectileClasses, CaltropBouncesOrLiesStill) {
    // The two cases sit on either side of the bounce limit. A fall at exactly -1.0 stops dead and
    // loses its gravity, while -1.2 comes back up at half speed, 0.6, and keeps its gravity of
    // 0.5.
    struct Case {
        float vy;
        bool still;
        float after;
    } cases[] = {{-1.0f, true, 0.0f}, {-1.2f, false, 0.6f}};
    for (const Case& c : cases) {
        Pfx fx(KeySet({{"0", 1}}), kNinja);
        auto* caltrop = fx.MakeAs<NinjaMakibishi>(0);
        ASSERT_NE(nullptr, caltrop);
        caltrop->velocity[0] = 2.0f;
        caltrop->velocity[1] = c.vy;
        // The landing hook is called directly instead of through a frame, so neither gravity nor
        // movement alters the velocities set just above.
        caltrop->OnFloor();
        EXPECT_FLOAT_EQ(c.after, caltrop->velocity[1]) << c.vy;
        EXPECT_EQ(c.still ? 0.0f : 0.5f, caltrop->gravity) << c.vy;
        if (c.still) {
            EXPECT_EQ(0.0f, caltrop->velocity[0]);
        } else {
            // The horizontal speed after a bounce is only known as a range: 2.0 divided by
            // something between 2 and 2.9, that is from about 0.69 to 1.0. The 1e-5 allows for
            // rounding at the lower end.
            EXPECT_GE(caltrop->velocity[0], 2.0f / 2.9f - 1e-5f);
            EXPECT_LE(caltrop->velocity[0], 1.0f);
        }
        EXPECT_EQ(1, caltrop->stoodUp);
        EXPECT_EQ(ActionKey{"Stand1"}, caltrop->actionKey);
    }
}

TEST(ProjectileClasses, KunaiVariantsAndTheStickingOne) {
    Pfx fx(KeySet({{"3", 1}}), kNinja);
    // The counter is read before the kunai is made, because the variant is drawn during creation.
    // An additional draw there would shift every later random result of a seeded run.
    const uint32_t before = GetRandomDrawCounter();
    auto* kunai = fx.MakeAs<NinjaKunaiShoot>(3);
    ASSERT_NE(nullptr, kunai);
    EXPECT_EQ(before + 1, GetRandomDrawCounter()) << "the variant is one counted draw";
    EXPECT_GE(kunai->variant, 0);
    EXPECT_LT(kunai->variant, 5);
    // The kit cube has one part: a variant other than 0 shows nothing.
    EXPECT_EQ(kunai->variant == 0 ? 1 : 0, kunai->GetModel()->Part(0)->display);

    // Overwriting the drawn variant forces the sticking case whatever the random draw gave. The
    // fade-out is first set to 6 so that the landing's change to 10 can be seen.
    kunai->variant = 4;
    kunai->SetFadeOut(6);
    kunai->position[0] = 3.0f;
    kunai->position[1] = 1.0f;
    kunai->velocity[0] = 1.0f;
    kunai->velocity[1] = -2.0f;
    kunai->OnFloor();
    EXPECT_EQ(0, kunai->GetLength());
    EXPECT_EQ(10, kunai->GetFadeOut());
    // From height 1 at -2 a frame the floor is half a frame away, so x becomes 3 + 1 * 0.5 = 3.5.
    // The kunai is placed at the crossing point, not at the end of a whole step.
    EXPECT_FLOAT_EQ(3.5f, kunai->GetPosition()[0]) << "where its flight line meets the floor";
    EXPECT_EQ(1, kunai->landed);
    EXPECT_TRUE(kunai->actionFlag.Test(ActionBit::Unhittable10));
}

TEST(ProjectileClasses, StarWithoutOpponentFliesStraightUp) {
    Pfx fx(KeySet({{"2", 0}}), kNinja);
    auto* star = fx.MakeAs<NinjaSyuriken>(2);
    ASSERT_NE(nullptr, star);
    // The star takes its flight speed from the WalkForward parameter, so this has to be set before
    // the first step launches it.
    star->SetParamF(CharaParam::WalkForward, 1.5f);
    RunTo(fx, star, 1);
    EXPECT_FLOAT_EQ(0.0f, star->velocity[0]);
    EXPECT_FLOAT_EQ(1.5f, star->velocity[1]);
    // This is -pi/6, a turn of 30 degrees in the one step run so far.
    EXPECT_NEAR(-0.5235988f, star->rotation[2], 1e-6f) << "it spins while it flies";

    // An aim point on the star itself flies as without an opponent.
    Owner thrower, target;
    // The star finds its target through the first link of its owner, which is why the event below
    // needs the thrower as owner.
    thrower.links[0] = &target;
    EffectEvent e = fx.Event(2);
    e.owner = &thrower;
    auto* aimed = fx.MakeAs<NinjaSyuriken>(e);
    ASSERT_NE(nullptr, aimed);
    aimed->SetParamF(CharaParam::WalkForward, 2.0f);
    // With the countdown at 1, a direct call of OnStandAction performs the launch step. It is set
    // to 1 again before the second call further down, so that the star aims afresh.
    aimed->firstFrameCountdown = 1;
    aimed->landed = 1;
    float offset[3] = {0, 0, 0};
    target.GetOffsetVector(offset);
    // The seed is set twice so that the test can look at the next draw and then let the star make
    // the same one. The target is placed lower by the lift that draw produces, which puts the aim
    // point exactly on the star and makes the direction's length zero.
    RandomSeed(77);
    const uint32_t r = RandomUInt32();
    RandomSeed(77);
    target.position[0] = aimed->position[0] - offset[0];
    target.position[1] = aimed->position[1] - offset[1] - (2.0f - float(r % 40) / 10.0f);
    aimed->OnStandAction();
    EXPECT_FLOAT_EQ(0.0f, aimed->velocity[0]);
    EXPECT_FLOAT_EQ(2.0f, aimed->velocity[1]) << "no division by a zero length";
    // Level with its aim point the vertical part varies from -1.9 to +2.0.
    target.position[1] = aimed->position[1] - offset[1];
    target.position[0] = aimed->position[0] + 10.0f - offset[0];
    aimed->firstFrameCountdown = 1;
    RandomSeed(77);
    aimed->OnStandAction();
    // The aim vector is (10, lift), scaled to the speed 2. With a lift of 2 the vertical speed
    // would be 2 * 2 / sqrt(104), about 0.39.
    const float lift = 2.0f - float(r % 40) / 10.0f;
    EXPECT_NEAR(2.0f * lift / std::sqrt(100.0f + lift * lift), aimed->velocity[1], 1e-5f);
}

TEST(ProjectileClasses, SwordWaveSlowsAndSquashes) {
    Pfx fx(KeySet({{"10", 0}}), kYusya);
    EffectEvent e = fx.Event(10);
    // The speed is chosen to divide evenly: 3.8 spread over the length of 19 frames is 0.2 a
    // frame. The slowing starts after the fade-in of 10 and has used up the speed when the
    // fade-out starts at 10 + 19 = 29.
    e.velocity[0] = 3.8f;
    auto* wave = fx.MakeAs<YusyaSp1FlyEffect2D>(e);
    ASSERT_NE(nullptr, wave);
    EXPECT_EQ(10, wave->GetFadeIn());
    EXPECT_EQ(19, wave->GetLength());
    EXPECT_EQ(10, wave->GetFadeOut());
    ASSERT_NE(nullptr, wave->AttackSphere());
    EXPECT_FLOAT_EQ(2.0f, wave->AttackSphere()->Radius);
    std::vector<float> speeds;
    while (Pfx::Live(wave) && wave->GetElapsed() < 40) {
        // The age is read before the frame, so t names the step that the frame carries out and the
        // checks below refer to that step. Frames that do not age the wave are skipped, which
        // keeps the index into speeds equal to the step number.
        const int32_t t = wave->GetElapsed();
        fx.Frame();
        if (!Pfx::Live(wave)) break;
        if (wave->GetElapsed() == t) continue;
        speeds.push_back(wave->velocity[0]);
        float sx, sy, sz;
        wave->GetScale(&sx, &sy, &sz);
        if (t == 23) {
            EXPECT_FLOAT_EQ(1.0f, sx);
            EXPECT_FLOAT_EQ(1.0f, wave->GetAlpha0());
        }
        if (t == 24) {
            EXPECT_FLOAT_EQ(1.0f, sx) << "the squash starts at frame 24";
            EXPECT_FLOAT_EQ(1.0f, sy);
        }
        // Step 39 is the last of fade-in, length and fade-out, 10 + 19 + 10. By then the height
        // and the alpha have both reached 0, while the width has only shrunk to 0.8 and the depth
        // is untouched.
        if (t == 39) {
            EXPECT_NEAR(0.8f, sx, 1e-6f);
            EXPECT_NEAR(0.0f, sy, 1e-6f);
            EXPECT_FLOAT_EQ(1.0f, sz);
            EXPECT_NEAR(0.0f, wave->GetAlpha0(), 1e-6f);
        }
    }
    // Stops the test before the fixed indices below, the highest of which is 29, could read past
    // the end if the wave ended early.
    ASSERT_GE(speeds.size(), 30u);
    // Steady from frame 10: 0.2 less a frame; still once the fade-out starts.
    EXPECT_NEAR(3.8f - 0.2f, speeds[10], 1e-5f);
    EXPECT_NEAR(3.8f - 0.4f, speeds[11], 1e-5f);
    EXPECT_EQ(0.0f, speeds[29]);
}

TEST(ProjectileClasses, CaptainReachCondition) {
    Pfx fx(KeySet({{"11", 1}}), 7);
    auto* shadow = fx.MakeAs<CaptainStraightShadowEffect>(11);
    ASSERT_NE(nullptr, shadow);
    EXPECT_TRUE(shadow->CheckReach(0, 0.0f)) << "count 0 is not below the limit -1";
    // The condition counts its own calls, so a second shadow is made to start from a fresh count.
    auto* limited = fx.MakeAs<CaptainStraightShadowEffect>(11);
    ASSERT_NE(nullptr, limited);
    // Without a player manager nobody is within reach.
    EXPECT_FALSE(limited->CheckReach(1, 30.0f));
    // With the call above, these 29 make 30 false answers, for counts 0 to 29 against a limit of
    // 30. On the next call the count is 30, no longer below the limit, and the condition holds
    // although nobody is near.
    for (int i = 1; i < 30; ++i) EXPECT_FALSE(limited->CheckReach(1, 30.0f)) << i;
    EXPECT_EQ(30, limited->checkLimit);
    EXPECT_TRUE(limited->CheckReach(1, 30.0f)) << "the 31st check holds";
    EXPECT_FALSE(limited->CheckReach(7, 0.0f)) << "another type is false at once";
    float p[4] = {12.0f, 3.0f, 0, 0};
    limited->SetParams(p, 4);
    EXPECT_FLOAT_EQ(12.0f, limited->reach);
    EXPECT_EQ(3, limited->checkLimit);
    limited->OnFloor();
    limited->OnKnockedOut();
    EXPECT_TRUE(limited->IsRunning());
}

TEST(ProjectileClasses, GunShotFlicksAndFiresItsMuzzle) {
    for (int32_t facing : {1, 0}) {
        // Entry "21" is needed besides the shot's own "5" because the muzzle takes its spectrum
        // line from it during the first step.
        Pfx fx(KeySet({{"5", 1}, {"21", 1, 20, 2}}), kGunner);
        EffectEvent e = fx.Event(5);
        e.facing = facing;
        e.position[0] = 10.0f;
        // The four extra values travel with the event: power, stun, knock speed and level. The
        // stun and level can be read on the shot at once, but the attack records receive the
        // values only after the attack has been made active, as the end of the test shows.
        e.exParam[0] = 25.0f;
        e.exParam[1] = -3.0f;  // a negative stun converts to 0, not to garbage
        e.exParam[2] = 0.5f;
        e.exParam[3] = 2.0f;
        auto* shot = fx.MakeAs<GunnerFlyEffect>(e);
        ASSERT_NE(nullptr, shot);
        EXPECT_EQ(0u, shot->hitStun);
        EXPECT_EQ(2, shot->attackLevel);
        const float v = facing ? 100.0f : -100.0f;
        std::vector<float> vx;
        while (vx.size() < 4) {
            const int32_t t = shot->GetElapsed();
            fx.Frame();
            if (shot->GetElapsed() == t) continue;
            vx.push_back(shot->velocity[0]);
            // The shot jumps ahead for one step and returns in the next. After step 2 it must
            // therefore be back at x = 10, even though it moved at a speed of 100 in between.
            if (t == 2) {
                EXPECT_FLOAT_EQ(10.0f, shot->GetPosition()[0]) << "back where it started";
            }
            if (t != 0) continue;
            // The muzzle: the light, the line (member 0 the spectrum class)
            // and three bursts along the shot's angle.
            EXPECT_EQ(1u, Pfx::Attached(shot->effects, 0).size()) << "the point light";
            const std::vector<IEffect*> line = Pfx::Attached(shot->effects, 21);
            ASSERT_EQ(1u, line.size()) << "the spectrum line";
            ASSERT_NE(nullptr, dynamic_cast<EffectTaskGroup*>(line[0]));
            const std::vector<IEffect*> bursts = Pfx::Attached(shot->effects, 1);
            ASSERT_EQ(3u, bursts.size());
            float x0, y0, z0;
            line[0]->GetPosition(&x0, &y0, &z0);
            // The bursts are measured from the line's own position at 6, 3 and 4.5 units ahead.
            // The sign mirrors them for a shooter facing left.
            const float s = facing ? 1.0f : -1.0f;
            const float expect[3] = {x0 + 6.0f * s, x0 + 3.0f * s, x0 + 4.5f * s};
            for (int i = 0; i < 3; ++i) {
                float x, y, z;
                bursts[size_t(i)]->GetPosition(&x, &y, &z);
                EXPECT_FLOAT_EQ(expect[i], x) << "burst " << i << " facing " << facing;
            }
        }
        EXPECT_EQ((std::vector<float>{0.0f, v, 0.0f, v}), vx) << "facing " << facing;
        // Not yet armed: the records are the event's.
        EXPECT_NE(25.0f, shot->attack.power);
        shot->actionFlag.Set(ActionBit::AttackActive);
        fx.Frame();
        for (const AttackRecord* r : {&shot->attack, &shot->counterAttack}) {
            EXPECT_FLOAT_EQ(25.0f, r->power);
            EXPECT_EQ(0, r->stunFrames[1]);
            EXPECT_FLOAT_EQ(0.5f, r->knockSpeed[0]);
            EXPECT_FLOAT_EQ(0.5f, r->knockSpeed[1]);
            EXPECT_EQ(2, r->level);
        }
    }
}

TEST(ProjectileClasses, SpecialShotAccelerates) {
    for (int32_t facing : {1, 0}) {
        Pfx fx(KeySet({{"9", 1}}), kGunner);
        EffectEvent e = fx.Event(9);
        e.facing = facing;
        e.velocity[0] = 0.5f;
        // For this shot the event's second velocity value is an acceleration along the flight, not
        // a vertical speed, so the shot's own vertical velocity ends at 0. Facing 0 reverses only
        // the acceleration: 0.5, 0.45, 0.40.
        e.velocity[1] = 0.05f;
        auto* shot = fx.MakeAs<GunnerSpecialFlyEffect>(e);
        ASSERT_NE(nullptr, shot);
        std::vector<float> vx;
        while (vx.size() < 3) {
            const int32_t t = shot->GetElapsed();
            fx.Frame();
            if (shot->GetElapsed() != t) vx.push_back(shot->velocity[0]);
        }
        const float a = facing ? 0.05f : -0.05f;
        EXPECT_FLOAT_EQ(0.5f, vx[0]);
        EXPECT_FLOAT_EQ(0.5f + a, vx[1]);
        EXPECT_FLOAT_EQ(0.5f + 2 * a, vx[2]);
        EXPECT_FLOAT_EQ(0.0f, shot->velocity[1]);
    }
}

TEST(ProjectileClasses, SpectrumLineEndsWhenDrawnOut) {
    // A stop is remembered, not obeyed at once: the line first sets all its dots, 6 apart from 3
    // to 51, which makes (51 - 3) / 6 + 1 = 9. A stop at age 3 therefore waits until step 9,
    // whereas one at age 12 finds the line complete.
    struct Case {
        int32_t stopAt, endsAt;
    } cases[] = {{3, 9}, {12, 12}};  // a late stop ends at the next step
    for (const Case& c : cases) {
        Pfx fx(KeySet({{"21", 1, 100, 2}}), kGunner);
        IEffect* made = fx.Make(fx.Event(21));
        auto* group = dynamic_cast<EffectTaskBase*>(made);
        ASSERT_NE(nullptr, group);
        GunnerSpectrumFly3D* line = nullptr;
        // The factory returns the group, not the line itself, so the member is looked up among the
        // running character tasks by its class.
        ForEachCharaTask([&](CharaTask& t) {
            if (!line) line = dynamic_cast<GunnerSpectrumFly3D*>(&t);
        });
        ASSERT_NE(nullptr, line);
        int32_t ended = -1;
        for (int i = 0; i < 40 && ended < 0; ++i) {
            const int32_t t = line->GetElapsed();
            // The age can stay the same over several frames; the flag keeps the stop from being
            // requested again meanwhile.
            if (t == c.stopAt && !line->stopRequested) line->Stop();
            const int32_t spawned = line->spawned;
            fx.Frame();
            if (Pfx::Ended(line)) {
                ended = t;
                EXPECT_EQ(9, spawned) << "distances 3, 9, ... 51";
            }
        }
        EXPECT_EQ(c.endsAt, ended) << "stopped at " << c.stopAt;
    }
}

TEST(ProjectileClasses, SwordGlowFadesAndTakesTheFightersMessage) {
    Pfx fx(KeySet({{"18", 1, 200}}), kHero);
    auto* glow = fx.MakeAs<HeroStdSwordHeatEffect>(18);
    ASSERT_NE(nullptr, glow);
    EffectMessage show;
    show.type = 0;
    // Message arguments are integers, so floats are sent as their bit patterns. A plain conversion
    // would deliver different bits and the glow would read a wrong value.
    show.args[0] = std::bit_cast<int32_t>(1.0f);
    show.args[1] = std::bit_cast<int32_t>(2.0f);
    glow->SendMessage(show);
    fx.Frames(4);
    EXPECT_EQ(2, glow->mode);
    EXPECT_FLOAT_EQ(1.0f, glow->GetAlpha0());
    glow->OnCommand(0, 0.0f, 4.0f);
    std::vector<float> alphas;
    for (int i = 0; i < 6; ++i) {
        // StepEffect is called directly to get exactly one fade step for each sample. The alpha
        // follows the square of the remaining share: 0.75, 0.5 and 0.25 give 0.5625, 0.25 and
        // 0.0625.
        glow->StepEffect();
        alphas.push_back(glow->GetAlpha0());
    }
    EXPECT_EQ((std::vector<float>{1.0f, 0.5625f, 0.25f, 0.0625f, 0.0f, 0.0f}), alphas);
    EXPECT_EQ(0, glow->GetModel()->Part(0)->display) << "hidden once faded";
    // A negative length counts as 0: the next request is taken at once.
    glow->OnCommand(0, 1.0f, -5.0f);
    // A request that arrives during a running fade is dropped. Mode 1 after the second request
    // shows that the fade of length -5 was already over and the new one had started; mode 2, seen
    // earlier, is the settled state.
    glow->StepEffect();
    glow->OnCommand(0, 0.0f, 2.0f);
    glow->StepEffect();
    EXPECT_EQ(1, glow->mode) << "not lost behind the negative length";
}

TEST(ProjectileClasses, CartridgeBouncesAndSmokeTakesItsLists) {
    Pfx fx(KeySet({{"5", 1}, {"8", 1}}), kHero);
    auto* cart = fx.MakeAs<HeroThrowCartridgeEffect>(5);
    ASSERT_NE(nullptr, cart);
    cart->position[1] = 1.0f;
    // One step would carry the cartridge from 1 to -2. It is put back on the floor at 0 instead
    // and leaves it with half its speed reversed, 1.5.
    cart->velocity[1] = -3.0f;
    cart->StepEffect();
    EXPECT_FLOAT_EQ(0.0f, cart->position[1]);
    EXPECT_FLOAT_EQ(1.5f, cart->velocity[1]);

    auto* smoke = fx.MakeAs<HeroHSPChargeSmokeEffect>(8);
    ASSERT_NE(nullptr, smoke);
    // More messages are sent than the lists hold: the eighth bone and the fourth kind are dropped,
    // and the counts stay at 7 and 3.
    for (int i = 0; i < 8; ++i) smoke->TakeMessage(0, 0.0f);
    for (int i = 0; i < 4; ++i) smoke->TakeMessage(1, 5.0f);
    EXPECT_EQ(7, smoke->boneCount);
    EXPECT_EQ(3, smoke->kindCount);
    // The ages are noted after the frame, so 1, 3 and 5 mean that smoke appears in steps 0, 2 and
    // 4, every second step from the start.
    std::vector<int32_t> spawnedAt;
    for (int i = 0; i < 10 && smoke->GetElapsed() < 6; ++i) {
        const int32_t before = smoke->spawned;
        fx.Frame();
        if (smoke->spawned != before) spawnedAt.push_back(smoke->GetElapsed());
    }
    EXPECT_EQ((std::vector<int32_t>{1, 3, 5}), spawnedAt);
}

TEST(ProjectileClasses, SkullAndHeroShotStopOneStepIntoHitOver) {
    for (int32_t chara : {kOdile, kHero}) {
        Pfx fx(KeySet({{chara == kOdile ? "4" : "11", 1}}), chara);
        auto* shot = dynamic_cast<FlyEffect3DTask*>(fx.Make(fx.Event(chara == kOdile ? 4 : 11)));
        ASSERT_NE(nullptr, shot) << chara;
        fx.Frames(2);
        shot->OnFloor();
        EXPECT_TRUE(shot->IsRunning()) << "the floor does not end it";
        // Being knocked out only switches the action to "HitOver"; the shot ends in the following
        // step. Code that reacts to the hit still finds a running effect in the current frame.
        shot->OnKnockedOut();
        EXPECT_EQ(ActionKey{"HitOver"}, shot->actionKey);
        EXPECT_TRUE(shot->IsRunning()) << "not at once";
        fx.Frame();
        EXPECT_TRUE(Pfx::Ended(shot)) << chara;
    }
}

TEST(ProjectileClasses, MendedEdgesOfTheFlights) {
    Pfx fx(KeySet({{"1", 1}, {"7", 1}}), kNinja);
    // A smoke ball without gravity never predicts its landing: no light-up.
    auto* ball = fx.MakeAs<NinjaKemuriDama>(1);
    ASSERT_NE(nullptr, ball);
    ball->gravity = 0.0f;
    ball->position[1] = 2.0f;
    ball->velocity[1] = -1.0f;
    ball->SetColor1(0.25f, 0.25f, 0.25f, 1.0f);
    fx.Frames(2);
    EXPECT_FLOAT_EQ(0.25f, ball->GetColor1()[0]);
    // With gravity it lights up over its last four frames.
    ball->gravity = 0.5f;
    // At this height and speed the ball reaches the floor within two frames, well inside the last
    // four. Calling the fly step directly checks the prediction before any movement.
    ball->position[1] = 1.0f;
    ball->velocity[1] = -0.5f;
    ball->OnFlyStep();
    EXPECT_GT(ball->GetColor1()[0], 0.25f);
    EXPECT_LE(ball->GetColor1()[0], 1.0f);

    // A thrown object standing still keeps its roll.
    auto* thrown = fx.MakeAs<NinjaFlyEffect>(7);
    ASSERT_NE(nullptr, thrown);
    // The roll is taken from the direction of flight, and a zero velocity has no direction, so the
    // earlier 0.7 has to survive.
    thrown->gravity = 0.0f;
    thrown->rotation[2] = 0.7f;
    thrown->velocity[0] = thrown->velocity[1] = 0.0f;
    thrown->OnStandAction();
    EXPECT_FLOAT_EQ(0.7f, thrown->rotation[2]);
    thrown->velocity[1] = -2.0f;
    thrown->OnStandAction();
    EXPECT_FLOAT_EQ(-m3d::kPi / 2.0f, thrown->rotation[2]) << "straight down";
}

TEST(ProjectileClasses, AnEndlessSwordWaveDoesNotSlow) {
    Pfx fx(KeySet({{"10", 1}}), kYusya);
    auto* wave = fx.MakeAs<YusyaSp1FlyEffect3D>(10);
    ASSERT_NE(nullptr, wave);
    // The slowing step is the speed divided by the length, as in 3.8 / 19 above. A length of 0 or
    // -1 has no such quotient and must give a step of 0, leaving the velocity finite.
    for (int32_t length : {-1, 0}) {
        wave->SetLength(length);
        wave->velocity[0] = 3.0f;
        wave->firstFrameCountdown = 1;
        wave->OnStandAction();
        EXPECT_EQ(0.0f, wave->decelerationStep) << "length " << length;
        EXPECT_TRUE(std::isfinite(wave->velocity[0]));
    }
}

TEST(ProjectileClasses, StunHoldsProjectilesButNotEffectsThatStepWhileStunned) {
    // Differs from Counting below only in the IgnoresStun override, so a difference in their step
    // counts can come from nothing else.
    struct SteppingWhileStunned : FlyEffect3DTask {
        using FlyEffect3DTask::FlyEffect3DTask;
        bool IgnoresStun() override { return true; }
        int32_t steps = 0;
        void OnFlyStep() override { ++steps; }
    };
    struct Counting : FlyEffect3DTask {
        using FlyEffect3DTask::FlyEffect3DTask;
        int32_t steps = 0;
        void OnFlyStep() override { ++steps; }
    };
    // The set is empty because both effects are constructed directly and not by the factory; Pfx
    // supplies just the manager.
    Pfx fx(KeySet({}), kNecro);
    SteppingWhileStunned mine(fx.manager, nullptr, 100);
    Counting shot(fx.manager, nullptr, 100);
    for (FlyEffect3DTask* t : {static_cast<FlyEffect3DTask*>(&mine), static_cast<FlyEffect3DTask*>(&shot)}) {
        t->InitFromInstance(nullptr);
        t->SetStun(5);
        t->Step();
    }
    EXPECT_EQ(1, mine.steps) << "steps while stunned";
    EXPECT_EQ(0, shot.steps) << "a projectile follows its stun countdown";
    shot.SetStun(0);
    shot.Step();
    EXPECT_EQ(1, shot.steps);
}

TEST(ProjectileClasses, SpritesStartWithIdleSpheresAtTheActor) {
    Pfx fx(KeySet({{"8", 0}}), kNinja);
    EffectEvent e = fx.Event(8);
    e.position[0] = 5.0f;
    e.position[1] = 3.0f;
    auto* blade = fx.MakeAs<NinjaKamaitachi>(e);
    ASSERT_NE(nullptr, blade);
    for (CDummyCollision* s : {blade->AttackSphere(), blade->BodySphere()}) {
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(0.0f, s->Radius) << "idle until its script sizes it";
        EXPECT_EQ(0.0f, s->sizes.x) << "no offset of its own";
        EXPECT_EQ(0.0f, s->sizes.y);
        EXPECT_EQ(5.0f, s->position.x);
        EXPECT_EQ(3.0f, s->position.y);
    }
    // The script commands: nonzero addresses the attack sphere.
    blade->DummyCollisionSetSize(1, 0, 1.5f);
    blade->DummyCollisionAddSize(1, 0, 0.5f);
    // The offsets go to the body sphere, since the first argument is 0. Setting (1, 2) and adding
    // (1, 0) gives (2, 2), while the sizes given to the attack sphere must leave the body radius
    // at 0.
    blade->DummyCollisionSetOffset(0, 0, 1.0f, 2.0f, 0.0f);
    blade->DummyCollisionAddOffset(0, 0, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(2.0f, blade->AttackSphere()->Radius);
    EXPECT_FLOAT_EQ(0.0f, blade->BodySphere()->Radius);
    EXPECT_FLOAT_EQ(2.0f, blade->BodySphere()->sizes.x);
    EXPECT_FLOAT_EQ(2.0f, blade->BodySphere()->sizes.y);
    EXPECT_EQ(blade->AttackSphere(), blade->GetAttackCollision());
    EXPECT_EQ(blade->BodySphere(), blade->GetBodyCollision());
}

TEST(ProjectileClasses, ModelSpheresComeFromTheSetFiles) {
    // The kit's projectile entry written to the set files and read back.
    EffectSetBuilder b;
    // The radii 1.5 and 2.5 differ so that swapped spheres would show: after reading back, list 0
    // holds the attack sphere and list 1 the body sphere.
    b.AddProjectile3D("0", 30, 1.0f, 1.5f, 2.5f);
    kit::EffectSetFiles files;
    std::string error;
    ASSERT_TRUE(kit::WriteEffectSet(b, &files, &error)) << error;
    EffectSetFile::Images in;
    // The image only points into the buffers of files, so files has to stay alive and unchanged
    // until the read is done.
    in.base = files.base.data();
    in.baseSize = files.base.size();
    std::shared_ptr<EffectSetDesc> read = EffectSetFile::Read(in, nullptr, &error);
    ASSERT_NE(nullptr, read) << error;
    const EffectModelDef& d = read->entries[0].models[0];
    ASSERT_EQ(1u, d.spheres[0].size());
    ASSERT_EQ(1u, d.spheres[1].size());
    EXPECT_FLOAT_EQ(1.5f, d.spheres[0][0][0].radius);
    EXPECT_FLOAT_EQ(2.5f, d.spheres[1][0][0].radius);

    Pfx fx(read, kNecro);
    auto* summon = fx.MakeAs<NecroSummon1Effect>(0);
    ASSERT_NE(nullptr, summon);
    // No frame runs between the move and the check: the attack sphere's bone position must already
    // give the new x of 4.
    summon->SetPosition(4.0f, 6.0f, 0.0f);
    const CCollision* attack = summon->GetAttackCollision();
    ASSERT_NE(nullptr, attack);
    EXPECT_EQ(1u, attack->GetBoneCount());
    EXPECT_FLOAT_EQ(1.5f, attack->GetRadius(0, attack->GetFrame()));
    EXPECT_FLOAT_EQ(4.0f, attack->GetBonePosition(0).x);
    EXPECT_FLOAT_EQ(2.5f, summon->GetBodyCollision()->GetRadius(0, 0.0f));
}

TEST(ProjectileClasses, TheParticlePackHasEveryProjectileKind) {
    namespace sp = kit::sample_particles;
    const kit::Bytes pack = kit::SampleParticlePack();
    auto& res = particle::CParticleResourceManager::Instance();
    ASSERT_EQ(particle::TableError::kOk, res.BuildFrom(pack.data(), pack.size(), nullptr));
    ASSERT_EQ(577u, res.Table().Count()) << "kinds 0-576";
    const particle::ParticleGroupData* spark = res.Table().Record(sp::kPlainSpark);
    ASSERT_NE(nullptr, spark);
    // Each of these kinds is compared with the plain spark, so a record that merely repeated the
    // spark's look would fail even though it exists.
    for (int32_t n : {sp::kSmokeBall, sp::kMuzzleSmoke, sp::kSpectrumDot, sp::kMuzzleFlash, sp::kShotTrail,
                      sp::kHeroSmoke[0], sp::kHeroSmoke[1]}) {
        const particle::ParticleGroupData* r = res.Table().Record(n);
        ASSERT_NE(nullptr, r) << n;
        EXPECT_NE(spark->look, r->look) << n << " has a look of its own";
    }
    for (int32_t n : sp::kFighterKinds) EXPECT_NE(nullptr, res.Table().Record(n)) << n;
    // The kinds count from 0, so 577 is the first number past the end and must give null instead
    // of a neighbouring record.
    EXPECT_EQ(nullptr, res.Table().Record(577));
}
