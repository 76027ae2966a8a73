/*
 * Serialises keyed spheres to bytes or to text. Both forms follow the order of the input list, and
 * in the binary one that order alone pairs a name with its key.
 */
#include "tools/kit/AcbWriter.h"

#include <cstdio>

namespace kit {

Bytes WriteAcb(const std::vector<AcbKey>& keys) {
    Bytes out;
    PutTag(out, "ACB ");
    PutU32(out, 1);
    PutU32(out, static_cast<uint32_t>(keys.size()));
    PutU32(out, 0);
    for (const AcbKey& k : keys) {
        PutU32(out, k.frame);
        PutF32(out, k.radius);
        PutF32(out, k.x);
        PutF32(out, k.y);
        PutF32(out, k.z);
    }
    for (const AcbKey& k : keys) {
        PutBytes(out, k.bone.data(), k.bone.size());
        PutU8(out, 0);
    }
    return out;
}

std::string WriteAcbText(const std::vector<AcbKey>& keys) {
    std::string text = "BoneName,Frame,Radius,X,Y,Z\r\n";
    char line[256];
    for (const AcbKey& k : keys) {
        // Nine significant digits let a 32-bit float be read back as the same value.
        std::snprintf(line, sizeof line, "\"%s\",%u,%.9g,%.9g,%.9g,%.9g\r\n", k.bone.c_str(), k.frame, k.radius, k.x,
                      k.y, k.z);
        text += line;
    }
    return text;
}

}  // namespace kit
