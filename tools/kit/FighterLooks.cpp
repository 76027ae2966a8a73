#include "tools/kit/FighterLooks.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

using H = Hair;
using G = Gear;
using P = Prop;

// Character numbers as the roster's: yusya, hime, souryo, wizard, assassin,
// gunner, dancer, captain, ninja, dwarf, dnight, necro, odile, hero, the
// boss (DNight's build: it plays his motions) and the dog.
constexpr Look kLookTable[kLooks] = {
    // h     girth head  skin      hair      top       bottom    trim
    {1.00f, 1.00f, 1.00f, 0xF0C8A0, 0x8A5A2A, 0x3060D0, 0x404860, 0xE0C040, H::Spiky, G::Bandana, P::Sword, P::None,
     false, false, false, false},  // yusya: blue tunic, short sword
    {0.92f, 0.85f, 0.95f, 0xF8D8C0, 0xF0D070, 0xF080B0, 0xFFFFFF, 0xFFD700, H::Long, G::Tiara, P::Staff, P::None, false,
     false, true, false},  // hime: pink dress, tiara, sceptre
    {1.04f, 1.15f, 1.00f, 0xE8B890, 0x202020, 0xF0F0E0, 0xC04020, 0xD0A030, H::Bald, G::None, P::Staff, P::None, true,
     false, false, false},  // souryo: white robe, red sash, long staff
    {0.96f, 0.90f, 1.00f, 0xE8C8A8, 0xC0C0C0, 0x5030A0, 0x302060, 0xE0E060, H::Long, G::PointHat, P::Staff, P::Book,
     true, false, false, true},  // wizard: purple robe, pointed hat, staff and book
    {1.02f, 0.82f, 0.92f, 0xD8B090, 0x181818, 0x282830, 0x383040, 0xA02020, H::Short, G::Hood, P::Dagger, P::Dagger,
     false, false, false, false},  // assassin: dark hood, two daggers
    {0.98f, 0.95f, 1.00f, 0xE0B088, 0xB04020, 0x806040, 0x504030, 0xC0C0C0, H::Ponytail, G::PirateHat, P::Gun, P::Gun,
     false, false, false, false},  // gunner: brown coat, wide hat, two guns
    {0.94f, 0.78f, 0.95f, 0xC89070, 0x401010, 0xE03030, 0xF0A020, 0xFFE080, H::Ponytail, G::None, P::Whip, P::None,
     false, false, true, false},  // dancer: red and gold, skirt, whip
    {1.10f, 1.10f, 1.00f, 0xE0B890, 0x303030, 0x802020, 0xF0F0F0, 0xE0B020, H::Short, G::PirateHat, P::Sword, P::None,
     true, false, false, true},  // captain: red coat, cloak, cutlass
    {0.95f, 0.85f, 0.95f, 0xD8B090, 0x101010, 0x20203A, 0x20203A, 0xC02030, H::Short, G::Mask, P::Dagger, P::None, false,
     false, false, false},  // ninja: navy, face mask, kunai
    {0.78f, 1.45f, 1.15f, 0xE8A888, 0xC06020, 0x607030, 0x604020, 0xB0B0B0, H::Bald, G::Helmet, P::Axe, P::Shield,
     false, true, false, true},  // dwarf: short and wide, beard, axe and shield
    {1.18f, 1.30f, 1.00f, 0xC0C0C8, 0x202020, 0x383840, 0x282830, 0x902020, H::Bald, G::HornHelmet, P::GreatSword,
     P::None, true, true, false, false},  // dnight: black armour, horned helm, great sword
    {1.06f, 0.80f, 0.95f, 0xB8C0B0, 0xE0E0E0, 0x203020, 0x101810, 0x60E060, H::Long, G::Hood, P::Scythe, P::None, true,
     false, false, false},  // necro: green-black cloak, scythe
    {0.97f, 0.80f, 0.95f, 0xF8E0D0, 0xF0F0F8, 0xF8F8FF, 0x8090C0, 0x4060E0, H::Bun, G::Crown, P::None, P::None, false,
     false, true, false},  // odile: white swan dress, crown
    {1.08f, 1.10f, 1.00f, 0xF0C8A0, 0xE0C040, 0xC0C8D8, 0x3050A0, 0xE0C040, H::Spiky, G::None, P::Sword, P::Shield, true,
     true, false, false},  // hero: silver armour, blue cape, sword and shield
    {1.18f, 1.30f, 1.20f, 0x90A088, 0x102010, 0x204020, 0x102010, 0xE0C020, H::Bald, G::Crown, P::Axe, P::Shield, true,
     true, false, false, true},  // boss: crowned armour in green, wings, axe and shield
    {0.80f, 1.10f, 1.10f, 0xA07040, 0x603010, 0x806040, 0x604020, 0xD02020, H::Short, G::Ears, P::None, P::None, false,
     false, false, false},  // dog
};

struct Hsv {
    float h, s, v;
};

Hsv ToHsv(uint32_t rgb) {
    const float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                b = static_cast<float>(rgb & 0xFF) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    float h = 0.0f;
    if (d > 0.0f) {
        if (mx == r) h = std::fmod((g - b) / d + 6.0f, 6.0f);
        else if (mx == g) h = (b - r) / d + 2.0f;
        else h = (r - g) / d + 4.0f;
    }
    return {h * 60.0f, mx > 0.0f ? d / mx : 0.0f, mx};
}

uint32_t FromHsv(Hsv c) {
    const float h = std::fmod(c.h + 360.0f, 360.0f) / 60.0f, v = std::clamp(c.v, 0.0f, 1.0f), s = std::clamp(c.s, 0.0f, 1.0f);
    const float chroma = v * s, x = chroma * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f)), m = v - chroma;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0: r = chroma, g = x; break;
        case 1: r = x, g = chroma; break;
        case 2: g = chroma, b = x; break;
        case 3: g = x, b = chroma; break;
        case 4: r = x, b = chroma; break;
        default: r = chroma, b = x; break;
    }
    const auto byte = [m](float f) { return static_cast<uint32_t>(std::lround((f + m) * 255.0f)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A variant's tint: hue turned, and dark or pale cloth made strongly
// coloured so the turn shows.
uint32_t Tint(uint32_t rgb, float turn, float value) {
    Hsv c = ToHsv(rgb);
    if (c.s < 0.35f) {  // greys, whites and blacks take the tint's own colour
        c.s = 0.6f;
        c.h = turn + 20.0f;
    } else {
        c.h += turn;
    }
    if (c.v < 0.35f) c.v = 0.5f;
    c.v *= value;
    return FromHsv(c);
}

}  // namespace

const Look& LookOf(int chara) { return kLookTable[chara >= 0 && chara < kLooks ? chara : 0]; }

Look VariantLook(const Look& base, int variant) {
    if (variant <= 0) return base;
    static constexpr float kTurn[7] = {0.0f, 180.0f, 90.0f, 270.0f, 45.0f, 135.0f, 315.0f};
    static constexpr float kValue[7] = {1.0f, 0.9f, 1.0f, 0.85f, 1.0f, 0.8f, 1.0f};
    const float turn = kTurn[variant % 7], value = kValue[variant % 7];
    Look v = base;
    v.top = Tint(base.top, turn, value);
    v.bottom = Tint(base.bottom, turn + 30.0f, value * 0.8f);
    v.trim = Tint(base.trim, turn, 1.0f);
    return v;
}

}  // namespace kit
