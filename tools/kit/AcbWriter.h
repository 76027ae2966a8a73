// Writer of collision sets ("ACB "): keyed spheres on named bones, in the
// binary form and in the comma-separated text form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct AcbKey {
    std::string bone;
    uint32_t frame = 0;
    float radius = 0;
    float x = 0, y = 0, z = 0;
};

// Header (magic, version 1, key count, a zero word), the 20-byte keys, then
// one NUL-terminated bone name per key, all in the given order.
Bytes WriteAcb(const std::vector<AcbKey>& keys);

// "BoneName,Frame,Radius,X,Y,Z" then one line per key, CR LF line ends.
std::string WriteAcbText(const std::vector<AcbKey>& keys);

}  // namespace kit
