/*
 * Draws pictures of key caps pixel by pixel, hands them to the texture manager as sheets, and
 * shows caps as sprites with or without words beside them. A label passes through CapText, is
 * split and sized by a layout function, and DrawCap and DrawLetters paint it into the cell whose
 * index is the input bit. DdsImage wraps the sheet as a texture file in memory, and LoadCaps keeps
 * one square and one wide sheet per input device until the graphics device goes or
 * FreeKeyCapTextures is called. KeyCapSprites, KeyCapGuideRow and CockpitKeyCap hold and place the
 * sprites.
 */
#include "frontend/widgets/KeyCaps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>

#include "app/Application.h"
#include "battle/hud/Cockpit.h"
#include "records/ConfigRecord.h"
#include "input/GameInputConfig.h"
#include "engine/NextDds.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"
#include "text/BitmapFont.h"
#include "text/MessageData.h"

namespace kdcs {
namespace scn {

namespace {

struct Glyph {
    char c;
    uint8_t rows[7];  // five columns, the high bit leftmost
};

// Capitals only, since CapText raises every label first. A character without an entry still takes
// its place in the line but draws nothing, as a space does.
constexpr Glyph kGlyphs[] = {
    {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'*', {0x00, 0x15, 0x0E, 0x1F, 0x0E, 0x15, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x06, 0x02, 0x04}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x06, 0x06, 0x00, 0x06, 0x06, 0x00}},
    {';', {0x00, 0x06, 0x06, 0x00, 0x06, 0x02, 0x04}},
    {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
    {'@', {0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0F}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {'\\', {0x10, 0x10, 0x08, 0x04, 0x02, 0x01, 0x01}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'`', {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}},
};

const Glyph* FindGlyph(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

// Names too long for a cap, in the short forms key tops print.
constexpr struct {
    std::string_view name, shortName;
} kShortNames[] = {
    {"BACKSPACE", "BKSP"}, {"PAGE UP", "PG UP"}, {"PAGE DOWN", "PG DN"}, {"DELETE", "DEL"},
    {"INSERT", "INS"},     {"APPLICATION", "MENU"}, {"PRINT SCREEN", "PRT SC"}, {"NUM DEL", "NUM ."},
};

constexpr int32_t kGlyphW = 5, kGlyphH = 7;
constexpr int32_t kInset = 1;  // the cap's edge inside its cell
constexpr uint32_t kCapFill = 0xF0202A3Cu, kCapEdge = 0xFFD8D8E0u, kLetter = 0xFFFFFFFFu;

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        // find gives npos for the last word, and min turns it into the text's end. Runs of spaces
        // yield no empty words.
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Letters a block apart, but only one pixel at twice the size, so five
// letters fit a cap.
int32_t LetterGap(int32_t scale) { return scale > 2 ? 2 : 1; }
// A wide cap's big letters stand a whole block apart: the prompts draw
// their caps smaller than their texels, and a gap of two would close up.
int32_t WideLetterGap(int32_t scale) { return scale > 2 ? scale : LetterGap(scale); }
int32_t LineWidth(const std::string& line, int32_t scale, int32_t gap) {
    // The gap follows each letter but the last: five letters at scale 2 with gap 1 take 5 * 11 - 1
    // = 54 pixels.
    const auto n = static_cast<int32_t>(line.size());
    return n > 0 ? n * (kGlyphW * scale + gap) - gap : 0;
}

void DrawCap(std::vector<uint32_t>& px, int32_t width, int32_t left, int32_t top, int32_t capW = kKeyCapCell) {
    const int32_t inner = kKeyCapCell - 2 * kInset, innerW = capW - 2 * kInset;
    for (int32_t y = 0; y < inner; ++y)
        for (int32_t x = 0; x < innerW; ++x) {
            const int32_t dx = std::min(x, innerW - 1 - x), dy = std::min(y, inner - 1 - y);
            // dx and dy are distances to the nearest sides, so one test rounds all four corners,
            // taking six pixels from each.
            if (dx + dy < 3) continue;  // rounded corners
            // A two-pixel border; the sum test adds only the pixel at dx 2, dy 2, which thickens
            // the border at the rounding.
            const bool edge = dx < 2 || dy < 2 || dx + dy < 5;
            px[static_cast<size_t>(top + kInset + y) * static_cast<size_t>(width) + static_cast<size_t>(left + kInset + x)] =
                edge ? kCapEdge : kCapFill;
        }
}

// Centres the lines in the cell and stamps each set glyph bit as a square of scale by scale
// pixels. Nothing is clipped here: the layout functions must have chosen lines that fit.
void DrawLetters(std::vector<uint32_t>& px, int32_t width, int32_t left, int32_t top, const KeyCapText& text,
                 int32_t cellW = kKeyCapCell) {
    const int32_t s = text.scale;
    const int32_t gap = cellW > kKeyCapCell ? WideLetterGap(s) : LetterGap(s);
    const auto lines = static_cast<int32_t>(text.lines.size());
    // Lines are eight glyph rows apart, less the empty row after the last: two lines at scale 2
    // are 2 * 8 * 2 - 2 = 30 pixels high.
    const int32_t blockH = lines * (kGlyphH + 1) * s - s;
    int32_t y0 = top + (kKeyCapCell - blockH) / 2;
    for (const std::string& line : text.lines) {
        int32_t x0 = left + (cellW - LineWidth(line, s, gap)) / 2;
        for (char c : line) {
            if (const Glyph* g = FindGlyph(c))
                for (int32_t gy = 0; gy < kGlyphH; ++gy)
                    for (int32_t gx = 0; gx < kGlyphW; ++gx) {
                        if (!(g->rows[gy] & (0x10 >> gx))) continue;
                        for (int32_t by = 0; by < s; ++by)
                            for (int32_t bx = 0; bx < s; ++bx)
                                px[static_cast<size_t>(y0 + gy * s + by) * static_cast<size_t>(width) +
                                   static_cast<size_t>(x0 + gx * s + bx)] = kLetter;
                    }
            x0 += kGlyphW * s + gap;
        }
        y0 += (kGlyphH + 1) * s;
    }
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An uncompressed A8R8G8B8 image of one level, as the texture loader reads it.
std::vector<uint8_t> DdsImage(const std::vector<uint32_t>& px, uint32_t width, uint32_t height) {
    using namespace NextDds;
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + px.size() * 4);
    PutU32(out, kMagic);
    // The header's stated size: the 31 words from here to the four zeros after the caps word, 31 *
    // 4 = 124. The words are read by position, so none may be left out or moved.
    PutU32(out, 124);
    PutU32(out, kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | kFlagPitch);
    PutU32(out, height);
    PutU32(out, width);
    PutU32(out, width * 4);
    PutU32(out, 0);
    PutU32(out, 1);
    for (int i = 0; i < 11; ++i) PutU32(out, 0);
    // The pixel format block of eight words, then the caps word. The masks must agree with the
    // 0xAARRGGBB layout of px.
    for (uint32_t v : {32u, kPfRgb | kPfAlphaPixels, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, kCapsTexture})
        PutU32(out, v);
    for (int i = 0; i < 4; ++i) PutU32(out, 0);
    for (uint32_t p : px) PutU32(out, p);
    return out;
}

// Inside a wide cap, each side of its letters.
constexpr int32_t kWidePad = 10;

std::string CapText(std::string_view label) {
    std::string text;
    for (char c : label) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Shortening comes before any length test, so Page Up counts as the five characters of PG UP
    // and gets one line on a square cap.
    for (const auto& s : kShortNames)
        if (text == s.name) text = std::string(s.shortName);
    return text;
}

// One slot per input device, filled on first use. g_capsDevice is the graphics device the sheets
// belong to, null while none is held.
INextTex* g_caps[4] = {};
INextTex* g_wideCaps[4] = {};
gfx::Device* g_capsDevice = nullptr;

// May be called for any graphics device being released; only the one that made the sheets empties
// the slots.
void FreeWithDevice(gfx::Device* device) {
    if (device && device == g_capsDevice) FreeKeyCapTextures();
}

}  // namespace

KeyCapText LayOutKeyCap(std::string_view label) {
    const std::string text = CapText(label);
    KeyCapText out;
    if (text.empty()) return out;
    const std::vector<std::string> words = Words(text);
    // Lengths count spaces. F1 gets scale 3 and SPACE scale 2; LEFT SHIFT is too long for either
    // but splits into two words of at most five letters, so it gets two lines at scale 2. SCROLL
    // LOCK has a six-letter word and falls to scale 1.
    if (text.size() <= 2) {
        out.lines = {text}, out.scale = 3;
    } else if (text.size() <= 5) {
        out.lines = {text}, out.scale = 2;
    } else if (words.size() == 2 && words[0].size() <= 5 && words[1].size() <= 5) {
        out.lines = words, out.scale = 2;
    } else {
        // Small letters, a word a line, cut to the cap's width.
        out.scale = 1;
        // At most four words of eight letters, each 8 * 6 - 1 = 47 pixels wide; the rest is
        // dropped.
        for (size_t i = 0; i < words.size() && i < 4; ++i) out.lines.push_back(words[i].substr(0, 8));
    }
    return out;
}

KeyCapText LayOutWideKeyCap(std::string_view label) {
    const std::string text = CapText(label);
    KeyCapText out;
    if (text.empty()) return out;
    const std::vector<std::string> words = Words(text);
    constexpr int32_t room = kWideCapCell - 2 * kWidePad;
    auto fits = [&](const std::vector<std::string>& lines, int32_t scale) {
        for (const std::string& l : lines)
            if (LineWidth(l, scale, WideLetterGap(scale)) > room) return false;
        return true;
    };
    // One line at the square caps' size for two letters, else a word a line
    // at that size, else smaller letters, cut to the cap's width.
    for (int32_t scale : {3, 2}) {
        // At each size the whole label on one line is tried before the split, so a larger split
        // beats a smaller single line.
        if (fits({text}, scale)) {
            out.lines = {text}, out.scale = scale;
            return out;
        }
        // Two words at scale 3 need 2 * 8 * 3 - 3 = 45 pixels of height and three at scale 2 need
        // 46, checked against the cell less 12.
        if (words.size() >= 2 && words.size() <= 3 && fits(words, scale) &&
            static_cast<int32_t>(words.size()) * (kGlyphH + 1) * scale - scale <= kKeyCapCell - 12) {
            out.lines = words, out.scale = scale;
            return out;
        }
    }
    out.scale = 2;
    // LineWidth turned round: n letters at scale 2 take 11n - 1 pixels, so n may be at most (room
    // + 1) / 11.
    const size_t most = static_cast<size_t>((room + 1) / (kGlyphW * 2 + 1));
    for (size_t i = 0; i < words.size() && i < 3; ++i) out.lines.push_back(words[i].substr(0, most));
    return out;
}

int32_t KeyCapWidth(std::string_view label) {
    // One or two characters, and an empty label, keep the square cap's width, which
    // WideKeyCapPixels centres in the wide cell.
    if (CapText(label).size() <= 2) return kKeyCapCell;
    const KeyCapText text = LayOutWideKeyCap(label);
    int32_t widest = 0;
    // Measured with the gap DrawLetters will use. Letters 51 wide give (51 + 20 + 1) / 2 * 2 = 72
    // before the clamp.
    for (const std::string& l : text.lines) widest = std::max(widest, LineWidth(l, text.scale, WideLetterGap(text.scale)));
    // Even, so that the cap stands exactly in its cell's middle and its
    // edges keep their columns where it is drawn smaller.
    return std::clamp((widest + 2 * kWidePad + 1) / 2 * 2, kKeyCapCell, kWideCapCell);
}

std::vector<uint32_t> WideKeyCapPixels(const std::vector<std::string>& labels) {
    constexpr int32_t width = kWideCapColumns * kWideCapCell, height = kWideCapRows * kKeyCapCell;
    std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0u);
    for (int32_t n = 0; n < kWideCapColumns * kWideCapRows && static_cast<size_t>(n) < labels.size(); ++n) {
        const std::string& label = labels[static_cast<size_t>(n)];
        // An input without a label leaves its cell clear here, where the square sheet still draws
        // an empty cap.
        if (label.empty()) continue;
        const int32_t left = n % kWideCapColumns * kWideCapCell, top = n / kWideCapColumns * kKeyCapCell;
        const int32_t capW = KeyCapWidth(label);
        DrawCap(px, width, left + (kWideCapCell - capW) / 2, top, capW);
        DrawLetters(px, width, left, top, LayOutWideKeyCap(label), kWideCapCell);
    }
    return px;
}

std::vector<uint32_t> KeyCapPixels(const std::vector<std::string>& labels) {
    constexpr int32_t width = kKeyCapColumns * kKeyCapCell, height = kKeyCapRows * kKeyCapCell;
    std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0u);
    for (int32_t n = 0; n < kKeyCapCells; ++n) {
        const int32_t left = n % kKeyCapColumns * kKeyCapCell, top = n / kKeyCapColumns * kKeyCapCell;
        DrawCap(px, width, left, top);
        if (static_cast<size_t>(n) < labels.size()) DrawLetters(px, width, left, top, LayOutKeyCap(labels[static_cast<size_t>(n)]));
    }
    return px;
}

std::vector<std::string> KeyCapLabels(int32_t device) {
    // The index is the input bit and also the cell's number in both sheets, so the order must not
    // change.
    std::vector<std::string> labels(kKeyCapCells);
    for (int32_t bit = 0; bit < kKeyCapCells; ++bit)
        labels[static_cast<size_t>(bit)] = GameOptionsInput::InputBitLabel(GetConfig(), device, bit);
    return labels;
}

std::string KeyCapLabel(int32_t device, int32_t bit) {
    return GameOptionsInput::InputBitLabel(GetConfig(), device, bit);
}

namespace {

// Makes a device's cap picture once (the caller's slot keeps it) and frees it
// with the graphics device.
INextTex* LoadCaps(INextTex*& caps, const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                   const char* name) {
    CNextGraphic* graphic = GetGraphic();
    // The slot stays null on this path and after a failed load, so the next request tries again.
    if (!graphic || !graphic->TexManager()) return nullptr;
    const std::vector<uint8_t> image = DdsImage(pixels, width, height);
    caps = graphic->TexManager()->LoadFromMemory(image.data(), image.size(), name, false);
    if (caps && !g_capsDevice) {
        g_capsDevice = graphic->Device();
        gfx::AddDeviceReleaseHook(FreeWithDevice);
    }
    return caps;
}

}  // namespace

INextTex* GetKeyCapTexture(int32_t device) {
    if (device < 0 || device >= 4) return nullptr;
    INextTex*& caps = g_caps[device];
    // The sheet is kept as it was first drawn: after a change of key bindings FreeKeyCapTextures
    // has to run before new labels appear. The reference stays the cache's, and callers must not
    // release it.
    if (caps) return caps;
    return LoadCaps(caps, KeyCapPixels(KeyCapLabels(device)), kKeyCapColumns * kKeyCapCell, kKeyCapRows * kKeyCapCell,
                    "keycaps.dds");
}

INextTex* GetWideKeyCapTexture(int32_t device) {
    if (device < 0 || device >= 4) return nullptr;
    INextTex*& caps = g_wideCaps[device];
    if (caps) return caps;
    return LoadCaps(caps, WideKeyCapPixels(KeyCapLabels(device)), kWideCapColumns * kWideCapCell,
                    kWideCapRows * kKeyCapCell, "widekeycaps.dds");
}

void FreeKeyCapTextures() {
    // Cleared so that the next sheet made records its device again. The nulled slots make a
    // repeated call harmless.
    g_capsDevice = nullptr;
    for (INextTex** set : {g_caps, g_wideCaps})
        for (int i = 0; i < 4; ++i) {
            if (set[i]) set[i]->Release();
            set[i] = nullptr;
        }
}

// -- caps of a screen's prompt ------------------------------------------------

void KeyCapSprites::Insert(CNextScene* list, uint32_t priority) {
    if (!list) return;
    begin_.SetEnabled(true);
    end_.SetEnabled(true);
    list->InsertByPriority(&begin_, priority);
    for (CNextSprite& cap : caps_) list->InsertByPriority(&cap, priority);
    list->InsertByPriority(&end_, priority);
}

void KeyCapSprites::Detach() {
    begin_.Detach();
    for (CNextSprite& cap : caps_) cap.Detach();
    end_.Detach();
}

int32_t KeyCapSprites::Set(int32_t n, int32_t bit, int32_t device) {
    if (n < 0 || n >= kCaps) return 0;
    // Read before the sprite is changed and put back after, so that a new key does not reveal a
    // hidden cap. A cap that went off for want of width does not come back by itself either; Show
    // has to follow.
    const bool shown = caps_[n].IsEnabled();
    widths_[n] = SetKeyCapSprite(caps_[n], bit, device);
    bits_[n] = bit;
    caps_[n].SetEnabled(shown && widths_[n] > 0);
    return widths_[n];
}

void KeyCapSprites::Clear(int32_t n) {
    if (n < 0 || n >= kCaps) return;
    caps_[n].SetEnabled(false);
    caps_[n].SetTexture(nullptr);
    widths_[n] = 0;
    bits_[n] = -1;
}

void KeyCapSprites::Place(int32_t n, float x, float y, float scale) {
    if (n < 0 || n >= kCaps) return;
    caps_[n].SetPosition(x, y);
    caps_[n].SetScale(scale, scale);
}

void KeyCapSprites::Show(int32_t n, bool shown) {
    if (n >= 0 && n < kCaps) caps_[n].SetEnabled(shown && widths_[n] > 0 && caps_[n].GetTexture());
}

void KeyCapSprites::ShowAll(bool shown) {
    for (int32_t n = 0; n < kCaps; ++n) Show(n, shown);
}

void KeyCapSprites::SetAlpha(float alpha) {
    for (CNextSprite& cap : caps_) cap.SetAlpha(alpha);
}

// -- a row of guides --------------------------------------------------------

void KeyCapGuideRow::Insert(CNextScene* list, uint32_t priority) {
    if (!list) return;
    caps_.Insert(list, priority);
    for (UnicodeDisp& word : words_) {
        word.SetFont(&GetMessageFont());
        word.SetAlignment(UnicodeDisp::kCentreY);
        list->InsertByPriority(&word, priority);
    }
}

void KeyCapGuideRow::Detach() {
    caps_.Detach();
    for (UnicodeDisp& word : words_) word.Detach();
}

void KeyCapGuideRow::Set(int32_t n, int32_t bit, int32_t message, int32_t device) {
    if (n < 0 || n >= kGuides) return;
    // A negative bit makes a guide of words alone, a negative message a cap alone.
    if (bit >= 0) caps_.Set(n, bit, device);
    else caps_.Clear(n);
    messages_[n] = message;
    words_[n].SetText(message >= 0 ? UnicodeOrEmpty(GetUnicodeMessage(message)) : u"");
    // Only grows until Clear, and a skipped slot counts as an empty guide in Place. Place must be
    // called again after Set, since nothing here moves the row.
    count_ = std::max(count_, n + 1);
    Show(shown_);
}

void KeyCapGuideRow::Clear() {
    // This also clears shown_, so guides set afterwards stay hidden until Show(true).
    Show(false);
    for (int32_t n = 0; n < kGuides; ++n) {
        caps_.Clear(n);
        messages_[n] = -1;
        words_[n].SetText(u"");
    }
    count_ = 0;
    width_ = 0.0f;
}

float KeyCapGuideRow::Place(float x, float y, float capScale, float wordScale) {
    BitmapFont& font = GetMessageFont();
    // Measures first because x is the row's middle; a second pass then walks from the left edge
    // with the same widths and gaps.
    float wordW[kGuides] = {};
    float total = 0.0f;
    for (int32_t n = 0; n < count_; ++n) {
        wordW[n] = words_[n].Text()[0] ? font.MeasureWidth(words_[n].Text()) * wordScale : 0.0f;
        const float capW = static_cast<float>(caps_.Width(n)) * capScale;
        total += capW + (wordW[n] > 0 ? (capW > 0 ? kWordGap : 0.0f) + wordW[n] : 0.0f);
        // A bare cap is followed by kCapStep instead of kGuideGap, so several caps can share the
        // word after the last: caps 40 and 40 wide and a word of 100 make 40 + kCapStep + 40 +
        // kWordGap + 100.
        if (n + 1 < count_) total += wordW[n] > 0 ? kGuideGap : kCapStep;
    }
    float at = x - total / 2;
    for (int32_t n = 0; n < count_; ++n) {
        const float capW = static_cast<float>(caps_.Width(n)) * capScale;
        // The left edge is rounded and half the width added, so the edge falls on a whole pixel.
        // The running position itself stays unrounded, so the errors do not pile up.
        caps_.Place(n, std::round(at) + capW / 2, std::round(y), capScale);
        at += capW;
        if (wordW[n] > 0) {
            if (capW > 0) at += kWordGap;
            words_[n].SetScale(wordScale, wordScale);
            words_[n].SetPosition(std::round(at), std::round(y));
            at += wordW[n];
        }
        at += wordW[n] > 0 ? kGuideGap : kCapStep;
    }
    width_ = total;
    return total;
}

void KeyCapGuideRow::Show(bool shown) {
    shown_ = shown;
    for (int32_t n = 0; n < kGuides; ++n) {
        caps_.Show(n, shown && n < count_);
        words_[n].SetEnabled(shown && n < count_ && words_[n].Text()[0] != 0);
    }
}

void KeyCapGuideRow::SetAlpha(float alpha) {
    caps_.SetAlpha(alpha);
    // The words take alpha as the top byte of their colour, cut down: 0.5 becomes 127. The clamp
    // stops a value above 1 from spilling past that byte.
    const auto a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    for (UnicodeDisp& word : words_) word.SetColor(a << 24 | (word.Color() & 0xFFFFFFu));
}

// -- the cockpit's start prompts ---------------------------------------------

namespace {

// Adapts the cockpit's cap interface to a sprite set, of which slot 0 alone is used.
class CockpitKeyCap final : public ICockpitKeyCap {
public:
    void Insert(CNextScene* list, uint32_t priority) override { caps_.Insert(list, priority); }
    // Set again each frame: a changed key or a new picture of the caps
    // shows at once.
    int32_t SetKey(int32_t bit, int32_t device) override { return caps_.Set(0, bit, device); }
    void Place(float x, float y, float scale) override { caps_.Place(0, x, y, scale); }
    void Show(bool shown) override { caps_.Show(0, shown); }

private:
    KeyCapSprites caps_;
};

// Null when memory runs out; otherwise the caller gets a new object of its own.
ICockpitKeyCap* MakeCockpitKeyCap() { return new (std::nothrow) CockpitKeyCap; }

}  // namespace

// Only registers the maker; a cap is built when the maker is called, so this has to run before the
// cockpit asks for one.
void InstallCockpitKeyCaps() { SetCockpitKeyCapMaker(MakeCockpitKeyCap); }

}  // namespace scn
}  // namespace kdcs
