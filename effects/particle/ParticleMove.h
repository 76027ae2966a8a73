// Particle motion: where a particle appears in its emission shape, how it
// moves (straight, or orbiting a moving centre), and the clip box that kills,
// bounces or wraps it. The four motion classes are one object with a kind,
// stored inside the particle, so that a new life allocates nothing.
#pragma once

#include <cstdint>

#include "effects/particle/ParticleData.h"
#include "engine/Math3D.h"

namespace particle {

// The current camera as the particle task publishes it every frame; motions
// read it for their screen angle.
struct CameraState {
    m3d::Mat4 viewProjection;
    float aspect = 1.0f;
};
CameraState& Camera();

m3d::Vec3 GeneratePosition(const ParticleShapeData& shape, float fractionA);
// -1 to kill, else 0; may move the position or turn the velocity.
int Clip(const ParticleShapeData& shape, m3d::Vec3& p, m3d::Vec3& v, const m3d::Mat4& context, float floor = 0.0f);
m3d::Vec3 GenerateVelocity(const ParticleMotionData& motion, const m3d::Vec3& emission, const m3d::Vec3& origin,
                           float inverseLife, float fractionB);

// Row lengths and the angle helpers; a zero row gives angle 0.
float RowLength(const m3d::Mat4& m, int row);

class CParticleMove {
public:
    enum class Kind : uint8_t { kStraight, kClip, kOrbit, kOrbitClip };

    // Picks the kind from the records (orbit flag, clip bits) and clears the
    // state. A life of 0 has inverse life 0.
    void Create(const ParticleMotionData* motion, const ParticleShapeData* shape, uint32_t life, float fractionA,
                float fractionB);
    void Init(const m3d::Mat4& context);
    // 0, or -1 when the clip box kills the particle.
    int Step(const m3d::Mat4& context);
    float GetScreenAngle() const;

    Kind GetKind() const { return kind_; }

    m3d::Vec3 P, V, Acc;
    float damping = 1.0f;
    float inverseLife = 0.0f;
    float fractionA = 0.0f, fractionB = 0.0f;
    // Orbit state.
    m3d::Vec3 Q, C, R, dR, W, dW, G;
    m3d::Mat4 O;
    int32_t frame = 0;

private:
    void InitStraight(const m3d::Mat4& context);
    void InitOrbit(const m3d::Mat4& context);
    m3d::Vec3 Orbit(const m3d::Vec3& r, const m3d::Vec3& g) const;

    const ParticleMotionData* motion_ = nullptr;
    const ParticleShapeData* shape_ = nullptr;
    Kind kind_ = Kind::kStraight;
};

}  // namespace particle
