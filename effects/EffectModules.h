// The effects framework's start-up: installs the effect services for the
// actors, the character effect factories for the fighters, and registers
// the start-up entries (action table, layout, common factory). Call once
// from the program's entry; a second call changes nothing.
#pragma once

void RegisterEffectModules();
// Installs the services and factories only (tests and tools that run no
// start-up list).
void InstallEffectServices();
void UninstallEffectServices();
