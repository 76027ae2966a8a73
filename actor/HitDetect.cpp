/*
 * Decides which actors strike each other, and keeps fighters apart and inside the stage and the
 * screen. Hit testing walks the actor chain twice, first to clear the frame's results and then to
 * test each active attacker against the others and report contacts to both sides. Spacing works on
 * the actors' positions: PushApart separates overlapping boxes, while ClampToStage and
 * UpdateFighterBounds pull positions back to the limits and record which edge holds the actor.
 * Those wall flags feed back into PushApart, which plans its push from whatever the latest stage
 * clamp left. The clamp switches and the bounds view are shared by all fighters.
 */
#include "actor/HitDetect.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "actor/CharaServices.h"
#include "actor/CollisionSet.h"
#include "actor/HitDetectFighter.h"
#include "engine/Math3D.h"
#include "engine/NextView.h"

namespace {

bool gStageClampOff = false;
bool gScreenClampOff = false;
const CNextView* gBoundsView = nullptr;

// Any one of these states lets an attack pass through, except where a player's attack meets a
// projectile, which is decided by the attack's flags.
constexpr uint32_t kImmuneBits =
    ActionBit::Unhittable10 | ActionBit::Unhittable400 | ActionBit::Unhittable400000 | ActionBit::Unhittable40;
// Both horizontal walls in one mask, for asking whether an actor is held at either.
constexpr uint32_t kHeldBits = ClampBit::HeldLeft | ClampBit::HeldRight;

// The screen bounds project every fighter each frame through the same view:
// the product world * view * projection (world the identity) and its inverse
// are kept while the view's matrices hold the same bits. Point and Place give
// what m3d::Project and m3d::Unproject give.
class BoundsTransform {
public:
    // Must run before Point or Place, which use the stored product. The comparison is bitwise, so
    // even 0.0 against -0.0 counts as a change and costs only a recomputation.
    void Select(const CNextView& v) {
        if (valid_ && std::memcmp(&view_, &v.view, sizeof view_) == 0 &&
            std::memcmp(&projection_, &v.projection, sizeof projection_) == 0)
            return;
        view_ = v.view;
        projection_ = v.projection;
        const m3d::Mat4 world;
        forward_ = world * view_ * projection_;
        valid_ = true;
        // The inverse is left for Place to build, because only a fighter actually pushed back from
        // a screen edge needs it.
        inverseValid_ = false;
    }
    m3d::Vec3 Point(const m3d::Vec3& v, const gfx::Viewport& vp) const {
        const m3d::Vec3 c = m3d::TransformCoord(v, forward_);
        // Maps -1..1 onto the viewport with y turned over, since screen y grows downwards. In a
        // viewport 640 wide at x 0, a c.x of 0.5 lands at 480.
        return {vp.x + (1.0f + c.x) * vp.width * 0.5f, vp.y + (1.0f - c.y) * vp.height * 0.5f,
                vp.minZ + c.z * (vp.maxZ - vp.minZ)};
    }
    m3d::Vec3 Place(const m3d::Vec3& v, const gfx::Viewport& vp) {
        if (!inverseValid_) {
            inverse_ = m3d::Inverse(forward_);
            inverseValid_ = true;
        }
        m3d::Vec3 c;
        // The reverse of Point: 480 in a viewport 640 wide goes back to 0.5.
        c.x = (v.x - vp.x) * 2.0f / vp.width - 1.0f;
        c.y = 1.0f - (v.y - vp.y) * 2.0f / vp.height;
        const float range = vp.maxZ - vp.minZ;
        // A viewport without depth range would divide by zero, so depth falls back to 0.
        c.z = range != 0.0f ? (v.z - vp.minZ) / range : 0.0f;
        return m3d::TransformCoord(c, inverse_);
    }

private:
    m3d::Mat4 view_, projection_, forward_, inverse_;
    bool valid_ = false;
    bool inverseValid_ = false;
};
BoundsTransform gBoundsTransform;

// Walks the chain from node on, safe against actors created (not visited)
// and destroyed (skipped) by the callbacks.
template <class Fn>
void WalkFrom(CharaNode* node, Fn&& fn) {
    if (!node) return;
    CharaChain& chain = CharaChain::Instance();
    CharaChainWalk walk;
    chain.BeginWalk(walk);
    // BeginWalk registers the walk with the chain; the starting node is set after it so that the
    // walk begins there and not where BeginWalk would put it.
    walk.next = node;
    // A callback that returns false ends the walk by break, not return, so that EndWalk still
    // runs.
    while (CharaTask* actor = chain.NextInWalk(walk))
        if (!fn(*actor)) break;
    chain.EndWalk(walk);
}

void ToHitContact(const CollisionContact& c, HitContact* out) {
    for (int i = 0; i < 3; ++i) {
        out->a[i] = c.contactA[i];
        out->b[i] = c.contactB[i];
    }
}

using Posture = PushBoxExtent::Posture;
constexpr Posture kStanding = PushBoxExtent::kStanding, kCrouching = PushBoxExtent::kCrouching,
                  kAirborne = PushBoxExtent::kAirborne;

Posture PostureOf(const CharaTask& a) {
    // Airborne is tested first, so an actor that is both airborne and crouching gets the air box.
    if (a.actionFlag.Test(ActionBit::Airborne)) return kAirborne;
    if (a.actionFlag.Test(ActionBit::Crouching | ActionBit::Unhittable40)) return kCrouching;
    return kStanding;
}

struct PushBox {
    float height, halfWidth, offset;
};

PushBox BoxOf(const CharaTask& a, Posture p) {
    const int first = p == kAirborne ? CharaParam::AirHeight
                      : p == kCrouching ? CharaParam::SitHeight
                                        : CharaParam::StandHeight;
    // Height, half width and offset are read from three consecutive parameters, so each posture's
    // group in CharaParam has to keep that order.
    return {a.ParamF(first), a.ParamF(first + 1), a.ParamF(first + 2)};
}

void MoveX(CharaTask& a, float dx) {
    // While x is locked the shift collects in lockedX and the position itself stays put.
    if (a.xLocked)
        a.lockedX += dx;
    else
        a.GetPosition()[0] += dx;
}

// This reads flags that ClampToStage sets, so it describes the last clamp and not the current
// position.
bool AtWall(const CharaTask& a) { return a.stageClampFlag.Test(kHeldBits) != 0; }
bool AtLeftWall(const CharaTask& a) { return a.stageClampFlag.Test(ClampBit::HeldLeft) != 0; }

bool AirPush(CharaTask* a) {
    const IHitFighter* f = GetHitFighter(a);
    return f && f->GetAirPushSwitch();
}

// Directions: 1 towards +x, 2 towards -x, 0 stays.
struct PushPlan {
    int left = 0, right = 0;
    float divisor = HitConst::kPushShareDivisor;
};

// Chooses who gives way. In the open both move outwards; with one fighter at a wall only the other
// moves, away from that wall. With both at a wall, facing, height and the air-push switch decide.
PushPlan PlanPush(CharaTask* l, CharaTask* r) {
    PushPlan plan;
    const bool lWall = AtWall(*l), rWall = AtWall(*r);
    const bool lAir = PostureOf(*l) == kAirborne, rAir = PostureOf(*r) == kAirborne;
    if (!lWall && !rWall) {
        plan.left = 2;
        plan.right = 1;
        return plan;
    }
    // With a wall involved and both on the ground, the divisor of 1 makes a moving fighter cover
    // the whole overlap at once.
    if (!lAir && !rAir) plan.divisor = 1.0f;
    if (lWall && !rWall) {
        plan.right = AtLeftWall(*l) ? 1 : 2;
    } else if (rWall && !lWall) {
        plan.left = AtLeftWall(*r) ? 1 : 2;
    } else if (l->facing == r->facing) {
        // Both are held and face the same way. An airborne fighter with the air-push switch on
        // sends the two in opposite directions; with it off, one fighter alone moves away from the
        // wall. The left fighter is asked first if both are airborne.
        if (lAir) {
            if (AirPush(l)) {
                plan.left = AtLeftWall(*l) ? 2 : 1;
                plan.right = AtLeftWall(*l) ? 1 : 2;
            } else {
                plan.left = AtLeftWall(*l) ? 1 : 2;
            }
        } else if (rAir) {
            if (AirPush(r)) {
                plan.left = AtLeftWall(*r) ? 1 : 2;
                plan.right = AtLeftWall(*r) ? 2 : 1;
            } else {
                plan.right = AtLeftWall(*r) ? 1 : 2;
            }
        } else {
            plan.left = 1;
            plan.right = 2;
        }
    } else if (AtLeftWall(*l)) {
        // Facing 1 is towards +x. At the left wall, a left fighter that faces its partner stays
        // and the partner is moved out; if it faces the wall, it moves out itself.
        if (l->facing == 1)
            plan.right = 1;
        else
            plan.left = 1;
    } else {
        // The same choice at the right wall, where the way out is towards -x.
        if (l->facing == 1)
            plan.left = 2;
        else
            plan.right = 2;
    }
    return plan;
}

}  // namespace

