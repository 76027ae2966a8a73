// The Hero's shot, charge smoke, sword glow and thrown cartridge.
#include <bit>
#include <cmath>

#include "chara_effects/CharaProjectiles.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextMath.h"

// Shared by all cartridges, so a change affects those already in flight.
float HeroThrowCartridgeEffect::bounceFactor = 0.5f;

// --- the shot ------------------------------------------------------------------------------

void HeroFlyEffect::OnHitOverAction() {
    // The missing-script test keeps a shot without a hit script from staying forever.
    if (scriptState.inDone || !scriptState.script) Stop();
}

void HeroFlyEffect::OnKnockedOut() { ChangeAction(ActionKey{"HitOver"}); }

// --- charge smoke --------------------------------------------------------------------------

int32_t HeroHSPChargeSmokeEffect::OnScriptMessage(const ScriptParams& p) {
    TakeMessage(p.I(0), p.F(4));
    return 0;
}

void HeroHSPChargeSmokeEffect::TakeMessage(int32_t kind, float value) {
    // Values are cut to integers and appended in order of arrival. Entries past a full list are
    // ignored, and repeated ones are kept, so a bone sent twice smokes twice.
    const int32_t v = NextMath::TruncToInt32(value);
    if (kind == 0 && boneCount < kMaxBones) bones[boneCount++] = v;
    else if (kind == 1 && kindCount < kMaxKinds) kinds[kindCount++] = v;
}

void HeroHSPChargeSmokeEffect::SetPaused(int32_t held) {
    Effect3DTask::SetPaused(held);
    // Smoke is emitted on odd frames only, one particle for each pair of bone and kind: 3 bones
    // and 2 kinds give 6. held is passed to the base and does not block the smoke here.
    if (GetElapsed() % 2 == 0) return;
    CParticleTask* particles = CParticleTask::Get();
    if (!particles) return;
    const m3d::Vec3 rot{rotation[0], rotation[1], rotation[2]};
    m3d::Vec3 scale{scale_[0], scale_[1], scale_[2]};
    if (facing == 1) scale.x = -scale.x;
    for (int32_t b = 0; b < boneCount; ++b) {
        float at[3];
        GetBonePosition(bones[b], at);
        for (int32_t k = 0; k < kindCount; ++k) {
            particles->SpawnAt(kinds[k], {at[0], at[1], at[2]}, rot, scale, CParticleTask::kBattlePriorityLevel, 0,
                               true, true, false);
            ++spawned;
        }
    }
}

// --- sword glow ----------------------------------------------------------------------------

void HeroStdSwordHeatEffect::OnStart() {
    EffectModel* m = GetModel();
    if (!m || !owner) return;
    if (owner->side == 1) m->maskMode = 2;
    else if (owner->side == 0) m->maskMode = 1;
}

// Kind 0 (show 1.0 / hide 0.0, frames) asks for the glow to fade in or out.
void HeroStdSwordHeatEffect::OnCommand(int32_t kind, float show, float frames) {
    if (kind != 0) return;
    // Only recorded here; StepEffect takes it up when the current fade is done, and a later
    // request replaces one still waiting.
    requestedMode = show != 0.0f ? 2 : 1;
    nextLength = NextMath::TruncToInt32(frames);
}

// The fighter's message 0 carries its two floats as their bits.
void HeroStdSwordHeatEffect::SendMessage(const EffectMessage& m) {
    OnCommand(m.type, std::bit_cast<float>(m.args[0]), std::bit_cast<float>(m.args[1]));
}

void HeroStdSwordHeatEffect::StepEffect() {
    // A negative length counts as 0, so a later request is never lost.
    const int32_t n = std::max(length, 0);
    // A request for the mode already active is cleared without restarting the fade.
    if (counter >= n && requestedMode != 0) {
        if (requestedMode != mode) {
            mode = requestedMode;
            counter = 0;
            length = nextLength;
        }
        requestedMode = 0;
    }
    // Worked out again because the block above may have just set a new length.
    const int32_t len = std::max(length, 0);
    if (mode == 1) {
        if (counter < len) {
            // len is above 0 here, so the division holds. At frame 5 of 10, f is 0.5 and alpha
            // 0.25.
            const float f = 1.0f - float(counter) / float(len);
            SetAlpha0(f * f);
            ++counter;
        } else {
            SetAlpha0(0.0f);
            SetMeshDisplay(-1, 0);
        }
    } else if (mode == 2) {
        // The mesh display was turned off at the end of a fade-out, so it must come back on before
        // alpha rises.
        SetMeshDisplay(-1, 1);
        if (counter < len) {
            const float f = float(counter) / float(len);
            SetAlpha0(f * f);
            ++counter;
        } else {
            SetAlpha0(1.0f);
        }
    }
}

// --- cartridge -----------------------------------------------------------------------------

void HeroThrowCartridgeEffect::StepEffect() {
    // Tests where the next move would end, so the cartridge is put on the floor before passing
    // through it. At height 3 with velocity -8 it would reach -5, so height becomes 0 and velocity
    // 4. Requiring a falling velocity leaves the rebound alone.
    if (velocity[1] < 0.0f && position[1] + velocity[1] < 0.0f) {
        position[1] = 0.0f;
        velocity[1] = -(bounceFactor * velocity[1]);
    }
}
