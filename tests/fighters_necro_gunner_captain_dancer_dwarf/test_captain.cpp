// Captain in the duel harness: the charge dash of A and C in one frame, its
// heat-up cost and its dust, the heat-up push-back bonus, the achievement of
// a long combo, the shake of a landed catch, and the pair entrance with
// Gunner.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/FighterServices.h"
#include "records/AttackRecord.h"
#include "app/GameServices.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "engine/NextCloth.h"
#include "engine/NextModel.h"
#include "fighters/Captain.h"
#include "tests/fighters/ClassDuel.h"
#include "tests/support/AchievementRecorder.h"
#include "tools/kit/FighterLooks.h"
#include "tools/mkfighter/SampleFighter.h"

namespace {

// A Captain that notes the frames it raises move dust on.
struct DustCaptain : Captain {
    using Captain::Captain;
    // Has the signature RegisterFighterClass takes, so the duel can build this class in place of
    // the plain Captain.
    static PlayerTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p) { return new DustCaptain(m, s, p); }
    // Notes the action's own frame number and does not call the base, so no dust effect is spawned
    // from here.
    void SpawnMoveDustEffect() override { dust.push_back(actionFrameCount); }
    std::vector<uint32_t> dust;
};

// A combo counter whose two numbers the test sets by hand, so a combo of 40 hits needs no fight.
// Whatever else the interface asks for comes from NullComboCounter.
struct Combo : NullComboCounter {
    int32_t hits = 0, tally = 0;
    int32_t GetHits() const override { return hits; }
    int32_t GetTally() const override { return tally; }
};

using kdtest::Achievements;

class CaptainDuel : public classduel::ClassDuel {
protected:
    // Leaves c pointing at the left fighter of the bout just started. A test that starts the
    // harness again must fetch its fighter anew, as the dust test does.
    void StartCaptain(int32_t opponent = 0) {
        Start(Captain::kCharaIndex, opponent);
        c = dynamic_cast<Captain*>(&F(0));
        ASSERT_NE(nullptr, c);
        Run(2);
    }
    Captain* c = nullptr;
};

TEST_F(CaptainDuel, ChargeDashHeatUpCostAndDust) {
    StartCaptain();
    {
        SCOPED_TRACE("back charge, then forward with A and C in one frame");
        c->magic = 0;  // A and C together would heat up otherwise
        // Back is held from frame 0, and at frame 50 forward, A and C arrive together. The 51
        // frames run below just reach that press, and the trace must then show the A dash alone.
        Press(0, 0, "L");
        Press(0, 50, "RAC");
        Press(0, 53, "-");
        Run(51);
        Note();
        EXPECT_TRUE(Visited(0, "CAsp1A")) << Trace(0);
        EXPECT_FALSE(Visited(0, "CAsp1C")) << "the later request replaces the earlier: " << Trace(0);
        // Waits at most 80 frames for the dash to end, so that the next block starts from the
        // stance.
        for (int i = 0; i < 80 && c->actionKey != ActionKey("Stand0"); ++i) Run(1);
    }
    {
        SCOPED_TRACE("heat-up time");
        c->magic = 5000;
        c->StartHeatup();
        ASSERT_TRUE(c->actionFlag.Test(FighterBit::HeatUp));
        // The dash takes its cost as the action changes, with no frame run in between. The 20 left
        // must end at exactly 0, not below it.
        c->heatUpTime = 20;
        c->ChangeAction("CAsp1C");
        EXPECT_EQ(0, c->heatUpTime);
        c->EndHeatup(1);
        // Set again after EndHeatup, so that only the dash could change the 50.
        c->heatUpTime = 50;
        c->ChangeAction("CAsp1A");
        EXPECT_EQ(50, c->heatUpTime) << "out of heat-up it costs nothing";
        c->ChangeAction("Stand0");
        Run(2);
    }
}

