// The particle pack ("particle_pack.bin"): a pack of three members, the
// "LTP " table of group records with their look, shape and motion records,
// the particle texture, and a pack of UV animation texts.
//
// The table image is never written: every record is checked and decoded once
// at load into native records, which refer to each other by pointer. Records
// that several groups name by the same offset are decoded once and shared.
// A table that fails any check is refused as a whole and stays empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math3D.h"
#include "engine/NextFile.h"

class CNextUVAnime;
class INextTex;
class INextTexManager;

namespace particle {

constexpr uint32_t kTableMagic = 0x2050544Cu;  // "LTP "
constexpr uint32_t kTableVersion = 0x102;
constexpr uint32_t kTableHeaderSize = 16;
constexpr uint32_t kGroupRecordSize = 72;
constexpr uint32_t kLookRecordSize = 152;
constexpr uint32_t kShapeRecordSize = 48;
constexpr uint32_t kMotionRecordSize = 152;
// The shared vertex buffers hold 1024 particles; a group never has more.
constexpr uint32_t kMaxParticlesPerGroup = 1024;
constexpr uint32_t kUVTexels = 1024;

// Group flags.
enum : uint64_t {
    kGroupLifeLimit = 0x8,
    kGroupLoop = 0x10,
    kGroupSequentialA = 0x20,
    kGroupSequentialB = 0x40,
    kGroupBirth = 0x80,
    kGroupInterval = 0x100,
    kGroupDeath = 0x200,
    kGroupBirthPerParticle = 0x400,
    kGroupIntervalPerParticle = 0x800,
    kGroupDeathPerParticle = 0x1000,
};

// Look flags.
enum : uint64_t {
    kLookDepthTest = 0x4,
    kLookDepthWrite = 0x8,  // and drawn back to front
    kLookRotation = 0x40,
    kLookEndSize = 0x800,
    kLookBlendMask = 0x1C000,
    kLookBlendShift = 14,
    kLookFaceMotion = 0x20000,
    kLookStartAspect = 0x40000,
    kLookEndAspect = 0x80000,
    kLookPoints = 0x2000000,
    kLookEndRelStart = 0x4000000,
    kLookTexColorAdd = 0x8000000,
    kLookMidSize = 0x20000000,
    kLookMidRelStart = 0x80000000ull,
    kLookMidAspect = 1ull << 32,
    kLookEndRelMid = 1ull << 33,
};

// Shape flags.
enum : uint64_t {
    kShapeRound = 0x2,
    kShapeBox = 0x4,
    kShapeRim = 0x8,
    kShapeSphere = 0x20,
    kShapeCircle = 0x40,
    kShapePlaneXY = 0x80,
    kShapePlaneXZ = 0x100,
    kShapePlaneYZ = 0x200,
    kShapePerimeter = 0x400,
    kShapeVolume = 0x1000,
    kShapeFace = 0x2000,
    kShapeTop = 0x4000,
    kShapeBottom = 0x8000,
    kShapeXMax = 0x10000,
    kShapeXMin = 0x20000,
    kShapeZMax = 0x40000,
    kShapeZMin = 0x80000,
    kClipYAbove = 0x100000,
    kClipYBelow = 0x200000,
    kClipXAbove = 0x400000,
    kClipXBelow = 0x800000,
    kClipZAbove = 0x1000000,
    kClipZBelow = 0x2000000,
    kClipFloor = 0x4000000,
    kClipMask = 0x7F00000,
    kClipKill = 0x8000000,
    kClipBounce = 0x10000000,
    kClipWrap = 0x20000000,
    kShapeOrdered = 0x40000000,
    kShapeNoShuffle = 0x80000000ull,
};

// Motion flags.
enum : uint64_t {
    kMoveMoving = 0x2,
    kMoveSignX = 0x8,
    kMoveSignY = 0x10,
    kMoveSignZ = 0x20,
    kMoveRandomUnit = 0x40,
    kMoveCircle = 0x80,
    kMovePlaneXY = 0x100,
    kMovePlaneYZ = 0x200,
    kMoveOrbit = 0x4000,
    kMoveOrbitSignX = 0x8000,
    kMoveOrbitSignY = 0x10000,
    kMoveOrbitSignZ = 0x20000,
    kMoveOrbitAngles = 0x40000,
    kMoveDirected = 0x80000,
    kMoveRadial = 0x400000,
    kMoveRandomSpeed = 0x800000,
    kMoveReverse = 0x1000000,
    kMoveRadialByLife = 0x2000000,
    kMoveOrderedCircle = 0x8000000,
    kMoveNoShuffle = 0x10000000,
    kMoveOrderedOrbit = 0x20000000,
};

struct UIntRange {
    uint32_t max = 0, min = 0;
};
struct FloatRange {
    float max = 0, min = 0;
};
struct SizeRange {
    m3d::Vec2 max, min;
};

struct ParticleLookData {
    uint32_t offset = 0;  // in the table
    uint64_t flags = 0;
    UIntRange rotationPeriod;
    FloatRange angle, speed, acceleration;
    float damping = 1.0f;
    UIntRange colourPeriod;
    uint32_t startColour = 0, endColour = 0, midColour = 0;
    float midColourPos = 0;
    UIntRange sizePeriod;
    SizeRange startSize, endSize, midSize;
    float midSizePos = 0;
    int32_t uvAnimIndex = -1;
    float uv[4] = {0, 0, 1, 1};
    // The animation of uvAnimIndex; null when it has none or the list is short.
    const CNextUVAnime* anim = nullptr;

