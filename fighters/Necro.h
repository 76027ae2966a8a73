// Necro, the fighter of character 11: two special moves of his own, and
// script messages with bit 0x8000 that command his companion, the dog
// (fighters/NecroDog.h).
#pragma once

#include "fighters/FighterClass.h"

class Necro : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 11;
    static constexpr int kActionCount = 3;
    // A script message for the companion carries this bit in its number.
    static constexpr int32_t kCompanionMessage = 0x8000;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();

    Necro(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    void Step() override {}
    // Messages with bit 0x8000 go unchanged to the companion; without one
    // linked they are dropped, as are all others.
    int32_t OnScriptMessage(const ScriptParams& p) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    int32_t CheckAirSpecialCommands(CGameInput&, int32_t) override { return 0; }
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    void NEsp01A_Update();
};
