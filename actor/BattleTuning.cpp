#include "actor/BattleTuning.h"

namespace BattleParam {

namespace {
// The stun that the throw hand-over sets; nothing changes it.
const int32_t kThrowAction = 0;
}  // namespace

void GetDefenceFlashColor(Color* out) {
    if (out) *out = Color{0.8f, 0.8f, 0.2f, 0.0f};
}

int32_t GetThrowAction() { return kThrowAction; }

}  // namespace BattleParam
