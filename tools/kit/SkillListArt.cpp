#include "tools/kit/SkillListArt.h"
#include "tools/kit/FighterNames.h"

#include <cstdio>

#include "tools/kit/DdsWriter.h"
#include "tools/kit/GalleryArt.h"

namespace kit {

namespace {

const char* const kFiles[kSkillListPages] = {"yu.dds", "hi.dds", "so.dds", "wi.dds",   "as.dds",
                                             "gu.dds", "da.dds", "ca.dds", "ni.dds",   "dw_x.dds",
                                             "dn.dds", "ne.dds", "od.dds", "hr.dds",   "la.dds"};
const int kHeights[kSkillListPages] = {400, 315, 400, 375, 400, 460, 545, 310, 500, 375, 275, 500, 315, 315, 275};
const char* const kSuffix[kSkillListFolders] = {"", "_eng", "_ger", "_fra", "_ita", "_spa"};
// The inputs of the move lines; their names are the words' lines 1..18.
const char* const kInputs[kSkillListMoves] = {"A",     "B",         "C",         "D",         "6 + B",
                                              "3 + C", "2 3 6 + A", "6 2 3 + B", "2 1 4 + C", "4 1 2 3 6 + D",
                                              "A + B", "C + D",     "2 2 + A",   "6 6",       "4 4",
                                              "GACHI", "8 + C",     "2 + D"};

uint16_t To565(uint32_t c) {
    const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return static_cast<uint16_t>((r * 31 + 127) / 255 << 11 | (g * 63 + 127) / 255 << 5 | (b * 31 + 127) / 255);
}

}  // namespace

std::string SkillListWord(const MessageSource& words, int folder, int n) {
    const size_t l = static_cast<size_t>(folder < 0 || folder >= kSkillListFolders ? 1 : folder);
    if (n < 0 || static_cast<size_t>(n) >= words.Count()) return "";
    const std::string& own = words.texts[l][static_cast<size_t>(n)];
    return own.empty() ? words.texts[1][static_cast<size_t>(n)] : own;
}

std::string SkillListFolder(int folder) {
    return std::string("data/common/skilllist") + kSuffix[folder < 0 || folder >= kSkillListFolders ? 0 : folder];
}

const char* SkillListPageFile(int character) {
    return character >= 0 && character < kSkillListPages ? kFiles[character] : nullptr;
}

int SkillListPageHeight(int character) {
    return character >= 0 && character < kSkillListPages ? kHeights[character] : 0;
}

Picture SkillListHeader() {
    Picture p(640, 48, 0xFF1A2A50u);
    for (int y = 0; y < 48; ++y) {
        const uint32_t v = static_cast<uint32_t>(40 + y * 2);
        p.FillRect(0, y, 640, 1, 0xFF000000u | (v / 3) << 16 | (v / 2) << 8 | v);
    }
    p.FillRect(0, 0, 640, 2, 0xFFE0C060u);
    p.FillRect(0, 45, 640, 2, 0xFFE0C060u);
    return p;
}

Picture SkillListPage(int character, int folder, const MessageSource& words) {
    const int h = SkillListPageHeight(character);
    Picture p(640, static_cast<uint32_t>(h), 0xFF101828u);
    // A frame and a name band.
    p.FillRect(0, 0, 640, 2, 0xFF6080C0u), p.FillRect(0, h - 2, 640, 2, 0xFF6080C0u);
    p.FillRect(0, 0, 2, h, 0xFF6080C0u), p.FillRect(638, 0, 2, h, 0xFF6080C0u);
    p.FillRect(2, 2, 636, 44, 0xFF283C70u);
    const TypeFace title(FontStyle::Bold, 28), line(FontStyle::Regular, 20), note(FontStyle::Regular, 14);
    p.DrawText(title, FighterNameUpper(character), 20, 34, 0xFFFFFFFFu);
    p.DrawText(note, SkillListWord(words, folder, 0), 440, 30, 0xFFC8D0E8u);
    // As many move lines as the page holds, 30 px apart, banded.
    int i = 0;
    for (int y = 60; y + 30 <= h - 10; y += 30, ++i) {
        const int move = (i + character) % kSkillListMoves;
        if (i % 2 == 0) p.FillRect(8, y, 624, 30, 0xFF182440u);
        p.DrawText(line, kInputs[move], 28, y + 22, 0xFFFFD060u);
        p.DrawText(line, SkillListWord(words, folder, 1 + move), 250, y + 22, 0xFFFFFFFFu);
    }
    return p;
}

Bytes SkillListDds(const Picture& p) {
    if (p.height % 4 == 0) return ToDxt1Dds(p);
    DdsDesc desc;
    desc.format = gfx::Format::R5G6B5;
    desc.width = p.width, desc.height = p.height;
    Bytes data;
    data.reserve(static_cast<size_t>(p.width) * p.height * 2);
    for (uint32_t c : p.argb) PutU16(data, To565(c));
    return WriteDds(desc, data.data(), data.size());
}

}  // namespace kit
