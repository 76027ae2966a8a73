// Start-up entries of the fighter's presentation effects.
#pragma once

// Registers the heat-up aura's shared texture and effect as resident data.
// Once per process, before the resident data starts.
void RegisterFighterFxModules();
