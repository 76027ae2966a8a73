/*
 * Maps each character's effect keys to effect classes and makes the factories that use this
 * mapping. The static tables are split into single keys and poured into a 2D and a 3D chain per
 * character; the Bind functions then walk a chain's rows and attach a creator where the class name
 * matches. RegisterCharaEffectModules runs the sequence, filling before binding because binding
 * works on rows already present, and last installs one factory creator per character index. A
 * factory takes the chains of its own index, so CharaKeyChain2D and CharaKeyChain3D are where
 * registration and factories meet.
 */
#include "chara_effects/CharaEffectFactories.h"

#include <new>
#include <string_view>

#include "chara_effects/AssassinEffects.h"
#include "chara_effects/CharaModelEffects.h"
#include "chara_effects/HimePoppy.h"
#include "chara_effects/CharaProjectiles.h"
#include "chara_effects/DnightEffects.h"
#include "chara_effects/WizardEffects.h"
#include "effects/EffectScene.h"
#include "effects/FlyEffect.h"
#include "effects/common/CommonEffects.h"
#include "effects/particle/ScreenPictures.h"

namespace {

// One key table: rows of (keys, class[, class of the members after the
// first]) in test order; keys are separated by blanks.
struct KeyRow {
    // Must not be null or begin with a blank: Fill would turn a leading blank into an empty key.
    // Several blanks between keys, or blanks at the end, do no harm.
    const char* keys;
    const char* cls;
    // Stays null when a row gives only two values; Fill passes it to the chain unchanged.
    const char* others = nullptr;
};
// An initializer_list only refers to its elements. The rows stay valid because kTables is
// initialised in place at namespace scope, which keeps the backing arrays alive as long as the
// table; lists assigned later from a braced expression would dangle.
struct KeyTable {
    int32_t chara;
    std::initializer_list<KeyRow> rows2D, rows3D;
};

// Rows reach the chain in the order written, and the keys of a row from left to right. The 2D and
// 3D lists feed separate chains, so a key may stand in both: keys 10 and 12 of character 0 name
// YusyaSp1FlyEffect2D in one and YusyaSp1FlyEffect3D in the other.
const KeyTable kTables[] = {
    {0,
     {{"6", "TelopEffect"}, {"7 26", "CutInEffect"}, {"10 12", "YusyaSp1FlyEffect2D"}},
     {{"5", "YuEmblem"},
      {"1", "VanishFadeOutEffect"},
      {"22", "YusyaBeetleEffect"},
      {"10 12", "YusyaSp1FlyEffect3D"},
      {"11 13", "YusyaAISlugger"},
      {"24", "YusyaAppealItemEffect"},
      {"27", "YusyaHeatupDragonEffect"},
      {"28", "YusyaWinMotherEffect"}}},
    {1,
     {{"1", "CutInEffect"}, {"12", "HimePoppyEffect"}, {"21", "TelopEffect"}},
     {{"6 15", "HimeStandBirdEffect"}, {"16", "HimeHeatupHatoEffect"}}},
    {2,
     {{"19", "TelopEffect"}, {"9", "CutInEffect"}, {"18", "WaterSpreadEffect"}},
     {{"4", "SoSuperFlyEffect"},
      {"0 1 2 3", "SoFly1Effect"},
      {"6", "SouryoWinEffect"},
      {"11", "SouryoAppearYusyaEffect"}}},
    {3,
     {{"21", "CutInEffect"}, {"31", "TelopEffect"}},
     {{"9 10", "WiMineFieldEffect"},
      {"8", "WiTrapFatherEffect", ""},
      {"15", "WiBigBangEffect"},
      {"0 1 2 3 4 5 6 7", "WiStarDust3DEffect", "WiStarDustPart3DEffect"},
      {"27", "WiMeteorEffect", "WiStarDustPart3DEffect"},
      {"13", "WizardHighSlashEffect"},
      {"26", "WizardHighBlowEffect"},
      {"33", "WizardChargeLevelEffect"},
      {"17", "WizardSummonCircleEffect"}}},
    {4,
     {{"1", "NailMarkEffect"},
      {"13", "TelopEffect"},
      {"3", "FeatherSpreadEffect"},
      {"10", "ChargeFeatherSpreadEffect"},
      {"5", "CutInEffect"},
      {"12", "AssassinHSPSwanEffect"}},
     {{"4", "AssassinAppearRoseEffect"},
      {"7 8", "AssassinNailMarkBoneEffect"},
      {"11", "AssassinHSPChargeWingEffect"},
      {"9", "AssassinWinRoseEffect"}}},
    {5,
     {{"1", "TelopEffect"}, {"2 22", "CutInEffect"}},
     {{"5 6 7 8 11 12", "GunnerFlyEffect"},
      {"9 10", "GunnerSpecialFlyEffect"},
      {"13", "GunnerSpecialFlyHitEffect"},
      {"21", "GunnerSpectrumFly3D", ""},
      {"23", "GunnerGunFireEffect"}}},
    {6,
     {{"0", "CutInEffect"}, {"5", "TelopEffect"}, {"4", "WaterSpreadEffect"}},
     {{"2 6", "DancerReactGreenTeaEffect"}, {"7", "DancerAppearNinjaEffect"}}},
    {7, {{"3 4", "CutInEffect"}, {"13", "TelopEffect"}}, {{"11 12 15 16 17 18 19 20", "CaptainStraightShadowEffect"}}},
    {8,
     {{"2", "NinjaSyuriken"},
      {"5 6", "NinjaFireBreath"},
      {"21", "TelopEffect"},
      {"8", "NinjaKamaitachi"},
      {"4", "NinjaHukiya"},
      {"15", "CutInEffect"}},
     {{"0", "NinjaMakibishi"},
      {"3", "NinjaKunaiShoot"},
      {"7", "NinjaFlyEffect"},
      {"1", "NinjaKemuriDama"},
      {"11 19", "NinjaSpeGoldCoinEffect"},
      {"12 13 9", "NinjaSpeGoldRushEffect"},
      {"16", "NinjaWinReceiptEffect"}}},
    {9, {{"1 2", "CutInEffect"}, {"4", "TelopEffect"}}, {{"5", "DwarfFlyHipBombEffect"}}},
    {10,
     {{"1", "SpiralParticleEffect"},
      {"17", "TelopEffect"},
      {"10", "DNTrowSpiralFireEffect"},
      {"2", "SwordRayParticleEffect"},
      {"3", "CutInEffect"},
      {"11", "DnightBackCollectFireEffect"},
      {"27", "DnightBossHSPBGEffect"}},
     {{"18 19 20 21", "DNightHSPSwordEffect"},
      {"28", "DnightBossSwordEffect"},
      {"26", "DnightBossHSPFirePillarEffect"}}},
    {11,
     {{"10", "CutInEffect"}, {"12", "TelopEffect"}},
     {{"0 1", "NecroSummon1Effect"},
      {"2 3", "NecroSummon2Effect"},
      {"4 5", "NecroSummon3Effect"},
      {"6 7", "NecroSummon4Effect"},
      {"8", "NecroSummonMassEffect"},
      {"9", "NecroSuperSummonEffect"}}},
    {12, {{"0", "CutInEffect"}, {"16", "TelopEffect"}, {"7", "HimePoppyEffect"}}, {{"4 15 19 20", "OdileFlySkullEffect"}}},
    {13,
     {{"0", "CutInEffect"}, {"3", "TelopEffect"}},
     {{"5", "HeroThrowCartridgeEffect"},
      {"8", "HeroHSPChargeSmokeEffect"},
      {"11 12 13", "HeroFlyEffect"},
      {"18", "HeroStdSwordHeatEffect"}}},
};

// Replaces the chain's content with one entry per key, not per row: {"7 26", "CutInEffect"}
// becomes two Add calls, "7" and "26", with the same class. Bindings have to be made afterwards,
// as they are looked up from these rows.
void Fill(EffectKeyChain& chain, std::initializer_list<KeyRow> rows) {
    chain.Clear();
    for (const KeyRow& r : rows) {
        const char* p = r.keys;
        while (*p) {
            // Eight characters and a terminator. The zero fill ends the string even when all eight
            // places are used.
            char key[9] = {};
            int n = 0;
            while (*p && *p != ' ') {
                // A longer key is cut, not split: p still moves over the surplus characters, so
                // "1234567890" would be added once, as "12345678".
                if (n < 8) key[n++] = *p;
                ++p;
            }
            while (*p == ' ') ++p;
            // key is a local buffer that dies with this pass, so the chain has to copy its text.
            // The two class names are string literals and stay valid.
            chain.Add(key, r.cls, r.others);
        }
    }
}

// Fits a 2D class with the usual three-argument constructor to the plain function pointer Bind2D
// takes. When memory runs out the result is null instead of an exception.
template <class T>
EffectTask* New2D(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) T(m, s, p);
}

