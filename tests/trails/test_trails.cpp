// The trail manager and its groups on no device: kinds and classes, the life
// of a group over its frame window, finishing by ID, the path sampling and
// its bounds, each family's elements, and the draws each kind takes from the
// shared generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/trail/TrackEffect.h"
#include "tests/trails/TrailTestSupport.h"

using trailtest::Bones;
using trailtest::Desc;
using trailtest::Manager;

namespace {

int32_t ElementsOf(CTrackEffectGroup* g) {
    auto* p = dynamic_cast<CTrackEffectGroupPori*>(g);
    return p ? p->ElementCount() : -1;
}

}  // namespace

TEST(TrailKinds, EachKindMakesItsClassAndTexture) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    struct Case {
        int32_t descKind;
        int32_t kindNumber;
        int32_t texture;
        int32_t row;  // given 7 in the desc
    };
    const Case cases[] = {{0, 0, 2, 7}, {1, 1, 2, 7}, {2, 2, 3, 7}, {3, 2, 3, 7}, {4, 4, 0, 7}, {5, 2, 3, 2}};
    for (const Case& c : cases) {
        Manager m;
        TrackEffectDesc d = Desc(c.descKind, &bones.kinetic);
        d.textureRow = 7;
        CTrackEffectGroup* g = m->CreateTrack(d);
        ASSERT_NE(nullptr, g) << "kind " << c.descKind;
        EXPECT_EQ(c.kindNumber, g->kind) << "kind " << c.descKind;
        EXPECT_EQ(c.texture, g->textureIndex) << "kind " << c.descKind;
        EXPECT_EQ(c.row, g->textureRow) << "kind " << c.descKind << ": only kind 5 forces row 2";
        ASSERT_EQ(1u, m->SceneCount());
        EXPECT_EQ(c.texture, m->Scene(0)->textureIndex);
    }
    EXPECT_NE(nullptr, dynamic_cast<CTrackEffectGroup_Elect*>(Manager{}->CreateTrack(Desc(3, &bones.kinetic))));
    EXPECT_NE(nullptr, dynamic_cast<CTrackEffectGroup_Thunder*>(Manager{}->CreateTrack(Desc(5, &bones.kinetic))));
    for (int32_t unknown : {-1, 6, 7, 100}) {
        Manager m;
        EXPECT_EQ(nullptr, m->CreateTrack(Desc(unknown, &bones.kinetic))) << "kind " << unknown;
        EXPECT_EQ(0u, m->GroupCount());
        EXPECT_EQ(0u, m->SceneCount());
    }
}

TEST(TrailManager, IdsScenesAndFinishing) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    Manager m;
    EXPECT_EQ(nullptr, m->FindById(0)) << "an empty manager";
    CTrackEffectGroup* first = m->CreateTrack(Desc(0, &bones.kinetic, 7));
    m.Frame(3);
    CTrackEffectGroup* second = m->CreateTrack(Desc(0, &bones.kinetic, 7));
    EXPECT_EQ(-1, first->id) << "the second group of an ID finishes the first";
    EXPECT_EQ(first->end + 1, first->frame) << "and it emits no more";
    EXPECT_EQ(second, m->FindById(7));
    EXPECT_EQ(1u, m->SceneCount()) << "one kind and priority share a scene";

    // Another priority or kind gets its own scene; moving by ID takes the
    // group to the scene of its kind at the new level.
    TrackEffectDesc other = Desc(0, &bones.kinetic, 8);
    other.priority = 11;
    m->CreateTrack(other);
    m->CreateTrack(Desc(4, &bones.kinetic, 9));
    EXPECT_EQ(3u, m->SceneCount());
    m->SetPriorityById(7, 11);
    EXPECT_EQ(11u, second->drawPriority);
    EXPECT_EQ(second->scene, m->FindById(8)->scene);

    m->FinishAndDetach(9);
    EXPECT_EQ(nullptr, m->Group(3)->scene);
    EXPECT_EQ(0, m->Group(3)->quads);
    m->FinishAll();
    for (size_t i = 0; i < m->GroupCount(); ++i) EXPECT_EQ(-1, m->Group(i)->id);
    m.Frame(40);
    EXPECT_EQ(0u, m->GroupCount()) << "finished groups die once their elements have gone";
    m.Frame(1);
    EXPECT_EQ(0u, m->SceneCount()) << "empty scenes go at the next update";
    m->CreateTrack(Desc(2, &bones.kinetic));
    m->Clear();
    EXPECT_EQ(0u, m->GroupCount());
    EXPECT_EQ(0u, m->SceneCount());
}

