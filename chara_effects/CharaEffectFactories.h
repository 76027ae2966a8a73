// The fourteen character effect factories: each a factory of its own
// character index whose key chains are its fixed key tables. The switch
// makes them through the creators that RegisterCharaEffectModules installs.
#pragma once

#include <cstdint>

#include "effects/EffectFactory.h"

class CharaEffectFactory : public EffectFactory {
public:
    explicit CharaEffectFactory(int32_t chara);
    virtual const char* ClassName() const = 0;
};

#define KD_CHARA_FACTORY(Name, index)                                   \
    class Name final : public CharaEffectFactory {                      \
    public:                                                             \
        Name() : CharaEffectFactory(index) {}                           \
        static EffectFactory* Create();                                 \
        const char* ClassName() const override { return #Name; }        \
    };

KD_CHARA_FACTORY(YusyaEffectFactory, 0)
KD_CHARA_FACTORY(HimeEffectFactory, 1)
KD_CHARA_FACTORY(SouryoEffectFactory, 2)
KD_CHARA_FACTORY(WizardEffectFactory, 3)
KD_CHARA_FACTORY(AssassinEffectFactory, 4)
KD_CHARA_FACTORY(GunnerEffectFactory, 5)
KD_CHARA_FACTORY(DancerEffectFactory, 6)
KD_CHARA_FACTORY(CaptainEffectFactory, 7)
KD_CHARA_FACTORY(NinjaEffectFactory, 8)
KD_CHARA_FACTORY(DwarfEffectFactory, 9)
KD_CHARA_FACTORY(DarkKnightEffectFactory, 10)
KD_CHARA_FACTORY(NecromancerEffectFactory, 11)
KD_CHARA_FACTORY(OdileEffectFactory, 12)
KD_CHARA_FACTORY(HeroEffectFactory, 13)

#undef KD_CHARA_FACTORY

// Fills the characters' key chains with their tables and installs the
// fourteen creators (character 14 takes the dark knight's). Once only.
void RegisterCharaEffectModules();