IHitFighter* GetHitFighter(CharaTask* actor) { return dynamic_cast<IHitFighter*>(actor); }

CharaTask* GetFighterOpponent(CharaTask* fighter) {
    if (!fighter) return nullptr;
    const IHitFighter* f = GetHitFighter(fighter);
    CharaTask* opponent = f ? f->GetOpponent() : nullptr;
    // Actors that are not hit fighters, or that have no opponent set, fall back to their current
    // target.
    return opponent ? opponent : fighter->GetTarget();
}

const CCollision* GetAttackSet(CharaTask* actor) {
    return actor ? actor->GetAttackCollision() : nullptr;
}

const CCollision* GetBodySet(CharaTask* actor) {
    return actor ? actor->GetBodyCollision() : nullptr;
}

// --- hits ---------------------------------------------------------------------

void CheckAllHits(CharaNode* head) {
    // Clearing is a walk of its own, finished before any test. In a single walk, an actor reached
    // late would lose a hit that an earlier attacker had just recorded on it.
    WalkFrom(head, [](CharaTask& a) {
        for (HitRecord* r : {&a.landedHit, &a.receivedHit}) {
            r->valid = 0;
            r->other = nullptr;
            r->extra[0] = r->extra[1] = 0;
        }
        a.hitThisFrame = 0;
        return true;
    });
    WalkFrom(head, [head](CharaTask& a) {
        if (a.actionFlag.Test(ActionBit::AttackActive)) CheckHitsOf(&a, head);
        return true;
    });
}

