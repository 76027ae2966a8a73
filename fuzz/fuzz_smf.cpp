// Keyframe motions from arbitrary bytes, in both forms (the text form when
// the bytes do not start with "SMF "); whatever loads is evaluated over its
// length and past it.
#include <cstddef>
#include <cstdint>

#include "effects/SmfMotion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SmfMotion m;
    if (!m.Load(data, size)) return 0;
    SmfMotionPlayer p;
    p.Reset();
    p.Bind(&m);
    const float frames = float(m.GetFrameCount());
    for (float t = -1.0f; t < frames + 2.0f && t < 64.0f; t += 0.75f) p.Apply(t);
    return 0;
}
