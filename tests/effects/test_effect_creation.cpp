// Creation: the placeholder, factories by index, the key chains, groups;
// owner lists and their filters; the layout; a task-manager release with
// effects in lists, groups and linked pairs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EffectTestUtil.h"
#include "effects/EffectPool.h"
#include "effects/BGStageEffects.h"
#include "effects/common/CommonEffects.h"
#include "effects/EffectTaskGroup.h"
#include "effects/EffectTemplateTask.h"
#include "tests/support/OwnProcess.h"

using namespace fxtest;

namespace {

// The tests address these entries by number, so their order matters: a new entry belongs at the
// end. Number 4 must also stay outside the table for the placeholder test, which names it as the
// first number past the end.
std::shared_ptr<const EffectSetDesc> GroupSet() {
    EffectSetBuilder b;
    Add2D(b, 50);  // 0
    // 1: three 2D parts of 30, 60 and 45 frames
    const int32_t g = b.AddEntry(0);
    // The longest part stands in the middle, so a group that took its life from its first or last
    // part would be noticed.
    for (int32_t len : {30, 60, 45}) {
        EffectSpriteDef& d = b.AddSprite(g);
        d.length = len;
        // The step lasts 1000 frames, far more than any part, so it is the part's length and not
        // its animation that ends it.
        d.steps.push_back(EffectSetBuilder::Step(1000, 8, 8));
    }
    // 2: a 2D entry of 16 parts
    const int32_t many = b.AddEntry(0);
    for (int i = 0; i < 16; ++i) {
        EffectSpriteDef& d = b.AddSprite(many);
        d.length = 20;
        d.steps.push_back(EffectSetBuilder::Step(1000, 8, 8));
    }
    // 3: an entry of an unknown kind
    b.AddEntry(5);
    return b.Build();
}

}  // namespace

// Two ways lead to the placeholder: 4, -1 and 1000 have no entry, while 3 has one whose kind no
// effect is made for. In both cases the caller gets a running effect and not null.
TEST(EffectCreation, APlaceholderForNumbersOutsideTheTable) {
    for (int32_t n : {4, -1, 3, 1000}) {
        Fx fx(GroupSet());
        IEffect* e = fx.Make(n);
        ASSERT_NE(nullptr, e) << "n " << n;
        auto* placeholder = dynamic_cast<DbgNullEffectTask*>(e);
        ASSERT_NE(nullptr, placeholder) << "n " << n;
        EXPECT_EQ(58, e->GetTotalFrames());
        EXPECT_EQ(nullptr, e->GetOwnerList()) << "the event is not applied";
        int32_t frames = 0;
        // The placeholder is expected to end by itself after 58 frames. The bound of 100 turns one
        // that never ends into a failed check instead of a hang.
        while (e->IsRunning() && frames < 100) {
            fx.Frame();
            ++frames;
        }
        EXPECT_EQ(58, frames) << "n " << n;
        EXPECT_EQ(58, e->GetElapsed());
    }
}

// Indices and characters are not one to one: index 14 answers as character 10 and, as the last
// check shows, uses the same 2D key chain. Index 15 is the common factory, and the numbers on
// either side of 0..15 give null.
TEST(EffectCreation, FactoriesByIndex) {
    struct Case {
        int32_t index, chara;
        bool common;
    } cases[] = {{0, 0, false}, {10, 10, false}, {13, 13, false}, {14, 10, false}, {15, 15, true}};
    for (const Case& c : cases) {
        EffectFactory* f = EffectFactory::CreateForChara(c.index, nullptr, nullptr, 3);
        ASSERT_NE(nullptr, f) << c.index;
        EXPECT_EQ(c.chara, f->GetCharaIndex()) << c.index;
        EXPECT_EQ(c.common, dynamic_cast<CommonEffectFactory*>(f) != nullptr);
        EXPECT_EQ(3, f->GetColourVariant());
        // No files for the character: the build fails and stays failed,
        // with an empty set, until the next load.
        f->Load();
        EXPECT_EQ(0, f->PollLoaded());
        EXPECT_EQ(0, f->PollLoaded()) << "a failed set is not built over";
        EXPECT_TRUE(f->Resource().HasFailed());
        EXPECT_EQ(0, f->Resource().GetEntryCount());
        f->Release();
    }
    for (int32_t bad : {-1, 16, 99}) EXPECT_EQ(nullptr, EffectFactory::CreateByIndex(bad, nullptr, nullptr)) << bad;
    EXPECT_EQ(CharaKeyChain2D(10), CharaKeyChain2D(14));
}