bool IsSameSideOrImmune(CharaTask* a, CharaTask* d) {
    if (!a || !d || a == d) return true;
    // Once an actor has been told of a hit this frame, further attackers skip it, so the order of
    // the chain decides who gets the hit.
    if (d->hitThisFrame || a->side == d->side) return true;
    // For a player's attack on a projectile the flag alone decides, and the projectile's immunity
    // bits are not looked at.
    if (a->IsPlayer() && d->IsProjectile()) return (a->attack.flags & AttackFlag::HitsProjectiles) == 0;
    return d->actionFlag.Test(kImmuneBits) != 0;
}

// Tests one attacker against the chain from node on and stops at the first contact, unless the
// attack's flags ask for further actors.
void CheckHitsOf(CharaTask* a, CharaNode* node) {
    const CCollision* attackSet = GetAttackSet(a);
    if (!attackSet) return;
    const bool mirrorA = a->facing == 1;
    const bool swept = a->attackSweep != 0;
    WalkFrom(node, [&](CharaTask& d) {
        if (IsSameSideOrImmune(a, &d)) return true;
        const CCollision* body = GetBodySet(&d);
        CollisionContact contact;
        if (!body || !attackSet->Intersect(body, &contact, mirrorA, d.facing == 1, swept)) return true;
        AttackRecord* chosen = &a->attack;
        const int32_t counterWord = GetBattleState().debugWords[BattleState::kDebugCounterHit];
        // A defender caught during its own attack takes the counter record with counterHit 1. The
        // debug word forces the same record but passes its own value on. Otherwise the normal
        // record is used, and its counterHit is reset because the field persists between hits.
        if (d.actionFlag.Test(ActionBit::AttackActive)) {
            chosen = &a->counterAttack;
            chosen->counterHit = 1;
        } else if (counterWord != 0) {
            chosen = &a->counterAttack;
            chosen->counterHit = counterWord;
        } else {
            chosen->counterHit = 0;
        }
        // Taken before the modifiers and callbacks run, so neither can change who is told or
        // whether the walk goes on.
        const uint32_t flags = chosen->flags;
        // Modifiers and the stun reset work on a copy, which leaves the attacker's stored record
        // intact for the next defender.
        AttackRecord copy = *chosen;
        a->ApplyAttackModifiers(&copy);
        if (d.IgnoresDamage()) copy.stunFrames[0] = copy.stunFrames[1] = 0;
        HitContact hc;
        ToHitContact(contact, &hc);
        // An untold defender does not get hitThisFrame either, so it can still be struck by
        // another attacker in the same frame.
        if (!(flags & AttackFlag::DefenderNotTold)) {
            // The defender reacts first, then the attacker learns of the contact; both see the
            // same modified copy.
            d.OnReceiveHit(&copy, &hc, a);
            d.wasHit = 1;
            d.hitThisFrame = 1;
        }
        a->OnAttackLanded(&copy, &hc, &d);
        a->hitLanded = 1;
        a->hitLandedInAction = 1;
        return (flags & AttackFlag::TestsFurtherActors) != 0;
    });
}

