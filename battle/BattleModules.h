// The battle's entries in the application's start-up list and its battle
// services (camera data, the fighters' combo counters).
#pragma once

// Registers the resident data of the battle (the combo counter's texture,
// the camera motions, the button icons) and installs the battle services and
// the battle's screens; once per process.
void RegisterBattleModules();
