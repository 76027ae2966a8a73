// File helpers of the compile pipeline.
#include "scriptc/KrtPipeline.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace krt {

std::string SidePath(const std::string& source, const char* suffix) {
    size_t dot = source.find('.');
    return (dot == std::string::npos ? source : source.substr(0, dot)) + suffix;
}

std::string BuildStamp() { return std::string(__DATE__) + __TIME__; }

bool GetSourceWriteTime(const std::string& path, uint64_t& filetime) {
    std::error_code ec;
    fs::file_time_type t = fs::last_write_time(path, ec);
    if (ec) return false;
    auto sys = std::chrono::file_clock::to_sys(t);
    // The count is brought to nanoseconds first, so dividing by 100 gives 100-ns ticks whatever
    // the resolution of the file clock.
    int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count() / 100;
    // Moves the origin from 1970 to 1601: a file stamped 1970-01-01 00:00 UTC gives exactly
    // 116444736000000000.
    filetime = uint64_t(ticks + 116444736000000000LL);
    return true;
}

// With a false result, opened tells the failures apart: false when the temporary file could not be
// created, true when writing, flushing, closing or renaming failed.
bool WriteReplace(const std::string& path, const std::vector<uint8_t>& data, bool& opened) {
    static std::mt19937_64 rng{std::random_device{}()};
    const std::string tmp = path + ".tmp" + std::to_string(rng() % 1000000007u);
    opened = false;
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    opened = true;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // The calls stand left of && so that they run even after a failed write; the file must be
    // closed before it is renamed or removed.
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    std::error_code ec;
    if (ok) {
        fs::rename(tmp, path, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(tmp, ec);
    return ok;
}

}  // namespace krt
