// Every sample stage in the battle screen: it loads with its objects and
// script, runs 300 frames the same way twice, and its objects are back in
// their return action after the first round's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "battle/RoundManager.h"
#include "battle/VSMain.h"
#include "battle/stage/BGCharaTask.h"
#include "battle/stage/BGTask.h"
#include "engine/NextTask.h"
#include "tools/battle/BattleHarness.h"

namespace {

// Walks the battle's task list from the entry after its head and returns the first BGTask. Null
// means no battle, a task manager of another type or no stage task in the list, so callers check
// it on every frame.
BGTask* FindStage(const VSMain* battle) {
    auto* tasks = battle ? dynamic_cast<CNextTaskManager*>(battle->GetTaskManager()) : nullptr;
    if (!tasks) return nullptr;
    for (CNextTask* t = tasks->GetHead()->GetNext(); t; t = t->GetNext())
        if (auto* stage = dynamic_cast<BGTask*>(t)) return stage;
    return nullptr;
}

// One hash per frame, plus what the stage showed on the last frame it was initialised. If it never
// was, the defaults stay and fail the test's checks on objects, script and colour.
struct StageRun {
    std::vector<uint64_t> hashes;
    size_t objects = 0;
    bool script = false;
    uint32_t clearColour = 0;
};

StageRun PlayStage(int32_t stage, uint32_t frames) {
    duel::BattleConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.demo = false;
    config.mode = 7;
    config.stage = stage;
    StageRun run;
    duel::BattleHarness h(config);
    std::string error;
    // EXPECT, because ASSERT's bare return does not compile in a function that returns a value.
    EXPECT_TRUE(h.Start(&error)) << error;
    for (uint32_t f = 0; f < frames; ++f) {
        run.hashes.push_back(h.Step());
        if (const BGTask* s = FindStage(h.Battle()); s && s->IsInitialised()) {
            run.objects = s->Objects().size();
            run.script = s->GetStageScript() != nullptr;
            run.clearColour = GetApplication()->GetClearColor();
        }
    }
    return run;
}

TEST(Stages, EveryStageLoadsAndRunsTheSameTwice) {
    for (int32_t stage = 0; stage < StageKind::Count; ++stage) {
        const StageRun a = PlayStage(stage, 300);
        const StageRun b = PlayStage(stage, 300);
        EXPECT_GE(a.objects, 5u) << stage;
        EXPECT_TRUE(a.script) << stage;
        // The top byte must be 0xFF and the other three not all zero: an unset 0 fails here, a
        // plain 0xFF000000 on the next line.
        EXPECT_EQ(0xFFu, a.clearColour >> 24) << stage;
        EXPECT_NE(0xFF000000u, a.clearColour) << stage;
        // Equal lengths first, since the loop indexes both vectors by a's size.
        ASSERT_EQ(a.hashes.size(), b.hashes.size());
        for (size_t f = 0; f < a.hashes.size(); ++f) ASSERT_EQ(a.hashes[f], b.hashes[f]) << stage << " frame " << f;
    }
}

// The round manager's round end resets the objects: held in their win
// action up to that frame, they are back in their return action right after.
TEST(Stages, TheFirstRoundsEndReturnsTheObjects) {
    duel::BattleConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.demo = false;
    config.mode = 5;
    config.stage = StageKind::Town;
    // Player 1 walks in and keeps attacking; player 2 stands.
    duel::InputScript script;
    uint32_t walk = 0, attack = 0;
    ASSERT_TRUE(duel::ParseButtons("R", &walk));
    ASSERT_TRUE(duel::ParseButtons("RA", &attack));
    script.Hold(0, 0, walk);
    // Attack joins the walk at f and is dropped at f + 6: 300 and 306, then 324 and 330, so the
    // button is pressed anew in each cycle.
    for (uint32_t f = 300; f < 8000; f += 24) {
        script.Hold(f, 0, attack);
        script.Hold(f + 6, 0, walk);
    }
    duel::BattleHarness h(config);
    std::string error;
    ASSERT_TRUE(h.Start(&error)) << error;
    h.SetInput(&script);
    int32_t afterEnd = -1;
    size_t checked = 0;
    for (uint32_t f = 0; f < 8000 && afterEnd < 3; ++f) {
        h.Step();
        const VSMain* b = h.Battle();
        const RoundManager* r = b ? b->GetRoundManager() : nullptr;
        const BGTask* stage = FindStage(b);
        if (!r || !stage) continue;
        // State 21 first seen sets 0, and the increment below makes it 1 on that same frame. The
        // objects are checked at 3, two counted frames later, which also ends the loop.
        if (afterEnd < 0 && r->GetState() == 21) afterEnd = 0;
        if (afterEnd < 0) {
            // Forced again on each such frame; objects already in their return action would pass
            // the check without any reset.
            if (b->GetState() == 6)
                for (BGCharaTask* o : stage->Objects())
                    if (!o->KeepsOnReset()) o->ChangeAction("Win0");
            continue;
        }
        if (++afterEnd < 3) continue;
        for (const BGCharaTask* o : stage->Objects()) {
            if (o->KeepsOnReset()) continue;  // a copy list's placeholder
            const ActionKey back = o->GetReturnAction();
            EXPECT_EQ(0, std::memcmp(back.name, o->actionKey.name, sizeof back.name))
                << std::string(reinterpret_cast<const char*>(o->actionKey.name), sizeof back.name);
            ++checked;
        }
    }
    EXPECT_EQ(3, afterEnd) << "the first round ended";
    // Without this, a stage whose objects were all skipped would pass with nothing compared.
    EXPECT_GE(checked, 5u);
}

}  // namespace
