// The compile pipeline: up-to-date check, preprocessing, parse with code
// generation, object, stamp.
#include "scriptc/KRTConvert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "scriptc/KroFormat.h"
#include "scriptc/KrtParser.h"
#include "scriptc/KrtPipeline.h"

namespace fs = std::filesystem;

namespace krt {

namespace {

// Held for a whole compile, and it also guards the two log pointers below, which outlast a single
// call.
std::mutex g_compileLock;
KRTLogFunc g_compileLog = nullptr;
KRTLogFunc g_preprocessLog = nullptr;

void SetPreprocessorLog(KRTLogFunc log) { g_preprocessLog = log; }

// 64-bit FNV-1a: each byte is XORed in before the multiply, and the product wraps modulo 2^64.
// Changing it would make existing stamps mismatch and force a recompile.
uint64_t Fnv1a(const std::string& s) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The low word goes first, so all eight bytes are little-endian on every host.
void Put64(uint8_t* p, uint64_t v) {
    kro::WriteU32(p, uint32_t(v));
    kro::WriteU32(p + 4, uint32_t(v >> 32));
}

// The stamp: the build stamp text at 0 and the source's write time at 256;
// the bytes after the text's terminator say what the stamp
// covers: the full paths of the source and the object (hashed) and the
// source's included files.
struct CompileStamp {
    // Must start zeroed: stamps are compared over their full size, including bytes MakeStamp never
    // writes.
    uint8_t bytes[kStampSize] = {};
};

// These offsets lie inside the first 256 bytes, so the build text keeps its terminator clear of
// them only up to 23 characters.
constexpr size_t kStampPathHash = 24, kStampIncludeTime = 32, kStampIncludeCount = 40;

// Builds both the stamp to compare with and the stamp to store, so equal inputs give identical
// bytes.
CompileStamp MakeStamp(const std::string& build, uint64_t sourceTime, const std::string& fullPath,
                uint64_t includeTime, uint32_t includeCount) {
    CompileStamp s;
    std::memcpy(s.bytes, build.data(), std::min<size_t>(build.size(), 255));
    Put64(s.bytes + kStampPathHash, Fnv1a(fullPath));
    Put64(s.bytes + kStampIncludeTime, includeTime);
    kro::WriteU32(s.bytes + kStampIncludeCount, includeCount);
    kro::WriteU32(s.bytes + 256, uint32_t(sourceTime));
    kro::WriteU32(s.bytes + 260, uint32_t(sourceTime >> 32));
    return s;
}

// A short file counts as no stamp. On failure s may be partly filled, so its contents matter only
// after true.
bool ReadStamp(const std::string& path, CompileStamp& s) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t n = std::fread(s.bytes, 1, kStampSize, f);
    std::fclose(f);
    return n == kStampSize;
}

void WriteStamp(const std::string& path, const CompileStamp& s) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;  // not writable: passed over
    bool ok = std::fwrite(s.bytes, 1, kStampSize, f) == kStampSize;
    // Buffered data may fail only when flushed by fclose, so its result counts too. The close
    // stands first in the expression so that it runs even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (!ok) fs::remove(path, ec);  // a short stamp never matches, but leave none
}

