// The story's Lua host: entries as coroutines, the readers, the sandbox and
// the instruction budget.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "story/EventScript.h"

using namespace kdcs::event;

namespace {

// Records what each game function read, and answers what the test asks.
class Recorder final : public IEventDispatcher {
public:
    explicit Recorder(IEventScript*& script) : script_(script) {}
    int32_t Dispatch(const void* entry, SCRIPT_EVENT& e) override {
        const std::string name = static_cast<const char*>(entry);
        IEventScript& s = *script_;
        if (name == "read") {
            ints.push_back(s.ToInteger(e, 1));
            ints.push_back(s.ToInteger(e, 2));
            floats.push_back(s.ToNumber(e, 3));
            bools.push_back(s.ToBoolean(e, 4));
            ptrs.push_back(s.ToUserData(e, 5));
            return 0;
        }
        if (name == "bool") {
            bools.push_back(s.ToBoolean(e, 1));
            return 0;
        }
        if (name == "handle") {
            s.PushUserData(e, reinterpret_cast<void*>(uintptr_t{0x10001}));
            s.PushInteger(e, 7);
            return 2;
        }
        return 0;
    }
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<uint8_t> bools;
    std::vector<void*> ptrs;

private:
    IEventScript*& script_;
};

struct Host {
    explicit Host(const ScriptLimits& limits = {}) : script(CreateLuaScript(limits)), recorder(script) {
        EXPECT_EQ(1, script->Init());
        for (const char* name : {"read", "bool", "handle"}) script->Register(&recorder, name, name);
    }
    ~Host() { script->Release(); }
    int32_t Load(const std::string& text) { return script->Load(text.data(), text.size()); }
    IEventScript* script;
    Recorder recorder;
};

TEST(LuaHost, MissingArgumentsReadAsNoneAndBooleansFollowTheRules) {
    Host h;
    ASSERT_EQ(1, h.Load("function E() game.read() game.read(3, -4, 1.5, true) "
                       "game.bool(2) game.bool('true') game.bool(0) game.bool(false) game.bool({}) end"));
    h.script->SetEntry("E");
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(1, h.script->IsFinished());
    EXPECT_EQ(0, h.script->IsError());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 3, -4}), h.recorder.ints);
    EXPECT_EQ((std::vector<float>{0.0f, 1.5f}), h.recorder.floats);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 1, 0, 0, 0, 0}), h.recorder.bools);
    EXPECT_EQ(nullptr, h.recorder.ptrs[0]);
}

TEST(LuaHost, EntriesYieldAcrossFramesAndReceiveHandles) {
    Host h;
    ASSERT_EQ(1, h.Load("n = 0 function E() local w, k = game.handle() "
                       "while n < 3 do n = n + 1 coroutine.yield() end game.read(k) end"));
    h.script->SetEntry("E");
    int frames = 0;
    while (h.script->Resume() == 1) ++frames;
    EXPECT_EQ(3, frames);
    EXPECT_EQ(1, h.script->IsFinished());
    EXPECT_EQ(0, h.script->IsRunning());
    EXPECT_EQ(7, h.recorder.ints.at(0));
}

TEST(LuaHost, NewEntryWhileSuspendedStartsFreshAndTheDroppedCallNeverRuns) {
    Host h;
    ASSERT_EQ(1, h.Load("function A() local x = 1 getx = function() return x end "
                       "setx = function(v) x = v end kept = coroutine.running() x = 2 coroutine.yield() "
                       "reached = true end "
                       "function B() game.read(getx()) setx(7) game.read(getx()) "
                       "local ok = coroutine.resume(kept) game.read(ok and 1 or 0) "
                       "game.read(reached and 1 or 0) end"));
    h.script->SetEntry("A");
    EXPECT_EQ(1, h.script->Resume());
    h.script->SetEntry("B");
    EXPECT_EQ(0, h.script->IsRunning());
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(0, h.script->IsError());
    // Each read records two ints (arguments 1 and 2).
    ASSERT_EQ(8u, h.recorder.ints.size());
    EXPECT_EQ(2, h.recorder.ints[0]) << "old closure keeps its last value";
    EXPECT_EQ(7, h.recorder.ints[2]);
    EXPECT_EQ(0, h.recorder.ints[4]) << "the kept thread cannot be resumed";
    EXPECT_EQ(0, h.recorder.ints[6]) << "the dropped call never ran on";
}

