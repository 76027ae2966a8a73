// Small text helpers of the front end: bounded UTF-16 copies that always
// keep their terminator, the two-line notice join, a formatter for message
// texts that hold one place number, and the modulo of the pulsing greys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kdcs {

// Units before the terminator; null counts 0.
size_t U16Length(const char16_t* text);
// At most capacity - 1 units and the terminator (nothing for capacity 0);
// null copies as empty. Answers the units copied.
size_t U16Copy(char16_t* out, size_t capacity, const char16_t* text);
// The first and second text joined by a line feed (code 10), cut to fit
// capacity as U16Copy does; a null text is empty.
size_t U16JoinLines(char16_t* out, size_t capacity, const char16_t* first, const char16_t* second);

// The message text with its first "%d" replaced by value; every other "%"
// stands as written (a message text is data, never a format).
std::string FormatPlace(const char* text, int32_t value);

// value mod divisor in 0..divisor-1 for a positive divisor (0 otherwise).
int32_t PositiveModulo(int32_t value, int32_t divisor);

}  // namespace kdcs
