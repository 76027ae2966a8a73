// The sample fighter's trailed attacks in the duel: each standing attack
// starts its trail (ribbon, flame, bolt, sparks), finishes it by ID as the
// attack ends, and the groups go; the duel's hash covers them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "effects/trail/TrackEffect.h"
#include "engine/NextGraphic.h"
#include "engine/NextModel.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tests/models/ModelTestSupport.h"
#include "tools/kit/TrailPackWriter.h"
#include "tools/duel/DuelHarness.h"

TEST(TrailsDuel, TrailedAttacksCreateFinishAndDelete) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    // Each standing attack in turn, every 60 frames, by both players.
    duel::InputScript script;
    const char* const attacks[] = {"A", "B", "C", "X"};
    // Attacks start at frames 60, 120 and so on to 2940, 49 in all, cycling through the four
    // buttons. Each is held for four frames and then let go, so the next one is a new press.
    for (uint32_t f = 60, k = 0; f < 3000; f += 60, ++k) {
        uint32_t mask = 0;
        ASSERT_TRUE(duel::ParseButtons(attacks[k % 4], &mask));
        for (int32_t player = 0; player < 2; ++player) {
            script.Hold(f, player, mask);
            script.Hold(f + 4, player, 0);
        }
    }
    harness.SetInput(&script);
    std::set<int32_t> kinds, ids;
    int finished = 0, emptied = 0;
    size_t before[2] = {};
    bool sawHashChange = false;
    for (int f = 0; f < 3000; ++f) {
        harness.Step();
        for (int side = 0; side < 2; ++side) {
            // The fighter holds its manager through a base pointer; the cast gives null if it is
            // some other kind of manager, which the assertion reports.
            auto* m = dynamic_cast<CTrackEffectManager*>(harness.Fighter(side)->trackEffects);
            ASSERT_NE(nullptr, m) << "the fighter has its trail manager";
            for (size_t i = 0; i < m->GroupCount(); ++i) {
                const CTrackEffectGroup* g = m->Group(i);
                kinds.insert(g->kind);
                // A group with a negative id is one already finished but not yet deleted. It is
                // counted on every frame it lingers, so `finished` counts sightings: one group
                // lingering for five frames adds five.
                if (g->id >= 0) ids.insert(g->id);
                else ++finished;
            }
            // Counts only the step from some groups to none, by comparing with the same side's
            // count on the frame before.
            if (before[side] > 0 && m->GroupCount() == 0) ++emptied;
            // A plain ITrackEffectManager serves as the hash of having no trails; a manager with
            // groups has to give something else at least once.
            if (m->GroupCount() > 0 && m->StateHash() != ITrackEffectManager{}.StateHash()) sawHashChange = true;
            before[side] = m->GroupCount();
        }
    }
    std::string seen;
    for (int32_t k : kinds) seen += std::to_string(k) + " ";
    EXPECT_TRUE(kinds.count(CTrackEffectGroup::kRibbon)) << "kinds seen: " << seen;
    EXPECT_TRUE(kinds.count(CTrackEffectGroup::kFire)) << "kinds seen: " << seen;
    EXPECT_TRUE(kinds.count(CTrackEffectGroup::kLine)) << "kinds seen: " << seen;
    EXPECT_TRUE(kinds.count(CTrackEffectGroup::kParticle)) << "kinds seen: " << seen;
    // Finished groups were left out of `ids`, so their negative ids can't fail this range check.
    for (int32_t id : ids) EXPECT_TRUE(id >= 1 && id <= 4) << "the script's ids only: " << id;
    EXPECT_GT(finished, 0) << "attacks finish their trails by ID";
    EXPECT_GT(emptied, 0) << "and the groups go";
    EXPECT_TRUE(sawHashChange);
}

// The same inputs give the same hashes with the trails running.
TEST(TrailsDuel, SameInputsSameHashes) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    const duel::InputScript script = duel::InputScript::Sparring(2000, 5);
    std::vector<uint64_t> runs[2];
    for (auto& run : runs) {
        // Built anew inside the loop, so the first duel is torn down before the second one starts.
        duel::DuelHarness harness(config);
        std::string error;
        ASSERT_TRUE(harness.Start(&error)) << error;
        harness.SetInput(&script);
        for (int f = 0; f < 2000; ++f) run.push_back(harness.Step());
    }
    // Checked first because the loop below indexes both runs by the length of the first. That loop
    // stops at the first mismatch, which names the frame where the duels part.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) ASSERT_EQ(runs[0][i], runs[1][i]) << "frame " << i;
}

