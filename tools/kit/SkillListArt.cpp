/*
 * Draws the move-list pages from tables of commands and encodes them as DDS files. The character
 * number indexes the file names, heights and move tables alike, so the three must keep one order.
 * SkillListMoves turns a table into rows with words lines and marks; SkillListPage goes over those
 * rows twice, first to learn which legends the page needs, then to draw command, name and mark.
 * Words come through SkillListWord, where English fills the gaps, and SkillListDds picks the pixel
 * format by the page's height.
 */
#include "tools/kit/SkillListArt.h"
#include "tools/kit/FighterNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/kit/DdsWriter.h"
#include "tools/kit/GalleryArt.h"

namespace kit {

namespace {

const char* const kFiles[kSkillListPages] = {"yu.dds", "hi.dds", "so.dds", "wi.dds",   "as.dds",
                                             "gu.dds", "da.dds", "ca.dds", "ni.dds",   "dw_x.dds",
                                             "dn.dds", "ne.dds", "od.dds", "hr.dds",   "la.dds"};
// Each height has to hold the character's own moves and the common ones: 580 gives 17 rows, and
// the first page has 14 + 3. A height that is no multiple of 4, such as 550, also changes the
// format SkillListDds writes.
const int kHeights[kSkillListPages] = {580, 432, 400, 492, 550, 672, 545, 340, 640, 375, 340, 500, 460, 400, 280};
const char* const kSuffix[kSkillListFolders] = {"", "_eng", "_ger", "_fra", "_ita", "_spa"};
constexpr int kHeatUpWord = 16, kAirWord = 17, kTurnWord = 18, kDragonWord = 19, kAppealWord = 20;
// Each character's page lines: command, the action it starts, whether it
// needs heat-up, the words line of its mark when another than the
// heat-up one (0: that one), and whether it needs an appeal first, in page
// order.
struct PageLine {
    const char* input;
    const char* action;
    bool heatUp = false;
    int mark = 0;
    bool afterAppeal = false;
};
const std::vector<PageLine> kPages[kSkillListPages] = {
    // Yusya
    {{"2 3 6 + A", "YUsp1"}, {"2 3 6 + C", "YUsp2"}, {"6 2 3 + A", "YUsp3A"}, {"6 2 3 + C", "YUsp3C"},
     {"2 1 4 + A", "YUsp5"}, {"2 1 4 + C", "YUsp6"}, {"2 1 4 + B", "YUsp4B1"}, {"2 3 6 2 3 + A", "YUhsp11"},
     {"2 3 6 2 3 + B", "YUgiga1"}, {"2 1 4 + D", "YUsp4D1"}, {"2 3 6 + A", "YUesp1A", true, kDragonWord},
     {"2 3 6 + C", "YUesp1C", true, kDragonWord}, {"2 3 6 + B", "YUesp1B", true, kDragonWord},
     {"2 3 6 + D", "YUesp1D", true, kDragonWord}},
    // Hime
    {{"2 3 6 + A", "HIsp1"}, {"2 3 6 + C", "HIsp2"}, {"6 2 3 + A", "HIsp5A"}, {"6 2 3 + C", "HIsp5C"},
     {"6 3 2 1 4 + A", "HIsp8"}, {"j. 2 1 4 + B", "HIsp4A"},
     {"2 3 6 2 3 + A", "HIhsp11"}, {"2 1 4 2 1 + A", "HIhsp21"}, {"j. 2 1 4 + D", "HIsp4C"}},
    // Souryo
    {{"[4] 6 + A", "SOsp1A"}, {"[4] 6 + C", "SOsp1C"}, {"[2] 8 + B", "SOsp3A"}, {"[2] 8 + D", "SOsp3C"},
     {"2 3 6 2 3 + A", "SOhsp1"}, {"2 3 6 2 3 + B", "SOhsp21"}},
    // Wizard
    {{"2 3 6 + A", "WIsp01A"}, {"2 3 6 + C", "WIsp01C"}, {"2 3 6 + B", "WIsp04A"}, {"2 3 6 + D", "WIsp04C"},
     {"j. 2 1 4 + B", "WIsp08BS"}, {"j. 2 3 6 + B", "WIsp10B"}, {"2 1 4 + A, 2 1 4 + A", "WIsp091", true},
     {"2 3 6 2 3 + A", "WIhsp01"}, {"2 3 6 2 3 + B", "WIhsp02"}, {"j. 2 1 4 + D", "WIsp08DS"},
     {"j. 2 3 6 + D", "WIsp10D"}},
    // Assassin
    {{"2 3 6 + A", "ASsp2A"}, {"2 3 6 + C", "ASsp2C"}, {"6 2 3 + B", "ASsp5A"}, {"6 2 3 + D", "ASsp5C"},
     {"6 3 2 1 4 + A", "ASsp11A"}, {"6 3 2 1 4 + B", "ASsp71"}, {"j. 2 3 6 + A", "ASsp4SA", true},
     {"j. 2 3 6 + B", "ASsp4SC", true}, {"2 3 6 2 3 + A", "AShsp11"},
     {"2 3 6 2 3 + B", "AShsp21"}, {"2 3 6 + A", "ASsp4A", true}, {"2 3 6 + B", "ASsp4C", true},
     {"2 3 6 + A/C", "ASsp2H", false, kAppealWord, true}},
    // Gunner
    {{"6 2 3 + B", "GUsp1B"}, {"6 2 3 + D", "GUsp1D"}, {"2 3 6 + A", "GUsp3A"}, {"2 3 6 + C", "GUsp3C"},
     {"2 1 4 + A", "GUsp2A"}, {"2 1 4 + C", "GUsp2C"}, {"2 3 6 2 3 + A", "GUhsp1"}, {"2 3 6 2 3 + C", "GUhsp2"},
     {"2 3 6 2 3 + B", "GUhsp31"}, {"2 3 6 + A", "GUsp6", true}, {"2 3 6 + C", "GUsp7", true},
     {"2 1 4 + A", "GUsp8", true}, {"2 1 4 + C", "GUsp9", true}, {"2 3 6 + A > 6 2 3 + A", "GUsp4A"},
     {"2 3 6 + A > 6 2 3 + C", "GUsp4C"}, {"2 3 6 + A > 2 3 6 + B", "GUsp5A"}, {"2 3 6 + A > 2 3 6 + D", "GUsp5C"}},
    // Dancer
    {{"2 3 6 + A", "DAsp3"}, {"2 3 6 + C", "DAsp4"}, {"6 2 3 + B", "DAsp101B"}, {"6 2 3 + D", "DAsp101D"},
     {"j. 6 6", "DAsp11"}, {"j. 6 2 3 + B", "DAsp101B", true}, {"j. 6 2 3 + D", "DAsp101D", true},
     {"2 3 6 2 3 + A", "DAhsp11"}, {"2 3 6 2 3 + B", "DAhsp2"}},
    // Captain
    {{"[4] 6 + A", "CAsp1A"}, {"[4] 6 + B", "CAsp2B"}, {"[2] 8 + A", "CAsp6"}, {"[2] 8 + C", "CAsp5"},
     {"2 3 6 2 3 + A", "CAhsp1"}, {"2 3 6 2 3 + B", "CAhsp2"}},
    // Ninja
    {{"2 1 4 + A", "NIsp801"}, {"2 1 4 + B", "NIsp501"}, {"2 1 4 + C", "NIsp1"}, {"4 1 2 3 6 + A", "NIsp3"},
     {"4 1 2 3 6 + C", "NIsp4"}, {"6 + C", "NIfhs1"}, {"j. 8", "NIsp901"}, {"j. 2 1 4 + C", "NIsp2"},
     {"2 3 6 2 3 + C", "NIhsp1"}, {"j. 2 3 6 2 3 + C", "NIhsp2"}, {"j. 8, A", "NIsp10"},
     {"j. 8, C", "NIsp11"}, {"j. 8, D", "NIsp12"}, {"j. 8, 2", "NIsp902"}, {"j. 8, 6 6", "NIsp13"},
     {"j. 8, 4 4", "NIsp14"}},
    // Dwarf
    {{"O + A", "DWsp1Cct"}, {"O + C", "DWsp1Cct"}, {"6 + C", "DWsp991", true}, {"4 1 2 3 6 + B", "DWsp3A"},
     {"4 1 2 3 6 + D", "DWsp3C"}, {"2 1 4 + B", "DWsp4A"}, {"2 3 6 2 3 + B", "DWhsp11"}, {"O O + A", "DWhsp21"}},
    // Dark Knight
    {{"6 2 3 + A", "DNsp1A"}, {"6 2 3 + C", "DNsp1C"}, {"6 3 2 1 4 + A", "DNsp5A"},
     {"4 1 2 3 6 + B", "DNsp6A"}, {"2 1 4 + B", "DNsp9"}, {"2 3 6 2 3 + A", "DNhsp1"}},
    // Necro
    {{"2 1 4 + B", "NEsp01A"}, {"2 1 4 + D", "NEsp01C"}},
    // Odile
    {{"2 3 6 + A", "ODsp1A"}, {"2 3 6 + C", "ODsp1C"}, {"2 1 4 + B", "ODsp3A"}, {"2 1 4 + D", "ODsp3C"},
     {"2 1 4 + A", "ODsp9A"}, {"2 1 4 + C", "ODsp9C"}, {"2 1 4 2 1 + A", "ODhsp21"},
     {"j. 2 3 6 2 3 + B", "ODhsp1"}, {"j. 2 + B", "ODsp4A"}, {"j. 2 + D", "ODsp4C"}},
    // Hero
    {{"2 3 6 + A", "HRsp1A"}, {"2 3 6 + C", "HRsp1C"}, {"2 3 6 + B", "HRsp4B"}, {"6 2 3 + A", "HRsp2A"},
     {"6 2 3 + C", "HRsp2C"}, {"2 1 4 + B", "HRsp3B"}, {"2 3 6 2 3 + A", "HRhsp1"}, {"2 3 6 2 3 + B", "HRhsp2"}},
    // Dark Lord
    {{"6 2 3 + A", "DNsp1EX"}, {"6 3 2 1 4 + A", "DNsp5EX"}, {"4 1 2 3 6 + B", "DNsp6EX"}, {"2 1 4 + B", "DNsp9"}},
};

// The moves every fighter has, drawn below his own on every page.
const SkillListMove kCommonLines[] = {{"A + B", "thrcatch", 11}, {"6 6", "FStep", 14}, {"4 4", "BStep", 15}};
constexpr int kDwarf = 9;  // walks in; he has no forward dash

// Over an opaque page: the colour mixed in by the coverage (0..1).
void Mix(Picture& p, int x, int y, uint32_t color, float coverage) {
    // DrawTurn passes its whole box, negative coverage included; such pixels and those off the
    // page are dropped here.
    if (x < 0 || y < 0 || x >= static_cast<int>(p.width) || y >= static_cast<int>(p.height) || coverage <= 0.0f) return;
    uint32_t& dst = p.argb[static_cast<size_t>(y) * p.width + static_cast<size_t>(x)];
    const float k = std::min(coverage, 1.0f);
    uint32_t out = 0xFF000000u;
    // Blue, green and red are blended in turn, while alpha is 255 whatever the colour's own. A
    // channel of 100 mixed with 200 at 0.25 gives 125.
    for (int shift = 0; shift < 24; shift += 8) {
        const float d = static_cast<float>((dst >> shift) & 255), c = static_cast<float>((color >> shift) & 255);
        out |= static_cast<uint32_t>(std::lround(d + (c - d) * k)) << shift;
    }
    dst = out;
}

// A full turn of the stick: a ring that runs round from its top, forward,
// down and back, and ends in an arrowhead at the top pointing forward into
// the opening. Answers the pen's end.
int DrawTurn(Picture& p, int x, int baseline, int size, uint32_t color) {
    const float r = static_cast<float>(size) * 0.38f, half = 1.1f;
    const float cx = static_cast<float>(x) + r + 3.0f, cy = static_cast<float>(baseline) - r - 1.0f;
    // With y growing downward, atan2 gives -90 degrees at the top and 0 at the right, so the gap
    // runs from the top to -36 degrees, on the upper right.
    constexpr float kPi = 3.14159265f, kGapFrom = -kPi * 0.5f, kGapTo = -kPi * 0.2f;
    const int x0 = static_cast<int>(cx - r - 4), x1 = static_cast<int>(cx + r + 6);
    const int y0 = static_cast<int>(cy - r - 5), y1 = static_cast<int>(cy + r + 3);
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
            const float dx = static_cast<float>(px) + 0.5f - cx, dy = static_cast<float>(py) + 0.5f - cy;
            const float angle = std::atan2(dy, dx);
            float cover = 0.0f;
            // Coverage falls with the distance from the ring's line: full within 0.6 px, none from
            // 1.6 px, which smooths the edge.
            if (angle < kGapFrom || angle > kGapTo) cover = half + 0.5f - std::fabs(std::sqrt(dx * dx + dy * dy) - r);
            // The arrowhead: base across the ring at its top, tip ahead.
            const float ax = dx, ay = dy + r, len = 6.0f, wide = 4.5f;
            // Here ax and ay count from the ring's top point. The half height shrinks from 4.5 at
            // the base to 0 at ax 6, plus half a pixel so that the thin tip still shows.
            if (ax >= -0.5f && ax <= len && std::fabs(ay) <= wide * (1.0f - ax / len) + 0.5f) cover = 1.0f;
            Mix(p, px, py, color, cover);
        }
    // The pen ends 7 px past the ring's right edge: from x 28 at size 20 it comes to 53.
    return static_cast<int>(cx + r) + 7;
}

// A page command: its text, with each "O" drawn as a full turn.
void DrawCommand(Picture& p, const TypeFace& face, const std::string& input, int x, int baseline, uint32_t color) {
    size_t from = 0;
    // The piece before an "O" may be empty: "O O + A" gives a ring, a space, a ring, and then " +
    // A" after the loop. A capital O can therefore not stand in a command as a letter.
    for (size_t at; (at = input.find('O', from)) != std::string::npos; from = at + 1) {
        x = p.DrawText(face, input.substr(from, at - from), x, baseline, color);
        x = DrawTurn(p, x, baseline, face.PixelSize(), color);
    }
    p.DrawText(face, input.substr(from), x, baseline, color);
}

// Packs the channels into 5, 6 and 5 bits, red on top. Adding 127 before dividing rounds to the
// nearest level, so a red of 128 becomes 16 and 255 becomes 31.
uint16_t To565(uint32_t c) {
    const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return static_cast<uint16_t>((r * 31 + 127) / 255 << 11 | (g * 63 + 127) / 255 << 5 | (b * 31 + 127) / 255);
}

}  // namespace

