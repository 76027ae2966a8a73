// The light settings saved at a screen's set-up, which a screen may go back
// to after its lights were changed.
#pragma once

class CNextLightManager;

// Brings the manager's lights up to date and keeps a copy of their settings
// (position, target, direction, colours). Null does nothing.
void SaveViewSettings(CNextLightManager* lights);
// The copy last saved; null before the first save.
const CNextLightManager* GetSavedViewSettings();