namespace {

// Reach is measured along x only, between positions and not boxes. The distance is written only
// once the attacker is armed and eligible, so callers must check the result before using it.
bool CouldHitWithinReach(CharaTask& q, CharaTask* d, float scale, bool includePrepared, float* distance) {
    const bool armed = q.actionFlag.Test(ActionBit::AttackActive) ||
                       (includePrepared && q.actionFlag.Test(ActionBit::Bit1));
    if (!armed || IsSameSideOrImmune(&q, d)) return false;
    *distance = std::fabs(d->GetPosition()[0] - q.GetPosition()[0]);
    return *distance <= q.reach * scale;
}

}  // namespace

bool IsAnyAttackerInReach(CharaTask* d, CharaNode* node, float scale, bool includePrepared) {
    if (!d) return false;
    bool found = false;
    WalkFrom(node, [&](CharaTask& q) {
        float distance = 0;
        // The walk ends at the first match, so found keeps that answer and is not overwritten by a
        // later actor.
        found = CouldHitWithinReach(q, d, scale, includePrepared, &distance);
        return !found;
    });
    return found;
}

// Answers the attack flags of the closest attacker in reach. Zero means none was found, but also
// an attacker whose flags are all clear.
uint32_t FindNearestTarget(CharaTask* d, CharaNode* node, float scale, bool includePrepared) {
    if (!d) return 0;
    CharaTask* kept = nullptr;
    float best = 10000.0f;
    WalkFrom(node, [&](CharaTask& q) {
        float distance = 0;
        // The comparison accepts equality, so of two attackers at the same distance the later one
        // in the chain wins. Scaled distances above 10000 are never chosen.
        if (CouldHitWithinReach(q, d, scale, includePrepared, &distance) && distance * scale <= best) {
            best = distance * scale;
            kept = &q;
        }
        return true;
    });
    return kept ? kept->attack.flags : 0;
}

// --- spacing ------------------------------------------------------------------

PushBoxExtent GetBasePushBox(CharaTask& actor) {
    const float* pos = actor.GetPosition();
    const Posture p = PostureOf(actor);
    const PushBox box = BoxOf(actor, p);
    // The offset points the way the actor faces: at x 100 with offset 5, facing 1 puts the centre
    // at 105, and with half width 20 the box runs from 85 to 125.
    const float centre = pos[0] + box.offset * (actor.facing == 1 ? 1.0f : -1.0f);
    const float base = pos[1] + (p == kAirborne ? actor.ParamF(CharaParam::AirLift) : 0.0f);
    return {p, centre - box.halfWidth, centre + box.halfWidth, base, base + box.height, pos[2]};
}

