// The drawn trail families: flames and bolts laid along a bone's path, and
// the ribbon between two bones. Cosmetic randomness draws from the shared
// counted generator, in a fixed order, so a battle's hash covers it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/trail/TrackEffect.h"
#include "effects/trail/TrackLocal.h"
#include "actor/CharaTask.h"

namespace {

// One call is one draw from the shared generator, so adding, dropping or reordering calls shifts
// the values later callers get.
float Real() { return CountedRandomReal(); }

bool Finite(const m3d::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Three draws, z, y and x, each 2r - 1, normalised.
m3d::Vec3 RandomDirection() {
    // Separate statements fix the order. Drawn inside the braces, x would come first, because
    // braced initialisers are evaluated left to right.
    const float z = 2.0f * Real() - 1.0f;
    const float y = 2.0f * Real() - 1.0f;
    const float x = 2.0f * Real() - 1.0f;
    return m3d::Normalize({x, y, z});
}

uint32_t Argb(const float c[4]) {
    // Clamping keeps a channel from spilling into its neighbour's byte. The cast truncates: 0.5
    // gives 127.5, stored as 127.
    const auto byte = [](float v) {
        return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    // The input order is red, green, blue, alpha, while the word puts alpha on top: {1, 0, 0, 1}
    // becomes 0xFFFF0000.
    return (byte(c[3]) << 24) | (byte(c[0]) << 16) | (byte(c[1]) << 8) | byte(c[2]);
}

// t is not clamped, so a value outside 0 to 1 extrapolates past the ends.
float Mix(float a, float b, float t) { return a + (b - a) * t; }

// v turned by angle about the unit axis.
m3d::Vec3 Rotate(const m3d::Vec3& v, const m3d::Vec3& axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Rodrigues' rotation formula. It holds only for an axis of unit length; a longer one would
    // also scale the result.
    return v * c + m3d::Cross(axis, v) * s + axis * (m3d::Dot(axis, v) * (1.0f - c));
}

bool SamePoint(const m3d::Vec3& a, const m3d::Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

using trackhash::Fold;
using trackhash::FoldF;
void FoldV(uint64_t* h, const m3d::Vec3& v) {
    FoldF(h, v.x);
    FoldF(h, v.y);
    FoldF(h, v.z);
}

// The offsets are added before the divide by w, so the same offset covers less of the screen as w
// grows: 5 at w = 100 moves the corner 0.05 after the divide.
TrackVertex Vertex(const m3d::Vec4& p, float dx, float dy, uint32_t colour, float u, float v) {
    return {p.x + dx, p.y + dy, p.z, p.w, colour, u, v};
}

}  // namespace

// ---------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------

void CTrackEffect::Unlink() {
    // A group's chain starts at its dummy head, so its first element has a prev too and needs no
    // special case. Clearing both links makes a second call harmless.
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    prev = next = nullptr;
}

// The element's own links are overwritten, so it must already be out of its former chain, or the
// old neighbours would still point at it.
void CTrackEffect::InsertAfter(CTrackEffect* at) {
    prev = at;
    next = at->next;
    if (next) next->prev = this;
    at->next = this;
}

void CTrackEffect::Start(const m3d::Vec3& point, int32_t d) {
    position = point;
    delay = d;
    age = 0;
    visible = 0;
}

int CTrackEffect::Update() {
    // Waiting elements neither move nor age. With delay 2, two updates pass hidden and the third
    // is the first to draw.
    if (delay > 0) {
        --delay;
        visible = 0;
        return 1;
    }
    position = position + velocity;
    // A life of zero takes the end values at once instead of dividing by zero.
    const float t = life > 0 ? float(age) / float(life) : 1.0f;
    width = Mix(startWidth, endWidth, t);
    height = Mix(startHeight, endHeight, t);
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = Mix(startColour[i], endColour[i], t);
    colour = Argb(c);
    visible = 1;
    // Tested before the increment, so t reaches exactly 1 on the finishing call. With life 8, ages
    // 0 to 7 return 1 and the ninth call returns 0; the group then recycles the flame unseen.
    const bool finished = age >= life;
    ++age;
    return finished ? 0 : 1;
}

// Takes three draws in a fixed order: rise speed, width, life. For a width draw of 0.5, w is 6.5,
// so the flame starts at 6.5 by 13 and shrinks to 0 by 0.65. These are half extents, as the quad
// is written at plus and minus them.
void CTrackEffect_Fire::Start(const m3d::Vec3& point, int32_t d) {
    CTrackEffect::Start(point, d);
    velocity = {0.0f, 0.2f - 0.15f * Real(), 0.0f};
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, orange[4] = {1.0f, 0.2705882f, 0.0f, 1.0f};
    std::memcpy(startColour, red, sizeof red);
    std::memcpy(endColour, orange, sizeof orange);
    const float w = 5.0f + 3.0f * Real();
    startWidth = w;
    startHeight = 2.0f * w;
    endWidth = 0.0f;
    endHeight = 0.1f * w;
    width = height = 0.0f;
    // The unsigned remainder is 0 to 24, so life runs from 8 to 32 frames.
    life = 8 + static_cast<int32_t>(CountedRandomInt() % 25u);
}

void CTrackEffect_Fire::Recycle() { trackpool::Give(this); }
// Overridden although the body reads the same: here this has the derived type, so the element goes
// back as its own class and not as a plain flame.
void CTrackEffect_SpreadFire::Recycle() { trackpool::Give(this); }

void CTrackEffectLine::StartLine(const m3d::Vec3& from, int32_t d, int32_t lifeFrames, int32_t pointsPerFrame) {
    CTrackEffect::Start(from, d);
    life = lifeFrames;
    perFrame = pointsPerFrame;
    capacity = kCapacity;
    first = last = 0;
    turn = 0.1745329f;
    for (Point& p : points) p = Point{};
    // The seed of the chain. At age 0 ExtendToward starts from points[0], and later steps start
    // from the last point of the step before.
    points[0] = {from, 0xFFFFFFFFu, 1.0f};
}

// Replaces the base update, so velocity is not applied and position stays at the start point. The
// live range must be set before Colour and Size, which write only inside it, and age moves on last
// because all of them read it. The finishing call does no work.
int CTrackEffectLine::Update() {
    if (delay > 0) {
        visible = 0;
        --delay;
        return 1;
    }
    if (age >= life) return 0;
    visible = 1;
    // Read again on each active update, so the bolt bends toward a moving source. With follow
    // null, the target given at the spawn stays.
    if (follow) target = *follow;
    first = FirstLive();
    last = LastLive();
    Extend();
    Colour();
    Size();
    ++age;
    return 1;
}

// Adds perFrame points after the last one laid. The fraction of the way, f, grows as age nears k,
// peaks at 0.9 and then stays at 0.5. For k = 9 it is 1/10 at age 0, 1/2 at age 8 and 0.9 at age
// 9.
void CTrackEffectLine::ExtendToward(int32_t k, bool twist) {
    const int32_t n = perFrame;
    const int32_t at = age * n;
    // The step writes up to at + n, which must stay inside points. With three a frame, age 7
    // writes 22 to 24, the last slots; age 8 would reach 27.
    if (n <= 0 || at < 0 || at + n >= kCapacity) return;
    const m3d::Vec3 L = points[at].p;
    const m3d::Vec3 T = target;
    const float f = age < k ? 1.0f / float(k - age + 1) : age == k ? 0.9f : 0.5f;
    // A bolt already on its target has no direction to normalise, so the new points pile up there.
    // Their zero colour and width are filled by Colour and Size afterwards.
    if (SamePoint(L, T)) {
        for (int32_t i = 1; i <= n; ++i) points[at + i] = {L, 0, 0};
        return;
    }
    const m3d::Vec3 toT = T - L;
    // The heading is that of the last segment. The first step has none before it and aims straight
    // at the target.
    const m3d::Vec3 d = at == 0 ? m3d::Normalize(toT) : m3d::Normalize(L - points[at - 1].p);
    for (int32_t i = 1; i <= n; ++i) {
        m3d::Vec3 step;
        if (m3d::Dot(toT, d) > std::cos(turn)) {
            step = toT;
        } else {
            m3d::Vec3 axis = m3d::Cross(d, toT);
            // Parallel vectors have a zero cross product, which cannot be normalised, so the z
            // axis stands in.
            if (m3d::Length(axis) > 0.0f) axis = m3d::Normalize(axis);
            else axis = {0.0f, 0.0f, 1.0f};
            // Tries the limited turn both ways and keeps the one that points more toward the
            // target.
            const m3d::Vec3 a = Rotate(d, axis, turn), b = Rotate(d, axis, -turn);
            step = m3d::Dot(a, toT) >= m3d::Dot(b, toT) ? a : b;
        }
        if (twist) {
            constexpr float kPi = 3.14159265f;
            // Bends the step by pi/64 to pi/32 for draws between 0 and 1, with a random sign. That
            // costs two draws a point, so a twisted step of three points takes six.
            float angle = kPi / 64.0f + (kPi / 32.0f - kPi / 64.0f) * Real();
            if (Real() < 0.5f) angle = -angle;
            m3d::Vec3 axis{0.0f, 0.0f, 1.0f};
            if (!(1.0f - m3d::Dot(d, step) < 0.001f)) {
                const m3d::Vec3 c = m3d::Cross(step, d);
                if (m3d::Length(c) > 0.0f) axis = m3d::Normalize(c);
            }
            step = Rotate(step, axis, angle);
        }
        // Measured from L and not from the point before: with n = 2 and f = 0.5 the points lie at
        // 1/4 and 1/2 of step. Without twist, step is the same for all n, so they form a straight
        // line.
        points[at + i].p = L + step * (f * float(i) / float(n));
    }
}

void CTrackEffect_Thunder::Start(const m3d::Vec3& point, int32_t d) {
    // Eight frames of three points end at index 24, the last slot of the array.
    StartLine(point, d, 8, 3);
    // The unsigned remainder is 0 to 4, which gives a factor of 1.0 to 1.4.
    widthFactor = float(10 + CountedRandomInt() % 5u) * 0.1f;
}

void CTrackEffect_Thunder::Extend() {
    // The bolt turns by up to 10 degrees and twists for ages 0 and 1, then turns by up to 20
    // degrees without twist.
    turn = age > 1 ? 2.0f * 0.1745329f : 0.1745329f;
    ExtendToward(1, age <= 1);
}

void CTrackEffect_Thunder::Colour() {
    const float ratio = float(age) / float(life);
    // With life 8, ages 0 to 3 (ratio up to 0.375) are opaque and ages 4 to 7 have alpha 0.3. The
    // whole live range is recoloured, so older points fade together with new ones.
    const float alpha = ratio < 0.4f ? 1.0f : 0.3f - 0.3f * std::max(0.0f, 1.0f - 2.0f * ratio);
    const float c[4] = {1.0f, 1.0f, 1.0f, alpha};
    const uint32_t word = Argb(c);
    for (int32_t i = first; i <= last; ++i) points[i].colour = word;
}

void CTrackEffect_Thunder::Size() {
    // Alternating full and half widths give a jagged outline. The ends are set afterwards to a
    // thin 0.1.
    for (int32_t i = first + 1; i < last; ++i) points[i].width = (i % 2 == 0) ? widthFactor : widthFactor * 0.5f;
    points[first].width = 0.1f;
    points[last].width = 0.1f;
}

void CTrackEffect_Thunder::Recycle() { trackpool::Give(this); }

void CTrackEffect_Elect::Start(const m3d::Vec3& point, int32_t d) {
    // Twelve frames of two points also end at index 24, the last slot.
    StartLine(point, d, 12, 2);
    widthFactor = 1.0f;
}

void CTrackEffect_Elect::Extend() {
    turn = age > 9 ? 2.0f * 0.1745329f : 0.1745329f;
    // Creeps a tenth of the way at first and makes its longest jump, 0.9, at age 9. No twist, so
    // this bolt takes no draws while it extends.
    ExtendToward(9, false);
}

// Alpha climbs from 10 at both ends to 255 in the middle. For five points, half is 2 and the
// alphas are 10, 132, 255, 132, 10. The floor of 1 on half prevents a division by zero when one
// point is live.
void CTrackEffect_Elect::Colour() {
    const int32_t count = last - first + 1;
    const int32_t half = std::max(1, count / 2);
    for (int32_t j = 0; j < count; ++j) {
        const int32_t fromEdge = j < half ? j : count - 1 - j;
        const int32_t a = std::min(255, 10 + 245 * std::min(fromEdge, half) / half);
        points[first + j].colour = (uint32_t(a) << 24) | 0x00FFFFFFu;
    }
}

void CTrackEffect_Elect::Size() {
    const int32_t c = last - first;
    constexpr float kPi = 3.14159265f;
    // Half a sine wave over the live range: 0.05 at the ends and 1.0 in the middle. A single point
    // takes 0.05, as c would be a zero divisor.
    for (int32_t i = 0; i <= c; ++i)
        points[first + i].width = c > 0 ? std::sin(float(i) * kPi / float(c)) * 0.95f + 0.05f : 0.05f;
}

void CTrackEffect_Elect::Recycle() { trackpool::Give(this); }

// ---------------------------------------------------------------------------
// Flame and bolt groups
// ---------------------------------------------------------------------------

CTrackEffectGroupPori::CTrackEffectGroupPori() {
    // Four samples an axis. Parameter 0 is the newest and 1/3 the one before it, which is why
    // emission evaluates only that first third.
    for (NextSpline& s : path) s.Build(4, nullptr);
}

// Walks to the end, so the chain keeps spawn order. Updates, random draws and the hash follow that
// order.
void CTrackEffectGroupPori::Append(CTrackEffect* e) {
    CTrackEffect* at = &head;
    while (at->next) at = at->next;
    e->InsertAfter(at);
}

void CTrackEffectGroupPori::ReleaseElements() {
    while (CTrackEffect* e = head.next) {
        // Unlinking is what moves head.next on; without it the loop would keep meeting the same
        // element.
        e->Unlink();
        e->Recycle();
    }
}

int32_t CTrackEffectGroupPori::ElementCount() const {
    int32_t n = 0;
    for (const CTrackEffect* e = head.next; e; e = e->next) ++n;
    return n;
}

// Spawns first and then updates the whole chain, so an element without delay shows on the frame it
// is born. The quads total is rebuilt here and must match what WriteVertices writes.
void CTrackEffectGroupPori::EmitAndUpdate() {
    const m3d::Vec3 p = BonePoint(bone);
    // A source that is not finite emits nothing and leaves the path alone.
    const bool finite = Finite(p);
    if (finite) source = p;
    else carry = 0.0f;
    if (finite && Emitting()) {
        const float v[3] = {p.x, p.y, p.z};
        // The path starts as four copies of one point, so no curve is drawn from old samples. The
        // primed test covers a group whose start frame passed without emitting.
        if (frame == start || !primed) {
            primed = 1;
            for (int a = 0; a < 3; ++a) path[a].Fill(v[a]);
            previous = p;
        } else {
            for (int a = 0; a < 3; ++a) path[a].PushFront(v[a]);
        }
        // The leftover distance of the last frame is added, so the spacing stays even across
        // frames.
        const float length = m3d::Length(p - previous) + carry;
        // An upper bound: hidden elements count too, and a bolt counts as its full 24 quads
        // however short it is.
        const int32_t load = ElementCount() * QuadsPerElement();
        const int32_t samples = SampleCount(length, load, QuadsPerSample(), &carry);
        const m3d::Vec3 displacement = p - previous;
        for (int32_t i = 0; i < samples; ++i) {
            // Runs from the source now back toward the last frame's position, without reaching it.
            // Four samples give 0, 1/12, 1/6 and 1/4; the point at 1/3 was the last frame's t = 0
            // and is not laid twice.
            const float t = float(i) * (1.0f / 3.0f) / float(samples);
            SpawnAt({path[0].Evaluate(t), path[1].Evaluate(t), path[2].Evaluate(t)}, displacement);
        }
    }
    // Kept current on idle frames too, so when emission resumes the distance covered meanwhile is
    // not counted as path.
    if (finite) previous = p;
    quads = 0;
    for (CTrackEffect* e = head.next; e;) {
        // Fetched before the update, because Unlink clears e->next and Recycle gives the element
        // away.
        CTrackEffect* following = e->next;
        if (!e->Update()) {
            e->Unlink();
            e->Recycle();
        } else if (e->visible) {
            quads += e->QuadCount();
        }
        e = following;
    }
}

void CTrackEffectGroupPori::HashInto(uint64_t* h) const {
    for (const CTrackEffect* e = head.next; e; e = e->next) {
        // For a bolt this is the fixed start point; its crawling points are not folded.
        FoldV(h, e->position);
        Fold(h, static_cast<uint32_t>(e->age));
        Fold(h, static_cast<uint32_t>(e->visible));
    }
}

// One quad per visible flame around its transformed centre.
void CTrackEffectGroupPori::WriteVertices(TrackVertex* out, const m3d::Mat4& matrix, float) {
    int32_t written = 0;
    // The quads bound keeps the writes inside the 4 * quads vertices this group may fill.
    for (const CTrackEffect* e = head.next; e && written < quads; e = e->next) {
        if (!e->visible) continue;
        const m3d::Vec4 c = m3d::Transform(e->position, matrix);
        TrackVertex* v = out + 4 * written;
        v[0] = Vertex(c, -e->width, e->height, e->colour, 0.0f, 0.0f);
        v[1] = Vertex(c, e->width, e->height, e->colour, 1.0f, 0.0f);
        v[2] = Vertex(c, -e->width, -e->height, e->colour, 0.0f, 1.0f);
        v[3] = Vertex(c, e->width, -e->height, e->colour, 1.0f, 1.0f);
        ++written;
    }
}

// Lays four flames a sample, the number QuadsPerSample reports. Each uses seven draws: four here
// and three in Start.
void CTrackEffectGroup_Fire::SpawnAt(const m3d::Vec3& point, const m3d::Vec3&) {
    for (int i = 0; i < 4; ++i) {
        // Drawn and left unused, so the generator's count matches the flame's.
        (void)Real();
        (void)RandomDirection();
        auto* e = trackpool::Take<CTrackEffect_Fire>();
        // With no element to take, the rest of the sample is dropped; the draws just made stay
        // spent.
        if (!e) return;
        *e = CTrackEffect_Fire{};
        e->Start(point, delay);
        Append(e);
    }
}

void CTrackEffectGroup_Fire::Recycle() {
    ReleaseElements();
    trackpool::Give(this);
}

void CTrackEffectGroup_SpreadFire::SpawnAt(const m3d::Vec3& point, const m3d::Vec3& displacement) {
    for (int i = 0; i < 4; ++i) {
        const float r = Real();
        const m3d::Vec3 d = RandomDirection();
        // Maps a draw of 0 to 1 onto -1.25 to 1.25, so the scatter reaches 1.25 in x and z and 2.5
        // in y.
        const float c = 2.5f * r - 1.25f;
        auto* e = trackpool::Take<CTrackEffect_SpreadFire>();
        if (!e) return;
        *e = CTrackEffect_SpreadFire{};
        e->Start(point + m3d::Vec3(c * d.x, 2.0f * c * d.y, c * d.z), delay);
        // Added after Start, which sets velocity afresh. The flame drifts with 1% of the source's
        // movement this frame.
        e->velocity = e->velocity + displacement * 0.01f;
        Append(e);
    }
}

void CTrackEffectGroup_SpreadFire::Recycle() {
    ReleaseElements();
    trackpool::Give(this);
}

namespace {

// A bolt from a random point around the sample toward the source.
template <class Bolt>
Bolt* StartBolt(const m3d::Vec3& point, int32_t delay, const m3d::Vec3& source) {
    // Braces evaluate left to right, so x is drawn before y. These two draws and the one for dz
    // are spent even if no bolt can be taken.
    const m3d::Vec3 dir = m3d::Normalize({2.0f * Real() - 1.0f, 2.0f * Real() - 1.0f, 0.0f});
    const float dz = 20.0f * Real() - 10.0f;
    auto* e = trackpool::Take<Bolt>();
    if (!e) return nullptr;
    *e = Bolt{};
    // The start lies on an ellipse of 40 by 30 around the sample, with a depth offset of -10 to 10
    // for draws between 0 and 1.
    e->Start(point + m3d::Vec3(40.0f * dir.x, 30.0f * dir.y, dz), delay);
    e->target = source;
    return e;
}

}  // namespace

void CTrackEffectGroup_Thunder::SpawnAt(const m3d::Vec3& point, const m3d::Vec3&) {
    // The middle of one of sixteen texture rows: row 3 gives 3.5 / 16 = 0.21875. With v0 equal to
    // v1, the bolt samples that single line.
    const float v = (float(textureRow) + 0.5f) / 16.0f;
    u0 = 0.0f;
    u1 = 1.0f;
    v0 = v1 = v;
    if (auto* e = StartBolt<CTrackEffect_Thunder>(point, delay, source)) {
        // Points into this group, so the bolt must not outlive it; Recycle therefore gives the
        // bolts back before the group.
        e->follow = &source;
        Append(e);
    }
}

void CTrackEffectGroup_Thunder::Recycle() {
    ReleaseElements();
    trackpool::Give(this);
}

void CTrackEffectGroup_Elect::SpawnAt(const m3d::Vec3& point, const m3d::Vec3&) {
    u0 = v0 = 0.0f;
    u1 = v1 = 1.0f;
    // No follow pointer is set, so these bolts keep aiming at where the source was when they
    // spawned.
    if (auto* e = StartBolt<CTrackEffect_Elect>(point, delay, source)) Append(e);
}

void CTrackEffectGroup_Elect::Recycle() {
    ReleaseElements();
    trackpool::Give(this);
}

// Each live segment of each visible bolt is one quad across its screen
// direction.
void CTrackEffectGroupLine::WriteVertices(TrackVertex* out, const m3d::Mat4& matrix, float aspect) {
    int32_t written = 0;
    for (const CTrackEffect* e = head.next; e && written < quads; e = e->next) {
        if (!e->visible) continue;
        const auto* bolt = static_cast<const CTrackEffectLine*>(e);
        for (int32_t j = bolt->first; j < bolt->last && written < quads; ++j) {
            const CTrackEffectLine::Point& a = bolt->points[j];
            const CTrackEffectLine::Point& b = bolt->points[j + 1];
            const m3d::Vec4 pa = m3d::Transform(a.p, matrix), pb = m3d::Transform(b.p, matrix);
            float dx = pb.x - pa.x, dy = pb.y - pa.y;
            const float len = std::sqrt(dx * dx + dy * dy);
            // A segment with no length on screen, or one that is not finite, takes the x direction
            // instead of dividing by a bad length.
            if (len > 0.0f && std::isfinite(len)) {
                dx /= len;
                dy /= len;
            } else {
                dx = 1.0f;
                dy = 0.0f;
            }
            // Across the segment: (-dy, dx).
            const float nx = -dy, ny = dx * aspect;
            TrackVertex* v = out + 4 * written;
            // Colour and width come from the points themselves, so both blend along the segment
            // and match where two segments meet.
            v[0] = Vertex(pa, nx * a.width, ny * a.width, a.colour, u0, v0);
            v[1] = Vertex(pa, -nx * a.width, -ny * a.width, a.colour, u1, v0);
            v[2] = Vertex(pb, nx * b.width, ny * b.width, b.colour, u0, v1);
            v[3] = Vertex(pb, -nx * b.width, -ny * b.width, b.colour, u1, v1);
            ++written;
        }
    }
}

// ---------------------------------------------------------------------------
// The ribbon
// ---------------------------------------------------------------------------

CTrackEffectGroupNormal::CTrackEffectGroupNormal() {
    for (NextSpline& s : basePath) s.Build(4, nullptr);
    for (NextSpline& s : tipPath) s.Build(4, nullptr);
}

CTrackEffectGroup_Kiseki::CTrackEffectGroup_Kiseki() {
    startWidth = 10.0f;
    endWidth = 0.0f;
    const float white[4] = {1, 1, 1, 1}, clear[4] = {1, 1, 1, 0};
    std::memcpy(startColour, white, sizeof white);
    std::memcpy(endColour, clear, sizeof clear);
    life = 40;
    u0 = 0.5f;
    u1 = 0.75f;
    v0 = 0.0f;
    v1 = 1.0f;
}

void CTrackEffectGroup_Kiseki::Recycle() {
    // Resetting the counts empties the ribbon, as points outside the live range are not read.
    liveCount = drawnCount = 0;
    firstLive = 0;
    carry = 0.0f;
    trackpool::Give(this);
}

// The newest point goes in front; past the capacity the oldest drops off.
void CTrackEffectGroupNormal::AddNewest(const Point& p) {
    // Steps the ring back by one without going negative: from 0 to 511. When the ring is full,
    // that slot holds the oldest point, which is overwritten.
    firstLive = (firstLive + kMaxPoints - 1) % kMaxPoints;
    points[firstLive] = p;
    if (liveCount < kMaxPoints) ++liveCount;
}

void CTrackEffectGroupNormal::Age() {
    // From the oldest to the newest: the newest dead point starts the drawn
    // range, and the ones older than it are dropped.
    int32_t newestDead = -1;
    for (int32_t i = liveCount - 1; i >= 0; --i) {
        Point& p = LivePoint(i);
        // With life 40, a point of age 39 still lives and one of 39.5 is dead. A dead point keeps
        // its last width and colour.
        if (float(life) - p.age < 1.0f) {
            if (newestDead < 0 || i < newestDead) newestDead = i;
            continue;
        }
        const float t = p.age / float(life);
        p.width = Mix(startWidth, endWidth, t);
        float c[4];
        for (int k = 0; k < 4; ++k) c[k] = Mix(startColour[k], endColour[k], t);
        p.colour = Argb(c);
        // Raised after the width and colour are worked out, so a point added at age 0 draws once
        // with the pure start values.
        p.age += 1.0f;
    }
    // The newest dead point stays as the far edge of the last segment. With ten points of which 7,
    // 8 and 9 are dead, eight remain.
    if (newestDead >= 0) liveCount = newestDead + 1;
    drawnCount = liveCount;
}

void CTrackEffectGroupNormal::EmitAndUpdate() {
    // Outside the emitting window the ribbon vanishes at once; its points do not age out.
    if (!Emitting()) {
        quads = 0;
        return;
    }
    const m3d::Vec3 B = BonePoint(bone), T = BonePoint(secondBone);
    // Skips the whole frame: nothing ages and quads keeps its value, so the ribbon stays as it
    // was.
    if (!Finite(B) || !Finite(T)) {
        carry = 0.0f;
        return;
    }
    // Only the direction between the bones is kept. The ribbon's breadth comes from each point's
    // width, not from the bones' distance.
    const m3d::Vec3 N = m3d::Normalize(T - B);
    const float b[3] = {B.x, B.y, B.z}, t[3] = {T.x, T.y, T.z};
    if (frame == start || !primed) {
            primed = 1;
        for (int a = 0; a < 3; ++a) {
            basePath[a].Fill(b[a]);
            tipPath[a].Fill(t[a]);
        }
        liveCount = 0;
        firstLive = 0;
        // Two equal points, so a segment exists from the first frame. Their colour of 0 is
        // replaced by Age below before drawing.
        AddNewest({B, N, 0, startWidth, 0.0f});
        AddNewest({B, N, 0, startWidth, 0.0f});
        carry = 0.0f;
    } else {
        for (int a = 0; a < 3; ++a) {
            basePath[a].PushFront(b[a]);
            tipPath[a].PushFront(t[a]);
        }
        const float length = m3d::Length(B - previousBase) + carry;
        int32_t C = 0;
        if (!std::isfinite(length)) {
            carry = 0.0f;
        } else {
            // Here spacing is points per unit and inverseSpacing units per point. With 0.1 and 10,
            // a length of 34 gives C = 3 and carries 4 over.
            const double want = double(spacing) * double(length);
            // Checked before the cast, which keeps the integer in range and the new points within
            // the ring. The excess length is dropped, not carried.
            if (want >= double(kMaxPoints - 1)) {
                C = kMaxPoints - 1;
                carry = 0.0f;
            } else {
                C = static_cast<int32_t>(want);
                carry = length - float(C) * inverseSpacing;
            }
        }
        // The bone moved less than one spacing, so the newest point slides along with it. The
        // distance stays in carry until a new point is due.
        if (C == 0) {
            Point& head = LivePoint(0);
            head.base = B;
            head.direction = N;
            head.age = 0.0f;
        } else {
            // The newest point is the first of the C + 1: j = 0 sits where the
            // last frame ended, j = C on the bone now.
            for (int32_t j = 0; j <= C; ++j) {
                // For C = 3 this gives 1/3, 2/9, 1/9 and 0, from the last frame's position to the
                // present one.
                const float s = float(C - j) / float(C) / 3.0f;
                Point p;
                p.base = {basePath[0].Evaluate(s), basePath[1].Evaluate(s), basePath[2].Evaluate(s)};
                const m3d::Vec3 tip(tipPath[0].Evaluate(s), tipPath[1].Evaluate(s), tipPath[2].Evaluate(s));
                p.direction = m3d::Normalize(tip - p.base);
                // Ages fall evenly from 1 to 0 across the gap, so the fade has no steps between
                // frames. The 1 at j = 0 fits a point laid at age 0 and aged once by the last
                // frame.
                p.age = float(C - j) / float(C);
                if (j == 0) {
                    Point& head = LivePoint(0);
                    // Age recomputes both for a living point; they matter when the point is
                    // already dead there, as with a life of 1.
                    p.colour = head.colour;
                    p.width = head.width;
                    head = p;
                } else {
                    p.width = startWidth;
                    AddNewest(p);
                }
            }
        }
    }
    previousBase = B;
    Age();
    // n points bound n - 1 segments, and the last frame of the window draws none.
    quads = std::max(0, drawnCount - 1);
    if (frame == end) quads = 0;
}

void CTrackEffectGroupNormal::WriteVertices(TrackVertex* out, const m3d::Mat4& matrix, float) {
    for (int32_t i = 0; i < quads && i + 1 < liveCount; ++i) {
        const Point& n = LivePoint(i);
        const Point& o = LivePoint(i + 1);
        const m3d::Vec4 nb = m3d::Transform(n.base, matrix);
        // The tip edge is found from width at draw time, so the ribbon narrows toward its base as
        // points age.
        const m3d::Vec4 nt = m3d::Transform(n.base + n.direction * n.width, matrix);
        const m3d::Vec4 ob = m3d::Transform(o.base, matrix);
        const m3d::Vec4 ot = m3d::Transform(o.base + o.direction * o.width, matrix);
        TrackVertex* v = out + 4 * i;
        // The v range is repeated on each segment, while u runs across the ribbon from base to
        // tip.
        v[0] = Vertex(nb, 0, 0, n.colour, u0, v0);
        v[1] = Vertex(nt, 0, 0, n.colour, u1, v0);
        v[2] = Vertex(ob, 0, 0, o.colour, u0, v1);
        v[3] = Vertex(ot, 0, 0, o.colour, u1, v1);
    }
}

void CTrackEffectGroupNormal::HashInto(uint64_t* h) const {
    Fold(h, static_cast<uint32_t>(liveCount));
    for (int32_t i = 0; i < liveCount; ++i) {
        const Point& p = LivePoint(i);
        FoldV(h, p.base);
        FoldF(h, p.age);
    }
}
