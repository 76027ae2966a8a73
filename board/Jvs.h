// The arcade I/O board as the game sees it, and the holder of the arcade
// devices. On the PC the board is always the null board, whose switches
// never move (headless runs may choose a scripted one, app/ScriptedBoard.h).
#pragma once

#include <cstddef>
#include <cstdint>

class IIncome;

class IJVS {
public:
    // Every board's switch buffer is at least this long: the input update
    // reads two bytes per slot at kSwitchSlotOffset + 2 x slot, slots 0 to 3.
    static constexpr size_t kSwitchSlotOffset = 388;
    static constexpr size_t kSwitchBufferSize = 512;

    virtual ~IJVS() = default;

    virtual int32_t Open(const char* port) = 0;
    virtual int32_t Close() = 0;
    // 1 when the switches were read and the input update may use them.
    virtual int32_t Poll() = 0;
    // 1: one switch buffer with two bytes per slot.
    virtual int32_t GetLayout() = 0;
    // The switch buffer (kSwitchBufferSize bytes).
    virtual const uint8_t* GetSwitchData(int32_t player, int32_t flag) = 0;
    virtual int32_t Output() = 0;
    virtual int32_t Refresh() = 0;
    virtual const char* GetVersion() = 0;
    virtual int32_t Unused8() = 0;
    virtual int32_t Unused9() = 0;
    // Told once when the error screen opens.
    virtual void OnErrorShown() = 0;
    // Negative: failed; 1: ready; other values: still starting.
    virtual int32_t GetInitStatus() = 0;
    virtual int32_t HasServiceSwitchError() = 0;
    virtual int32_t HasIOError() = 0;
    virtual int32_t IsTestSwitchOn() = 0;
    virtual int32_t IsSwitchPressed(int32_t layoutCode) = 0;
    virtual int32_t TestOption(int32_t n) = 0;
    virtual void Unused18() = 0;

    void SetMode(int32_t value) { mode_ = value; }
    void SetSizes(int32_t a, int32_t b) {
        sizeA_ = a;
        sizeB_ = b;
    }
    int32_t GetMode() const { return mode_; }
    int32_t GetSizeA() const { return sizeA_; }
    int32_t GetSizeB() const { return sizeB_; }

private:
    int32_t mode_ = 0;
    int32_t sizeA_ = 0;
    int32_t sizeB_ = 0;
};

// The board of a machine without one.
class CJVS_NULL : public IJVS {
public:
    int32_t Open(const char*) override { return 1; }
    int32_t Close() override { return 1; }
    int32_t Poll() override { return 1; }
    int32_t GetLayout() override { return 1; }
    const uint8_t* GetSwitchData(int32_t player, int32_t flag) override;
    int32_t Output() override { return 1; }
    int32_t Refresh() override { return 1; }
    const char* GetVersion() override { return "JVS Interface NULLPO Version"; }
    int32_t Unused8() override { return 0; }
    int32_t Unused9() override { return 2; }
    void OnErrorShown() override {}
    int32_t GetInitStatus() override { return 1; }
    int32_t HasServiceSwitchError() override { return 0; }
    int32_t HasIOError() override { return 0; }
    int32_t IsTestSwitchOn() override { return 0; }
    int32_t IsSwitchPressed(int32_t) override { return 0; }
    int32_t TestOption(int32_t) override { return 0; }
    void Unused18() override {}
};

// The board (always the null board) and the income device: the recorder
// when arcadeDevices is set, else the null device. Answers 1 when both
// exist; what cannot be allocated stays null.
int CreateArcadeDevices(int arcadeDevices);
// Deletes both and clears the pointers; answers 1.
int DeleteArcadeDevices();
IJVS* GetJVS();
// True when a real (or scripted) board is there, not the null board.
bool IsBoardAttached();
IIncome* GetIncome();
// The operator test menu, opened when the board reports its test switch:
// the arcade screens install its creator at start-up.
class CNextSequence;
using TestMenuCreator = CNextSequence* (*)(void* argument);
void SetTestMenuCreator(TestMenuCreator creator);
TestMenuCreator GetTestMenuCreator();
// Tests put their own board in place (owned by the caller; null clears).
void SetJVSForTest(IJVS* board);
