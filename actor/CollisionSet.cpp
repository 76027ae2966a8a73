/*
 * Loads lists of sphere keys per bone, answers which sphere a bone carries at a motion frame, and
 * tests two sets for overlap. Create sizes the lists from the kinetic, so it comes before loading;
 * both file forms find bones by name through that kinetic and append keys in file order. Intersect
 * reads frames, radii and positions through virtual calls, so a derived class can supply its own
 * sphere. The key data is counted, and a load through one set shows in the sets sharing it.
 */
#include "actor/CollisionSet.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "actor/CollisionSet_fields.h"
#include "engine/NextBone.h"
#include "engine/NextBytes.h"
#include "engine/NextDebug.h"

namespace {

// Frames come from motion time: a negative or NaN frame reads as 0.
float SaneFrame(float frame) { return frame > 0.0f ? frame : 0.0f; }

// Drops the fraction, so 7.9 gives 7. The bound is the largest float below 2^32; from there the
// result is pinned, because converting a float outside the uint32_t range is undefined.
uint32_t FrameIndex(float frame) {
    const float f = SaneFrame(frame);
    return f >= 4294967040.0f ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(f);
}

float ParseFloat(std::string_view s) {
    float v = 0.0f;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && std::isfinite(v) ? v : 0.0f;
}

// A fraction is cut off: "12.7" gives 12. 5000000000 is held at 0xFFFFFFFF, but a number too long
// for long long fails to parse and gives 0.
uint32_t ParseFrame(std::string_view s) {
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || v < 0) return 0;
    return v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

}  // namespace

CCollision* CCollision::Create(int32_t id, CNextKinetic* kinetic, int32_t motionIndex) {
    CCollision* set = new (std::nothrow) CCollision;
    if (!set) return nullptr;
    set->data = new (std::nothrow) CColData;
    if (!set->data) {
        delete set;
        return nullptr;
    }
    const uint32_t bones = kinetic ? kinetic->GetBoneCount() : 0;
    set->data->keys.resize(bones);
    set->data->boneCount = static_cast<int32_t>(bones);
    set->kinetic = kinetic;
    set->id = id;
    set->motionIndex = motionIndex;
    return set;
}

int CCollision::Load(const void* buffer, size_t size) {
    if (!buffer) return -1;
    if (size >= 4 && std::memcmp(buffer, "ACB ", 4) == 0) return LoadBinary(buffer, size);
    return LoadText(static_cast<const char*>(buffer), size);
}

int CCollision::LoadBinary(const void* buffer, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    if (!p || size < kHeaderSize || std::memcmp(p, "ACB ", 4) != 0) return -1;
    if (NextBytes::ReadU32(p + 4) != 1) return -1;
    const uint64_t n = NextBytes::ReadU32(p + 8);
    // Dividing the space left avoids overflow from a huge count: 56 bytes leave 40 after the
    // header, room for 2 keys.
    if (n > (size - kHeaderSize) / kKeySize) {
        NextDebug::Printf("collision set: %llu keys do not fit %zu bytes\n", static_cast<unsigned long long>(n), size);
        return -1;
    }
    // Every name must end inside the buffer before anything is appended.
    const size_t namesAt = kHeaderSize + static_cast<size_t>(n) * kKeySize;
    size_t at = namesAt;
    for (uint64_t i = 0; i < n; ++i) {
        const void* nul = std::memchr(p + at, 0, size - at);
        if (!nul) {
            NextDebug::Printf("collision set: bone name %llu runs past the end\n", static_cast<unsigned long long>(i));
            return -1;
        }
        at = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) + 1;
    }
    // Without key data the buffer is only checked, and a well-formed one still returns 0.
    if (!data) return 0;
    const char* name = reinterpret_cast<const char*>(p + namesAt);
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* k = p + kHeaderSize + i * kKeySize;
        const size_t len = std::strlen(name);
        const int32_t bone = kinetic ? kinetic->FindBone(name) : -1;
        // Names stand in key order, so the pointer moves on before a key can be skipped; otherwise
        // later keys would pair with the wrong names.
        name += len + 1;
        if (bone < 0 || static_cast<size_t>(bone) >= data->keys.size()) continue;
        CollisionKey key;
        key.frame = NextBytes::ReadU32(k);
        key.radius = NextBytes::ReadF32(k + 4);
        key.x = NextBytes::ReadF32(k + 8);
        key.y = NextBytes::ReadF32(k + 12);
        key.z = NextBytes::ReadF32(k + 16);
        data->keys[static_cast<size_t>(bone)].push_back(key);
    }
    return 0;
}

