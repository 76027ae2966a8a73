// The intermission in front of a battle: it holds the screens behind it
// until the loader has read what the battle's set-up asked for.
#pragma once

class CNextSequence;

CNextSequence* CreateBattleLoading(void* loadList);
