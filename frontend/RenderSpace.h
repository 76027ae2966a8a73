// The fixed render space every front-end placement works in; only the final
// copy to the window scales, so no placement depends on the window's size.
#pragma once

#include <cstdint>

namespace kdcs {

constexpr int32_t kRenderWidth = 1280;
constexpr int32_t kRenderHeight = 768;

}  // namespace kdcs
