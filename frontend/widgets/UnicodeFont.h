// The front end's UTF-16 text layer: a draw-list node that collects lines
// during a frame and draws them in one batch of the message font.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/NextScene.h"

class BitmapFont;
class CNextGraphic;

namespace kdcs {

struct ZQUnicodeLine {
    static constexpr int kUnits = 256;  // 255 units and the terminator

    float scaleX = 1.0f, scaleY = 1.0f;
    float x = 0.0f, y = 0.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;
    char16_t text[kUnits] = {};
    int32_t alignment = 0;  // 0 left, 1 right, 2 centred
};

class ZQUnicodeFont final : public CNextScene {
public:
    ZQUnicodeFont() : CNextScene(0) {}

    // Enabled; the caller inserts it into a draw list. Null when memory runs out.
    static ZQUnicodeFont* Create(BitmapFont* font, int32_t capacity);

    void SetFont(BitmapFont* font, int32_t capacity);
    // Lines past the capacity are dropped; texts are cut to 255 units.
    void DrawText(const char16_t* text, float x, float y, float r, float g, float b, float a, float sx = 1.0f,
                  float sy = 1.0f);
    void DrawTextRight(const char16_t* text, float x, float y, float r, float g, float b, float a, float sx = 1.0f,
                       float sy = 1.0f);
    void DrawTextCentered(const char16_t* text, float x, float y, float r, float g, float b, float a,
                          float sx = 1.0f, float sy = 1.0f);
    void Clear();
    // At the font's current scale; 0 without a font.
    float GetTextWidth(const char16_t* text) const;
    float GetFontHeight() const;

    void SetClearAfterDraw(bool on) { clearAfterDraw_ = on ? 1 : 0; }
    void SetLineSpacing(float spacing) { lineSpacing_ = spacing; }
    float GetLineSpacing() const { return lineSpacing_; }
    int32_t LineCount() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    const ZQUnicodeLine* Line(int32_t i) const { return i >= 0 && i < count_ ? &lines_[static_cast<size_t>(i)] : nullptr; }
    BitmapFont* Font() const { return font_; }

    void Draw(CNextGraphic* graphic) override;

    // ARGB of a line's colour: each channel 255 at 1 or more, 0 at 0 or less.
    static uint32_t PackColor(float r, float g, float b, float a);

private:
    void Queue(const char16_t* text, float x, float y, float r, float g, float b, float a, float sx, float sy,
               int32_t alignment);

    BitmapFont* font_ = nullptr;
    int32_t clearAfterDraw_ = 1;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<ZQUnicodeLine[]> lines_;
    float lineSpacing_ = 0.0f;
};

}  // namespace kdcs
