#include "fighters/FighterModules.h"

#include "actor/FighterServices.h"
#include "fighters/Yusya.h"

void RegisterFighterModules() { RegisterFighterClass(Yusya::kCharaIndex, &Yusya::Create, nullptr); }