TEST(LuaHost, EntryNamesAreKeptTo254Characters) {
    Host h;
    const std::string n254(254, 'a');
    const std::string n300(300, 'b');
    ASSERT_EQ(1, h.Load("_G['" + n254 + "'] = function() game.read(1) end "
                       "_G['" + n300.substr(0, 254) + "'] = function() game.read(2) end"));
    h.script->SetEntry(n254.c_str());
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(0, h.script->IsError());
    h.script->SetEntry(n300.c_str());
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(0, h.script->IsError()) << "a 300-character name is cut to its first 254";
    EXPECT_EQ((std::vector<int32_t>{1, 0, 2, 0}), h.recorder.ints);
}

TEST(LuaHost, AFailedEntryLeavesTheNextEntryFailing) {
    Host h;
    ASSERT_EQ(1, h.Load("function Bad() error('boom') end function Good() game.read(5) end"));
    h.script->SetEntry("Missing");
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(1, h.script->IsError());
    h.script->SetEntry("Good");
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(1, h.script->IsError());
    EXPECT_TRUE(h.recorder.ints.empty());
}

TEST(LuaHost, ScriptsGetNoBytecodeNoSystemAccessAndLoadKeepsTheStack) {
    Host h;
    const char bytecode[] = "\x1bLuaQ\x00\x01\x04\x08";
    EXPECT_EQ(0, h.script->Load(bytecode, sizeof bytecode - 1));
    EXPECT_EQ(0, h.Load("this is not lua"));
    ASSERT_EQ(1, h.Load("return 1, 2, 3"));
    // A chunk's results do not pile up on the state's stack.
    for (int i = 0; i < 100; ++i) h.Load("return 1, 2, 3");
    const size_t settled = h.script->MemoryInUse();
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(1, h.Load("return 1, 2, 3"));
    EXPECT_LT(h.script->MemoryInUse(), settled + 48 * 1024);
    ASSERT_EQ(1, h.Load(
        "function E() "
        " game.read(os.execute == nil and 1 or 0, io == nil and 1 or 0) "
        " game.read(require == nil and 1 or 0, dofile == nil and loadfile == nil and 1 or 0) "
        " game.read(debug == nil and package == nil and 1 or 0, string.dump == nil and 1 or 0) "
        " game.read(loadstring('\\27Lua') == nil and 1 or 0, type(os.time()) == 'number' and 1 or 0) "
        " local parts = {'\\27', 'Lua'} local i = 0 "
        " game.read(load(function() i = i + 1 return parts[i] end) == nil and 1 or 0, "
        "           loadstring('return 4')()) "
        " local deep = string.rep('a?', 200000) .. string.rep('a', 200000) "
        " game.read(string.find('xa.b', '.b') or 0, string.find(deep, 'zz') == nil and 1 or 0) "
        " game.read(string.match == nil and string.gsub == nil and 1 or 0, ('abc'):find('c', -1)) "
        "end"));
    h.script->SetEntry("E");
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(0, h.script->IsError());
    // Plain find: "." is no wildcard, and no pattern reaches the matcher.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 3, 1, 1, 3}), h.recorder.ints);
}

TEST(LuaHost, AScriptThatNeverYieldsEndsByTheBudget) {
    Host h;
    ASSERT_EQ(1, h.Load("function E() while true do end end "
                       "function P() while true do pcall(function() while true do end end) end end"));
    for (const char* entry : {"E", "P"}) {
        Host fresh;
        ASSERT_EQ(1, fresh.Load("function E() while true do end end "
                               "function P() while true do pcall(function() while true do end end) end end"));
        fresh.script->SetEntry(entry);
        EXPECT_EQ(0, fresh.script->Resume()) << entry;
        EXPECT_EQ(1, fresh.script->IsError()) << entry;
    }
    EXPECT_EQ(0, h.Load("while true do end")) << "a chunk is held to the budget as well";
}

TEST(LuaHost, AMemoryCapFailsTheEntryInsteadOfTheProgram) {
    ScriptLimits limits;
    limits.memoryCap = 256 * 1024;
    Host h(limits);
    ASSERT_EQ(1, h.Load("function E() local t = {} for i = 1, 1e7 do t[i] = string.rep('x', 100) .. i end end"));
    h.script->SetEntry("E");
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(1, h.script->IsError());
    EXPECT_LE(h.script->MemoryInUse(), limits.memoryCap);
    // Set-up under a cap too small for the libraries answers 0.
    ScriptLimits tiny;
    tiny.memoryCap = 2048;
    IEventScript* s = CreateLuaScript(tiny);
    EXPECT_EQ(0, s->Init());
    EXPECT_EQ(0, s->Resume());
    s->Release();
}

}  // namespace
