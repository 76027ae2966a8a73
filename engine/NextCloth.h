// Chains of simulated bones (hair, skirts): nodes joined by length springs,
// pulled by gravity, damped, pushed out of capsules between body bones and
// written back into the skeleton once per step.
//
// Setup checks the node description against the skeleton: links with a slot
// outside 1..4 or a node outside the list, a link 2 to a node that does not
// come earlier, and bone sources past the skeleton are dropped (a bone node
// without a valid link 2 is fixed to its bone; an auxiliary one holds still).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Math3D.h"
#include "engine/NextMotion.h"

class CNextKinetic;

struct NextClothLink {
    uint16_t slot = 0;
    int16_t node = -1;
    float rest = 0.0f;
};

struct NextClothNode {
    static constexpr uint32_t kFixed = 0x10;
    static constexpr uint32_t kFirstFree = 0x20;
    static constexpr int32_t kAuxiliary = 0x4000;

    m3d::Mat4 frame;
    int32_t source = 0;
    int32_t parent = -1;
    uint32_t flags = 0;
    float bindLength = 1.0f;
    m3d::Vec3 velocity;
    NextClothLink links[4];

    bool IsBone() const { return source < kAuxiliary; }
    bool HasLink(int slot) const { return (flags & (1u << (slot - 1))) != 0; }
    m3d::Vec3 Position() const { return {frame.m[3][0], frame.m[3][1], frame.m[3][2]}; }
};

struct NextClothCapsule {
    uint16_t boneA = 0;
    uint16_t boneB = 0;
    float value = 0.0f;  // the squared radius
};

struct NextClothCapsuleResult {
    m3d::Vec3 a, b;
    float value = 0.0f;
};

class INextClothSim {
public:
    static constexpr size_t kRecordSize = 40;

    virtual ~INextClothSim() = default;
    // description: a 4-byte word, then count 40-byte records, in size bytes.
    // -1 (and no nodes) when the records do not fit or the skeleton is missing.
    virtual int Setup(const CNextKinetic* model, const uint8_t* description, size_t size, int32_t count) = 0;
    // One step over boneCount bones; nothing when a node's bone is past them.
    virtual void Step(m3d::Mat4* world, const m3d::Mat4* invLocalBind, NextTransform* transforms, uint32_t boneCount) = 0;
    virtual void SetTuning(float gravity, float damping, float follow, float firstFollow, float linear, float quadratic) = 0;
    virtual void SetCapsules(const NextClothCapsule* capsules, int32_t count) = 0;
    virtual void GetCapsules(const NextClothCapsule** capsules, int32_t* count) const = 0;
    virtual int32_t GetNodeCount() const = 0;
    virtual const NextClothNode* GetNode(int32_t index) const = 0;
    // Works out the skeleton's world matrices a step reads, and those at or
    // below each bone it writes, leaving the rest to be worked out when read;
    // false when the simulation cannot tell (the caller works out them all).
    virtual bool PrepareBones(const CNextKinetic&) const { return false; }
};

class CNextClothSim final : public INextClothSim {
public:
    static CNextClothSim* Create();

    int Setup(const CNextKinetic* model, const uint8_t* description, size_t size, int32_t count) override;
    void Step(m3d::Mat4* world, const m3d::Mat4* invLocalBind, NextTransform* transforms, uint32_t boneCount) override;
    void SetTuning(float gravity, float damping, float follow, float firstFollow, float linear, float quadratic) override;
    void SetCapsules(const NextClothCapsule* capsules, int32_t count) override;
    void GetCapsules(const NextClothCapsule** capsules, int32_t* count) const override;
    bool PrepareBones(const CNextKinetic& kinetic) const override;
    int32_t GetNodeCount() const override { return static_cast<int32_t>(nodes_.size()); }
    const NextClothNode* GetNode(int32_t index) const override;
    const NextClothCapsuleResult* GetCapsuleResult(int32_t index) const;

    float gravity = -0.09f;
    float damping = 0.81f;
    float follow = 0.0f;
    float firstFollow = 0.0f;
    float linear = 0.7f;
    float quadratic = 0.2f;

private:
    CNextClothSim() = default;
    // The spring correction toward node p; false when the length is not a number.
    bool Spring(const m3d::Vec3& q, const NextClothNode& p, float rest, bool halve, m3d::Vec3* correction) const;
    void Collide(m3d::Vec3& q, m3d::Vec3& v) const;
    void FirstPass(const m3d::Mat4* world);
    void Rebuild(m3d::Mat4* world, const m3d::Mat4* invLocalBind, NextTransform* transforms);
    const m3d::Mat4& ParentInverseOf(size_t node, const m3d::Mat4* world);

    struct ParentInverse {
        m3d::Mat4 source, inverse;
        bool valid = false;
    };

    std::vector<NextClothNode> nodes_;
    std::vector<m3d::Mat4> previous_;
    std::vector<ParentInverse> parentInverses_;  // by node
    std::vector<NextClothCapsule> capsules_;
    std::vector<NextClothCapsuleResult> results_;
    int32_t maxBone_ = -1;
};