// Turns the result of Create into an Effect3DTask* on return. The wrapper has exactly the
// signature passed to Bind3D, whereas a function pointer with another return type would not
// convert.
Effect3DTask* NewCaptainShadow(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return CaptainStraightShadowEffect::Create(m, s, p);
}

// The classes built so far, by name; every key row naming one takes it.
void BindBuilt(EffectKeyChain& chain) {
    // Creators are attached by class name because the same class can sit under different keys:
    // HimePoppyEffect is key 12 for character 1 and key 7 for character 12.
    BindCommonClasses(chain);
    BindProjectileClasses(chain);
    BindPooledClasses(chain);
    BindDnightClasses(chain);
    BindWizardClasses(chain);
    BindCharaModelClasses(chain);
    BindAssassinClasses(chain);
    BindHimePoppy(chain);
    for (const EffectKeyRow& r : chain.Rows()) {
        // Needs a non-null class name, since a string_view cannot be built from a null pointer;
        // every row of kTables supplies one.
        const std::string_view cls = r.className;
        if (cls == "FeatherSpreadEffect") chain.Bind2D(r.key, &New2D<FeatherSpreadEffect>);
        if (cls == "ChargeFeatherSpreadEffect") chain.Bind2D(r.key, &New2D<ChargeFeatherSpreadEffect>);
        if (cls == "CaptainStraightShadowEffect") chain.Bind3D(r.key, &NewCaptainShadow);
        if (cls == "CutInEffect") chain.Bind2D(r.key, &CutInEffect::Create);
    }
}

