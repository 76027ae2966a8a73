// Directional lights, placed by two angles or by a position and a target, and
// the manager that packs three of them for the mesh effect's parameters.
#pragma once

#include <cstdint>

#include "engine/Math3D.h"

class CNextLight {
public:
    static constexpr int32_t kModeTarget = 0;
    static constexpr int32_t kModeAngles = 1;

    CNextLight() = default;
    virtual ~CNextLight() = default;
    CNextLight(const CNextLight&) = default;
    CNextLight& operator=(const CNextLight&) = default;

    // Recomputes direction, world and view matrices from the placement. A
    // placement without a direction (position on the target) keeps the
    // previous direction, and a look-at without a defined up keeps the
    // previous view.
    void UpdateMatrices();

    m3d::Vec3 position;
    m3d::Vec3 target;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float reserved = 0.0f;
    m3d::Vec3 direction{0, 0, 1};
    uint32_t ambientArgb = 0xFFFFFFFFu;
    uint32_t diffuseArgb = 0xFF101010u;
    m3d::Vec4 ambient{1, 1, 1, 1};
    m3d::Vec4 diffuse{16.0f / 255.0f, 16.0f / 255.0f, 16.0f / 255.0f, 1};
    uint32_t word0 = 0;
    int32_t mode = kModeAngles;
    m3d::Mat4 world;
    m3d::Mat4 view;
    uint32_t word1 = 0;

private:
    void SetView(const m3d::Vec3& at);
};

class CNextLightManager {
public:
    static constexpr int kLightCount = 3;

    CNextLightManager() { Update(); }
    virtual ~CNextLightManager() = default;
    CNextLightManager(const CNextLightManager& other) : lights_{} { CopyFrom(other); }
    CNextLightManager& operator=(const CNextLightManager& other) {
        CopyFrom(other);
        return *this;
    }

    void Update();

    CNextLight& Light(int i) { return lights_[i]; }
    const CNextLight& Light(int i) const { return lights_[i]; }
    const float* Positions() const { return positions_; }
    const float* Directions() const { return directions_; }
    const float* Diffuse() const { return diffuse_; }
    const float* Ambient() const { return ambient_; }

private:
    void CopyFrom(const CNextLightManager& other);

    CNextLight lights_[kLightCount];
    float positions_[3 * kLightCount] = {};
    float directions_[3 * kLightCount] = {};
    float diffuse_[4 * kLightCount] = {};
    float ambient_[4] = {};
};