void PushApart(CharaTask* a, CharaTask* b) {
    if (!a || !b || a == b) return;
    if (a->actionFlag.Test(ActionBit::NoPushApart) || b->actionFlag.Test(ActionBit::NoPushApart)) return;
    const uint32_t unpushable = ActionBit::Unhittable400 | ActionBit::Unhittable400000;
    // One unpushable fighter is not enough to cancel the push; both must be in such a state.
    if (a->actionFlag.Test(unpushable) && b->actionFlag.Test(unpushable)) return;

    CharaTask* l = a->GetPosition()[0] < b->GetPosition()[0] ? a : b;
    CharaTask* r = l == a ? b : a;

    const Posture pl = PostureOf(*l), pr = PostureOf(*r);
    const PushBox bl = BoxOf(*l, pl), br = BoxOf(*r, pr);
    const float baseL = l->GetPosition()[1] + (pl == kAirborne ? l->ParamF(CharaParam::AirLift) : 0.0f);
    const float baseR = r->GetPosition()[1] + (pr == kAirborne ? r->ParamF(CharaParam::AirLift) : 0.0f);
    // Boxes at different heights do not push. A base exactly level with the other's top still
    // counts as touching.
    if (baseL > baseR + br.height || baseR > baseL + bl.height) return;

    if (l->position[0] > r->position[0]) {
        // Crossed over during the frame: each moving fighter goes back by its
        // share of the crossing.
        const float d = std::fabs(r->GetPosition()[0] - l->GetPosition()[0]);
        const float vl = l->velocity[0], vr = r->velocity[0];
        // Only movement in the crossing direction counts: leftwards for the fighter now on the
        // left, rightwards for the other.
        const float ul = vl < 0 ? -vl : 0.0f, ur = vr > 0 ? vr : 0.0f;
        // Example with l at 0, r at 10 and velocities -3 and 1: l goes back by 0.875 of the
        // distance to 8.75, and r by 0.625 to 3.75. Each mover gets at least half, so together
        // they undo more than the crossing. If neither moves that way, neither line runs and the
        // zero sum is not divided by.
        if (vl < 0) l->GetPosition()[0] += (0.5f + 0.5f * ul / (ul + ur)) * d;
        if (vr > 0) r->GetPosition()[0] -= (0.5f + 0.5f * ur / (ul + ur)) * d;
        // With the crossing undone the roles are exchanged, so l is the left fighter again for the
        // overlap and the plan.
        std::swap(l, r);
    }

    const Posture ql = PostureOf(*l), qr = PostureOf(*r);
    auto centre = [](CharaTask& f, Posture p, float* halfWidth) {
        const PushBox box = BoxOf(f, p);
        const float s = f.facing == 1 ? 1.0f : -1.0f;
        const float x0 = f.GetPosition()[0];
        if (p != kStanding) {
            *halfWidth = box.halfWidth;
            return x0 + box.offset * s;
        }
        // A standing box is stretched by the distance t moved this frame. Half width grows by t
        // and the centre slides back by t, so the front edge stays and the back edge reaches 2t
        // further. At x 100 with half width 20, offset 0, t 5 and facing 1, the box covers 70 to
        // 120.
        const float t = std::fabs(x0 - f.position[0]);
        *halfWidth = box.halfWidth + t;
        return x0 + box.offset * s - t * s;
    };
    float hl = 0, hr = 0;
    const float cl = centre(*l, ql, &hl);
    const float cr = centre(*r, qr, &hr);
    const float overlap = (cl + hl) - (cr - hr);
    // Written as a negation so that a NaN overlap also leaves without moving anyone.
    if (!(overlap > 0.0f)) return;

    const PushPlan plan = PlanPush(l, r);
    const float p = overlap / plan.divisor;
    for (auto [f, dir] : {std::pair{l, plan.left}, std::pair{r, plan.right}}) {
        // A stopped fighter keeps its place, and its share is not handed to the partner, so some
        // overlap may remain after this call.
        if (dir == 0 || f->IsStopped()) continue;
        MoveX(*f, dir == 1 ? p : -p);
    }
}

void ClampToStage(CharaTask* a) {
    if (!a) return;
    // Cleared before the switch is tested, so turning the clamp off leaves no old wall flag to
    // steer PlanPush.
    a->stageClampFlag.Clear(ClampBit::HeldLeft | ClampBit::HeldRight | ClampBit::OutOfStage);
    if (gStageClampOff) return;
    float* pos = a->GetPosition();
    const float x = pos[0];
    const float edge = HitConst::kStageHalfWidth;
    const bool keepX = a->stageClampFlag.Test(ClampBit::KeepHorizontal) != 0;
    // Standing exactly on the edge counts as held, so a fighter resting at the wall keeps its flag
    // every frame.
    if (keepX && x <= -edge) {
        // The held opponent gets the same correction: 3 units past the left edge gives +3, so the
        // pair keeps its spacing.
        a->ShiftHeldOpponent(-edge - x);
        if (a->xLocked)
            a->lockedX = -edge;
        else
            pos[0] = -edge;
        a->stageClampFlag.Set(ClampBit::HeldLeft);
    } else if (keepX && x >= edge) {
        a->ShiftHeldOpponent(edge - x);
        if (a->xLocked)
            a->lockedX = edge;
        else
            pos[0] = edge;
        a->stageClampFlag.Set(ClampBit::HeldRight);
    } else if (!keepX && std::fabs(x) >= edge + HitConst::kOutOfStageMargin) {
        a->stageClampFlag.Set(ClampBit::OutOfStage);
    }
    a->stageClampFlag.Clear(ClampBit::HeldTop | ClampBit::HeldBottom);
    if (!a->stageClampFlag.Test(ClampBit::KeepVertical)) return;
    if (pos[1] <= 0.0f) {
        pos[1] = 0.0f;
        a->stageClampFlag.Set(ClampBit::HeldBottom);
    } else if (pos[1] >= HitConst::kCeiling) {
        pos[1] = HitConst::kCeiling;
        a->stageClampFlag.Set(ClampBit::HeldTop);
    }
}

