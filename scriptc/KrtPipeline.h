// Pieces of the compile pipeline, shared by the export and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scriptc/KrtReport.h"

namespace krt {

inline constexpr size_t kStampSize = 264;

// Side files: the source path cut at its first "." (anywhere in the path),
// or the whole path when it has none, followed by the suffix.
std::string SidePath(const std::string& source, const char* suffix);

// The build stamp of this library: date and time of its build, 19 characters.
std::string BuildStamp();

// Runs mcpp on source (absolute) into output: its diagnostics to rep, its
// exit status as the result (non-zero: failure).
int Preprocess(const std::string& source, const std::string& output, Reporter& rep);
// mcpp's command line after the program name, in a child process that runs
// in the folder of source; the end status as above.
int RunPreprocessor(const std::vector<std::string>& args, const std::string& source, Reporter& rep);

// The files that source includes, as mcpp resolves them; false when mcpp
// could not list them.
bool ListIncludes(const std::string& source, std::vector<std::string>& files);

// Last-write time of a file as 100-ns units since 1601; false when unreadable.
bool GetSourceWriteTime(const std::string& path, uint64_t& filetime);

// Writes data to a temporary file beside path and renames it over path.
bool WriteReplace(const std::string& path, const std::vector<uint8_t>& data, bool& opened);

}  // namespace krt
