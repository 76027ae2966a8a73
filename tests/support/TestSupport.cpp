/*
 * Gives tests private scratch folders and repeatable input data. A TempDir claims a new directory
 * when constructed, writes files below it on request and deletes the whole tree when destroyed.
 * MakeBytes needs no folder: its output depends only on its arguments.
 */
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <unistd.h>

namespace kdtest {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& tag) {
    static int counter = 0;
    fs::path base = fs::temp_directory_path() / "kd10-tests";
    fs::create_directories(base);
    for (;;) {
        fs::path p = base / (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // False means the directory already exists, perhaps left by an earlier process with the
        // same id, so the loop tries the next counter value. Other failures throw.
        if (fs::create_directory(p)) {
            path_ = p.string();
            break;
        }
    }
}

TempDir::~TempDir() {
    // The error code overload reports failure without throwing, as an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p.string();
}

std::string TempDir::Write(const std::string& relative, const std::string& text) const {
    return Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> MakeBytes(size_t size, uint32_t seed, bool compressible) {
    std::vector<uint8_t> out(size);
    // The standard fixes this generator's sequence, and no library distribution is used, so a seed
    // gives the same bytes on every platform.
    std::mt19937 gen(seed);
    if (compressible) {
        // Short runs of a small alphabet: compresses a few times over.
        size_t i = 0;
        while (i < size) {
            uint8_t v = static_cast<uint8_t>('a' + gen() % 16);
            size_t run = 1 + gen() % 8;
            for (size_t k = 0; k < run && i < size; ++k) out[i++] = v;
        }
    } else {
        for (auto& b : out) b = static_cast<uint8_t>(gen());
    }
    return out;
}

}  // namespace kdtest
