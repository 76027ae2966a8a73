// The arcade I/O board as the game sees it. On the PC the board is always the
// null board, whose switches never move.
#pragma once

#include <cstddef>
#include <cstdint>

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

    void SetMode(int32_t value) { mode_ = value; }
    void SetSizes(int32_t a, int32_t b) {
        sizeA_ = a;
        sizeB_ = b;
    }
    int32_t GetMode() const { return mode_; }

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
};
