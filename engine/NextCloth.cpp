/*
 * Moves cloth nodes joined by springs on top of an animated skeleton. Setup needs a skeleton whose
 * hierarchy is built, because it measures bind positions. For each step PrepareBones comes first,
 * then Step, which reads the capsule ends, lets FirstPass turn gravity, collisions and springs
 * into velocities, moves the nodes, and has Rebuild write the result into the bones' matrices and
 * transforms. A node hangs only from an earlier one, so the loops have to run in index order.
 */
#include "engine/NextCloth.h"

#include "engine/NextBytes.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/NextBone.h"

using m3d::Mat4;
using m3d::Vec3;

namespace {

using NextBytes::ReadF32;
using NextBytes::ReadU16;

Vec3 RowPos(const Mat4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

CNextClothSim* CNextClothSim::Create() { return new (std::nothrow) CNextClothSim; }

int CNextClothSim::Setup(const CNextKinetic* model, const uint8_t* description, size_t size, int32_t count) {
    nodes_.clear();
    maxBone_ = -1;
    // Each Setup puts the tuning back to these values, so SetTuning has to come after it. Capsules
    // are kept.
    SetTuning(-0.09f, 0.81f, 0.0f, 0.0f, 0.7f, 0.2f);
    if (count <= 0) return 0;
    // Dividing the size avoids the overflow that multiplying the count could cause. The records
    // start after the first 4 bytes.
    if (!description || !model || size < 4 || (size - 4) / kRecordSize < static_cast<size_t>(count)) return -1;
    const uint32_t bones = model->GetBoneCount();
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = description + 4 + static_cast<size_t>(i) * kRecordSize;
        NextClothNode n;
        n.source = static_cast<int16_t>(ReadU16(r));
        if (n.IsBone()) {
            if (n.source < 0 || static_cast<uint32_t>(n.source) >= bones) {
                nodes_.clear();
                maxBone_ = -1;
                return -1;
            }
            const CNextBone* b = model->GetBone(static_cast<uint32_t>(n.source));
            n.parent = b->data->parent;
            const CNextBone* p = n.parent >= 0 ? model->GetBone(static_cast<uint32_t>(n.parent)) : nullptr;
            n.bindLength = p ? m3d::Length(b->bindPos - p->bindPos) : 0.0f;
            // Step compares this highest index with the size of the arrays it is given, once for
            // all nodes.
            if (n.source > maxBone_) maxBone_ = n.source;
            if (n.parent > maxBone_) maxBone_ = n.parent;
        } else {
            n.parent = n.source - NextClothNode::kAuxiliary;
            n.bindLength = 1.0f;
        }
        uint16_t links = ReadU16(r + 2);
        if (links > 4) links = 4;
        for (uint16_t k = 0; k < links; ++k) {
            const uint8_t* e = r + 4 + 8 * k;
            const uint16_t slot = ReadU16(e);
            const int16_t node = static_cast<int16_t>(ReadU16(e + 2));
            // A link with a bad slot or node is dropped on its own; the rest of the record still
            // counts.
            if (slot < 1 || slot > 4 || node < 0 || node >= count || node == i) continue;
            if (slot == 2 && node >= i) continue;  // a node hangs only from an earlier one
            n.flags |= 1u << (slot - 1);
            // A second link for the same slot replaces the first.
            n.links[slot - 1] = {slot, node, ReadF32(e + 4)};
        }
        // In a chain 0, 1, 2 where each node hangs from the one before, node 0 has no link 2 and
        // is fixed, node 1 is the first free one and node 2 gets neither flag.
        if (!n.HasLink(2))
            n.flags |= NextClothNode::kFixed;
        else if (nodes_[static_cast<size_t>(n.links[1].node)].flags & NextClothNode::kFixed)
            n.flags |= NextClothNode::kFirstFree;
        nodes_.push_back(n);
    }
    previous_.assign(nodes_.size(), Mat4{});
    parentInverses_.assign(nodes_.size(), ParentInverse{});
    return 0;
}

void CNextClothSim::SetTuning(float g, float d, float f, float ff, float a, float b) {
    gravity = g;
    damping = d;
    follow = f;
    firstFollow = ff;
    linear = a;
    quadratic = b;
}

void CNextClothSim::SetCapsules(const NextClothCapsule* capsules, int32_t count) {
    capsules_.clear();
    if (capsules && count > 0) capsules_.assign(capsules, capsules + count);
    // Kept at the same length as capsules_, since Step fills both by one index.
    results_.assign(capsules_.size(), NextClothCapsuleResult{});
}

void CNextClothSim::GetCapsules(const NextClothCapsule** capsules, int32_t* count) const {
    if (capsules) *capsules = capsules_.empty() ? nullptr : capsules_.data();
    if (count) *count = static_cast<int32_t>(capsules_.size());
}

const NextClothNode* CNextClothSim::GetNode(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < nodes_.size() ? &nodes_[static_cast<size_t>(index)] : nullptr;
}

const NextClothCapsuleResult* CNextClothSim::GetCapsuleResult(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < results_.size() ? &results_[static_cast<size_t>(index)] : nullptr;
}

bool CNextClothSim::Spring(const Vec3& q, const NextClothNode& p, float rest, bool halve, Vec3* correction) const {
    const Vec3 d = q - (p.Position() + p.velocity);
    // Measured against where the partner is about to be, its position plus its velocity.
    const float l = m3d::Length(d);
    *correction = {0, 0, 0};
    // False is returned only here; the correction is already zero, so a caller may ignore the
    // result.
    if (std::isnan(l)) return false;
    // A node on its partner, or a link without length, has no direction to
    // pull along.
    if (l < 1e-6f || !(rest > 0.0f) || !std::isfinite(l)) return true;
    const Vec3 n = d * (1.0f / l);
    const float s = (rest - l) / rest;
    // The product s * |s| keeps the sign. With rest 2, length 3 and the default tuning, s is -0.5
    // and f is -0.35 - 0.05 = -0.4, which pulls the node towards its partner.
    float f = linear * s + quadratic * s * std::fabs(s);
    if (halve) f *= 0.5f;
    // Holds the correction to 90% of the error, so it cannot overshoot the rest length. With rest
    // 0.2 and length 0.3, f is again -0.4 but is cut to -0.09.
    const float limit = 0.9f * std::fabs(rest - l);
    f = f < -limit ? -limit : (f > limit ? limit : f);
    *correction = n * f;
    return true;
}

void CNextClothSim::Collide(Vec3& q, Vec3& v) const {
    for (const NextClothCapsuleResult& c : results_) {
        const Vec3 e = c.a - c.b, w = q - c.b;
        const float t = m3d::Dot(e, w), ee = m3d::Dot(e, e);
        Vec3 closest = c.b;
        // Picks the nearest point on the segment, clamped to its ends. When both ends coincide t
        // is 0, so b is used and nothing is divided by zero.
        if (t > FLT_MIN) closest = t >= ee ? c.a : c.b + e * (t / ee);
        const Vec3 off = q - closest;
        // value is compared with the squared distance, and the difference is itself the length of
        // the push: value 0.25 at distance 0.4 gives 0.25 - 0.16 = 0.09.
        const float k = c.value - m3d::Dot(off, off);
        if (k > 0.0f && m3d::Length(off) > 0.0f) {
            const Vec3 n = m3d::Normalize(off);
            q = q + n * k;
            // The velocity gets the same push, so that q still equals the start position plus the
            // velocity.
            v = v + n * k;
        }
    }
}

void CNextClothSim::FirstPass(const Mat4* world) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
        NextClothNode& node = nodes_[i];
        if (node.flags & NextClothNode::kFixed) {
            // A fixed bone node takes over the animated matrix; a fixed auxiliary node keeps its
            // frame.
            if (node.IsBone()) node.frame = world[node.source];
            continue;
        }
        Vec3 p = node.Position();
        if (!(node.flags & NextClothNode::kFirstFree)) {
            if (follow > 0.0f && node.IsBone()) node.velocity = node.velocity + (RowPos(world[node.source]) - p) * follow;
        } else if (firstFollow > 0.0f && node.IsBone()) {
            p = p + (RowPos(world[node.source]) - p) * firstFollow;
        }
        // Added once per call with no time factor, so the speed of the cloth depends on how often
        // Step runs.
        node.velocity.y += gravity;
        Vec3 q = p + node.velocity;
        Collide(q, node.velocity);

