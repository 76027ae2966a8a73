// Writer of particle packs: a pack of three members, the "LTP " table (group
// records, then the look, shape and motion records they name by offset), the
// particle texture (a DDS) and a pack of UV animation texts. Records are added
// by value and refer to each other by the index the Add call returned; the
// writer lays out the offsets. Fault knobs damage a built pack on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct ParticleLook {
    uint64_t flags = 0;
    uint32_t rotPeriodMax = 0, rotPeriodMin = 0;
    float angleMax = 0, angleMin = 0, speedMax = 0, speedMin = 0, accelMax = 0, accelMin = 0, damping = 1.0f;
    uint32_t colourPeriodMax = 0, colourPeriodMin = 0;
    uint32_t startColour = 0xFFFFFFFFu, endColour = 0xFFFFFFFFu, midColour = 0xFFFFFFFFu;
    float midColourPos = 0;
    uint32_t sizePeriodMax = 0, sizePeriodMin = 0;
    float startSizeMax[2] = {1, 1}, startSizeMin[2] = {1, 1};
    float endSizeMax[2] = {1, 1}, endSizeMin[2] = {1, 1};
    float midSizeMax[2] = {1, 1}, midSizeMin[2] = {1, 1};
    float midSizePos = 0;
    int32_t uvAnim = -1;
    float uv[4] = {0, 0, 1, 1};
};

struct ParticleShape {
    uint64_t flags = 0;
    float radius = 0, jitter = 0, angleOffset = 0;
    float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
    float bounce = 0;
};

struct ParticleMotion {
    uint64_t flags = 0;
    float velocityMax[3] = {0, 0, 0}, velocityMin[3] = {0, 0, 0};
    float anglesMax[2] = {0, 0}, anglesMin[2] = {0, 0};
    float dirSpeedMax = 0, dirSpeedMin = 0;
    float dirJitter = 0, dirOffset = 0;
    float accelMax[3] = {0, 0, 0}, accelMin[3] = {0, 0, 0};
    float damping = 1.0f;
    float radiusStart[3] = {0, 0, 0}, radiusEnd[3] = {0, 0, 0};
    float orbitSpeedStart[3] = {0, 0, 0}, orbitSpeedEnd[3] = {0, 0, 0};
    float orbitAngles[3] = {0, 0, 0};
};

struct ParticleGroup {
    uint64_t flags = 0;
    uint32_t countMax = 1, countMin = 1;
    uint32_t lifeMax = 10, lifeMin = 10;
    uint32_t delayMax = 0, delayMin = 0;
    uint32_t birthDelay = 0, intervalPeriod = 0, deathDelay = 0;
    int32_t look = 0, shape = 0, motion = 0;  // writer indexes
    int32_t birth = -1, interval = -1, death = -1;  // group indexes, -1 none
};

// Damage applied to a built pack.
struct ParticlePackFaults {
    uint32_t magic = 0x2050544Cu;
    uint32_t version = 0x102;
    int32_t extraCount = 0;         // added to the stored record count
    uint32_t members = 3;           // 2 drops the animation member, 1 the texture too
    int32_t lookPastEnd = -1;       // this group's look offset leaves no room for the record
    int32_t shapeZero = -1;         // this group's shape offset is 0
    int32_t motionHuge = -1;        // this group's motion offset is far outside the table
    int32_t childMisaligned = -1;   // this group's birth offset points inside a record
    int32_t childPastCount = -1;    // this group's death offset names record n
    uint32_t truncateTable = 0;     // bytes cut from the table's end
};

class ParticlePackWriter {
public:
    int32_t AddLook(const ParticleLook& look);
    int32_t AddShape(const ParticleShape& shape);
    int32_t AddMotion(const ParticleMotion& motion);
    int32_t AddGroup(const ParticleGroup& group);
    ParticleGroup& Group(int32_t i) { return groups_[static_cast<size_t>(i)]; }
    size_t GroupCount() const { return groups_.size(); }
    // Text lines "duration,u,v,width,height" after a header line.
    int32_t AddUVAnimation(const std::string& text);
    void SetTexture(Bytes dds) { texture_ = std::move(dds); }

    // Offsets of the records in the table.
    static uint32_t GroupOffset(uint32_t i) { return 16 + 72 * i; }

    Bytes BuildTable(const ParticlePackFaults& faults = {}) const;
    Bytes Build(const ParticlePackFaults& faults = {}) const;

private:
    std::vector<ParticleLook> looks_;
    std::vector<ParticleShape> shapes_;
    std::vector<ParticleMotion> motions_;
    std::vector<ParticleGroup> groups_;
    std::vector<std::string> anims_;
    Bytes texture_;
};

// A small white-dot texture (size x size, alpha falling off from the centre).
Bytes ParticleDotDds(uint32_t size = 16);

// The sample atlas: 1024 x 1024, a soft dot, a star, a ring and a four-cell
// flip-book, with the flip-book's UV text.
Bytes ParticleAtlasDds();
std::string ParticleFlipBookText();

// The sample pack of the game: 577 records, kinds 0-576 (see the writer's
// source for which numbers do what).
Bytes SampleParticlePack();
// Record numbers of the sample pack.
namespace sample_particles {
constexpr int32_t kPlainSpark = 0;
// 1..7: the bursts of the hit and guard spark looks (a look's number less
// 83): 1..5 the hit levels' warm glows, 6 and 7 the guard levels' cool ones;
// the guard's heaviest look (91) bursts the fountain (8).
constexpr int32_t kHitSparkFirst = 1, kSparkGlows = 7;
constexpr int32_t kBlendFirst = 440;  // 440..446: blend kinds 0..6
constexpr int32_t kLooping = 8;
constexpr int32_t kWithChildren = 9;
constexpr int32_t kPoints = 13;
constexpr int32_t kDepthSorted = 14;
constexpr int32_t kFlipBook = 15;
constexpr int32_t kOrbit = 16;
constexpr int32_t kCount = 577;
constexpr int32_t kSpawned[] = {60, 62, 97, 132, 136, 137, 141, 161, 162, 165, 166, 167};
// The projectiles' kinds with looks of their own: the smoke ball's and the
// kunai's smoke, the muzzle smoke, the spectrum line's dots, the muzzle
// flash, the special shot's trail, and the two smokes the Hero's charge
// script names.
constexpr int32_t kSmokeBall = 344;
constexpr int32_t kMuzzleSmoke = 424;
constexpr int32_t kSpectrumDot = 425;
constexpr int32_t kMuzzleFlash = 426;
constexpr int32_t kShotTrail = 427;
constexpr int32_t kHeroSmoke[] = {428, 429};
// The fire that Yusya's dragon breathes.
constexpr int32_t kDragonBreath = 430;
// The menus' sparkles: the main menu's highlight glitter and the survival
// total's star burst.
constexpr int32_t kMenuHighlightGlitter = 129;
constexpr int32_t kTotalStarBurst = 163;
// The fighters' further kinds: they resolve (as the plain spark).
constexpr int32_t kFighterKinds[] = {386, 399, 423, 500, 573, 574, 575, 576};
}  // namespace sample_particles

}  // namespace kit
