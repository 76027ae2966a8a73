// Odile's flying skull.
#include "chara_effects/CharaProjectiles.h"

// One step into "HitOver": once the action's entry list has run (at once
// for a skull without a script).
void OdileFlySkullEffect::OnHitOverAction() {
    if (scriptState.inDone || !scriptState.script) Stop();
}

void OdileFlySkullEffect::OnKnockedOut() { ChangeAction(ActionKey{"HitOver"}); }
