// What the companion models share: clips for actions without a script, and
// their binding to the key rows.
#include "chara_effects/CharaModelEffects.h"

#include <string_view>

#include "effects/EffectFactory.h"

namespace {

struct ActionClip {
    const char* action;
    int32_t clip;
};
// The L and H keys of a pair share a clip, so the clip number cannot tell which of the two was
// asked for.
constexpr ActionClip kActionClips[] = {{"Stand0", 0}, {"Stand1", 1}, {"Stand2", 2}, {"Stand3", 3},
                                       {"DrBrtL", 4}, {"DrBrtH", 4}, {"DrChrgL", 5}, {"DrChrgH", 5}};

}  // namespace

void PlayActionClip(Effect3DTask& effect, ActionKey key) {
    effect.ChangeAction(key);
    // ChangeAction comes first so that this test sees the state of the new action. With a script
    // present, the clip table is not consulted.
    if (effect.scriptState.script) return;
    for (const ActionClip& a : kActionClips)
        if (key == ActionKey(a.action)) {
            // Clips count from 0: a model with five clips plays 4 for "DrBrtL", but "DrChrgL"
            // would need clip 5, so no motion is set.
            if (effect.GetInstance() && a.clip < effect.GetInstance()->GetMotionCount()) effect.SetMotion(a.clip, false);
            return;
        }
}

bool ActionOver(Effect3DTask& effect) {
    // A script's action is over once its pass has reached its end.
    if (effect.scriptState.script) return effect.scriptState.passEnded != 0;
    const EffectModelInstance* instance = effect.GetInstance();
    // Without a model, a clip or a chosen motion there is no end to wait for; answering false
    // would hold up a caller that waits for the action to finish.
    if (!instance || instance->GetMotionCount() == 0 || effect.GetMotionNo() < 0) return true;
    return effect.IsMotionEnd();
}

void BindCharaModelClasses(EffectKeyChain& chain) {
    for (const EffectKeyRow& r : chain.Rows()) {
        // A null class name becomes an empty view, because building a string_view from null is
        // undefined. The empty name matches none of the tests below.
        const std::string_view cls = r.className ? r.className : "";
        if (cls == "YusyaHeatupDragonEffect") chain.Bind3D(r.key, &YusyaHeatupDragonEffect::Create);
        if (cls == "HimeHeatupHatoEffect") chain.Bind3D(r.key, &HimeHeatupHatoEffect::Create);
        if (cls == "HimeStandBirdEffect") chain.Bind3D(r.key, &HimeStandBirdEffect::Create);
        if (cls == "NinjaSpeGoldCoinEffect") chain.Bind3D(r.key, &NinjaSpeGoldCoinEffect::Create);
        if (cls == "NinjaSpeGoldRushEffect") chain.Bind3D(r.key, &NinjaSpeGoldRushEffect::Create);
        if (cls == "NinjaWinReceiptEffect") chain.Bind3D(r.key, &NinjaWinReceiptEffect::Create);
        if (cls == "SoFly1Effect") chain.Bind3D(r.key, &SoFly1Effect::Create);
        if (cls == "SoSuperFlyEffect") chain.Bind3D(r.key, &SoSuperFlyEffect::Create);
        if (cls == "SouryoWinEffect") chain.Bind3D(r.key, &SouryoWinEffect::Create);
        if (cls == "SouryoAppearYusyaEffect") chain.Bind3D(r.key, &SouryoAppearYusyaEffect::Create);
        if (cls == "YusyaAppealItemEffect") chain.Bind3D(r.key, &YusyaAppealItemEffect::Create);
        if (cls == "YusyaBeetleEffect") chain.Bind3D(r.key, &YusyaBeetleEffect::Create);
        if (cls == "YuEmblem") chain.Bind3D(r.key, &YuEmblem::Create);
        if (cls == "YusyaWinMotherEffect") chain.Bind3D(r.key, &YusyaWinMotherEffect::Create);
        // No row of kTables names this class, so of the chains RegisterCharaEffectModules passes
        // in, only the common 3D one can match here.
        if (cls == "YusyaKurokogeSmoke") chain.Bind3D(r.key, &YusyaKurokogeSmoke::Create);
    }
}
