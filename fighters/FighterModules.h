// Registers every fighter class's create function with the fighter factory
// (actor/FighterServices.h). Call once at start-up; a second call changes
// nothing.
#pragma once

void RegisterFighterModules();
