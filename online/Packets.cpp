/*
 * Walks a packet queue front to back, letting a functor pick packets and decide their fate.
 */
#include "online/Packets.h"

namespace kdcs::net {

void PacketIterator::Run(PacketQueue& queue) {
    size_t i = 0;
    while (i < queue.size()) {
        if (!Match(queue[i])) {
            ++i;
            continue;
        }
        const int a = Action(queue[i]);
        if (a == kStop) return;
        if (a == kDelete) {
            // The next packet slides into slot i, so i stays.
            queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

}  // namespace kdcs::net
