/*
 * Formats printf-style messages into complete strings and hands each to the sink set for its kind,
 * or to a standard stream when that sink is empty. The variadic functions all format through
 * VFormat, and the two Report functions then pass the finished text to CompileText or
 * PreprocessText, where the choice of sink is made.
 */
#include "scriptc/KrtReport.h"

#include <cstdarg>
#include <cstdio>

namespace krt {

namespace {

std::string VFormat(const char* fmt, va_list ap) {
    va_list copy;
    // The first vsnprintf uses up its argument list, so it gets the copy and ap stays fresh for a
    // second pass.
    va_copy(copy, ap);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    // Room for the terminating zero, which the resize below cuts off again. A 512-character text
    // does not fit small with its zero, so it takes this path.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = VFormat(fmt, ap);
    va_end(ap);
    return s;
}

void Reporter::CompileText(const std::string& text) {
    if (compile) compile(text.c_str());
    else std::fputs(text.c_str(), stderr);
}

void Reporter::PreprocessText(const std::string& text) {
    if (preprocess) preprocess(text.c_str());
    else std::fputs(text.c_str(), stdout);
}

void Reporter::ReportCompileMessage(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = VFormat(fmt, ap);
    va_end(ap);
    CompileText(s);
}

void Reporter::ReportPreprocessorMessage(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = VFormat(fmt, ap);
    va_end(ap);
    PreprocessText(s);
}

}  // namespace krt