// A level-up makes the built-in lightning trail on the fighter's own bones.
TEST(TrailsDuel, LevelUpMakesTheLightningTrail) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    PlayerTask* f = harness.Fighter(0);
    auto* m = dynamic_cast<CTrackEffectManager*>(f->trackEffects);
    ASSERT_NE(nullptr, m);
    // Nothing may hold this id beforehand, or the group found below might not come from the
    // level-up.
    ASSERT_EQ(nullptr, m->FindById(PlayerTask::kLightningTrailId));
    f->SpawnLevelUpEffect();
    // Looked up with no Step in between, so the trail has to exist as soon as SpawnLevelUpEffect
    // returns. The pointer is not used once stepping begins, as the group is deleted during those
    // steps.
    const CTrackEffectGroup* g = m->FindById(PlayerTask::kLightningTrailId);
    ASSERT_NE(nullptr, g) << "the level-up's trail";
    EXPECT_EQ(CTrackEffectGroup::kLine, g->kind);
    EXPECT_EQ(0, g->bone);
    EXPECT_FLOAT_EQ(0.8f, g->spacing) << "density 8";
    EXPECT_EQ(0u, g->start);
    EXPECT_EQ(20u, g->end);
    // Compares addresses: the trail has to follow this fighter's own Kinetic object, not an equal
    // one elsewhere.
    EXPECT_EQ(f->GetModelManager() ? &f->GetModelManager()->Kinetic() : nullptr, g->bones);
    // Stops as soon as the group is gone; 60 steps is only the cap that keeps a trail that never
    // ends from hanging the test.
    for (int i = 0; i < 60 && m->FindById(PlayerTask::kLightningTrailId); ++i) harness.Step();
    EXPECT_EQ(nullptr, m->FindById(PlayerTask::kLightningTrailId)) << "it ends on its own";
}

