// Collision sets: keyed spheres on the bones of an animated model. For each
// bone a list of keys says from which motion frame on a sphere of some radius
// sits at some offset from the bone. Sets come from "ACB " files (binary) or
// from a comma-separated text table; the key data can be shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Math3D.h"

class CNextKinetic;
class NextMotion;

// One key, also the 20-byte binary record.
struct CollisionKey {
    uint32_t frame = 0;  // first motion frame of the key
    float radius = 0;    // 0 or less: no sphere
    float x = 0, y = 0, z = 0;
};

// Where two sets met: own and other bone, the two sphere centres (z is 0).
struct CollisionContact {
    uint32_t hit = 0;
    uint32_t ownBone = 0;
    uint32_t otherBone = 0;
    float contactA[3] = {};
    float contactB[3] = {};
};

// The key lists, one per bone; shared between sets and counted.
struct CColData {
    std::vector<std::vector<CollisionKey>> keys;
    int32_t boneCount = 0;
    int32_t refCount = 0;  // extra sharers; freed when a release takes it below 0
};

class CCollision {
public:
    static constexpr float kMinRadius = 1.1754944e-38f;
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kKeySize = 20;

    CCollision() = default;
    virtual ~CCollision() { ReleaseData(); }
    CCollision(const CCollision&) = delete;
    CCollision& operator=(const CCollision&) = delete;

    // A set with one empty key list per bone of the kinetic (none without one).
    // Null when memory runs out.
    static CCollision* Create(int32_t id, CNextKinetic* kinetic, int32_t motionIndex);

    // Binary when the buffer starts with "ACB ", else the text form (whose
    // lists are emptied first). 0, or -1 for a bad file.
    int Load(const void* buffer, size_t size);
    // Appends the keys. -1 (nothing changed) for a wrong magic, a version
    // other than 1, a key table or a name running past the buffer.
    int LoadBinary(const void* buffer, size_t size);
    // One key line of the text form; a bone the model lacks is skipped.
    void ParseTextLine(const char* line, size_t length);

    void ShareWith(CCollision* other);
    void ReleaseData();
    // Forgets the four fields; for a set whose data was handed on.
    void Clear();

    virtual NextMotion* GetMotion() const;
    virtual uint32_t GetBoneCount() const;
    virtual float GetRadius(uint32_t bone, float frame) const;
    virtual void GetOffset(uint32_t bone, float frame, float* x, float* y, float* z) const;
    virtual float GetFrame() const;
    virtual m3d::Vec3 GetBonePosition(uint32_t bone) const;
    virtual m3d::Vec3 GetPrevBonePosition(uint32_t bone) const;

    void GetOffsetAt(m3d::Vec3* out, uint32_t bone, float frame) const;
    float GetMaxRadius(float frame) const;
    bool IsActive() const;
    // The sphere test against another set. Mirrors negate the key offsets'
    // x; swept tests this set's spheres as segments from their centres to the
    // bones' previous positions.
    bool Intersect(const CCollision* other, CollisionContact* contact, bool mirrorSelf, bool mirrorOther,
                   bool swept) const;

    CColData* data = nullptr;
    CNextKinetic* kinetic = nullptr;
    int32_t id = 0;
    int32_t motionIndex = 0;

private:
    const std::vector<CollisionKey>* Keys(uint32_t bone) const;
    m3d::Vec3 Centre(uint32_t bone, float frame, bool mirror) const;
    int LoadText(const char* text, size_t size);
};
