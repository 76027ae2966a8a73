/*
 * Creates, hands out and deletes the process-wide board and income device. g_boardOwned tells
 * whether the board was allocated here, so a board put in by a test is dropped without being
 * deleted. The income device has no such flag and is deleted however it was set.
 */
#include "board/Jvs.h"

#include <new>
#include <typeinfo>

#include "board/IncomeDevice.h"
#include "board/Income.h"
#include "board/ScriptedBoard.h"

namespace {
IJVS* g_board = nullptr;
bool g_boardOwned = false;
}  // namespace

const uint8_t* CJVS_NULL::GetSwitchData(int32_t, int32_t) {
    static const uint8_t kNoSwitches[kSwitchBufferSize] = {};
    return kNoSwitches;
}

int CreateArcadeDevices(int arcadeDevices) {
    // Releases an earlier pair first, so a repeated call replaces the devices instead of leaking
    // them.
    DeleteArcadeDevices();
    g_board = WantsScriptedBoard() ? CreateScriptedBoardFromEnvironment() : new (std::nothrow) CJVS_NULL;
    g_boardOwned = g_board != nullptr;
    IIncome* income = arcadeDevices ? static_cast<IIncome*>(new (std::nothrow) CIncome)
                                    : static_cast<IIncome*>(new (std::nothrow) CIncome_NULL);
    SetIncomeDevice(income);
    return g_board && income ? 1 : 0;
}

int DeleteArcadeDevices() {
    if (g_boardOwned) delete g_board;
    g_board = nullptr;
    g_boardOwned = false;
    delete GetIncomeDevice();
    SetIncomeDevice(nullptr);
    return 1;
}

IJVS* GetJVS() { return g_board; }
// typeid compares the exact dynamic type, so a scripted board counts as attached although it
// derives from CJVS_NULL.
bool IsBoardAttached() { return g_board && typeid(*g_board) != typeid(CJVS_NULL); }
IIncome* GetIncome() { return GetIncomeDevice(); }

namespace {
TestMenuCreator g_testMenu = nullptr;
}

void SetTestMenuCreator(TestMenuCreator creator) { g_testMenu = creator; }
TestMenuCreator GetTestMenuCreator() { return g_testMenu; }

void SetJVSForTest(IJVS* board) {
    if (g_boardOwned) delete g_board;
    g_board = board;
    g_boardOwned = false;
}
