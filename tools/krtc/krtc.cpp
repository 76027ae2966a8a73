// krtc: compiles action-script sources with the compiler library.
//   krtc [-v] <source.krt> [<object.kro>]   one source (object beside it by default)
//   krtc [-v] --tree <source dir> <object dir>
//                every *.krt under the source folder into the same relative
//                path under the object folder, with ".kro"
// Messages of a failed compile are always printed; -v prints all of them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scriptc/KRTConvert.h"

namespace fs = std::filesystem;

namespace {

std::string g_messages;
void Collect(const char* text) { g_messages += text; }

bool g_verbose = false;

int CompileOne(const fs::path& source, const fs::path& object) {
    g_messages.clear();
    std::error_code ec;
    if (object.has_parent_path()) fs::create_directories(object.parent_path(), ec);
    int r = KRTConvert(source.string().c_str(), object.string().c_str(), Collect);
    if (r != 0 || g_verbose) std::fputs(g_messages.c_str(), stderr);
    if (r != 0) std::fprintf(stderr, "krtc: %s: result %d\n", source.string().c_str(), r);
    return r;
}

bool IsSource(const fs::path& p) {
    const std::string name = p.filename().string();
    const std::string suffix = "_pre.krt";
    if (p.extension() != ".krt") return false;
    return !(name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

int CompileTree(const fs::path& sources, const fs::path& objects) {
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(sources, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && IsSource(it->path())) found.push_back(it->path());
    if (ec) {
        std::fprintf(stderr, "krtc: cannot read %s\n", sources.string().c_str());
        return 1;
    }
    std::sort(found.begin(), found.end());
    int failures = 0;
    for (const fs::path& src : found) {
        fs::path rel = fs::relative(src, sources, ec);
        fs::path obj = objects / rel;
        obj.replace_extension(".kro");
        if (CompileOne(src, obj) != 0) ++failures;
    }
    return failures == 0 ? 0 : 1;
}

int Usage() {
    std::fputs("usage: krtc [-v] <source.krt> [<object.kro>]\n"
               "       krtc [-v] --tree <source dir> <object dir>\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "-v") {
        g_verbose = true;
        args.erase(args.begin());
    }
    if (args.size() == 3 && args[0] == "--tree") return CompileTree(args[1], args[2]);
    if (args.size() == 1 || args.size() == 2) {
        fs::path src = args[0];
        fs::path obj = args.size() == 2 ? fs::path(args[1]) : fs::path(src).replace_extension(".kro");
        return CompileOne(src, obj) == 0 ? 0 : 1;
    }
    return Usage();
}
