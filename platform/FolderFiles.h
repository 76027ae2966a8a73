// Folder listing and renaming, for stores that keep numbered or dated copies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Names (not paths) of the regular files in a folder, sorted by byte value.
// False when the folder cannot be read.
bool ListFolderFiles(std::string_view folder, std::vector<std::string>& names);

// Renames a file, replacing the target when it exists.
bool RenamePath(std::string_view from, std::string_view to);

}  // namespace plat