        Vec3 c;
        if (!Spring(q, nodes_[static_cast<size_t>(node.links[1].node)], node.links[1].rest, false, &c))
            node.velocity = {0, 0, 0};
        else
            node.velocity = node.velocity + c;
        // Only links to earlier nodes act here; those nodes have already had their own turn in
        // this pass.
        for (int slot : {1, 3}) {
            q = p + node.velocity;
            const NextClothLink& link = node.links[slot - 1];
            if (!node.HasLink(slot) || static_cast<size_t>(link.node) >= i) continue;
            NextClothNode& other = nodes_[static_cast<size_t>(link.node)];
            Spring(q, other, link.rest, true, &c);
            // The two nodes get equal and opposite shares. A spring force of -0.4 is halved to
            // -0.2 in Spring, and each node takes 0.1 of it.
            node.velocity = node.velocity + c * 0.5f;
            other.velocity = other.velocity - c * 0.5f;
        }
    }
}

// The inverse of node i's parent world matrix. A parent whose matrix holds
// the same bits as when its inverse was last taken (the fighter standing,
// or the strand before hanging from the same bone) gives that inverse again.
const Mat4& CNextClothSim::ParentInverseOf(size_t i, const Mat4* world) {
    static const Mat4 kRootInverse = m3d::Inverse(Mat4{});
    const int32_t parent = nodes_[i].parent;
    if (parent < 0) return kRootInverse;
    const Mat4& source = world[parent];
    ParentInverse& own = parentInverses_[i];
    // A comparison of bits, not of float values: a matrix that holds a NaN can still match itself.
    if (own.valid && std::memcmp(&own.source, &source, sizeof source) == 0) return own.inverse;
    own.source = source;
    own.valid = true;
    for (size_t j = 0; j < i; ++j) {
        const ParentInverse& other = parentInverses_[j];
        if (nodes_[j].parent == parent && other.valid && std::memcmp(&other.source, &source, sizeof source) == 0) {
            own.inverse = other.inverse;
            return own.inverse;
        }
    }
    own.inverse = m3d::Inverse(source);
    return own.inverse;
}

