// The particle pack: what loads, what is refused or cut, shared records, and
// the sample pack's records spawning.
#include <gtest/gtest.h>

#include <string>

#include "effects/particle/ParticleData.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextRandom.h"
#include "engine/NextUVAnime.h"
#include "tests/particles/ParticleTestSupport.h"

namespace {

using particle::TableError;

// Record 0 names record 1 as its birth child, which gives the loader one link to resolve and the
// child faults something to damage. The faults take effect in Build.
kit::Bytes TwoRecordPack(const kit::ParticlePackFaults& faults = {}) {
    ptest::Pack p;
    kit::ParticleGroup g = ptest::Group(3, 10);
    g.birth = 1;
    g.flags |= 0x80;
    p.Add(g);
    p.Add(ptest::Group(2, 5));
    p.w.AddUVAnimation("anim\n2,0,0,16,16\n");
    return p.Build(faults);
}

TEST(ParticlePack, ThreeMembersLoadAndChildrenLink) {
    ASSERT_EQ(TableError::kOk, ptest::Load(TwoRecordPack()));
    const auto& t = ptest::Table();
    ASSERT_EQ(2u, t.Count());
    const particle::ParticleGroupData* r0 = t.Record(0u);
    EXPECT_EQ(t.Record(1u), r0->birth) << "a non-zero child offset names record 1";
    EXPECT_EQ(nullptr, r0->interval) << "a zero child offset stays none";
    EXPECT_EQ(nullptr, r0->death);
    EXPECT_EQ(1u, particle::CParticleResourceManager::Instance().AnimationCount());
    EXPECT_EQ(nullptr, t.Record(2u)) << "past the table";
    EXPECT_EQ(nullptr, t.Record(-1)) << "a negative number";
}

// Pointers are compared, not contents, so a loader that decoded a second equal copy for record 1
// would fail here, and the look count would be 2.
TEST(ParticlePack, SharedRecordsAreDecodedOnce) {
    ptest::Pack p;
    p.Add(ptest::Group(1, 5));
    p.Add(ptest::Group(1, 5));
    ASSERT_EQ(TableError::kOk, ptest::Load(p.Build()));
    const auto& t = ptest::Table();
    EXPECT_EQ(t.Record(0u)->look, t.Record(1u)->look);
    EXPECT_EQ(t.Record(0u)->shape, t.Record(1u)->shape);
    EXPECT_EQ(t.Record(0u)->motion, t.Record(1u)->motion);
    EXPECT_EQ(1u, t.LookCount());
}

// Every check of the loader, from the writer's knobs: the pack is refused
// and the table stays empty.
TEST(ParticlePack, DamagedPacksAreRefused) {
    struct Case {
        const char* name;
        kit::ParticlePackFaults faults;
        TableError expected;
    };
    const auto f = [](auto set) {
        kit::ParticlePackFaults x;
        set(x);
        return x;
    };
    // In the wrapping case two records plus -3 make -1, which is 0xFFFFFFFF as an unsigned 32-bit
    // count. Zero is a live value for shapeZero and childMisaligned, so their defaults have to be
    // something else, or the undamaged pack would be refused too. A table cut by 8 bytes is
    // expected to fail on a required offset, not on the count.
    const Case cases[] = {
        {"2 members", f([](auto& x) { x.members = 2; }), TableError::kTooShort},
        {"1 member", f([](auto& x) { x.members = 1; }), TableError::kTooShort},
        {"version 0x101", f([](auto& x) { x.version = 0x101; }), TableError::kVersion},
        {"version 0x103", f([](auto& x) { x.version = 0x103; }), TableError::kVersion},
        {"magic", f([](auto& x) { x.magic = 0x2070746Cu; }), TableError::kMagic},
        {"count past the member", f([](auto& x) { x.extraCount = 1000; }), TableError::kCount},
        {"count wraps", f([](auto& x) { x.extraCount = -3; }), TableError::kCount},
        {"look leaves no room", f([](auto& x) { x.lookPastEnd = 1; }), TableError::kRequiredOffset},
        {"shape offset 0", f([](auto& x) { x.shapeZero = 0; }), TableError::kRequiredOffset},
        {"motion far out", f([](auto& x) { x.motionHuge = 1; }), TableError::kRequiredOffset},
        {"child inside a record", f([](auto& x) { x.childMisaligned = 0; }), TableError::kChildOffset},
        {"child past the count", f([](auto& x) { x.childPastCount = 1; }), TableError::kChildOffset},
        {"table cut short", f([](auto& x) { x.truncateTable = 8; }), TableError::kRequiredOffset},
    };
    for (const Case& c : cases) {
        // Fills the table with two records before each damaged load. Without this the zero count
        // checked below could be left over from the case before, and would not show that a refusal
        // also drops what was loaded earlier.
        ASSERT_EQ(TableError::kOk, ptest::Load(TwoRecordPack())) << "the clean pack first";
        EXPECT_EQ(c.expected, ptest::Load(TwoRecordPack(c.faults))) << c.name;
        EXPECT_EQ(0u, ptest::Table().Count()) << c.name << ": the table stays empty";
    }
}

TEST(ParticlePack, RangesLoopsAndCounts) {
    struct Case {
        const char* name;
        void (*edit)(ptest::Pack&);
        TableError expected;
    };
    // The delay and colour period cases raise only the minimum, so they rely on default maxima
    // below 9 and 3. In the two-record loop 0 reaches 1 through birth and 1 reaches 0 through
    // interval, so the search has to follow different kinds of link. The last case reaches record
    // 1 twice but never comes back to 0, which is not a loop.
    const Case cases[] = {
        {"count max below min", [](ptest::Pack& p) { p.w.Group(0).countMin = 5, p.w.Group(0).countMax = 4; },
         TableError::kRange},
        {"life max below min", [](ptest::Pack& p) { p.w.Group(0).lifeMin = 2, p.w.Group(0).lifeMax = 1; },
         TableError::kRange},
        {"delay max below min", [](ptest::Pack& p) { p.w.Group(1).delayMin = 9; }, TableError::kRange},
        {"colour period max below min", [](ptest::Pack& p) { p.look.colourPeriodMin = 3; }, TableError::kRange},
        {"self child", [](ptest::Pack& p) { p.w.Group(0).death = 0; }, TableError::kChildCycle},
        {"two-record loop", [](ptest::Pack& p) { p.w.Group(0).birth = 1, p.w.Group(1).interval = 0; },
         TableError::kChildCycle},
        {"a chain is fine", [](ptest::Pack& p) { p.w.Group(0).birth = 1, p.w.Group(0).death = 1; }, TableError::kOk},
    };
    for (const Case& c : cases) {
        ptest::Pack p;
        p.Add(ptest::Group(1, 5));
        p.Add(ptest::Group(1, 5));
        c.edit(p);
        EXPECT_EQ(c.expected, ptest::Load(p.Build())) << c.name;
    }
    // Counts above the shared buffers are cut; a full 32-bit span draws as it is.
    ptest::Pack p;
    kit::ParticleGroup big = ptest::Group(5000, 5);
    // Both ends lie above 1024, so both must be cut. Cutting only the maximum would leave a range
    // from 2000 down to 1024.
    big.countMin = 2000;
    p.Add(big);
    kit::ParticleGroup full = ptest::Group(1, 5);
    // The span from 0 to 0xFFFFFFFF holds 2^32 values, which wraps to 0 in 32 bits and cannot
    // serve as a divisor. The roll is therefore expected to return the raw draw.
    full.lifeMin = 0, full.lifeMax = 0xFFFFFFFFu;
    p.Add(full);
    ASSERT_EQ(TableError::kOk, ptest::Load(p.Build()));
    EXPECT_EQ(1024u, ptest::Table().Record(0u)->count.max);
    EXPECT_EQ(1024u, ptest::Table().Record(0u)->count.min);
    RandomSeed(5);
    const uint32_t draw = GameRandom().UInt32();
    // Seeding again with the same value makes RollRange see the very draw taken above.
    RandomSeed(5);
    EXPECT_EQ(draw, particle::RollRange(ptest::Table().Record(1u)->life));
}

TEST(ParticlePack, AnimationIndexPastTheListGivesNone) {
    ptest::Pack p;
    // Index 3 with a single animation in the pack is no load error: the load gives kOk and the
    // look has no animation, so code that reads look->anim has to allow for null.
    p.look.uvAnim = 3;
    p.Add(ptest::Group(1, 5));
    p.w.AddUVAnimation("a\n1,0,0,8,8\n");
    ASSERT_EQ(TableError::kOk, ptest::Load(p.Build()));
    EXPECT_EQ(nullptr, ptest::Table().Record(0u)->look->anim);
    ptest::Pack q;
    q.look.uvAnim = 0;
    q.Add(ptest::Group(1, 5));
    q.w.AddUVAnimation("a\n1,0,0,8,8\n2,8,0,8,8\n");
    ASSERT_EQ(TableError::kOk, ptest::Load(q.Build()));
    ASSERT_NE(nullptr, ptest::Table().Record(0u)->look->anim);
    EXPECT_EQ(2, ptest::Table().Record(0u)->look->anim->GetFrameCount());
}

TEST(ParticlePack, LoadingTwiceLeavesTheImageAlone) {
    const kit::Bytes pack = TwoRecordPack();
    kit::Bytes table = kit::ParticlePackWriter{}.BuildTable();
    particle::CParticleBaseData a;
    ASSERT_EQ(TableError::kOk, ptest::Load(pack));
    kit::Bytes copy(pack);
    EXPECT_EQ(TableError::kOk, particle::CParticleResourceManager::Instance().BuildFrom(copy.data(), copy.size(), nullptr));
    EXPECT_EQ(TableError::kOk, particle::CParticleResourceManager::Instance().Build(nullptr))
        << "a second build over the same (marked) buffer validates again";
    EXPECT_EQ(2u, ptest::Table().Count());
    EXPECT_EQ(TableError::kOk, a.Load(table.data(), table.size())) << "an empty table is a table";
}

// A spawn outside the table, or from an empty one, makes nothing.
TEST(ParticlePack, SpawnsOutsideTheTableMakeNothing) {
    // One task stays in use across both loads, so each spawn has to check the table as it stands
    // at that moment.
    ptest::Task task;
    ASSERT_EQ(TableError::kVersion, ptest::Load(TwoRecordPack([] {
                  kit::ParticlePackFaults x;
                  x.version = 0x101;
                  return x;
              }())));
    EXPECT_FALSE(task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 0));
    ASSERT_EQ(TableError::kOk, ptest::Load(TwoRecordPack()));
    // 2 equals the record count and is the first number out of range; -1 has to be refused as
    // well, not read as an index.
    EXPECT_FALSE(task->SpawnAtUnitScale(2, {0, 0, 0}, {0, 0, 0}, 0));
    EXPECT_FALSE(task->SpawnAtUnitScale(-1, {0, 0, 0}, {0, 0, 0}, 0));
    EXPECT_EQ(0u, task->WorkCount());
    EXPECT_TRUE(task->SpawnAtUnitScale(1, {0, 0, 0}, {0, 0, 0}, 0));
}

