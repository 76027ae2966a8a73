// Objects of the battle that the round record links to. Only the record's
// links are needed here, so each is a declaration; the fade and the info-text
// panels are the application's (app/Fade.h, app/InfoText.h).
#pragma once

class PlayerManagerTask;  // owner of both fighters
class IGameCamera;        // the fight camera
class IGauge;             // the life, magic and win-mark gauges
class IFade;              // the battle's second full-screen fade (dimming)
class IInfoFont;          // one side's info-text panel
