// Camera views: eye, target and up (or pitch and yaw), a perspective or
// orthographic projection, the matrices made from them and a small stack of
// viewports. The graphics context keeps three (scene camera, fixed-view
// slot, shadow-map camera) and the index of the current one.
#pragma once

#include <cstdint>

#include "engine/Math3D.h"
#include "platform/gfx.h"

class CNextGraphic;

class CNextView {
public:
    static constexpr int kViewportCount = 8;

    CNextView();
    CNextView(const CNextView&) = default;
    CNextView& operator=(const CNextView&) = default;
    virtual ~CNextView() = default;

    // With fromEyeTarget the angles are derived from eye and target (each
    // kept in 0..2 pi); otherwise the target is put one unit from the eye
    // along the direction of the angles. Then every matrix is rebuilt.
    void Apply(bool fromEyeTarget);

    // View and projection transforms and the current viewport to the device.
    void SetTransforms(gfx::Device* device) const;
    void SetViewport(gfx::Device* device) const;
    void SetViewport(CNextGraphic* graphic) const;

    // The viewport stack holds eight entries: a push on a full stack or a pop
    // of the last entry is refused (false, with a debug line).
    bool PushViewport(const gfx::Viewport& vp);
    bool PopViewport();
    gfx::Viewport& CurrentViewport() { return viewports_[viewportIndex_]; }
    const gfx::Viewport& CurrentViewport() const { return viewports_[viewportIndex_]; }
    int ViewportIndex() const { return viewportIndex_; }

    int32_t leftHanded = 1;
    int32_t orthographic = 0;
    float orthoWidth = 256.0f, orthoHeight = 256.0f;
    m3d::Mat4 view, projection, billboard, viewProjection;
    m3d::Vec3 eye{0, 0, 0}, target{0, 0, 1}, up{0, 1, 0};
    float pitch = 0.0f, yaw = 0.0f;
    int32_t anglesSet = 0;  // cleared whenever the angles come from eye and target
    float fov = 0.5890501f, aspect = 1.3333334f, nearPlane = 1.0f, farPlane = 5000.0f;

private:
    gfx::Viewport viewports_[kViewportCount];
    int viewportIndex_ = 0;
};

// The graphics context's three views.
struct NextViewSet {
    static constexpr int kCount = 3;
    CNextView views[kCount];
    int current = 0;
    int previous = 0;

    static int Clamp(int index) { return index < 0 ? 0 : index >= kCount ? kCount - 1 : index; }
    CNextView& Current() { return views[Clamp(current)]; }
};
