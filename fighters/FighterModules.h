// Registers every fighter class's create function with the fighter factory
// (actor/FighterServices.h), and the sort of the classes' own action tables
// with the resident data of the start-up. Call once at start-up; a second
// call changes nothing.
#pragma once

void RegisterFighterModules();
// Sorts every class's own action table (the resident-data start-up does it;
// once is enough, again changes nothing).
void SortFighterActionTables();
