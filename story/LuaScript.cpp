// The Lua 5.1 host. Every set-up step that can run out of memory runs under
// lua_cpcall, so a failure is a result and never reaches the panic handler.
// Data scripts get the pure libraries only and source text only.
#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/NextDebug.h"
#include "story/EventScript.h"

namespace kdcs::event {

namespace {

constexpr int kHookStride = 1000;
constexpr char kBytecodeMark = '\x1b';

struct AllocState {
    size_t used = 0;
    size_t cap = 0;
    uint64_t executed = 0;
    uint64_t budget = 0;
    bool exhausted = false;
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
    if (grows && st->cap != 0 && st->used + (newSize - oldSize) > st->cap) return nullptr;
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
    return fresh;
}

AllocState* StateOf(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<AllocState*>(ud);
}

// A script that never yields would hang the frame.
// Once spent, every further instruction fails, so a script that catches the
// error with pcall in a loop fails in the loop as well.
void BudgetHook(lua_State* L, lua_Debug*) {
    AllocState* st = StateOf(L);
    if (!st->exhausted) {
        st->executed += kHookStride;
        if (st->executed <= st->budget) return;
        st->exhausted = true;
    }
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "instruction budget exceeded");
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
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    lua_pushcfunction(L, SafeLoadString);
    lua_insert(L, -2);
    lua_pushstring(L, name);
    lua_call(L, 2, 2);
    return 2;
}

// Plain substring search: Lua 5.1's pattern matcher recurses once per
// pattern item with no depth limit and backtracks without bound, inside C
// where the instruction budget cannot stop it, so a crafted pattern could
// overflow the stack or hang the frame. Scripts get plain find only.
int PlainFind(lua_State* L) {
    size_t n = 0, m = 0;
    const char* s = luaL_checklstring(L, 1, &n);
    const char* p = luaL_checklstring(L, 2, &m);
    lua_Integer init = luaL_optinteger(L, 3, 1);
    if (init < 0) init = static_cast<lua_Integer>(n) + init + 1;
    if (init < 1) init = 1;
    if (static_cast<size_t>(init) > n + 1) {
        lua_pushnil(L);
        return 1;
    }
    const size_t from = static_cast<size_t>(init) - 1;
    for (size_t i = from; i + m <= n; ++i) {
        if (std::memcmp(s + i, p, m) == 0) {
            lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
            lua_pushinteger(L, static_cast<lua_Integer>(i + m));
            return 2;
        }
    }
    lua_pushnil(L);
    return 1;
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
    SetGlobalNil(L, "dofile");
    SetGlobalNil(L, "loadfile");
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    for (const char* drop : {"dump", "match", "gmatch", "gsub"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, drop);
    }
    lua_pushcfunction(L, PlainFind);
    lua_setfield(L, -2, "find");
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

void ReportError(lua_State* L, const char* what) {
    if (lua_type(L, -1) == LUA_TSTRING) NextDebug::Printf("story script: %s: %s\n", what, lua_tostring(L, -1));
    else NextDebug::Printf("story script: %s\n", what);
}

class CLuaScript final : public IEventScript {
public:
    explicit CLuaScript(const ScriptLimits& limits) {
        alloc_.cap = limits.memoryCap;
        alloc_.budget = limits.instructionBudget;
    }
    ~CLuaScript() override { Close(); }

    void Release() override { delete this; }

    int32_t Init() override {
        Close();
        alloc_.used = 0;
        L_ = lua_newstate(LuaAlloc, &alloc_);
        if (L_ == nullptr) return 0;
        lua_sethook(L_, BudgetHook, LUA_MASKCOUNT, kHookStride);
        alloc_.executed = 0;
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
        } else if (lua_pcall(L_, 0, LUA_MULTRET, 0) != 0) {
            ReportError(L_, "chunk failed");
            ok = 0;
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
        ReportError(co_, entry_);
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
        lua_sethook(L_, BudgetHook, LUA_MASKCOUNT, kHookStride);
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