// Each record of the sample pack spawns, runs to its end, and draws the
// generator as many times on every run.
TEST(ParticlePack, SamplePackRecordsRun) {
    ASSERT_EQ(TableError::kOk, ptest::Load(kit::SampleParticlePack()));
    ASSERT_EQ(uint32_t(kit::sample_particles::kCount), ptest::Table().Count());
    EXPECT_EQ(1u, particle::CParticleResourceManager::Instance().AnimationCount());
    for (int32_t n = 0; n < kit::sample_particles::kCount; ++n) {
        // One count for each of two full runs of the same record. Nothing in this loop resets the
        // draw counter, so equal counts also depend on it starting over with each run.
        uint32_t counters[2];
        for (uint32_t& counter : counters) {
            ptest::Task task;
            ASSERT_TRUE(task->SpawnAtUnitScale(n, {0, 1, 0}, {0, 0, 0}, 0)) << n;
            // The looping record is not expected to run out, so it gets a fixed 100 updates and
            // skips the empty-task check; the others must finish within 200.
            task.Run(n == kit::sample_particles::kLooping ? 100 : 200);
            EXPECT_GT(GetRandomDrawCounter(), 0u) << n;
            if (n != kit::sample_particles::kLooping) {
                EXPECT_EQ(0u, task->WorkCount()) << n << " ran out";
            }
            counter = GetRandomDrawCounter();
        }
        EXPECT_EQ(counters[0], counters[1]) << n;
    }
}

}  // namespace
