// The Lua 5.1 host. Every set-up step that can run out of memory runs under
// lua_cpcall, so a failure is a result and never reaches the panic handler.
// Data scripts get the pure libraries only and source text only. Each
// resume runs under an instruction budget and a processor-time budget, the
// state under a memory cap, and the library functions that could build a
// huge result or loop long in C are checked or bounded before they start.
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/NextDebug.h"
#include "platform/os.h"
#include "story/EventScript.h"

namespace kdcs::event {

namespace {

// Short enough that a run of costly instructions (concatenations,
// comparisons or number conversions of long strings) between two checks
// stays well inside a frame.
constexpr int kHookStride = 25;
// One block may take at most this share of the cap: a single operator then
// copies at most that much, so a run of them between two checks stays short.
constexpr size_t kBlockShareOfCap = 4;
// print goes to the game's log, a line at most this long.
constexpr size_t kPrintLineMax = 512;
// The hook also runs before every call, so that the time spent in one C
// function is checked as soon as the script calls again.
constexpr int kHookMask = LUA_MASKCOUNT | LUA_MASKCALL;
constexpr char kBytecodeMark = '\x1b';
// Source a script builds and loads at run time: parsing runs in C, out of the
// hook's reach, so its length bounds the time it takes.
constexpr size_t kBuiltChunkMax = 256 * 1024;
// os.date runs one conversion per format character in C.
constexpr size_t kDateFormatMax = 256;
constexpr char kPatternSpecials[] = "^$*+?.([%-";

using SteadyTime = std::chrono::steady_clock::time_point;

enum class Stop { None, Instructions, Time, Memory, Block };

struct AllocState {
    size_t used = 0;
    size_t peak = 0;
    size_t cap = 0;
    // The largest single block; 0 for none.
    size_t blockCap = 0;
    // The cap turned an allocation down since the budget was last refilled.
    bool refused = false;
    // ... because the one block was larger than blockCap.
    bool refusedBlock = false;
    size_t refusedSize = 0;
    uint64_t executed = 0;
    uint64_t budget = 0;
    uint64_t timeLimitNs = 0;
    uint64_t cpuStart = 0;
    SteadyTime checkAt{};
    bool exhausted = false;
    Stop stop = Stop::None;
};

void* LuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* st = static_cast<AllocState*>(ud);
    if (block == nullptr) oldSize = 0;
    if (newSize == 0) {
        std::free(block);
        st->used -= oldSize;
        return nullptr;
    }
    const bool grows = newSize > oldSize;
    if (grows && st->blockCap != 0 && newSize > st->blockCap) {
        st->refused = st->refusedBlock = true;
        st->refusedSize = newSize;
        return nullptr;
    }
    if (grows && st->cap != 0 && st->used + (newSize - oldSize) > st->cap) {
        st->refused = true;
        return nullptr;
    }
    void* fresh = std::malloc(newSize);
    if (fresh == nullptr) {
        // Lua assumes a shrink cannot fail: keep the larger block.
        return grows ? nullptr : block;
    }
    if (block != nullptr && oldSize != 0) {
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        std::free(block);
    }
    st->used = st->used - oldSize + newSize;
    st->peak = std::max(st->peak, st->used);
    return fresh;
}

AllocState* StateOf(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<AllocState*>(ud);
}

// Bytes the state may still take; the most a size_t holds without a cap.
size_t Headroom(lua_State* L) {
    const AllocState* st = StateOf(L);
    if (st->cap == 0) return static_cast<size_t>(-1);
    return st->cap > st->used ? st->cap - st->used : 0;
}

// The steady clock is cheap and answers most checks; only when it says the
// time may be up does the thread's processor time decide, so a frame in
// which the thread was descheduled does not count against the script.
bool OverTime(AllocState* st) {
    if (st->timeLimitNs == 0) return false;
    const SteadyTime now = std::chrono::steady_clock::now();
    if (now < st->checkAt) return false;
    const uint64_t spent = plat::ThreadCpuNs() - st->cpuStart;
    if (spent >= st->timeLimitNs) return true;
    st->checkAt = now + std::chrono::nanoseconds(st->timeLimitNs - spent);
    return false;
}

const char* StopText(Stop why) {
    switch (why) {
    case Stop::Instructions: return "stopped: the frame's instruction budget ran out without a yield";
    case Stop::Time: return "stopped: the frame's time budget ran out without a yield";
    case Stop::Memory: return "stopped: the scene's script memory reached its cap";
    case Stop::Block: return "stopped: a single value grew past the largest a script may build";
    case Stop::None: break;
    }
    return "stopped";
}

// A script that never yields would hang the frame, and one that fills its
// memory would fail every later allocation.
// Once a limit is reached, every further instruction and call fails, so a
// script that catches the error with pcall in a loop fails in the loop too.
void BudgetHook(lua_State* L, lua_Debug* ar) {
    AllocState* st = StateOf(L);
    if (!st->exhausted) {
        if (ar->event == LUA_HOOKCOUNT) {
            st->executed += kHookStride;
            // A thread made while the budget was spent still fires on every
            // instruction: back to the normal stride.
            if (lua_gethookcount(L) != kHookStride) lua_sethook(L, BudgetHook, kHookMask, kHookStride);
        }
        Stop why = Stop::None;
        if (st->refusedBlock) why = Stop::Block;
        else if (st->refused) why = Stop::Memory;
        else if (st->executed > st->budget) why = Stop::Instructions;
        else if (OverTime(st)) why = Stop::Time;
        if (why == Stop::None) return;
        st->exhausted = true;
        st->stop = why;
    }
    lua_sethook(L, BudgetHook, kHookMask, 1);
    luaL_error(L, "%s", StopText(st->stop));
}

// Refuses, before any work, a result that could not be built under the cap.
// Building it takes about twice its size: the pieces and the final string.
void CheckResultFits(lua_State* L, const char* function, double resultBytes) {
    const size_t room = Headroom(L);
    if (resultBytes * 2.0 <= static_cast<double>(room)) return;
    const AllocState* st = StateOf(L);
    luaL_error(L, "%s: a result of %f bytes does not fit in the script's memory (cap %d KiB, %d KiB free)",
               function, static_cast<lua_Number>(resultBytes), static_cast<int>(st->cap / 1024),
               static_cast<int>(room / 1024));
}

// Armed on a dropped coroutine so that a script holding it can never resume
// the abandoned call.
void AbandonedHook(lua_State* L, lua_Debug*) { luaL_error(L, "abandoned entry"); }

bool IsBytecode(const char* s, size_t n) { return n > 0 && s[0] == kBytecodeMark; }

int SafeLoadString(lua_State* L) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, 1, &n);
    const char* name = luaL_optstring(L, 2, s);
    if (IsBytecode(s, n)) {
        lua_pushnil(L);
        lua_pushstring(L, "binary chunks are not accepted");
        return 2;
    }
    if (n > kBuiltChunkMax) {
        lua_pushnil(L);
        lua_pushfstring(L, "a chunk built at run time may hold at most %d KiB", static_cast<int>(kBuiltChunkMax / 1024));
        return 2;
    }
    if (luaL_loadbuffer(L, s, n, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// load(f): gathers every piece first so the first byte can be checked.
int SafeLoad(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t total = 0;
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        total += lua_objlen(L, -1);
        if (total > kBuiltChunkMax) {
            lua_pushnil(L);
            lua_pushfstring(L, "a chunk built at run time may hold at most %d KiB",
                            static_cast<int>(kBuiltChunkMax / 1024));
            return 2;
        }
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    lua_pushcfunction(L, SafeLoadString);
    lua_insert(L, -2);
    lua_pushstring(L, name);
    lua_call(L, 2, 2);
    return 2;
}

// Plain substring search only: Lua 5.1's pattern matcher recurses once per
// pattern item with no depth limit and backtracks without bound, inside C
// where the hook cannot stop it. A pattern is refused out loud, never
// searched as text.
int PlainFind(lua_State* L) {
    size_t n = 0, m = 0;
    const char* s = luaL_checklstring(L, 1, &n);
    const char* p = luaL_checklstring(L, 2, &m);
    lua_Integer init = luaL_optinteger(L, 3, 1);
    if (!lua_toboolean(L, 4) && std::find_first_of(p, p + m, kPatternSpecials, kPatternSpecials + 10) != p + m)
        return luaL_error(L, "string.find: only plain search is offered, not patterns "
                             "(pass true as the fourth argument to search for the text as it is)");
    if (init < 0) init = static_cast<lua_Integer>(n) + init + 1;
    if (init < 1) init = 1;
    if (static_cast<size_t>(init) > n + 1) {
        lua_pushnil(L);
        return 1;
    }
    const size_t from = static_cast<size_t>(init) - 1;
    // memmem runs in linear time whatever the strings hold.
    const void* hit = m == 0 ? s + from : memmem(s + from, n - from, p, m);
    if (hit == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - s);
    lua_pushinteger(L, static_cast<lua_Integer>(at + 1));
    lua_pushinteger(L, static_cast<lua_Integer>(at + m));
    return 2;
}

// string.rep, checked before it allocates, and built by doubling copies
// (the library's own adds one byte at a time).
int CappedRep(lua_State* L) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const lua_Number count = std::floor(luaL_checknumber(L, 2));
    if (len == 0 || !(count >= 1.0)) {
        lua_pushliteral(L, "");
        return 1;
    }
    const double total = static_cast<double>(len) * count;
    CheckResultFits(L, "string.rep", total);
    const size_t bytes = static_cast<size_t>(total);
    // Scratch in a plain userdata (no metatable): it counts against the cap
    // and is released with the scene.
    auto* out = static_cast<char*>(lua_newuserdata(L, bytes));
    std::memcpy(out, s, len);
    for (size_t filled = len; filled < bytes;) {
        const size_t step = std::min(filled, bytes - filled);
        std::memcpy(out + filled, out, step);
        filled += step;
    }
    lua_pushlstring(L, out, bytes);
    return 1;
}

// Calls the library function kept as upvalue 1 with this call's arguments.
int CallOriginal(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Longest text lua_Number becomes.
constexpr double kNumberTextMax = 32.0;

// table.concat, its result measured before the library builds it.
int CappedConcat(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    size_t sepLen = 0;
    luaL_optlstring(L, 2, "", &sepLen);
    const int first = luaL_optint(L, 3, 1);
    const int last = luaL_opt(L, luaL_checkint, 4, luaL_getn(L, 1));
    double total = 0.0;
    for (int i = first; i <= last; ++i) {
        lua_rawgeti(L, 1, i);
        const int type = lua_type(L, -1);
        const double piece = type == LUA_TSTRING   ? static_cast<double>(lua_objlen(L, -1))
                             : type == LUA_TNUMBER ? kNumberTextMax
                                                   : -1.0;
        lua_pop(L, 1);
        // The library reports the bad element itself.
        if (piece < 0.0) break;
        total += piece + (i > first ? static_cast<double>(sepLen) : 0.0);
        if (i == last) break;
    }
    CheckResultFits(L, "table.concat", total);
    return CallOriginal(L);
}

// The most one numeric conversion of string.format writes (the library's own
// item buffer).
constexpr double kFormatItemMax = 512.0;

// string.format, its result bounded from the format and the arguments before
// the library builds it. The format is read as the library reads it; what
// the library would refuse is left for it to refuse.
int CappedFormat(lua_State* L) {
    size_t formatLen = 0;
    const char* p = luaL_checklstring(L, 1, &formatLen);
    const char* end = p + formatLen;
    const int top = lua_gettop(L);
    int arg = 1;
    double total = 0.0;
    while (p < end) {
        if (*p++ != '%') {
            total += 1.0;
            continue;
        }
        if (p < end && *p == '%') {
            total += 1.0, ++p;
            continue;
        }
        while (p < end && *p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
        double width = 0.0;
        for (int digits = 0; p < end && *p >= '0' && *p <= '9' && digits < 3; ++digits) width = width * 10 + (*p++ - '0');
        if (p < end && *p == '.') {
            ++p;
            double precision = 0.0;
            for (int digits = 0; p < end && *p >= '0' && *p <= '9' && digits < 3; ++digits)
                precision = precision * 10 + (*p++ - '0');
            width = std::max(width, precision);
        }
        if (p >= end) break;
        const char conversion = *p++;
        ++arg;
        double item = 0.0;
        const int type = arg <= top ? lua_type(L, arg) : LUA_TNONE;
        const double text = type == LUA_TSTRING   ? static_cast<double>(lua_objlen(L, arg))
                            : type == LUA_TNUMBER ? kNumberTextMax
                                                  : 0.0;
        if (conversion == 'c') item = 1.0;
        else if (conversion == 's') item = text;
        // Every byte may become an escape of up to four, within quotes.
        else if (conversion == 'q') item = 4.0 * text + 2.0;
        else if (std::strchr("diouxXeEfgG", conversion) != nullptr) item = kFormatItemMax;
        total += std::max(item, width);
    }
    CheckResultFits(L, "string.format", total);
    return CallOriginal(L);
}

// table.insert(t, pos, v) moves each element from the end down to pos up by
// one, in C: a position far below 1 would walk billions of indices.
int CheckedInsert(lua_State* L) {
    if (lua_gettop(L) >= 3 && luaL_checknumber(L, 2) < 1)
        return luaL_error(L, "table.insert: position %f is before the table's first", luaL_checknumber(L, 2));
    return CallOriginal(L);
}

// The library's sort compares in C with no call the hook can see: given
// this comparator, every comparison is a call, and a sort of a long table
// stays within the frame's budget.
int LessThan(lua_State* L) {
    lua_pushboolean(L, lua_lessthan(L, 1, 2));
    return 1;
}

int HookedSort(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    if (lua_isnoneornil(L, 2)) {
        lua_settop(L, 1);
        lua_pushvalue(L, lua_upvalueindex(2));
    }
    return CallOriginal(L);
}

int ShortDate(lua_State* L) {
    size_t n = 0;
    luaL_optlstring(L, 1, "%c", &n);
    if (n > kDateFormatMax)
        return luaL_error(L, "os.date: a format may hold at most %d characters", static_cast<int>(kDateFormatMax));
    return CallOriginal(L);
}

// The collector stays stopped through a scene and its memory is released
// with the state; a script may read the count but not run a collection,
// which walks the whole heap in one call.
int CountOnlyCollect(lua_State* L) {
    const char* option = luaL_optstring(L, 1, "collect");
    if (std::strcmp(option, "count") == 0) {
        lua_pushnumber(L, static_cast<lua_Number>(lua_gc(L, LUA_GCCOUNT, 0)) +
                              static_cast<lua_Number>(lua_gc(L, LUA_GCCOUNTB, 0)) / 1024.0);
        return 1;
    }
    lua_pushinteger(L, 0);
    return 1;
}

// Replaces field name of the table on the top with fn, which keeps the old
// value (and the extra value on the top, when given) as upvalues.
void Wrap(lua_State* L, const char* name, lua_CFunction fn, bool extra = false) {
    if (extra) {
        lua_getfield(L, -2, name);
        lua_insert(L, -2);
    } else {
        lua_getfield(L, -1, name);
    }
    lua_pushcclosure(L, fn, extra ? 2 : 1);
    lua_setfield(L, -2, name);
}

void OpenLib(lua_State* L, lua_CFunction open, const char* name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void SetGlobalNil(lua_State* L, const char* name) {
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

struct InitArgs {
    int threadRef = LUA_NOREF;
};

// print writes one line to the game's log (never to the terminal), its
// values as tostring gives them, tab-separated, cut at kPrintLineMax. The
// line is a plain array: an error raised by a __tostring jumps over it.
int LogPrint(lua_State* L) {
    const int n = lua_gettop(L);
    char line[kPrintLineMax + 1];
    size_t used = 0;
    bool cut = false;
    lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
    for (int i = 1; i <= n && !cut; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t len = 0;
        const char* text = lua_tolstring(L, -1, &len);
        if (text == nullptr) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1 && used < kPrintLineMax) line[used++] = '\t';
        const size_t take = std::min(len, kPrintLineMax - used);
        std::memcpy(line + used, text, take);
        used += take;
        cut = take < len;
        lua_pop(L, 1);
    }
    for (size_t i = 0; i < used; ++i)
        if (static_cast<unsigned char>(line[i]) < 0x20 && line[i] != '\t') line[i] = ' ';
    line[used] = '\0';
    NextDebug::Printf("story script: print: %s%s\n", line, cut ? " ..." : "");
    return 0;
}

int InitBody(lua_State* L) {
    auto* args = static_cast<InitArgs*>(lua_touserdata(L, 1));
    lua_newthread(L);
    args->threadRef = luaL_ref(L, LUA_REGISTRYINDEX);
    OpenLib(L, luaopen_base, "");
    OpenLib(L, luaopen_table, LUA_TABLIBNAME);
    OpenLib(L, luaopen_string, LUA_STRLIBNAME);
    OpenLib(L, luaopen_math, LUA_MATHLIBNAME);
    OpenLib(L, luaopen_os, LUA_OSLIBNAME);
    // os keeps its clock and calendar only.
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
    lua_createtable(L, 0, 3);
    for (const char* keep : {"time", "clock", "date"}) {
        lua_getfield(L, -2, keep);
        lua_setfield(L, -2, keep);
    }
    lua_setfield(L, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
    lua_pop(L, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
    Wrap(L, "date", ShortDate);
    lua_pop(L, 1);
    SetGlobalNil(L, "dofile");
    SetGlobalNil(L, "loadfile");
    lua_pushcfunction(L, LogPrint);
    lua_setfield(L, LUA_GLOBALSINDEX, "print");
    // Lua 5.1 runs finalisers with hooks off, so a finaliser that never
    // returned would hang a collection and the state's release. Only
    // userdata are finalised, and newproxy is a script's one way to make
    // them (io is not opened and game functions hand out light userdata).
    SetGlobalNil(L, "newproxy");
    lua_pushcfunction(L, CountOnlyCollect);
    lua_setfield(L, LUA_GLOBALSINDEX, "collectgarbage");
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    for (const char* drop : {"dump", "match", "gmatch", "gsub"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, drop);
    }
    lua_pushcfunction(L, PlainFind);
    lua_setfield(L, -2, "find");
    lua_pushcfunction(L, CappedRep);
    lua_setfield(L, -2, "rep");
    Wrap(L, "format", CappedFormat);
    lua_pop(L, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_TABLIBNAME);
    Wrap(L, "concat", CappedConcat);
    Wrap(L, "insert", CheckedInsert);
    lua_pushcfunction(L, LessThan);
    Wrap(L, "sort", HookedSort, true);
    lua_pop(L, 1);
    lua_pushcfunction(L, SafeLoad);
    lua_setfield(L, LUA_GLOBALSINDEX, "load");
    lua_pushcfunction(L, SafeLoadString);
    lua_setfield(L, LUA_GLOBALSINDEX, "loadstring");
    lua_createtable(L, 0, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, "game");
    return 0;
}

int Thunk(lua_State* L) {
    auto* dispatcher = static_cast<IEventDispatcher*>(lua_touserdata(L, lua_upvalueindex(1)));
    const void* entry = lua_touserdata(L, lua_upvalueindex(2));
    SCRIPT_EVENT event{L};
    int32_t pushed = 0;
    bool failed = false;
    try {
        pushed = dispatcher->Dispatch(entry, event);
    } catch (...) {
        failed = true;
    }
    if (failed) return luaL_error(L, "game function failed");
    return pushed;
}

struct RegisterArgs {
    IEventDispatcher* dispatcher;
    const char* name;
    const void* entry;
};

int RegisterBody(lua_State* L) {
    auto* args = static_cast<RegisterArgs*>(lua_touserdata(L, 1));
    lua_getfield(L, LUA_GLOBALSINDEX, "game");
    if (!lua_istable(L, -1)) return 0;
    lua_pushstring(L, args->name);
    lua_pushlightuserdata(L, args->dispatcher);
    lua_pushlightuserdata(L, const_cast<void*>(args->entry));
    lua_pushcclosure(L, Thunk, 2);
    lua_settable(L, -3);
    return 0;
}

struct SwapArgs {
    int threadRef;
    lua_State* fresh = nullptr;
};

int SwapBody(lua_State* L) {
    auto* args = static_cast<SwapArgs*>(lua_touserdata(L, 1));
    args->fresh = lua_newthread(L);
    lua_rawseti(L, LUA_REGISTRYINDEX, args->threadRef);
    return 0;
}

struct EntryArgs {
    const char* entry;
    lua_State* co;
};

// Puts the entry's global on the fresh coroutine (read raw, so no metamethod
// runs). The coroutine's stack is empty and has room: the move allocates nothing.
int FetchEntryBody(lua_State* L) {
    auto* args = static_cast<EntryArgs*>(lua_touserdata(L, 1));
    lua_pushstring(L, args->entry);
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_xmove(L, args->co, 1);
    return 0;
}

// An error raised through many levels (nested coroutines add a position
// each) keeps its start and its end, where the reason is.
void PrintFailure(const char* what, const char* message) {
    constexpr size_t kHead = 60, kTail = 120;
    const size_t n = std::strlen(message);
    if (n <= kHead + kTail + 5) {
        NextDebug::Printf("story script: %s failed: %s\n", what, message);
        return;
    }
    NextDebug::Printf("story script: %s failed: %.*s ... %s\n", what, static_cast<int>(kHead), message,
                      message + n - kTail);
}

void ReportError(lua_State* L, const char* what) {
    if (lua_type(L, -1) == LUA_TSTRING) NextDebug::Printf("story script: %s: %s\n", what, lua_tostring(L, -1));
    else NextDebug::Printf("story script: %s\n", what);
}

class CLuaScript final : public IEventScript {
public:
    explicit CLuaScript(const ScriptLimits& limits) {
        alloc_.cap = limits.memoryCap;
        alloc_.blockCap = limits.memoryCap / kBlockShareOfCap;
        alloc_.budget = limits.instructionBudget;
        alloc_.timeLimitNs = static_cast<uint64_t>(limits.timeBudgetUs) * 1000u;
    }
    ~CLuaScript() override { Close(); }

    void Release() override { delete this; }

    int32_t Init() override {
        Close();
        alloc_.used = alloc_.peak = 0;
        L_ = lua_newstate(LuaAlloc, &alloc_);
        if (L_ == nullptr) return 0;
        RefillBudget();
        InitArgs args;
        if (lua_cpcall(L_, InitBody, &args) != 0) {
            ReportError(L_, "set-up failed");
            lua_pop(L_, 1);
            return 0;
        }
        threadRef_ = args.threadRef;
        lua_rawgeti(L_, LUA_REGISTRYINDEX, threadRef_);
        co_ = lua_tothread(L_, -1);
        lua_pop(L_, 1);
        return co_ != nullptr ? 1 : 0;
    }

    void Register(IEventDispatcher* dispatcher, const char* name, const void* entry) override {
        if (L_ == nullptr || co_ == nullptr || name == nullptr) return;
        RegisterArgs args{dispatcher, name, entry};
        if (lua_cpcall(L_, RegisterBody, &args) != 0) {
            ReportError(L_, "register failed");
            lua_pop(L_, 1);
        }
    }

    int32_t Load(const void* buffer, size_t size) override {
        if (L_ == nullptr || co_ == nullptr || buffer == nullptr) return 0;
        const char* text = static_cast<const char*>(buffer);
        if (IsBytecode(text, size)) {
            NextDebug::Printf("story script: binary chunk refused\n");
            return 0;
        }
        const int top = lua_gettop(L_);
        RefillBudget();
        int32_t ok = 1;
        if (luaL_loadbuffer(L_, text, size, "=story") != 0) {
            ReportError(L_, "load failed");
            ok = 0;
        } else {
            // Parsing is not the chunk's own time.
            RefillBudget();
            const int r = lua_pcall(L_, 0, LUA_MULTRET, 0);
            if (r != 0) {
                ReportFailure(L_, "a chunk", r);
                ok = 0;
            }
        }
        lua_settop(L_, top);
        if (ok) running_ = finished_ = error_ = 0;
        return ok;
    }

    void SetEntry(const char* name) override {
        if (co_ != nullptr && lua_status(co_) == LUA_YIELD) AbandonCoroutine();
        running_ = finished_ = error_ = 0;
        std::memset(entry_, 0, sizeof entry_);
        if (name != nullptr) std::strncpy(entry_, name, kEntryNameMax);
    }

    int32_t Resume() override {
        if (finished_ || co_ == nullptr) return 0;
        RefillBudget();
        int r;
        const int status = lua_status(co_);
        if (status == LUA_YIELD) {
            r = lua_resume(co_, 0);
        } else if (status != 0) {
            // A coroutine that died by an error stays dead.
            running_ = 0, error_ = 1, finished_ = 1;
            return 0;
        } else {
            lua_settop(co_, 0);
            EntryArgs args{entry_, co_};
            if (lua_cpcall(L_, FetchEntryBody, &args) != 0) {
                lua_pop(L_, 1);
                running_ = 0, error_ = 1, finished_ = 1;
                return 0;
            }
            r = lua_resume(co_, 0);
            running_ = 1;
            finished_ = 0;
        }
        lua_gc(L_, LUA_GCSTOP, 0);
        if (r == 0) {
            lua_settop(co_, 0);
            running_ = 0, finished_ = 1;
            return 0;
        }
        if (r == LUA_YIELD) {
            lua_settop(co_, 0);
            return 1;
        }
        ReportFailure(co_, entry_, r);
        lua_pop(co_, 1);
        running_ = 0, error_ = 1, finished_ = 1;
        return 0;
    }

    int32_t IsRunning() const override { return running_; }
    int32_t IsFinished() const override { return finished_; }
    int32_t IsError() const override { return error_; }

    int32_t GetTop(SCRIPT_EVENT& e) override { return lua_gettop(e.L); }
    uint8_t ToBoolean(SCRIPT_EVENT& e, int32_t i) override {
        if (Absent(e, i)) return 0;
        if (lua_type(e.L, i) == LUA_TBOOLEAN) return lua_toboolean(e.L, i) ? 1 : 0;
        return lua_tointeger(e.L, i) != 0 ? 1 : 0;
    }
    int32_t ToInteger(SCRIPT_EVENT& e, int32_t i) override {
        if (Absent(e, i)) return 0;
        const lua_Number n = lua_tonumber(e.L, i);
        // Outside i32 (or NaN) the value has no integer meaning for a game function.
        if (!(n > -2147483649.0 && n < 2147483648.0)) return 0;
        return static_cast<int32_t>(n);
    }
    const char* ToString(SCRIPT_EVENT& e, int32_t i, size_t* length) override {
        if (length != nullptr) *length = 0;
        if (Absent(e, i) || !lua_isstring(e.L, i)) return nullptr;
        return lua_tolstring(e.L, i, length);
    }
    float ToNumber(SCRIPT_EVENT& e, int32_t i) override {
        return Absent(e, i) ? 0.0f : static_cast<float>(lua_tonumber(e.L, i));
    }
    void* ToUserData(SCRIPT_EVENT& e, int32_t i) override { return Absent(e, i) ? nullptr : lua_touserdata(e.L, i); }
    lua_State* ToThread(SCRIPT_EVENT& e, int32_t i) override { return Absent(e, i) ? nullptr : lua_tothread(e.L, i); }
    bool IsNil(SCRIPT_EVENT& e, int32_t i) override { return Absent(e, i) || lua_isnil(e.L, i); }
    bool IsBoolean(SCRIPT_EVENT& e, int32_t i) override { return !Absent(e, i) && lua_isboolean(e.L, i); }
    bool IsNumber(SCRIPT_EVENT& e, int32_t i) override { return !Absent(e, i) && lua_isnumber(e.L, i); }
    bool IsString(SCRIPT_EVENT& e, int32_t i) override { return !Absent(e, i) && lua_isstring(e.L, i); }
    bool IsInteger(SCRIPT_EVENT& e, int32_t i) override { return IsNumber(e, i); }
    bool IsUserData(SCRIPT_EVENT& e, int32_t i) override { return !Absent(e, i) && lua_isuserdata(e.L, i); }
    bool IsThread(SCRIPT_EVENT& e, int32_t i) override { return !Absent(e, i) && lua_isthread(e.L, i); }
    void PushBoolean(SCRIPT_EVENT& e, bool v) override { lua_pushboolean(e.L, v ? 1 : 0); }
    void PushInteger(SCRIPT_EVENT& e, int32_t v) override { lua_pushinteger(e.L, v); }
    void PushString(SCRIPT_EVENT& e, const char* s) override { lua_pushstring(e.L, s); }
    void PushNumber(SCRIPT_EVENT& e, float v) override { lua_pushnumber(e.L, static_cast<double>(v)); }
    void PushUserData(SCRIPT_EVENT& e, void* v) override { lua_pushlightuserdata(e.L, v); }

    size_t MemoryInUse() const override { return alloc_.used; }
    size_t MemoryPeak() const override { return alloc_.peak; }

private:
    // Readers past the arguments read as none (0, false, null).
    static bool Absent(SCRIPT_EVENT& e, int32_t i) {
        if (e.L == nullptr || i == 0) return true;
        if (i > 0) return i > lua_gettop(e.L);
        return -i > lua_gettop(e.L);
    }

    void RefillBudget() {
        alloc_.executed = 0;
        alloc_.exhausted = false;
        alloc_.refused = alloc_.refusedBlock = false;
        alloc_.refusedSize = 0;
        alloc_.stop = Stop::None;
        if (alloc_.timeLimitNs != 0) {
            alloc_.cpuStart = plat::ThreadCpuNs();
            alloc_.checkAt = std::chrono::steady_clock::now() + std::chrono::nanoseconds(alloc_.timeLimitNs);
        }
        lua_sethook(L_, BudgetHook, kHookMask, kHookStride);
        if (co_ != nullptr) lua_sethook(co_, BudgetHook, kHookMask, kHookStride);
    }

    // One line for a chunk or an entry that ended by an error: which one,
    // and why.
    void ReportFailure(lua_State* L, const char* what, int status) {
        Stop why = alloc_.stop;
        if (why == Stop::None && alloc_.refusedBlock) why = Stop::Block;
        if (why == Stop::None && (status == LUA_ERRMEM || alloc_.refused)) why = Stop::Memory;
        if (why == Stop::Instructions)
            NextDebug::Printf("story script: %s stopped: it ran %llu instructions in one frame without yielding\n",
                              what, static_cast<unsigned long long>(alloc_.budget));
        else if (why == Stop::Time)
            NextDebug::Printf("story script: %s stopped: it ran %llu us in one frame without yielding\n", what,
                              static_cast<unsigned long long>(alloc_.timeLimitNs / 1000u));
        else if (why == Stop::Memory)
            NextDebug::Printf("story script: %s stopped: its memory reached the scene's cap of %zu KiB\n", what,
                              alloc_.cap / 1024);
        else if (why == Stop::Block)
            NextDebug::Printf("story script: %s stopped: one value needed %zu KiB, more than the %zu KiB a single "
                              "value may take\n",
                              what, alloc_.refusedSize / 1024, alloc_.blockCap / 1024);
        else if (lua_type(L, -1) == LUA_TSTRING)
            PrintFailure(what, lua_tostring(L, -1));
        else
            NextDebug::Printf("story script: %s failed\n", what);
    }

    // The suspended call is dropped: the old thread can never run again, and
    // a fresh one takes the anchor. Old closures keep their values because
    // their upvalues close when the collector (or lua_close) frees the thread.
    void AbandonCoroutine() {
        lua_State* old = co_;
        lua_sethook(old, AbandonedHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT, 1);
        SwapArgs args{threadRef_};
        if (lua_cpcall(L_, SwapBody, &args) != 0) {
            lua_pop(L_, 1);
            // Out of memory: the old thread stays, unusable; the next entry fails.
            return;
        }
        co_ = args.fresh;
    }

    void Close() {
        if (L_ != nullptr) lua_close(L_);
        L_ = nullptr;
        co_ = nullptr;
        threadRef_ = LUA_NOREF;
    }

    AllocState alloc_;
    lua_State* L_ = nullptr;
    lua_State* co_ = nullptr;
    int threadRef_ = LUA_NOREF;
    int32_t running_ = 0;
    int32_t finished_ = 0;
    int32_t error_ = 0;
    char entry_[kEntryNameMax + 1] = {};
};

}  // namespace

IEventScript* CreateLuaScript(const ScriptLimits& limits) { return new (std::nothrow) CLuaScript(limits); }

}  // namespace kdcs::event
