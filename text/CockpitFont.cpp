/*
 * Loads nine fixed-cell bitmap fonts and draws queued text lines with them, one sprite a
 * character. LoadCockpitFonts fills one shared font set, which scenes read by font number when
 * they measure and render. The DrawText family turns an anchor into a left edge and stores the
 * line in a slot; Render later decodes the queued slots and draws them through the shared sprite
 * manager. The 8-bit message table says whether text is Latin-1 or UTF-8, and codes past Latin-1
 * borrow glyphs from the message font, so both tables should be built before text is measured or
 * drawn.
 */
#include "text/CockpitFont.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/NextBlob.h"
#include "engine/NextBytes.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"
#include "text/MessageData.h"

using NextBytes::ReadU32;

namespace {

constexpr int32_t kTopTrims[kCockpitFontCount] = {0, 0, 16, 0, 0, 0, 16, 16, 16};
constexpr size_t kFontEntrySize = 16;
constexpr size_t kGlyphSize = 16;
// One index entry for each code from 32 to 255.
constexpr size_t kIndexEntries = 224;
constexpr int kDefaultCapacity = 64;
// The fixed render size that screen placement works in.
constexpr int32_t kScreenHeight = 768;

// Borrowed, not owned. Sprites get it again just before they are drawn, so lines made before the
// manager was set still draw through the current one. While it is null, Render makes no Begin and
// End calls.
INextSpriteManager* g_batch = nullptr;

// A number out of range becomes font 0, not the nearest font: both -1 and 9 give 0.
int ClampFont(int font) { return font >= 0 && font < kCockpitFontCount ? font : 0; }
// Rounds toward zero, so -2.5 becomes -2. Pixel steps are truncated one by one, and changing where
// that happens moves text by a pixel here and there.
int32_t Trunc(float v) { return static_cast<int32_t>(v); }

// Reads at most limit bytes, so the text needs no terminator within them.
size_t BoundedLength(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

// One character of a line: its code and the bytes it takes. A Latin-1 line
// is a byte a character; a UTF-8 line (Japanese, Korean) decodes each
// well-formed sequence, and a byte outside one reads as Latin-1.
size_t NextCode(const char* text, size_t at, size_t n, bool utf8, char32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    code = lead;
    // Bytes below 0xC2 are ASCII, continuation bytes or leads that could only start an overlong
    // form; those above 0xF4 would pass 0x10FFFF. The code is already the byte itself, so
    // returning 1 is the Latin-1 reading.
    if (!utf8 || lead < 0xC2 || lead > 0xF4) return 1;
    const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text falls apart into single bytes, so n must not end
    // inside a character that should stay whole.
    if (at + length > n) return 1;
    // The lead keeps only its payload bits and each continuation byte adds six. E3 81 82 goes 0x3,
    // 0xC1, 0x3042.
    char32_t c = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0u) != 0x80u) return 1;
        c = c << 6 | (byte(at + k) & 0x3Fu);
    }
    // Rejects overlong forms, surrogates and values past Unicode. E0 80 80 would decode to 0,
    // below the 0x800 that three bytes must reach, so its lead is taken as one character.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 1;
    code = c;
    return length;
}

// Asked anew at each measure, cut and draw, so a change of the table's flag also changes how lines
// already queued are decoded.
bool LinesAreUtf8() { return kdcs::GetAsciiMessageData().IsUtf8(); }

// The bytes of a line a queued line keeps: at most the line's room, ending
// on a character's end.
size_t KeptLength(const char* text) { return CockpitCutBytes(text, kCockpitLineChars); }

// A character past Latin-1 draws from the message font, its glyph scaled to
// the rows the face's glyphs take.
struct WideGlyph {
    const BitmapGlyph* glyph = nullptr;
    float scale = 1.0f;
};

