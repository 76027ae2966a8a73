#include "fighters/Necro.h"

#include <new>

#include "input/GameInputHistory.h"

namespace {

PlayerHandler H(void (Necro::*h)()) { return static_cast<PlayerHandler>(h); }

// "Stand0" repeats the common row, which the lookup finds first.
ActionTableEntry g_table[Necro::kActionCount] = {
    {"Stand0", &PlayerTask::Stand_Update},
    {"NEsp01A", H(&Necro::NEsp01A_Update)},
    {"NEsp01C", H(&Necro::NEsp01A_Update)},
};

}  // namespace

PlayerTask* Necro::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Necro(manager, scene, priority);
}

void Necro::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Necro::ActionTable() { return g_table; }

Necro::Necro(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

int32_t Necro::OnScriptMessage(const ScriptParams& p) {
    if ((p.I(0) & kCompanionMessage) && companion) companion->OnScriptMessage(p);
    return 0;
}

// The permission mask is not consulted: these two may start whenever the
// special-move check runs.
int32_t Necro::CheckGroundSpecialCommands(CGameInput& in, int32_t) {
    if (!IsCommand214(in, *this)) return 0;
    if (IsButtonBPressedOrReleased(in, *this)) RequestAction("NEsp01A");
    else if (IsButtonDPressedOrReleased(in, *this)) RequestAction("NEsp01C");
    else return 0;
    return 1;
}

void Necro::NEsp01A_Update() {
    EnterSpecialState();
    ChangeActionStand0();
}

// Its own set's effects 0 and 1 are its dust clouds.
void Necro::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