// Drawing the trails on a GL device changes nothing the game decides: the
// long sparring duel hashes the same frame by frame with both fighters'
// trail scenes drawn every frame as without any device. The first frame that
// draws each kind on the fighters' own skeletons is read back and saved:
// ribbons blue-white, flames red-orange, bolts lit.
TEST(TrailsDuel, SameHashesWithAGlDevice) {
    constexpr uint32_t kFrames = 10000;
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    const duel::InputScript script = duel::InputScript::Sparring(kFrames, 7);
    std::vector<uint64_t> runs[2];
    uint64_t batches = 0;
    std::set<int32_t> captured;
    // Run 0 has no device and gives the reference hashes; run 1 repeats the duel with GL. If no GL
    // device can be made, the whole test is skipped, the comparison included.
    for (int withGl = 0; withGl < 2; ++withGl) {
        std::unique_ptr<modeltest::Scene> scene;
        if (withGl) {
            scene = std::make_unique<modeltest::Scene>(true, 256);
            if (!scene->ok) GTEST_SKIP() << "no headless GL device";
            CNextView& v = *scene->graphic.CurrentView();
            v.orthographic = 0;
            v.eye = {0, 50, -50};  // the duel's own camera
            v.target = {0, 7, 0};
            v.Apply(true);
            CTrackResourceManager::SetGraphic(&scene->graphic);
            const kit::Bytes pack = kit::TrailPack();
            CTrackResourceManager::CreateTextureFrom(pack.data(), pack.size());
            ASSERT_EQ(1, CTrackResourceManager::CreateShader(scene->Device()));
        }
        // Held by pointer so that it can be destroyed by hand before the trail resources are
        // released at the end of the pass.
        auto harness = std::make_unique<duel::DuelHarness>(config);
        std::string error;
        ASSERT_TRUE(harness->Start(&error)) << error;
        harness->SetInput(&script);
        const uint64_t before = TrackStats().batches;
        for (uint32_t f = 0; f < kFrames; ++f) {
            // The hash is taken before this frame is drawn, so a draw that disturbed the game
            // would first show in a later frame's hash.
            runs[withGl].push_back(harness->Step());
            if (!scene) continue;
            // The first frame where a kind draws enough quads is read back
            // with only that kind's scenes drawn.
            int32_t quads[8] = {};
            for (int side = 0; side < 2; ++side)
                if (auto* m = dynamic_cast<CTrackEffectManager*>(harness->Fighter(side)->trackEffects))
                    for (size_t i = 0; i < m->GroupCount(); ++i) {
                        const CTrackEffectGroup* t = m->Group(i);
                        // Kinds outside 0 to 7 are passed over to stay within the array.
                        if (t->kind >= 0 && t->kind < 8) quads[t->kind] += t->quads;
                    }
            int32_t only = -1;
            // At most one kind is taken per frame, in this order. If ribbon has 12 quads and flame
            // 30 on the same frame, the ribbon is captured now and the flame waits for a later
            // frame with at least 10 quads.
            for (int32_t k : {int32_t(CTrackEffectGroup::kRibbon), int32_t(CTrackEffectGroup::kFire),
                              int32_t(CTrackEffectGroup::kLine)})
                if (only < 0 && !captured.count(k) && quads[k] >= 10) only = k;
            const bool capture = only >= 0;
            // Scenes are told apart by texture index, so the chosen kind is turned into one. With
            // nothing chosen this comes to 3 but is not used, since every scene is then drawn.
            const int32_t texture = only == CTrackEffectGroup::kRibbon ? 0 : only == CTrackEffectGroup::kFire ? 2 : 3;
            CNextGraphic& g = scene->graphic;
            g.BeginFrame();
            g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
            for (int side = 0; side < 2; ++side)
                if (auto* m = dynamic_cast<CTrackEffectManager*>(harness->Fighter(side)->trackEffects))
                    for (size_t i = 0; i < m->SceneCount(); ++i)
                        if (!capture || m->Scene(i)->textureIndex == texture) m->Scene(i)->Draw(&g);
            g.EndFrame();
            // Every frame is drawn, but only a captured one is read back, at most three times in
            // 10000 frames.
            if (!capture) continue;
            captured.insert(only);
            std::vector<uint8_t> px;
            gfx::Surface* target = g.MainTarget().color.surface;
            ASSERT_TRUE(g.Device()->ReadPixels(target, px));
            gfx::SaveScreenshot(g.Device(), target, "trails_duel_kind" + std::to_string(only) + ".png");
            uint32_t lit = 0, reddish = 0, bluish = 0;
            // Pixels are four bytes each, blue first. Those whose channels add up to less than 120
            // count as background, so faint edges don't weigh on the colour checks.
            for (size_t p = 0; p + 3 < px.size(); p += 4) {
                const uint32_t b = px[p], gr = px[p + 1], r = px[p + 2];
                if (r + gr + b < 120) continue;
                ++lit;
                // The two tests leave a gap: red 200 with blue 180 counts as neither reddish nor
                // bluish.
                reddish += r > b + 40 ? 1 : 0;
                bluish += b >= r ? 1 : 0;
            }
            const std::string what = "kind " + std::to_string(only) + " at frame " + std::to_string(f);
            EXPECT_GT(lit, 20u) << what << ": the trail shows";
            EXPECT_LT(lit, 256u * 256u / 3) << what << ": a trail, not a fill";
            // More than half of the lit pixels must have the kind's colour: with 101 lit, at least
            // 51. Bolts are checked for the lit area only.
            if (only == CTrackEffectGroup::kFire) {
                EXPECT_GT(reddish, lit / 2) << what << ": red-orange";
            }
            if (only == CTrackEffectGroup::kRibbon) {
                EXPECT_GT(bluish, lit / 2) << what << ": blue-white";
            }
        }
        harness.reset();  // the managers let go of the shared buffers first
        if (scene) {
            batches = TrackStats().batches - before;
            // The scene, and the device with it, lives until the end of this loop pass, so the
            // shader and textures are released while it still exists.
            CTrackResourceManager::ReleaseShader();
            CTrackResourceManager::Release();
            CTrackResourceManager::SetGraphic(nullptr);
        }
    }
    EXPECT_GT(batches, 100u) << "the trails were drawn";
    EXPECT_EQ(3u, captured.size()) << "a frame of each of ribbon, flame and bolt alone";
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) ASSERT_EQ(runs[0][i], runs[1][i]) << "frame " << i;
}
