/*
 * Queues store events and call results as fixed-size byte records and hands them to handlers
 * later, when a thread pumps the scope they belong to. Posting copies the payload into g_queue;
 * DispatchStoreCallbacks takes out one scope's records and sends each either to the handler
 * waiting for its call handle or to the handlers registered for its kind. A registration is
 * stamped with the scope current at that moment, so SetCurrentScope has to come first. One mutex,
 * g_lock, guards the lists and the current scope, and it is released before handler or listener
 * code runs, so that code may register, unregister or post.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "store/Store.h"

namespace plat::store {
namespace {

// Every report record fits one fixed slot, so a steady queue allocates nothing.
constexpr size_t kSlotBytes = 64;
// A payload type not named here is checked only at run time, where Enqueue drops whatever is over
// 64 bytes.
static_assert(sizeof(BoardScoreUploaded) <= kSlotBytes && sizeof(LobbyChatUpdate) <= kSlotBytes);

struct Report {
    Scope scope = 0;
    int32_t kind = 0;
    CallHandle call = 0;  // nonzero: a call result
    bool ioFailure = false;
    // Handlers get a pointer straight into these bytes, so they are aligned for payloads with
    // 64-bit members.
    alignas(8) unsigned char data[kSlotBytes] = {};
};

struct Registration {
    Scope scope;
    CallbackBase* handler;
    int32_t kind;
    CallHandle call;  // 0 for a member callback
};

std::mutex g_lock;
std::vector<Registration> g_handlers;
std::vector<IStoreListener*> g_listeners;
std::vector<Report> g_queue;
// Starts at 1 because a call of 0 marks a plain callback in both Report and Registration.
std::atomic<CallHandle> g_nextCall{1};
Scope g_scope = 0;

// The caller must already hold g_lock, which is not recursive. All four fields have to match, so
// one handler can be registered for several kinds or scopes.
bool IsRegistered(const Registration& r) {
    return std::any_of(g_handlers.begin(), g_handlers.end(), [&](const Registration& h) {
        return h.scope == r.scope && h.handler == r.handler && h.kind == r.kind && h.call == r.call;
    });
}

void Enqueue(Scope scope, int32_t kind, CallHandle call, const void* data, size_t size, bool ioFailure) {
    if (size > kSlotBytes) return;
    Report r;
    r.scope = scope;
    r.kind = kind;
    r.call = call;
    r.ioFailure = ioFailure;
    // An event without payload may pass null data with size 0; bytes past size stay zero from the
    // initialiser.
    if (size) std::memcpy(r.data, data, size);
    std::lock_guard<std::mutex> lock(g_lock);
    g_queue.push_back(r);
}

void NotifyListeners(const Report& r) {
    // The walk runs over a copy because a listener may add or remove listeners while it is called,
    // which would invalidate iterators into g_listeners.
    std::vector<IStoreListener*> listeners;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        listeners = g_listeners;
    }
    for (IStoreListener* l : listeners) {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            // A listener removed by an earlier one in this walk is skipped; one added during the
            // walk first hears the next report.
            if (std::find(g_listeners.begin(), g_listeners.end(), l) == g_listeners.end()) continue;
        }
        if (r.kind == LobbyJoinRequested::kKind) {
            LobbyJoinRequested j;
            std::memcpy(&j, r.data, sizeof j);
            l->OnGameLobbyJoinRequested(j.friendId, j.lobby);
        } else {
            // DeliverCallback lets just two kinds through, so what is not a join request is an
            // overlay change. Another kind admitted there needs its own branch here, or its bytes
            // would be read as the wrong type.
            OverlayActivated o;
            std::memcpy(&o, r.data, sizeof o);
            l->OnGameOverlayActivated(o.active);
        }
    }
}

void DeliverCallResult(const Report& r) {
    CallbackBase* handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = std::find_if(g_handlers.begin(), g_handlers.end(),
                               [&](const Registration& h) {
                                   return h.scope == r.scope && h.call == r.call && h.kind == r.kind;
                               });
        if (it == g_handlers.end()) return;
        handler = it->handler;
        // A call result is delivered once: the registration goes before Run, so the handler can
        // register for its next call from inside Run without losing that new entry.
        g_handlers.erase(it);
    }
    handler->Run(r.data, r.ioFailure);
}

// The snapshot is the caller's buffer, reused from report to report to save allocations. Handlers
// registered during the walk are not in it and miss this report.
void DeliverCallback(const Report& r, std::vector<Registration>& snapshot) {
    snapshot.clear();
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (const Registration& h : g_handlers)
            if (h.scope == r.scope && h.call == 0 && h.kind == r.kind) snapshot.push_back(h);
    }
    for (const Registration& h : snapshot) {
        {
            // A handler removed (or destroyed) by an earlier one in this walk.
            std::lock_guard<std::mutex> lock(g_lock);
            if (!IsRegistered(h)) continue;
        }
        h.handler->Run(r.data, false);
    }
    // Listeners carry no scope of their own; they hear only of scope 0 events, after the handlers
    // have run.
    if (r.scope == 0 && (r.kind == LobbyJoinRequested::kKind || r.kind == OverlayActivated::kKind))
        NotifyListeners(r);
}

}  // namespace

CallbackBase::~CallbackBase() {
    std::lock_guard<std::mutex> lock(g_lock);
    // Takes out callbacks and call results alike, in whatever scope, so that no later lookup finds
    // a pointer to the destroyed object.
    g_handlers.erase(std::remove_if(g_handlers.begin(), g_handlers.end(),
                                    [this](const Registration& h) { return h.handler == this; }),
                     g_handlers.end());
}

void RegisterCallback(CallbackBase* handler, int32_t kind) {
    if (!handler) return;
    std::lock_guard<std::mutex> lock(g_lock);
    Registration r{g_scope, handler, kind, 0};
    // A repeated registration is ignored; otherwise the handler would run twice for one event.
    if (!IsRegistered(r)) g_handlers.push_back(r);
}

void UnregisterCallback(CallbackBase* handler) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Removes the handler's callbacks for all kinds and scopes but leaves its pending call
    // results, which have a nonzero call.
    g_handlers.erase(std::remove_if(g_handlers.begin(), g_handlers.end(),
                                    [&](const Registration& h) { return h.handler == handler && h.call == 0; }),
                     g_handlers.end());
}

void RegisterCallResult(CallbackBase* handler, CallHandle call, int32_t kind) {
    if (!handler || call == 0) return;
    std::lock_guard<std::mutex> lock(g_lock);
    // The result must later be posted with this same scope, call and kind, or DeliverCallResult
    // finds no match and drops it.
    g_handlers.push_back({g_scope, handler, kind, call});
}

void UnregisterCallResult(CallbackBase* handler, CallHandle call) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_handlers.erase(std::remove_if(g_handlers.begin(), g_handlers.end(),
                                    [&](const Registration& h) { return h.handler == handler && h.call == call; }),
                     g_handlers.end());
}

CallHandle NewCallHandle() { return g_nextCall.fetch_add(1); }

void SetCurrentScope(Scope scope) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_scope = scope;
}

Scope CurrentScope() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_scope;
}

void PostCallback(Scope scope, int32_t kind, const void* data, size_t size) {
    Enqueue(scope, kind, 0, data, size, false);
}

void PostCallResult(Scope scope, CallHandle call, int32_t kind, const void* data, size_t size, bool ioFailure) {
    // A zero handle would turn the result into a plain callback for all handlers of that kind, so
    // it is not queued.
    if (call) Enqueue(scope, kind, call, data, size, ioFailure);
}

void DispatchStoreCallbacks(Scope scope) {
    static thread_local std::vector<Report> reports;
    static thread_local std::vector<Registration> snapshot;
    // A handler that pumps again would reuse the buffers; it gets nothing new.
    static thread_local bool dispatching = false;
    // The flag covers all scopes on this thread: a nested pump of another scope also returns at
    // once and leaves its reports queued.
    if (dispatching) return;
    dispatching = true;
    reports.clear();
    {
        // Take the scope's reports; the others keep their order in the queue.
        std::lock_guard<std::mutex> lock(g_lock);
        // With scopes 1, 2, 1, 2 queued and scope 1 pumped, the partition gives 1, 1, 2, 2; the
        // first two are moved to the batch in posting order and the rest stay.
        auto mine = std::stable_partition(g_queue.begin(), g_queue.end(),
                                          [scope](const Report& r) { return r.scope == scope; });
        reports.assign(g_queue.begin(), mine);
        g_queue.erase(g_queue.begin(), mine);
    }
    // What handlers post now lands in g_queue, not in this batch, so it waits for the next pump
    // and the loop ends even if each handler posts again.
    for (const Report& r : reports) {
        if (r.call)
            DeliverCallResult(r);
        else
            DeliverCallback(r, snapshot);
    }
    reports.clear();
    dispatching = false;
}

void DiscardStoreCallbacks(Scope scope) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Only queued reports go; a batch that a pump has already taken is still delivered, and
    // registrations stay.
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [scope](const Report& r) { return r.scope == scope; }),
                  g_queue.end());
}

void AddStoreListener(IStoreListener* listener) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (listener && std::find(g_listeners.begin(), g_listeners.end(), listener) == g_listeners.end())
        g_listeners.push_back(listener);
}

// Also takes effect in the middle of a notification, since NotifyListeners looks each listener up
// again before calling it.
void RemoveStoreListener(IStoreListener* listener) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_listeners.erase(std::remove(g_listeners.begin(), g_listeners.end(), listener), g_listeners.end());
}

void PostLobbyJoinRequested(uint64_t friendId, uint64_t lobbyId) {
    LobbyJoinRequested r;
    r.lobby = lobbyId;
    r.friendId = friendId;
    Post(r);
}

void PostOverlayActivated(bool active) {
    OverlayActivated r;
    r.active = active;
    Post(r);
}

bool IsGamePort(int32_t channel) {
    return channel == 10000 || channel == 1000 || channel == 3000 || channel == 4000 || channel == 5000;
}

}  // namespace plat::store