// A group runs only on frames the fighter lets it (or with emit-always), and
// steps its frame count only then (or with tick-always).
TEST(TrailManager, RunAndTickFlags) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    struct Case {
        int32_t emitAlways, tickAlways;
        bool marked;
        uint32_t frames;  // after 4 updates
        bool emitted;
    };
    const Case cases[] = {{0, 1, true, 4, true},  {0, 1, false, 4, false}, {0, 0, false, 0, false},
                          {1, 0, false, 4, true}, {0, 0, true, 4, true}};
    for (const Case& c : cases) {
        Manager m;
        TrackEffectDesc d = Desc(0, &bones.kinetic);
        d.emitAlways = c.emitAlways;
        d.tickAlways = c.tickAlways;
        CTrackEffectGroup* g = m->CreateTrack(d);
        for (int i = 0; i < 4; ++i) {
            if (c.marked) m->MarkAllRunning();
            m->UpdateGroups();
            EXPECT_EQ(0, g->run) << "the run flag lasts one update";
        }
        EXPECT_EQ(c.frames, g->frame) << "emit " << c.emitAlways << " tick " << c.tickAlways << " marked " << c.marked;
        EXPECT_EQ(c.emitted, ElementsOf(g) > 0) << "emit " << c.emitAlways << " tick " << c.tickAlways;
    }
}

TEST(TrailLife, FrameWindowEdges) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    {
        // End before start: nothing, and gone by the update of its start frame.
        Manager m;
        TrackEffectDesc d = Desc(0, &bones.kinetic);
        d.start = 5;
        d.end = 3;
        m->CreateTrack(d);
        m.Frame(5);
        ASSERT_EQ(1u, m->GroupCount());
        EXPECT_EQ(0, ElementsOf(m->Group(0)));
        m.Frame(1);
        EXPECT_EQ(0u, m->GroupCount());
    }
    for (int32_t kind : {0, 1, 2, 3, 4}) {
        // Finished before its start: it never draws.
        Manager m;
        TrackEffectDesc d = Desc(kind, &bones.kinetic);
        d.start = 5;
        d.end = 10;
        CTrackEffectGroup* g = m->CreateTrack(d);
        m.Frame(2);
        m->Finish(1);
        int32_t most = 0;
        for (int i = 0; i < 12 && m->GroupCount(); ++i) {
            m.Frame(1);
            if (m->GroupCount()) most = std::max(most, g->quads);
        }
        EXPECT_EQ(0u, m->GroupCount()) << "kind " << kind;
        EXPECT_EQ(0, most) << "kind " << kind;
    }
    {
        // A ribbon stops drawing on its end frame and goes the next.
        Manager m;
        TrackEffectDesc d = Desc(4, &bones.kinetic);
        d.end = 6;
        CTrackEffectGroup* g = m->CreateTrack(d);
        for (int i = 0; i < 6; ++i) {
            bones.Place({float(i) * 30.0f, 0, 0});
            m.Frame(1);
            EXPECT_GT(g->quads, 0) << "frame " << i;
        }
        m.Frame(1);
        EXPECT_EQ(0, g->quads) << "the end frame";
        EXPECT_EQ(1u, m->GroupCount());
        m.Frame(1);
        EXPECT_EQ(0u, m->GroupCount());
    }
    {
        // A last frame of the whole range still finishes.
        Manager m;
        TrackEffectDesc d = Desc(0, &bones.kinetic);
        d.end = std::numeric_limits<uint32_t>::max();
        CTrackEffectGroup* g = m->CreateTrack(d);
        m.Frame(2);
        g->Finish();
        EXPECT_GT(g->frame, g->end);
        m.Frame(40);
        EXPECT_EQ(0u, m->GroupCount());
    }
}

