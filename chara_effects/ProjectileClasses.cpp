// The creators of the projectile classes, bound by class name.
#include <new>
#include <string_view>

#include "chara_effects/CharaProjectiles.h"
#include "effects/EffectFactory.h"

namespace {

// Gives every 2D class a plain creator function of one common type, so the table can hold its
// address. The result is null when memory runs out.
template <class T>
EffectTask* New2D(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) T(m, s, p);
}

// The 3D counterpart; it returns the 3D base type, so the two kinds of creator cannot be mixed up
// in the table.
template <class T>
Effect3DTask* New3D(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) T(m, s, p);
}

// Each row in the table fills exactly one of the two creators; the null one tells
// BindProjectileClasses which kind of binding to skip.
struct Binding {
    const char* name;
    Effect2DCreateFn create2D;
    Effect3DCreateFn create3D;
};

// A class is found only through its row here, and the name must equal the class name in the effect
// data letter for letter. The 2D or 3D column must suit the base class of the type, or the
// template will not compile.
const Binding kBindings[] = {
    {"NinjaSyuriken", &New2D<NinjaSyuriken>, nullptr},
    {"NinjaHukiya", &New2D<NinjaHukiya>, nullptr},
    {"NinjaFireBreath", &New2D<NinjaFireBreath>, nullptr},
    {"NinjaKamaitachi", &New2D<NinjaKamaitachi>, nullptr},
    {"NinjaMakibishi", nullptr, &New3D<NinjaMakibishi>},
    {"NinjaKemuriDama", nullptr, &New3D<NinjaKemuriDama>},
    {"NinjaKunaiShoot", nullptr, &New3D<NinjaKunaiShoot>},
    {"NinjaFlyEffect", nullptr, &New3D<NinjaFlyEffect>},
    {"YusyaAISlugger", nullptr, &New3D<YusyaAISlugger>},
    {"YusyaSp1FlyEffect2D", &New2D<YusyaSp1FlyEffect2D>, nullptr},
    {"YusyaSp1FlyEffect3D", nullptr, &New3D<YusyaSp1FlyEffect3D>},
    {"HeroFlyEffect", nullptr, &New3D<HeroFlyEffect>},
    {"HeroHSPChargeSmokeEffect", nullptr, &New3D<HeroHSPChargeSmokeEffect>},
    {"HeroStdSwordHeatEffect", nullptr, &New3D<HeroStdSwordHeatEffect>},
    {"HeroThrowCartridgeEffect", nullptr, &New3D<HeroThrowCartridgeEffect>},
    {"GunnerFlyEffect", nullptr, &New3D<GunnerFlyEffect>},
    {"GunnerSpecialFlyEffect", nullptr, &New3D<GunnerSpecialFlyEffect>},
    {"GunnerSpecialFlyHitEffect", nullptr, &New3D<GunnerSpecialFlyHitEffect>},
    {"GunnerGunFireEffect", nullptr, &New3D<GunnerGunFireEffect>},
    {"GunnerSpectrumFly3D", nullptr, &New3D<GunnerSpectrumFly3D>},
    {"DancerAppearNinjaEffect", nullptr, &New3D<DancerAppearNinjaEffect>},
    {"DancerReactGreenTeaEffect", nullptr, &New3D<DancerReactGreenTeaEffect>},
    {"DwarfFlyHipBombEffect", nullptr, &New3D<DwarfFlyHipBombEffect>},
    {"OdileFlySkullEffect", nullptr, &New3D<OdileFlySkullEffect>},
    {"NecroSummon1Effect", nullptr, &New3D<NecroSummon1Effect>},
    {"NecroSummon2Effect", nullptr, &New3D<NecroSummon2Effect>},
    {"NecroSummon3Effect", nullptr, &New3D<NecroSummon3Effect>},
    {"NecroSummon4Effect", nullptr, &New3D<NecroSummon4Effect>},
    {"NecroSummonMassEffect", nullptr, &New3D<NecroSummonMassEffect>},
    {"NecroSuperSummonEffect", nullptr, &New3D<NecroSuperSummonEffect>},
};

}  // namespace

// Goes through every row of the chain and looks its class name up in the table. A row with an
// unknown class is passed over without an error, and several keys may share one class, each
// getting the same creator.
void BindProjectileClasses(EffectKeyChain& chain) {
    for (const EffectKeyRow& r : chain.Rows()) {
        const std::string_view cls = r.className;
        for (const Binding& b : kBindings) {
            // Compares the text, not the pointers, as the left side is a string_view.
            if (cls != b.name) continue;
            if (b.create2D) chain.Bind2D(r.key, b.create2D);
            if (b.create3D) chain.Bind3D(r.key, b.create3D);
        }
    }
}
