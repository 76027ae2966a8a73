// Income devices: the recorder that logs coin and game events as 24-byte
// records to a file or a serial port, and the null device of a machine
// without one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/IncomeDevice.h"
#include "platform/Calendar.h"
#include "platform/SerialPort.h"

namespace IncomeKind {
enum : uint32_t {
    kOpened = 0x00000000,
    kClosed = 0x01000000,
    kBoot = 0x02000000,
    kArcadeStart = 0x0D000000,
    kCoin = 0x0E000000,
};
}

constexpr size_t kIncomeRecordSize = 24;
// Names as long as the recorder's 260-character buffer are refused.
constexpr size_t kIncomeNameLimit = 259;

// {kind, value, local time as eight u16: year, month, day of week, day,
// hour, minute, second, milliseconds}, little-endian.
std::array<uint8_t, kIncomeRecordSize> MakeIncomeRecord(uint32_t kind, int32_t value,
                                                        const plat::LocalDateTime& time);

class CIncome final : public IIncome {
public:
    ~CIncome() override;
    // Names beginning with "COM" open a serial port, any other a log file
    // (which gains a record of kind 0). 0 when already open or on failure.
    int Open(const char* name) override;
    int Close() override;
    // Appends one record; 0 when closed or when the write failed.
    int Record(uint32_t kind, int32_t value) override;
    const char* GetVersion() override { return "Income Libraly Version 1.0 2004/04/15"; }

    bool IsOpen() const { return !name_.empty(); }
    bool OnPort() const { return port_.IsOpen(); }

private:
    bool Write(uint32_t kind, int32_t value);

    std::string name_;  // empty while closed
    plat::SerialPort port_;
};

class CIncome_NULL final : public IIncome {
public:
    int Open(const char*) override { return 1; }
    int Close() override { return 1; }
    int Record(uint32_t, int32_t) override { return 1; }
    const char* GetVersion() override { return "Income Interface NULL Version"; }
};
