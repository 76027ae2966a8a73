/*
 * Turns a window description into bytes: header, table of pattern offsets, patterns, sprites, then
 * elements. Offsets count from the layout's first byte; each is put down as zero and filled in
 * once everything before its target has been written, so the order of the blocks can't change
 * without moving these steps. Indices go out as given, so the source must keep them in range.
 */
#include "tools/kit/EvdWriter.h"

#include <algorithm>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"

namespace kit {

Bytes WriteEvdLayout(const EvdSource& s) {
    size_t capacity = 0;
    // The longest pattern's length goes into the header; it stays 0 when there are no patterns.
    for (const auto& p : s.patterns) capacity = std::max(capacity, p.size());
    Bytes out;
    PutTag(out, "EVD ");
    PutU32(out, 0x100);
    PutU32(out, static_cast<uint32_t>(s.textures.size()));
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(s.patterns.size()));
    PutU32(out, static_cast<uint32_t>(s.elements.size()));
    PutU32(out, static_cast<uint32_t>(capacity));
    const size_t spriteAt = out.size(), elementAt = spriteAt + 4;
    PutU32(out, 0);
    PutU32(out, 0);
    const size_t patternTable = out.size();
    for (size_t i = 0; i < s.patterns.size(); ++i) PutU32(out, 0);
    for (size_t i = 0; i < s.patterns.size(); ++i) {
        // With one pattern of one sprite the table sits at byte 36, so this entry becomes 40, the
        // sprites start at 48 and the elements at 80.
        SetU32(out, patternTable + i * 4, static_cast<uint32_t>(out.size()));
        PutU32(out, static_cast<uint32_t>(s.patterns[i].size()));
        for (int32_t k : s.patterns[i]) PutU32(out, static_cast<uint32_t>(k));
    }
    SetU32(out, spriteAt, static_cast<uint32_t>(out.size()));
    for (const auto& sp : s.sprites) {
        PutU32(out, static_cast<uint32_t>(sp.texture));
        PutU32(out, static_cast<uint32_t>(sp.blend));
        for (float f : {sp.srcX, sp.srcY, sp.width, sp.height, sp.pivotX, sp.pivotY}) PutF32(out, f);
    }
    SetU32(out, elementAt, static_cast<uint32_t>(out.size()));
    for (const auto& e : s.elements) {
        PutU32(out, static_cast<uint32_t>(e.pattern));
        PutU32(out, 0);
        for (float f : {e.x, e.y, e.scaleX, e.scaleY, e.rotation}) PutF32(out, f);
    }
    return out;
}

// Layout first, then the textures as a pack of their own nested in one member.
Bytes WriteEvd(const EvdSource& s) { return MakeBlob({WriteEvdLayout(s), MakeBlob(s.textures)}); }

EvdSource SolidWindow(uint32_t width, uint32_t height, uint32_t argb, float x, float y) {
    DdsDesc desc;
    desc.width = width;
    desc.height = height;
    Bytes texels;
    for (uint32_t i = 0; i < width * height; ++i) PutU32(texels, argb);
    EvdSource s;
    s.textures.push_back(WriteDds(desc, texels.data(), texels.size()));
    s.sprites.push_back(EvdSpriteSource{});
    s.patterns.push_back({0});
    EvdElementSource e;
    e.x = x;
    e.y = y;
    s.elements.push_back(e);
    return s;
}

}  // namespace kit
