// Case folding that respects Shift-JIS: a lead byte 0x81-0x9F or 0xED-0xFC
// and the byte after it are passed over unchanged.
#pragma once

#include <cstddef>

namespace NextString {

bool IsShiftJisLead(unsigned char c);
void ToUpper(char* text);
void ToLower(char* text);
void ToUpper(char* text, size_t length);
void ToLower(char* text, size_t length);

}  // namespace NextString
