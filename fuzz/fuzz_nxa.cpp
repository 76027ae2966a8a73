// Feeds arbitrary bytes to the key-animation, skeleton-chunk and
// camera-motion readers, then samples whatever they accept. The first byte
// picks the reader, and whether the rest is taken as it is or laid (XOR) over
// a valid image made by the content kit, so the checks past the header are
// reached at once.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/NextBone.h"
#include "engine/NextCameraMotion.h"
#include "engine/NextMotion.h"
#include "tools/kit/MotionWriter.h"

namespace {

volatile float g_sink;

void SampleMotion(NextMotion& m) {
    const float frames[] = {-3.0f, 0.0f, 0.5f, 7.0f, 29.0f, 30.0f, 31.0f, 1e9f, NAN, INFINITY};
    for (float f : frames) {
        NextTransform t;
        m3d::Mat4 out;
        for (int32_t bone = -1; bone < 4; ++bone) {
            m.EvaluateBone(f, bone, &out, &t);
            m.EvaluateBoneBlended(f, bone, &out, &t, NextTransform{}, bone & 3, 0.25f);
        }
        m.Evaluate(f, &t);
        g_sink = t.translation.x + out.m[3][0];
    }
}

void Motion(std::vector<uint8_t>& buffer) {
    NextMotion m;
    const bool ok = m.Load(buffer.data(), buffer.size(), false) == 0;
    if (!ok) return;
    SampleMotion(m);
    NextMotion again;  // now marked: checked and taken the same way
    if (again.Load(buffer.data(), buffer.size(), true) != 0) std::abort();
    if (again.GetTrackCount() != m.GetTrackCount()) std::abort();
}

void Skeleton(const std::vector<uint8_t>& buffer, const std::vector<uint8_t>& motion) {
    CNextKinetic k;
    if (k.LoadSkeleton(buffer.data(), buffer.size()) != 0) {
        if (k.GetData() || k.GetBoneCount() != 0) std::abort();
        return;
    }
    k.BuildHierarchy();
    std::vector<uint8_t> image(motion);
    k.GetData()->AddMotion(image.data(), image.size(), true);
    k.SelectMotion(0);
    k.blendKind = 1;
    for (float f : {0.0f, 3.0f, 2.0f}) k.Animate(f, m3d::Mat4{}, true);
    k.UpdateSkinMatrices();
    CNextKinetic copy;
    if (copy.CloneFrom(k) != 1) std::abort();
    k.Release();
    copy.Animate(1.0f, m3d::Mat4{}, false);
    for (uint32_t i = 0; i < copy.GetBoneCount(); ++i) g_sink = copy.GetWorldMatrix(i)->m[3][0];
}

void Camera(std::vector<uint8_t>& buffer) {
    NextCameraMotion c;
    if (c.Load(buffer.data(), buffer.size(), false) != 0) return;
    for (float f : {-1.0f, 0.0f, 5.5f, 60.0f, 61.0f, NAN}) {
        m3d::Vec3 eye, up;
        c.GetAxes(f, &eye, &up);
        g_sink = c.GetPosition(f).x + c.GetAngle(f) + eye.y + up.z;
    }
    c.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int kind = data[0] % 3;
    std::vector<uint8_t> buffer(data + 1, data + size);
    if (data[0] & 0x80) {
        std::vector<uint8_t> base = kind == 0 ? kit::BendMotion() : kind == 1 ? kit::BarSkeleton() : kit::CameraPath();
        for (size_t i = 0; i < buffer.size() && i < base.size(); ++i) base[i] ^= buffer[i];
        buffer = std::move(base);
    }
    switch (kind) {
    case 0: Motion(buffer); break;
    case 1: {
        // A small fixed motion animates whatever skeleton was accepted.
        static const uint8_t kMotion[] = {'N', 'X', 'A', ' ', 1, 0, 0, 0, 10, 0, 0, 0};
        std::vector<uint8_t> motion(kMotion, kMotion + sizeof kMotion);
        motion.resize(48 + 36, 0);
        motion[48] = 1;  // bone 1, no keys
        Skeleton(buffer, motion);
        break;
    }
    default: Camera(buffer); break;
    }
    return 0;
}
