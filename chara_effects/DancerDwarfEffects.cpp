// The dancer's two stencil-masked models and the dwarf's hip bomb.
#include "chara_effects/CharaProjectiles.h"

void DancerAppearNinjaEffect::OnStart() {
    if (EffectModel* m = GetModel()) m->stencilMode = 1;
}

void DancerReactGreenTeaEffect::OnStart() {
    EffectModel* m = GetModel();
    if (!m) return;
    if (side == 0) m->maskMode = 1;
    else if (side == 1) m->maskMode = 2;
}

// Flicks one jump distance ahead on odd frames and back on even ones.
void DwarfFlyHipBombEffect::OnStandAction() {
    const int32_t e = GetElapsed();
    if (e == 0) {
        for (int i = 0; i < 3; ++i) start[i] = position[i];
    } else if (e % 2 == 1) {
        velocity[0] = facing != 0 ? jumpDistance : -jumpDistance;
    } else {
        SetPosition(start[0], start[1], start[2]);
        SetVelocity(0.0f, 0.0f, 0.0f);
    }
}