// The lists are emptied before the heading is checked, so a text without it returns -1 with the
// old keys gone. Swapping with a fresh vector also frees the memory, which clear() would keep.
int CCollision::LoadText(const char* text, size_t size) {
    if (data)
        for (auto& list : data->keys) std::vector<CollisionKey>().swap(list);
    const auto parse = [&](std::string_view line) { ParseTextLine(line.data(), line.size()); };
    const bool read = actor_text::ForEachLineAfter(text, size, "BoneName", "collision set", parse);
    return read ? 0 : -1;
}

// Fields are name, frame, radius, x, y, z. Missing trailing ones stay 0: "Head,12,0.5" adds radius
// 0.5 from frame 12 with no offset.
void CCollision::ParseTextLine(const char* line, size_t length) {
    if (!line || !data || !kinetic) return;
    std::vector<std::string_view> f;
    actor_text::SplitFields(std::string_view(line, length), &f);
    if (f.empty() || f[0].empty()) return;
    const std::string name(f[0]);
    const int32_t bone = kinetic->FindBone(name.c_str());
    if (bone < 0 || static_cast<size_t>(bone) >= data->keys.size()) return;
    CollisionKey key;
    if (f.size() > 1) key.frame = ParseFrame(f[1]);
    if (f.size() > 2) key.radius = ParseFloat(f[2]);
    if (f.size() > 3) key.x = ParseFloat(f[3]);
    if (f.size() > 4) key.y = ParseFloat(f[4]);
    if (f.size() > 5) key.z = ParseFloat(f[5]);
    data->keys[static_cast<size_t>(bone)].push_back(key);
}

// ReleaseData also clears the other set's kinetic and none is copied over, so a plain CCollision
// reports no bones until its kinetic is assigned.
void CCollision::ShareWith(CCollision* other) {
    if (!other || other == this) return;
    other->ReleaseData();
    other->data = data;
    other->id = id;
    other->motionIndex = motionIndex;
    if (data) ++data->refCount;
}

// With two holders refCount is 1: the first release takes it to 0 and keeps the data, the second
// to -1 and deletes it.
void CCollision::ReleaseData() {
    if (data && --data->refCount < 0) delete data;
    Clear();
}

void CCollision::Clear() {
    data = nullptr;
    kinetic = nullptr;
    id = 0;
    motionIndex = 0;
}

NextMotion* CCollision::GetMotion() const {
    const CNextKineticData* d = kinetic ? kinetic->GetData() : nullptr;
    return d && motionIndex >= 0 ? d->GetMotion(static_cast<size_t>(motionIndex)) : nullptr;
}

uint32_t CCollision::GetBoneCount() const { return kinetic ? kinetic->GetBoneCount() : 0; }

const std::vector<CollisionKey>* CCollision::Keys(uint32_t bone) const {
    return data && bone < data->keys.size() ? &data->keys[bone] : nullptr;
}

// Blends linearly between the keys around the whole frame: radius 1 at frame 10 and 3 at frame 20
// give 2 at 15.9, which counts as 15. After the last key its radius holds. The search relies on
// ascending key frames; loading does not sort them.
float CCollision::GetRadius(uint32_t bone, float frame) const {
    const std::vector<CollisionKey>* keys = Keys(bone);
    if (!keys || keys->empty()) return 0.0f;
    const uint32_t f = FrameIndex(frame);
    size_t i = 0;
    while (i < keys->size() && (*keys)[i].frame <= f) ++i;
    if (i == keys->size()) return keys->back().radius;
    // No key is in force before the first one: no sphere yet.
    if (i == 0) return 0.0f;
    const CollisionKey& a = (*keys)[i - 1];
    const CollisionKey& b = (*keys)[i];
    // Here a.frame <= f < b.frame, so the divisor is at least 1 and the unsigned subtractions
    // cannot wrap.
    const float t = static_cast<float>(f - a.frame) / static_cast<float>(b.frame - a.frame);
    return a.radius + (b.radius - a.radius) * t;
}

// Offsets step instead of blending: with keys at 10 and 20, frame 15 takes the first key's offset
// whole. Before the first key the last key's offset comes back, while GetRadius gives 0.
void CCollision::GetOffset(uint32_t bone, float frame, float* x, float* y, float* z) const {
    const std::vector<CollisionKey>* keys = Keys(bone);
    float ox = 0, oy = 0, oz = 0;
    if (keys && !keys->empty()) {
        const float raw = SaneFrame(frame);
        const uint32_t f = FrameIndex(frame);
        const CollisionKey* k = &keys->back();
        for (size_t i = 0; i + 1 < keys->size(); ++i) {
            if ((*keys)[i].frame <= f && static_cast<float>((*keys)[i + 1].frame) > raw) {
                k = &(*keys)[i];
                break;
            }
        }
        ox = k->x;
        oy = k->y;
        oz = k->z;
    }
    if (x) *x = ox;
    if (y) *y = oy;
    if (z) *z = oz;
}

