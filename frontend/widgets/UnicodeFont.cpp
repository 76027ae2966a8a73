/*
 * Queues lines of text with their position, colour, scale and alignment, then draws them in one
 * pass between the font's BeginDraw and EndDraw. The three DrawText variants differ only in the
 * alignment they hand to Queue, and nothing reaches the font until Draw runs. SetFont must supply
 * a font and a capacity first, since the line array is allocated there and does not grow.
 */
#include "frontend/widgets/UnicodeFont.h"

#include <new>

#include "text/BitmapFont.h"
#include "frontend/TextUtil.h"

namespace kdcs {

// Null means the node itself could not be allocated; if only its line array fails, the node is
// still returned, with capacity 0.
ZQUnicodeFont* ZQUnicodeFont::Create(BitmapFont* font, int32_t capacity) {
    auto* scene = new (std::nothrow) ZQUnicodeFont;
    if (!scene) return nullptr;
    scene->SetFont(font, capacity);
    scene->SetEnabled(true);
    return scene;
}

// Replacing the array discards lines still queued. A negative capacity counts as 0.
void ZQUnicodeFont::SetFont(BitmapFont* font, int32_t capacity) {
    font_ = font;
    capacity_ = capacity > 0 ? capacity : 0;
    count_ = 0;
    lines_.reset(capacity_ > 0 ? new (std::nothrow) ZQUnicodeLine[static_cast<size_t>(capacity_)] : nullptr);
    if (!lines_) capacity_ = 0;
}

void ZQUnicodeFont::Queue(const char16_t* text, float x, float y, float r, float g, float b, float a, float sx,
                          float sy, int32_t alignment) {
    // Also guards the null array, because SetFont leaves capacity_ at 0 whenever lines_ is null.
    if (count_ >= capacity_) return;
    ZQUnicodeLine& line = lines_[static_cast<size_t>(count_++)];
    U16Copy(line.text, ZQUnicodeLine::kUnits, text);
    line.x = x, line.y = y;
    line.red = r, line.green = g, line.blue = b, line.alpha = a;
    line.scaleX = sx, line.scaleY = sy;
    line.alignment = alignment;
}

void ZQUnicodeFont::DrawText(const char16_t* text, float x, float y, float r, float g, float b, float a, float sx,
                             float sy) {
    Queue(text, x, y, r, g, b, a, sx, sy, 0);
}
void ZQUnicodeFont::DrawTextRight(const char16_t* text, float x, float y, float r, float g, float b, float a,
                                  float sx, float sy) {
    Queue(text, x, y, r, g, b, a, sx, sy, BitmapFont::kAlignRight);
}
void ZQUnicodeFont::DrawTextCentered(const char16_t* text, float x, float y, float r, float g, float b, float a,
                                     float sx, float sy) {
    Queue(text, x, y, r, g, b, a, sx, sy, BitmapFont::kAlignCenter);
}

void ZQUnicodeFont::Clear() {
    for (int32_t i = 0; i < count_; ++i) lines_[static_cast<size_t>(i)] = ZQUnicodeLine{};
    count_ = 0;
}

float ZQUnicodeFont::GetTextWidth(const char16_t* text) const { return font_ ? font_->MeasureWidth(text) : 0.0f; }
float ZQUnicodeFont::GetFontHeight() const { return font_ ? font_->LineHeight() : 0.0f; }

// Adding 0.5 before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, so opaque (1, 0.5,
// 0) packs to 0xFFFF8000.
uint32_t ZQUnicodeFont::PackColor(float r, float g, float b, float a) {
    auto byte = [](float v) -> uint32_t {
        if (v >= 1.0f) return 255;
        if (v <= 0.0f) return 0;
        return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f + 0.5f));
    };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

void ZQUnicodeFont::Draw(CNextGraphic* graphic) {
    // Leaves before Clear, so without a font queued lines stay and keep using up capacity.
    if (!font_) return;
    const float spacing = font_->GetLineSpacing();
    font_->SetLineSpacing(lineSpacing_);
    font_->BeginDraw(graphic);
    for (int32_t i = 0; i < count_; ++i) {
        const ZQUnicodeLine& line = lines_[static_cast<size_t>(i)];
        font_->SetScale(line.scaleX, line.scaleY);
        font_->SetDepth(0.0f);
        font_->Draw(graphic, line.x, line.y, PackColor(line.red, line.green, line.blue, line.alpha), line.text,
                    static_cast<uint32_t>(line.alignment));
        font_->SetScale(1.0f, 1.0f);
    }
    font_->EndDraw(graphic);
    // Puts back the spacing saved above, so other users of the same font object keep theirs.
    font_->SetLineSpacing(spacing);
    if (clearAfterDraw_) Clear();
}

}  // namespace kdcs
