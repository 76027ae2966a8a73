// Where the battle's camera and light write: the graphics context's current
// view and light manager, or the battle's own pair when no graphics context
// exists (the headless battle), so a battle runs the same either way.
#pragma once

#include <cstdint>

class CNextLightManager;
class CNextView;

CNextView* GetBattleView();
CNextLightManager* GetBattleLights();
// The battle's view as a fight starts, in the fixed render space: the render
// size's aspect; the game's view gets the render target's viewport, the
// headless battle's own view the window's, as the final copy's would be
// (nothing in the battle's logic reads it).
void ResetBattleView();
void SetBattleWindowSize(int32_t width, int32_t height);
