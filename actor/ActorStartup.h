// The actor core's entries in the start-up list: its constant tables are
// sorted with the resident data, before anything runs a script.
#pragma once

void RegisterActorModules();
