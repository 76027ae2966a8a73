// Helpers shared by the test suites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kdtest {

// A fresh directory under the build tree's temporary area, removed with the
// object.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "t");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes a file (creating folders) and returns its full path.
    std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    std::string Write(const std::string& relative, const std::string& text) const;

private:
    std::string path_;
};

// Deterministic pseudo-random bytes; low entropy when compressible is set.
std::vector<uint8_t> MakeBytes(size_t size, uint32_t seed, bool compressible = true);

}  // namespace kdtest
