/*
 * Links the scenes of pooled effects into the draw list, takes them out again, and binds the
 * effect classes to key chains by class name. An effect hands its member scenes to InsertScene,
 * which keeps plain pointers to them. RemoveScenes undoes this when the effect dies, while those
 * members still exist.
 */
#include "effects/pooled/PooledEffect.h"

#include <algorithm>
#include <string_view>

#include "effects/EffectFactory.h"
#include "effects/pooled/NailMark.h"
#include "effects/pooled/ShipLightCone.h"
#include "effects/pooled/SparkleDrops.h"
#include "effects/pooled/SpiralFire.h"
#include "effects/pooled/WaterSpread.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextView.h"

namespace pooled {

int32_t CapPool(double particles, int32_t perBurst, const char* who) {
    // At least 1, so the division into whole bursts below cannot be by zero; at most the cap, so
    // one burst always fits.
    perBurst = std::clamp(perBurst, 1, kMaxQuads);
    if (!(particles >= 0.0)) particles = 0.0;
    if (particles <= double(kMaxQuads)) return int32_t(particles);
    NextDebug::Printf("%s: a pool of %.0f particles is cut to %d\n", who, particles, kMaxQuads);
    // Rounded down to whole bursts: with 7 a burst, 16384 / 7 gives 2340 bursts and 16380
    // particles.
    return kMaxQuads / perBurst * perBurst;
}

PooledEffect::~PooledEffect() {
    // The scenes are members of the classes above and unlink themselves as
    // they go; only the view passes are left here.
    sceneCount_ = 0;
    // With the count at zero this skips scenes_, whose pointers lead to members already destroyed
    // by now, and detaches the views alone.
    RemoveScenes();
}

void PooledEffect::OnDying() { RemoveScenes(); }

INextTex* PooledEffect::Texture(int32_t n) { return instance_ ? instance_->GetTexture(n) : nullptr; }

void PooledEffect::InsertScene(CNextScene& scene, bool fixedView) {
    // A scene beyond kMaxScenes is neither recorded nor drawn.
    if (sceneCount_ >= kMaxScenes) return;
    scenes_[sceneCount_++] = &scene;
    CNextScene* head = GetScene();
    if (!head) return;
    const uint32_t p = uint32_t(std::max(0, priority_));
    if (fixedView && !views_[0]) {
        CNextGraphic* g = GetEffectGraphic();
        const CNextView* current = g && g->Views() ? &g->Views()->Current() : nullptr;
        // The fixed view goes in before the scene and the default view after it, all at the same
        // priority, so that the scene draws between them. The null checks on views_ keep it to one
        // pair an effect, even with several fixed-view scenes.
        views_[0] = FixedViewHelper::Create(head, current, p);
    }
    head->InsertByPriority(&scene, p);
    if (fixedView && views_[0] && !views_[1]) views_[1] = FixedViewHelper::CreateDefault(head, p);
}

void PooledEffect::RemoveScenes() {
    for (int32_t i = 0; i < sceneCount_; ++i) {
        scenes_[i]->SetEnabled(false);
        scenes_[i]->Detach();
    }
    // Clearing the count and the view pointers makes a second call harmless, as when the
    // destructor follows OnDying.
    sceneCount_ = 0;
    for (FixedViewHelper*& v : views_) {
        if (v) v->Detach();
        v = nullptr;
    }
}

}  // namespace pooled

namespace {
struct Bound {
    const char* cls;
    Effect2DCreateFn fn;
};
// Names must equal the chain rows' class names exactly; a class missing from this table is not
// bound by BindPooledClasses.
constexpr Bound kBound[] = {
    {"SparkleDropEffect", &SparkleDropEffect::Create},
    {"SparkleDrop2Effect", &SparkleDrop2Effect::Create},
    {"SoftSparkleDropEffect", &SoftSparkleDropEffect::Create},
    {"SpectrumEffect", &SpectrumEffect::Create},
    {"NailMarkEffect", &NailMarkEffect::Create},
    {"ThrowWhipSpectrumEffect", &ThrowWhipSpectrumEffect::Create},
    {"SpiralParticleEffect", &SpiralParticleEffect::Create},
    {"DNTrowSpiralFireEffect", &DNTrowSpiralFireEffect::Create},
    {"SwordRayParticleEffect", &SwordRayParticleEffect::Create},
    {"WaterSpreadEffect", &WaterSpreadEffect::Create},
    {"BGShipLightConeEffect", &BGShipLightConeEffect::Create},
};
}  // namespace

void BindPooledClasses(EffectKeyChain& chain) {
    for (const EffectKeyRow& r : chain.Rows()) {
        const std::string_view cls = r.className ? r.className : "";
        for (const Bound& b : kBound)
            if (cls == b.cls) chain.Bind2D(r.key, b.fn);
    }
}

void RegisterPooledEffects() { BindPooledClasses(CommonKeyChain2D()); }
