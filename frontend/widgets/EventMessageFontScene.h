// A draw node of a UTF-16 text revealed over time with the bitmap font. The
// text keeps its mark-up: a backslash pair shows one backslash, backslash-n
// breaks the line (its letter still takes a reveal step), a backslash before
// any other character shows that character, "<i>" and "</i>" turn italics on
// and off and are never cut in half. The front end's guide labels show their
// text at once; the story text windows reveal it step by step, the newest
// character fading in.
#pragma once

#include <cstdint>

#include "engine/NextScene.h"

class BitmapFont;

namespace kdcs {
namespace event {

class EventMessageFontScene : public CNextScene {
public:
    static constexpr int32_t kUnits = 1024;
    // The story's text colour, RGBA (255, 246, 194, 255).
    static constexpr float kStoryColour[4] = {1.0f, 0.9647059f, 0.7607844f, 1.0f};

    struct Measure {
        int32_t visible = 0;     // characters that take a reveal step
        int32_t pageBreak = -1;  // visible count at the first character of the fourth line
        int32_t lines = 1;
    };

    EventMessageFontScene() : CNextScene(0) { Reset(); }
    ~EventMessageFontScene() override { Release(); }

    void Reset();
    // At most 1024 units (always terminated); measured; nothing revealed yet.
    void SetText(const char16_t* text);
    void ClearText() { SetText(u""); }
    void Release() {}

    static Measure MeasureText(const char16_t* text);
    // The index in text after steps reveal steps.
    static int32_t CutIndex(const char16_t* text, int32_t steps);
    // The string drawn after revealed steps (start 0, whole tags, newest
    // character drawn in place): out holds at least kUnits + 1 units.
    static void RevealedText(const char16_t* text, int32_t revealed, int32_t visible, char16_t* out);

    void SetFont(BitmapFont* font) { font_ = font; }
    BitmapFont* Font() const { return font_; }
    void SetPosition(float x, float y) { x_ = x, y_ = y; }
    float X() const { return x_; }
    float Y() const { return y_; }
    void SetScale(float x, float y) { scaleX_ = x, scaleY_ = y; }
    // RGBA floats (the story's colours) or ARGB.
    void SetColour(float r, float g, float b, float a);
    void SetColor(uint32_t argb);
    uint32_t ColorArgb() const;
    void SetNewestAlpha(float alpha) { newestAlpha_ = alpha; }
    float NewestAlpha() const { return newestAlpha_; }
    void SetStart(int32_t start) { start_ = start; }
    int32_t Start() const { return start_; }
    // Reveal steps shown; negative shows the whole text, 0 nothing.
    void SetRevealed(int32_t steps) { revealed_ = steps; }
    void RevealAll() { revealed_ = -1; }
    int32_t Revealed() const { return revealed_; }
    int32_t VisibleCount() const { return visible_; }
    int32_t PageBreak() const { return pageBreak_; }
    int32_t Length() const { return length_; }
    const char16_t* Text() const { return text_; }
    // Width of the whole text at scale 1; 0 without a font.
    float Width() const;

    // What the draw hands the font: the main part and the newest character
    // (empty when it is drawn with the rest). False when nothing is drawn.
    bool Compose(char16_t* main, char16_t* newest) const;
    void Draw(CNextGraphic* graphic) override;

private:
    BitmapFont* font_ = nullptr;
    float x_ = 0, y_ = 0;
    float scaleX_ = 1, scaleY_ = 1;
    char16_t text_[kUnits + 1] = {};
    int32_t length_ = 0;
    int32_t start_ = 0;
    int32_t pageBreak_ = 0;
    int32_t revealed_ = 0;
    int32_t visible_ = 0;
    // White, as the front end's labels are; the story's windows set their cream.
    float colour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float newestAlpha_ = 1.0f;
};

}  // namespace event
}  // namespace kdcs