// T's default constructor fixes the character index, so no argument is needed. Gives null when the
// allocation fails.
template <class T>
EffectFactory* Make() {
    return new (std::nothrow) T();
}

}  // namespace

// Hands the base the same chains that RegisterCharaEffectModules fills for this index. Before that
// call they do not yet hold the rows of kTables.
CharaEffectFactory::CharaEffectFactory(int32_t chara)
    : EffectFactory(chara, CharaKeyChain2D(chara), CharaKeyChain3D(chara)) {}

// These functions take no arguments so that their addresses fit the kCreators table; the concrete
// type alone selects the character.
EffectFactory* YusyaEffectFactory::Create() { return Make<YusyaEffectFactory>(); }
EffectFactory* HimeEffectFactory::Create() { return Make<HimeEffectFactory>(); }
EffectFactory* SouryoEffectFactory::Create() { return Make<SouryoEffectFactory>(); }
EffectFactory* WizardEffectFactory::Create() { return Make<WizardEffectFactory>(); }
EffectFactory* AssassinEffectFactory::Create() { return Make<AssassinEffectFactory>(); }
EffectFactory* GunnerEffectFactory::Create() { return Make<GunnerEffectFactory>(); }
EffectFactory* DancerEffectFactory::Create() { return Make<DancerEffectFactory>(); }
EffectFactory* CaptainEffectFactory::Create() { return Make<CaptainEffectFactory>(); }
EffectFactory* NinjaEffectFactory::Create() { return Make<NinjaEffectFactory>(); }
EffectFactory* DwarfEffectFactory::Create() { return Make<DwarfEffectFactory>(); }
EffectFactory* DarkKnightEffectFactory::Create() { return Make<DarkKnightEffectFactory>(); }
EffectFactory* NecromancerEffectFactory::Create() { return Make<NecromancerEffectFactory>(); }
EffectFactory* OdileEffectFactory::Create() { return Make<OdileEffectFactory>(); }
EffectFactory* HeroEffectFactory::Create() { return Make<HeroEffectFactory>(); }

void RegisterCharaEffectModules() {
    static bool done = false;
    if (done) return;
    // Raised before the work starts, so even a nested call returns at once. A second run would
    // clear and rebuild every character chain.
    done = true;
    InitNecroSummonActionTable();
    // The wizard's ground hold lives in the common set.
    BindWizardClasses(CommonKeyChain2D());
    // The common chains are bound here but not filled, so their rows must already exist for a
    // class name to be found.
    BindWizardClasses(CommonKeyChain3D());
    BindCharaModelClasses(CommonKeyChain3D());
    BindAssassinClasses(CommonKeyChain3D());
    for (const KeyTable& t : kTables) {
        // Fill clears the chain first, so it has to precede BindBuilt; in the other order the
        // bindings would belong to rows that are then dropped.
        Fill(*CharaKeyChain2D(t.chara), t.rows2D);
        Fill(*CharaKeyChain3D(t.chara), t.rows3D);
        BindBuilt(*CharaKeyChain2D(t.chara));
        BindBuilt(*CharaKeyChain3D(t.chara));
    }
    // The position is the character index. Entry 14 makes a DarkKnightEffectFactory, whose
    // constructor passes 10, so character 14 works with the chains of character 10 and needs no
    // table of its own.
    static const CharaFactoryCreateFn kCreators[15] = {
        &YusyaEffectFactory::Create,      &HimeEffectFactory::Create,       &SouryoEffectFactory::Create,
        &WizardEffectFactory::Create,     &AssassinEffectFactory::Create,   &GunnerEffectFactory::Create,
        &DancerEffectFactory::Create,     &CaptainEffectFactory::Create,    &NinjaEffectFactory::Create,
        &DwarfEffectFactory::Create,      &DarkKnightEffectFactory::Create, &NecromancerEffectFactory::Create,
        &OdileEffectFactory::Create,      &HeroEffectFactory::Create,       &DarkKnightEffectFactory::Create,
    };
    // The bound must match the size of kCreators. If the array grows without a new initialiser,
    // its last entry is a null pointer.
    for (int32_t i = 0; i < 15; ++i) RegisterCharaFactoryCreator(i, kCreators[i]);
}