// A null glyph tells the caller to use the face itself or a blank cell. For a cell of 40 rows with
// a top trim of 16 and a message glyph size of 32, the scale is 24 / 32 = 0.75.
WideGlyph FindWide(const CockpitFontFace& face, char32_t code) {
    WideGlyph wide;
    if (code <= 0xFF || code > 0xFFFF) return wide;
    const BitmapFont& font = kdcs::GetMessageFont();
    if (!font.IsLoaded() || !font.HasGlyph(code) || font.GlyphSize() <= 0.0f) return wide;
    // When the trim leaves no rows, the whole cell height is used instead, so the scale does not
    // turn negative.
    const int32_t rows = static_cast<int32_t>(face.cellHeight) - face.topTrim;
    wide.glyph = font.GlyphFor(code);
    wide.scale = static_cast<float>(rows > 0 ? rows : static_cast<int32_t>(face.cellHeight)) / font.GlyphSize();
    return wide;
}

// Draws one message-font glyph with its cell's left edge at x. The index i counts characters, not
// bytes, and picks both the sprite and the effect; wide.glyph must not be null.
void DrawWide(CockpitFont::Line& line, size_t i, const WideGlyph& wide, float x, float y, float sx, float sy,
              CNextGraphic* graphic) {
    const BitmapGlyph& g = *wide.glyph;
    const BitmapFont& font = kdcs::GetMessageFont();
    INextTex* texture = font.Texture();
    const float w = static_cast<float>(g.b), h = font.GlyphSize();
    CNextSprite& s = line.sprites[i];
    s.SetManager(g_batch);
    s.SetTexture(texture);
    uint32_t texW = 0, texH = 0;
    if (texture) texture->GetInfo(&texW, &texH, nullptr);
    // The glyph's left and top are fractions of the texture and are multiplied up to texels, while
    // its width and height are already in texels. Without a texture the size stays 0 and so does
    // the origin.
    s.SetSrcRectF(g.left * static_cast<float>(texW), g.top * static_cast<float>(texH), w, h);
    s.SetCenter(w * 0.5f, h * 0.5f);
    const CockpitFontFace& face = GetCockpitFonts().Face(line.font);
    x += static_cast<float>(Trunc(g.a * wide.scale * sx));
    // The glyph is scaled to the rows below the top trim, so it also has to start below them to
    // line up with the face's own characters.
    y += static_cast<float>(Trunc(static_cast<float>(face.topTrim) * sy));
    float scaleX = sx * wide.scale, scaleY = sy * wide.scale;
    uint32_t color = line.color;
    if (line.effects) {
        const CockpitEffect& e = line.effects[i];
        float alpha = static_cast<float>(line.color >> 24) * e.alpha;
        // Clamped before the cast, since a value outside 0..255 would not fit the top byte. A line
        // alpha of 128 with an effect alpha of 0.5 gives 64.
        alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
        color = (line.color & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
        // Moves the glyph back by half of what the effect adds, so it grows about its middle: 20
        // wide at 1.5 times shifts by -5 before the effect's own offset.
        x += static_cast<float>(Trunc(-w * scaleX * (e.scaleX - 1.0f) * 0.5f + e.x));
        y += static_cast<float>(Trunc(-h * scaleY * (e.scaleY - 1.0f) * 0.5f + e.y));
        scaleX *= e.scaleX, scaleY *= e.scaleY;
    }
    s.SetColor(color);
    s.SetScale(scaleX, scaleY);
    s.SetPosition(x, y);
    s.Draw(graphic);
}

// Fills a face from one record: the word at 8 locates the code index, the word at 12 the glyph
// entries. A false return can leave the face partly filled, so the caller must drop it.
bool ParseGlyphRecord(const NextBlobEntry& record, CockpitFontFace& face) {
    if (!record || record.size < 16) return false;
    const uint32_t indexAt = ReadU32(record.data + 8);
    const uint32_t glyphsAt = ReadU32(record.data + 12);
    // The offset is checked first so the subtraction cannot wrap. The index takes 224 * 4 = 896
    // bytes, so one at offset 16 needs a record of at least 912.
    if (indexAt > record.size || (record.size - indexAt) / 4 < kIndexEntries) return false;
    if (glyphsAt > record.size) return false;
    // The record's glyph count is not read but derived: as many whole 16-byte entries as fit up to
    // the record's end.
    const size_t glyphCount = (record.size - glyphsAt) / kGlyphSize;
    for (size_t i = 0; i < kIndexEntries; ++i) {
        int32_t index = static_cast<int32_t>(ReadU32(record.data + indexAt + 4 * i));
        if (index == -1) {
            face.glyphIndex[i] = -1;
            continue;
        }
        // Only -1 marks a missing glyph. Any other index outside the glyph entries rejects the
        // record, and with it the whole font set.
        if (index < 0 || static_cast<size_t>(index) >= glyphCount) return false;
        face.glyphIndex[i] = index;
    }
    face.glyphs.resize(glyphCount);
    for (size_t g = 0; g < glyphCount; ++g) {
        const uint8_t* p = record.data + glyphsAt + g * kGlyphSize;
        face.glyphs[g].cell = p[0];
        face.glyphs[g].leftTrim = static_cast<int32_t>(ReadU32(p + 4));
        face.glyphs[g].rightTrim = static_cast<int32_t>(ReadU32(p + 8));
    }
    return true;
}

}  // namespace