TEST_F(CaptainDuel, DustOnEveryThirdMovingFrame) {
    // This first start only sets up the duel. Fighters are built when the harness starts, so the
    // class must be swapped before the second start below.
    StartCaptain();
    // The same battle with a Captain that notes its dust.
    RegisterFighterClass(Captain::kCharaIndex, &DustCaptain::Create, nullptr);
    std::string error;
    ASSERT_TRUE(harness->Start(&error)) << error;
    auto* d = dynamic_cast<DustCaptain*>(&F(0));
    ASSERT_NE(nullptr, d);
    Run(2);
    for (const char* dash : {"CAsp1ACr", "CAsp2B"}) {
        SCOPED_TRACE(dash);
        // Both dashes share one list, so the frames of the one before must go first.
        d->dust.clear();
        d->ChangeAction(dash);
        for (int i = 0; i < 12; ++i) {
            // Written anew before each frame, so the speed is the test's and not the dash's own:
            // moving for i from 0 to 8, still from 9 to 11.
            d->velocity[0] = i < 9 ? 0.5f : 0.0f;  // standing still from frame 9
            Run(1);
        }
        ASSERT_FALSE(d->dust.empty());
        for (uint32_t f : d->dust) {
            EXPECT_EQ(0u, f % 3) << f;
            EXPECT_LT(f, 10u) << "no dust standing still";
        }
        // The multiples of three below 10 are 0, 3, 6 and 9, so at most one of them may go without
        // dust.
        EXPECT_GE(d->dust.size(), 3u);
        d->ChangeAction("Stand0");
        Run(2);
    }
    // Puts the plain Captain back under his index, so that later bouts build him again.
    RegisterFighterClass(Captain::kCharaIndex, &Captain::Create, nullptr);
}

