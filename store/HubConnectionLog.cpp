/*
 * Counts connection endings, refusals and hub states by cause and turns them into log lines at a
 * limited rate. Note writes at once when the cause has had no line yet or its last is at least
 * everyMs_ old; otherwise the count stays held for Flush, and NextFlushMs tells the caller's loop
 * when that is due. Times are compared with each other, so callers must pass one clock throughout.
 * DescriptorRoom stands apart and works out how many connections the process has descriptors for.
 */
#include "store/HubConnectionLog.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/resource.h>

#include <climits>
#include <cstdio>

namespace plat::store {
namespace {

// "closed" and "refused" count connections; the states count how often
// they were entered.
const char* VerbOf(HubCause cause) {
    switch (cause) {
        case HubCause::kNoLogin:
        case HubCause::kUnfinishedMessage:
        case HubCause::kSilent: return "closed";
        case HubCause::kTooManyFromAddress: return "refused";
        default: return nullptr;
    }
}

std::string AddressText(uint32_t ip) {
    char text[INET_ADDRSTRLEN] = "?";
    in_addr a{};
    a.s_addr = ip;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

HubConnectionLog::HubConnectionLog(Sink sink, int64_t everyMs) : sink_(std::move(sink)), everyMs_(everyMs) {}

void HubConnectionLog::Describe(HubCause cause, std::string reason) {
    entries_[static_cast<size_t>(cause)].reason = std::move(reason);
}

void HubConnectionLog::Note(HubCause cause, uint32_t ip, int64_t nowMs) {
    Entry& e = entries_[static_cast<size_t>(cause)];
    ++e.held;
    e.lastIp = ip;
    // With everyMs_ at 5000, notes at 0, 1000 and 2000 write one line at 0 and hold 2; a Flush at
    // 5000 writes those.
    if (!e.everWritten || nowMs - e.lineMs >= everyMs_) Write(cause, e, nowMs);
}

void HubConnectionLog::Flush(int64_t nowMs, bool final) {
    for (size_t i = 0; i < kHubCauses; ++i) {
        Entry& e = entries_[i];
        // A held count implies an earlier line, since a cause's first Note writes and zeroes it,
        // so lineMs is set here.
        if (e.held && (final || nowMs - e.lineMs >= everyMs_)) Write(static_cast<HubCause>(i), e, nowMs);
    }
}

int64_t HubConnectionLog::NextFlushMs() const {
    int64_t next = INT64_MAX;
    for (const Entry& e : entries_)
        if (e.held && e.lineMs + everyMs_ < next) next = e.lineMs + everyMs_;
    return next;
}

void HubConnectionLog::Write(HubCause cause, Entry& e, int64_t nowMs) {
    std::string line = "hub: ";
    if (const char* verb = VerbOf(cause)) {
        line += std::string(verb) + " " + std::to_string(e.held) + (e.held == 1 ? " connection" : " connections") +
                (e.held == 1 ? " from " : ", the last from ") + AddressText(e.lastIp) + ": " + e.reason;
    } else {
        line += e.reason;
        if (e.held > 1) line += " (" + std::to_string(e.held) + " times since the last line)";
    }
    e.held = 0;
    e.lineMs = nowMs;
    e.everWritten = true;
    if (sink_) {
        sink_(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

int DescriptorRoom(int spare) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX)
        return INT_MAX;
    int open = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(d))
            if (entry->d_name[0] != '.') ++open;
        closedir(d);
        --open;  // the listing's own
    }
    // A limit of 1024 with 20 open and 16 spare leaves 988; a limit of 30 would give -6, which is
    // raised to 1.
    const long room = static_cast<long>(limit.rlim_cur) - open - spare;
    return room < 1 ? 1 : static_cast<int>(room);
}

}  // namespace plat::store