const CockpitGlyph* CockpitFontFace::Find(uint8_t code) const {
    // Codes below 32 have no entry in the index.
    if (code < 32) return nullptr;
    int32_t index = glyphIndex[code - 32];
    // The size test also covers a face that was never loaded: its index is all zeros, not -1, but
    // it has no glyphs, so the result is still null.
    if (index < 0 || static_cast<size_t>(index) >= glyphs.size()) return nullptr;
    return &glyphs[static_cast<size_t>(index)];
}

// Parses into a local set and moves it into place only at the end, so a failure leaves the set
// released and empty. Textures are made after the last check that can fail, which means an early
// return has none to release.
bool CockpitFontSet::Build(const uint8_t* texPack, size_t texSize, const uint8_t* fontDat, size_t fontSize,
                           const uint8_t* charPack, size_t charSize, INextTexManager* texManager) {
    Release();
    std::array<CockpitFontFace, kCockpitFontCount> faces{};
    if (!fontDat || fontSize < 16) return false;
    const uint32_t tableAt = ReadU32(fontDat + 12);
    // Nine entries of 16 bytes need 144 bytes from the table's start.
    if (tableAt > fontSize || (fontSize - tableAt) / kFontEntrySize < kCockpitFontCount) return false;
    NextBlob::View chars = NextBlob::GetData(charPack, charSize);
    if (!chars || chars.Count() < kCockpitFontCount) return false;
    for (int f = 0; f < kCockpitFontCount; ++f) {
        const uint8_t* e = fontDat + tableAt + kFontEntrySize * static_cast<size_t>(f);
        CockpitFontFace& face = faces[static_cast<size_t>(f)];
        face.cellWidth = ReadU32(e);
        face.cellHeight = ReadU32(e + 4);
        face.cellsPerRow = ReadU32(e + 8);
        face.topTrim = kTopTrims[f];
        // Cells are found by division by the row length.
        if (face.cellsPerRow == 0 || face.cellWidth > 4096 || face.cellHeight > 4096) return false;
        if (!ParseGlyphRecord(chars.Entry(static_cast<uint32_t>(f)), face)) return false;
    }
    // Textures are optional: with no manager, an unreadable pack or too few entries, the set still
    // loads and the faces concerned keep a null texture. Measuring works without them.
    NextBlob::View textures = NextBlob::GetData(texPack, texSize);
    if (texManager && textures) {
        for (uint32_t f = 0; f < kCockpitFontCount && f < textures.Count(); ++f) {
            NextBlobEntry t = textures.Entry(f);
            char name[32];
            std::snprintf(name, sizeof name, "cockpitfont%u", f);
            if (t) faces[f].texture = texManager->LoadFromMemory(t.data, t.size, name, false);
        }
    }
    faces_ = std::move(faces);
    loaded_ = true;
    return true;
}

// Resetting each face also clears its texture pointer, so a second call releases nothing twice.
void CockpitFontSet::Release() {
    for (CockpitFontFace& face : faces_) {
        if (face.texture) face.texture->Release();
        face = CockpitFontFace{};
    }
    loaded_ = false;
}

