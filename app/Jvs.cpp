/*
 * Answers each switch read with the same all-zero buffer.
 */
#include "app/Jvs.h"

const uint8_t* CJVS_NULL::GetSwitchData(int32_t, int32_t) {
    static const uint8_t kNoSwitches[kSwitchBufferSize] = {};
    return kNoSwitches;
}
