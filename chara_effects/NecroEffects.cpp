// The necromancer's summons: the base projectile under six names, and their
// one-row action table.
#include "chara_effects/CharaProjectiles.h"

namespace {
struct SummonActionRow {
    ActionKey name;
    void (EffectTaskBase::*handler)();
};
SummonActionRow g_summonActions[] = {{ActionKey{"Stand0"}, &EffectTaskBase::OnStandAction}};
bool g_summonSorted = false;
}  // namespace

void InitNecroSummonActionTable() {
    SortByActionKey(g_summonActions, sizeof g_summonActions / sizeof g_summonActions[0],
                    [](const SummonActionRow& r) { return r.name; });
    g_summonSorted = true;
}

bool IsNecroSummonActionTableSorted() { return g_summonSorted; }
