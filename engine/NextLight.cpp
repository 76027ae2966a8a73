/*
 * Turns the placement of each light into a direction, a world matrix and a view matrix, then
 * flattens the lights into float arrays. Update is the step that joins both halves, so a change
 * made to a light reaches the arrays at the next Update. Copying a manager copies the lights and
 * rebuilds the arrays from them.
 */
#include "engine/NextLight.h"

#include <cmath>

using m3d::Mat4;
using m3d::Vec3;

void CNextLight::SetView(const Vec3& at) {
    const Vec3 forward = at - position;
    const Vec3 up{0, 1, 0};
    // Looking straight along the up vector (or nowhere) has no side axis.
    if (m3d::Length(m3d::Cross(up, forward)) < 1e-6f * m3d::Length(forward) || m3d::Length(forward) == 0.0f) return;
    view = m3d::LookAtLH(position, at, up);
}

void CNextLight::UpdateMatrices() {
    if (mode == kModeAngles) {
        direction = m3d::TransformNormal({0, 0, 1}, m3d::RotationX(pitch) * m3d::RotationY(yaw));
        // The light starts 15 units back on z and is swung around the origin. With pitch and yaw 0
        // the position is (0, 0, -15) and the direction (0, 0, 1), towards the origin.
        world = m3d::Translation(0, 0, -15) * m3d::RotationYawPitchRoll(yaw, pitch, 0);
        position = {world.m[3][0], world.m[3][1], world.m[3][2]};
        SetView({0, 0, 0});
    } else if (mode == kModeTarget) {
        const Vec3 d = target - position;
        // A zero, infinite or NaN length would spoil the normalised vector, so the old direction
        // stays.
        if (m3d::Length(d) > 0.0f && std::isfinite(m3d::Length(d))) direction = m3d::Normalize(d);
        world = m3d::Translation(position.x, position.y, position.z);
        SetView(target);
    }
}

void CNextLightManager::Update() {
    for (int i = 0; i < kLightCount; ++i) {
        CNextLight& l = lights_[i];
        l.UpdateMatrices();
        positions_[3 * i] = l.position.x;
        positions_[3 * i + 1] = l.position.y;
        positions_[3 * i + 2] = l.position.z;
        directions_[3 * i] = l.direction.x;
        directions_[3 * i + 1] = l.direction.y;
        directions_[3 * i + 2] = l.direction.z;
        diffuse_[4 * i] = l.diffuse.x;
        diffuse_[4 * i + 1] = l.diffuse.y;
        diffuse_[4 * i + 2] = l.diffuse.z;
        diffuse_[4 * i + 3] = l.diffuse.w;
    }
    // There is a single ambient colour, taken from light 0; that of the other lights is not
    // packed.
    ambient_[0] = lights_[0].ambient.x;
    ambient_[1] = lights_[0].ambient.y;
    ambient_[2] = lights_[0].ambient.z;
    ambient_[3] = lights_[0].ambient.w;
}

void CNextLightManager::CopyFrom(const CNextLightManager& other) {
    if (&other != this)
        for (int i = 0; i < kLightCount; ++i) lights_[i] = other.lights_[i];
    Update();
}
