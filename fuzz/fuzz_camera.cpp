// Loads arbitrary bytes as camera.bin and samples every motion that loaded
// at frames around and past its length.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "battle/GameCamera.h"
#include "engine/NextCameraMotion.h"

namespace {

volatile float g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadCameraDataFrom(data, size);
    for (int32_t n = 0; n < GetCameraMotionCount(); ++n) {
        const NextCameraMotion* m = GetCameraMotion(n);
        if (!m) __builtin_trap();
        const float length = static_cast<float>(m->GetLength());
        for (float frame : {-1.0f, 0.0f, 0.5f, length / 2.0f, length, length + 3.0f}) {
            m3d::Vec3 axis, up;
            const m3d::Vec3 p = m->GetPosition(frame);
            m->GetAxes(frame, &axis, &up);
            g_sink = p.x + axis.y + up.z + m->GetAngle(frame);
        }
    }
    if (GetCameraMotion(GetCameraMotionCount())) __builtin_trap();
    FreeCameraData();
    return 0;
}
