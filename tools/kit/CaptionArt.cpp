/*
 * Turns a class index into a row of a constant table and builds the caption entry from that row.
 * Look does the range check for the lookups and for AddCaptionEntry alike, so an index outside the
 * table ends in -1, an empty text or an untouched set. The plate itself is drawn by a callback
 * stored with the entry's part source.
 */
#include "tools/kit/CaptionArt.h"

#include <iterator>
#include <string>

#include "tools/kit/TypeFace.h"

namespace kit {

namespace {

struct CaptionLook {
    int32_t number;
    const char* text;
    uint32_t plate, rim, ink;
};

constexpr uint32_t kW = 384, kH = 56;

// By class: the caption key, the super's name, the plate, rim and letters.
constexpr CaptionLook kLooks[] = {
    {6, "BRAVE HEART", 0xE0182040u, 0xFFFFE070u, 0xFFFFE070u},
    {21, "ROYAL GRACE", 0xE0501030u, 0xFFFFD040u, 0xFFFFC0E0u},
    {19, "HOLY LIGHT", 0xE0203040u, 0xFFFFE8A0u, 0xFFFFFFFFu},
    {31, "STAR SPELL", 0xE0281040u, 0xFFFFE060u, 0xFFFFF0C0u},
    {13, "ROSE STORM", 0xE0300008u, 0xFFE02040u, 0xFFFF8090u},
    {1, "FULL BARRAGE", 0xE0302010u, 0xFFFF9020u, 0xFFFFC060u},
    {5, "TIDAL DANCE", 0xE0003040u, 0xFF40E0F0u, 0xFFB0F8FFu},
    {13, "BROADSIDE", 0xE0081840u, 0xFFE0B040u, 0xFFF0F0F0u},
    {21, "SHADOW RUSH", 0xE0180828u, 0xFFA060E0u, 0xFFE0C8FFu},
    {4, "EARTH BREAKER", 0xE0301808u, 0xFFC08040u, 0xFFFFD8A0u},
    {17, "DARK FLAME", 0xE0100000u, 0xFFFF3010u, 0xFFFF9060u},
    {12, "DEAD MARCH", 0xE0081808u, 0xFF60D060u, 0xFFC0FFC0u},
    {16, "SKULL WALTZ", 0xE0200830u, 0xFFD070FFu, 0xFFF0E0FFu},
    {3, "HERO'S BLADE", 0xE0081030u, 0xFF5090FFu, 0xFFD8E8FFu},
};

// The index is the row's position in kLooks, so rows must stay in class order; two classes may
// share a number, as 4 and 7 share 13.
const CaptionLook* Look(int32_t chara) {
    return chara >= 0 && chara < int32_t(std::size(kLooks)) ? &kLooks[chara] : nullptr;
}

Picture CaptionPlate(const CaptionLook& l) {
    Picture p(kW, kH, l.plate);
    p.FillRect(0, 0, int(kW), 3, l.rim);
    p.FillRect(0, int(kH) - 3, int(kW), 3, l.rim);
    const TypeFace face(FontStyle::Bold, 34);
    // Without an open face the plate still comes back, with its rims but no letters.
    if (face.IsOpen()) p.DrawTextCentered(face, l.text, int(kW) / 2, int(kH) / 2, l.ink);
    return p;
}

}  // namespace

int32_t CaptionNumber(int32_t chara) {
    const CaptionLook* l = Look(chara);
    return l ? l->number : -1;
}

const char* CaptionText(int32_t chara) {
    const CaptionLook* l = Look(chara);
    return l ? l->text : "";
}

void AddCaptionEntry(EffectSetBuilder& b, int32_t chara) {
    const CaptionLook* l = Look(chara);
    if (!l) return;
    while (b.Count() <= l->number) b.AddPlain2D("", 20, 24.0f, 24.0f);
    const std::string key = std::to_string(l->number);
    EffectEntry& e = b.Entry(l->number);
    // The entry may already hold something, so its old models and sprites go first and the
    // caption's sprite is left as the only one.
    e.kind = 0;
    e.part = -1;
    e.models.clear();
    e.sprites.clear();
    EffectSpriteDef& d = b.AddSprite(l->number, key.c_str());
    d.length = 90;
    d.steps.push_back(EffectSetBuilder::Step(90, float(kW), float(kH)));
    // The callback holds its own copy of the row, so drawing needs no local of this call.
    const CaptionLook look = *l;
    b.Source(l->number) = EffectPartSource{};
    b.Source(l->number).texture = [look](int32_t) { return CaptionPlate(look).ToDds(); };
}

}  // namespace kit
