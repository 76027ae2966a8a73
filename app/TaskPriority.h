// A task's priority from its level: the task managers run lower numbers
// first, ten thousand apart per level.
#pragma once

#include <cstdint>

inline uint32_t TaskPriority(uint32_t level) { return level * 10000u; }