// The chains are process-wide and a class once bound stays bound (other
// cases install every effect service), so the count of unbound keys is read
// in a fresh process of its own: a death test's re-run of this program.
void CommonKeyChainsAreFull() {
    // References, not copies, so the bindings made further down are seen when the rows are walked
    // at the end.
    const EffectKeyChain& c2 = CommonKeyChain2D();
    const EffectKeyChain& c3 = CommonKeyChain3D();
    EXPECT_EQ(43u, c2.Rows().size());
    EXPECT_EQ(37u, c3.Rows().size());
    // Find answers null for a key the chain lacks, so this has to stop the function before the row
    // is read through the pointer.
    ASSERT_NE(nullptr, c2.Find(ActionKey{"129"}));
    EXPECT_STREQ("EffectBlur", c2.Find(ActionKey{"129"})->className);
    EXPECT_STREQ("WiGroundHoldColorProxyEffect::Create7", c2.Find(ActionKey{"49"})->className);
    EXPECT_EQ(nullptr, c3.Find(ActionKey{"99"})) << "99 is a plain 3D effect";
    EXPECT_STREQ("WiGroundHoldEffect", c3.Find(ActionKey{"119"})->className);
    EXPECT_EQ(nullptr, c2.Find(ActionKey{"10"})) << "\"1\" is no prefix match";
    // The classes later work registers; until then each makes the plain
    // effect. Listed so that a registration shows here. The stage and
    // common classes bind as the effect services are installed at start-up;
    // binding them again changes nothing.
    RegisterStageEffects();
    RegisterCommonEffects();
    RegisterCommonEffects();
    std::string unbound;
    for (const EffectKeyChain* c : {&c2, &c3})
        for (const EffectKeyRow& r : c->Rows())
            if (!r.create2D && !r.create3D) unbound += std::string(r.key.Text()) + " ";
    // Each unbound key adds one space to the text, so counting spaces counts keys. Of the 43 + 37
    // = 80 rows, 65 without a maker means 15 are bound. Binding a further class lowers this
    // number, and the printed text tells which keys remain.
    EXPECT_EQ(65u, size_t(std::count(unbound.begin(), unbound.end(), ' '))) << unbound;
}

TEST(EffectCreation, CommonKeyChainsAreFullAndTheirUnboundKeysAreListed) {
    kdtest::ExpectInOwnProcess(CommonKeyChainsAreFull);
}

// The part's key decides the class. Entry 0 carries "129", which gets a maker below; entry 1
// carries "77", for which no maker is bound here, and so comes out as an ordinary EffectTask.
TEST(EffectCreation, AKeyOfTheChainMakesItsClassOrThePlainEffect) {
    EffectSetBuilder b;
    b.AddPlain2D("129", 20, 8, 8);
    b.AddPlain2D("77", 20, 8, 8);
    auto set = b.Build();
    CommonEffectFactory common;
    common.Resource().Bind(set);
    CNextTaskManager* m = CNextTaskManager::Create(nullptr, "fx");
    // Adds no behaviour; a type of its own is enough for dynamic_cast to tell which maker ran.
    struct Marked : EffectTask {
        using EffectTask::EffectTask;
    };
    // Static, so that the lambda can count its calls without capturing anything.
    static int made = 0;
    ASSERT_TRUE(CommonKeyChain2D().Bind2D(ActionKey{"129"}, [](INextTaskManager* mm, CNextScene* s, uint32_t p) {
        ++made;
        return static_cast<EffectTask*>(new Marked(mm, s, p));
    }));
    EffectEvent e;
    e.Reset();
    e.effectNo = 0;
    IEffect* blur = common.CreateFromEvent(e, m, nullptr);
    e.effectNo = 1;
    IEffect* plain = common.CreateFromEvent(e, m, nullptr);
    EXPECT_NE(nullptr, dynamic_cast<Marked*>(blur));
    EXPECT_EQ(nullptr, dynamic_cast<Marked*>(plain));
    EXPECT_NE(nullptr, dynamic_cast<EffectTask*>(plain));
    EXPECT_EQ(1, made);
    EXPECT_TRUE(blur->IsCommonEffect());
    // The chain is shared by the whole process. Left bound, the maker would go on producing Marked
    // effects for key "129" in the tests that run after this one.
    CommonKeyChain2D().Bind2D(ActionKey{"129"}, nullptr);
    m->Release();
}

