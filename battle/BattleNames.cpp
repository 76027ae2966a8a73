#include "battle/BattleNames.h"

#include "app/BitmapFont.h"
#include "app/MessageData.h"

namespace {

constexpr float kPlateWidth = 310.0f;
constexpr float kPlateHeightScale = 0.6f;
// Top left, top right, bottom left, bottom right.
constexpr uint32_t kPlateColours[4] = {0x60B0B0FFu, 0x509090A0u, 0x60505060u, 0x309090A0u};

// One code point from UTF-8, or '?' for a bad or unfinished sequence and a
// code past the 16-bit plane. Advances s.
char16_t NextCode(const unsigned char*& s) {
    const unsigned char lead = *s++;
    if (lead < 0x80) return lead;
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0) return u'?';
    uint32_t code = lead & (0x3Fu >> more);
    for (; more > 0; --more) {
        if ((*s & 0xC0) != 0x80) return u'?';
        code = code << 6 | (*s++ & 0x3Fu);
    }
    return code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF) ? u'?' : static_cast<char16_t>(code);
}

}  // namespace

BattleNameText::BattleNameText(BitmapFont* font) : CNextScene(0), font_(font) {}

BitmapFont* BattleNameText::Font() const { return font_ ? font_ : &kdcs::GetMessageFont(); }

void BattleNameText::SetName(int slot, const char* plain) {
    if (slot < 0 || slot >= kLines) return;
    char16_t* out = names_[slot];
    int n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(plain ? plain : "");
    while (*s && n < kNameUnits - 1) out[n++] = NextCode(s);
    out[n] = 0;
}

const char16_t* BattleNameText::Name(int slot) const { return slot >= 0 && slot < kLines ? names_[slot] : u""; }

void BattleNameText::DrawCentered(int slot, float x, float y, float scale, uint32_t color) {
    if (slot < 0 || slot >= kLines || count_ >= kLines) return;
    lines_[count_++] = Line{slot, x, y, scale, color};
}

float BattleNameText::FontHeight() const { return Font()->LineHeight(); }

void BattleNameText::Draw(CNextGraphic* graphic) {
    BitmapFont* font = Font();
    if (count_ == 0 || !font->IsLoaded()) return;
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
    plate->SetRect(x - kPlateWidth / 2, y, x + kPlateWidth / 2, y + height);
    for (int i = 0; i < 4; ++i) plate->SetColor(kPlateColours[i], i);
}