// Gives a usable reference even before loading: a face with zero cell sizes, no texture and no
// glyphs. Callers that divide by the row length must allow for 0.
const CockpitFontFace& CockpitFontSet::Face(int font) const { return faces_[static_cast<size_t>(ClampFont(font))]; }

CockpitFontSet& GetCockpitFonts() {
    static CockpitFontSet fonts;
    return fonts;
}

bool LoadCockpitFonts(INextTexManager* texManager) {
    NextBuffer tex, dat, chars;
    NextFile::RequestSetDirectory("data/cockpit/font_loc/");
    NextFile::RequestRead("tex.bin", &tex);
    NextFile::RequestRead("font.dat", &dat);
    NextFile::RequestRead("char.bin", &chars);
    NextFile::RequestResetDirectory();
    // The reads fill the local buffers, so the loader has to be idle before Build looks at them
    // and before they go out of scope.
    NextFile::WaitIdle();
    bool ok = GetCockpitFonts().Build(tex.data, static_cast<size_t>(tex.size), dat.data, static_cast<size_t>(dat.size),
                                      chars.data, static_cast<size_t>(chars.size), texManager);
    NextBuffer::Free(&tex);
    NextBuffer::Free(&dat);
    NextBuffer::Free(&chars);
    return ok;
}

void ReleaseCockpitFonts() { GetCockpitFonts().Release(); }

void SetCockpitSpriteManager(INextSpriteManager* batch) { g_batch = batch; }

int32_t CockpitTopTrim(int font) { return kTopTrims[ClampFont(font)]; }

// HUD text lines lie between rows 64 and 704, the same margin at both ends of the 768-row screen.
int32_t GetHudTop() { return 64; }
int32_t GetHudBottom() { return kScreenHeight - 64; }

// ---------------------------------------------------------------------------
// The text scene
// ---------------------------------------------------------------------------

CockpitFont::CockpitFont(int font) : CNextScene(0), font_(ClampFont(font)) {}

CockpitFont::~CockpitFont() = default;

CockpitFont* CockpitFont::Create(int font, int capacity) {
    auto* scene = new (std::nothrow) CockpitFont(font);
    if (!scene) return nullptr;
    scene->SetCapacity(capacity);
    scene->SetEnabled(true);
    return scene;
}

// Drops all slots and queued text and turns clearing after a draw back on, so
// SetClearAfterDraw(false) must come after this call. Returns 0 and leaves the scene with no slots
// when memory runs out.
int CockpitFont::SetCapacity(int capacity) {
    lines_.clear();
    queued_ = 0;
    clearAfterDraw_ = 1;
    // Only a negative capacity means the default; 0 is kept and gives a scene that takes no lines.
    if (capacity < 0) capacity = kDefaultCapacity;
    std::vector<std::unique_ptr<Line>> lines;
    for (int i = 0; i < capacity; ++i) {
        std::unique_ptr<Line> line(new (std::nothrow) Line);
        if (!line) return 0;
        for (CNextSprite& s : line->sprites) {
            s.SetManager(g_batch);
            s.SetTexture(GetCockpitFonts().Face(font_).texture);
        }
        lines.push_back(std::move(line));
    }
    lines_ = std::move(lines);
    return 1;
}

// Queued lines keep the glyphs and texture of the font they were queued with; the cell width in
// Render comes from the scene's font at draw time.
void CockpitFont::SetFont(int font) { font_ = ClampFont(font); }

