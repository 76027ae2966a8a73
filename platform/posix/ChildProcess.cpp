/*
 * Forks a child that runs a function and passes its result back as the exit status; pid_ above
 * zero marks a child not yet waited for, and Start refuses another until Wait has cleared it.
 */
#include "platform/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        Kill();
        Wait();
    }
}

bool ChildProcess::Start(std::function<int()> body) {
    if (pid_ > 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Only the low eight bits reach the parent: 256 arrives as 0 and -1 as 255.
        const int rc = body ? body() : 0;
        ::_exit(rc & 0xFF);
    }
    pid_ = pid;
    return true;
}

bool ChildProcess::Kill() { return pid_ > 0 && ::kill(pid_, SIGKILL) == 0; }

int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    pid_ = -1;
    // A child ended by a signal, as after Kill, also gives -1.
    if (r < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace plat