bool CanOpen(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Newest write time among the included files; false when one is unreadable.
bool IncludeState(const std::string& source, uint64_t& newest, uint32_t& count) {
    std::vector<std::string> files;
    if (!ListIncludes(source, files)) return false;
    // With no includes the time stays 0 and the count 0, which is still a valid state to stamp.
    newest = 0;
    // The count exposes an include added or dropped even when the newest time stays the same.
    count = uint32_t(files.size());
    for (const std::string& f : files) {
        uint64_t t = 0;
        if (!GetSourceWriteTime(f, t)) return false;
        newest = std::max(newest, t);
    }
    return true;
}

// opened separates a file that cannot be opened (result -2) from one that fails while being read
// (result -3).
bool ReadText(const std::string& path, std::string& text, bool& opened) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    opened = f != nullptr;
    if (!f) return false;
    text.clear();
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // The error flag belongs to the stream, so it must be read before fclose.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string Normalise(const char* path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// Returns early when the stamp still matches; otherwise it preprocesses to a side file, parses
// that text, writes the object and only then the stamp. A failed step returns before the stamp is
// written, so a failure is never recorded as up to date.
int Convert(const char* sourceArg, const char* objectArg, Reporter& rep) {
    if (!sourceArg || !*sourceArg) {
        rep.ReportCompileMessage("PreProcess error. [ %d ]\n", -1);
        return -1;
    }
    if (!objectArg || !*objectArg) {
        rep.ReportCompileMessage("File open error\n");
        return -4;
    }
    const std::string build = BuildStamp();
    const std::string source = Normalise(sourceArg);
    const std::string object = Normalise(objectArg);
    const std::string prePath = SidePath(source, "_pre.krt");
    const std::string stampPath = SidePath(source, ".tms");

    // Every path is taken against the caller's directory, which stays in
    // force throughout; mcpp runs in the source's folder.
    std::error_code ec;
    // lexically_normal works on the text alone, so "a/../x.krt" and "x.krt" give the same path and
    // the same stamp hash.
    const std::string fullSource = fs::absolute(source, ec).lexically_normal().string();
    const std::string fullPre = fs::absolute(prePath, ec).lexically_normal().string();
    // What a stamp covers: this source compiled into this object.
    const std::string covers = fullSource + "\n" + fs::absolute(object, ec).lexically_normal().string();

    // Up-to-date check.
    bool haveTime = false;
    // Failing to get the time is reported but does not end the compile; it only rules out the skip
    // and the new stamp.
    uint64_t sourceTime = 0;
    if (!CanOpen(source)) {
        rep.ReportCompileMessage("GetLastAccessTime : file open error.\n");
    } else if (!GetSourceWriteTime(source, sourceTime)) {
        rep.ReportCompileMessage("GetLastAccessTime : GetFileTime error.\n");
    } else {
        haveTime = true;
    }
    uint64_t includeTime = 0;
    uint32_t includeCount = 0;
    const bool haveIncludes = haveTime && IncludeState(fullSource, includeTime, includeCount);
    if (haveIncludes) {
        CompileStamp old;
        CompileStamp want = MakeStamp(build, sourceTime, covers, includeTime, includeCount);
        // The object is opened as well, because a matching stamp says nothing about an object
        // deleted since.
        if (ReadStamp(stampPath, old) && std::memcmp(old.bytes, want.bytes, kStampSize) == 0 &&
            CanOpen(object)) {
            rep.ReportCompileMessage("Script compile skip. [ %s ]\n", source.c_str());
            return 0;
        }
    }

    rep.ReportCompileMessage("PreProcess start [ %s ] >> [ %s ]\n", source.c_str(), prePath.c_str());
    int status = Preprocess(fullSource, fullPre, rep);
    if (status != 0) {
        rep.ReportCompileMessage("PreProcess error. [ %d ]\n", status);
        return -1;
    }

    std::string text;
    bool opened = false;
    if (!ReadText(prePath, text, opened)) {
        if (!opened) {
            rep.ReportCompileMessage("file open error : [ %s ]\n", prePath.c_str());
            return -2;
        }
        rep.ReportCompileMessage("scanner fault: input read failed\n");
        rep.ReportCompileMessage("Parse error [ %s ]\n", prePath.c_str());
        return -3;
    }

    KRConverter converter(text, rep);
    if (!converter.Parse()) {
        rep.ReportCompileMessage("Parse error [ %s ]\n", prePath.c_str());
        return -3;
    }
    if (converter.WriteObject(object) != 0) return -4;

    if (haveIncludes) {
        // Uses the times taken before preprocessing, so a source whose write time changes during
        // the compile no longer matches and is compiled again.
        WriteStamp(stampPath, MakeStamp(build, sourceTime, covers, includeTime, includeCount));
    } else {
        fs::remove(stampPath, ec);  // what it would cover is unknown: compile next time
    }
    return 0;
}

}  // namespace

}  // namespace krt

extern "C" int KRTConvert(const char* source, const char* object, KRTLogFunc log) {
    // std::mutex is not recursive, so a log function must not call KRTConvert from inside a
    // message.
    std::lock_guard<std::mutex> lock(krt::g_compileLock);
    if (log) {
        krt::g_compileLog = log;
        krt::SetPreprocessorLog(log);
    }
    krt::Reporter rep;
    // If no call has passed a log yet, the Reporter keeps its own default.
    if (krt::g_compileLog) rep.compile = krt::g_compileLog;
    if (krt::g_preprocessLog) rep.preprocess = krt::g_preprocessLog;
    // Standard exceptions, such as a failed allocation, are turned into result -3 here so that
    // they do not cross the C interface.
    try {
        return krt::Convert(source, object, rep);
    } catch (const std::exception& e) {
        rep.ReportCompileMessage("scanner fault: %s\n", e.what());
        return -3;
    }
}
