// Key caps for the button icons: each 64 x 64 cell of the icon texture shows
// the name of the key (or pad button) that one device presses for that input
// bit, drawn here in block letters, so a prompt reads "J Yes" and not a
// number. One texture per menu device, made the first time it is asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NextScene.h"
#include "engine/NextSprite.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/WidgetKit.h"

class INextTex;

namespace kdcs {
namespace scn {

// The icon texture's shape: 8 cells across, 3 down (input bits 0 to 23).
constexpr int32_t kKeyCapCell = 64, kKeyCapColumns = 8, kKeyCapRows = 3;
constexpr int32_t kKeyCapCells = kKeyCapColumns * kKeyCapRows;

// A label split into the lines one cap shows and the block size they are
// drawn at (3 for one or two letters, 2 for up to five a line, else 1).
struct KeyCapText {
    std::vector<std::string> lines;
    int32_t scale = 0;  // 0: nothing to draw
};
KeyCapText LayOutKeyCap(std::string_view label);

// The texture's pixels, A8R8G8B8 rows top first: cell n shows labels[n].
std::vector<uint32_t> KeyCapPixels(const std::vector<std::string>& labels);

// The labels of every input bit for a menu device (0 to 3): what its player
// presses, from the configuration.
std::vector<std::string> KeyCapLabels(int32_t device);
std::string KeyCapLabel(int32_t device, int32_t bit);

// The cap texture of the device; null without a graphics context.
INextTex* GetKeyCapTexture(int32_t device);

// Wide caps, for labels longer than two letters ("ENTER", "NUM 7", "PAD 1"):
// a 128 x 64 cell per input bit, 4 across and 6 down, whose cap is as wide
// as its letters need (at least 64), so that they keep the size and spacing
// a square cap gives one or two letters.
constexpr int32_t kWideCapCell = 128, kWideCapColumns = 4, kWideCapRows = 6;
// A label's cap width: 64 (a square cap) for two letters or fewer.
int32_t KeyCapWidth(std::string_view label);
KeyCapText LayOutWideKeyCap(std::string_view label);
std::vector<uint32_t> WideKeyCapPixels(const std::vector<std::string>& labels);
INextTex* GetWideKeyCapTexture(int32_t device);
// Releases every cap texture (the device is going away).
void FreeKeyCapTextures();

// A few key caps for a screen's own prompt: sprites of the window batch
// between their own batch marks, linked into a draw list at one priority.
// Each cap shows what a device presses for an input bit, as wide as its
// name needs; the owner places them and shows or hides them.
class KeyCapSprites {
public:
    static constexpr int32_t kCaps = 8;
    KeyCapSprites() = default;
    ~KeyCapSprites() { Detach(); }
    KeyCapSprites(const KeyCapSprites&) = delete;
    KeyCapSprites& operator=(const KeyCapSprites&) = delete;

    void Insert(CNextScene* list, uint32_t priority);
    void Detach();
    // Cap n shows the key of input bit on the device (-1: the menus'
    // device); answers its width in pixels at scale 1, 0 without a texture.
    int32_t Set(int32_t n, int32_t bit, int32_t device = -1);
    // Cap n shows nothing until set again.
    void Clear(int32_t n);
    // The cap's centre and size (the cap is 64 high at scale 1).
    void Place(int32_t n, float x, float y, float scale = 1.0f);
    void Show(int32_t n, bool shown);
    void ShowAll(bool shown);
    void SetAlpha(float alpha);
    int32_t Width(int32_t n) const { return n >= 0 && n < kCaps ? widths_[n] : 0; }
    int32_t Bit(int32_t n) const { return n >= 0 && n < kCaps ? bits_[n] : -1; }
    const CNextSprite& Cap(int32_t n) const { return caps_[n & (kCaps - 1)]; }

private:
    SpriteBatchMark begin_{false}, end_{true};
    CNextSprite caps_[kCaps];
    int32_t widths_[kCaps] = {};
    int32_t bits_[kCaps] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// A row of guides, each a key cap and the word (a UTF-16 message, in the
// message font) that says what the key does, centred on a point, as the
// help bar's guides read: "[J] Confirm  [BKSP] Back".
class KeyCapGuideRow {
public:
    static constexpr int32_t kGuides = KeyCapSprites::kCaps;
    KeyCapGuideRow() = default;
    ~KeyCapGuideRow() { Detach(); }
    KeyCapGuideRow(const KeyCapGuideRow&) = delete;
    KeyCapGuideRow& operator=(const KeyCapGuideRow&) = delete;

    // The caps and then the words, at one priority of the list.
    void Insert(CNextScene* list, uint32_t priority);
    void Detach();
    // Guide n: the key of input bit on the device (-1: the menus' device)
    // and the message after it (none for a negative number); a negative
    // bit makes a guide of words alone. The row has as many guides as the
    // highest n set, plus one.
    void Set(int32_t n, int32_t bit, int32_t message, int32_t device = -1);
    void Clear();
    // Lays the row out centred on x, its caps' middles on y, the caps and
    // the words each at their scale; answers its width.
    float Place(float x, float y, float capScale = 1.0f, float wordScale = 1.0f);
    void Show(bool shown);
    bool IsShown() const { return shown_; }
    void SetAlpha(float alpha);
    int32_t Count() const { return count_; }
    float Width() const { return width_; }
    const KeyCapSprites& Caps() const { return caps_; }
    const UnicodeDisp& Word(int32_t n) const { return words_[n & (kGuides - 1)]; }

    // Between a cap and its word, between one guide and the next, and
    // after a cap without a word (whose key shares the next one's word:
    // "[W] [S] Choose").
    static constexpr float kWordGap = 8.0f, kGuideGap = 28.0f, kCapStep = 4.0f;

private:
    KeyCapSprites caps_;
    UnicodeDisp words_[kGuides];
    int32_t messages_[kGuides] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t count_ = 0;
    float width_ = 0.0f;
    bool shown_ = false;
};

// Gives the cockpit its start prompts' key caps.
void InstallCockpitKeyCaps();

}  // namespace scn
}  // namespace kdcs