TEST_F(CaptainDuel, HeatUpPushBackAchievementAndShake) {
    StartCaptain();
    Combo combo;
    // The fighter holds only a pointer to the local counter, so his own is kept here and must be
    // put back before combo goes out of scope.
    IComboCounter* kept = c->comboCounter;
    c->comboCounter = &combo;
    {
        struct Case {
            bool heatUp;
            uint32_t flags;
            int32_t hits, tally;
            float hit, guard;  // factors of the two push-back speeds
        };
        // The factors fit 1 + 0.2 per hit, from 3 hits on and capped at 3: 2 hits give 1.0, 3 give
        // 1.6, 10 give 3.0 and 40 still 3.0. The tally does the same for the second speed: 4 give
        // 1.8, and 12 would give 3.4 but stop at 3.0. Flag 0x2000 or 0x400, or no heat-up, leaves
        // both speeds alone.
        const Case cases[] = {
            {true, 0x6, 2, 0, 1.0f, 1.0f},   {true, 0x6, 3, 0, 1.6f, 1.0f},  {true, 0x6, 10, 4, 3.0f, 1.8f},
            {true, 0x6, 40, 12, 3.0f, 3.0f}, {true, 0x2006, 10, 4, 1.0f, 1.0f}, {true, 0x406, 10, 4, 1.0f, 1.0f},
            {false, 0x6, 10, 4, 1.0f, 1.0f},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "heat-up " << k.heatUp << " flags " << k.flags << " hits " << k.hits
                                            << " tally " << k.tally);
            c->actionFlag.Put(FighterBit::HeatUp, k.heatUp);
            combo.hits = k.hits;
            combo.tally = k.tally;
            AttackRecord r{};
            r.flags = k.flags;
            r.knockSpeed[0] = 2.0f;
            r.knockSpeed[1] = 1.0f;
            AttackRecord base = r;
            // The qualified call runs the common fighter's version on a copy, so the comparison
            // below measures only what the Captain adds to it.
            c->PlayerTask::ApplyAttackModifiers(&base);
            c->ApplyAttackModifiers(&r);
            EXPECT_FLOAT_EQ(base.knockSpeed[0] * k.hit, r.knockSpeed[0]);
            EXPECT_FLOAT_EQ(base.knockSpeed[1] * k.guard, r.knockSpeed[1]);
        }
        c->actionFlag.Clear(FighterBit::HeatUp);
    }
    {
        SCOPED_TRACE("achievement");
        Achievements a;
        kdcs::GetKDCSInfo().achievements = &a;
        // One below, one above, then the exact count, each with both values of the second
        // argument. Of the six calls just one may unlock, and the vector comparison fails on a
        // repeat too.
        for (int32_t hits : {18, 20, 19}) {
            combo.hits = hits;
            c->OnHitConfirmed(1, 1);
            c->OnHitConfirmed(1, 0);
        }
        // The recorder is local to this block, so the global pointer must be dropped before it
        // goes.
        kdcs::GetKDCSInfo().achievements = nullptr;
        EXPECT_EQ(std::vector<int>{Captain::kAchievement}, a.unlocked) << "once: at 19 earlier hits, unguarded";
    }
    c->comboCounter = kept;
    {
        SCOPED_TRACE("the shake of a landed catch");
        struct Case {
            int32_t guarded, repelled;
            float strength;  // 0: no shake
        };
        for (const Case& k : {Case{0, 0, 1.0f}, Case{1, 0, 0.5f}, Case{0, 1, 0.0f}}) {
            c->ChangeAction("CAhsp1");
            // Cleared after the action change, so that only events raised by the direct
            // CAhsp1_Update call are counted. The marks are likewise set after the change, just
            // before the call.
            ClearCharaEvents();
            c->hitLanded = 1;
            c->scriptMarks[0] = k.guarded;
            c->scriptMarks[1] = k.repelled;
            c->CAhsp1_Update();
            const CharaEvent* shake = nullptr;
            for (uint32_t i = 0; i < GetCharaEventCount(); ++i)
                if (GetCharaEvent(i)->type == CharaEventType::ScreenShake) shake = GetCharaEvent(i);
            if (k.strength == 0.0f) {
                EXPECT_EQ(nullptr, shake) << "repelled";
                continue;
            }
            ASSERT_NE(nullptr, shake);
            EXPECT_EQ(1, shake->I(0));
            EXPECT_FLOAT_EQ(k.strength, shake->F(1));
            EXPECT_FLOAT_EQ(k.strength, shake->F(2));
            EXPECT_EQ(16, shake->I(3));
        }
        ClearCharaEvents();
        c->hitLanded = 0;
        c->ChangeAction("Stand0");
    }
}

TEST_F(CaptainDuel, AgainstGunnerBothAppearInThePairAndTheClothIsBuilt) {
    StartCaptain(5);
    for (int side = 0; side < 2; ++side) {
        ActionKey own, wish;
        F(side).GetAppearActionNames(own, wish);
        EXPECT_EQ(ActionKey("Appear3"), own) << side;
        EXPECT_EQ(ActionKey("Appear3"), wish) << side;
    }
    // Against Gunner every voice variant is voice 9 on channel 1.
    c->StopVoices();
    // Variant 3 is asked for and voice 9 must sound in its place.
    c->PlayVoiceVariant(3);
    EXPECT_TRUE(c->IsVoicePlaying(9));
    EXPECT_FALSE(c->IsVoicePlaying(3));
    EXPECT_EQ(1, c->voiceChannel);
    EXPECT_EQ(0, c->fixedVoiceChannel) << "the lock is only for the call";
    c->StopVoices();
    // Four chains of three points and a tip on the generated skeleton.
    CNextAffModelManager* m = c->GetModelManager();
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, m->Cloth());
    EXPECT_EQ(16, m->Cloth()->GetNodeCount());
    // The capsule pairs all lie on the generated skeleton, so all eight are kept.
    const NextClothCapsule* capsules = nullptr;
    int32_t capsuleCount = 0;
    m->Cloth()->GetCapsules(&capsules, &capsuleCount);
    ASSERT_EQ(8, capsuleCount);
    for (int32_t i = 0; i < capsuleCount; ++i) {
        EXPECT_LT(capsules[i].boneA, m->Kinetic().GetBoneCount());
        EXPECT_LT(capsules[i].boneB, m->Kinetic().GetBoneCount());
    }
    // The first pair must keep its place at the head of the list, with its bones in this order.
    EXPECT_EQ(50, capsules[0].boneA);
    EXPECT_EQ(51, capsules[0].boneB);
}

