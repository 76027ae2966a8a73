#include "fighters/FighterModules.h"

#include "actor/FighterServices.h"
#include "fighters/Yusya.h"

// Until every character has a class of its own, the sample class serves each
// character the attract demo can pick (0 to 13 but 8 and 11); the sample data
// stages its files under their names.
void RegisterFighterModules() {
    for (int32_t c = 0; c <= 13; ++c)
        if (c != 8 && c != 11) RegisterFighterClass(c, &Yusya::Create, nullptr);
}