// Density 0 is 1: one sample per 10 units, at least one a frame; the carry
// keeps what a frame leaves.
TEST(TrailPath, DensityAndCarry) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    struct Case {
        float density;
        float step;      // units the bone moves each frame
        int32_t bolts;   // after 4 frames (the first frame samples once)
    };
    const Case cases[] = {{0.0f, 0.0f, 4}, {0.0f, 25.0f, 1 + 2 + 3 + 2}, {-3.0f, 10.0f, 4},
                          {1.0f, 5.0f, 4}, {2.0f, 10.0f, 1 + 2 + 2 + 2}};
    for (const Case& c : cases) {
        Manager m;
        bones.Place({0, 0, 0});
        TrackEffectDesc d = Desc(3, &bones.kinetic);
        d.density = c.density;
        d.delay = 50;  // the bolts wait, so none ends
        CTrackEffectGroup* g = m->CreateTrack(d);
        for (int i = 0; i < 4; ++i) {
            bones.Place({c.step * float(i), 0, 0});
            m.Frame(1);
        }
        EXPECT_EQ(c.bolts, ElementsOf(g)) << "density " << c.density << " step " << c.step;
    }
}

TEST(TrailPath, BoundsOnTeleportsAndBadPaths) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    for (int32_t kind : {0, 1, 2, 3}) {
        Manager m;
        TrackEffectDesc d = Desc(kind, &bones.kinetic);
        d.density = 1000.0f;
        d.delay = 100;
        CTrackEffectGroup* g = m->CreateTrack(d);
        auto* p = static_cast<CTrackEffectGroupPori*>(g);
        for (int i = 0; i < 3; ++i) {
            bones.Place({1.0e6f * float(i), 0, 0});
            m.Frame(1);
        }
        const int32_t perElement = kind >= 2 ? CTrackEffectLine::kCapacity - 1 : 1;
        EXPECT_LE(p->ElementCount() * perElement, int32_t(CTrackEffectScene::kBatchQuads)) << "kind " << kind;
        EXPECT_GT(p->ElementCount(), 4) << "kind " << kind;
        EXPECT_EQ(0.0f, p->carry) << "a capped frame carries nothing";

        const int32_t before = p->ElementCount();
        bones.Place({std::numeric_limits<float>::quiet_NaN(), 0, 0});
        m.Frame(1);
        EXPECT_EQ(before, p->ElementCount()) << "kind " << kind << ": a path that is not finite emits nothing";
        EXPECT_EQ(0.0f, p->carry);
    }
    {
        // The ribbon keeps its newest 512 points.
        Manager m;
        TrackEffectDesc d = Desc(4, &bones.kinetic);
        d.density = 100.0f;
        auto* r = static_cast<CTrackEffectGroupNormal*>(m->CreateTrack(d));
        for (int i = 0; i < 3; ++i) {
            bones.Place({1000.0f * float(i), 0, 0});
            m.Frame(1);
        }
        EXPECT_EQ(CTrackEffectGroupNormal::kMaxPoints, r->liveCount);
        EXPECT_FLOAT_EQ(2000.0f, r->LivePoint(0).base.x) << "the newest point is on the bone";
        EXPECT_LE(r->quads, CTrackEffectGroupNormal::kMaxPoints - 1);
    }
}

TEST(TrailRibbon, SpacingHeadAndFade) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    Manager m;
    TrackEffectDesc d = Desc(4, &bones.kinetic);
    d.density = 1.0f;  // a point per 10 units
    d.end = 200;
    auto* r = static_cast<CTrackEffectGroupNormal*>(m->CreateTrack(d));
    m.Frame(1);
    EXPECT_EQ(2, r->liveCount) << "two points at the base on the first frame";
    EXPECT_EQ(1, r->quads);
    bones.Place({3, 0, 0});
    m.Frame(1);
    EXPECT_EQ(2, r->liveCount) << "less than a spacing adds no point";
    EXPECT_FLOAT_EQ(3.0f, r->LivePoint(0).base.x) << "but the head stays on the weapon";
    EXPECT_NEAR(1.0f, r->LivePoint(0).direction.y, 1e-5f) << "pointing at the tip";
    bones.Place({30, 0, 0});
    m.Frame(1);
    EXPECT_EQ(2 + 3, r->liveCount) << "27 + 3 carried: three spacings, the newest point reused";
    EXPECT_FLOAT_EQ(30.0f, r->LivePoint(0).base.x);
    // Standing still, the points age out over the 40-frame life; the drawn
    // range ends at the newest dead point.
    m.Frame(45);
    EXPECT_EQ(2, r->liveCount) << "only the head and its dead neighbour";
    EXPECT_EQ(1, r->quads);
    EXPECT_LT(r->LivePoint(1).colour >> 24, 0x20u) << "the dead point keeps its faded colour";
    EXPECT_EQ(0xFFu, r->LivePoint(0).colour >> 24) << "the head is new every frame";
}