void CNextClothSim::Rebuild(Mat4* world, const Mat4* invLocalBind, NextTransform* transforms) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
        NextClothNode& node = nodes_[i];
        const Vec3 pos = node.Position();
        const bool fixed = (node.flags & NextClothNode::kFixed) != 0;
        Mat4 r;
        if (fixed) {
            if (node.IsBone() && node.parent >= 0) r = world[node.parent];
        } else {
            // The node it hangs from has a lower index, so its frame is already rebuilt in this
            // step.
            r = nodes_[static_cast<size_t>(node.links[1].node)].frame;
        }
        // The third row of the reference frame is the fallback direction when neither link 1 nor
        // link 3 gives one.
        Vec3 d{r.m[2][0], r.m[2][1], r.m[2][2]};
        if (node.HasLink(1))
            d = nodes_[static_cast<size_t>(node.links[0].node)].Position() - pos;
        else if (node.HasLink(3))
            d = pos - nodes_[static_cast<size_t>(node.links[2].node)].Position();
        // The axis runs from the reference frame to this node, or, with link 4, from this node to
        // the linked one.
        Vec3 from = RowPos(r), to = pos;
        if (node.HasLink(4)) {
            from = pos;
            to = nodes_[static_cast<size_t>(node.links[3].node)].Position();
        }
        const Vec3 axis = to - from;
        Mat4 f = node.frame;
        // Without an axis or a direction the orientation of the last step stays.
        if (m3d::Length(axis) > 0.0f && m3d::Length(d) > 0.0f && Finite(axis) && Finite(d)) {
            const Vec3 x = m3d::Normalize(axis), dn = m3d::Normalize(d);
            // y is square to both the axis and the direction; z is what remains of dn once its
            // part along the axis is taken out.
            const Vec3 y = m3d::Cross(x, dn), z = m3d::Cross(y, x);
            f = Mat4{};
            f.m[0][0] = x.x, f.m[0][1] = x.y, f.m[0][2] = x.z;
            f.m[1][0] = y.x, f.m[1][1] = y.y, f.m[1][2] = y.z;
            f.m[2][0] = z.x, f.m[2][1] = z.y, f.m[2][2] = z.z;
        } else {
            f = previous_[i];
        }
        f.m[0][3] = f.m[1][3] = f.m[2][3] = 0.0f;
        f.m[3][0] = pos.x, f.m[3][1] = pos.y, f.m[3][2] = pos.z, f.m[3][3] = 1.0f;
        node.frame = f;
        if (!node.IsBone()) continue;
        // Written before later nodes are handled, so a node whose parent is this bone sees the new
        // matrix.
        world[node.source] = f;
        // Undoes ComputeWorld: there world = pose * localBind * parentWorld, so pose = world *
        // inverse parentWorld * inverse localBind.
        const Mat4 p = f * ParentInverseOf(i, world) * invLocalBind[node.source];
        NextTransform& t = transforms[node.source];
        t.scale = {0, 0, 0};
        t.rotation = m3d::QuatRotationMatrix(p);
        t.translation = RowPos(p);
    }
}

