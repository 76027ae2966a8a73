// Child processes on POSIX: posix_spawn with pipes for both output streams.
// Self-contained (no other platform file) so that libraries which must not
// pull in the rest of the platform can build it in.
#include "platform/Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat {

namespace {

bool IsExecutable(const std::string& path) {
    struct stat st{};
    // access alone would accept folders, whose execute bit means search permission, hence the test
    // for a regular file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Inherited entries whose name is overridden are left out before the overrides go in; with two
// entries of one name, a child's getenv would usually find the old one first.
std::vector<std::string> BuildEnvironment(const ProcessOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& kv : options.environment)
            if (kv.first == name) replaced = true;
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& kv : options.environment) env.push_back(kv.first + "=" + kv.second);
    return env;
}

// The pointers lead into strings, which must outlive the spawn call and stay unchanged. The
// closing null is how the child finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    p.reserve(strings.size() + 1);
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Marks the descriptor as gone, so closing it again is harmless.
    fd = -1;
}

// Reads both pipes until both reach their end.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    // Both pipes are watched together: reading one to its end first could deadlock once the child
    // fills the other and blocks.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        // Waits without limit, until every process holding a write end has closed it, which
        // includes grandchildren that inherited the streams.
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP can arrive while data is still buffered, so it leads to a read too; only a
            // read of 0 or an error ends the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so the finished pipe drops out while the other
                // goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

std::string FindProgram(const std::string& name) {
    // As in a shell, a name with a slash is used as a path and PATH is not searched.
    if (name.find('/') != std::string::npos) return IsExecutable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // For "/usr/bin:/bin" the pieces are 0 to 8 and 9 to 13; start then becomes 14, past the size
    // of 13, and the loop ends.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty entry, as in "a::b", is skipped and does not stand for the current folder.
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (IsExecutable(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& argv,
                         const ProcessOptions& options) {
    ProcessResult result;
    const std::string path = FindProgram(program);
    if (path.empty()) {
        result.error = "program not found: " + program;
        return result;
    }

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of the child and of programs started
    // meanwhile by other threads; a stray write end would keep Drain from seeing the end.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        // Ends that were never opened are still -1, which CloseFd passes over.
        CloseFd(outPipe[0]), CloseFd(outPipe[1]), CloseFd(errPipe[0]), CloseFd(errPipe[1]);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads end of file at once instead of taking the parent's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate does not inherit close-on-exec, so streams 1 and 2 survive into the program.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

    std::vector<std::string> args = argv;
    // argv includes the program's own name as its first entry; an empty list gets the resolved
    // path there.
    if (args.empty()) args.push_back(path);
    std::vector<std::string> env = BuildEnvironment(options);
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go before Drain, or the pipes would never reach their end.
    CloseFd(outPipe[1]);
    CloseFd(errPipe[1]);
    if (rc != 0) {
        // posix_spawn returns its error code directly, so rc is used and not errno.
        result.error = "spawn " + path + ": " + std::strerror(rc);
        CloseFd(outPipe[0]), CloseFd(errPipe[0]);
        return result;
    }
    result.started = true;
    // Must precede waitpid: a child blocked on a full pipe would never exit.
    Drain(outPipe[0], errPipe[0], result.out, result.err);
    CloseFd(outPipe[0]);
    CloseFd(errPipe[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = std::string("waitpid: ") + std::strerror(errno);
            return result;
        }
    }
    // Exactly one of exitStatus and signal is filled in, so a caller can tell a normal exit from a
    // killed child.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace plat
