/*
 * Turns camera settings into matrices and keeps the viewports that go with them. After changing
 * the public fields a caller must run Apply, which rebuilds the matrices, and then SetTransforms
 * to send them to the device. Pushing or popping changes only the stack; the device sees it at the
 * next SetTransforms or SetViewport.
 */
#include "engine/NextView.h"

#include <cmath>

#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"

namespace {

float Wrap2Pi(float a) {
    const float twoPi = 2.0f * m3d::kPi;
    // One step is enough because atan2 answers within -pi to pi. A tiny negative angle can round
    // to exactly 2 pi here, which the next test turns into 0.
    if (a < 0.0f) a += twoPi;
    if (a >= twoPi) a -= twoPi;
    return a;
}

}  // namespace

CNextView::CNextView() {
    viewports_[0] = gfx::Viewport{0, 0, 640, 480, 0.0f, 1.0f};
    Apply(true);
}

void CNextView::Apply(bool fromEyeTarget) {
    if (fromEyeTarget) {
        pitch = Wrap2Pi(std::atan2(target.y - eye.y, target.z - eye.z));
        yaw = Wrap2Pi(std::atan2(target.x - eye.x, target.z - eye.z));
        anglesSet = 0;
    } else {
        m3d::Vec3 dir = m3d::TransformNormal({0, 0, 1}, m3d::RotationYawPitchRoll(yaw, pitch, 0.0f));
        target = eye + dir;
    }
    view = leftHanded ? m3d::LookAtLH(eye, target, up) : m3d::LookAtRH(eye, target, up);
    if (orthographic)
        projection = leftHanded ? m3d::OrthoLH(orthoWidth, orthoHeight, nearPlane, farPlane)
                                : m3d::OrthoRH(orthoWidth, orthoHeight, nearPlane, farPlane);
    else
        projection = leftHanded ? m3d::PerspectiveFovLH(fov, aspect, nearPlane, farPlane)
                                : m3d::PerspectiveFovRH(fov, aspect, nearPlane, farPlane);
    viewProjection = view * projection;
    // The transposed rotation undoes the camera's, so a quad turned by it faces the camera. The
    // view's translation lands in the last column, which is cleared next.
    billboard = m3d::Transpose(view);
    billboard.m[0][3] = billboard.m[1][3] = billboard.m[2][3] = 0.0f;
}

void CNextView::SetTransforms(gfx::Device* device) const {
    if (!device) return;
    device->SetTransform(gfx::Transform::View, view.Data());
    device->SetTransform(gfx::Transform::Projection, projection.Data());
    device->SetViewport(CurrentViewport());
}

void CNextView::SetViewport(gfx::Device* device) const {
    if (device) device->SetViewport(CurrentViewport());
}

void CNextView::SetViewport(CNextGraphic* graphic) const {
    if (graphic) SetViewport(graphic->Device());
}

bool CNextView::PushViewport(const gfx::Viewport& vp) {
    if (viewportIndex_ + 1 >= kViewportCount) {
        NextDebug::Printf("CNextView: viewport stack full\n");
        return false;
    }
    viewports_[++viewportIndex_] = vp;
    return true;
}

bool CNextView::PopViewport() {
    // The entry at index 0 must stay, because CurrentViewport indexes the array without a check.
    if (viewportIndex_ <= 0) {
        NextDebug::Printf("CNextView: viewport stack empty\n");
        return false;
    }
    --viewportIndex_;
    return true;
}
