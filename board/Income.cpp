/*
 * Packs coin and game events into fixed-size records and sends them to a serial port or appends
 * them to a log file. Open picks the target from the name, and the stored name doubles as the open
 * flag. Record, Close and a file's Open all go through Write, which stamps the local time; opening
 * a port writes no record.
 */
#include "board/Income.h"

#include <cstring>
#include <vector>

#include "records/LeBytes.h"
#include "platform/os.h"

namespace {

// 0 Sunday .. 6 Saturday (Sakamoto's rule).
uint16_t DayOfWeek(int y, int m, int d) {
    static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 1 || m > 12) return 0;
    // January and February count towards the previous year, so a leap day falls at the year's end.
    // 1 March 2024 gives 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday.
    if (m < 3) y -= 1;
    int w = (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + d) % 7;
    return static_cast<uint16_t>(w < 0 ? w + 7 : w);
}

}  // namespace

std::array<uint8_t, kIncomeRecordSize> MakeIncomeRecord(uint32_t kind, int32_t value,
                                                        const plat::LocalDateTime& t) {
    std::array<uint8_t, kIncomeRecordSize> r{};
    le::PutU32(r.data(), 0, kind);
    le::PutU32(r.data(), 4, static_cast<uint32_t>(value));
    const uint16_t fields[8] = {static_cast<uint16_t>(t.year),   static_cast<uint16_t>(t.month),
                                DayOfWeek(t.year, t.month, t.day), static_cast<uint16_t>(t.day),
                                static_cast<uint16_t>(t.hour),   static_cast<uint16_t>(t.minute),
                                static_cast<uint16_t>(t.second), 0};
    for (int i = 0; i < 8; ++i) {
        r[8 + 2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
        r[9 + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
    }
    return r;
}

CIncome::~CIncome() { Close(); }

int CIncome::Open(const char* name) {
    if (IsOpen() || !name || !*name) return 0;
    const size_t length = std::strlen(name);
    if (length > kIncomeNameLimit) return 0;
    if (std::strncmp(name, "COM", 3) == 0) {
        if (!port_.Open(name)) return 0;
        name_ = name;
        return 1;
    }
    // Set before the first write, because Write takes its path from name_; a failed write clears
    // it again and leaves the recorder closed.
    name_ = name;
    if (!Write(IncomeKind::kOpened, 0)) {
        name_.clear();
        return 0;
    }
    return 1;
}

int CIncome::Close() {
    if (!IsOpen()) return 0;
    // Must come before the name and port are let go. Its result is ignored, so closing succeeds
    // even when the record is lost.
    Write(IncomeKind::kClosed, 0);
    name_.clear();
    port_.Close();
    return 1;
}

int CIncome::Record(uint32_t kind, int32_t value) {
    if (!IsOpen()) return 0;
    return Write(kind, value) ? 1 : 0;
}

bool CIncome::Write(uint32_t kind, int32_t value) {
    const auto record = MakeIncomeRecord(kind, value, plat::LocalNow());
    if (port_.IsOpen()) return port_.Write(record.data(), record.size());
    // The log is small; appending by replacement keeps a crash from tearing it.
    std::vector<uint8_t> bytes;
    // A missing file starts an empty log, but an existing one that can't be read stops the write,
    // since replacing it would lose its records.
    if (plat::FileExists(name_) && !plat::ReadWholeFile(name_, bytes)) return false;
    bytes.insert(bytes.end(), record.begin(), record.end());
    return plat::WriteFileReplace(name_, bytes.data(), bytes.size());
}
