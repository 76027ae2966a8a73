// A draw node of a UTF-16 text revealed over time with the bitmap font. The
// front end's guide labels only show their text at once; the story text
// windows reveal it by characters.
#pragma once

#include <cstdint>

#include "engine/NextScene.h"

class BitmapFont;

namespace kdcs {
namespace event {

class EventMessageFontScene : public CNextScene {
public:
    static constexpr int32_t kUnits = 1024;

    EventMessageFontScene() : CNextScene(0) { Reset(); }
    ~EventMessageFontScene() override { Release(); }

    void Reset();
    // At most 1024 units; nothing revealed yet.
    void SetText(const char16_t* text);
    void ClearText() { SetText(u""); }
    void Release() {}

    void SetFont(BitmapFont* font) { font_ = font; }
    BitmapFont* Font() const { return font_; }
    void SetPosition(float x, float y) { x_ = x, y_ = y; }
    float X() const { return x_; }
    float Y() const { return y_; }
    void SetColor(uint32_t argb) { color_ = argb; }
    // Characters shown, kept within the text.
    void SetRevealed(int32_t count);
    void RevealAll() { SetRevealed(length_); }
    int32_t Revealed() const { return revealed_; }
    int32_t Length() const { return length_; }
    const char16_t* Text() const { return text_; }
    // Width of the whole text at scale 1; 0 without a font.
    float Width() const;

    void Draw(CNextGraphic* graphic) override;

private:
    BitmapFont* font_ = nullptr;
    char16_t text_[kUnits + 1] = {};
    int32_t length_ = 0;
    int32_t revealed_ = 0;
    float x_ = 0, y_ = 0;
    uint32_t color_ = 0xFFFFFFFFu;
};

}  // namespace event
}  // namespace kdcs