// Walking back, the cloak lags into the Captain's legs: the capsules on his
// legs keep every point of it out of their thighs and shins.
TEST_F(CaptainDuel, TheCloakStaysOutsideHisLegsAsHeWalksBack) {
    StartCaptain();
    CNextAffModelManager* m = c->GetModelManager();
    ASSERT_NE(nullptr, m);
    const INextClothSim* cloth = m->Cloth();
    ASSERT_NE(nullptr, cloth);
    ASSERT_EQ(16, cloth->GetNodeCount());
    const CNextKinetic& bones = m->Kinetic();
    // Half the thickness of the figure's thighs, in the world.
    const float leg = 0.65f * kit::LookOf(Captain::kCharaIndex).girth * std::fabs(m->scale.y);
    // Three joints make two segments for each leg, thigh to shin and shin to foot.
    const int32_t legs[2][3] = {{fighter::kThigh, fighter::kShin, fighter::kFoot},
                                {fighter::kThigh2, fighter::kShin2, fighter::kFoot2}};
    // The distance of a point from the segment a-b, and a frame's place.
    const auto fromSegment = [](const m3d::Vec3& p, const m3d::Vec3& a, const m3d::Vec3& b) {
        const m3d::Vec3 e = b - a, w = p - a;
        const float ee = e.x * e.x + e.y * e.y + e.z * e.z;
        // Clamping keeps the nearest point on the segment: for a (0,0,0), b (0,10,0) and p
        // (3,12,0), t is 120/100, cut to 1, and the distance is taken from b, about 3.6. Two
        // joints in one place give t = 0 instead of a division by zero.
        const float t = ee > 0.0f ? std::clamp((w.x * e.x + w.y * e.y + w.z * e.z) / ee, 0.0f, 1.0f) : 0.0f;
        return m3d::Length(w - e * t);
    };
    // The translation lies in the matrix's fourth row.
    const auto at = [](const m3d::Mat4& m) { return m3d::Vec3{m.m[3][0], m.m[3][1], m.m[3][2]}; };
    const float startX = c->position[0];
    // Back depends on the side he faces. The key is not released, so he walks through all 90
    // frames.
    Press(0, 0, c->facing != 0 ? "L" : "R");
    float nearest = 1e9f;
    // The minimum runs over every frame, both legs, both segments and all 16 points, so a single
    // frame with one point too close is enough to fail.
    for (int frame = 0; frame < 90; ++frame) {
        Run(1);
        for (const auto& l : legs)
            for (int s = 0; s < 2; ++s) {
                const m3d::Mat4* a = bones.GetWorldMatrix(uint32_t(l[s]));
                const m3d::Mat4* b = bones.GetWorldMatrix(uint32_t(l[s + 1]));
                ASSERT_TRUE(a && b);
                for (int32_t i = 0; i < cloth->GetNodeCount(); ++i)
                    nearest = std::min(nearest, fromSegment(at(cloth->GetNode(i)->frame), at(*a), at(*b)));
            }
    }
    std::printf("walked back %.1f; the cloak's nearest point %.2f from a leg's middle (leg %.2f)\n",
                std::fabs(c->position[0] - startX), nearest, leg);
    // Without this a Captain who never moved could pass, his cloak hanging at rest.
    EXPECT_GT(std::fabs(c->position[0] - startX), 5.0f) << "he walked back";
    EXPECT_GT(nearest, leg) << "a point of the cloak inside a leg";
}

}  // namespace
