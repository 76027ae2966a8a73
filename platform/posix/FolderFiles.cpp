/*
 * Lists the regular files of a folder as sorted bare names and renames paths, normalising
 * separators first.
 */
#include "platform/FolderFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/os.h"

namespace plat {

bool ListFolderFiles(std::string_view folder, std::vector<std::string>& names) {
    names.clear();
    std::string path = NormalisePath(folder);
    // An empty folder name means the current directory.
    if (path.empty()) path.push_back('.');
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st{};
        std::string full = path;
        full += '/';
        full += name;
        // stat follows links, so a link to a file is listed; an entry deleted since readdir is
        // skipped.
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting keeps results repeatable.
    std::sort(names.begin(), names.end());
    return true;
}

bool RenamePath(std::string_view from, std::string_view to) {
    return std::rename(NormalisePath(from).c_str(), NormalisePath(to).c_str()) == 0;
}

}  // namespace plat