TEST(TrailElements, FlameDelayAndLife) {
    RandomSeed(5);
    CTrackEffect_Fire e;
    e.Start({1, 2, 3}, 5);
    const int32_t life = e.life;
    EXPECT_GE(life, 8);
    EXPECT_LE(life, 32);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(1, e.Update()) << "delay frame " << i;
        EXPECT_EQ(0, e.visible) << "delay frame " << i;
    }
    EXPECT_FLOAT_EQ(1.0f, e.position.x) << "it waits where it started";
    for (int i = 0; i < life; ++i) {
        EXPECT_EQ(1, e.Update()) << "life frame " << i;
        EXPECT_EQ(1, e.visible);
    }
    EXPECT_EQ(0xFFu, e.colour >> 24);
    EXPECT_EQ(0xFF, int((e.colour >> 16) & 0xFF)) << "red all along";
    EXPECT_GT(int((e.colour >> 8) & 0xFF), 0x40) << "towards orange";
    EXPECT_EQ(0, e.Update()) << "finished after its full life";
    EXPECT_GT(e.position.y, 2.0f) << "flames rise";
}

TEST(TrailElements, BoltsCrawlToTheirTarget) {
    RandomSeed(6);
    {
        // Started on its target: every step repeats the target.
        CTrackEffect_Thunder t;
        t.Start({4, 5, 6}, 0);
        t.target = {4, 5, 6};
        for (int i = 0; i < 8; ++i) ASSERT_EQ(1, t.Update());
        EXPECT_EQ(0, t.Update()) << "8 frames of life";
        for (int32_t i = 0; i <= t.last; ++i) {
            EXPECT_FLOAT_EQ(4.0f, t.points[i].p.x) << "point " << i;
            EXPECT_FLOAT_EQ(6.0f, t.points[i].p.z) << "point " << i;
        }
    }
    {
        CTrackEffect_Thunder t;
        t.Start({0, 0, 0}, 0);
        const m3d::Vec3 target{30, 0, 0};
        t.target = target;
        for (int age = 0; age < 8; ++age) {
            ASSERT_EQ(1, t.Update());
            EXPECT_EQ(0, t.first);
            EXPECT_EQ(std::min((age + 1) * 3, 24), t.last);
            EXPECT_EQ(t.last, t.QuadCount());
            const float now = m3d::Length(target - t.points[t.last].p);
            // Half the way at once, then 0.9 of what is left; after that it
            // steps half a unit a frame and circles the target.
            if (age == 0) {
                EXPECT_NEAR(15.0f, now, 1.0f);
            } else if (age == 1) {
                EXPECT_LT(now, 3.0f);
            }
        }
        EXPECT_FLOAT_EQ(0.1f, t.points[0].width);
        EXPECT_GT(t.points[2].width, t.points[3].width) << "even points wider";
    }
    {
        CTrackEffect_Elect e;
        e.Start({0, 0, 0}, 2);
        e.target = {0, 20, 0};
        for (int i = 0; i < 2; ++i) EXPECT_EQ(0, (e.Update(), e.visible));
        for (int age = 0; age < 12; ++age) {
            ASSERT_EQ(1, e.Update());
            EXPECT_EQ(age > 9 ? (age - 9) * 2 : 0, e.first) << "age " << age;
            EXPECT_EQ(std::min((age + 1) * 2, 24), e.last);
        }
        EXPECT_EQ(0, e.Update());
        EXPECT_NEAR(0.05f, e.points[e.first].width, 1e-5f);
        EXPECT_EQ(10u, e.points[e.first].colour >> 24) << "faint at the ends";
    }
}

