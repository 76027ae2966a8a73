// Bitmap text of the HUD and menus: a draw node that collects text lines
// during a frame and draws them character by character as sprites cut from
// one of nine font textures (fonts 0..8, loaded once from three files).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/NextFile.h"
#include "engine/NextScene.h"
#include "engine/NextSprite.h"

class CNextGraphic;
class INextTex;
class INextTexManager;
class INextSpriteManager;

constexpr int kCockpitFontCount = 9;
constexpr int kCockpitLineChars = 128;

struct CockpitGlyph {
    uint8_t cell = 0;
    int32_t leftTrim = 0;
    int32_t rightTrim = 0;
};

// One font's metrics and glyphs, parsed and checked from the font files.
struct CockpitFontFace {
    uint32_t cellWidth = 0;
    uint32_t cellHeight = 0;
    uint32_t cellsPerRow = 0;
    int32_t topTrim = 0;
    INextTex* texture = nullptr;
    // Codes 32..255; -1 for no glyph.
    std::array<int32_t, 224> glyphIndex{};
    std::vector<CockpitGlyph> glyphs;

    // Null for codes below 32 and for codes without a glyph.
    const CockpitGlyph* Find(uint8_t code) const;
};

// The nine fonts of the game.
class CockpitFontSet {
public:
    // Parses "font.dat" and "char.bin" and makes the textures of "tex.bin"
    // through texManager (null: no textures). False when a file does not
    // fit; the set then has no fonts.
    bool Build(const uint8_t* texPack, size_t texSize, const uint8_t* fontDat, size_t fontSize,
               const uint8_t* charPack, size_t charSize, INextTexManager* texManager);
    void Release();
    bool IsLoaded() const { return loaded_; }
    const CockpitFontFace& Face(int font) const;

private:
    std::array<CockpitFontFace, kCockpitFontCount> faces_{};
    bool loaded_ = false;
};

CockpitFontSet& GetCockpitFonts();
// Game start: reads "tex.bin", "font.dat", "char.bin" from
// "data/cockpit/font_loc/", waits for the loader and builds the set.
bool LoadCockpitFonts(INextTexManager* texManager);
void ReleaseCockpitFonts();
// The batch the text sprites draw through (the application's sprite manager).
void SetCockpitSpriteManager(INextSpriteManager* batch);

// Built-in top trims of fonts 0..8.
int32_t CockpitTopTrim(int font);

struct CockpitEffect {
    int32_t x = 0;
    int32_t y = 0;
    float alpha = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

class CockpitFont : public CNextScene {
public:
    struct Line {
        char text[kCockpitLineChars + 1] = {};
        int32_t x = 0, y = 0;
        int32_t font = 0;
        int32_t spacing = 0;
        uint32_t color = 0xFFFFFFFFu;
        int32_t pending = 0;
        float scaleX = 1.0f, scaleY = 1.0f;
        const CockpitEffect* effects = nullptr;  // one per character, caller-owned
        CNextSprite sprites[kCockpitLineChars];
    };

    explicit CockpitFont(int font);
    ~CockpitFont() override;
    // New visible scene with capacity lines (negative: 64); null when memory runs out.
    static CockpitFont* Create(int font, int capacity);

    int SetCapacity(int capacity);
    void SetFont(int font);
    int GetFont() const { return font_; }
    void SetSpacing(int32_t spacing) { spacing_ = spacing; }
    void SetClearAfterDraw(bool on) { clearAfterDraw_ = on ? 1 : 0; }
    void SetScale(float sx, float sy) { scaleX_ = sx, scaleY_ = sy; }
    void SetProportional(bool on) { proportional_ = on ? 1 : 0; }
    void ClearText() { queued_ = 0; }

    void DrawText(const char* text, int32_t x, int32_t y, uint32_t color, const CockpitEffect* effects = nullptr);
    void DrawTextScaled(const char* text, int32_t x, int32_t y, uint32_t color, float sx, float sy,
                        const CockpitEffect* effects = nullptr);
    void DrawTextCentered(const char* text, int32_t x, int32_t y, uint32_t color,
                          const CockpitEffect* effects = nullptr);
    void DrawTextCenteredScaled(const char* text, int32_t x, int32_t y, uint32_t color, float sx, float sy,
                                const CockpitEffect* effects = nullptr);
    void DrawTextRight(const char* text, int32_t x, int32_t y, uint32_t color, const CockpitEffect* effects = nullptr);
    void DrawTextRightScaled(const char* text, int32_t x, int32_t y, uint32_t color, float sx, float sy,
                             const CockpitEffect* effects = nullptr);

    // The drawn width of a line: the one measure of 8-bit text for placing,
    // centring and fitting it.
    int32_t MeasureText(const char* text, float scale) const;
    int32_t GetLineHeight(int font) const;
    int32_t GetCharWidth() const;

    void Draw(CNextGraphic* graphic) override { Render(graphic); }
    void Render(CNextGraphic* graphic);

    int QueuedCount() const { return queued_; }
    int Capacity() const { return static_cast<int>(lines_.size()); }
    const Line* GetLine(int i) const { return i >= 0 && i < Capacity() ? lines_[i].get() : nullptr; }

private:
    Line* QueueLine(const char* text);
    void Queue(const char* text, int32_t x, int32_t y, uint32_t color, float sx, float sy,
               const CockpitEffect* effects);

    std::vector<std::unique_ptr<Line>> lines_;
    int queued_ = 0;
    int32_t font_ = 0;
    int32_t spacing_ = 0;
    int32_t clearAfterDraw_ = 1;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    int32_t proportional_ = 1;
};

// An 8-bit line's characters: a byte each in Latin-1, a whole sequence each
// in the UTF-8 of the Japanese and Korean tables (a byte outside a
// well-formed sequence is a character of its own). Screens count, pick and
// cut a line by these, never by its bytes.
size_t CockpitCharCount(const char* text);
// Bytes of the first chars characters (the whole of a shorter line).
size_t CockpitCharBytes(const char* text, size_t chars);
// The most bytes of text, at most limit, that end on a character's end.
size_t CockpitCutBytes(const char* text, size_t limit);

// The fixed HUD text lines.
int32_t GetHudTop();
int32_t GetHudBottom();