    int32_t BlendKind() const;  // 0..6
    bool Points() const { return (flags & kLookPoints) != 0; }
};

struct ParticleShapeData {
    uint32_t offset = 0;
    uint64_t flags = 0;
    float radius = 0, jitter = 0, angleOffset = 0;
    m3d::Vec3 boxMin, boxMax;
    float bounce = 0;

    bool HasClip() const { return (flags & kClipMask) != 0; }
    // The ordered slots are not shuffled (any upper flag bit counts too).
    bool NoShuffle() const { return (flags & 0xFFFFFFFF80000000ull) != 0; }
};

struct ParticleMotionData {
    uint32_t offset = 0;
    uint64_t flags = 0;
    m3d::Vec3 velocityMax, velocityMin;
    m3d::Vec2 anglesMax, anglesMin;  // azimuth, polar
    FloatRange dirSpeed;
    float dirJitter = 0, dirOffset = 0;
    m3d::Vec3 accelMax, accelMin;
    float damping = 1.0f;
    m3d::Vec3 radiusStart, radiusEnd, orbitSpeedStart, orbitSpeedEnd, orbitAngles;
};

struct ParticleGroupData {
    uint32_t index = 0;  // record number
    uint64_t flags = 0;
    UIntRange count, life, delay;
    uint32_t birthDelay = 0, intervalPeriod = 0, deathDelay = 0;
    const ParticleLookData* look = nullptr;
    const ParticleShapeData* shape = nullptr;
    const ParticleMotionData* motion = nullptr;
    const ParticleGroupData* birth = nullptr;
    const ParticleGroupData* interval = nullptr;
    const ParticleGroupData* death = nullptr;

    bool Sequential() const { return (flags & (kGroupSequentialA | kGroupSequentialB)) == (kGroupSequentialA | kGroupSequentialB); }
};

// Why a table was refused (kOk when it was taken).
enum class TableError {
    kOk,
    kTooShort,
    kMagic,
    kVersion,
    kCount,
    kRequiredOffset,
    kChildOffset,
    kChildCycle,
    kRange,
};
const char* TableErrorName(TableError e);

// The decoded table. Empty until a Load succeeds; a refused load leaves it
// empty.
class CParticleBaseData {
public:
    // Checks and decodes a table image; the image is only read. Counts above
    // 1024 per group are cut to 1024. Animation indexes are resolved against
    // anims (count entries) when given.
    TableError Load(const uint8_t* data, size_t size);
    void LinkAnimations(const std::vector<std::unique_ptr<CNextUVAnime>>& anims);
    void Clear();

    uint32_t Count() const { return static_cast<uint32_t>(groups_.size()); }
    // Null for an index outside the table.
    const ParticleGroupData* Record(uint32_t index) const {
        return index < groups_.size() ? groups_[index].get() : nullptr;
    }
    const ParticleGroupData* Record(int32_t index) const {
        return index >= 0 ? Record(static_cast<uint32_t>(index)) : nullptr;
    }
    bool IsLoaded() const { return loaded_; }
    size_t LookCount() const { return looks_.size(); }
    size_t ShapeCount() const { return shapes_.size(); }
    size_t MotionCount() const { return motions_.size(); }

private:
    std::vector<std::unique_ptr<ParticleGroupData>> groups_;
    std::vector<std::unique_ptr<ParticleLookData>> looks_;
    std::vector<std::unique_ptr<ParticleShapeData>> shapes_;
    std::vector<std::unique_ptr<ParticleMotionData>> motions_;
    bool loaded_ = false;
};

// The resident particle resources: the loaded pack, its table, texture and
// animations (one global instance).
class CParticleResourceManager {
public:
    static CParticleResourceManager& Instance();

    // Builds everything from the loaded buffer. A pack of fewer than three
    // members builds nothing. textures may be null (no texture then).
    // Returns the table's verdict (kTooShort for a short or broken pack).
    TableError Build(INextTexManager* textures);
    // Builds from bytes given by the caller (tests, tools); they are copied.
    TableError BuildFrom(const uint8_t* data, size_t size, INextTexManager* textures);
    void Release();
    // The pack's texture alone (its device is going); the table stays.
    void ReleaseTexture();

    NextBuffer& Buffer() { return buffer_; }
    const CParticleBaseData& Table() const { return table_; }
    INextTex* Texture() const { return texture_; }
    gfx::Device* TextureDevice() const { return textureDevice_; }
    size_t AnimationCount() const { return anims_.size(); }
    const CNextUVAnime* Animation(size_t i) const { return i < anims_.size() ? anims_[i].get() : nullptr; }

private:
    NextBuffer buffer_;
    CParticleBaseData table_;
    INextTex* texture_ = nullptr;
    gfx::Device* textureDevice_ = nullptr;  // of the texture's manager
    std::vector<std::unique_ptr<CNextUVAnime>> anims_;
};

// Integer in [min, max] from one counted draw of the shared generator; a
// range spanning all 32 bits takes the draw as it is.
uint32_t RollRange(const UIntRange& r);
// One counted draw.
uint32_t DrawInt();
// One counted draw in [0, 1).
float DrawReal();
float RollFloat(float min, float max);

}  // namespace particle
