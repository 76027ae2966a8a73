// The players' device and key settings of the configuration turned into the
// engine's keyboard maps and the input records' pads and bindings.
#pragma once

#include <cstdint>
#include <string>

class ConfigRecord;
class CXDInput;
class GameInputs;

namespace GameOptionsInput {

// At set-up, before the devices are used: player 1, then player 2, each on
// its joystick when the device found it, else on the keyboard with a
// keyboard map on the next free pad (0, then 1). A player whose joystick is
// missing becomes a keyboard player with the default keys, and its device
// byte in the configuration becomes 0. Two keyboard players switch the
// joysticks off.
void ApplyPadConfig(ConfigRecord& config, CXDInput& device);

// At game start: records p, 4 + p and 8 + p read player p's pad (joystick n
// is pad n + 1; keyboard players take pads 0 and 1 in turn). Joystick
// players get bindings from their stored codes; keyboard players the
// defaults, which read the bits of the keyboard map.
void ApplyKeyConfig(const ConfigRecord& config, GameInputs& records);

// What player p presses for the input bit, as a prompt names it: the key's
// name on the keyboard ("J", "Enter", "Num 4"), "Pad n" or a direction for
// a joystick button; empty for a bit no action sets or a player past 2.
std::string InputBitLabel(const ConfigRecord& config, int p, int32_t inputBit);

}  // namespace GameOptionsInput
