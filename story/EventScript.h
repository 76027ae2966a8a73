// The story's script host: the interface the event manager drives and the
// records passed to every game function. The one implementation runs Lua 5.1
// with each scene entry as a coroutine resumed once a frame.
#pragma once

#include <cstddef>
#include <cstdint>

struct lua_State;

namespace kdcs::event {

// Handed to every game function: the stack of the coroutine that called it.
struct SCRIPT_EVENT {
    lua_State* L = nullptr;
};

class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;
    // Runs the handler of entry; answers how many values it pushed.
    virtual int32_t Dispatch(const void* entry, SCRIPT_EVENT& event) = 0;
};

// Limits of one script state. Scenes use the defaults; the fuzz harness and
// the benchmarks tighten them. A script past a limit is stopped: the entry
// (or chunk) fails with one log line saying which limit.
struct ScriptLimits {
    // Instructions one Resume (or one Load) may run before the entry fails.
    uint64_t instructionBudget = 10000000;
    // Processor time one Resume (or one chunk of a Load) may take, in
    // microseconds; 0 = no limit.
    uint32_t timeBudgetUs = 5000;
    // Bytes the state may hold, its garbage included (the collector stays
    // stopped through a scene); 0 = no cap.
    size_t memoryCap = 8u << 20;
};

class IEventScript {
public:
    virtual ~IEventScript() = default;
    virtual void Release() = 0;
    virtual int32_t Init() = 0;
    virtual void Register(IEventDispatcher* dispatcher, const char* name, const void* entry) = 0;
    virtual int32_t Load(const void* buffer, size_t size) = 0;
    virtual int32_t Resume() = 0;
    virtual void SetEntry(const char* name) = 0;
    virtual int32_t IsRunning() const = 0;
    virtual int32_t IsFinished() const = 0;
    virtual int32_t IsError() const = 0;

    virtual int32_t GetTop(SCRIPT_EVENT& e) = 0;
    virtual uint8_t ToBoolean(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual int32_t ToInteger(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual const char* ToString(SCRIPT_EVENT& e, int32_t index, size_t* length = nullptr) = 0;
    virtual float ToNumber(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual void* ToUserData(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual lua_State* ToThread(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual bool IsNil(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual bool IsBoolean(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual bool IsNumber(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual bool IsString(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual bool IsInteger(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual bool IsUserData(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual bool IsThread(SCRIPT_EVENT& e, int32_t index) = 0;
    virtual void PushBoolean(SCRIPT_EVENT& e, bool value) = 0;
    virtual void PushInteger(SCRIPT_EVENT& e, int32_t value) = 0;
    virtual void PushString(SCRIPT_EVENT& e, const char* text) = 0;
    virtual void PushNumber(SCRIPT_EVENT& e, float value) = 0;
    virtual void PushUserData(SCRIPT_EVENT& e, void* value) = 0;

    // Bytes the state holds now, and the most it has held (for the
    // benchmarks, the tests and the fuzz harness).
    virtual size_t MemoryInUse() const = 0;
    virtual size_t MemoryPeak() const = 0;
};

// A new script object (not yet initialised), or null when memory runs out.
IEventScript* CreateLuaScript(const ScriptLimits& limits = {});

// Longest entry name kept; longer names are cut.
constexpr size_t kEntryNameMax = 254;

}  // namespace kdcs::event
