/*
 * Keeps two names as 16-bit text and draws queued lines of them, centred, in one font. Names stay
 * until they are set again, while lines refer to a name by slot and are read at draw time, so a
 * name changed after queuing is drawn in its new form. The caller clears the queue, queues up to
 * two lines, and then lets the scene draw.
 */
#include "battle/BattleNames.h"

#include "text/BitmapFont.h"
#include "text/MessageData.h"
#include "common/Utf8.h"

namespace {

constexpr float kPlateWidth = 310.0f;
constexpr float kPlateHeightScale = 0.6f;
// Top left, top right, bottom left, bottom right.
constexpr uint32_t kPlateColours[4] = {0x60B0B0FFu, 0x509090A0u, 0x60505060u, 0x309090A0u};

}  // namespace

BattleNameText::BattleNameText(BitmapFont* font) : CNextScene(0), font_(font) {}

// The message font is looked up at each use, not at construction.
BitmapFont* BattleNameText::Font() const { return font_ ? font_ : &kdcs::GetMessageFont(); }

void BattleNameText::SetName(int slot, const char* plain) {
    if (slot < 0 || slot >= kLines) return;
    char16_t* out = names_[slot];
    int n = 0;
    // A malformed byte or a character past the 16-bit plane is one '?'.
    std::string_view s(plain ? plain : "");
    // One unit stays free for the terminator, so 50 of the 51 can be filled.
    while (!s.empty() && n < kNameUnits - 1) {
        const common::Utf8Char c = common::DecodeUtf8Char(s);
        const bool fits = c.length > 0 && c.code <= 0xFFFF;
        out[n++] = fits ? static_cast<char16_t>(c.code) : u'?';
        // A failed decode still consumes one byte, or the loop would never end.
        s.remove_prefix(c.length > 0 ? c.length : 1);
    }
    out[n] = 0;
}

const char16_t* BattleNameText::Name(int slot) const { return slot >= 0 && slot < kLines ? names_[slot] : u""; }

void BattleNameText::DrawCentered(int slot, float x, float y, float scale, uint32_t color) {
    // A third line before the next clear is dropped.
    if (slot < 0 || slot >= kLines || count_ >= kLines) return;
    lines_[count_++] = Line{slot, x, y, scale, color};
}

float BattleNameText::FontHeight() const { return Font()->LineHeight(); }

void BattleNameText::Draw(CNextGraphic* graphic) {
    BitmapFont* font = Font();
    if (count_ == 0 || !font->IsLoaded()) return;
    // The font is shared, so its scale is put back after drawing.
    const float sx = font->GetScaleX(), sy = font->GetScaleY();
    font->BeginDraw(graphic);
    for (int i = 0; i < count_; ++i) {
        const Line& line = lines_[i];
        font->SetScale(line.scale, line.scale);
        font->Draw(graphic, line.x, line.y, line.color, names_[line.slot], BitmapFont::kAlignCenter);
    }
    font->EndDraw(graphic);
    font->SetScale(sx, sy);
}

void SetNamePlate(CNextSquare* plate, float x, float y, float fontHeight) {
    if (!plate) return;
    const float height = kPlateHeightScale * fontHeight;
    // With x 200 and a font height of 40 the plate spans 45 to 355 and is 24 high.
    plate->SetRect(x - kPlateWidth / 2, y, x + kPlateWidth / 2, y + height);
    for (int i = 0; i < 4; ++i) plate->SetColor(kPlateColours[i], i);
}
