// Installs online play in the game: the maker of versus sessions behind the
// application's session holder, and the online services.
#pragma once

class CNextSequence;

void RegisterOnlineModules();

namespace kdcs::net {
// Leaves online play for the online menus (the matching sequence, id 28).
// Safe inside a store callback: it only releases what the callback's
// dispatcher tolerates losing.
CNextSequence* ReturnToMatchingMenu();
}  // namespace kdcs::net
