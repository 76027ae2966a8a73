#include "actor/CharaServices.h"

namespace {
IEffectServices g_nullEffects;
IEffectServices* g_effects = &g_nullEffects;
CNextSoundBank* g_commonBank = nullptr;
FighterBattleWords g_fighterWords;
}  // namespace

IEffectServices& GetEffectServices() { return *g_effects; }
void SetEffectServices(IEffectServices* services) { g_effects = services ? services : &g_nullEffects; }

CNextSoundBank* GetCommonSoundBank() { return g_commonBank; }
void SetCommonSoundBank(CNextSoundBank* bank) { g_commonBank = bank; }

FighterBattleWords& GetFighterBattleWords() { return g_fighterWords; }
void ResetFighterBattleWords() { g_fighterWords = FighterBattleWords{}; }
