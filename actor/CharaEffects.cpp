// Effect placement: the instructions that fill an actor's placement block,
// the resolution of a block into a finished effect event, and "_Effect".
#include <cmath>
#include <cstring>

#include "actor/CharaServices.h"
#include "actor/CharaTask.h"
#include "actor/HitDetect.h"
#include "engine/NextDebug.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

// Casting a NaN or an out-of-range float to an integer is undefined, so those cases are settled
// first: NaN gives 0, and huge values, infinities included, saturate. Otherwise the fraction is
// dropped, so -2.7 gives -2.
int64_t TruncWide(float v) {
    if (!(v == v)) return 0;
    if (v >= 9.2e18f) return INT64_MAX;
    if (v <= -9.2e18f) return INT64_MIN;
    return static_cast<int64_t>(v);
}

int32_t Sat32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Divides a vector by its length; a zero or non-finite length keeps it.
void Normalise(float* v) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(len > 0.0f) || !std::isfinite(len)) return;
    for (int i = 0; i < 3; ++i) v[i] /= len;
}

}  // namespace

// Works in a fixed order: copy the template, find the base point, add it per axis, apply the
// limits, then take the orientation. Without a target, the target-based cases leave the base at
// zero, so the add flags change nothing.
void CharaTask::ResolvePlacement(const EffectPlacement& block, EffectEvent& out) {
    out = block.event;
    float base[3] = {0.0f, 0.0f, 0.0f};
    auto copy = [&](const float* p) {
        for (int i = 0; i < 3; ++i) base[i] = p[i];
    };
    switch (block.baseType) {
        case 0: copy(GetPosition()); break;
        case 1:
            if (target) copy(target->GetPosition());
            break;
        case 2: GetBonePosition(block.baseBone, base); break;
        case 3:
            if (target) target->GetBonePosition(block.baseBone, base);
            break;
        case 4:
        case 5: {
            CharaTask* who = block.baseType == 4 ? this : target;
            if (!who) break;
            who->GetBonePosition(block.baseBone, base);
            float m[16];
            who->GetBoneMatrix(block.baseBone, m);
            // (1, 0, 0) as a point: the first row plus the translation.
            float dir[3] = {m[0] + m[12], m[1] + m[13], m[2] + m[14]};
            Normalise(dir);
            // Here position[0] serves as a distance along dir, not as an x offset. It is then
            // zeroed so that AddX yields base[0] alone and the distance is not counted twice.
            for (int i = 0; i < 3; ++i) base[i] += dir[i] * out.position[0];
            out.position[0] = 0.0f;
            break;
        }
        default: break;
    }
    const uint32_t f = block.offsetFlags;
    if (f & PlacementFlag::AddX) out.position[0] += base[0];
    if (f & PlacementFlag::AddY) out.position[1] += base[1];
    if (f & PlacementFlag::AddZ) out.position[2] += base[2];
    // Uses the base height itself, so AddY is not needed for it: with AddY clear, base 1.5 and
    // offset -2 give 0, while offset 1 gives 2.5.
    if (f & PlacementFlag::AboveFloor) {
        float y = out.position[1] + base[1];
        out.position[1] = y > 0.0f ? y : 0.0f;
    }
    if (f & PlacementFlag::ClampToStage) {
        float lo = 0.0f, hi = 0.0f;
        GetStageLimits(&lo, &hi);
        float& x = out.position[0];
        if (x < lo) x = lo;
        if (x > hi) x = hi;
    }
    if (block.orientKind == 1 || block.orientKind == 2) {
        CharaTask* who = block.orientKind == 1 ? this : target;
        if (who) {
            who->GetBoneMatrix(block.orientBone, out.matrix);
            // Unit-length rows remove the bone's scale, and the translation is cleared because the
            // place is already held in position. When there is no target for kind 2, the
            // template's matrix stays.
            for (int r = 0; r < 3; ++r) Normalise(out.matrix + 4 * r);
            out.matrix[12] = out.matrix[13] = out.matrix[14] = 0.0f;
            out.matrix[15] = 1.0f;
        }
    }
}

int32_t CharaTask::CmdEffectEntry(const ScriptParams& p) { return CmdEffect(p); }

