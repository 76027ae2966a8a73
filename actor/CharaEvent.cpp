/*
 * Carries typed events to the actors through one shared queue of fixed size. A posting function
 * claims a slot with Take, packs its arguments into the event's words and returns false if the
 * queue is full. FlushCharaEvents later hands the events, in posting order, to the OnCharaEvent of
 * the actors that ForEachCharaTask visits, then empties the queue. BroadcastCharaEvent skips the
 * queue and delivers before it returns.
 */
#include "actor/CharaEvent.h"

#include <cstring>

#include "actor/CharaTask.h"
#include "engine/NextDebug.h"

namespace {

struct CharaEventQueue {
    uint32_t count = 0;
    CharaEvent events[kCharaEventQueueSize];
};

CharaEventQueue& Queue() {
    static CharaEventQueue q;
    return q;
}

// The next free entry, cleared; null (reported) when the queue is full.
CharaEvent* Take(uint32_t type) {
    CharaEventQueue& q = Queue();
    if (q.count >= uint32_t(kCharaEventQueueSize)) {
        NextDebug::Printf("CharaEvent: queue full, event type %u dropped\n", type);
        return nullptr;
    }
    // Slots are reused once the count drops to zero, and some posting functions fill only a few
    // words, so the slot is cleared to keep old values out of the new event.
    CharaEvent* e = &q.events[q.count++];
    *e = CharaEvent{};
    e->type = type;
    return e;
}

void Deliver(const CharaEvent& e) {
    ForEachCharaTask([&e](CharaTask& a) { a.OnCharaEvent(e); });
}

}  // namespace

// The words hold raw bits, so floats go in and out through memcpy, which copies the pattern
// without a conversion or an aliasing violation: 1.0f is stored as 0x3F800000.
float CharaEvent::F(int n) const {
    float f;
    std::memcpy(&f, &words[n], 4);
    return f;
}

void CharaEvent::SetF(int n, float v) { std::memcpy(&words[n], &v, 4); }

bool PostCharaEvent1(int32_t a, float b, float c, int32_t d) {
    CharaEvent* e = Take(CharaEventType::ScreenShake);
    if (!e) return false;
    e->SetI(0, a);
    e->SetF(1, b);
    e->SetF(2, c);
    e->SetI(3, d);
    e->SetI(4, 0);
    return true;
}

bool PostCharaEvent2(int32_t id, const float position[3], const float direction[3], const float colour[4],
                     float value) {
    CharaEvent* e = Take(CharaEventType::PointLight);
    if (!e) return false;
    e->SetI(0, id);
    // Handlers have to read the same layout: id in word 0, position in 1 to 3, direction in 4 to
    // 6, colour in 7 to 10 and value in 11.
    for (int i = 0; i < 3; ++i) e->SetF(1 + i, position[i]);
    for (int i = 0; i < 3; ++i) e->SetF(4 + i, direction[i]);
    for (int i = 0; i < 4; ++i) e->SetF(7 + i, colour[i]);
    e->SetF(11, value);
    return true;
}

bool PostCharaEvent4(int32_t a, int32_t b, int32_t c, CharaTask* d) {
    CharaEvent* e = Take(CharaEventType::CameraPreset);
    if (!e) return false;
    e->SetI(0, a);
    // The argument order changes here: c goes to word 1 and b to word 2.
    e->SetI(1, c);
    e->SetI(2, b);
    e->actor = d;
    return true;
}

bool PostCharaEvent5(float x, float y, float z, CharaTask* actor) {
    CharaEvent* e = Take(CharaEventType::CameraOffset);
    if (!e) return false;
    e->actor = actor;
    // The floats start at word 1 and word 0 stays as cleared, whereas CameraScale starts at word
    // 0.
    e->SetF(1, x);
    e->SetF(2, y);
    e->SetF(3, z);
    return true;
}

bool PostCharaEvent6(float x, float y, float z) {
    CharaEvent* e = Take(CharaEventType::CameraScale);
    if (!e) return false;
    e->SetF(0, x);
    e->SetF(1, y);
    e->SetF(2, z);
    return true;
}

bool PostCharaEvent7(int32_t a) {
    CharaEvent* e = Take(CharaEventType::RoundReset);
    if (!e) return false;
    e->SetI(0, a);
    return true;
}

bool PostCharaEvent8(int32_t a, int32_t b, int32_t c) {
    CharaEvent* e = Take(CharaEventType::Appear);
    if (!e) return false;
    e->SetI(0, a);
    e->SetI(1, b);
    e->SetI(2, c);
    return true;
}

bool PostCharaEvent9(int32_t a, int32_t b) {
    CharaEvent* e = Take(CharaEventType::RoundResult);
    if (!e) return false;
    e->SetI(0, a);
    e->SetI(1, b);
    return true;
}

bool PostCharaEvent10Off() {
    CharaEvent* e = Take(CharaEventType::StageSwitch);
    if (!e) return false;
    e->SetI(0, 0);
    return true;
}

bool PostCharaEvent10On() {
    CharaEvent* e = Take(CharaEventType::StageSwitch);
    if (!e) return false;
    e->SetI(0, 1);
    return true;
}

bool PostCharaEvent13(int32_t a, int32_t b) {
    CharaEvent* e = Take(CharaEventType::DrawOrder);
    if (!e) return false;
    e->SetI(0, a);
    e->SetI(1, b);
    return true;
}

bool PostCharaEvent14() { return Take(CharaEventType::BossRevival) != nullptr; }

bool PostCharaEvent15(int32_t a) {
    CharaEvent* e = Take(CharaEventType::HardFall);
    if (!e) return false;
    e->SetI(0, a);
    return true;
}

bool PostCharaEvent16() { return Take(CharaEventType::PendingVoice) != nullptr; }

bool PostCharaEvent17() {
    CharaEvent* e = Take(CharaEventType::RoundEnd);
    if (!e) return false;
    e->SetI(0, 0);
    return true;
}

void BroadcastCharaEvent(const uint32_t words[4], const float vector[3]) {
    CharaEvent e;
    e.type = CharaEventType::Light;
    for (int i = 0; i < 4; ++i) e.words[i] = words[i];
    for (int i = 0; i < 3; ++i) e.SetF(4 + i, vector[i]);
    // Arrives ahead of events still waiting in the queue, and works even when the queue is full.
    Deliver(e);
}

void FlushCharaEvents() {
    CharaEventQueue& q = Queue();
    // The count is read afresh: events posted meanwhile are delivered too,
    // and the queue's bound caps the whole flush at 32 events.
    for (uint32_t i = 0; i < q.count; ++i) {
        // Taken as a copy, because a handler that clears the queue and posts again could overwrite
        // this slot during delivery.
        const CharaEvent e = q.events[i];
        Deliver(e);
    }
    // Reset only after the loop, so events posted by handlers take later slots; lowering the count
    // earlier would reuse slots and lift the cap.
    q.count = 0;
}

void ClearCharaEvents() { Queue().count = 0; }
void ResetCharaEvents() { Queue().count = 0; }
uint32_t GetCharaEventCount() { return Queue().count; }
const CharaEvent* GetCharaEvent(uint32_t index) {
    // The pointer leads into the queue itself, so the entry it shows can be overwritten once the
    // queue is emptied and new events are posted.
    return index < Queue().count ? &Queue().events[index] : nullptr;
}
