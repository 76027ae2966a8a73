// Glyph text drawn from a font texture and a glyph file (".abc", versions 4
// and 5), batched into one vertex buffer of 768 pre-transformed vertices and
// drawn with the built-in text effect of the text system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CNextGraphic;
class INextTex;

constexpr int32_t kFontE_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t kFontE_INVALIDARG = static_cast<int32_t>(0x80070057u);

// 28 bytes, the layout of the text vertex declaration.
struct TextVertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    uint32_t color = 0;  // ARGB
    float u = 0, v = 0;
};
static_assert(sizeof(TextVertex) == 28);

struct BitmapGlyph {
    float left = 0, top = 0, right = 0, bottom = 0;  // texture coordinates
    int16_t a = 0, b = 0, c = 0;                    // offset, width, advance past A
};

class BitmapFont {
public:
    enum DrawFlags : uint32_t { kAlignRight = 1, kAlignCenter = 2, kCenterVertical = 4 };
    static constexpr int kBatchVertices = 768;

    BitmapFont() = default;
    ~BitmapFont() = default;
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Parses the glyph file (the image is not kept); 0, or kFontE_FAIL for a
    // file of another version or one whose sizes do not fit. The texture is
    // not owned.
    int32_t Load(INextTex* texture, const uint8_t* image, size_t size);
    void Clear();
    void Release() { Clear(); }
    bool IsLoaded() const { return loaded_; }

    // Nestable; the outermost pair binds the effect and flushes the batch.
    int32_t BeginDraw(CNextGraphic* graphic);
    int32_t EndDraw(CNextGraphic* graphic);  // kFontE_FAIL without a begin

    // Text is UTF-16, zero-terminated; null draws nothing.
    void Draw(CNextGraphic* graphic, float x, float y, uint32_t color, const char16_t* text, uint32_t flags);
    void DrawAtCursor(CNextGraphic* graphic, uint32_t color, const char16_t* text, uint32_t flags);
    void DrawCentered(CNextGraphic* graphic, uint32_t color, const char16_t* text, uint32_t flags) {
        DrawAtCursor(graphic, color, text, flags | kAlignCenter);
    }

    int32_t Measure(const char16_t* text, float* width, float* height, bool firstLineOnly) const;
    float MeasureWidth(const char16_t* text) const;

    void SetPosition(float x, float y) { cursorX_ = x, cursorY_ = y; }
    void SetScale(float sx, float sy) { scaleX_ = sx, scaleY_ = sy; }
    void SetSlant(float slant) { slant_ = slant; }
    // Extra advance between the lines of one text (added to the line height).
    void SetLineSpacing(float spacing) { lineSpacing_ = spacing; }
    float GetLineSpacing() const { return lineSpacing_; }
    // The z of the glyph vertices.
    void SetDepth(float z) { depth_ = z; }
    float GetDepth() const { return depth_; }
    float GetScaleX() const { return scaleX_; }
    float GetScaleY() const { return scaleY_; }
    float GetCursorX() const { return cursorX_; }
    float GetCursorY() const { return cursorY_; }

    float GlyphSize() const { return glyphSize_; }
    float LineHeight() const { return lineHeight_; }
    uint16_t CodeCount() const { return codeCount_; }
    uint32_t GlyphCount() const { return static_cast<uint32_t>(glyphs_.size()); }
    // Glyph for a code as drawing picks it: codes past the map, and map
    // entries past the glyph array, give glyph 0. Null when there is none.
    const BitmapGlyph* GlyphFor(uint32_t code) const;
    // A glyph of the code's own (not the stand-in glyph 0).
    bool HasGlyph(uint32_t code) const {
        return code <= codeCount_ && code < codeMap_.size() && codeMap_[code] != 0 && codeMap_[code] < glyphs_.size();
    }
    INextTex* Texture() const { return texture_; }

    // Vertices waiting in the batch, and those flushed so far.
    uint32_t QueuedVertices() const { return queued_; }
    uint32_t DrawnVertices() const { return drawnVertices_; }
    uint32_t FlushCount() const { return flushes_; }

private:
    int32_t LoadV4(const uint8_t* image, size_t size);
    int32_t LoadV5(const uint8_t* image, size_t size);
    void PutGlyph(CNextGraphic* graphic, float left, float top, const BitmapGlyph& g, float slant, uint32_t color);
    void Flush(CNextGraphic* graphic);
    float LineStartX(const char16_t* line, float x, uint32_t flags) const;

    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float slant_ = 0.0f;
    float cursorX_ = 0.0f, cursorY_ = 0.0f;
    int32_t nesting_ = 0;
    float glyphSize_ = 36.0f;
    float extra0_ = 0.0f, extra1_ = 0.0f;
    float lineHeight_ = 36.0f;
    float lineSpacing_ = 0.0f;
    float depth_ = 0.0f;
    uint16_t codeCount_ = 0;
    std::vector<uint16_t> codeMap_;
    std::vector<BitmapGlyph> glyphs_;
    INextTex* texture_ = nullptr;
    bool loaded_ = false;
    TextVertex batch_[kBatchVertices];
    uint32_t queued_ = 0;
    uint32_t drawnVertices_ = 0;
    uint32_t flushes_ = 0;
    bool passBegun_ = false;
};

// The text system: the built-in text effect and its vertex declaration.
// 1 when created, 0 when the effect cannot be made, -1 when it exists.
int InitTextSystem(CNextGraphic* graphic);
void ReleaseTextSystem();
bool IsTextSystemReady();