// The calls are made for their side effect, as Step works on the matrices in place. A bone still
// waiting when Step runs would be worked out later from the animation and replace the cloth's
// result.
bool CNextClothSim::PrepareBones(const CNextKinetic& kinetic) const {
    const uint32_t n = kinetic.GetBoneCount();
    auto inside = [n](int32_t b) { return b >= 0 && static_cast<uint32_t>(b) < n; };
    for (const NextClothNode& node : nodes_) {
        if (!node.IsBone()) continue;
        if (inside(node.source)) kinetic.ResolveSubtree(static_cast<uint32_t>(node.source));
        if (inside(node.parent)) kinetic.GetWorldMatrix(static_cast<uint32_t>(node.parent));
    }
    for (const NextClothCapsule& c : capsules_) {
        kinetic.GetWorldMatrix(c.boneA);
        kinetic.GetWorldMatrix(c.boneB);
    }
    return true;
}

void CNextClothSim::Step(Mat4* world, const Mat4* invLocalBind, NextTransform* transforms, uint32_t boneCount) {
    if (nodes_.empty() || !world || !invLocalBind || !transforms) return;
    // Skips the whole step when the arrays hold fewer bones than the nodes refer to.
    if (maxBone_ >= 0 && static_cast<uint32_t>(maxBone_) >= boneCount) return;
    for (size_t c = 0; c < capsules_.size(); ++c) {
        const NextClothCapsule& cap = capsules_[c];
        if (cap.boneA >= boneCount || cap.boneB >= boneCount) {
            results_[c] = {};  // a capsule of bones that do not exist pushes nothing
            continue;
        }
        // Taken before any bone is rewritten, so all nodes collide with the capsules as the
        // animation placed them.
        results_[c] = {RowPos(world[cap.boneA]), RowPos(world[cap.boneB]), cap.value};
    }
    FirstPass(world);
    // All nodes move before Rebuild starts, because it also reads the positions of later nodes
    // through links 1, 3 and 4.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        NextClothNode& node = nodes_[i];
        // Rebuild takes the orientation from here when it cannot derive a new one, since the frame
        // is reset just below.
        previous_[i] = node.frame;
        // Damping comes after the springs and scales what they added too: at 0.81 a velocity of 1
        // moves the node by 0.81.
        node.velocity = node.velocity * damping;
        const Vec3 p = node.Position() + node.velocity;
        node.frame = Mat4{};
        node.frame.m[3][0] = p.x, node.frame.m[3][1] = p.y, node.frame.m[3][2] = p.z;
    }
    Rebuild(world, invLocalBind, transforms);
}