TEST(EffectCreation, SpawnNeedsTheGlobalFactory) {
    // Another test may have left a global factory loaded, so the starting state is forced before
    // Spawn is expected to answer null.
    CommonEffectFactory::ReleaseGlobal();
    EffectEvent e;
    e.Reset();
    e.effectNo = 0;
    EXPECT_EQ(nullptr, CommonEffectFactory::Spawn(e, nullptr, nullptr));
    CommonEffectFactory::LoadGlobal();
    ASSERT_NE(nullptr, CommonEffectFactory::Global());
    // No common set folder: every request makes the placeholder.
    CNextTaskManager* m = CNextTaskManager::Create(nullptr, "fx");
    EXPECT_NE(nullptr, dynamic_cast<DbgNullEffectTask*>(CommonEffectFactory::Spawn(e, m, nullptr)));
    m->Release();
    CommonEffectFactory::ReleaseGlobal();
    EXPECT_EQ(nullptr, CommonEffectFactory::Global());
}

// The group alone joins the owner's list; its parts hang in the group's own list and point back to
// it. All share the entry number and differ by sub id, which is their place in the entry.
TEST(EffectGroup, PartsInOrderLinkedFromTheGroupAndLivingAsLongAsTheLongest) {
    Fx fx(GroupSet());
    auto* g = dynamic_cast<EffectTaskGroup*>(fx.Make(1));
    ASSERT_NE(nullptr, g);
    ASSERT_EQ(3, g->GetPartCount());
    const int32_t lengths[3] = {30, 60, 45};
    for (int32_t i = 0; i < 3; ++i) {
        IEffect* p = g->GetPart(i);
        EXPECT_EQ(g, p->GetLinkedFrom()) << i;
        EXPECT_EQ(i, p->GetSubId()) << i;
        EXPECT_EQ(lengths[i], p->GetTotalFrames()) << i;
        EXPECT_EQ(&g->effects, p->GetOwnerList()) << i;
        EXPECT_EQ(1, p->GetEffectIndex());
    }
    EXPECT_EQ(&fx.owner->effects, g->GetOwnerList());
    EXPECT_EQ(0, g->GetSubId());
    // Moving the group moves its parts, read back here from the last one.
    g->SetPosition(1, 2, 3);
    float x, y, z;
    g->GetPart(2)->GetPosition(&x, &y, &z);
    EXPECT_FLOAT_EQ(3.0f, z);
    // Part 1 lives 60 frames (stops at 61, deleted at 62); the group stops
    // then and goes the frame after.
    const int32_t gone = fx.RunUntilGone();
    EXPECT_EQ(63, gone);
}

// Effects, their instances and part arrays come from the pool and go back
// to it: the second fight of the same spawns finds its blocks waiting.
TEST(EffectPool, SpawnedEffectsGiveTheirBlocksBackAndTheNextSpawnsReuseThem) {
    EffectSetBuilder b;
    Add2D(b, 5);
    b.AddPlain3D("", 5, 1.0f);
    const int32_t g = b.AddEntry(0);
    for (int i = 0; i < 3; ++i) b.AddSprite(g).length = 5 + i;
    Fx fx(b.Build());
    // Counted after the fixture is built, so whatever it holds itself belongs to the baseline and
    // only the spawned effects have to return to it.
    const size_t before = EffectPool::Live();
    // Spawns a 2D effect, a 3D effect and a group of three parts, the first two twice over, runs
    // them all to their end and compares the pool's count of live blocks with the baseline.
    auto spawnAll = [&] {
        for (int32_t n : {0, 1, g, 0, 1}) ASSERT_NE(nullptr, fx.Make(n)) << n;
        EXPECT_GT(EffectPool::Live(), before);
        EXPECT_GT(fx.RunUntilGone(), 0);
        EXPECT_EQ(before, EffectPool::Live()) << "every block given back once the effects are gone";
    };
    spawnAll();
    spawnAll();
    // A block given back serves the next request of its size class.
    void* a = EffectPool::Take(sizeof(EffectTask));
    EffectPool::Give(a);
    void* b2 = EffectPool::Take(sizeof(EffectTask) - 8);
    EXPECT_EQ(a, b2);
    EffectPool::Give(b2);
}

TEST(EffectGroup, StopEndsEveryPartAndUnlinksThem) {
    Fx fx(GroupSet());
    auto* g = dynamic_cast<EffectTaskGroup*>(fx.Make(1));
    // Taken before Stop, which unlinks the parts. They can still be asked afterwards because a
    // stopped task is deleted only once frames run.
    IEffect* parts[3] = {g->GetPart(0), g->GetPart(1), g->GetPart(2)};
    fx.Frame();
    g->Stop();
    for (IEffect* p : parts) {
        EXPECT_FALSE(p->IsRunning());
        EXPECT_EQ(nullptr, p->GetLinkedFrom());
    }
    EXPECT_FALSE(g->IsRunning());
    EXPECT_EQ(0, g->GetLiveCount());
    EXPECT_EQ(1, fx.RunUntilGone());
}

