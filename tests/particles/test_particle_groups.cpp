// Groups, particles and motions over frames: timings, children, the motion
// kinds, the clip box, ordered emission, the looks' keys, and the draw
// counter that every spawn advances.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/particle/ParticleGroup.h"
#include "effects/particle/ParticleMove.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextRandom.h"
#include "tests/particles/ParticleTestSupport.h"

namespace {

using particle::CParticleGroup;

constexpr float kPi = 3.14159265f;

// One group of record 0 of the loaded table, run by hand.
struct GroupRun {
    m3d::Mat4 matrix;
    float colour[3][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    particle::UpdateContext ctx;
    CParticleGroup* group = nullptr;

    // The seed is fixed before anything is built, so random draws repeat from run to run. The
    // delay goes in before Setup, where the children are made: the timing table expects it inside
    // their delays, as in 2 + 5 = 7.
    explicit GroupRun(uint32_t delay = 0, int32_t record = 0) {
        RandomSeed(99);
        // The context holds pointers to this object's own matrix and colours. A test can therefore
        // move the emission point after construction, and a GroupRun must stay where it was built,
        // since a copy's context would still point into the first one.
        ctx.matrix = &matrix;
        ctx.colour = colour;
        group = CParticleGroup::Create(ptest::Table().Record(record));
        group->SetDelay(delay);
        particle::GroupBudget budget;
        group->Setup(ptest::Table().Record(record), nullptr, nullptr, &budget);
    }
    ~GroupRun() { CParticleGroup::Destroy(group); }
    int Update() { return group->Update(ctx); }
};

TEST(ParticleGroups, CountThreeLifeTenRunsTenFrames) {
    ptest::Pack p;
    p.motion.flags = 0x2;
    p.motion.velocityMax[0] = p.motion.velocityMin[0] = 1.0f;
    p.Add(ptest::Group(3, 10));
    ASSERT_EQ(particle::TableError::kOk, ptest::Load(p.Build()));
    GroupRun run;
    // Set after Setup, yet in time: the matrix is read through the context on the first update.
    run.matrix.m[3][0] = 5.0f;
    ASSERT_EQ(3u, run.group->ParticleCount());
    // Ten updates draw and return nonzero. The first one draws x = 5 and not 6, so the velocity of
    // 1 is not yet applied on the frame a particle appears.
    for (int frame = 1; frame <= 10; ++frame) {
        EXPECT_NE(0, run.Update()) << "update " << frame;
        EXPECT_EQ(3u, run.group->ActiveCount()) << "drawn on update " << frame;
        if (frame == 1) {
            EXPECT_FLOAT_EQ(5.0f, run.group->Particle(0).move.P.x) << "first drawn at the emission point";
        }
    }
    EXPECT_EQ(0, run.Update()) << "the 11th update";
    EXPECT_EQ(0u, run.group->ActiveCount());
    EXPECT_EQ(10u, run.group->Duration());
}

// One row per timing rule. The spawn delay goes to the root before Setup, and the expected lists
// are in the order in which the group stores its particles and children.
TEST(ParticleGroups, TimingAndChildrenTable) {
    struct Case {
        const char* name;
        kit::ParticleGroup root;
        uint32_t spawnDelay;
        std::vector<uint32_t> particleDelays;
        uint32_t intervals, deaths;
        std::vector<uint32_t> childDelays;
    };
    // Particle i starts at i * 5, so four of them give 0, 5, 10 and 15.
    kit::ParticleGroup seq = ptest::Group(4, 10, 0x8 | 0x20 | 0x40);
    seq.delayMax = seq.delayMin = 5;
    // Multiples of 5 below the life of 20 count: 5, 10 and 15. The one at 20 itself is left out,
    // so there are three intervals and not 20 / 5 = 4. The spawn delay of 2 shifts the children to
    // 7, 12 and 17.
    kit::ParticleGroup interval = ptest::Group(1, 20, 0x8 | 0x100);
    interval.intervalPeriod = 5, interval.interval = 1;
    // The child's delay is the spawn delay of 3 plus the death delay of 4. The particle's own
    // delay of 7 is not added, which would give 14.
    kit::ParticleGroup lifeZeroDeath = ptest::Group(1, 0, 0x200 | 0x1000);
    lifeZeroDeath.delayMax = lifeZeroDeath.delayMin = 7;
    lifeZeroDeath.deathDelay = 4, lifeZeroDeath.death = 1;
    // The life of 0 is shorter than the delay of 5. In 32-bit unsigned arithmetic 0 - 5 wraps to
    // 4294967291, and with a period of 1 that would ask for billions of children. The expected
    // count is 0.
    kit::ParticleGroup wrapping = ptest::Group(2, 0, 0x100);
    wrapping.delayMax = wrapping.delayMin = 5;
    wrapping.intervalPeriod = 1, wrapping.interval = 1;
    // A period of 0 cannot divide the life, so it has to mean no intervals at all.
    kit::ParticleGroup periodZero = interval;
    periodZero.intervalPeriod = 0;
    // Both particles get children of their own at 4 and 8. The one at 12 falls on the end of the
    // life and is dropped. That makes 2 * 2 = 4, listed particle by particle.
    kit::ParticleGroup perParticle = ptest::Group(2, 12, 0x8 | 0x100 | 0x800);
    perParticle.intervalPeriod = 4, perParticle.interval = 1;
    const Case cases[] = {
        {"sequential gap 5", seq, 0, {0, 5, 10, 15}, 0, 0, {}},
        {"interval per group, period 5", interval, 2, {0}, 3, 0, {7, 12, 17}},
        {"death child of a life-0 particle", lifeZeroDeath, 3, {7}, 0, 1, {3 + 4}},
        {"lives 0 past the delay: no intervals", wrapping, 0, {5, 5}, 0, 0, {}},
        {"period 0: no intervals", periodZero, 0, {0}, 0, 0, {}},
        {"interval per particle, 12 / 4 exact", perParticle, 0, {0, 0}, 4, 0, {4, 8, 4, 8}},
    };
    for (const Case& c : cases) {
        ptest::Pack p;
        p.Add(c.root);
        // Record 1, the one that the interval and death fields of 1 refer to. It has to be added
        // second.
        p.Add(ptest::Group(1, 5));
        ASSERT_EQ(particle::TableError::kOk, ptest::Load(p.Build())) << c.name;
        GroupRun run(c.spawnDelay);
        // The sizes are asserted, not just expected, because the loops after them index the group
        // by the length of the expected list.
        ASSERT_EQ(c.particleDelays.size(), run.group->ParticleCount()) << c.name;
        for (size_t i = 0; i < c.particleDelays.size(); ++i)
            EXPECT_EQ(c.particleDelays[i], run.group->Particle(uint32_t(i)).delay) << c.name << " particle " << i;
        EXPECT_EQ(c.intervals, run.group->IntervalCount()) << c.name;
        EXPECT_EQ(c.deaths, run.group->DeathCount()) << c.name;
        ASSERT_EQ(c.childDelays.size(), run.group->ChildCount()) << c.name;
        for (size_t i = 0; i < c.childDelays.size(); ++i)
            EXPECT_EQ(c.childDelays[i], run.group->Child(i)->Delay()) << c.name << " child " << i;
    }
}

TEST(ParticleGroups, LoopsMakeNoNewChildren) {
    ptest::Pack p;
    kit::ParticleGroup g = ptest::Group(3, 4, 0x8 | 0x10 | 0x200 | 0x1000);
    g.death = 1;
    p.Add(g);
    p.Add(ptest::Group(1, 2));
    ASSERT_EQ(particle::TableError::kOk, ptest::Load(p.Build()));
    GroupRun run;
    // One death child for each of the three particles, present before the first update.
    ASSERT_EQ(3u, run.group->ChildCount());
    // With a life of 4, 50 updates pass through about twelve lives. A loop that made its children
    // anew would show far more than three at the end.
    for (int i = 0; i < 50; ++i) EXPECT_NE(0, run.Update()) << "a loop runs for ever";
    EXPECT_EQ(3u, run.group->ChildCount());
}

// A record whose children multiply stays inside the work's budget.
TEST(ParticleGroups, ChildTreesAreBounded) {
    ptest::Pack p;
    // With a child for each particle, the root's 1024 would ask for 1024 groups, and their
    // particles for 1024 * 1024 = 1048576 more. Setup has to stop at the budget instead.
    kit::ParticleGroup g = ptest::Group(1024, 4, 0x80 | 0x400);
    g.birth = 1;
    p.Add(g);
    kit::ParticleGroup c = ptest::Group(1024, 4, 0x80 | 0x400);
    c.birth = 2;
    p.Add(c);
    p.Add(ptest::Group(1024, 4));
    ASSERT_EQ(particle::TableError::kOk, ptest::Load(p.Build()));
    GroupRun run;
    uint32_t groups = 0, particles = 0;
    run.group->ForEach([&](CParticleGroup& x) {
        ++groups;
        particles += x.ParticleCount();
    });
    // The extra one is the root, which GroupRun creates before the budget exists. Its particles
    // are part of the sum below, so the particle limit has no such allowance.
    EXPECT_LE(groups, particle::GroupBudget::kMaxGroups + 1);
    EXPECT_LE(particles, particle::GroupBudget::kMaxParticles);
}

// ---------------------------------------------------------------------------
// Motions
// ---------------------------------------------------------------------------

TEST(ParticleMotions, StayOrbitWrapBounce) {
    particle::ParticleMotionData still;
    particle::ParticleShapeData point;
    m3d::Mat4 at = m3d::Translation(1, 2, 3);
    particle::CParticleMove m;
    // The order is Create, Init, then Step. The same object is used for the motions that follow,
    // so Create must leave nothing behind from the one before.
    m.Create(&still, &point, 30, 0, 0);
    m.Init(at);
    for (int i = 0; i < 30; ++i) m.Step(at);
    EXPECT_FLOAT_EQ(1.0f, m.P.x);
    EXPECT_FLOAT_EQ(2.0f, m.P.y) << "no moving flag: stays at the emission point";
    EXPECT_FLOAT_EQ(3.0f, m.P.z);

    particle::ParticleMotionData orbit;
    orbit.flags = particle::kMoveOrbit | particle::kMoveOrbitAngles;
    orbit.radiusStart = orbit.radiusEnd = {2, 0, 0};
    orbit.orbitSpeedStart = orbit.orbitSpeedEnd = {0.1f, 0, 0};
    m.Create(&orbit, &point, 100, 0, 0);
    ASSERT_EQ(particle::CParticleMove::Kind::kOrbit, m.GetKind());
    m.Init(at);
    float minY = 1e9f, maxY = -1e9f;
    // 70 steps of 0.1 radians make 7.0, just over a full turn of 6.28. The height therefore spans
    // the whole diameter, 2 * 2 = 4.
    for (int i = 0; i < 70; ++i) {
        m.Step(at);
        EXPECT_NEAR(2.0f, m3d::Length(m.P - m.C), 1e-4f) << "on its circle, frame " << i;
        minY = std::fmin(minY, m.P.y), maxY = std::fmax(maxY, m.P.y);
    }
    EXPECT_NEAR(1.0f, m.C.x, 1e-6f) << "the centre stays";
    EXPECT_NEAR(4.0f, maxY - minY, 0.05f) << "it went round";

    particle::ParticleShapeData box;
    box.boxMin = {-1, -1, -1};
    box.boxMax = {1, 1, 1};
    particle::ParticleMotionData up;
    up.flags = particle::kMoveMoving;
    up.velocityMax = up.velocityMin = {0, 0.4f, 0};
    // Create picks the kind from the shape's flags too: a moving motion with clip flags becomes
    // kClip. The flags must be set before the call.
    box.flags = particle::kClipYAbove | particle::kClipWrap;
    m.Create(&up, &box, 100, 0, 0);
    ASSERT_EQ(particle::CParticleMove::Kind::kClip, m.GetKind());
    m.Init(at);
    // The box is relative to the placement, so its top is at 2 + 1 = 3. From y = 2 the steps reach
    // 2.4 and 2.8, still inside; the third would be 3.2 and crosses.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(0, m.Step(at));
    EXPECT_NEAR(2.8f, m.P.y, 1e-5f);
    m.Step(at);
    // The particle lands exactly on the lower face at 1. The overshoot of 0.2 is not carried over.
    EXPECT_FLOAT_EQ(-1.0f + 2.0f, m.P.y) << "wrapped to min.y + T.y on the frame it crossed";

    box.flags = particle::kClipYAbove | particle::kClipBounce;
    box.bounce = 0.5f;
    m.Create(&up, &box, 100, 0, 0);
    m.Init(at);
    // The third step crosses the top, and the speed becomes 0.4 * -0.5 = -0.2. A second reversal
    // on the next step would give 0.1.
    for (int i = 0; i < 3; ++i) m.Step(at);
    EXPECT_FLOAT_EQ(-0.2f, m.V.y) << "halved and reversed";
    m.Step(at);
    EXPECT_FLOAT_EQ(-0.2f, m.V.y) << "once";

    box.flags = particle::kClipFloor | particle::kClipKill;
    particle::ParticleMotionData down = up;
    down.velocityMax = down.velocityMin = {0, -1.5f, 0};
    m.Create(&down, &box, 100, 0, 0);
    m.Init(at);
    // The height goes from 2 to 0.5 and then to -1. At 0.5 the particle is already under the box's
    // lower face at 1 and still lives, so the floor is not that face. The return value of -1
    // reports the kill.
    EXPECT_EQ(0, m.Step(at));
    EXPECT_EQ(-1, m.Step(at)) << "below the floor";
}

TEST(ParticleMotions, OrderedCircleAndZeroVectors) {
    particle::ParticleShapeData circle;
    circle.flags = particle::kShapeRound | particle::kShapeCircle | particle::kShapeOrdered | particle::kShapeRim |
                   particle::kShapePlaneXY;
    circle.radius = 1.0f;
    for (int k = 0; k < 4; ++k) {
        // In ordered mode the fraction sets the angle instead of a random draw: 1 / 4 is a quarter
        // turn, which puts slot 1 at (0, 1).
        const m3d::Vec3 p = particle::GeneratePosition(circle, static_cast<float>(k) / 4.0f);
        const float a = static_cast<float>(k) * kPi / 2.0f;
        EXPECT_NEAR(std::cos(a), p.x, 1e-5f) << "slot " << k;
        EXPECT_NEAR(std::sin(a), p.y, 1e-5f) << "slot " << k;
    }
    // A radial part from a point emitter (emission = origin) stays zero.
    particle::ParticleMotionData radial;
    radial.flags = particle::kMoveMoving | particle::kMoveDirected | particle::kMoveRadial;
    radial.dirSpeed = {3.0f, 3.0f};
    // Position and emission point are equal, so the radial direction has no length. Normalising it
    // would divide by zero; the result must be a plain zero in spite of the speed of 3.
    const m3d::Vec3 v = particle::GenerateVelocity(radial, {1, 1, 1}, {1, 1, 1}, 0.1f, 0);
    EXPECT_EQ(0.0f, v.x);
    EXPECT_EQ(0.0f, v.y);
    EXPECT_EQ(0.0f, v.z);
    // Life 0: inverse life 0, and an orbit over a zero-scale placement turns by 0.
    particle::ParticleMotionData orbit;
    orbit.flags = particle::kMoveOrbit | particle::kMoveOrbitAngles;
    orbit.radiusStart = orbit.radiusEnd = {1, 1, 1};
    particle::ParticleShapeData point;
    particle::CParticleMove m;
    m.Create(&orbit, &point, 0, 0, 0);
    EXPECT_EQ(0.0f, m.inverseLife);
    // Zero scale leaves the placement's axes without length, where a normalisation could turn into
    // 0 / 0. One NaN here would spread to the position, hence the checks on both.
    m3d::Mat4 flat = m3d::Scaling(0, 0, 0);
    m.Init(flat);
    EXPECT_FALSE(std::isnan(m.G.x) || std::isnan(m.G.y) || std::isnan(m.G.z));
    EXPECT_FALSE(std::isnan(m.P.x));
}

// The directed part is reversed exactly when the sixth draw is 0 mod 3
// (three for the velocity, two for the angles, one for the reversal).
TEST(ParticleMotions, OneInThreeReversal) {
    particle::ParticleMotionData m;
    m.flags = particle::kMoveMoving | particle::kMoveDirected | particle::kMoveReverse;
    m.dirSpeed = {1.0f, 1.0f};  // polar 0: straight up
    int reversed = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        RandomSeed(seed);
        // Skips five draws to read the sixth, then seeds again so that GenerateVelocity meets the
        // same sequence. An added or removed draw in that function shifts the reversal and breaks
        // this test.
        for (int i = 0; i < 5; ++i) RandomUInt32();
        const uint32_t r = RandomUInt32();
        RandomSeed(seed);
        const m3d::Vec3 v = particle::GenerateVelocity(m, {0, 0, 0}, {0, 0, 0}, 0, 0);
        EXPECT_FLOAT_EQ(r % 3 == 0 ? -1.0f : 1.0f, v.y) << "seed " << seed << " draw " << r;
        reversed += r % 3 == 0;
    }
    // Makes sure that the seeds reached the reversed case at least once.
    EXPECT_GT(reversed, 0);
}

// ---------------------------------------------------------------------------
// Looks
// ---------------------------------------------------------------------------

TEST(ParticleLooks, MiddleColourFactorClampAndSizeRestart) {
    const float two[4] = {2, 2, 2, 2};
    // 0x80 doubled is 256, which must clamp to 0xFF and not wrap to 0.
    EXPECT_EQ(0xFFFFFFFFu, particle::ScaleColour(0x80808080u, two));
    // The factors are in the order red, green, blue, alpha, while the packed colour has alpha on
    // top. Red 0x80 becomes 0x40, and green and alpha stay.
    const float half[4] = {0.5f, 1.0f, 0.0f, 1.0f};
    EXPECT_EQ(0xFF408000u, particle::ScaleColour(0xFF8080FFu, half)) << "red halved, blue gone";

    ptest::Pack p;
    p.look.flags = 0x800 | 0x20000000;
    // The middle key at 0.5 of a period of 10 falls on frame 5. There the animation moves to its
    // second half, from middle to end colour, with t back at 0.
    p.look.colourPeriodMax = p.look.colourPeriodMin = 10;
    p.look.startColour = 0xFF000000u, p.look.midColour = 0xFF00FF00u, p.look.endColour = 0xFFFF0000u;
    p.look.midColourPos = 0.5f;
    // Sizes 1, 2 and 3 over 20 frames grow by 0.1 a frame, so frame 19 is near 2.9. Frame 20
    // repeats that value, and the next shows 1.1, one step past the start key.
    p.look.sizePeriodMax = p.look.sizePeriodMin = 20;
    p.look.startSizeMax[0] = p.look.startSizeMin[0] = 1.0f;
    p.look.endSizeMax[0] = p.look.endSizeMin[0] = 3.0f;
    p.look.midSizeMax[0] = p.look.midSizeMin[0] = 2.0f;
    p.look.midSizePos = 0.5f;
    p.Add(ptest::Group(1, 100));
    ASSERT_EQ(particle::TableError::kOk, ptest::Load(p.Build()));
    GroupRun run;
    const particle::CPointAnime& a = run.group->Particle(0).anim;
    run.Update();  // started
    for (int f = 1; f <= 5; ++f) run.Update();
    EXPECT_EQ(0xFF00FF00u, a.from) << "frame 5 shows the middle colour";
    EXPECT_EQ(0xFFFF0000u, a.to);
    EXPECT_EQ(0.0f, a.t);
    for (int f = 6; f <= 19; ++f) run.Update();
    const float last = a.size.x;
    EXPECT_GT(last, 2.5f);
    run.Update();  // frame 20: the restart keeps the last size
    EXPECT_EQ(last, a.size.x);
    run.Update();
    EXPECT_NEAR(1.1f, a.size.x, 1e-5f) << "then from the start key again";
}

// The draw counter after a spawn: one draw for the count and two per
// particle, in every group of the tree.
TEST(ParticleLooks, DrawCounterAfterEachSampleSpawn) {
    ASSERT_EQ(particle::TableError::kOk, ptest::Load(kit::SampleParticlePack()));
    for (int32_t n = 0; n < kit::sample_particles::kCount; ++n) {
        // A new task for each record seeds the generator and sets the counter to 0, so the count
        // covers this spawn alone.
        ptest::Task task;
        const ParticleWorkHandle h = task->SpawnAtUnitScale(n, {0, 0, 0}, {0, 0, 0}, 0);
        CParticleWork* w = CParticleTask::Resolve(h);
        ASSERT_NE(nullptr, w) << n;
        uint32_t expected = 0;
        // A lone group of three particles gives 1 + 2 * 3 = 7. The particle counts are read from
        // the built tree, so the sum also holds for records whose count is random.
        w->root->ForEach([&](CParticleGroup& g) { expected += 1 + 2 * g.ParticleCount(); });
        EXPECT_EQ(expected, GetRandomDrawCounter()) << "record " << n;
    }
}

}  // namespace
