// libFuzzer harness for the settings-file reader shared by the game and the
// launcher: any bytes decode or are refused, and what decodes re-encodes to
// the same 252 bytes (padding aside) and decodes again to the same record.
#include <cstdint>
#include <cstdlib>

#include "common/PadCodes.h"
#include "common/SettingFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    common::SettingRecord record;
    if (!common::DecodeSettingRecord(data, size, record)) {
        if (size >= common::kSettingFileSize) std::abort();
        return 0;
    }
    (void)common::IsGameSettingFile(size, record);
    const common::SettingBytes bytes = common::EncodeSettingRecord(record);
    common::SettingRecord again;
    if (!common::DecodeSettingRecord(bytes.data(), bytes.size(), again) || !(again == record)) std::abort();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const bool padding = i == 0x0A || i == 0x0B || (i >= 0x0D && i <= 0x0F) || (i >= 0x81 && i <= 0x83) ||
                             i >= 0xF9;
        if (bytes[i] != (padding ? 0 : data[i])) std::abort();
    }
    // What a reader derives from the bytes stays in range.
    for (const common::SettingPlayerBlock& block : record.players) {
        const int n = common::JoystickIndexOfDeviceByte(block.device);
        if (n < -64 || n > 63) std::abort();
        for (uint32_t mask : block.codes) {
            const int code = common::PadMaskToCode(mask);
            if (code < 0 || code > 32 || (mask != 0 && common::PadCodeToMask(code) != (mask & (~mask + 1u))))
                std::abort();
        }
    }
    return 0;
}
