// Content kit: the layout pack of the survival and time-attack result
// screens (result.bin, in each language's folder): the backdrop, the two
// title banners, twelve
// survival rows and thirteen time-attack rows (a face and a plate each),
// the record banner, the name entry's anchors and the player's face; the
// faces name their characters.
#pragma once

#include <string>

#include "tools/kit/MenuLayoutWriter.h"

namespace kit {

class ArcadeTexts;

// The name a result face shows for character 0..14.
std::string ResultFaceName(int character);

// The title banners and the record banner in the language of the texts
// (keys "rs.survival", "rs.time" and "rs.record" of the arcade screens'
// texts), English without them; a long title is drawn smaller to fit its
// banner.
MenuLayout MakeResultLayout(const ArcadeTexts* texts = nullptr);

}  // namespace kit