int32_t CharaTask::CmdEffect(const ScriptParams& p) {
    EffectEvent e{};
    e.Reset();
    // ResolvePlacement overwrites the whole event, so the owner, side and other per-spawn fields
    // have to be assigned after it. It only reads placementA, whose settings therefore carry over
    // to the next effect.
    ResolvePlacement(placementA, e);
    e.effectNo = p.I(0);
    e.ownerList = &effects;
    e.side = side;
    e.facing = facing;
    e.priSub = 500;
    e.owner = this;
    e.ownerTask = this;
    e.drawFlag = actionFlag.Test(ActionBit::DrawFlag);
    if (p.I(4) != 0) GetEffectServices().SpawnCommon(e, GetManager(), GetScene());
    else CreateEffect(e);
    return 0;
}

// placementB is a single save slot: 0 saves the working block, 1 restores it and 2 resets it. A
// second save overwrites the first, and other values do nothing.
int32_t CharaTask::CmdEffectStack(const ScriptParams& p) {
    switch (p.I(0)) {
        case 0: placementB = placementA; break;
        case 1: placementA = placementB; break;
        case 2: placementA.Reset(); break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdEffectPosBase(const ScriptParams& p) {
    // Has to be set before CmdEffectPos, which reads baseType at once to choose whose facing
    // mirrors x.
    placementA.baseType = p.I(0);
    placementA.baseBone = p.I(4);
    placementA.offsetFlags = p.U(8);
    return 0;
}

int32_t CharaTask::CmdEffectPos(const ScriptParams& p) {
    const uint32_t f = p.U(12);
    int32_t face = facing;
    const int32_t t = placementA.baseType;
    if ((t == 1 || t == 4 || t == 5) && GetLink(0)) face = GetLink(0)->facing;
    // x is written for a facing of 1 and negated for other values: 50 becomes -50, unless bit 0x10
    // asks for it as given. Axes whose bit is clear keep their earlier value.
    const float s = (face == 1 || (f & 0x10)) ? 1.0f : -1.0f;
    EffectEvent& e = placementA.event;
    if (f & 0x1) e.position[0] = p.F(0) * s;
    if (f & 0x2) e.position[1] = p.F(4);
    if (f & 0x4) e.position[2] = p.F(8);
    return 0;
}

int32_t CharaTask::CmdEffectDir(const ScriptParams& p) {
    const uint32_t f = p.U(12);
    // Bit i of the mask selects axis i. Script angles are in degrees and are stored in radians, so
    // 90 is kept as about 1.5708.
    for (int i = 0; i < 3; ++i)
        if (f & (1u << i)) placementA.event.rotation[i] = p.F(4 * i) * kDegToRad;
    return 0;
}

int32_t CharaTask::CmdEffectDirMatrix(const ScriptParams& p) {
    placementA.orientKind = p.I(0);
    // The bone index arrives as a float, so 3.9 selects bone 3 and NaN bone 0. The matrix itself
    // is not fetched until ResolvePlacement runs.
    placementA.orientBone = Sat32(TruncWide(p.F(4)));
    return 0;
}

int32_t CharaTask::CmdEffectSpeed(const ScriptParams& p) {
    const uint32_t f = p.U(12);
    // Mirrors x by the actor's own facing whatever the base type, unlike CmdEffectPos; 0x10 again
    // turns mirroring off.
    const float s = (facing == 1 || (f & 0x10)) ? 1.0f : -1.0f;
    EffectEvent& e = placementA.event;
    if (f & 0x1) e.velocity[0] = p.F(0) * s;
    if (f & 0x2) e.velocity[1] = p.F(4);
    if (f & 0x4) e.velocity[2] = p.F(8);
    return 0;
}

namespace {
// Offsets advance by 4 per value, and callers pass the mask's offset, which follows the n values:
// 12 for three, 8 for two. Components with a clear bit stay untouched.
void SetMasked(float* dst, const ScriptParams& p, uint32_t flagOffset, int n) {
    const uint32_t f = p.U(flagOffset);
    for (int i = 0; i < n; ++i)
        if (f & (1u << i)) dst[i] = p.F(4 * i);
}
}  // namespace

int32_t CharaTask::CmdEffectScale(const ScriptParams& p) {
    SetMasked(placementA.event.scale, p, 12, 3);
    return 0;
}

int32_t CharaTask::CmdEffectScreenRot(const ScriptParams& p) {
    placementA.event.screenRot = p.F(0);
    return 0;
}

int32_t CharaTask::CmdEffectScreenOffset(const ScriptParams& p) {
    SetMasked(placementA.event.screenOffset, p, 8, 2);
    return 0;
}

int32_t CharaTask::CmdEffectBasePoint(const ScriptParams& p) {
    SetMasked(placementA.event.basePoint, p, 12, 3);
    return 0;
}

int32_t CharaTask::CmdEffectScreenView(const ScriptParams& p) {
    placementA.event.screenView = p.I(0) != 0 ? 1 : 0;
    return 0;
}

int32_t CharaTask::CmdEffectFrame(const ScriptParams& p) {
    placementA.event.timeSwitch = p.I(0);
    return 0;
}

int32_t CharaTask::CmdEffectDirFlag(const ScriptParams& p) {
    placementA.event.facing = p.I(0) == 0 ? 1 : 0;
    return 0;
}

int32_t CharaTask::CmdEffectKill(const ScriptParams& p) {
    // The flag is inverted: 0 in the script is passed on as 1, any other value as 0.
    const int32_t common = p.I(4) == 0 ? 1 : 0;
    if (p.I(8) != 0) effects.FindAndNotify(p.I(0), p.I(12), common);
    else effects.FindAndNotify2(p.I(0), p.I(12), common);
    return 0;
}

int32_t CharaTask::CmdEffectExParam(const ScriptParams& p) {
    const int32_t i = p.I(0);
    // The index comes from the script and is used for a write into exParam, so it is checked
    // before the store.
    if (i < 0 || i > 3) {
        NextDebug::Printf("CharaTask: _EffectExParam index %d ignored\n", i);
        return 0;
    }
    placementA.event.exParam[i] = p.F(4);
    return 0;
}

int32_t CharaTask::CmdEffectColor(const ScriptParams& p) {
    const int32_t which = p.I(0);
    if (which != 0 && which != 1) {
        NextDebug::Printf("CharaTask: _EffectColor colour %d ignored\n", which);
        return 0;
    }
    const bool scaled = p.I(20) != 0;
    const uint32_t mask = p.U(24);
    uint32_t& c = placementA.event.colour[which];
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1u << i))) continue;
        float v = p.F(4 + 4 * i);
        if (scaled) v *= 255.0f;
        // Only the low eight bits are kept, so larger input wraps: unscaled 256 gives 0. Scaled
        // 0.5 becomes 127.5 and then 0x7F.
        const uint32_t byte = static_cast<uint32_t>(TruncWide(v)) & 0xFFu;
        // Component 0 lands in the top byte and component 3 in the lowest; the other bytes are
        // preserved.
        const int shift = 24 - 8 * i;
        c = (c & ~(0xFFu << shift)) | (byte << shift);
    }
    return 0;
}