void CCollision::GetOffsetAt(m3d::Vec3* out, uint32_t bone, float frame) const {
    if (out) GetOffset(bone, frame, &out->x, &out->y, &out->z);
}

float CCollision::GetFrame() const { return kinetic ? kinetic->GetLastFrame() : 0.0f; }

m3d::Vec3 CCollision::GetBonePosition(uint32_t bone) const {
    const m3d::Mat4* w = kinetic ? kinetic->GetWorldMatrix(bone) : nullptr;
    return w ? m3d::Vec3{w->m[3][0], w->m[3][1], w->m[3][2]} : m3d::Vec3{};
}

m3d::Vec3 CCollision::GetPrevBonePosition(uint32_t bone) const {
    const m3d::Vec3* p = kinetic ? kinetic->GetSavedPosition(bone) : nullptr;
    return p ? *p : m3d::Vec3{};
}

float CCollision::GetMaxRadius(float frame) const {
    float best = 0.0f;
    const uint32_t n = GetBoneCount();
    for (uint32_t b = 0; b < n; ++b) {
        const float r = GetRadius(b, frame);
        if (r > best) best = r;
    }
    return best;
}

bool CCollision::IsActive() const {
    const float frame = GetFrame();
    for (uint32_t b = GetBoneCount(); b-- > 0;)
        if (GetRadius(b, frame) > kMinRadius) return true;
    return false;
}

// The offset is added without the bone's rotation, and mirroring flips the offset's x but not the
// bone position: bone x 5 with offset 2 gives 7, mirrored 3.
m3d::Vec3 CCollision::Centre(uint32_t bone, float frame, bool mirror) const {
    m3d::Vec3 o;
    GetOffset(bone, frame, &o.x, &o.y, &o.z);
    if (mirror) o.x = -o.x;
    return GetBonePosition(bone) + o;
}

// Bones are tried from the highest index down and the first overlapping pair ends the search, so
// it need not be the closest pair. On a miss contactA and contactB keep what they held.
bool CCollision::Intersect(const CCollision* other, CollisionContact* contact, bool mirrorSelf, bool mirrorOther,
                           bool swept) const {
    if (contact) {
        contact->hit = 0;
        contact->ownBone = 0;
        contact->otherBone = 0;
    }
    if (!other) return false;
    const float fa = GetFrame();
    const float fb = other->GetFrame();
    const uint32_t na = GetBoneCount();
    const uint32_t nb = other->GetBoneCount();
    for (uint32_t a = na; a-- > 0;) {
        const float ra = GetRadius(a, fa);
        // The negated test also skips a NaN radius.
        if (!(ra > kMinRadius)) continue;
        const m3d::Vec3 s = Centre(a, fa, mirrorSelf);
        // The segment ends at the previous bone position itself, with no key offset added.
        const m3d::Vec3 d = GetPrevBonePosition(a) - s;
        const float dd = d.x * d.x + d.y * d.y;
        for (uint32_t b = nb; b-- > 0;) {
            const float rb = other->GetRadius(b, fb);
            if (!(rb > kMinRadius)) continue;
            const m3d::Vec3 c = other->Centre(b, fb, mirrorOther);
            m3d::Vec3 nearest = s;
            if (swept) {
                // Only x and y take part, so the segment is projected too.
                const float k = d.x * (c.x - s.x) + d.y * (c.y - s.y);
                // A segment of no length lands here, which keeps a dd of 0 out of the division
                // below. With s (0,0), d (4,0) and c (1,1), k is 4 and dd 16, so nearest is (1,0).
                if (k <= kMinRadius) {
                    nearest = s;
                } else if (k >= dd) {
                    nearest = s + d;
                } else {
                    nearest = s + d * (k / dd);
                }
            }
            const float dx = nearest.x - c.x, dy = nearest.y - c.y;
            const float reach = ra + rb;
            // The test is strict: spheres that just touch, say radii 1 and 2 at distance 3, do not
            // hit.
            if (reach * reach > dx * dx + dy * dy) {
                if (contact) {
                    contact->hit = 1;
                    contact->ownBone = a;
                    contact->otherBone = b;
                    contact->contactA[0] = nearest.x;
                    contact->contactA[1] = nearest.y;
                    contact->contactA[2] = 0.0f;
                    contact->contactB[0] = c.x;
                    contact->contactB[1] = c.y;
                    contact->contactB[2] = 0.0f;
                }
                return true;
            }
        }
    }
    return false;
}
