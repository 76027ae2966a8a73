// Stick axis scaling shared by the joystick and the game input back ends.
#pragma once

#include <cstdint>

namespace plat {

// SDL's raw range to -1000..1000, with the 5 % dead zone taken out and the
// rest rescaled so the ends stay at +-1000.
int32_t ScaleStickAxis(int raw);

}  // namespace plat