// ReleaseLink is told of an effect that never belonged to the group; the live count must stay at
// 3, or the group would end before its parts do.
TEST(EffectGroup, ReleaseLinkCountsOnlyItsOwnParts) {
    Fx fx(GroupSet());
    auto* g = dynamic_cast<EffectTaskGroup*>(fx.Make(1));
    IEffect* stranger = fx.Make(0);
    g->ReleaseLink(stranger);
    EXPECT_EQ(3, g->GetLiveCount());
    EXPECT_TRUE(g->IsRunning());
    // The request is passed on to the parts, which jump ahead in time instead of stopping. With no
    // fade-out that means their full length, 30 and 60 frames, although no frame has been run.
    g->RequestEnd();
    EXPECT_TRUE(g->GetPart(0)->IsRunning());
    EXPECT_EQ(30, g->GetPart(0)->GetElapsed()) << "the part's fade-out (0 frames) starts at once";
    EXPECT_EQ(60, g->GetPart(1)->GetElapsed());
}

// An owner's list holds 64 effects. The 65th is still made and runs, but belongs to no list, so
// nothing done through the list can reach it.
TEST(EffectLists, TheSixtyFifthAttachIsRefusedAndFreedNodesServeAgain) {
    Fx fx(GroupSet());
    IEffect* effects[65];
    for (IEffect*& e : effects) e = fx.Make(0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(&fx.owner->effects, effects[i]->GetOwnerList()) << i;
    EXPECT_EQ(nullptr, effects[64]->GetOwnerList());
    EXPECT_EQ(64, fx.owner->effects.Count());
    effects[10]->Stop();
    // The stopped effect gives its node back during a frame, not inside Stop, so the count is read
    // only after one has run.
    fx.Frame();
    EXPECT_EQ(63, fx.owner->effects.Count());
    EXPECT_EQ(&fx.owner->effects, fx.Make(0)->GetOwnerList());
    // Being in no list, this one has to be stopped by hand.
    effects[64]->Stop();
}

// The filters take an entry number, a sub id where -1 means any, and a last argument where 0 picks
// effects of the common factory and 1 those of the fighter's own. Both factories make entry 0 with
// sub ids 0, 1 and 2, so a filter that ignored one argument would match too many.
TEST(EffectLists, FiltersByNumberSubIdAndFactory) {
    Fx fx(GroupSet());
    EffectFactory* common = EffectFactory::CreateByIndex(15, fx.manager, nullptr);
    common->Resource().Bind(GroupSet());
    struct Made {
        IEffect* e;
        bool common;
        int32_t sub;
    };
    std::vector<Made> made;
    for (bool c : {false, true})
        for (int32_t sub : {0, 1, 2}) {
            EffectEvent ev = fx.Event(0);
            // The event's priGroup is what comes out as the effect's sub id.
            ev.priGroup = sub;
            made.push_back({(c ? common : fx.factory)->CreateFromEvent(ev), c, sub});
        }
    CharaEffectList& list = fx.owner->effects;
    EXPECT_EQ(3, list.CountRunning(0, -1, 1));
    EXPECT_EQ(1, list.CountRunning(0, 2, 0));
    EXPECT_TRUE(list.Contains(0, 1, 0));
    EXPECT_FALSE(list.Contains(1, -1, 1));
    // RequestEnd of the common effects of sub id 1 only.
    list.FindAndNotify(0, 1, 0);
    // No frame has run yet, so elapsed time above 0 can only come from the end request, which
    // moves an effect forward to its fade-out.
    for (const Made& m : made)
        EXPECT_EQ(m.common && m.sub == 1, m.e->GetElapsed() > 0) << "common " << m.common << " sub " << m.sub;
    // This variant stops its matches outright: the three fighter effects end, while the common
    // ones, even the one asked to end above, still run.
    list.FindAndNotify2(0, -1, 1);
    for (const Made& m : made) EXPECT_EQ(m.common, m.e->IsRunning()) << "common " << m.common << " sub " << m.sub;
    list.BroadcastA(0);
    // Index 4 is the common effect of sub id 1: three fighter effects come first, then common sub
    // id 0.
    EXPECT_FALSE(made[4].e->IsVisible());
    list.BroadcastSetStun(7);
    EXPECT_EQ(7, made[4].e->GetStun());
    list.QueryAny(9);
    EXPECT_EQ(9, made[4].e->GetStun());
    list.EndFiltered(0);
    EXPECT_EQ(0, list.CountRunning(0, -1, 0));
    fx.Frame();
    EXPECT_EQ(0, list.Count());
    // Released only after the list has been seen empty, when no effect made by this factory is
    // left.
    common->Release();
}

TEST(EffectLists, AnOwnerGoingAwayOnlyDetachesItsEffects) {
    Fx fx(GroupSet());
    IEffect* e = fx.Make(0);
    // Sets the second tie to the owner, so that both the list and the task pointer have to be
    // cleared when it goes.
    e->SetOwnerTask(fx.owner.get());
    fx.owner.reset();
    EXPECT_EQ(nullptr, e->GetOwnerList());
    EXPECT_EQ(nullptr, e->GetOwnerTask());
    EXPECT_TRUE(e->IsRunning());
    fx.owner = std::make_unique<Owner>();
}

// Teardown must work whether the owner dies before the manager or along with the fixture. There is
// no check after the reset: the test passes by getting through it, and a memory checker sees more
// than the plain run does.
TEST(EffectLists, ReleasingTheTaskManagerWithEffectsInListsGroupsAndLinks) {
    for (bool ownerFirst : {false, true}) {
        auto fx = std::make_unique<Fx>(GroupSet());
        auto* g = dynamic_cast<EffectTaskGroup*>(fx->Make(1));
        IEffect* a = fx->Make(0);
        IEffect* b = fx->Make(0);
        // A link has two halves, one set on each effect. Both are needed here, so that whichever
        // task is deleted first has a partner to let go of.
        ASSERT_TRUE(a->SetLinkedEffect(b));
        b->SetLinkedFrom(a);
        EffectEvent child = fx->Event(0);
        // The child goes into the list of effect a, not the owner's, so an effect that itself owns
        // a list is torn down as well.
        child.ownerList = &dynamic_cast<EffectTaskBase*>(a)->effects;
        fx->Make(child);
        fx->Make(2);
        for (int i = 0; i < 3; ++i) fx->Frame();
        ASSERT_EQ(3, g->GetLiveCount());
        if (ownerFirst) fx->owner.reset();
        fx.reset();  // the manager deletes every task; nothing may touch a freed one
    }
}

// The figures follow from a 1360 by 768 layout: the scale is size / layout and the offset half the
// difference. For 1920 by 1080 that gives 1920 / 1360 = 1.411765 and (1920 - 1360) / 2 = 280
// across, 1080 / 768 = 1.40625 and 156 down. 640 by 480 is an exception and stays unscaled and
// unshifted, where the rule would have given an offset of -360.
TEST(EffectLayout, ThePartsSizesAndTheRenderSize) {
    struct Case {
        int32_t w, h, ox, oy;
        float sx, sy;
    } cases[] = {
        {1920, 1080, 280, 156, 1.411765f, 1.40625f},
        {1280, 720, -40, -24, 0.941176f, 0.9375f},
        {640, 480, 0, 0, 1.0f, 1.0f},
        {1280, 768, -40, 0, 0.941176f, 1.0f},
    };
    for (const Case& c : cases) {
        EffectLayout::Init(c.w, c.h);
        EXPECT_EQ(c.ox, EffectLayout::OffsetX()) << c.w << "x" << c.h;
        EXPECT_EQ(c.oy, EffectLayout::OffsetY()) << c.w << "x" << c.h;
        EXPECT_NEAR(c.sx, EffectLayout::ScaleX(), 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(c.sy, EffectLayout::ScaleY(), 1e-6) << c.w << "x" << c.h;
    }
    // The layout is static state, so the defaults are put back for later tests. They give the same
    // offsets as 1280 by 768.
    EffectLayout::Init();
    EXPECT_EQ(-40, EffectLayout::OffsetX());
    EXPECT_EQ(0, EffectLayout::OffsetY());
}

TEST(EffectCreation, TheTemplateEffectMakesNoSpriteAndEndsAtItsFirstStep) {
    EffectSetBuilder b;
    const int32_t n = b.AddEntry(0);
    EffectSpriteDef& d = b.AddSprite(n, "132");
    d.length = 50;
    d.steps.push_back(EffectSetBuilder::Step(50, 8, 8));
    // 15 is the index of the common factory, whose key chain turns the part's key "132" into the
    // template effect.
    Fx fx(b.Build(), 15);
    auto* e = dynamic_cast<EffectTemplateTask*>(fx.Make(0));
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(nullptr, e->GetSprite());
    fx.Frame();
    EXPECT_FALSE(e->IsRunning()) << "ends at its first step, of 50 frames";
    EXPECT_EQ(1, fx.RunUntilGone(10));
}