int32_t CharaTask::CmdEffectSetTime(const ScriptParams& p) {
    EffectEvent& e = placementA.event;
    const int32_t v = p.I(4);
    switch (p.I(0)) {
        case 0: e.timeSwitch = v; break;
        case 1: e.fadeIn = v; break;
        case 2: e.fadeOut = v; break;
        case 3: e.length = v; break;
        case 4: e.delay = v; break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdEffectHitParam(const ScriptParams& p) {
    placementA.event.hitParam = p.I(0);
    return 0;
}

int32_t CharaTask::CmdEffectSetPri(const ScriptParams& p) {
    EffectEvent& e = placementA.event;
    const int32_t v = p.I(4);
    switch (p.I(0)) {
        // Widened before multiplying, since 300000 * 10000 does not fit in 32 bits; the product is
        // then clamped to INT32_MAX instead of overflowing.
        case 0: e.priority = Sat32(int64_t(v) * 10000); break;
        case 1: e.priSub = v; break;
        case 2: e.priOffset = v; break;
        case 3: e.priGroup = v; break;
        default: break;
    }
    return 0;
}

int32_t CharaTask::CmdEffectSetAttach(const ScriptParams& p) {
    EffectEvent& e = placementA.event;
    const uint32_t f = p.U(16);
    if (f & 0x1) e.attachA = p.I(0);
    if (f & 0x2) e.attachB = p.I(4);
    if (f & 0x4) e.attachC = p.I(8);
    if (f & 0x8) e.attachD = p.I(12);
    return 0;
}

int32_t CharaTask::CmdEffectSetOffset(const ScriptParams& p) {
    SetMasked(placementA.event.offset2, p, 12, 3);
    return 0;
}

int32_t CharaTask::CmdEffectSetDispAll(const ScriptParams& p) {
    // Acts at once on the actor's effects list, whereas CmdEffectSetDispAlways only marks the
    // template for effects spawned later.
    effects.BroadcastA(p.I(0));
    return 0;
}

int32_t CharaTask::CmdEffectSetDispAlways(const ScriptParams& p) {
    placementA.event.dispAlways = p.I(0);
    return 0;
}
