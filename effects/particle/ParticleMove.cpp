/*
 * Turns a particle's motion and shape records into a start position and velocity, then moves it
 * one frame at a time. Create must come first; Init places the particle through the context
 * matrix, and Step advances it and applies the clip box. An orbit begins with the straight
 * start-up, whose position and velocity become those of its moving centre. Random values are drawn
 * in a fixed order, which a change must keep if runs are to repeat.
 */
#include "effects/particle/ParticleMove.h"

#include <cmath>

namespace particle {

namespace {

constexpr float kTwoPi = 2.0f * m3d::kPi;

// A vector between two others, z drawn first, then y, then x.
m3d::Vec3 RollVec3(const m3d::Vec3& min, const m3d::Vec3& max) {
    m3d::Vec3 v;
    v.z = RollFloat(min.z, max.z);
    v.y = RollFloat(min.y, max.y);
    v.x = RollFloat(min.x, max.x);
    return v;
}

m3d::Vec3 RandomUnit() { return m3d::Normalize(RollVec3({-1, -1, -1}, {1, 1, 1})); }

// A unit 2-vector from two draws; a zero pair stays zero.
m3d::Vec2 RandomUnit2() {
    const float u1 = DrawReal();
    const float u2 = DrawReal();
    const float x = 2.0f * u2 - 1.0f, y = 2.0f * u1 - 1.0f;
    const float len = std::sqrt(x * x + y * y);
    if (len == 0.0f) return {0, 0};
    return {x / len, y / len};
}

m3d::Vec3 Translation(const m3d::Mat4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

m3d::Mat4 Orientation(const m3d::Mat4& m) {
    m3d::Mat4 o = m;
    o.m[3][0] = o.m[3][1] = o.m[3][2] = 0.0f;
    return o;
}

// Rows normalised (a zero row stays zero), so a scaled placement scales the
// orbit once, through its radius.
m3d::Mat4 Rotation(const m3d::Mat4& m) {
    m3d::Mat4 o = Orientation(m);
    for (int r = 0; r < 3; ++r) {
        const float len = RowLength(m, r);
        for (int c = 0; c < 3; ++c) o.m[r][c] = len > 0.0f ? o.m[r][c] / len : 0.0f;
    }
    return o;
}

float SafeDiv(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// x == x fails only for NaN, which gives 0; a value rounded just past an end is clamped so that
// asin stays defined.
float SafeAsin(float x) {
    if (!(x == x)) return 0.0f;
    return std::asin(x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x);
}

float SafeAtan2(float y, float x) {
    const float a = std::atan2(y, x);
    return a == a ? a : 0.0f;
}

}  // namespace

CameraState& Camera() {
    static CameraState camera;
    return camera;
}

float RowLength(const m3d::Mat4& m, int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

// The result is in the shape's own space. Flags that name no complete shape give the local origin,
// except a box face without a side, which gives boxMin.
m3d::Vec3 GeneratePosition(const ParticleShapeData& s, float fractionA) {
    m3d::Vec3 p{0, 0, 0};
    const uint64_t f = s.flags;
    if (f & kShapeRound) {
        if (f & kShapeSphere) {
            if (f & kShapeRim) return RandomUnit() * s.radius;
            const float distance = RollFloat(-s.radius, s.radius);
            return RandomUnit() * distance;
        }
        if (!(f & kShapeCircle)) return p;
        float a = 0, b = 0;  // the two in-plane components
        if (f & kShapeOrdered) {
            const float distance = (f & kShapeRim) ? s.radius : DrawReal() * s.radius;
            // fractionA spreads ordered particles round the circle: 0.25 without jitter or offset
            // is a quarter turn, which at radius 2 in the XY plane gives (0, 2, 0).
            const float angle = fractionA * kTwoPi + DrawReal() * s.jitter + s.angleOffset;
            if (f & kShapePlaneXY) return {std::cos(angle) * distance, std::sin(angle) * distance, 0};
            if (f & kShapePlaneXZ) return {std::sin(angle) * distance, 0, std::cos(angle) * distance};
            if (f & kShapePlaneYZ) return {0, std::cos(angle) * distance, std::sin(angle) * distance};
            return p;
        }
        const float distance = (f & kShapeRim) ? s.radius : RollFloat(-s.radius, s.radius);
        const m3d::Vec2 d = RandomUnit2();
        a = distance * d.x;
        b = distance * d.y;
        if (f & kShapePlaneXY) return {a, b, 0};
        if (f & kShapePlaneXZ) return {a, 0, b};
        if (f & kShapePlaneYZ) return {0, b, a};
        return p;
    }
    if (!(f & kShapeBox)) return p;
    if (f & kShapeVolume) return RollVec3(s.boxMin, s.boxMax);
    if (!(f & kShapeFace)) return p;
    p = s.boxMin;
    const m3d::Vec3 size = s.boxMax - s.boxMin;
    float* axes[3] = {&p.x, &p.y, &p.z};
    int first, second, third;
    float a, b;
    if (f & (kShapeTop | kShapeBottom)) {
        first = 0, second = 2, third = 1, a = size.x, b = size.z;
    } else if (f & (kShapeXMax | kShapeXMin)) {
        first = 1, second = 2, third = 0, a = size.y, b = size.z;
    } else if (f & (kShapeZMax | kShapeZMin)) {
        first = 0, second = 1, third = 2, a = size.x, b = size.y;
    } else {
        return p;
    }
    if (f & kShapePerimeter) {
        // One draw walks the outline, so longer edges get proportionally more particles. With a =
        // 4 and b = 2 the walk is 12 long: d = 5 lands at (4, 1) and d = 9 at (3, 0), measured
        // from the minimum corner.
        const float d = DrawReal() * 2.0f * (a + b);
        if (d <= a) {
            *axes[first] += d, *axes[second] += b;
        } else if (d <= a + b) {
            *axes[first] += a, *axes[second] += d - a;
        } else if (d <= 2.0f * a + b) {
            *axes[first] += d - a - b;
        } else {
            *axes[second] += d - 2.0f * a - b;
        }
    } else {
        *axes[first] += DrawReal() * a;
        *axes[second] += DrawReal() * b;
    }
    if (f & kShapeTop) *axes[third] += size.y;
    else if (f & kShapeXMax) *axes[third] += size.x;
    else if (f & kShapeZMax) *axes[third] += size.z;
    return p;
}

// The box follows the context's translation but not its rotation or scale: boxMax.y = 5 with a
// context at y = 10 puts the limit at 15. Kill wins over bounce, and bounce over wrap.
int Clip(const ParticleShapeData& s, m3d::Vec3& p, m3d::Vec3& v, const m3d::Mat4& context, float floor) {
    const m3d::Vec3 t = Translation(context);
    const uint64_t f = s.flags;
    struct Side {
        uint64_t flag;
        int axis;
        bool above;
    };
    static constexpr Side kSides[] = {{kClipYAbove, 1, true},  {kClipYBelow, 1, false}, {kClipXAbove, 0, true},
                                      {kClipXBelow, 0, false}, {kClipZAbove, 2, true},  {kClipZBelow, 2, false}};
    float* pc[3] = {&p.x, &p.y, &p.z};
    float* vc[3] = {&v.x, &v.y, &v.z};
    const float tc[3] = {t.x, t.y, t.z};
    const float mn[3] = {s.boxMin.x, s.boxMin.y, s.boxMin.z};
    const float mx[3] = {s.boxMax.x, s.boxMax.y, s.boxMax.z};
    for (const Side& side : kSides) {
        if (!(f & side.flag)) continue;
        const int a = side.axis;
        const bool hit = side.above ? *pc[a] > mx[a] + tc[a] : *pc[a] < mn[a] + tc[a];
        if (!hit) continue;
        if (f & kClipKill) return -1;
        if (f & kClipBounce) {
            // The position isn't pulled back, so only an outward velocity is turned; otherwise a
            // returning particle still outside would be flipped again. With bounce 0.5, an outward
            // 4 becomes -2.
            if (side.above ? *vc[a] > 0.0f : *vc[a] < 0.0f) *vc[a] = -(s.bounce * *vc[a]);
        } else if (f & kClipWrap) {
            *pc[a] = side.above ? mn[a] + tc[a] : mx[a] + tc[a];
        }
    }
    // The floor is an absolute height that the context doesn't move.
    if ((f & kClipFloor) && p.y < floor) {
        if (f & kClipKill) return -1;
        if (f & kClipBounce) {
            if (v.y < 0.0f) v.y = -(s.bounce * v.y);
        } else if (f & kClipWrap) {
            p.y = s.boxMax.y + t.y;
        }
    }
    return 0;
}

m3d::Vec3 GenerateVelocity(const ParticleMotionData& m, const m3d::Vec3& emission, const m3d::Vec3& origin,
                           float inverseLife, float fractionB) {
    m3d::Vec3 v = RollVec3(m.velocityMin, m.velocityMax);
    const uint64_t f = m.flags;
    if (f & (kMoveSignX | kMoveSignY | kMoveSignZ)) {
        // One draw serves all three axes, a bit each, and is made only when a sign flag is set.
        const uint32_t r = DrawInt();
        if ((f & kMoveSignX) && (r & 1)) v.x = -v.x;
        if ((f & kMoveSignY) && (r & 2)) v.y = -v.y;
        if ((f & kMoveSignZ) && (r & 4)) v.z = -v.z;
    }
    if (!((f & kMoveDirected) && (f & kMoveMoving))) return v;
    m3d::Vec3 d;
    if (f & kMoveRadial) {
        d = emission - origin;
        // By life, the offset keeps its length: 60 units from the origin with a life of 30 gives 2
        // units a step before the speed factor. Otherwise only its direction counts.
        d = (f & kMoveRadialByLife) ? d * inverseLife : m3d::Normalize(d);
    } else if (f & kMoveRandomUnit) {
        d = RandomUnit();
    } else if (!(f & kMoveCircle)) {
        const float polar = RollFloat(m.anglesMin.y, m.anglesMax.y);
        const float azimuth = RollFloat(m.anglesMin.x, m.anglesMax.x);
        // Polar is measured from +y: polar 0 points straight up, and polar pi/2 with azimuth 0
        // gives (0, 0, -1).
        d = {std::sin(azimuth) * std::sin(polar), std::cos(polar), -std::cos(azimuth) * std::sin(polar)};
    } else if (f & kMoveOrderedCircle) {
        const float angle = fractionB * kTwoPi + DrawReal() * m.dirJitter + m.dirOffset;
        const float c = std::cos(angle), s = std::sin(angle);
        d = (f & kMovePlaneXY) ? m3d::Vec3{c, s, 0} : (f & kMovePlaneYZ) ? m3d::Vec3{0, c, s} : m3d::Vec3{s, 0, c};
    } else {
        const m3d::Vec2 u = RandomUnit2();
        d = (f & kMovePlaneXY) ? m3d::Vec3{u.x, u.y, 0}
            : (f & kMovePlaneYZ) ? m3d::Vec3{0, u.x, u.y}
                                 : m3d::Vec3{u.x, 0, u.y};
    }
    const float speed = (f & kMoveRandomSpeed) ? RollFloat(m.dirSpeed.min, m.dirSpeed.max) : m.dirSpeed.max;
    d = d * speed;
    if (f & kMoveReverse) {
        if (DrawInt() % 3 == 0) d = -d;
    }
    return v + d;
}

void CParticleMove::Create(const ParticleMotionData* motion, const ParticleShapeData* shape, uint32_t life,
                           float fa, float fb) {
    *this = CParticleMove{};
    // The records are kept by pointer and read again in Init and Step, so they must outlive the
    // move.
    motion_ = motion;
    shape_ = shape;
    inverseLife = life > 0 ? 1.0f / static_cast<float>(life) : 0.0f;
    fractionA = fa;
    fractionB = fb;
    const bool orbit = motion && (motion->flags & kMoveOrbit);
    const bool clip = shape && shape->HasClip();
    kind_ = orbit ? (clip ? Kind::kOrbitClip : Kind::kOrbit) : (clip ? Kind::kClip : Kind::kStraight);
}

void CParticleMove::InitStraight(const m3d::Mat4& ctx) {
    const m3d::Vec3 local = shape_ ? GeneratePosition(*shape_, fractionA) : m3d::Vec3{};
    const m3d::Vec4 p4 = m3d::Transform(local, ctx);
    P = {p4.x, p4.y, p4.z};
    // Zero V and Acc with damping 1 make a straight Step leave the particle where it is.
    if (!motion_ || !(motion_->flags & kMoveMoving)) {
        V = Acc = {0, 0, 0};
        damping = 1.0f;
        return;
    }
    const m3d::Vec3 v = GenerateVelocity(*motion_, P, Translation(ctx), inverseLife, fractionB);
    const m3d::Vec3 acc = RollVec3(motion_->accelMin, motion_->accelMax);
    const uint64_t f = motion_->flags;
    // A radial direction comes from two world positions and already includes the context's
    // rotation, so only the row lengths are applied; the full matrix would turn it twice.
    m3d::Mat4 dir;
    if ((f & kMoveDirected) && (f & kMoveRadial))
        dir = m3d::Scaling(RowLength(ctx, 0), RowLength(ctx, 1), RowLength(ctx, 2));
    else
        dir = Orientation(ctx);
    V = m3d::TransformNormal(v, dir);
    Acc = m3d::TransformNormal(acc, dir);
    damping = motion_->damping;
}

// Each radius drives a circle about its own axis, and the three are added. With all phases 0 and r
// = (1, 2, 3) the offset is (3, 1, 2), which O turns before C is added.
m3d::Vec3 CParticleMove::Orbit(const m3d::Vec3& r, const m3d::Vec3& g) const {
    const m3d::Vec3 offset{std::cos(g.z) * r.z + std::sin(g.y) * r.y, std::sin(g.z) * r.z + std::cos(g.x) * r.x,
                           std::cos(g.y) * r.y + std::sin(g.x) * r.x};
    return C + m3d::TransformNormal(offset, O);
}

// InitStraight must have run: its P becomes the centre C, and its V goes on moving that centre.
void CParticleMove::InitOrbit(const m3d::Mat4& ctx) {
    const ParticleMotionData& m = *motion_;
    C = P;
    frame = 0;
    R = m.radiusStart;
    dR = (m.radiusEnd - m.radiusStart) * inverseLife;
    const auto sign = [&](m3d::Vec3 w) {
        if (m.flags & (kMoveOrbitSignX | kMoveOrbitSignY | kMoveOrbitSignZ)) {
            const uint32_t r = DrawInt();
            if ((m.flags & kMoveOrbitSignX) && (r & 1)) w.x = -w.x;
            if ((m.flags & kMoveOrbitSignY) && (r & 2)) w.y = -w.y;
            if ((m.flags & kMoveOrbitSignZ) && (r & 4)) w.z = -w.z;
        }
        return w;
    };
    // Start and end speeds draw their signs separately, so a particle can reverse during its life:
    // 0.1 to -0.1 over a life of 20 gives dW = -0.01.
    W = sign(m.orbitSpeedStart);
    const m3d::Vec3 end = sign(m.orbitSpeedEnd);
    dW = (end - W) * inverseLife;
    if (m.flags & kMoveOrderedOrbit) {
        const float a = fractionB * kTwoPi;
        G = {a, a, a};
    } else if (m.flags & kMoveOrbitAngles) {
        G = m.orbitAngles;
    } else {
        G = RollVec3({-m3d::kPi, -m3d::kPi, -m3d::kPi}, {m3d::kPi, m3d::kPi, m3d::kPi});
    }
    const float s0 = RowLength(ctx, 0), s1 = RowLength(ctx, 1), s2 = RowLength(ctx, 2);
    // The placement's own angles are added to the phases. Dividing by the row lengths first keeps
    // scale from distorting them.
    G.x += SafeAsin(-SafeDiv(ctx.m[2][1], s2));
    G.y += SafeAtan2(SafeDiv(ctx.m[2][0], s2), SafeDiv(ctx.m[2][2], s2));
    G.z += SafeAtan2(SafeDiv(ctx.m[0][1], s0), SafeDiv(ctx.m[1][1], s1));
    R = {R.x * s0, R.y * s1, R.z * s2};
    O = Rotation(ctx);
    P = Orbit(R, G);
    // Q is set about one step back, so P - Q gives a heading before the first Step.
    Q = Orbit(R - dR, G - (W - dW));
}

void CParticleMove::Init(const m3d::Mat4& ctx) {
    InitStraight(ctx);
    if ((kind_ == Kind::kOrbit || kind_ == Kind::kOrbitClip) && motion_) InitOrbit(ctx);
}

int CParticleMove::Step(const m3d::Mat4& ctx) {
    if (kind_ == Kind::kStraight || kind_ == Kind::kClip) {
        // Velocity changes before position: V.x = 2, Acc.x = 1 and damping 0.5 give 1.5, and P.x
        // moves by that 1.5 at once.
        V = (V + Acc) * damping;
        P = P + V;
    } else {
        // Q must be saved before P is recomputed, as the screen angle uses their difference.
        // Nothing here stops at the end of the life; R and W keep changing for as long as Step is
        // called.
        Q = P;
        V = (V + Acc) * damping;
        C = C + V;
        ++frame;
        R = R + dR;
        W = W + dW;
        G = G + W;
        P = Orbit(R, G);
    }
    // The context matters only for clipping here; moving it after Init shifts the clip box, not
    // the particle.
    if ((kind_ == Kind::kClip || kind_ == Kind::kOrbitClip) && shape_) return Clip(*shape_, P, V, ctx);
    return 0;
}

// Projects the motion vector as if it began at the world origin, so the particle's own position
// has no effect. Adding pi brings the result into 0 to 2 pi; with an identity camera and aspect 1,
// motion along +x gives 1.5 pi.
float CParticleMove::GetScreenAngle() const {
    const m3d::Vec3 d = (kind_ == Kind::kStraight || kind_ == Kind::kClip) ? V : P - Q;
    const CameraState& cam = Camera();
    const m3d::Vec3 s0 = m3d::TransformCoord({0, 0, 0}, cam.viewProjection);
    const m3d::Vec3 s1 = m3d::TransformCoord(d, cam.viewProjection);
    return std::atan2(-(s0.x - s1.x) * cam.aspect, s0.y - s1.y) + m3d::kPi;
}

}  // namespace particle
