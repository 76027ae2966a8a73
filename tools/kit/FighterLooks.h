// The look of every generated fighter: build (height, girth), head, hair or
// headgear, clothing colours and props, per character number (0 to 13, the
// final boss 14, the companion dog 15), and the clothing colours of each of
// the seven colour variants.
#pragma once

#include <cstdint>

namespace kit {

enum class Hair : uint8_t { Short, Long, Ponytail, Spiky, Bald, Bun };
enum class Gear : uint8_t { None, Tiara, PointHat, Hood, Bandana, PirateHat, Helmet, HornHelmet, Mask, Crown, Ears };
enum class Prop : uint8_t { None, Sword, GreatSword, Staff, Gun, Dagger, Whip, Axe, Scythe, Shield, Book };

struct Look {
    float height;  // 1: the common build (hips at 5, head at 11)
    float girth;   // width of the body and limbs
    float head;    // head size
    uint32_t skin, hair, top, bottom, trim;  // RGB
    Hair hairStyle;
    Gear gear;
    Prop front, back;  // in the front hand, the back hand
    bool cloak, armour, skirt, beard;
    bool wings = false;
};

constexpr int kLooks = 16;
const Look& LookOf(int chara);

// The clothing colours of a colour variant (0-6): variant 0 the class's own,
// variant 1 a clearly different set, the others further tints.
Look VariantLook(const Look& base, int variant);

}  // namespace kit
