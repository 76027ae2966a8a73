// Disassembler of compiled action scripts: checks an image against the
// format and prints it as action-script source that compiles back to the
// same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krtc {

// False (with the reason in error) when the image is not a well-formed
// compiled script; text then holds what was printed up to the fault.
bool Disassemble(const std::vector<uint8_t>& image, std::string& text, std::string& error);

// A float as a number expression that reads back to the same bits.
std::string FormatFloat(float value);

}  // namespace krtc