// Takes the next free slot and copies the text into it. Null means the line is dropped, because
// the scene is disabled or its slots are full.
CockpitFont::Line* CockpitFont::QueueLine(const char* text) {
    if (!IsEnabled()) {
        // Queuing on a disabled scene also discards the lines queued earlier, so they do not
        // appear when it is enabled again.
        queued_ = 0;
        if (!lines_.empty()) lines_[0]->text[0] = '\0';
        return nullptr;
    }
    if (queued_ >= Capacity()) return nullptr;
    Line* line = lines_[static_cast<size_t>(queued_++)].get();
    // Font and spacing are fixed for the line here, whereas the scene's scale and proportional
    // setting are read only when Render runs.
    line->font = font_;
    line->spacing = spacing_;
    // At most 128 bytes are kept, which leaves room for the terminator in the 129-byte array. Null
    // text becomes an empty line that still uses a slot.
    const size_t n = text ? KeptLength(text) : 0;
    if (n) std::memcpy(line->text, text, n);
    line->text[n] = '\0';
    line->pending = 1;
    return line;
}

void CockpitFont::Queue(const char* text, int32_t x, int32_t y, uint32_t color, float sx, float sy,
                        const CockpitEffect* effects) {
    Line* line = QueueLine(text);
    if (!line) return;
    line->x = x;
    line->y = y;
    line->color = color;
    line->scaleX = sx;
    line->scaleY = sy;
    // Only the pointer is stored. The array must stay alive as long as the line can be drawn and
    // hold an entry for each character kept.
    line->effects = effects;
}

// The line is raised by half the font's top trim: font 2, with a trim of 16, asked for at y 100 is
// queued at 92.
void CockpitFont::DrawText(const char* text, int32_t x, int32_t y, uint32_t color, const CockpitEffect* effects) {
    Queue(text, x, y - CockpitTopTrim(font_) / 2, color, 1.0f, 1.0f, effects);
}

void CockpitFont::DrawTextScaled(const char* text, int32_t x, int32_t y, uint32_t color, float sx, float sy,
                                 const CockpitEffect* effects) {
    // The trim shift follows the line's own scale: a trim of 16 at sy 1.5 raises the line by 12.
    Queue(text, x, y - Trunc(CockpitTopTrim(font_) / 2.0f * sy), color, sx, sy, effects);
}

void CockpitFont::DrawTextCentered(const char* text, int32_t x, int32_t y, uint32_t color,
                                   const CockpitEffect* effects) {
    // Here x is the middle of the line. A width of 101 puts the left edge at x - 50, since the
    // halving drops the remainder.
    Queue(text, x - MeasureText(text, 1.0f) / 2, y - CockpitTopTrim(font_) / 2, color, 1.0f, 1.0f, effects);
}

void CockpitFont::DrawTextCenteredScaled(const char* text, int32_t x, int32_t y, uint32_t color, float sx, float sy,
                                         const CockpitEffect* effects) {
    Queue(text, x - MeasureText(text, sx) / 2, y - Trunc(CockpitTopTrim(font_) / 2.0f * sy), color, sx, sy,
          effects);
}

void CockpitFont::DrawTextRight(const char* text, int32_t x, int32_t y, uint32_t color, const CockpitEffect* effects) {
    // Here x is the line's right edge, so the whole measured width is taken off.
    Queue(text, x - MeasureText(text, 1.0f), y - CockpitTopTrim(font_) / 2, color, 1.0f, 1.0f, effects);
}

void CockpitFont::DrawTextRightScaled(const char* text, int32_t x, int32_t y, uint32_t color, float sx, float sy,
                                      const CockpitEffect* effects) {
    Queue(text, x - MeasureText(text, sx), y - Trunc(CockpitTopTrim(font_) / 2.0f * sy), color, sx, sy, effects);
}

