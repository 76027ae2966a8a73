// The battle's entries in the application's start-up list.
#pragma once

// Registers the resident data of the battle (the combo counter's texture,
// loaded with the resident data and released with it); once per process.
void RegisterBattleModules();
