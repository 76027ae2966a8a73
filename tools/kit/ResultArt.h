// Content kit: the layout pack of the survival and time-attack result
// screens (result.bin): the backdrop, the two title banners, twelve
// survival rows and thirteen time-attack rows (a face and a plate each),
// the record banner, the name entry's anchors and the player's face; the
// faces name their characters.
#pragma once

#include <string>

#include "tools/kit/MenuLayoutWriter.h"

namespace kit {

// The name a result face shows for character 0..14.
std::string ResultFaceName(int character);

MenuLayout MakeResultLayout();

}  // namespace kit
