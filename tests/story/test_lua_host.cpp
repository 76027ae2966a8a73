// The story's Lua host: entries as coroutines, the readers, the sandbox and
// the instruction budget.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/NextDebug.h"
#include "story/EventScript.h"

using namespace kdcs::event;

namespace {

// Records what each game function read, and answers what the test asks.
class Recorder final : public IEventDispatcher {
public:
    // Binds to the caller's pointer variable and not to the object it points at. When a test
    // releases the script and puts a new one in the same variable, the recorder reads from the new
    // one.
    explicit Recorder(IEventScript*& script) : script_(script) {}
    int32_t Dispatch(const void* entry, SCRIPT_EVENT& e) override {
        // The tests register each function with its own name as the entry pointer, so the cast
        // turns the entry back into the name to branch on.
        const std::string name = static_cast<const char*>(entry);
        IEventScript& s = *script_;
        if (name == "read") {
            // Arguments count from 1. One "read" call appends two integers, one float, one boolean
            // and one pointer, so call n, counted from 0, has its integers at 2n and 2n + 1. The
            // tests index ints by this rule.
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
            // Pushes the handle first and 7 second. The return value 2 matches the two values
            // pushed, which the script takes up as "local w, k = game.handle()".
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

// One script with its recorder. The order of the members matters: script is declared first and so
// created before recorder binds to it. The destructor body releases the script while the recorder
// still exists, as members are destroyed only after it.
struct Host {
    explicit Host(const ScriptLimits& limits = {}) : script(CreateLuaScript(limits)), recorder(script) {
        // A fatal ASSERT returns from its function and cannot be used in a constructor, so a
        // failed Init is only noted here and the test goes on.
        EXPECT_EQ(1, script->Init());
        for (const char* name : {"read", "bool", "handle"}) script->Register(&recorder, name, name);
    }
    ~Host() { script->Release(); }
    int32_t Load(const std::string& text) { return script->Load(text.data(), text.size()); }
    IEventScript* script;
    Recorder recorder;
};

// The booleans are, in order, the missing argument 0, true 1, the number 2 as 1, then the string
// 'true', the number 0, false and a table, each 0. This differs from Lua's own rule, in which 0,
// strings and tables all count as true.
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

// Resume answers 1 for a call that yielded and 0 for one that ended. With n going from 0 to 3 the
// entry yields three times, so three frames are counted and the fourth Resume leaves the loop and
// records k, the second result of game.handle.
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

// A sets x to 2 and suspends, leaving two closures over x and its own thread in globals. B then
// reads 2, writes 7 and reads 7 back, which shows that the closures outlive the dropped call.
// Resuming the kept thread must fail, so "reached" stays nil and reads as 0.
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
    // Checked before Resume: setting a new entry is enough to drop the suspended one.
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

// The two names fix the limit from both sides. A cut before 254 characters would miss the first
// global, and a cut after 254 would miss the second, which is stored under exactly the first 254
// of the 300.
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

// The error stays with the host: a missing entry sets it, and naming a valid entry afterwards does
// not clear it. The empty ints show that Good never got as far as its read call. A test that needs
// a working script after a failure has to build a new host.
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
    // The bytes contain a NUL, so the length comes from sizeof and not from strlen. The one taken
    // off is the terminator of the literal.
    EXPECT_EQ(0, h.script->Load(bytecode, sizeof bytecode - 1));
    EXPECT_EQ(0, h.Load("this is not lua"));
    ASSERT_EQ(1, h.Load("return 1, 2, 3"));
    // A chunk's results do not pile up on the state's stack.
    for (int i = 0; i < 100; ++i) h.Load("return 1, 2, 3");
    // Measured after the first hundred loads, so that growth at the start is not counted. Were the
    // results kept, 3000 loads would leave 9000 values; at 16 bytes each that is 144000 bytes,
    // well over the 49152 allowed below.
    const size_t settled = h.script->MemoryInUse();
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(1, h.Load("return 1, 2, 3"));
    EXPECT_LT(h.script->MemoryInUse(), settled + 48 * 1024);
    // Each game.read line gives two of the sixteen integers compared at the end, mostly 1 for "as
    // required". The others are real results: 4 from the loaded chunk, 3 for the place of ".b" in
    // "xa.b" and 3 for "c" in "abc" when searching from -1. The load call hands over the bytecode
    // mark in two pieces, so a check of the first piece alone for the whole mark would miss it.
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
        " game.read(string.find('xa.b', '.b', 1, true) or 0, string.find(deep, 'zz') == nil and 1 or 0) "
        " game.read(string.match == nil and string.gsub == nil and 1 or 0, ('abc'):find('c', -1)) "
        " local before = collectgarbage('count') collectgarbage('restart') collectgarbage() "
        " game.read(newproxy == nil and 1 or 0, before > 0 and collectgarbage('count') >= before and 1 or 0) "
        "end"));
    h.script->SetEntry("E");
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(0, h.script->IsError());
    // Plain find: "." is no wildcard, and no pattern reaches the matcher.
    // No finaliser can be made, and a script reads the collector's count but
    // cannot run a collection.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 3, 1, 1, 3, 1, 1}), h.recorder.ints);
}

TEST(LuaHost, AScriptThatNeverYieldsEndsByTheBudget) {
    Host h;
    ASSERT_EQ(1, h.Load("function E() while true do end end "
                       "function P() while true do pcall(function() while true do end end) end end"));
    // Each entry needs a fresh host, since a failed entry leaves its host failing. P puts the
    // endless loop in a pcall inside a second endless loop: if pcall could swallow the stop, the
    // outer loop would simply start the next round.
    for (const char* entry : {"E", "P"}) {
        Host fresh;
        ASSERT_EQ(1, fresh.Load("function E() while true do end end "
                               "function P() while true do pcall(function() while true do end end) end end"));
        fresh.script->SetEntry(entry);
        EXPECT_EQ(0, fresh.script->Resume()) << entry;
        EXPECT_EQ(1, fresh.script->IsError()) << entry;
    }
    // Load also runs the chunk's top level, so this loop spins inside Load and not in Resume.
    EXPECT_EQ(0, h.Load("while true do end")) << "a chunk is held to the budget as well";
}

TEST(LuaHost, AMemoryCapFailsTheEntryInsteadOfTheProgram) {
    ScriptLimits limits;
    // The loop would store ten million strings of over 100 bytes, more than a gigabyte, so it
    // meets the cap of 262144 bytes long before it ends by itself.
    limits.memoryCap = 256 * 1024;
    Host h(limits);
    ASSERT_EQ(1, h.Load("function E() local t = {} for i = 1, 1e7 do t[i] = string.rep('x', 100) .. i end end"));
    h.script->SetEntry("E");
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(1, h.script->IsError());
    // The use is read after the failure, so the cap has to hold for what the failed entry left
    // behind as well.
    EXPECT_LE(h.script->MemoryInUse(), limits.memoryCap);
    // Set-up under a cap too small for the libraries answers 0.
    ScriptLimits tiny;
    tiny.memoryCap = 2048;
    IEventScript* s = CreateLuaScript(tiny);
    EXPECT_EQ(0, s->Init());
    // A host whose Init failed must still answer Resume with 0, and it still has to be released.
    EXPECT_EQ(0, s->Resume());
    s->Release();
}

// The host's log lines while a test runs.
class LogLines {
public:
    // Remembers whether logging was on, empties the shared list and puts the hook in before
    // switching the log on, so lines written from then on go to the list. The destructor undoes
    // both changes.
    LogLines() : wasOn_(NextDebug::IsEnabled()) {
        Lines().clear();
        // The lambda captures nothing, so it reaches the list through the static Lines() and not
        // through an object. All LogLines objects thus share one list, and only one should be
        // alive at a time.
        NextDebug::SetHook([](const char* text) {
            Lines().emplace_back(text);
            return 1;
        });
        NextDebug::SetEnabled(true);
    }
    ~LogLines() {
        NextDebug::RestoreHook();
        NextDebug::SetEnabled(wasOn_);
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    bool wasOn_;
};

// Whether line holds one of the '|'-separated texts.
bool SaysOneOf(const std::string& line, const std::string& texts) {
    // For "stopped:|does not fit" the first round finds the bar at 8 and tries "stopped:", the
    // next starts at 9 and finds no bar. The length is then npos - 9, which substr cuts to the end
    // of the text, so the last part needs no special case. An empty part matches every line.
    for (size_t from = 0;;) {
        const size_t bar = texts.find('|', from);
        if (line.find(texts.substr(from, bar - from)) != std::string::npos) return true;
        if (bar == std::string::npos) return false;
        from = bar + 1;
    }
}

// The steady clock never goes backwards, so setting the system time during a run cannot upset the
// bounds.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// print reaches the game's log as one line, never the terminal: control
// characters blanked, and a long line cut.
TEST(LuaHost, PrintWritesOneCutLineToTheLog) {
    // Built before the host and so destroyed after it, which keeps the hook in place for the
    // host's whole life.
    LogLines log;
    Host h;
    ASSERT_EQ(1, h.Load("function E() print('a', 2, nil, true) print('x\\ny\\0z') print(('w'):rep(5000)) "
                       "print(setmetatable({}, {__tostring = function() return 'told' end})) end"));
    h.script->SetEntry("E");
    EXPECT_EQ(0, h.script->Resume());
    EXPECT_EQ(0, h.script->IsError());
    ASSERT_EQ(4u, log.Lines().size());
    EXPECT_EQ("story script: print: a\t2\tnil\ttrue\n", log.Lines()[0]);
    // The script prints a newline and a NUL between the letters, and each becomes one space. The
    // tabs that print puts between its arguments, as in the line before, stay.
    EXPECT_EQ("story script: print: x y z\n", log.Lines()[1]);
    // Of the 5000 characters the first 512 are kept, and " ..." marks the cut.
    EXPECT_EQ("story script: print: " + std::string(512, 'w') + " ...\n", log.Lines()[2]);
    EXPECT_EQ("story script: print: told\n", log.Lines()[3]);
}

// Runaway scenes under the limits every scene gets. Each ends in one frame
// with one line naming the entry and the reason, its state is released at
// once, and the next scene's host runs a normal script.
TEST(LuaHost, RunawayScriptsAreStoppedWithOneLineAndTheNextSceneRuns) {
    struct Case {
        const char* name;
        const char* script;
        // One or more texts separated by '|', as SaysOneOf takes them. Several are given where
        // either of two limits may stop the script first.
        const char* says;
    };
    // Two cases raise their own error to show that the dangerous call came back: "rep gave 0"
    // after repeating an empty string 2^31 times, and "collected" after the collector calls. The
    // others are stopped from outside the script's logic. For scale, the chunk built at run time
    // is 6 characters times 100000, or 600000 bytes against 256 KiB, and s .. s .. s joins three
    // strings of 1 MiB, the 3072 KiB that its message names.
    const Case cases[] = {
        {"endless loop", "function E() while true do end end", "without yielding"},
        {"endless loop inside pcall", "function E() while true do pcall(function() while true do end end) end end",
         "without yielding"},
        {"finaliser by newproxy", "function E() local p = newproxy(true) getmetatable(p).__gc = function() "
                                  "while true do end end end", "newproxy"},
        // Tables and strings are never finalised in 5.1; the collector runs no Lua code.
        {"finaliser on a table or the strings", "function E() local loop = function() while true do end end "
                                                "getmetatable('').__gc = loop setmetatable({}, {__gc = loop}) "
                                                "collectgarbage() collectgarbage('collect') error('collected') end",
         "collected"},
        {"huge string.rep", "function E() local s = string.rep('x', 2^30) end", "string.rep: a result of 1073741824"},
        {"huge rep as a method", "function E() local s = ('x'):rep(2^40) end", "does not fit"},
        {"endless rep of nothing", "function E() local s = (''):rep(2^31) error('rep gave ' .. #s) end", "rep gave 0"},
        // Growth ends by the memory cap (or string.rep's check against it)
        // or, where filling fresh pages is slow, by the time budget first.
        {"unbounded table growth", "function E() local t = {} while true do t[#t + 1] = ('y'):rep(2^16) .. #t end end",
         "stopped:|does not fit in the script's memory"},
        {"growth that catches the error", "function E() local t = {} while true do "
                                          "pcall(function() t[#t + 1] = ('y'):rep(2^16) .. #t end) end end",
         "stopped:|does not fit in the script's memory"},
        {"growth by small tables", "function E() local t = {} while true do t[#t + 1] = {} end end", "stopped:"},
        // The stack's limit, or on a slow machine the time budget, ends it.
        {"deep recursion", "local function f(n) return f(n + 1) + 1 end function E() f(1) end",
         "stack overflow|without yielding"},
        {"deep recursion through pcall", "local function f() pcall(f) f() end function E() f() end",
         "without yielding"},
        {"coroutine churn", "function E() while true do local co = coroutine.create(function() "
                            "coroutine.yield() end) coroutine.resume(co) end end", "stopped"},
        {"coroutines nested without end", "local function f() coroutine.wrap(f)() end function E() f() end",
         "C stack overflow"},
        {"a pattern in find", "function E() local a = ('x1'):find('%d') end", "only plain search is offered"},
        {"huge table.concat", "function E() local t = {} for i = 1, 200 do t[i] = 'x' end "
                              "local s = table.concat(t, ('y'):rep(2^20)) end", "table.concat: a result of"},
        {"format width", "function E() local s = string.format('%0999999999d', 1) end", "invalid format"},
        {"huge format", "function E() local s, t = ('z'):rep(2^20), {} for i = 1, 100 do t[i] = s end "
                        "local r = string.format(('%s'):rep(100), unpack(t)) end", "string.format: a result of"},
        {"endless sorting", "function E() local t = {} for i = 1, 100000 do t[i] = -i end "
                            "while true do table.sort(t) end end", "without yielding"},
        {"an insert far before the start", "function E() table.insert({}, -2^31, 1) end",
         "table.insert: position -2147483648"},
        // One operator copies at most a quarter of the cap, so the copies
        // between two budget checks stay short.
        {"a loop over long strings", "function E() local s = ('x'):rep(2^20) while true do local t = s .. s .. s end end",
         "one value needed 3072 KiB, more than the 2048 KiB a single value may take"},
        {"huge chunk built at run time", "function E() assert(loadstring(('x = 1 '):rep(100000))) end",
         "at most 256 KiB"},
    };
    // Default values, the same as those Host takes when given none, so the peak checked below is
    // held against the cap that h really runs under.
    const ScriptLimits limits;
    for (const Case& c : cases) {
        LogLines log;
        Host h;
        ASSERT_EQ(1, h.Load(c.script)) << c.name;
        h.script->SetEntry("E");
        // Taken once and read twice: first for Resume alone, then for everything up to the
        // released state and the new host.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, h.script->Resume()) << c.name;
        const double resumed = Seconds(start);
        EXPECT_EQ(1, h.script->IsError()) << c.name;
        // The peak also shows a moment above the cap that was freed again before Resume returned,
        // which the memory in use would hide.
        EXPECT_LE(h.script->MemoryPeak(), limits.memoryCap) << c.name;
        // Ends, and releases, within a bound hundreds of times the frame's.
        EXPECT_LT(resumed, 1.0) << c.name;
        // Exactly one line, even for the scripts that catch errors in a loop: a stop reported once
        // per caught error would flood the log.
        ASSERT_EQ(1u, log.Lines().size()) << c.name;
        const std::string& line = log.Lines()[0];
        EXPECT_EQ(0u, line.find("story script: E ")) << c.name << ": " << line;
        EXPECT_TRUE(SaysOneOf(line, c.says)) << c.name << ": " << line;
        // The new script goes into the same variable, so the recorder follows it and the Host
        // destructor releases it. The old one must be released here, as nothing else points to it
        // after the next line.
        h.script->Release();
        h.script = CreateLuaScript(limits);
        EXPECT_LT(Seconds(start), 1.0) << c.name;

        ASSERT_EQ(1, h.script->Init()) << c.name;
        // The new script knows none of the functions that Host registered on the old one. Only
        // "read" is needed here.
        h.script->Register(&h.recorder, "read", "read");
        ASSERT_EQ(1, h.Load("function E() game.read(1) coroutine.yield() game.read(2) end")) << c.name;
        h.script->SetEntry("E");
        EXPECT_EQ(1, h.script->Resume()) << c.name;
        EXPECT_EQ(0, h.script->Resume()) << c.name;
        EXPECT_EQ(0, h.script->IsError()) << c.name;
        // The runaway scripts call no game function, so the list holds just these two reads, each
        // with 0 for its missing second argument.
        EXPECT_EQ((std::vector<int32_t>{1, 0, 2, 0}), h.recorder.ints) << c.name;
        EXPECT_EQ(1u, log.Lines().size()) << c.name << ": the normal scene adds no line";
    }
}

// Each limit stops a script alone and names itself; the budgets are the
// frame's, so a script that yields in time runs on across frames.
TEST(LuaHost, EachLimitNamesItselfAndIsRefilledEveryFrame) {
    struct Case {
        const char* name;
        ScriptLimits limits;
        const char* says;
    };
    // Each set leaves one limit at work. A value of 0 switches off the time budget and the memory
    // cap, while the instruction budget is put out of reach with the largest 64-bit value.
    ScriptLimits instructions, time, memory;
    instructions.timeBudgetUs = 0, instructions.memoryCap = 0, instructions.instructionBudget = 200000;
    time.instructionBudget = ~uint64_t{0}, time.memoryCap = 0, time.timeBudgetUs = 2000;
    memory.instructionBudget = ~uint64_t{0}, memory.timeBudgetUs = 0, memory.memoryCap = 1u << 20;
    const Case cases[] = {
        {"instructions", instructions, "it ran 200000 instructions in one frame"},
        {"time", time, "it ran 2000 us in one frame"},
        {"memory", memory, "reached the scene's cap of 1024 KiB"},
    };
    for (const Case& c : cases) {
        LogLines log;
        Host h(c.limits);
        // Fifty frames of a little work and garbage each, then no yield.
        ASSERT_EQ(1, h.Load("keep = {} function E() for f = 1, 50 do for i = 1, 1000 do end "
                           "keep[f] = ('k'):rep(1000) .. f coroutine.yield() end "
                           "local t = {} while true do t[#t + 1] = {} end end")) << c.name;
        h.script->SetEntry("E");
        int frames = 0;
        while (h.script->Resume() == 1) ++frames;
        // Fifty yields give fifty answers of 1. The next Resume enters the endless loop and
        // answers 0.
        EXPECT_EQ(50, frames) << c.name;
        EXPECT_EQ(1, h.script->IsError()) << c.name;
        ASSERT_EQ(1u, log.Lines().size()) << c.name;
        EXPECT_NE(std::string::npos, log.Lines()[0].find(c.says)) << c.name << ": " << log.Lines()[0];
    }
}

}  // namespace
