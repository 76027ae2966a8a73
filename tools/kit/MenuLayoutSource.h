// Content kit: the readable source of a menu layout pack, one statement a
// line ('#' starts a comment):
//   picture <w> <h> <ARGB hex> [caption]   a flat picture, the caption centred
//   item <x> <y> [key=value ...]           keys: picture type visible blend
//       alpha z scale=<sx>,<sy> offset=<x>,<y> rotation parent priority
//       src=<x>,<y>,<w>,<h> label=<scale>
//   compose <picture> <x> <y> <w> <h>      a rectangle cut from a picture
//   anim                                   starts an animation; then its keys:
//   position <frame> <x> <y> <z> <mode>
//   scale|rotation|spare <frame> <a> <b> <mode>
//   color <frame> <r> <g> <b> <a> <mode>
//   effect                                 starts an effect; then
//   drive <item>                           an item it drives, and its steps:
//   step <anim> <delay> <hide> <speed> <loop>
#pragma once

#include <string>
#include <string_view>

#include "tools/kit/MenuLayoutWriter.h"

namespace kit {

// False with "line N: why" in error.
bool ParseMenuLayoutSource(std::string_view source, MenuLayout& out, std::string* error);
bool ReadMenuLayoutSource(const std::string& path, MenuLayout& out, std::string* error);

}  // namespace kit