// Draws of the shared generator for one path sample, per kind (the elements
// wait, so only spawning draws).
TEST(TrailDraws, CounterPerSample) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    struct Case {
        int32_t kind;
        uint32_t draws;
    };
    // Flames: 4 elements, each 1 + 3 unused or placing draws and 3 of its
    // own; bolts: 2 for the direction, 1 for depth, thunder 1 for width.
    const Case cases[] = {{0, 28}, {1, 28}, {2, 4}, {3, 3}, {4, 0}, {5, 4}};
    for (const Case& c : cases) {
        Manager m;
        TrackEffectDesc d = Desc(c.kind, &bones.kinetic);
        d.delay = 10;
        m->CreateTrack(d);
        const uint32_t before = GetRandomDrawCounter();
        m.Frame(1);
        EXPECT_EQ(c.draws, GetRandomDrawCounter() - before) << "kind " << c.kind;
    }
    Manager m;
    m->CreateParticleTrack(Desc(0, &bones.kinetic));
    const uint32_t before = GetRandomDrawCounter();
    m.Frame(3);
    EXPECT_EQ(0u, GetRandomDrawCounter() - before) << "a particle trail without the particle task draws nothing";
}

TEST(TrailParticle, ScaleOverTheWindow) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    struct Case {
        uint32_t start, end, frame;
        float peakFraction;
        float scale;
    };
    // Scale 2 at the start, 6 at the peak.
    const Case cases[] = {{0, 10, 0, 0.5f, 2.0f}, {0, 10, 5, 0.5f, 6.0f}, {0, 10, 10, 0.5f, 2.0f},
                          {0, 10, 8, 0.5f, 3.6f}, {4, 4, 4, 0.5f, 2.0f}, {0, 10, 5, 0.0f, 4.0f},
                          {0, 10, 5, 1.0f, 4.0f}};
    for (const Case& c : cases) {
        Manager m;
        TrackEffectDesc d = Desc(0, &bones.kinetic);
        d.start = c.start;
        d.end = c.end;
        d.scaleStart = 2.0f;
        d.scalePeak = 6.0f;
        d.peakFraction = c.peakFraction;
        auto* g = static_cast<CTrackEffectGroup_ParticleNFrame*>(m->CreateParticleTrack(d));
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(CTrackEffectGroup::kParticle, g->kind);
        EXPECT_EQ(0u, m->SceneCount()) << "particle trails join no scene";
        g->frame = c.frame;
        const float s = g->ScaleAt();
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_NEAR(c.scale, s, 1e-4f) << c.start << ".." << c.end << " at " << c.frame;
    }
    {
        // Placement: the bone, along its x axis by the distance, plus the
        // offset (x turned with the mirror).
        Manager m;
        bones.Place({1, 2, 3});
        TrackEffectDesc d = Desc(0, &bones.kinetic);
        d.distance = 4.0f;
        d.mirror = 1;
        auto* g = static_cast<CTrackEffectGroup_ParticleNFrame*>(m->CreateParticleTrack(d));
        m->SetOffset(1, 1.0f, 1.0f, 1.0f);
        const m3d::Mat4 t = g->SourceTransform();
        EXPECT_FLOAT_EQ(1.0f + 4.0f - 1.0f, t.m[3][0]);
        EXPECT_FLOAT_EQ(3.0f, t.m[3][1]);
        EXPECT_FLOAT_EQ(4.0f, t.m[3][2]);
        EXPECT_FLOAT_EQ(-1.0f, t.m[0][0]) << "mirrored x axis";
        m.Frame(21);
        EXPECT_EQ(1u, m->GroupCount());
        m.Frame(1);
        EXPECT_EQ(0u, m->GroupCount()) << "no quads: gone right after the end frame";
    }
}

// The hash follows the groups' state; the same run twice hashes the same.
TEST(TrailHash, SameRunSameHash) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    uint64_t hashes[2][30];
    for (auto& run : hashes) {
        Manager m;
        for (int32_t kind = 0; kind < 6; ++kind) m->CreateTrack(Desc(kind, &bones.kinetic, kind));
        for (uint64_t& h : run) {
            bones.Place({float(&h - run) * 7.0f, 0, 0});
            m.Frame(1);
            h = m->StateHash();
        }
    }
    for (int i = 0; i < 30; ++i) EXPECT_EQ(hashes[0][i], hashes[1][i]) << "frame " << i;
    EXPECT_NE(hashes[0][3], hashes[0][4]);
    EXPECT_EQ(0u, ITrackEffectManager{}.StateHash());
}
