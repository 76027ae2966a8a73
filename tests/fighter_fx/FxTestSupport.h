// The skinned bar on the null device, posed by its bending motion, as the
// bone set the effects follow.
#pragma once

#include <gtest/gtest.h>

#include "engine/NextModel.h"
#include "tests/models/ModelTestSupport.h"
#include "tools/kit/MotionWriter.h"

namespace fxtest {

constexpr uint32_t kRoot = 0, kTip = 1;

struct Bar {
    CNextAffModelManager model;
    kit::Bytes motion_;  // kept: the motion may point into it
    bool ok = false;

    explicit Bar(CNextGraphic* graphic) {
        const kit::Bytes file = kit::SkinnedBar();
        if (modeltest::Build(model, graphic, file) != 0) return;
        motion_ = kit::BendMotion();
        if (model.Kinetic().GetData()->AddMotion(motion_.data(), motion_.size(), true) != 0) return;
        model.Kinetic().SelectMotion(0);
        Pose(0.0f);
        ok = true;
    }
    // The motion's frame, with the whole bar moved along x.
    void Pose(float frame, float dx = 0.0f) {
        const m3d::Mat4 move = m3d::Translation(dx, 0.0f, 0.0f);
        model.UpdatePose(nullptr, frame, nullptr, 0, false, &move);
    }
    CNextKinetic& Bones() { return model.Kinetic(); }
    m3d::Vec3 Position(uint32_t bone) {
        const m3d::Mat4& w = *model.Kinetic().GetWorldMatrix(bone);
        return {w.m[3][0], w.m[3][1], w.m[3][2]};
    }
};

}  // namespace fxtest