// Adds up the widths for the scene's current font, spacing, scale and proportional setting, so set
// those before measuring. Effects are not counted, and null text measures 0.
int32_t CockpitFont::MeasureText(const char* text, float scale) const {
    if (!text) return 0;
    const CockpitFontFace& face = GetCockpitFonts().Face(font_);
    const int32_t cw = Trunc(static_cast<float>(face.cellWidth) * scaleX_);
    // Cell and spacing are truncated separately: a cell of 32 with spacing -2 at scale 1.5 gives
    // 48 - 3 = 45.
    const int32_t advance = Trunc(cw * scale) + Trunc(spacing_ * scaleX_ * scale);
    int32_t width = 0;
    // Only the characters a line keeps are measured.
    const size_t n = KeptLength(text);
    const bool utf8 = LinesAreUtf8();
    char32_t code = 0;
    for (size_t i = 0, length = 0; i < n; i += length) {
        length = NextCode(text, i, n, utf8, code);
        if (const WideGlyph wide = FindWide(face, code); wide.glyph) {
            // Fixed cells: a wide character takes two, so padded columns line up.
            width += proportional_ ? Trunc((wide.glyph->a + wide.glyph->c) * wide.scale * scaleX_ * scale) +
                                         Trunc(spacing_ * scaleX_ * scale)
                                   : 2 * advance;
            continue;
        }
        width += advance;
        const CockpitGlyph* g = code <= 0xFF ? face.Find(static_cast<uint8_t>(code)) : nullptr;
        // Proportional text takes the glyph's blank columns off its cell: 32 wide with trims of 4
        // and 6 leaves 22. A code without a glyph keeps the full cell.
        if (proportional_ && g) width -= Trunc(g->leftTrim * scaleX_ * scale) + Trunc(g->rightTrim * scaleX_ * scale);
    }
    return width;
}

// The argument picks the top trim only, with a negative one meaning the scene's font; the cell
// height is that of the scene's font. A 48-row cell with a trim of 16 gives 32 at scale 1.
int32_t CockpitFont::GetLineHeight(int font) const {
    const CockpitFontFace& face = GetCockpitFonts().Face(font_);
    int32_t trim = CockpitTopTrim(font < 0 ? font_ : font);
    return Trunc((static_cast<float>(face.cellHeight) - static_cast<float>(trim)) * scaleY_);
}

// The bare cell width at the scene's scale, without spacing or glyph trims.
int32_t CockpitFont::GetCharWidth() const {
    return Trunc(static_cast<float>(GetCockpitFonts().Face(font_).cellWidth) * scaleX_);
}

