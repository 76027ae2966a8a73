/*
 * Animates a waiting text as a wave of keyframes driven by one counter per text.
 * DrawConnectingText advances the counter once per draw, turns it into one effect per letter and
 * hands these to the font.
 */
#include "app/WaitText.h"

#include <cstring>

#include "app/GameServices.h"
#include "text/MessageData.h"

namespace kdcs::net {

const CockpitEffect kWaitTextBounce[kWaitBounceFrames] = {
    {0, 4, 1.0f, 1.5f, 0.7f},   {0, 4, 1.0f, 1.5f, 0.7f},   {0, -12, 1.0f, 0.6f, 1.5f},
    {0, -15, 1.0f, 0.7f, 1.3f}, {0, -17, 1.0f, 0.8f, 1.1f}, {0, -18, 1.0f, 0.9f, 1.0f},
    {0, -17, 1.0f, 1.0f, 1.1f}, {0, -15, 1.0f, 1.0f, 1.3f}, {0, -12, 1.0f, 1.0f, 1.5f},
    {0, 0, 1.0f, 1.0f, 0.9f},   {0, 4, 1.0f, 1.5f, 0.7f},   {0, 0, 1.0f, 1.0f, 1.0f},
    {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},
    {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},
    {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},
};

void AdvanceWaitText(int32_t* counter, int32_t length) {
    ++*counter;
    // For 5 letters the limit is 72: the counter runs from 0 to 72 and the next step gives 0.
    if (*counter > 3 * (length + 19)) *counter = 0;
}

void FillWaitTextEffects(int32_t counter, int32_t length, CockpitEffect* effects, int32_t capacity) {
    const int32_t n = length < capacity ? length : capacity;
    // Letters outside the wave get the default effect, which also clears what the last call left
    // in the array.
    for (int32_t i = 0; i < n; ++i) effects[i] = CockpitEffect{};
    const int32_t p = counter / 3;
    for (int32_t k = 0; k < kWaitBounceFrames; ++k) {
        // With 5 letters, counter 3 gives p = 1, so keyframe 0 falls on letter 4, the last. At
        // counter 72, p = 24 and only keyframe 19 still lands, on letter 0.
        const int32_t letter = length - p + k;
        if (letter >= 0 && letter < n) effects[letter] = kWaitTextBounce[k];
    }
}

}  // namespace kdcs::net

namespace {
NetSessionFactory g_sessionFactory = nullptr;
}

void SetNetSessionFactory(NetSessionFactory factory) { g_sessionFactory = factory; }
NetSessionFactory GetNetSessionFactory() { return g_sessionFactory; }

int NetSession::DrawConnectingText(CockpitFont* font) {
    if (!font) return 0;
    const char* text = AsciiOrEmpty(GetAsciiMessage(264));
    const int32_t length = static_cast<int32_t>(CockpitCharCount(text));
    kdcs::net::AdvanceWaitText(&textCounter_, length);
    static CockpitEffect effects[kCockpitLineChars];
    kdcs::net::FillWaitTextEffects(textCounter_, length, effects, kCockpitLineChars);
    // The fixed render size: 1280 x 768.
    font->DrawTextCentered(text, 1280 / 2, 768 / 2, 0xFFFFFFFFu, effects);
    return 1;
}