void UpdateFighterBounds(CharaTask* f) {
    if (!f) return;
    // The flags go first, so a frame without a view, or with the clamp off, reports no side of the
    // screen as holding the fighter.
    f->screenClampFlag.Clear(ClampBit::HeldLeft | ClampBit::HeldRight);
    if (gScreenClampOff || !gBoundsView) return;
    using namespace HitConst;
    const CNextView& view = *gBoundsView;
    gfx::Viewport vp;
    vp.width = static_cast<int32_t>(kScreenWidth);
    vp.height = static_cast<int32_t>(kScreenHeight);
    gBoundsTransform.Select(view);
    float* pos = f->GetPosition();
    const m3d::Vec3 screen = gBoundsTransform.Point({pos[0], pos[1], pos[2]}, vp);
    // Points go back to the world at the fighter's own projected depth, so the correction stays at
    // its distance from the camera.
    auto unproject = [&](float sx, float sy) { return gBoundsTransform.Place({sx, sy, screen.z}, vp); };
    const bool keepX = f->screenClampFlag.Test(ClampBit::KeepHorizontal) != 0;
    // The test line lies a tolerance inside the margin while the fighter is placed on the margin
    // itself. A small rounding error in the round trip therefore does not drop the held flag on
    // the next frame.
    if (keepX && screen.x <= kScreenMarginX + kScreenTolerance) {
        pos[0] = unproject(kScreenMarginX, screen.y).x;
        f->screenClampFlag.Set(ClampBit::HeldLeft);
    } else if (keepX && screen.x >= kScreenWidth - kScreenMarginX - kScreenTolerance) {
        pos[0] = unproject(kScreenWidth - kScreenMarginX, screen.y).x;
        f->screenClampFlag.Set(ClampBit::HeldRight);
    }
    f->screenClampFlag.Clear(ClampBit::HeldTop | ClampBit::HeldBottom);
    if (!f->screenClampFlag.Test(ClampBit::KeepVertical)) return;
    // Screen y grows downwards, so the small values are the top of the screen.
    if (screen.y <= kScreenMarginY + kScreenTolerance) {
        pos[1] = unproject(screen.x, kScreenMarginY).y;
        f->screenClampFlag.Set(ClampBit::HeldTop);
    } else if (screen.y >= kScreenHeight - kScreenMarginY - kScreenTolerance) {
        pos[1] = unproject(screen.x, kScreenHeight - kScreenMarginY).y;
        f->screenClampFlag.Set(ClampBit::HeldBottom);
    }
}

void SetStageClampOff(bool off) { gStageClampOff = off; }
void SetScreenClampOff(bool off) { gScreenClampOff = off; }
bool IsStageClampOff() { return gStageClampOff; }
bool IsScreenClampOff() { return gScreenClampOff; }
// Only the pointer is kept, so the view must stay alive while bounds are updated. Null turns the
// screen clamp off.
void SetFighterBoundsView(const CNextView* view) { gBoundsView = view; }
const CNextView* GetFighterBoundsView() { return gBoundsView; }

void GetStageLimits(float* min, float* max) {
    if (min) *min = -HitConst::kStageHalfWidth;
    if (max) *max = HitConst::kStageHalfWidth;
}

float GetDistanceToStageEdge(CharaTask* f) {
    if (!f) return 0.0f;
    // Measures to the edge the fighter faces, which need not be the nearer one.
    const float edge = f->facing == 1 ? HitConst::kStageHalfWidth : -HitConst::kStageHalfWidth;
    return std::fabs(edge - f->GetPosition()[0]);
}
