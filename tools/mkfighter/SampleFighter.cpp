#include "tools/mkfighter/SampleFighter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/FaceArt.h"
#include "tools/kit/FighterLooks.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/SoundSynth.h"
#include "tools/kit/WaveWriter.h"

namespace fighter {

using kit::Gear;
using kit::Hair;
using kit::Look;
using kit::LookOf;
using kit::Prop;
using kit::VariantLook;

namespace {

constexpr float kPi = 3.14159265f;
float Rad(float degrees) { return degrees * kPi / 180.0f; }

// A class's measures: every length of the skeleton from its height h and
// girth g.
struct Dims {
    float h, g;
    float hipY, chestUp, headUp, shoulderUp, shoulderZ, upperArm, forearm, hipDrop, hipZ, thigh, shin;
    float ankle;  // the ankle's height over the sole
};

Dims DimsOf(int chara) {
    const Look& l = LookOf(chara);
    const float h = l.height, g = l.girth;
    return {h,        g,        5.0f * h, 3.0f * h, 3.0f * h, 1.6f * h, 1.3f + 0.45f * g, 2.3f * h, 2.1f * h,
            0.2f * h, 0.45f + 0.3f * g, 2.2f * h, 2.1f * h, 0.5f * h};
}

struct BoneDef {
    const char* name;
    int32_t parent;
    float x, y, z;  // local offset from the parent
};

std::vector<BoneDef> BodyBones(const Dims& d) {
    std::vector<BoneDef> b(kBodyBones);
    b[kRoot] = {"root", -1, 0, 0, 0};
    b[kHips] = {"hips", kRoot, 0, d.hipY, 0};
    b[kChest] = {"chest", kHips, 0, d.chestUp, 0};
    b[kHead] = {"head", kChest, 0, d.headUp, 0};
    b[kArm] = {"arm", kChest, 0, d.shoulderUp, -d.shoulderZ};
    b[kHand] = {"hand", kForearm, 0, -d.forearm, 0};
    b[kFoot] = {"foot", kShin, 0, -d.shin, 0};
    return b;
}

std::vector<BoneDef> LimbBones(const Dims& d) {
    return {
        {"forearm", kArm, 0, -d.upperArm, 0},
        {"arm2", kChest, 0, d.shoulderUp, d.shoulderZ},
        {"forearm2", kArm2, 0, -d.upperArm, 0},
        {"hand2", kForearm2, 0, -d.forearm, 0},
        {"thigh", kHips, 0, -d.hipDrop, -d.hipZ},
        {"shin", kThigh, 0, -d.thigh, 0},
        {"thigh2", kHips, 0, -d.hipDrop, d.hipZ},
        {"shin2", kThigh2, 0, -d.thigh, 0},
        {"foot2", kShin2, 0, -d.shin, 0},
        {"skinhips", kHips, 0, 0, 0},
        {"skinchest", kChest, 0, 0, 0},
        {"skinhead", kHead, 0, 0, 0},
        {"skinarm", kArm, 0, 0, 0},
        {"skinhand", kHand, 0, 0, 0},
        {"skinfoot", kFoot, 0, 0, 0},
        {"cloakhold", kHips, 0, -d.hipDrop, 0},
    };
}

struct V2 {
    float x, y;
};
V2 Dir(float degrees) { return {std::cos(Rad(degrees)), std::sin(Rad(degrees))}; }
V2 Turn(V2 v, float degrees) {
    const float c = std::cos(Rad(degrees)), s = std::sin(Rad(degrees));
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
V2 Plus(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
float Degrees(V2 v) { return std::atan2(v.y, v.x) * 180.0f / kPi; }

// A limb's pose: the target of its end (model space, the root's, for the
// hand's wrist or the foot's sole), or its two joints' turns from hanging
// straight down its parent (degrees, counter-clockwise seen from -z).
struct Limb {
    bool ik = false;
    float x = 0, y = 0;
};
Limb At(float x, float y) { return {true, x, y}; }
Limb Turns(float upper, float lower) { return {false, upper, lower}; }

// A whole-body pose. Turns are in degrees, counter-clockwise seen from -z:
// with the figure facing -x a positive turn leans it forward.
struct Pose {
    float hx = 0, hy = 0;  // the hips' offset
    float tilt = 0;        // the hips' turn (everything above and the legs)
    float lean = 0;        // the chest's turn on the hips
    float nod = 0;         // the head's turn on the chest
    Limb armF, armB, legF, legB;
    int reach = 0;  // 1: the hips lunge until the front hand reaches its target; 2: the front foot
};

// Two-bone reach in the plane: the world angles of the upper and the lower
// bone from joint s to the end at t (or as near as the bones reach); bend +1
// turns the middle joint counter-clockwise off the line from s to t (an
// elbow under a reaching arm, behind a hanging one), -1 clockwise (a knee
// ahead of a standing leg).
void Reach(V2 s, V2 t, float l1, float l2, float bend, float* a1, float* a2) {
    const V2 st{t.x - s.x, t.y - s.y};
    float dist = std::hypot(st.x, st.y);
    const float base = Degrees(st);
    dist = std::clamp(dist, std::fabs(l1 - l2) + 0.01f, (l1 + l2) * 0.999f);
    const float c = std::clamp((l1 * l1 + dist * dist - l2 * l2) / (2.0f * l1 * dist), -1.0f, 1.0f);
    *a1 = base + bend * std::acos(c) * 180.0f / kPi;
    const V2 elbow = Plus(s, {l1 * Dir(*a1).x, l1 * Dir(*a1).y});
    const V2 end = Plus(s, {dist * Dir(base).x, dist * Dir(base).y});
    *a2 = Degrees({end.x - elbow.x, end.y - elbow.y});
}

// The bones a pose turns, and their turns (degrees) with the hips' offset.
struct Solved {
    float hx, hy;
    float turn[kLimbEnd] = {};
};

Solved Solve(Pose p, const Dims& d) {
    const float reachAll = (d.upperArm + d.forearm) * 0.97f, legAll = (d.thigh + d.shin) * 0.97f;
    for (int pass = 0; pass < 2; ++pass) {
        const V2 hips{p.hx, d.hipY + p.hy};
        const V2 chest = Plus(hips, Turn({0, d.chestUp}, p.tilt));
        const V2 shoulder = Plus(chest, Turn({0, d.shoulderUp}, p.tilt + p.lean));
        const V2 hip = Plus(hips, Turn({0, -d.hipDrop}, p.tilt));
        const V2 joint = p.reach == 1 ? shoulder : hip;
        const Limb& limb = p.reach == 1 ? p.armF : p.legF;
        const float all = p.reach == 1 ? reachAll : legAll;
        if (!p.reach || !limb.ik) break;
        const float dy = limb.y + (p.reach == 2 ? d.ankle : 0.0f) - joint.y;
        if (std::fabs(dy) >= all) break;
        const float dx = limb.x - joint.x + std::sqrt(all * all - dy * dy);
        if (dx >= 0.0f) break;
        p.hx += dx;
    }
    Solved s{p.hx, p.hy};
    s.turn[kHips] = p.tilt;
    s.turn[kChest] = p.lean;
    s.turn[kHead] = p.nod;
    const V2 hips{p.hx, d.hipY + p.hy};
    const V2 chest = Plus(hips, Turn({0, d.chestUp}, p.tilt));
    const V2 shoulder = Plus(chest, Turn({0, d.shoulderUp}, p.tilt + p.lean));
    const V2 hip = Plus(hips, Turn({0, -d.hipDrop}, p.tilt));
    const float chestAngle = p.tilt + p.lean;
    const auto limb = [&](const Limb& l, V2 joint, float parentAngle, float l1, float l2, float bend, int32_t upper,
                          int32_t lower, int32_t end, bool flatEnd) {
        float a1, a2;
        const float hanging = parentAngle - 90.0f;
        if (l.ik) {
            Reach(joint, {l.x, l.y}, l1, l2, bend, &a1, &a2);
        } else {
            a1 = hanging + l.x;
            a2 = a1 + l.y;
        }
        s.turn[upper] = a1 - hanging;
        s.turn[lower] = a2 - a1;
        s.turn[end] = flatEnd ? -(a2 + 90.0f) : 0.0f;
    };
    limb(p.armF, shoulder, chestAngle, d.upperArm, d.forearm, 1.0f, kArm, kForearm, kHand, false);
    limb(p.armB, shoulder, chestAngle, d.upperArm, d.forearm, 1.0f, kArm2, kForearm2, kHand2, false);
    // Leg targets are the soles': the ankle is over them.
    const auto sole = [&](Limb l) {
        if (l.ik) l.y += d.ankle;
        return l;
    };
    limb(sole(p.legF), hip, p.tilt, d.thigh, d.shin, -1.0f, kThigh, kShin, kFoot, true);
    limb(sole(p.legB), hip, p.tilt, d.thigh, d.shin, -1.0f, kThigh2, kShin2, kFoot2, true);
    // A positive turn swings a knee back.
    s.turn[kCloakHold] = std::max({0.0f, s.turn[kThigh], s.turn[kThigh2]});
    return s;
}

// The poses the motions are made of, for a build.
Pose Stance(const Dims& d) {
    const float h = d.h;
    Pose p;
    p.hy = -0.35f * h;
    p.lean = 6.0f;
    p.armF = At(-2.6f * h, 9.0f * h);
    p.armB = At(-1.3f * h, 8.4f * h);
    p.legF = At(-1.4f * h, 0.0f);
    p.legB = At(1.5f * h, 0.0f);
    return p;
}

Pose Crouch(const Dims& d) {
    const float h = d.h;
    Pose p;
    p.hy = -kCrouchDrop * h;
    p.lean = 5.0f;
    p.armF = At(-2.5f * h, 6.8f * h);
    p.armB = At(-1.3f * h, 6.2f * h);
    p.legF = At(-1.8f * h, 0.0f);
    p.legB = At(1.6f * h, 0.0f);
    return p;
}

Pose Air(const Dims& d) {
    const float h = d.h;
    Pose p;
    p.hy = 0.3f * h;
    p.lean = 10.0f;
    p.armF = At(-2.4f * h, 10.2f * h);
    p.armB = At(0.6f * h, 8.8f * h);
    p.legF = At(-1.6f * h, 2.4f * h);
    p.legB = At(0.4f * h, 1.2f * h);
    return p;
}

Pose Lying(const Dims& d) {
    Pose p;
    p.hy = 1.0f - d.hipY;
    p.tilt = -90.0f;
    p.nod = 15.0f;
    p.armF = Turns(40.0f, -20.0f);
    p.armB = Turns(-30.0f, -10.0f);
    p.legF = Turns(10.0f, -5.0f);
    p.legB = Turns(-5.0f, -15.0f);
    return p;
}

Pose Guard(Pose base, const Dims& d) {
    const float h = d.h, y = base.hy;
    base.lean -= 8.0f;
    base.nod = 10.0f;
    base.armF = At(-1.9f * h, 10.3f * h + y);
    base.armB = At(-1.7f * h, 8.9f * h + y);
    return base;
}

Pose Recoil(Pose base, const Dims& d) {
    base.hx += 0.7f * d.h;
    base.lean -= 25.0f;
    base.nod = -20.0f;
    base.armF = Turns(-50.0f, 30.0f);
    base.armB = Turns(20.0f, 20.0f);
    return base;
}

struct Key {
    uint32_t frame;
    Pose pose;
};

Pose BaseOf(Posture posture, const Dims& d) {
    switch (posture) {
        case Posture::Crouching: return Crouch(d);
        case Posture::Airborne: return Air(d);
        case Posture::Lying: return Lying(d);
        default: return Stance(d);
    }
}

bool Heavy(const MotionInfo& m) {
    const std::string n = m.name ? m.name : "";
    return n.rfind("ath", 0) == 0 || n.rfind("atsith", 0) == 0 || n.rfind("atjh", 0) == 0 || n == "gcsmash" ||
           (m.attackTo > m.attackFrom + 4);
}

// An attack: wind up, the striking limb out over the active frames (the
// hips lunge until it reaches), then back.
std::vector<Key> AttackKeysOf(const MotionInfo& m, const Dims& d) {
    const float h = d.h;
    const Pose base = BaseOf(m.posture, d);
    const bool kick = StrikeBone(m) == kFoot, heavy = Heavy(m);
    const float y = base.hy;
    Pose wind = base, strike = base;
    if (kick) {
        wind.legF = At(-1.0f * h, 2.8f * h + (m.posture == Posture::Airborne ? 1.0f * h : 0.0f));
        wind.lean -= 5.0f;
        strike.lean -= heavy ? 22.0f : 14.0f;
        strike.reach = 2;
        const float ty = m.posture == Posture::Crouching ? 3.6f * h : m.posture == Posture::Airborne ? 5.0f * h : 7.0f * h;
        strike.legF = At(-6.0f, ty);
        strike.armF = At(-1.4f * h, 9.6f * h + y);
        strike.armB = At(1.2f * h, 8.0f * h + y);
    } else {
        wind.armF = At(-0.4f * h, 9.0f * h + y);
        wind.lean -= heavy ? 12.0f : 4.0f;
        strike.lean += heavy ? 16.0f : 10.0f;
        strike.reach = 1;
        const float ty = m.posture == Posture::Crouching ? 8.0f * h - kCrouchDrop * h
                         : m.posture == Posture::Airborne ? 7.0f * h
                                                          : 8.0f * h;
        strike.armF = At(-6.0f, ty);
        strike.armB = At(0.4f * h, 8.0f * h + y);
        if (m.posture == Posture::Standing) strike.legF = At(-2.2f * h, 0.0f);
    }
    std::vector<Key> keys{{0, base}};
    const uint32_t windAt = m.attackFrom / 2;
    if (windAt > 0 && windAt < m.attackFrom) keys.push_back({windAt, wind});
    keys.push_back({m.attackFrom, strike});
    keys.push_back({m.attackTo, strike});
    keys.push_back({m.length, base});
    return keys;
}

std::vector<Key> KeysOf(const MotionInfo& m, const Dims& d) {
    const float h = d.h;
    const uint32_t n = m.length, half = n / 2, quarter = n / 4;
    const std::string name = m.name ? m.name : "";
    if (m.attackFrom) return AttackKeysOf(m, d);
    const Pose stance = Stance(d), crouch = Crouch(d), air = Air(d), lying = Lying(d);
    if (name == "stand0" || name == "stand1" || name == "turn") {
        Pose breathe = stance;
        breathe.hy -= 0.25f * h;
        breathe.armF.y -= 0.3f * h;
        breathe.nod = 4.0f;
        return {{0, stance}, {half, breathe}, {n, stance}};
    }
    if (name == "fwalk" || name == "bwalk") {
        const float s = name == "fwalk" ? 1.0f : -1.0f;
        Pose a = stance, b = stance, c = stance, e = stance;
        a.legF = At(-1.6f * h * s, 0), a.legB = At(1.6f * h * s, 0);
        b.legF = At(0, 0), b.legB = At(0, 1.0f * h);
        c.legF = At(1.6f * h * s, 0), c.legB = At(-1.6f * h * s, 0);
        e.legF = At(0, 1.0f * h), e.legB = At(0, 0);
        b.hy += 0.2f * h, e.hy += 0.2f * h;
        c.armB = At(-2.2f * h, 8.6f * h), a.armB = At(-0.4f * h, 8.2f * h), e.armB = a.armB;
        return {{0, a}, {quarter, b}, {half, c}, {half + quarter, e}, {n, a}};
    }
    if (name == "fstep") {
        Pose dash = stance;
        dash.lean = 24.0f;
        dash.hy = -0.9f * h;
        dash.legF = At(-2.4f * h, 0.6f * h);
        dash.legB = At(2.6f * h, 0.0f);
        dash.armF = At(-1.6f * h, 7.6f * h);
        dash.armB = At(2.2f * h, 7.4f * h);
        return {{0, stance}, {4, dash}, {12, dash}, {n, stance}};
    }
    if (name == "bstep") {
        Pose hop = stance;
        hop.lean = -10.0f;
        hop.hy = 0.3f * h;
        hop.legF = At(-1.2f * h, 1.0f * h);
        hop.legB = At(1.2f * h, 0.4f * h);
        hop.armB = At(1.6f * h, 8.4f * h);
        return {{0, stance}, {5, hop}, {11, hop}, {n, stance}};
    }
    if (name == "jumpbgn" || name == "land") {
        Pose low = crouch;
        low.hy = -1.3f * h;
        low.lean = 14.0f;
        return name == "land" ? std::vector<Key>{{0, low}, {n, stance}} : std::vector<Key>{{0, stance}, {n, low}};
    }
    if (name == "jumpup" || name == "jumptop") {
        Pose tuck = air;
        tuck.legF = At(-1.8f * h, 3.2f * h);
        tuck.legB = At(-0.2f * h, 2.4f * h);
        return {{0, air}, {n, tuck}};
    }
    if (name == "jumpfall") {
        Pose open = air;
        open.legF = At(-1.2f * h, 0.5f * h);
        open.legB = At(1.0f * h, 0.2f * h);
        return {{0, air}, {n, open}};
    }
    if (name == "dgstand" || name == "dgsit") {
        const Pose base = name == "dgsit" ? crouch : stance;
        return {{0, base}, {3, Recoil(base, d)}, {9, Recoil(base, d)}, {n, base}};
    }
    if (name == "dgair" || name == "dgfall") {
        Pose thrownBack = air;
        thrownBack.tilt = -45.0f;
        thrownBack.nod = -25.0f;
        thrownBack.armF = Turns(-100.0f, 20.0f);
        thrownBack.armB = Turns(-140.0f, 10.0f);
        thrownBack.legF = Turns(-40.0f, 30.0f);
        thrownBack.legB = Turns(-10.0f, 50.0f);
        Pose flat = thrownBack;
        flat.tilt = -80.0f;
        return {{0, thrownBack}, {n, flat}};
    }
    if (name == "down") {
        Pose still = lying;
        still.nod = 0.0f;
        return {{0, lying}, {half, still}, {n, still}};
    }
    if (name == "wake") {
        Pose sit = lying;
        sit.tilt = -15.0f;
        sit.lean = 20.0f;
        sit.hy = 1.2f - d.hipY;
        sit.nod = 0.0f;
        sit.legF = At(-3.4f * h, 0.2f), sit.legB = At(-2.0f * h, 0.0f);
        sit.armB = At(2.0f * h, 0.4f);
        sit.armF = At(-2.0f * h, 4.0f * h);
        return {{0, lying}, {8, sit}, {14, crouch}, {n, stance}};
    }
    if (name.rfind("gd", 0) == 0 || name.rfind("df", 0) == 0) {
        const Pose base = BaseOf(m.posture, d);
        const Pose guard = Guard(base, d);
        Pose pushed = guard;
        if (name.rfind("df", 0) == 0) pushed.hx += 0.6f * h, pushed.lean -= 6.0f;
        return {{0, guard}, {3, pushed}, {n, guard}};
    }
    if (name == "thcatch") {
        Pose grab = stance;
        grab.lean = 18.0f;
        grab.armF = At(-4.4f * h, 8.8f * h);
        grab.armB = At(-4.0f * h, 8.0f * h);
        grab.legF = At(-2.2f * h, 0);
        return {{0, stance}, {6, grab}, {n, grab}};
    }
    if (name == "throw") {
        Pose grab = stance, lift = stance, slam = stance;
        grab.armF = At(-4.0f * h, 8.8f * h), grab.armB = At(-3.6f * h, 8.2f * h), grab.lean = 15.0f;
        lift.lean = -22.0f, lift.nod = -10.0f;
        lift.armF = At(0.6f * h, 13.0f * h), lift.armB = At(1.0f * h, 12.6f * h);
        slam.lean = 30.0f;
        slam.armF = At(-4.0f * h, 4.6f * h), slam.armB = At(-3.6f * h, 4.2f * h);
        slam.legF = At(-2.4f * h, 0);
        return {{0, grab}, {15, lift}, {25, slam}, {n, stance}};
    }
    if (name == "thrown") {
        Pose lifted = Recoil(stance, d), over = lying;
        lifted.tilt = -50.0f;
        lifted.hy = 1.5f * h;
        over.tilt = -160.0f;
        over.hy = 2.0f * h;
        return {{0, Recoil(stance, d)}, {15, lifted}, {30, over}, {n, lying}};
    }
    if (name == "win1" || name == "winlp") {
        Pose up = stance, pump = stance;
        up.hy = -0.1f * h, up.lean = -6.0f, up.nod = -10.0f;
        up.armF = At(-0.9f * h, 14.4f * h);
        up.armB = At(0.9f * h, 7.0f * h);
        up.legF = At(-1.0f * h, 0), up.legB = At(1.0f * h, 0);
        pump = up;
        pump.armF = At(-1.4f * h, 13.4f * h);
        if (name == "win1") return {{0, stance}, {20, up}, {n, up}};
        return {{0, up}, {half, pump}, {n, up}};
    }
    if (name == "tuplose" || name == "tuplosel") {
        Pose slump = name == "tuplosel" ? crouch : stance;
        if (name == "tuplosel") slump.hy = -2.6f * h, slump.legB = At(2.0f * h, 0);
        slump.lean = 28.0f;
        slump.nod = 30.0f;
        slump.armF = Turns(-8.0f, -5.0f);
        slump.armB = Turns(4.0f, -5.0f);
        return {{0, name == "tuplosel" ? crouch : stance}, {n, slump}};
    }
    if (name == "sit0") return {{0, stance}, {n, crouch}};
    if (name == "sit2") return {{0, crouch}, {n, stance}};
    if (name == "sit1" || name == "turnsit") {
        Pose breathe = crouch;
        breathe.hy -= 0.2f * h;
        return {{0, crouch}, {half, breathe}, {n, crouch}};
    }
    if (name == "appear1") {
        Pose kneel = crouch, flourish = stance;
        kneel.hy = -2.6f * h, kneel.nod = 30.0f, kneel.lean = 20.0f;
        kneel.legB = At(2.0f * h, 0);
        kneel.armF = Turns(-10.0f, -10.0f);
        flourish.armF = At(-3.0f * h, 12.0f * h);
        flourish.lean = -4.0f;
        return {{0, kneel}, {10, crouch}, {15, flourish}, {n, stance}};
    }
    if (name == "appeal") {
        Pose a = stance, b = stance;
        a.lean = -8.0f, a.nod = -8.0f;
        a.armF = At(-3.6f * h, 9.6f * h);
        a.armB = At(0.8f * h, 10.6f * h);
        b = a;
        b.armF = At(-3.0f * h, 10.8f * h);
        return {{0, stance}, {10, a}, {20, b}, {30, a}, {n, stance}};
    }
    // An own motion without an attack: a gesture in its posture.
    Pose base = BaseOf(m.posture, d), gesture = base;
    if (m.posture == Posture::Standing) {
        gesture.lean = -4.0f;
        gesture.armF = At(-3.8f * h, 10.4f * h);
        gesture.armB = At(-3.0f * h, 9.0f * h);
    } else if (m.posture != Posture::Lying) {
        gesture.armF = At(-3.0f * h, 9.0f * h + base.hy);
    }
    return {{0, base}, {half, gesture}, {n, base}};
}

kit::QuatKey ZTurn(uint32_t frame, float degrees) {
    const float half = Rad(degrees) * 0.5f;
    return {frame, 0, 0, std::sin(half), std::cos(half)};
}

constexpr int32_t kPosedBones[] = {kHips,  kChest, kHead,   kArm,   kForearm, kHand,   kArm2, kForearm2,
                                   kHand2, kThigh, kShin,   kFoot,  kThigh2,  kShin2, kFoot2};

}  // namespace

Bone StrikeBone(const MotionInfo& m) {
    const std::string n = m.name ? m.name : "";
    return !n.empty() && (n.back() == 'b' || n.back() == 'B') ? kFoot : kHand;
}


const std::vector<MotionInfo>& Motions() {
    using P = Posture;
    constexpr P S = P::Standing, C = P::Crouching, A = P::Airborne, L = P::Lying;
    // The script's motion numbers; attacks keep their frames clear of the
    // motion's ends so the zero keys around the active frames fit.
    static const std::vector<MotionInfo> motions = {
        {"stand0", 60, S, 0, 0},    // 0
        {"stand1", 60, S, 0, 0},    // 1
        {"sit1", 60, C, 0, 0},      // 2
        {"fwalk", 30, S, 0, 0},     // 3
        {"bwalk", 30, S, 0, 0},     // 4
        {"fstep", 16, S, 0, 0},     // 5
        {"bstep", 16, S, 0, 0},     // 6
        {"turn", 8, S, 0, 0},       // 7
        {"jumpbgn", 4, S, 0, 0},    // 8
        {"jumpup", 20, A, 0, 0},    // 9
        {"land", 6, C, 0, 0},       // 10
        {"ats", 20, S, 4, 7},       // 11
        {"atsits", 20, C, 5, 8},    // 12
        {"aths", 30, S, 8, 12},     // 13
        {"dgfall", 30, A, 0, 0},    // 14
        {"win1", 40, S, 0, 0},      // 15
        {"winlp", 60, S, 0, 0},     // 16
        {"tuplose", 30, S, 0, 0},   // 17
        {"tuplosel", 60, C, 0, 0},  // 18
        {"sit0", 6, C, 0, 0},       // 19
        {"appear1", 20, S, 0, 0},   // 20
        {"sit2", 6, C, 0, 0},       // 21
        {"turnsit", 8, C, 0, 0},    // 22
        {"jumptop", 10, A, 0, 0},   // 23
        {"jumpfall", 20, A, 0, 0},  // 24
        {"atb", 18, S, 3, 6},       // 25
        {"athb", 32, S, 10, 14},    // 26
        {"atsiths", 28, C, 7, 11},  // 27
        {"atjs", 16, A, 3, 8},      // 28
        {"atjhs", 20, A, 5, 10},    // 29
        {"dgstand", 16, S, 0, 0},   // 30
        {"dgsit", 16, C, 0, 0},     // 31
        {"dgair", 30, A, 0, 0},     // 32
        {"down", 40, L, 0, 0},      // 33
        {"wake", 20, L, 0, 0},      // 34
        {"gdstand", 12, S, 0, 0},   // 35
        {"gdsit", 12, C, 0, 0},     // 36
        {"gdsky", 12, A, 0, 0},     // 37
        {"dfstand", 12, S, 0, 0},   // 38
        {"dfsit", 12, C, 0, 0},     // 39
        {"dfsky", 12, A, 0, 0},     // 40
        {"thcatch", 20, S, 0, 0},   // 41
        {"throw", 40, S, 0, 0},     // 42
        {"thrown", 40, S, 0, 0},    // 43
        {"appeal", 40, S, 0, 0},    // 44
        {"atsitb", 20, C, 4, 7},    // 45
        {"atsithb", 30, C, 9, 13},  // 46
        {"atjb", 16, A, 4, 8},      // 47
        {"atjhb", 22, A, 6, 11},    // 48
        {"gcsmash", 24, S, 6, 10},  // 49
    };
    return motions;
}

namespace {

struct V3 {
    float x, y, z;
};

V3 Add(V3 a, V3 b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Every bone's rest position in model space.
std::vector<V3> RestPositions(const Dims& d) {
    std::vector<BoneDef> defs = BodyBones(d);
    defs.resize(kChainEnd, BoneDef{"", kRoot, 0, 0, 0});
    for (const BoneDef& b : LimbBones(d)) defs.push_back(b);
    std::vector<V3> at(defs.size(), V3{0, 0, 0});
    std::vector<bool> done(defs.size(), false);
    const std::function<V3(size_t)> place = [&](size_t i) -> V3 {
        if (done[i]) return at[i];
        const BoneDef& b = defs[i];
        const V3 parent = b.parent < 0 ? V3{0, 0, 0} : place(static_cast<size_t>(b.parent));
        at[i] = {parent.x + b.x, parent.y + b.y, parent.z + b.z};
        done[i] = true;
        return at[i];
    };
    for (size_t i = 0; i < defs.size(); ++i) place(i);
    return at;
}

// A piece of cloth on a class's cloth chains: side by side across the body
// (z from the near side, or x from the front for a sheet at a side), each
// chain's bones from the top down, the top one on the anchor (the cloth
// simulation holds it to its bone and swings the others). The chains' bone
// numbers are those the class's fighter hands to its cloth simulation; the
// chains of a sheet whose points are linked side by side run in the order
// of those links (each chain's second side neighbour the next chain).
struct ClothPiece {
    int32_t anchor;
    std::vector<std::vector<int32_t>> chains;
    float x, top, length;  // behind the anchor, its top over it, the length down
    float width;           // across the chains, z
    enum class Colour : uint8_t { Cloak, Bottom, Top, Trim, Hair } colour;
    float z = 0.0f;        // the middle's offset across
    float depth = 0.0f;    // along x from the first chain to the last (a lone chain: its strip's depth)
    // What of the look's clothes the piece stands for (no box is drawn for it).
    enum class Replaces : uint8_t { None, Cloak, Skirt } replaces = Replaces::None;
};

std::vector<ClothPiece> ClothOf(int chara, const Dims& d) {
    const Look& l = LookOf(chara);
    const float h = d.h, g = d.g, sz = d.shoulderZ;
    std::vector<ClothPiece> out;
    const float hs = l.head * h;
    using C = ClothPiece::Colour;
    using R = ClothPiece::Replaces;
    switch (chara) {
        case 7:  // the Captain's cloak, on four chains across his back
            out.push_back({kChest, {{74, 75, 76}, {82, 83, 84}, {86, 87, 88}, {94, 95, 96}}, 1.5f * g, 1.9f * h,
                           6.4f * h, 2.0f * (sz + 0.2f), C::Cloak});
            break;
        case 1: {  // Hime's dress: four sheets round her skirt, in front, behind and at each side
            const float fx = 1.4f * g + 0.12f, side = sz + 0.1f, top = -0.1f * h, len = 2.9f * h;
            const auto chain = [](int32_t first) {
                std::vector<int32_t> c;
                for (int32_t b = first; b < first + 6; ++b) c.push_back(b);
                return c;
            };
            out.push_back({kHips, {chain(132), chain(126), chain(138)}, -fx, top, len, 2.0f * (sz - 0.15f), C::Bottom,
                           0.0f, 0.0f, R::Skirt});
            out.push_back({kHips, {chain(85), chain(79), chain(91)}, fx, top, len, 2.0f * (sz - 0.15f), C::Bottom, 0.0f,
                           0.0f, R::Skirt});
            out.push_back({kHips, {chain(73), chain(67)}, 0.0f, top, len, 0.0f, C::Bottom, -side, 2.0f * (fx - 0.3f),
                           R::Skirt});
            out.push_back({kHips, {chain(115), chain(104)}, 0.0f, top, len, 0.0f, C::Bottom, side, 2.0f * (fx - 0.3f),
                           R::Skirt});
            break;
        }
        case 2: {  // Souryo's sash, hanging from his belt in front; his robe's skirt at the sides and behind
            out.push_back({kHips, {{105, 106, 107}}, -1.3f * g, 1.1f * h, 4.0f * h, 0.9f, C::Bottom});
            const float side = sz - 0.2f, len = 4.1f * h;
            out.push_back({kHips, {{45}, {47}}, 1.15f * g + 0.15f, 1.0f * h, len, 2.0f * (sz - 0.45f), C::Top, 0.0f,
                           0.0f, R::Cloak});
            out.push_back({kHips, {{23}}, 0.0f, 1.0f * h, len, 0.24f, C::Top, -side, 2.0f * g, R::Cloak});
            out.push_back({kHips, {{25}}, 0.0f, 1.0f * h, len, 0.24f, C::Top, side, 2.0f * g, R::Cloak});
            break;
        }
        case 4:  // the Assassin's scarf: two tails from the back of his hood, a sash end at his belt
            out.push_back({kHead, {{32, 33}, {35, 36}}, 1.35f * hs, -0.6f * hs, 3.6f * h, 0.8f, C::Trim});
            out.push_back({kHips, {{44, 45}}, 1.2f * g, 1.1f * h, 2.4f * h, 0.5f, C::Trim});
            break;
        case 5:  // the Gunner's coat tail, down the back from the belt
            out.push_back({kHips, {{58, 59, 60}}, 1.2f * g, 1.0f * h, 4.2f * h, 2.0f * (sz - 0.3f), C::Top});
            break;
        case 6: {  // the Dancer's two ribbons of hair from the back of her head; her skirt's six strips
            out.push_back({kHead, {{120, 121, 122}, {124, 125, 126}}, 1.3f * hs, 0.6f * hs, 3.8f * h, 0.6f, C::Hair});
            const float fx = 1.4f * g + 0.1f, side = sz + 0.1f, top = -0.2f * h, len = 2.4f * h;
            const float across = 2.0f * (sz - 0.3f);
            out.push_back({kHips, {{21, 22}, {39, 40}}, -fx, top, len, across, C::Bottom, 0.0f, 0.0f, R::Skirt});
            out.push_back({kHips, {{56, 57}, {58, 59}}, fx, top, len, across, C::Bottom, 0.0f, 0.0f, R::Skirt});
            out.push_back({kHips, {{41, 42}}, 0.0f, top, len, 0.24f, C::Bottom, -side, 2.0f * (fx - 0.3f), R::Skirt});
            out.push_back({kHips, {{43, 44}}, 0.0f, top, len, 0.24f, C::Bottom, side, 2.0f * (fx - 0.3f), R::Skirt});
            break;
        }
        case 9:  // the Dwarf's mail skirt: two flaps on each hip, in front of and behind the hip joint
            for (int i = 0; i < 4; ++i) {
                const float zs = i < 2 ? -(sz + 0.05f) : sz + 0.05f, xs = (i % 2 == 0 ? -0.5f : 0.5f) * g;
                out.push_back({kHips, {{83 + 2 * i}}, xs, 1.0f * h, 2.2f * h, 0.24f, C::Top, zs, 0.9f * g});
            }
            break;
        default: break;
    }
    return out;
}

// A chain bone put on a joint of a leg (at the joint itself).
struct LegJoint {
    int32_t bone, joint;
};

std::vector<LegJoint> LegJointsOf(int chara) {
    switch (chara) {
        case 7:  // the Captain's capsules: hip to knee to ankle of each leg, and across from leg to leg
            return {{50, kThigh}, {51, kShin}, {52, kFoot}, {54, kThigh2}, {55, kShin2}, {56, kFoot2}};
        default: return {};
    }
}

// The direction across a piece's chains at rest: +z, or from its first chain
// to its last.
V3 AcrossOf(const ClothPiece& piece) {
    if (piece.chains.size() < 2) return {0, 0, 1};
    const float l = std::hypot(piece.depth, piece.width);
    return l > 0.0f ? V3{piece.depth / l, 0, piece.width / l} : V3{0, 0, 1};
}

// A piece's first bone and one past its last.
std::pair<int32_t, int32_t> BonesOf(const ClothPiece& piece) {
    int32_t lo = kLimbEnd, hi = 0;
    for (const auto& chain : piece.chains)
        for (int32_t b : chain) lo = std::min(lo, b), hi = std::max(hi, b + 1);
    return {lo, hi};
}

constexpr int32_t kPaletteBones = 60;

// Cloth whose chains are near enough the limb bones shares the body's run
// (and the body mesh, so that the mesh numbers a class's script names stay
// as they are); the body's run starts at its first bone.
bool InBody(const ClothPiece& piece) { return BonesOf(piece).first >= kLimbEnd - kPaletteBones; }

int32_t BodyRunStart(int chara) {
    int32_t start = kChainEnd;
    for (const ClothPiece& piece : ClothOf(chara, DimsOf(chara)))
        if (InBody(piece)) start = std::min(start, BonesOf(piece).first);
    return start;
}

// The skeleton's palette runs: one over each other piece of cloth's chains,
// the body's last (no run longer than a palette holds).
std::vector<int32_t> PaletteRuns(int chara) {
    std::vector<int32_t> marks;
    for (const ClothPiece& piece : ClothOf(chara, DimsOf(chara))) {
        if (InBody(piece)) continue;
        marks.push_back(BonesOf(piece).first);
        marks.push_back(BonesOf(piece).second);
    }
    marks.push_back(BodyRunStart(chara));
    marks.push_back(kLimbEnd);
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    std::vector<int32_t> runs;
    for (int32_t m : marks) {
        while (!runs.empty() && m - runs.back() > kPaletteBones) runs.push_back(runs.back() + kPaletteBones);
        runs.push_back(m);
    }
    return runs;
}

// The run of a piece (its first bone's), or of the limb bones.
int32_t RunOf(const std::vector<int32_t>& runs, int32_t bone) {
    for (size_t i = 0; i + 1 < runs.size(); ++i)
        if (bone >= runs[i] && bone < runs[i + 1]) return static_cast<int32_t>(i);
    return 0;
}

// The rest position (model space) of the bone of chain c at link k of a
// piece, over its anchor's rest position.
V3 ClothRest(const ClothPiece& piece, V3 anchor, size_t c, size_t k) {
    const size_t chains = piece.chains.size(), links = piece.chains[c].size();
    const float t = chains == 1 ? 0.0f : static_cast<float>(c) / static_cast<float>(chains - 1) - 0.5f;
    const float down = piece.length * static_cast<float>(k) / static_cast<float>(links);
    return {anchor.x + piece.x + piece.depth * t, anchor.y + piece.top - down, anchor.z + piece.z + piece.width * t};
}

}  // namespace

kit::Bytes Skeleton(int chara) {
    const Dims d = DimsOf(chara);
    std::vector<kit::KntcBone> bones;
    const auto add = [&bones](const BoneDef& def) {
        kit::KntcBone b;
        b.name = def.name;
        b.parent = def.parent;
        b.localBind[12] = def.x;  // fourth row: translation
        b.localBind[13] = def.y;
        b.localBind[14] = def.z;
        bones.push_back(b);
    };
    for (const BoneDef& def : BodyBones(d)) add(def);
    // Chains of three: the head of each sits on its anchor at an offset of
    // its own, the two below it hang down and back.
    constexpr int32_t kAnchors[3] = {kHips, kChest, kHead};
    for (int32_t i = kBodyBones; i < kChainEnd; ++i) {
        const int32_t link = (i - kBodyBones) % 3;
        kit::KntcBone b;
        b.name = "c" + std::to_string(i);
        if (link == 0) {
            b.parent = kAnchors[((i - kBodyBones) / 3) % 3];
            b.localBind[12] = 0.05f * static_cast<float>(i) - 3.5f;
            b.localBind[13] = 0.5f;
            b.localBind[14] = 0.02f * static_cast<float>(i % 11);
        } else {
            b.parent = i - 1;
            b.localBind[13] = -0.6f - 0.1f * static_cast<float>(link);
            b.localBind[14] = 0.1f;
        }
        bones.push_back(b);
    }
    for (const BoneDef& def : LimbBones(d)) add(def);
    // Cloth chains hang from their anchor: the top bone of each on it, each
    // next one on the one above.
    const std::vector<V3> rest = RestPositions(d);
    for (const ClothPiece& piece : ClothOf(chara, d))
        for (size_t c = 0; c < piece.chains.size(); ++c)
            for (size_t k = 0; k < piece.chains[c].size(); ++k) {
                kit::KntcBone& b = bones[static_cast<size_t>(piece.chains[c][k])];
                const V3 at = ClothRest(piece, rest[static_cast<size_t>(piece.anchor)], c, k);
                const V3 above = k == 0 ? rest[static_cast<size_t>(piece.anchor)]
                                         : ClothRest(piece, rest[static_cast<size_t>(piece.anchor)], c, k - 1);
                // Each link's axes as the simulation frames it: x down the
                // chain, z across (+z, or along the side links), y = x cross
                // z (to the front, -x, on a piece across z); the top link
                // turns from the anchor's axes into them, the others sit
                // along x.
                b.parent = k == 0 ? piece.anchor : piece.chains[c][k - 1];
                const V3 across = AcrossOf(piece);
                const V3 y{-across.z, 0.0f, across.x};
                const float dx = at.x - above.x, dy = at.y - above.y, dz = at.z - above.z;
                if (k == 0) {
                    for (int i = 0; i < 12; ++i) b.localBind[i] = 0.0f;
                    b.localBind[1] = -1.0f;
                    b.localBind[4] = y.x;
                    b.localBind[6] = y.z;
                    b.localBind[8] = across.x;
                    b.localBind[10] = across.z;
                    b.localBind[12] = dx;
                    b.localBind[13] = dy;
                    b.localBind[14] = dz;
                } else {
                    b.localBind[12] = -dy;
                    b.localBind[13] = y.x * dx + y.z * dz;
                    b.localBind[14] = across.x * dx + across.z * dz;
                }
            }
    // The bones a class's cloth collision capsules run between sit on the
    // joints of the legs, so the capsules keep its cloth out of them.
    for (const LegJoint& j : LegJointsOf(chara)) {
        kit::KntcBone& b = bones[static_cast<size_t>(j.bone)];
        b.parent = j.joint;
        b.localBind = kit::KntcBone{}.localBind;
    }
    // The body mesh is skinned to the limb and skin bones (the last palette
    // run); each piece of cloth to a run of its own over its chains.
    const std::vector<int32_t> runs = PaletteRuns(chara);
    std::array<int32_t, 16> palette{};
    for (size_t i = 0; i < runs.size(); ++i) palette[i] = runs[i];
    return kit::WriteKntc(bones, static_cast<int32_t>(runs.size()) - 1, palette);
}

namespace {


// A box skinned wholly to one bone: its centre from the bone's rest
// position and its half sizes.
struct BodyBox {
    int32_t bone;
    V3 centre, half;
    uint32_t argb;
};

void PutVertex(kit::NxbPrimitive& p, V3 pos, V3 normal, int32_t bone, uint32_t argb) {
    kit::PutF32(p.vertices, pos.x);
    kit::PutF32(p.vertices, pos.y);
    kit::PutF32(p.vertices, pos.z);
    kit::PutF32(p.vertices, 1.0f);
    for (uint8_t i : {static_cast<uint8_t>(bone), uint8_t{0}, uint8_t{0}, uint8_t{0}}) kit::PutU8(p.vertices, i);
    kit::PutF32(p.vertices, normal.x);
    kit::PutF32(p.vertices, normal.y);
    kit::PutF32(p.vertices, normal.z);
    kit::PutU32(p.vertices, argb);
}

// Six faces, each wound as the -z face is: seen from outside, bottom-left,
// bottom-right, top-left, then top-left, bottom-right, top-right. The box is
// at c (model space, the rest pose) and its palette index is paletteBone.
void PutBox(kit::NxbPrimitive& p, V3 c, V3 h, int32_t paletteBone, uint32_t argb) {
    const float hs[3] = {h.x, h.y, h.z};
    struct Face {
        V3 n, up;
        int axis, upAxis, rightAxis;
    };
    const Face faces[6] = {
        {{0, 0, -1}, {0, 1, 0}, 2, 1, 0}, {{0, 0, 1}, {0, 1, 0}, 2, 1, 0}, {{-1, 0, 0}, {0, 1, 0}, 0, 1, 2},
        {{1, 0, 0}, {0, 1, 0}, 0, 1, 2},  {{0, 1, 0}, {0, 0, 1}, 1, 2, 0}, {{0, -1, 0}, {0, 0, 1}, 1, 2, 0},
    };
    for (const Face& f : faces) {
        const V3 right = Cross(f.up, {-f.n.x, -f.n.y, -f.n.z});
        const V3 centre = Add(c, f.n, hs[f.axis]);
        const float w = hs[f.rightAxis], t = hs[f.upAxis];
        const auto base = static_cast<uint16_t>(p.vertices.size() / p.stride);
        for (int k = 0; k < 4; ++k) {
            const float sx = (k & 1) ? 1.0f : -1.0f, sy = (k & 2) ? 1.0f : -1.0f;
            PutVertex(p, Add(Add(centre, right, sx * w), f.up, sy * t), f.n, paletteBone, argb);
        }
        for (uint16_t i : {0, 1, 2, 2, 1, 3}) p.indices.push_back(static_cast<uint16_t>(base + i));
    }
}

// The skin bone a box on a bone follows.
int32_t SkinOf(int32_t bone) { return bone >= kHips && bone < kBodyBones ? kSkinHips + bone - kHips : bone; }

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }
uint32_t Shade(uint32_t rgb, float f) {
    const auto c = [&](int shift) {
        return static_cast<uint32_t>(std::min(255.0f, static_cast<float>((rgb >> shift) & 0xFF) * f)) << shift;
    };
    return 0xFF000000u | c(16) | c(8) | c(0);
}

constexpr uint32_t kMetal = 0xC8D0DC, kDark = 0x383838, kWood = 0xA87848;

// The boxes of a class's figure, in one variant's colours.
// A cloak or a skirt on cloth chains is drawn with the cloth (ClothMesh),
// not as boxes; a cloak without them is skinned to the body (CloakOf).
std::vector<BodyBox> FigureOf(const Look& l, const Dims& d, bool clothSkirt) {
    const float h = d.h, g = d.g, hs = l.head * h;
    std::vector<BodyBox> b;
    const auto box = [&b](int32_t bone, V3 c, V3 half, uint32_t rgb) { b.push_back({bone, c, half, Opaque(rgb)}); };
    const float sz = d.shoulderZ;
    // Torso: hips and belly, chest, neck, belt.
    box(kHips, {0, 0.6f * h, 0}, {1.15f * g, 1.35f * h, sz - 0.35f}, l.bottom);
    box(kHips, {0, 1.2f * h, 0}, {1.22f * g, 0.22f * h, sz - 0.25f}, l.trim);
    box(kChest, {0, 0.55f * h, 0}, {1.35f * g, 1.45f * h, sz - 0.2f}, l.top);
    box(kChest, {0, 2.2f * h, 0}, {0.35f * h, 0.35f * h, 0.35f * h}, l.skin);
    // Head: the face to -x (its features are the face quad on the near
    // side, FaceQuad), the nose, hair and headgear.
    box(kHead, {0, 0.15f * h, 0}, {0.9f * hs, 1.0f * hs, 0.85f * hs}, l.skin);
    box(kHead, {-0.95f * hs, 0.0f, 0}, {0.12f * hs, 0.22f * hs, 0.12f * hs}, Shade(l.skin, 0.9f));
    const float top = 0.15f * h + 1.0f * hs;
    switch (l.hairStyle) {
        case Hair::Bald: break;
        case Hair::Short: box(kHead, {0.15f * hs, top - 0.3f * hs, 0}, {0.85f * hs, 0.4f * hs, 0.92f * hs}, l.hair); break;
        case Hair::Spiky:
            box(kHead, {0.15f * hs, top - 0.3f * hs, 0}, {0.85f * hs, 0.4f * hs, 0.92f * hs}, l.hair);
            for (int i = 0; i < 4; ++i)
                box(kHead, {(-0.5f + 0.45f * static_cast<float>(i)) * hs, top + (0.25f + 0.12f * static_cast<float>(i % 2)) * hs, 0},
                    {0.16f * hs, (0.35f + 0.12f * static_cast<float>(i % 2)) * hs, 0.6f * hs}, l.hair);
            break;
        case Hair::Long:
            box(kHead, {0.15f * hs, top - 0.3f * hs, 0}, {0.85f * hs, 0.4f * hs, 0.92f * hs}, l.hair);
            box(kHead, {0.7f * hs, -0.9f * hs, 0}, {0.35f * hs, 1.6f * hs, 0.9f * hs}, l.hair);
            break;
        case Hair::Ponytail:
            box(kHead, {0.15f * hs, top - 0.3f * hs, 0}, {0.85f * hs, 0.4f * hs, 0.92f * hs}, l.hair);
            box(kHead, {1.25f * hs, top - 0.4f * hs, 0}, {0.45f * hs, 0.25f * hs, 0.25f * hs}, l.hair);
            box(kHead, {1.6f * hs, top - 1.9f * hs, 0}, {0.22f * hs, 1.3f * hs, 0.22f * hs}, l.hair);
            break;
        case Hair::Bun:
            box(kHead, {0.15f * hs, top - 0.3f * hs, 0}, {0.85f * hs, 0.4f * hs, 0.92f * hs}, l.hair);
            box(kHead, {0.55f * hs, top + 0.3f * hs, 0}, {0.45f * hs, 0.4f * hs, 0.45f * hs}, l.hair);
            break;
    }
    switch (l.gear) {
        case Gear::None: break;
        case Gear::Tiara:
            box(kHead, {-0.1f * hs, top - 0.1f * hs, 0}, {0.95f * hs, 0.12f * hs, 0.97f * hs}, l.trim);
            box(kHead, {-0.85f * hs, top + 0.2f * hs, 0}, {0.12f * hs, 0.3f * hs, 0.3f * hs}, l.trim);
            break;
        case Gear::PointHat:
            box(kHead, {0, top, 0}, {1.9f * hs, 0.12f * hs, 1.8f * hs}, l.top);
            for (int i = 0; i < 5; ++i) {
                const float k = static_cast<float>(i);
                box(kHead, {(0.25f * k) * hs, top + (0.45f + 0.6f * k) * hs, 0},
                    {(0.85f - 0.16f * k) * hs, 0.32f * hs, (0.85f - 0.16f * k) * hs}, i == 0 ? l.trim : l.top);
            }
            break;
        case Gear::Hood:
            box(kHead, {0.3f * hs, 0.25f * h, 0}, {0.95f * hs, 1.2f * hs, 1.05f * hs}, l.top);
            box(kHead, {1.3f * hs, top - 0.6f * hs, 0}, {0.35f * hs, 0.45f * hs, 0.5f * hs}, l.top);
            break;
        case Gear::Bandana:
            box(kHead, {0, top - 0.45f * hs, 0}, {0.95f * hs, 0.16f * hs, 0.97f * hs}, l.trim);
            box(kHead, {1.35f * hs, top - 0.8f * hs, 0}, {0.45f * hs, 0.1f * hs, 0.12f * hs}, l.trim);
            break;
        case Gear::PirateHat:
            box(kHead, {0, top, 0}, {2.0f * hs, 0.14f * hs, 1.6f * hs}, kDark);
            box(kHead, {0.1f * hs, top + 0.5f * hs, 0}, {0.95f * hs, 0.5f * hs, 0.95f * hs}, kDark);
            box(kHead, {0.1f * hs, top + 0.12f * hs, 0}, {0.97f * hs, 0.12f * hs, 0.97f * hs}, l.trim);
            box(kHead, {0.7f * hs, top + 1.2f * hs, 0}, {0.2f * hs, 0.5f * hs, 0.1f * hs}, 0xF0F0F0);
            break;
        case Gear::Helmet:
            box(kHead, {0, top - 0.35f * hs, 0}, {1.05f * hs, 0.65f * hs, 1.0f * hs}, kMetal);
            box(kHead, {0, top + 0.45f * hs, 0}, {0.15f * hs, 0.3f * hs, 0.8f * hs}, l.trim);
            break;
        case Gear::HornHelmet:
            box(kHead, {0, 0.3f * h, 0}, {1.05f * hs, 1.15f * hs, 1.0f * hs}, Shade(l.top, 1.2f));
            box(kHead, {-1.0f * hs, 0.35f * hs, 0}, {0.1f * hs, 0.08f * hs, 0.7f * hs}, 0xD02020);
            for (int i = 0; i < 3; ++i) {
                const float k = static_cast<float>(i);
                box(kHead, {(-0.6f - 0.35f * k) * hs, top + (0.2f + 0.5f * k) * hs, 0},
                    {0.22f * hs, 0.28f * hs, (0.2f - 0.04f * k) * hs + 0.9f * hs}, 0xE8E0C8);
            }
            break;
        case Gear::Mask:
            box(kHead, {-0.05f * hs, -0.35f * hs, 0}, {0.97f * hs, 0.55f * hs, 0.9f * hs}, l.top);
            box(kHead, {0, top - 0.45f * hs, 0}, {0.95f * hs, 0.15f * hs, 0.97f * hs}, l.trim);
            box(kHead, {1.9f * hs, top - 0.5f * hs, 0}, {1.0f * hs, 0.1f * hs, 0.12f * hs}, l.trim);
            box(kHead, {2.6f * hs, top - 0.9f * hs, 0.2f}, {0.8f * hs, 0.1f * hs, 0.12f * hs}, l.trim);
            break;
        case Gear::Crown:
            box(kHead, {0, top + 0.2f * hs, 0}, {0.8f * hs, 0.3f * hs, 0.8f * hs}, l.trim);
            for (int i = 0; i < 3; ++i)
                box(kHead, {(-0.6f + 0.6f * static_cast<float>(i)) * hs, top + 0.75f * hs, 0}, {0.14f * hs, 0.3f * hs, 0.7f * hs},
                    l.trim);
            break;
        case Gear::Ears:
            box(kHead, {0.3f * hs, top + 0.45f * hs, -0.5f * hs}, {0.25f * hs, 0.6f * hs, 0.2f * hs}, l.hair);
            box(kHead, {0.3f * hs, top + 0.45f * hs, 0.5f * hs}, {0.25f * hs, 0.6f * hs, 0.2f * hs}, l.hair);
            box(kHead, {-1.2f * hs, -0.25f * hs, 0}, {0.45f * hs, 0.35f * hs, 0.5f * hs}, l.skin);
            break;
    }
    if (l.beard) box(kHead, {-0.65f * hs, -1.0f * hs, 0}, {0.45f * hs, 0.9f * hs, 0.75f * hs}, l.hair);
    // Arms: sleeves, forearms, hands; the back one a shade darker.
    for (int side = 0; side < 2; ++side) {
        const float f = side == 0 ? 1.0f : 0.8f;
        const int32_t arm = side == 0 ? int32_t{kArm} : int32_t{kArm2},
                      fore = side == 0 ? int32_t{kForearm} : int32_t{kForearm2},
                      hand = side == 0 ? int32_t{kHand} : int32_t{kHand2};
        box(arm, {0, -0.5f * d.upperArm, 0}, {0.5f * g, 0.5f * d.upperArm + 0.2f, 0.45f * g}, Shade(l.top, f));
        box(fore, {0, -0.5f * d.forearm, 0}, {0.42f * g, 0.5f * d.forearm, 0.38f * g},
            Shade(l.armour ? kMetal : l.top, f * 0.92f));
        box(hand, {0, -0.4f * h, 0}, {0.38f * h, 0.45f * h, 0.32f * h}, Shade(l.armour ? l.trim : l.skin, f));
        if (l.armour) box(arm, {0, 0.05f * h, 0}, {0.75f * g, 0.45f * h, 0.75f * g}, Shade(l.trim, f));
    }
    // Legs: thighs, shins, boots.
    for (int side = 0; side < 2; ++side) {
        const float f = side == 0 ? 1.0f : 0.8f;
        const int32_t thigh = side == 0 ? int32_t{kThigh} : int32_t{kThigh2},
                      shin = side == 0 ? int32_t{kShin} : int32_t{kShin2},
                      foot = side == 0 ? int32_t{kFoot} : int32_t{kFoot2};
        box(thigh, {0, -0.5f * d.thigh, 0}, {0.65f * g, 0.5f * d.thigh + 0.15f, 0.5f * g}, Shade(l.bottom, f));
        box(shin, {0, -0.5f * d.shin, 0}, {0.52f * g, 0.5f * d.shin, 0.42f * g},
            Shade(l.armour ? kMetal : Shade(l.bottom, 0.85f), f));
        box(foot, {-0.3f * h, -0.2f * h, 0}, {0.7f * h, 0.3f * h, 0.42f * g}, Shade(l.armour ? kMetal : kDark, f));
    }
    if (l.armour) {
        box(kChest, {-0.15f, 0.8f * h, 0}, {1.45f * g, 1.0f * h, sz - 0.1f}, Shade(kMetal, 0.95f));
        box(kChest, {-0.2f, 0.8f * h, -sz + 0.1f}, {0.5f * g, 0.5f * h, 0.05f}, l.trim);
    }
    if (l.skirt) {
        box(kHips, {0, -0.6f * h, 0}, {1.4f * g, 0.6f * h, sz}, l.bottom);
        if (!clothSkirt) {
            box(kHips, {0.05f, -1.8f * h, 0}, {1.8f * g, 0.7f * h, sz + 0.3f}, Shade(l.bottom, 0.9f));
            box(kHips, {0.05f, -2.5f * h, 0}, {1.85f * g, 0.1f * h, sz + 0.35f}, l.trim);
        }
    }
    if (l.cloak) {
        box(kChest, {0.3f * g, 1.75f * h, 0}, {1.1f * g, 0.3f * h, sz + 0.25f}, l.trim);
    }
    if (l.wings)
        for (int i = 0; i < 4; ++i) {
            const float k = static_cast<float>(i);
            box(kChest, {(1.9f + 0.9f * k) * g, (1.4f + 1.0f * k) * h, sz * 0.5f}, {0.5f * g, (1.6f - 0.25f * k) * h, 0.15f},
                Shade(l.bottom, 1.4f - 0.1f * k));
        }
    // Props in the front hand and the back hand.
    for (int side = 0; side < 2; ++side) {
        const int32_t hand = side == 0 ? int32_t{kHand} : int32_t{kHand2};
        const float hy = -0.45f * h;
        switch (side == 0 ? l.front : l.back) {
            case Prop::None: break;
            case Prop::Sword:
                box(hand, {-0.1f, hy, 0}, {0.2f, 0.6f * h, 0.2f}, l.trim);
                box(hand, {-2.4f * h, hy, 0}, {2.1f * h, 0.22f, 0.08f}, kMetal);
                break;
            case Prop::GreatSword:
                box(hand, {-0.1f, hy, 0}, {0.25f, 0.8f * h, 0.25f}, l.trim);
                box(hand, {-3.6f * h, hy, 0}, {3.2f * h, 0.45f, 0.12f}, Shade(kMetal, 0.85f));
                break;
            case Prop::Staff:
                box(hand, {-1.6f * h, hy, 0}, {4.0f * h, 0.16f, 0.16f}, kWood);
                box(hand, {-5.7f * h, hy, 0}, {0.45f, 0.45f, 0.45f}, l.trim);
                break;
            case Prop::Gun:
                box(hand, {0, -1.1f * h, 0}, {0.22f, 0.9f * h, 0.18f}, kDark);
                box(hand, {0.25f, -0.5f * h, 0}, {0.3f, 0.25f, 0.16f}, kWood);
                break;
            case Prop::Dagger: box(hand, {0, -1.2f * h, 0}, {0.14f, 0.8f * h, 0.06f}, kMetal); break;
            case Prop::Whip:
                box(hand, {0, -0.8f * h, 0}, {0.12f, 0.5f * h, 0.12f}, kWood);
                box(hand, {0, -2.8f * h, 0}, {0.06f, 1.6f * h, 0.06f}, Shade(kWood, 0.7f));
                box(kHips, {0.3f, -0.5f * h, -d.hipZ - 0.7f * g}, {0.6f, 0.6f, 0.1f}, Shade(kWood, 0.7f));
                break;
            case Prop::Axe:
                box(hand, {-1.2f * h, hy, 0}, {1.7f * h, 0.16f, 0.16f}, kWood);
                box(hand, {-2.6f * h, hy - 0.5f * h, 0}, {0.45f * h, 0.9f * h, 0.1f}, kMetal);
                break;
            case Prop::Scythe:
                box(hand, {-2.0f * h, hy, 0}, {4.2f * h, 0.15f, 0.15f}, kDark);
                box(hand, {-5.9f * h, hy - 1.6f * h, 0}, {0.22f, 1.7f * h, 0.06f}, kMetal);
                break;
            case Prop::Shield: box(hand, {0, hy, 0.35f}, {1.3f * h, 1.5f * h, 0.14f}, l.trim); break;
            case Prop::Book: box(hand, {-0.2f, hy, 0}, {0.55f * h, 0.7f * h, 0.3f}, 0x801818); break;
        }
    }
    return b;
}

using gfx::DeclType;
using gfx::DeclUsage;

// The face: one quad on the near (-z) side of the head, below the hair line,
// in front of the hair and any hood, textured with one cell of the face
// texture (the material's face flag makes the fighter's face word pick it).
// Its texture coordinates span the cell's part from the brows to the chin.
kit::NxbPrimitive FaceQuad(const Look& l, const Dims& d, V3 head, int32_t bodyStart) {
    const float h = d.h, hs = l.head * h;
    kit::NxbPrimitive p;
    p.textured = 1;
    p.material = 1;
    p.stride = 44;
    p.elements = {kit::Element(0, DeclType::Float3, DeclUsage::Position),
                  kit::Element(12, DeclType::Float1, DeclUsage::BlendWeight),
                  kit::Element(16, DeclType::UByte4, DeclUsage::BlendIndices),
                  kit::Element(20, DeclType::Float3, DeclUsage::Normal),
                  kit::Element(32, DeclType::Color, DeclUsage::Color),
                  kit::Element(36, DeclType::Float2, DeclUsage::TexCoord)};
    const float z = head.z - (l.gear == Gear::Hood ? 1.08f : 0.95f) * hs;
    const float front = head.x - 0.92f * hs, back = head.x + 0.35f * hs;
    const float top = head.y + 0.15f * h + 0.3f * hs, bottom = head.y + 0.15f * h - 0.97f * hs;
    for (int k = 0; k < 4; ++k) {
        const bool right = (k & 1) != 0, up = (k & 2) != 0;
        PutVertex(p, {right ? back : front, up ? top : bottom, z}, {0, 0, -1}, kSkinHead - bodyStart, 0xFFFFFFFFu);
        kit::PutF32(p.vertices, right ? 0.97f : 0.03f);
        kit::PutF32(p.vertices, up ? 0.26f : 0.92f);
    }
    p.indices = {0, 1, 2, 2, 1, 3};
    p.draws = {{4, 6, 0}};
    return p;
}

kit::NxbPrimitive EmptyPrimitive() {
    kit::NxbPrimitive p;
    p.stride = 36;
    p.elements = {kit::Element(0, DeclType::Float3, DeclUsage::Position),
                  kit::Element(12, DeclType::Float1, DeclUsage::BlendWeight),
                  kit::Element(16, DeclType::UByte4, DeclUsage::BlendIndices),
                  kit::Element(20, DeclType::Float3, DeclUsage::Normal),
                  kit::Element(32, DeclType::Color, DeclUsage::Color)};
    return p;
}

bool ClothCloak(int chara) {
    const std::vector<ClothPiece> pieces = ClothOf(chara, DimsOf(chara));
    return std::any_of(pieces.begin(), pieces.end(),
                       [](const ClothPiece& p) {
                           return p.replaces == ClothPiece::Replaces::Cloak || p.colour == ClothPiece::Colour::Cloak;
                       });
}

// A look's cloak without cloth chains to hang it on.
bool SkinnedCloak(int chara) { return chara >= 0 && chara < kit::kLooks && LookOf(chara).cloak && !ClothCloak(chara); }

// The cloak behind the back, from the shoulders to the thighs: a sheet of
// boxes whose corners are skinned by where they lie - the top to the chest
// (its outer corners partly to the upper arms), down to the hips to a blend
// of the chest and the hips, then of the hips and the cloak's hold, and
// wholly to the hold below the hip joints.
kit::NxbPrimitive CloakOf(const Look& l, const Dims& d, int32_t bodyStart, V3* lo, V3* hi) {
    const float h = d.h, g = d.g, sz = d.shoulderZ;
    const float chestY = d.hipY + d.chestUp, hipsY = d.hipY, jointY = d.hipY - d.hipDrop;
    const float top = chestY + 1.9f * h, bottom = chestY - 4.5f * h, x = 1.5f * g, half = 0.22f, wide = sz + 0.2f;
    const auto skin = [&](float y, float z, int32_t* a, int32_t* b, float* wa) {
        if (y >= chestY) {
            *a = kSkinChest, *b = z < 0.0f ? int32_t{kSkinArm} : int32_t{kArm2};
            *wa = y > chestY + d.shoulderUp - 0.6f * h && std::fabs(z) > sz - 0.2f ? 0.75f : 1.0f;
        } else if (y >= hipsY) {
            *a = kSkinChest, *b = kSkinHips, *wa = (y - hipsY) / (chestY - hipsY);
        } else if (y >= jointY) {
            *a = kSkinHips, *b = kCloakHold, *wa = (y - jointY) / (hipsY - jointY);
        } else {
            *a = kCloakHold, *b = kCloakHold, *wa = 1.0f;
        }
    };
    // Row edges: even down the cloak, with edges at the chest, the hips and
    // the hip joints so that each row blends two bones only.
    std::vector<float> rows;
    for (int i = 0; i <= 8; ++i) rows.push_back(top + (bottom - top) * static_cast<float>(i) / 8.0f);
    for (float y : {chestY, hipsY, jointY})
        if (y < top && y > bottom) rows.push_back(y);
    std::sort(rows.begin(), rows.end(), std::greater<float>());
    constexpr int kColumns = 4;
    kit::NxbPrimitive p = EmptyPrimitive();
    const uint32_t argb = Shade(l.bottom, 0.9f);
    for (size_t r = 0; r + 1 < rows.size(); ++r)
        for (int c = 0; c < kColumns; ++c) {
            const float z0 = -wide + 2.0f * wide * static_cast<float>(c) / kColumns,
                        z1 = -wide + 2.0f * wide * static_cast<float>(c + 1) / kColumns;
            const size_t from = p.vertices.size();
            PutBox(p, {x, 0.5f * (rows[r] + rows[r + 1]), 0.5f * (z0 + z1)},
                   {half, 0.5f * (rows[r] - rows[r + 1]), 0.5f * (z1 - z0)}, 0, argb);
            for (size_t v = from; v < p.vertices.size(); v += p.stride) {
                float y, z;
                std::memcpy(&y, p.vertices.data() + v + 4, 4);
                std::memcpy(&z, p.vertices.data() + v + 8, 4);
                int32_t a, b;
                float wa;
                skin(y, z, &a, &b, &wa);
                std::memcpy(p.vertices.data() + v + 12, &wa, 4);
                p.vertices[v + 16] = static_cast<uint8_t>(a - bodyStart);
                p.vertices[v + 17] = static_cast<uint8_t>(b - bodyStart);
            }
        }
    p.draws = {{4, static_cast<uint32_t>(p.indices.size()), 0}};
    *lo = {std::min(lo->x, x - half), std::min(lo->y, bottom), std::min(lo->z, -wide)};
    *hi = {std::max(hi->x, x + half), std::max(hi->y, top), std::max(hi->z, wide)};
    return p;
}

bool ClothSkirt(int chara) {
    const std::vector<ClothPiece> pieces = ClothOf(chara, DimsOf(chara));
    return std::any_of(pieces.begin(), pieces.end(),
                       [](const ClothPiece& p) { return p.replaces == ClothPiece::Replaces::Skirt; });
}

uint32_t ClothColour(const Look& l, const ClothPiece& piece) {
    switch (piece.colour) {
        case ClothPiece::Colour::Cloak: return Shade(l.bottom, 0.9f);
        case ClothPiece::Colour::Bottom: return Opaque(l.bottom);
        case ClothPiece::Colour::Top: return Shade(l.top, 0.9f);
        case ClothPiece::Colour::Trim: return Opaque(l.trim);
        case ClothPiece::Colour::Hair: return Opaque(l.hair);
    }
    return Opaque(l.bottom);
}

// A piece of cloth: per chain a strip of slabs down its links, each slab's
// upper corners on its link's bone and its lower ones on the next link's
// (the last on its own), so that the strip bends where the cloth
// simulation swings the chain.
kit::NxbMesh ClothMesh(const ClothPiece& piece, const Look& l, const Dims& d, const std::vector<int32_t>& runs,
                       const std::string& name) {
    const std::vector<V3> rest = RestPositions(d);
    const V3 anchor = rest[static_cast<size_t>(piece.anchor)];
    const int32_t run = RunOf(runs, piece.chains[0][0]), first = runs[static_cast<size_t>(run)];
    kit::NxbPrimitive p = EmptyPrimitive();
    const size_t chains = piece.chains.size();
    // Each strip's half across (x or z, as the piece runs) and its half
    // thickness; a lone strip's own width and depth.
    const V3 across = AcrossOf(piece);
    const float halfA =
        chains > 1 ? 0.5f * std::hypot(piece.depth, piece.width) / static_cast<float>(chains - 1) + 0.02f : 0.0f;
    const float halfX = chains > 1 ? std::max(0.12f, std::fabs(across.x) * halfA) : std::max(0.12f, 0.5f * piece.depth);
    const float halfZ = chains > 1 ? std::max(0.12f, std::fabs(across.z) * halfA) : 0.5f * piece.width;
    V3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (size_t c = 0; c < chains; ++c) {
        const std::vector<int32_t>& chain = piece.chains[c];
        for (size_t k = 0; k < chain.size(); ++k) {
            const V3 top = ClothRest(piece, anchor, c, k), bottom = ClothRest(piece, anchor, c, k + 1);
            const int32_t upper = chain[k], lower = chain[std::min(k + 1, chain.size() - 1)];
            const size_t from = p.vertices.size();
            const V3 mid{top.x, 0.5f * (top.y + bottom.y), top.z};
            const float halfY = 0.5f * (top.y - bottom.y);
            PutBox(p, mid, {halfX, halfY, halfZ}, 0, ClothColour(l, piece));
            for (size_t v = from; v < p.vertices.size(); v += p.stride) {
                float y;
                std::memcpy(&y, p.vertices.data() + v + 4, 4);
                p.vertices[v + 16] = static_cast<uint8_t>((y > mid.y ? upper : lower) - first);
            }
            lo = {std::min(lo.x, mid.x - halfX), std::min(lo.y, bottom.y), std::min(lo.z, mid.z - halfZ)};
            hi = {std::max(hi.x, mid.x + halfX), std::max(hi.y, top.y), std::max(hi.z, mid.z + halfZ)};
        }
    }
    p.draws = {{4, static_cast<uint32_t>(p.indices.size()), 0}};
    kit::NxbMesh mesh;
    mesh.name = name;
    mesh.materialCount = 1;
    const V3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    mesh.bounds.centre = {centre.x, centre.y, centre.z};
    // Room for the swing.
    mesh.bounds.radius = std::hypot(hi.x - centre.x, hi.y - centre.y, hi.z - centre.z) + piece.length;
    mesh.bounds.boxMin = {lo.x - piece.length, lo.y - piece.length, lo.z - piece.length};
    mesh.bounds.boxMax = {hi.x + piece.length, hi.y + piece.length, hi.z + piece.length};
    mesh.bounds.influences = 1;
    mesh.bounds.palette = run;
    mesh.primitives = {p};
    return mesh;
}

}  // namespace

kit::Bytes ModelFile(int32_t maskMeshes) { return ModelFile(0, 0, maskMeshes); }

std::vector<uint32_t> FigureColours(int chara, int variant) {
    std::vector<uint32_t> colours;
    const Look look = VariantLook(LookOf(chara), variant);
    const auto add = [&colours](uint32_t argb) {
        if (std::find(colours.begin(), colours.end(), argb & 0xFFFFFFu) == colours.end())
            colours.push_back(argb & 0xFFFFFFu);
    };
    for (const BodyBox& b : FigureOf(look, DimsOf(chara), ClothSkirt(chara))) add(b.argb);
    if (SkinnedCloak(chara)) add(Shade(look.bottom, 0.9f));
    for (const ClothPiece& piece : ClothOf(chara, DimsOf(chara))) add(ClothColour(look, piece));
    return colours;
}

std::vector<uint32_t> ClothColours(int chara, int variant) {
    std::vector<uint32_t> colours;
    const Look look = VariantLook(LookOf(chara), variant);
    for (const ClothPiece& piece : ClothOf(chara, DimsOf(chara))) colours.push_back(ClothColour(look, piece) & 0xFFFFFFu);
    if (SkinnedCloak(chara)) colours.push_back(Shade(look.bottom, 0.9f) & 0xFFFFFFu);
    return colours;
}

kit::NxbModel Model(int chara, int variant, int32_t maskMeshes) {
    // One skinned mesh "<base>_body" carrying the skeleton: boxes on the
    // bones, one bone influence per vertex, one untextured material.
    const Dims d = DimsOf(chara);
    const Look look = VariantLook(LookOf(chara), variant);
    const std::vector<V3> rest = RestPositions(d);
    const int32_t bodyStart = BodyRunStart(chara);
    const std::vector<int32_t> runs = PaletteRuns(chara);
    kit::NxbPrimitive p = EmptyPrimitive();
    V3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const BodyBox& b : FigureOf(look, d, ClothSkirt(chara))) {
        const V3 at = rest[static_cast<size_t>(b.bone)];
        const V3 c{at.x + b.centre.x, at.y + b.centre.y, at.z + b.centre.z};
        PutBox(p, c, b.half, SkinOf(b.bone) - bodyStart, b.argb);
        lo = {std::min(lo.x, c.x - b.half.x), std::min(lo.y, c.y - b.half.y), std::min(lo.z, c.z - b.half.z)};
        hi = {std::max(hi.x, c.x + b.half.x), std::max(hi.y, c.y + b.half.y), std::max(hi.z, c.z + b.half.z)};
    }
    p.draws = {{4, static_cast<uint32_t>(p.indices.size()), 0}};

    kit::NxbMesh mesh;
    mesh.name = std::string(chara == 15 ? "dog" : CharacterOf(chara).base) + "_body";
    mesh.materialCount = 2;  // the boxes' colours, the face
    mesh.kntc = Skeleton(chara);
    const V3 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    mesh.bounds.centre = {mid.x, mid.y, mid.z};
    mesh.bounds.radius = std::hypot(hi.x - mid.x, hi.y - mid.y, hi.z - mid.z);
    mesh.bounds.boxMin = {lo.x, lo.y, lo.z};
    mesh.bounds.boxMax = {hi.x, hi.y, hi.z};
    mesh.bounds.influences = 1;
    mesh.bounds.palette = static_cast<int32_t>(runs.size()) - 2;  // the limb and skin bones
    mesh.primitives = {p, FaceQuad(look, d, rest[kHead], bodyStart)};
    if (SkinnedCloak(chara)) {
        // Two bone influences a vertex; the boxes' second weighs nothing.
        mesh.bounds.influences = 2;
        mesh.primitives.push_back(CloakOf(look, d, bodyStart, &lo, &hi));
        const V3 c{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
        mesh.bounds.centre = {c.x, c.y, c.z};
        mesh.bounds.radius = std::hypot(hi.x - c.x, hi.y - c.y, hi.z - c.z);
        mesh.bounds.boxMin = {lo.x, lo.y, lo.z};
        mesh.bounds.boxMax = {hi.x, hi.y, hi.z};
    }
    // Cloth on the body's run: more of the body mesh (its colours' material).
    int32_t piece = 0;
    for (const ClothPiece& c : ClothOf(chara, d))
        if (InBody(c)) mesh.primitives.push_back(ClothMesh(c, look, d, runs, "").primitives[0]);
    kit::NxbModel model;
    model.meshes = {mesh};
    // Masks: hidden boxes over the face, each its own colour, that a
    // class's script shows one at a time.
    const V3 head = rest[kHead];
    for (int32_t i = 1; i <= maskMeshes; ++i) {
        kit::NxbPrimitive q = EmptyPrimitive();
        const float grow = 0.1f * static_cast<float>(i % 3);
        const uint32_t argb = 0xFF000000u | (0x3F + 0x35u * static_cast<uint32_t>(i % 4)) << 16 |
                              (0x30 + 0x25u * static_cast<uint32_t>(i % 6)) << 8 |
                              (0x40 + 0x1Fu * static_cast<uint32_t>(i % 5));
        PutBox(q, {head.x - 1.05f, head.y + 0.15f + grow * 0.5f, head.z}, {0.2f, 0.95f + grow * 0.5f, 1.0f + grow},
               kSkinHead - bodyStart, argb);
        q.draws = {{4, static_cast<uint32_t>(q.indices.size()), 0}};
        kit::NxbMesh m = mesh;
        m.name = "mask" + std::to_string(i);
        m.display = 0;
        m.firstMaterial = i + 1;
        m.materialCount = 1;
        m.kntc.clear();
        m.bounds.centre = {head.x - 1.05f, head.y + 0.15f, head.z};
        m.bounds.radius = 2.0f;
        m.bounds.boxMin = {head.x - 1.5f, head.y - 1.0f, head.z - 1.2f};
        m.bounds.boxMax = {head.x - 0.8f, head.y + 1.4f, head.z + 1.2f};
        m.primitives = {q};
        model.meshes.push_back(m);
    }
    // The cloth after the masks (whose numbers a class's script names).
    for (const ClothPiece& c : ClothOf(chara, d)) {
        if (InBody(c)) continue;
        kit::NxbMesh m = ClothMesh(c, look, d, runs, "cloth" + std::to_string(++piece));
        m.firstMaterial = static_cast<int32_t>(model.meshes.size()) + 1;
        model.meshes.push_back(m);
    }
    model.materials.assign(model.meshes.size() + 1, kit::NxbMaterial{});
    // The face material's own texture is the normal face alone: what a
    // drawing without the fighter's face files (a model viewer, a sheet)
    // shows; a fighter draws its face texture's cell instead.
    model.materials[1].face = 1;
    model.materials[1].textures[0] = 0;
    const kit::Picture faces = kit::FacePicture(chara, variant);
    const uint32_t cellW = faces.width / kit::kFaceColumns, cellH = faces.height / kit::kFaceRows;
    kit::Picture normal(cellW, cellH, 0);
    for (uint32_t y = 0; y < cellH; ++y)
        for (uint32_t x = 0; x < cellW; ++x) normal.argb[static_cast<size_t>(y) * cellW + x] = faces.At(x, y);
    model.textures = {normal.ToDds()};
    return model;
}

kit::Bytes ModelFile(int chara, int variant, int32_t maskMeshes) {
    return kit::WriteNxb(Model(chara, variant, maskMeshes));
}

kit::Bytes MotionImage(uint32_t motion) { return MotionImage(Motions().at(motion)); }
std::vector<kit::AcbKey> AttackKeys(uint32_t motion) { return AttackKeys(Motions().at(motion)); }
std::vector<kit::MebRecord> Events(uint32_t motion) { return Events(Motions().at(motion)); }

kit::Bytes MotionImage(const MotionInfo& m, int chara) {
    // Every body bone turns in the figure's plane from key pose to key
    // pose; the hips also move.
    const Dims d = DimsOf(chara);
    std::vector<Key> keys = KeysOf(m, d);
    std::vector<kit::NxaTrack> tracks;
    kit::NxaTrack hips;
    hips.bone = kHips;
    std::vector<Solved> solved;
    std::vector<Key> kept;  // frames rising, within the motion
    for (Key k : keys) {
        k.frame = std::min(k.frame, m.length);
        if (!kept.empty() && k.frame <= kept.back().frame) continue;
        kept.push_back(k);
    }
    keys = kept;
    for (const Key& k : keys) {
        solved.push_back(Solve(k.pose, d));
        hips.translation.push_back({k.frame, solved.back().hx, solved.back().hy, 0});
    }
    std::vector<int32_t> posed(std::begin(kPosedBones), std::end(kPosedBones));
    if (SkinnedCloak(chara)) posed.push_back(kCloakHold);
    for (int32_t bone : posed) {
        kit::NxaTrack t = bone == kHips ? hips : kit::NxaTrack{};
        t.bone = bone;
        for (size_t i = 0; i < keys.size(); ++i) t.rotation.push_back(ZTurn(keys[i].frame, solved[i].turn[bone]));
        tracks.push_back(t);
    }
    return kit::WriteNxa(m.name, m.length, tracks);
}

std::vector<kit::AcbKey> AttackKeys(const MotionInfo& m) {
    if (!m.attackFrom) return {};
    // Radii interpolate between keys: zero keys right before and after the
    // active frames keep the sphere out exactly from attackFrom to attackTo.
    const char* bone = StrikeBone(m) == kFoot ? "foot" : "hand";
    return {{bone, 0, 0, 0, 0, 0},
            {bone, m.attackFrom - 1, 0, 0, 0, 0},
            {bone, m.attackFrom, kHandRadius, 0, 0, 0},
            {bone, m.attackTo, kHandRadius, 0, 0, 0},
            {bone, m.attackTo + 1, 0, 0, 0, 0}};
}

std::vector<kit::AcbKey> BodyKeys(uint32_t /*motion*/) {
    return {{"hips", 0, kBodyRadius, 0, 0, 0}, {"chest", 0, kBodyRadius, 0, 0, 0}, {"head", 0, kHeadRadius, 0, 0, 0}};
}

std::vector<kit::MebRecord> Events(const MotionInfo& m) {
    std::vector<kit::MebRecord> events;
    kit::MebRecord face;
    face.value1 = kit::PackName8("normal");
    events.push_back(face);
    if (m.attackFrom) {
        face.frame = static_cast<int32_t>(m.attackFrom);
        face.value1 = kit::PackName8("angry");
        events.push_back(face);
        face.frame = static_cast<int32_t>(m.attackTo + 1);
        face.value1 = kit::PackName8("normal");
        events.push_back(face);
    }
    return events;
}

kit::Bytes MotionPack() { return MotionPack(Motions()); }

kit::Bytes MotionPack(const std::vector<MotionInfo>& motions, int chara) {
    kit::BlobWriter pack;
    for (const MotionInfo& m : motions) pack.Add(MotionImage(m, chara));
    for (const MotionInfo& m : motions) pack.Add(kit::WriteAcb(AttackKeys(m)));
    for (uint32_t i = 0; i < motions.size(); ++i) pack.Add(kit::WriteAcb(BodyKeys(i)));
    for (const MotionInfo& m : motions) pack.Add(kit::WriteMeb(Events(m)));
    return pack.Build();
}

std::vector<MotionInfo> MotionsOf(const kit::FighterTable& table) {
    // The motion records keep their names: the table outlives the list.
    static std::deque<std::string> names;
    std::vector<MotionInfo> motions = Motions();
    for (const kit::FighterOwnKey& k : table.keys) {
        names.push_back(k.key);
        motions.push_back({nullptr, k.length, static_cast<Posture>(k.posture), k.attackFrom, k.attackTo});
    }
    size_t at = names.size() - table.keys.size();
    for (size_t i = Motions().size(); i < motions.size(); ++i) motions[i].name = names[at++].c_str();
    return motions;
}

kit::Bytes SoundBank(int bank) {
    // Voice banks 0..2: shouts and grunts on a voice of the bank's pitch,
    // every number its own word and length. Bank 3: the fighter's own
    // effects - hits light, medium and heavy, a clank, a swing and a thud.
    constexpr uint32_t kRate = 8000;
    kit::WaveLayout layout;
    layout.rate = kRate;
    std::vector<kit::Bytes> waves;
    if (bank == 3) {
        waves.push_back(kit::MakeWave16(layout, kit::HitSound(kRate, 0, 300)));
        waves.push_back(kit::MakeWave16(layout, kit::HitSound(kRate, 1, 301)));
        waves.push_back(kit::MakeWave16(layout, kit::HitSound(kRate, 2, 302)));
        waves.push_back(kit::MakeWave16(layout, kit::GuardClank(kRate, 303)));
        waves.push_back(kit::MakeWave16(layout, kit::Whoosh(kRate, 0.18, 304)));
        waves.push_back(kit::MakeWave16(layout, kit::Thud(kRate, 0.8, 305)));
        return kit::MakeSoundBank(waves);
    }
    static constexpr const char* kShouts[] = {"ha", "hu", "ya", "tah", "heya", "ugh", "oh", "ei", "seya", "hoo", "kuh",
                                              "yah", "ow", "gah", "ahh", "toh"};
    static constexpr double kPitch[3] = {115.0, 165.0, 230.0};
    for (int i = 0; i < kVoiceSounds; ++i) {
        const char* word = kShouts[static_cast<size_t>(i) % std::size(kShouts)];
        const double seconds = 0.14 + 0.03 * static_cast<double>(i % 5);
        const double pitch = kPitch[bank] * (1.0 + 0.04 * static_cast<double>(i % 7));
        waves.push_back(kit::MakeWave16(layout, kit::VowelWord(kRate, word, pitch, seconds)));
    }
    return kit::MakeSoundBank(waves);
}

std::vector<OutputFile> Files() { return CharacterFiles(0, kit::FighterTable{}); }

namespace {
constexpr Character kCharacterNames[kCharacters] = {
    {"yusya", "yusya"},   {"hime", "hime"},       {"souryo", "souryo"}, {"wizard", "wizard"}, {"assassin", "assassin"},
    {"gunner", "gunner"}, {"dancer", "dancer"},   {"captain", "captain"}, {"ninja", "ninja"}, {"dwarf", "dwarf"},
    {"dnight", "dnight"}, {"necro", "necro"},     {"odile", "odile"},   {"hero", "hero"},     {"dnight", "boss"},
};
constexpr int kBoss = 14;
constexpr int kDog = 15;
constexpr int kSouryo = 2;
}  // namespace

const Character& CharacterOf(int chara) { return kCharacterNames[chara >= 0 && chara < kCharacters ? chara : 0]; }

std::vector<OutputFile> CharacterFiles(int chara, const kit::FighterTable& table) {
    const Character& c = CharacterOf(chara);
    const std::string folder = std::string("data/chara/") + c.folder + "/";
    std::vector<OutputFile> files;
    const int32_t masks = chara == kSouryo ? kSouryoMasks : 0;
    if (chara == kBoss) {
        files.push_back({folder + "model/boss/" + c.base + ".nxb", ModelFile(chara, 0, masks)});
        return files;
    }
    for (int variant = 1; variant <= 7; ++variant)
        files.push_back({folder + "model/p" + std::to_string(variant) + "/" + c.base + ".nxb",
                         ModelFile(chara, variant - 1, masks)});
    files.push_back({folder + "motion/mot.bin", MotionPack(MotionsOf(table), chara)});
    for (int bank = 0; bank < 4; ++bank)
        files.push_back({folder + "script/0" + std::to_string(bank) + ".bin", SoundBank(bank)});
    return files;
}

std::vector<OutputFile> CompanionFiles() {
    const std::string folder = "data/chara/necro/dog/";
    std::vector<OutputFile> files;
    for (int variant = 1; variant <= 7; ++variant)
        files.push_back({folder + "model/p" + std::to_string(variant) + "/dog.nxb", ModelFile(kDog, variant - 1)});
    files.push_back({folder + "motion/mot.bin", MotionPack(Motions(), kDog)});
    return files;
}

std::string ScriptSource(int chara, const kit::FighterTable& table) {
    return kit::FighterScriptSource(table, static_cast<uint32_t>(Motions().size()),
                                    chara < 0 ? "dog" : CharacterOf(chara).base,
                                    chara < 0 ? "../../../../include" : "../../../include");
}

std::string ScriptSourcePath(int chara, bool companion) {
    if (companion) return "chara/necro/dog/script/dog.krt";
    const Character& c = CharacterOf(chara);
    return std::string("chara/") + c.folder + "/script/" + c.base + ".krt";
}

}  // namespace fighter
