/*
 * Matches the class names in effect key rows to the static Create functions of the classes that
 * implement them. Two constant tables, one of 2D creators and one of 3D creators, are searched for
 * each row of a chain, and a match binds the creator under that row's key. Start-up runs this
 * search over both common chains.
 */
#include "effects/common/CommonEffects.h"

#include <string_view>

#include "effects/common/CommonEffectClasses.h"
#include "effects/common/HitSparks.h"
#include "effects/common/ParticleEffect.h"
#include "effects/common/Telop.h"

namespace {

struct Bound2D {
    const char* cls;
    Effect2DCreateFn fn;
};
struct Bound3D {
    const char* cls;
    Effect3DCreateFn fn;
};

constexpr Bound2D k2D[] = {
    {"PointLightEffect", &PointLightEffect::Create}, {"ParticleEffect", &ParticleEffect::Create},
    {"FadeEffect", &FadeEffect::Create},             {"TelopWindowWaku", &TelopWindowWaku::Create},
    {"FloorCrackEffect", &FloorCrackEffect::Create}, {"HitParticleEffect", &HitParticleEffect::Create},
    {"HitSpreadEffect", &HitSpreadEffect::Create},   {"HitCircleEffect", &HitCircleEffect::Create},
    {"TelopEffect", &TelopEffect::Create},
};
constexpr Bound3D k3D[] = {
    {"Yu3DGyunGyun", &Yu3DGyunGyun::Create},
    {"PiyoriHiyokoEffect", &PiyoriHiyokoEffect::Create},
    {"VanishFadeOutEffect", &VanishFadeOutEffect::Create},
};

}  // namespace

void BindCommonClasses(EffectKeyChain& chain) {
    for (const EffectKeyRow& r : chain.Rows()) {
        // A null class name is replaced first, because building a string_view from a null pointer
        // is undefined.
        const std::string_view cls = r.className ? r.className : "";
        for (const Bound2D& b : k2D)
            if (cls == b.cls) chain.Bind2D(r.key, b.fn);
        for (const Bound3D& b : k3D)
            if (cls == b.cls) chain.Bind3D(r.key, b.fn);
    }
}

void RegisterCommonEffects() {
    BindCommonClasses(CommonKeyChain2D());
    BindCommonClasses(CommonKeyChain3D());
}
