// Broadcast events: one queue of at most 32 events between two flushes; a
// flush hands every event to every chained actor in chain order.
#pragma once

#include <cstdint>

class CharaTask;

struct CharaEvent {
    static constexpr int kWordCount = 64;

    uint32_t type = 0;  // 1..17
    uint32_t words[kWordCount] = {};
    // The actor an event carries (type 5); a native pointer, never a word.
    CharaTask* actor = nullptr;

    int32_t I(int n) const { return static_cast<int32_t>(words[n]); }
    float F(int n) const;
    void SetI(int n, int32_t v) { words[n] = static_cast<uint32_t>(v); }
    void SetF(int n, float v);
};

namespace CharaEventType {
enum : uint32_t {
    ScreenShake = 1,
    PointLight = 2,
    CameraPreset = 4,
    CameraOffset = 5,
    CameraScale = 6,
    RoundReset = 7,
    Appear = 8,
    RoundResult = 9,
    StageSwitch = 10,
    Light = 12,
    DrawOrder = 13,
    BossRevival = 14,
    HardFall = 15,
    PendingVoice = 16,
    RoundEnd = 17,
};
}

inline constexpr int kCharaEventQueueSize = 32;

// Senders. Each returns false (and reports through the debug hook) when the
// queue already holds 32 events.
bool PostCharaEvent1(int32_t a, float b, float c, int32_t d);
bool PostCharaEvent2(int32_t id, const float position[3], const float direction[3], const float colour[4],
                     float value);
bool PostCharaEvent4(int32_t a, int32_t b, int32_t c, CharaTask* d);
bool PostCharaEvent5(float x, float y, float z, CharaTask* actor);
bool PostCharaEvent6(float x, float y, float z);
bool PostCharaEvent7(int32_t a);
bool PostCharaEvent8(int32_t a, int32_t b, int32_t c);
bool PostCharaEvent9(int32_t a, int32_t b);
bool PostCharaEvent10Off();
bool PostCharaEvent10On();
bool PostCharaEvent13(int32_t a, int32_t b);
bool PostCharaEvent14();
bool PostCharaEvent15(int32_t a);
bool PostCharaEvent16();
bool PostCharaEvent17();

// A light setting (type 12): four words and a vector, delivered at once to
// every chained actor, never queued.
void BroadcastCharaEvent(const uint32_t words[4], const float vector[3]);

// Delivers every queued event, including those receivers post meanwhile,
// then empties the queue.
void FlushCharaEvents();
void ClearCharaEvents();
void ResetCharaEvents();
uint32_t GetCharaEventCount();
const CharaEvent* GetCharaEvent(uint32_t index);
