/*
 * Puts an effect request and its placement block into their starting state, the block's reset
 * ending in the request's own.
 */
#include "actor/EffectEvent.h"

#include <cstring>

void EffectEvent::Reset() {
    // Saved first because the memset clears the whole record.
    const int32_t keepB = attachB, keepC = attachC, keepD = attachD;
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (float& s : scale) s = 1.0f;
    for (int i = 0; i < 4; ++i) matrix[i * 5] = 1.0f;
    colour[0] = 0xFFFFFFFFu;
    colour[1] = 0xFF000000u;
    dispAlways = -1;
    timeSwitch = -1;
    fadeIn = -1;
    fadeOut = -1;
    length = -1;
    facing = 1;
    effectNo = -1;
    priority = -1;
    priSub = -1;
    extraA = 1;
    extraRate = 1.0f;
    extraB = 1;
    attachB = keepB;
    attachC = keepC;
    attachD = keepD;
}

void EffectPlacement::Reset() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    // The attach fields are already zero here, so the values this call keeps are zeros.
    event.Reset();
    baseType = 6;
}
