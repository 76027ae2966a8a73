// The story scenes' pause menu: the front end's story kind behind the
// story's own pause interface.
#pragma once

namespace kdcs {

// Installs the maker of the story sequence's pause menu.
void RegisterStoryPauseMenu();

}  // namespace kdcs
