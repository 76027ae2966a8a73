// storehub: serves store clients on 127.0.0.1 (or --listen), keeping users,
// statistics and boards in --db. Prints "listening <host>:<port>" once bound.
// "storehub admin <socket> <command...>" sends a command to a running hub.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"
#include "store/HubServer.h"

namespace {

// Returning 2 lets main write return Usage(), and keeps a bad command line apart from exit status
// 1, which stands for a failed Open or an empty admin reply.
int Usage() {
    std::fprintf(stderr,
                 "usage: storehub [--listen host[:port]] [--port N] [--db file] [--admin socket]\n"
                 "                [--max-seconds N] [--exit-when-idle]\n"
                 "                [--login-seconds S] [--frame-seconds S] [--idle-seconds S] (0: no deadline)\n"
                 "                [--max-connections N] [--max-per-address N] (0: as many as descriptors allow / no cap)\n"
                 "       storehub admin <socket> list|invite <from> <to> <lobby>|friend <a> <b>|drop-user <u>|dump\n"
                 "       storehub admin <socket> seed stat <user> <name> <value>|seed board <name>|seed rows <board> <prefix> <count>\n");
    return 2;
}

// Accepts a whole decimal number from lo to hi, both included. *out is written only on success, so
// the caller's value survives a refusal.
bool ParseInt(const char* s, long lo, long hi, long* out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // The !*s test catches the empty string, where strtol stops at once and *end is already zero.
    // Trailing text such as "80x" leaves *end set. A number too large for long comes back clamped
    // and then fails the range test.
    if (!*s || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Seconds, fractions allowed, as milliseconds.
bool ParseSeconds(const char* s, int* outMs) {
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // Written as !(v >= 0) so that NaN is refused too. The limit of 1e6 seconds gives at most 1e9
    // milliseconds, which fits an int.
    if (!*s || *end || !(v >= 0) || v > 1e6) return false;
    *outMs = static_cast<int>(v * 1000 + 0.5);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "admin") == 0) {
        std::string command;
        // Rejoins the words with single spaces, so "friend a b" arrives as one command however the
        // shell split it.
        for (int i = 3; i < argc; ++i) command += (i > 3 ? " " : "") + std::string(argv[i]);
        const std::string reply = plat::store::HubAdminCommand(argv[2], command);
        std::fputs(reply.c_str(), stdout);
        return reply.empty() ? 1 : 0;
    }
    plat::store::HubOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last matches no branch and ends in Usage.
        const bool hasValue = i + 1 < argc;
        long v = 0;
        if (a == "--listen" && hasValue) {
            std::string addr = argv[++i];
            const size_t colon = addr.rfind(':');
            if (colon != std::string::npos) {
                if (!ParseInt(addr.c_str() + colon + 1, 0, 65535, &v)) return Usage();
                o.port = static_cast<uint16_t>(v);
                addr.resize(colon);
            }
            o.listen = addr;
        } else if (a == "--port" && hasValue) {
            if (!ParseInt(argv[++i], 0, 65535, &v)) return Usage();
            o.port = static_cast<uint16_t>(v);
        } else if (a == "--db" && hasValue) {
            o.database = argv[++i];
        } else if (a == "--admin" && hasValue) {
            o.admin = argv[++i];
        } else if (a == "--max-seconds" && hasValue) {
            if (!ParseInt(argv[++i], 0, 1000000, &v)) return Usage();
            o.maxSeconds = static_cast<int>(v);
        } else if (a == "--exit-when-idle") {
            o.exitWhenIdle = true;
        } else if ((a == "--login-seconds" || a == "--frame-seconds" || a == "--idle-seconds") && hasValue) {
            int* ms = a == "--login-seconds" ? &o.loginMs : a == "--frame-seconds" ? &o.frameMs : &o.idleMs;
            if (!ParseSeconds(argv[++i], ms)) return Usage();
        } else if ((a == "--max-connections" || a == "--max-per-address") && hasValue) {
            if (!ParseInt(argv[++i], 0, 1000000, &v)) return Usage();
            (a == "--max-connections" ? o.maxConnections : o.maxPerAddress) = static_cast<int>(v);
        } else {
            return Usage();
        }
    }
    plat::store::HubServer hub(o);
    std::string error;
    if (!hub.Open(&error)) {
        std::fprintf(stderr, "storehub: %s\n", error.c_str());
        return 1;
    }
    // The port is asked of the hub after Open, not taken from the options, where 0 is allowed. The
    // flush matters because stdout to a pipe is buffered and Run comes next.
    std::printf("listening %s:%u\n", o.listen.c_str(), static_cast<unsigned>(hub.Port()));
    std::fflush(stdout);
    plat::InstallQuitSignals();
    hub.Run();
    return 0;
}
