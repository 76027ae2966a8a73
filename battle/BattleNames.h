// The two player names of an online battle, each over a plate: host on the
// left, client on the right. The names are drawn in the message font; the
// plates are two screen rectangles behind them.
#pragma once

#include <cstdint>

#include "engine/NextPrimitive.h"
#include "engine/NextScene.h"

class BitmapFont;

class BattleNameText final : public CNextScene {
public:
    static constexpr int kNameUnits = 51;  // 50 characters and the terminator
    static constexpr int kLines = 2;

    // Null font: the message font.
    explicit BattleNameText(BitmapFont* font = nullptr);

    // Plain text (UTF-8; a bad byte becomes '?'), cut to 50 characters.
    void SetName(int slot, const char* plain);
    const char16_t* Name(int slot) const;

    // The lines are queued each frame and kept until the next clear.
    void ClearLines() { count_ = 0; }
    void DrawCentered(int slot, float x, float y, float scale, uint32_t color);
    int LineCount() const { return count_; }
    float LineX(int i) const { return i >= 0 && i < count_ ? lines_[i].x : 0.0f; }
    int LineSlot(int i) const { return i >= 0 && i < count_ ? lines_[i].slot : -1; }
    float FontHeight() const;

    void Draw(CNextGraphic* graphic) override;

private:
    struct Line {
        int slot = 0;
        float x = 0, y = 0, scale = 1;
        uint32_t color = 0;
    };
    BitmapFont* Font() const;

    BitmapFont* font_;
    char16_t names_[kLines][kNameUnits] = {};
    Line lines_[kLines];
    int count_ = 0;
};

// A plate 310 wide and 0.6 of the font height high, its top at y, centred
// on x, in the four corner colours of the name plates.
void SetNamePlate(CNextSquare* plate, float x, float y, float fontHeight);
