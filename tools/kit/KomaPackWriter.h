// Content kit: comic-animation packs. A pack is a seven-member pack of
// packs: the sprite name table, a texture pack (one DDS per sprite, in
// name order), the panel name table and panel pack, the sequence name table
// and sequence pack, and an optional "KMI " settings record. Name tables
// and panel and sequence members start with {8 bytes, u32 offset, u32
// count}; names are 16 bytes, NUL-padded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct KomaPackSprite {
    std::string name;
    Bytes dds;
};

struct KomaPackElement {
    std::string name;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, alpha = 1;
};

struct KomaPackPanel {
    std::string name;
    std::vector<KomaPackElement> elements;
};

// kind 1 "goto" (a = target frame), 2 "koma" (name), 3-5 "fade", "movex",
// "movey" (name, a = from, b = to, c = duration), 6-16 "ext00".."ext10"
// (name, a, b = offset from the head); any other kind has no payload.
struct KomaPackCommand {
    uint32_t frame = 0;
    uint32_t kind = 0;
    std::string name;
    float a = 0, b = 0, c = 0;
};

struct KomaPackSequence {
    std::string name;
    std::vector<KomaPackCommand> commands;
};

struct KomaPackSettings {
    bool present = false;
    uint32_t mirror = 0;
    float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
};

struct KomaPack {
    std::vector<KomaPackSprite> sprites;
    std::vector<KomaPackPanel> panels;
    std::vector<KomaPackSequence> sequences;
    KomaPackSettings settings;
};

Bytes WriteKomaNameTable(const std::vector<std::string>& names);
Bytes WriteKomaPanel(const KomaPackPanel& panel);
Bytes WriteKomaSequence(const KomaPackSequence& sequence);
Bytes WriteKomaPack(const KomaPack& pack);

// The sample pack: a face "HEAD_FACE" and a speech mark "MARK", one panel
// "STAND" with both, the sequence "idle" (a fade at 0, "goto 0" at 10, the
// mark's sub-sequence "ext00" started at 0) and that sub-sequence "mark"
// (the panel, the mark bobbing).
KomaPack MakeSampleKomaPack();

}  // namespace kit
