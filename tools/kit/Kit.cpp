/*
 * Puts a byte buffer on disk, creating the parent folders first and giving up with false if they
 * cannot be made.
 */
#include "tools/kit/Kit.h"

#include <string>

#include "platform/os.h"

namespace kit {

bool WriteFile(const std::string_view path, const Bytes& bytes) {
    std::string p = plat::NormalisePath(path);
    size_t slash = p.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !plat::MakeDirectories(p.substr(0, slash)))
        return false;
    return plat::WriteFileReplace(p, bytes.data(), bytes.size());
}

}  // namespace kit
