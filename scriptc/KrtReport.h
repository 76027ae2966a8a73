// Message routing of the compiler: every message is one complete text handed
// to a sink; without a sink, compiler messages go to the standard error
// stream and preprocessor diagnostics to the standard output stream.
#pragma once

#include <functional>
#include <string>

namespace krt {

using Sink = std::function<void(const char*)>;

class Reporter {
public:
    Sink compile;
    Sink preprocess;

    void ReportCompileMessage(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void ReportPreprocessorMessage(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void CompileText(const std::string& text);
    void PreprocessText(const std::string& text);
};

// printf into a string of any length.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace krt
