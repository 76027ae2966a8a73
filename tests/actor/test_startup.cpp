// The actor core's start-up entries: registered once, and the resident-data
// phase leaves the common motion table sorted before any script runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actor/ActionTable.h"
#include "actor/ActorStartup.h"
#include "actor/CharaServices.h"
#include "app/StartupList.h"

namespace {

TEST(ActorStartup, RegistersItsTablesWithTheResidentDataAndSortsThem) {
    GetStartupList().Clear();
    RegisterActorModules();
    RegisterActorModules();  // a second registration adds nothing
    const std::vector<std::string> names = GetStartupList().Names(StartupPhase::ResidentData);
    EXPECT_EQ((std::vector<std::string>{"script opcode table", "common motion table", "common sound bank"}), names);

    EXPECT_EQ(0, GetStartupList().Start(StartupPhase::ResidentData));
    EXPECT_TRUE(IsCommonActionTableSorted());
    EXPECT_NE(nullptr, FindCommonActionEntry("Stand0"));
    const ActionTableEntry* guard = FindCommonActionEntry("gdstand1");
    ASSERT_NE(nullptr, guard);
    EXPECT_NE(nullptr, guard->update) << "the guard rows are bound once the table is sorted";
    EXPECT_EQ(nullptr, GetCommonSoundBank()) << "no application bank in a unit test";
    GetStartupList().Stop(StartupPhase::ResidentData);
    GetStartupList().Clear();
}

}  // namespace
