// Puts every game-wide record back to its start-up state, points the save
// folder at a fresh temporary folder and the calendar at a fake one.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "records/SaveImage.h"
#include "records/TrainingInfo.h"
#include "records/UnlockRecord.h"
#include "engine/NextRandom.h"
#include "platform/Calendar.h"
#include "tests/support/TestSupport.h"

// Gives a test a known world. The records are process-wide objects, so values left by one test
// would reach the next: SetUp puts them back before the body runs, and TearDown unhooks what
// belongs to the fixture. A derived fixture that overrides either must also call it, as
// GameStateTest does.
class RecordsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        calendar_.Set(plat::FakeCalendar::ToSeconds({2026, 12, 16, 10, 0, 0}));
        plat::SetActiveCalendar(&calendar_);
        GetSaveStorage().SetFolder(dir_.Path() + "/save");
        ResetLiveRecords();
        // Seeding follows the resets, so a number drawn while resetting could not shift a test's
        // sequence or its draw count.
        RandomSeed(1);
        SetRandomDrawCounter(0);
    }
    void TearDown() override {
        // calendar_ dies with the fixture, so the global pointer must go first. The same holds for
        // a cockpit owned by a derived fixture.
        plat::SetActiveCalendar(nullptr);
        GetSaveStorage().SetFolder(SaveStorage::kDefaultFolder);
        GetGameState().cockpit = nullptr;
        GetGameState().creditManager = nullptr;
    }

    static void ResetLiveRecords() {
        GetGameOptions().SetDefaults();
        GetTrainingInfo().Reset();
        GetUnlockRecord().Reset();
        GetGameState().Reset();
        GetGameState().ResetRankingAndLog();
        kdcs::sr::GetSrInfo().Reset();
        kdcs::sr::GetSrInfo().rankings.ResetTable(-1);
        kdcs::ta::GetTAInfo().Reset();
        kdcs::ta::GetTAInfo().records.ResetEntry(-1);
        kdcs::GetKDCSInfo() = kdcs::KDCSInfo{};
        GetSaveDataFlag().value = 0;
    }

    std::string SaveFolder() const { return dir_.Path() + "/save/"; }
    std::string SavePath() const { return SaveFolder() + "save.dat"; }
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error_code overload a missing folder gives an empty list instead of an
        // exception. The iterator promises no order, hence the sort.
        for (const auto& e : std::filesystem::directory_iterator(SaveFolder(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    kdtest::TempDir dir_{"records"};
    plat::FakeCalendar calendar_;
};