// The 100 px are the 60 above the first row, the row's own 30 and 10 below. A height of 432 gives
// 332 / 30 + 1 = 12, the remainder being dropped; a character out of range has height 0 and so no
// rows.
int SkillListPageLines(int character) {
    const int h = SkillListPageHeight(character);
    return h < 100 ? 0 : (h - 100) / 30 + 1;
}

// The rows point at the tables' string literals, so those pointers outlive the vector. A character
// out of range gets an empty list, without even the common moves.
std::vector<SkillListMove> SkillListMoves(int character) {
    std::vector<SkillListMove> out;
    if (character < 0 || character >= kSkillListPages) return out;
    const std::vector<PageLine>& page = kPages[character];
    for (size_t i = 0; i < page.size(); ++i) {
        const PageLine& l = page[i];
        const int mark = l.mark != 0 ? l.mark : l.heatUp ? kHeatUpWord : 0;
        out.push_back({l.input, l.action, 100 * (character + 1) + static_cast<int>(i), l.heatUp, mark, l.afterAppeal});
    }
    for (const SkillListMove& m : kCommonLines)
        if (!(character == kDwarf && std::string(m.action) == "FStep")) out.push_back(m);
    return out;
}

// An unknown folder reads English here, while SkillListFolder sends it to folder 0. A line number
// out of range gives an empty string. Only Count() bounds n, so each language's list must hold
// that many lines.
std::string SkillListWord(const MessageSource& words, int folder, int n) {
    const size_t l = static_cast<size_t>(folder < 0 || folder >= kSkillListFolders ? 1 : folder);
    if (n < 0 || static_cast<size_t>(n) >= words.Count()) return "";
    const std::string& own = words.texts[l][static_cast<size_t>(n)];
    return own.empty() ? words.texts[1][static_cast<size_t>(n)] : own;
}

