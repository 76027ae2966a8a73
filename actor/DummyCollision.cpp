/*
 * Reports sizes as the sphere's offset, whatever the bone or frame.
 */
#include "actor/DummyCollision.h"

void CDummyCollision::GetOffset(uint32_t, float, float* x, float* y, float* z) const {
    if (x) *x = sizes.x;
    if (y) *y = sizes.y;
    if (z) *z = sizes.z;
}
