/*
 * Reads the calling thread's CPU time in nanoseconds, or 0 on failure.
 */
#include <ctime>

#include "platform/os.h"

namespace plat {

uint64_t ThreadCpuNs() {
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace plat
