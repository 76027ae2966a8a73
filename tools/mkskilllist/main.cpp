// mkskilllist: writes the move-list folders "data/common/skilllist*" (the
// header strip and the 15 pages) under a staging root, with the words of
// data/skilllist/moves.txt.
//   mkskilllist <staging root> <moves.txt>
#include <cstdio>
#include <string>

#include "tools/kit/SkillListArt.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkskilllist <staging root> <moves.txt>\n");
        return 2;
    }
    const std::string root = argv[1];
    kit::MessageSource words;
    std::string error;
    // The words are read before the first write, so an unreadable source ends the run with the
    // staging root untouched.
    if (!kit::ReadMessageSource(argv[2], words, &error)) {
        std::fprintf(stderr, "mkskilllist: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    // Takes a name relative to the root and reports its own failure, so callers only have to stop
    // on false; empty bytes fail as well.
    auto write = [&](const std::string& name, const kit::Bytes& bytes) {
        if (!bytes.empty() && kit::WriteFile(root + "/" + name, bytes)) return true;
        std::fprintf(stderr, "mkskilllist: cannot write %s\n", name.c_str());
        return false;
    };
    // Encoded once because the header is the same for each folder, while a page depends on both
    // its number and its folder.
    const kit::Bytes header = kit::SkillListDds(kit::SkillListHeader());
    for (int f = 0; f < kit::kSkillListFolders; ++f) {
        const std::string folder = kit::SkillListFolder(f) + "/";
        if (!write(folder + "header.dds", header)) return 1;
        for (int c = 0; c < kit::kSkillListPages; ++c)
            if (!write(folder + kit::SkillListPageFile(c), kit::SkillListDds(kit::SkillListPage(c, f, words)))) return 1;
    }
    return 0;
}
