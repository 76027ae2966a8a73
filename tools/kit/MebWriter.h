// Writer of motion-event lists ("MEB "): records keyed by motion frame, in
// the binary form and in the comma-separated text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct MebRecord {
    int32_t frame = 0;
    uint32_t spare = 0;  // the record's unread word, written as given
    int64_t value1 = 0;
    int64_t value2 = 0;
    int64_t value3 = 0;
    int64_t value4 = 0;
    uint32_t list = 0;
};

// Up to 8 characters packed into a 64-bit word, character i in byte i.
int64_t PackName8(std::string_view name);

// Header (magic, version 1, record count, a zero word), the 40-byte records,
// then the list index of each record.
Bytes WriteMeb(const std::vector<MebRecord>& records);

// "Evnet,..." then one line per record: list, frame, value1 (unpacked to its
// name for list 0), value2, value3, value4; CR LF line ends.
std::string WriteMebText(const std::vector<MebRecord>& records);

}  // namespace kit