// Draws the queued lines in the order they were queued, between one Begin and End of the batch.
// Within a line, x is a running pen position that moves on by each character's width.
void CockpitFont::Render(CNextGraphic* graphic) {
    INextSpriteManager* batch = g_batch;
    if (batch) batch->Begin(false, false);
    const CockpitFontFace& sceneFace = GetCockpitFonts().Face(font_);
    const int32_t cw = Trunc(static_cast<float>(sceneFace.cellWidth) * scaleX_);
    const bool utf8 = LinesAreUtf8();
    for (int l = 0; l < queued_ && l < Capacity(); ++l) {
        Line& line = *lines_[static_cast<size_t>(l)];
        const CockpitFontFace& face = GetCockpitFonts().Face(line.font);
        float x = static_cast<float>(line.x);
        const float y = static_cast<float>(line.y);
        const float sx = scaleX_ * line.scaleX;
        const float sy = scaleY_ * line.scaleY;
        const int32_t spacing = Trunc(line.spacing * sx);
        const size_t n = BoundedLength(line.text, kCockpitLineChars);
        char32_t code = 0;
        size_t i = 0;  // the character's number: its sprite and its effect
        for (size_t at = 0, length = 0; at < n; at += length, ++i) {
            length = NextCode(line.text, at, n, utf8, code);
            if (const WideGlyph wide = FindWide(face, code); wide.glyph) {
                const int32_t drawn = Trunc((wide.glyph->a + wide.glyph->c) * wide.scale * sx);
                if (proportional_) {
                    DrawWide(line, i, wide, x, y, sx, sy, graphic);
                    x += static_cast<float>(drawn + spacing);
                    continue;
                }
                // Fixed cells: two of them, the glyph in their middle.
                const int32_t span = 2 * Trunc(static_cast<float>(cw) * sx + static_cast<float>(spacing));
                DrawWide(line, i, wide, x + static_cast<float>((span - drawn) / 2), y, sx, sy, graphic);
                x += static_cast<float>(span);
                continue;
            }
            if (code > 0xFF) {  // no glyph in either font: a blank cell, not the missing-glyph box
                x += static_cast<float>(Trunc(static_cast<float>(cw) * sx + static_cast<float>(spacing)));
                continue;
            }
            const CockpitGlyph* g = face.Find(static_cast<uint8_t>(code));
            // Steps back over the blank left columns so the visible part starts at the pen. With a
            // cell of 32, trims of 4 and 6 and a scale of 1, a pen at 100 draws at 96, moves to
            // 128 and ends at 122.
            if (proportional_ && g) x -= static_cast<float>(Trunc(g->leftTrim * sx));
            // A code without a glyph draws cell 255 at full cell width, as there are no trims to
            // apply.
            const uint32_t cell = g ? g->cell : 255u;
            CNextSprite& s = line.sprites[i];
            s.SetManager(batch);
            s.SetTexture(face.texture);
            const uint32_t perRow = face.cellsPerRow ? face.cellsPerRow : 1;  // no fonts loaded
            // Cells are numbered row by row: with 16 in a row, cell 37 is column 5 of row 2.
            const uint32_t col = cell % perRow, row = cell / perRow;
            s.SetSrcRect(static_cast<int32_t>(col * face.cellWidth), static_cast<int32_t>(row * face.cellHeight),
                         static_cast<int32_t>(face.cellWidth), static_cast<int32_t>(face.cellHeight));
            s.SetCenter(face.cellWidth * 0.5f, face.cellHeight * 0.5f);
            s.SetColor(line.color);
            if (line.effects) {
                const CockpitEffect& e = line.effects[i];
                s.SetScale(sx * e.scaleX, sy * e.scaleY);
                float alpha = static_cast<float>(line.color >> 24) * e.alpha;
                alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
                s.SetColor((line.color & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24);
                s.SetPosition(static_cast<float>(Trunc(x - cw * sx * (e.scaleX - 1.0f) * 0.5f + e.x)),
                              static_cast<float>(Trunc(y - cw * sy * (e.scaleY - 1.0f) * 0.5f + e.y)));
            } else {
                s.SetScale(sx, sy);
                s.SetPosition(x, y);
            }
            s.Draw(graphic);
            // The step ignores effects, so a character that grows or moves does not push its
            // neighbours.
            x += static_cast<float>(Trunc(static_cast<float>(cw) * sx + static_cast<float>(spacing)));
            if (proportional_ && g) x -= static_cast<float>(Trunc(g->rightTrim * sx));
        }
        line.pending = 0;
    }
    if (batch) batch->End();
    // Only the count is reset. With clearing off, the same lines are drawn again at the next
    // Render and new ones are added after them, until ClearText or SetCapacity empties the queue.
    if (clearAfterDraw_) queued_ = 0;
}

// Counts the whole string, without the 128-byte limit that a queued line has.
size_t CockpitCharCount(const char* text) {
    if (!text) return 0;
    const size_t n = std::strlen(text);
    const bool utf8 = LinesAreUtf8();
    size_t count = 0;
    char32_t code = 0;
    for (size_t at = 0; at < n; ++count) at += NextCode(text, at, n, utf8, code);
    return count;
}

size_t CockpitCharBytes(const char* text, size_t chars) {
    if (!text) return 0;
    const size_t n = std::strlen(text);
    const bool utf8 = LinesAreUtf8();
    size_t at = 0;
    char32_t code = 0;
    // Stops at the end of the text when it has fewer characters than asked for, so the result is a
    // valid offset into it.
    for (size_t c = 0; c < chars && at < n; ++c) at += NextCode(text, at, n, utf8, code);
    return at;
}

size_t CockpitCutBytes(const char* text, size_t limit) {
    if (!text) return 0;
    // A sequence is whole or broken by the bytes after the limit too.
    const size_t n = BoundedLength(text, limit + 4);
    const bool utf8 = LinesAreUtf8();
    size_t at = 0;
    char32_t code = 0;
    while (at < n) {
        const size_t length = NextCode(text, at, n, utf8, code);
        // A character that would cross the limit is left out whole: with a limit of 128, a
        // three-byte one starting at byte 127 ends the cut at 127.
        if (at + length > limit) break;
        at += length;
    }
    return at;
}
