// The handles through which a story script waits on what it started, and the
// commands script functions post to event tasks. A handle reaches the script
// as a generation-checked id (light user data), never as an address: once its
// work is gone, the id reads as no handle.
#pragma once

#include <cstdint>

namespace kdcs::event {

class EventTask;

class EventWork {
public:
    EventWork();
    EventWork(const EventWork&) = delete;
    EventWork& operator=(const EventWork&) = delete;
    virtual ~EventWork();

    // Zeroes the state words (the link and the id stay).
    void Clear();
    // Busy, or unless shallow, busy or the chained work busy.
    bool IsBusy(bool shallow = false) const;
    // Sets skip here and down the chain.
    void Skip();
    void SetChained(EventWork* work);
    EventWork* Chained() const;

    // The id the script holds.
    void* Handle() const;
    // The live work of an id; null for null, a stale or a made-up id.
    static EventWork* FromHandle(const void* handle);

    EventTask* owner = nullptr;  // set by one-shot tasks only
    int32_t busy = 0;
    int32_t skip = 0;

    EventWork* NextInList() const { return next_; }

private:
    friend int32_t AnyWorkBusy();
    friend void SkipAllWork();
    friend EventWork* FirstWork();
    EventWork* next_ = nullptr;
    EventWork* prev_ = nullptr;
    void* chained_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

// Skip on every live work.
void SkipAllWork();
// 1 at the first busy work of the list; every idle work passed on the way
// that has an owner has its owner killed. 0 when none is busy.
int32_t AnyWorkBusy();
EventWork* FirstWork();

// The message from a script function to an event task. Words are 32-bit
// integers or floats; a few carry native pointers (tasks, works, answer
// records). The size is the record's nominal one: 8 + 4 per word.
struct EventParam {
    enum Kind : uint8_t { Int, Float, Pointer };
    Kind kind = Int;
    int32_t i = 0;
    float f = 0.0f;
    void* p = nullptr;
};

struct EventCommand {
    static constexpr int kMaxParams = 11;
    explicit EventCommand(int32_t commandId) : id(commandId) {}
    EventCommand& Int(int32_t v) { return Add(EventParam{EventParam::Int, v, 0.0f, nullptr}); }
    EventCommand& Flag(bool v) { return Int(v ? 1 : 0); }
    EventCommand& Float(float v) { return Add(EventParam{EventParam::Float, 0, v, nullptr}); }
    EventCommand& Pointer(void* v) { return Add(EventParam{EventParam::Pointer, 0, 0.0f, v}); }
    int32_t Size() const { return 8 + 4 * count; }

    int32_t id;
    int32_t count = 0;
    EventParam params[kMaxParams];

private:
    EventCommand& Add(const EventParam& p) {
        if (count < kMaxParams) params[count++] = p;
        return *this;
    }
};

}  // namespace kdcs::event
