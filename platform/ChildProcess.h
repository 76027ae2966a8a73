// A child process that runs a function, for tests that must survive a
// process being killed part-way through its work.
#pragma once

#include <functional>

namespace plat {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills and reaps a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Forks; the child runs body and exits with its result without running
    // the parent's exit handlers. False when the fork failed.
    bool Start(std::function<int()> body);
    // Ends the child at once (it gets no chance to clean up).
    bool Kill();
    // Waits for the child; its exit code, or -1 when it was killed or none runs.
    int Wait();
    bool Running() const { return pid_ > 0; }
    // The child's process id; -1 when none runs.
    int Pid() const { return pid_ > 0 ? pid_ : -1; }

private:
    int pid_ = -1;
};

}  // namespace plat