std::string SkillListFolder(int folder) {
    return std::string("data/common/skilllist") + kSuffix[folder < 0 || folder >= kSkillListFolders ? 0 : folder];
}

// Answers null out of range, so a caller has to test it before building a path.
const char* SkillListPageFile(int character) {
    return character >= 0 && character < kSkillListPages ? kFiles[character] : nullptr;
}

int SkillListPageHeight(int character) {
    return character >= 0 && character < kSkillListPages ? kHeights[character] : 0;
}

Picture SkillListHeader() {
    Picture p(640, 48, 0xFF1A2A50u);
    for (int y = 0; y < 48; ++y) {
        // v runs from 40 at the top to 134 in the last row; a third of it in red and half in green
        // keep the shade blue.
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
    const TypeFace smallLine(FontStyle::Regular, 16);
    p.DrawText(title, FighterNameUpper(character), 20, 34, 0xFFFFFFFFu);
    p.DrawText(note, SkillListWord(words, folder, 0), 440, 30, 0xFFC8D0E8u);
    // Under the heading, what the page's marks mean: "j." for a move done
    // in the air, the ring for a full turn of the stick.
    bool air = false, turn = false;
    // Only the marks this page uses are explained. "j." counts just at the start of a command, "O"
    // anywhere in it.
    for (const SkillListMove& m : SkillListMoves(character)) {
        const std::string input = m.input;
        air = air || input.rfind("j.", 0) == 0;
        turn = turn || input.find('O') != std::string::npos;
    }
    const TypeFace legend(FontStyle::Regular, 11);
    const std::string airText = air ? SkillListWord(words, folder, kAirWord) : std::string();
    const std::string turnText = turn ? SkillListWord(words, folder, kTurnWord) : std::string();
    // Every pixel of this ring falls off the page, so Mix drops it and only the pen's advance
    // remains: 19 px at size 11.
    const int ring = DrawTurn(p, -100, -100, legend.PixelSize(), 0) + 100;  // its width, drawn off the page
    const int width = (air ? legend.Measure(DecodeUtf8(airText)) + 14 : 0) +
                      (turn ? ring + legend.Measure(DecodeUtf8(turnText)) : 0);
    // The legend begins at 440, under the heading, but slides left when it would pass 628: a width
    // of 220 starts it at 408.
    int x = std::min(440, 628 - width);
    if (air) x = p.DrawText(legend, airText, x, 43, 0xFFFFD060u) + 14;
    if (turn) {
        x = DrawTurn(p, x, 43, legend.PixelSize(), 0xFFFFD060u);
        p.DrawText(legend, turnText, x, 43, 0xFFC8D0E8u);
    }
    // The character's move lines, 30 px apart, banded.
    int i = 0;
    for (const SkillListMove& m : SkillListMoves(character)) {
        const int y = 60 + 30 * i;
        if (i % 2 == 0) p.FillRect(8, y, 624, 30, 0xFF182440u);
        // A long command (a follow-up) in the smaller face, clear of the names.
        const bool narrow = 28 + line.Measure(DecodeUtf8(m.input)) <= 240;
        // Names start at x 250, so a command that would end past 240 takes the smaller face.
        DrawCommand(p, narrow ? line : smallLine, m.input, 28, y + 22, 0xFFFFD060u);
        // A move done in heat-up (or with the heat-up's company) is marked
        // after its name, the name in a smaller face when the two would not
        // fit the row.
        const std::string name = SkillListWord(words, folder, m.word);
        const std::string mark = m.mark != 0 ? SkillListWord(words, folder, m.mark) : std::string();
        const int markWidth = mark.empty() ? 0 : 10 + note.Measure(DecodeUtf8(mark));
        // The limit of 628 lies 10 px inside the frame's right edge. Only the name shrinks; the
        // mark keeps its face and follows wherever the name ends.
        const bool roomy = 250 + line.Measure(DecodeUtf8(name)) + markWidth <= 628;
        const int end = p.DrawText(roomy ? line : smallLine, name, 250, y + 22, 0xFFFFFFFFu);
        if (!mark.empty()) p.DrawText(note, mark, end + 10, y + 21, 0xFFFF9840u);
        ++i;
    }
    return p;
}

Bytes SkillListDds(const Picture& p) {
    // DXT1 stores blocks of 4 by 4 pixels. A page 545 px high does not divide into whole blocks,
    // so it is written as plain 16-bit pixels without alpha, 640 * 545 * 2 = 697600 bytes.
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
