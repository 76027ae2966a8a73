// Child processes: run a program with an argument vector (no shell), extra
// environment variables and an optional working directory for the child
// only; capture its standard output and error; report how it ended.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plat {

struct ProcessOptions {
    // Added to (or replacing entries of) the caller's environment, in the child only.
    std::vector<std::pair<std::string, std::string>> environment;
    // The child's working directory; empty keeps the caller's.
    std::string workingDirectory;
};

struct ProcessResult {
    bool started = false;  // false: the program could not be run (see error)
    int exitStatus = -1;   // valid when the child exited
    int signal = 0;        // non-zero when a signal ended the child
    std::string out;       // everything the child wrote to its standard output
    std::string err;       // and to its standard error
    std::string error;     // why it could not be started
};

// program is a path, or a bare name looked up in PATH. argv[0] is passed as
// given (it need not name the program). Standard input is empty.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& argv,
                         const ProcessOptions& options = {});

// The full path of a program found in PATH, or empty.
std::string FindProgram(const std::string& name);

}  // namespace plat
