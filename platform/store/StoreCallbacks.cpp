/*
 * Queues reports from any thread and hands them to the registered listeners on the thread that
 * dispatches. One mutex guards both the queue and the listener list.
 */
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/store.h"

namespace plat::store {
namespace {

struct Report {
    // Chooses the callback: true uses the two ids, false uses the active flag.
    bool join = false;
    uint64_t friendId = 0, lobbyId = 0;
    bool active = false;
};

std::mutex g_lock;
std::vector<IStoreListener*> g_listeners;
std::vector<Report> g_queue;

}  // namespace

void AddStoreListener(IStoreListener* listener) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Adding a listener twice has no effect, so it gets each report once.
    if (listener && std::find(g_listeners.begin(), g_listeners.end(), listener) == g_listeners.end())
        g_listeners.push_back(listener);
}

void RemoveStoreListener(IStoreListener* listener) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_listeners.erase(std::remove(g_listeners.begin(), g_listeners.end(), listener), g_listeners.end());
}

void PostLobbyJoinRequested(uint64_t friendId, uint64_t lobbyId) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_queue.push_back({true, friendId, lobbyId, false});
}

void PostOverlayActivated(bool active) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_queue.push_back({false, 0, 0, active});
}

void DispatchStoreCallbacks() {
    std::vector<Report> reports;
    std::vector<IStoreListener*> listeners;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Swapping empties the queue under the lock, and the callbacks run after it is released. A
        // listener may therefore post or register without deadlock, and what it posts waits for
        // the next dispatch.
        reports.swap(g_queue);
        listeners = g_listeners;
    }
    for (const Report& r : reports)
        for (IStoreListener* l : listeners) {
            if (r.join)
                l->OnGameLobbyJoinRequested(r.friendId, r.lobbyId);
            else
                l->OnGameOverlayActivated(r.active);
        }
}

}  // namespace plat::store
