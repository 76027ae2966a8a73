// The sample sets of the pooled effects, written to the set files and read
// back: each entry is made by its factory as its class, with the pictures,
// animation steps and model parts its class reads; and 600 frames of each
// effect run twice hash alike.
#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/DnightEffects.h"
#include "effects/EffectSetFile.h"
#include "tests/support/EffectSetRoundTrip.h"
#include "effects/pooled/NailMark.h"
#include "effects/pooled/SparkleDrops.h"
#include "effects/pooled/SpiralFire.h"
#include "effects/pooled/WaterSpread.h"
#include "engine/NextRandom.h"
#include "PooledTestUtil.h"
#include "tests/effects/EffectTestUtil.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/PooledEffectArt.h"
#include "tools/kit/ProjectileSets.h"

namespace {

using kdtest::ThroughFiles;

// Character 6's projectile set with the water entry 4 added, used by both tests below.
kit::EffectSetBuilder DancerSet() {
    kit::EffectSetBuilder b = kit::SampleProjectileSet(6);
    kit::AddWaterEntry(b, 4);
    return b;
}

// One row of the class check: the character, the entry number and the class its factory must make.
// The type is held by reference because a type_info cannot be copied; it lives as long as the
// program.
struct Expect {
    int32_t chara;
    int32_t number;
    const std::type_info& type;
};

// A frame's hash of every pooled scene's counts and positions and of the
// draw counter.
uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001B3ull; }
// Mixes in the float's bits and not its value, so even the smallest difference changes the hash,
// and 0 and -0 count as different.
uint64_t MixF(uint64_t h, float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return Mix(h, b);
}

// Boils one frame of an effect down to a number. Each value is mixed into the result so far, so
// the order matters as well as the values. A null effect, or a class without a branch here, gives
// a hash of the draw counter alone.
uint64_t HashEffect(IEffect* e) {
    uint64_t h = 0xCBF29CE484222325ull;
    CharaTask* t = e ? e->AsTask() : nullptr;
    // The count goes in first, then the x, y and z of each quad's first corner; size, colour and
    // the other three corners are not covered.
    auto quads = [&h](EffectParticleScene& s) {
        h = Mix(h, uint64_t(s.quadCount));
        for (int32_t i = 0; i < s.quadCount; ++i)
            for (int k = 0; k < 3; ++k) h = MixF(h, s.Quads()[i].v[0].position[k]);
    };
    // Separate ifs and no else: an effect that casts to several of these classes adds its scene
    // once for each. A new class with a scene of its own needs a branch here, or its geometry goes
    // unchecked.
    if (auto* s = dynamic_cast<SparkleDropEffect*>(t)) quads(s->GetScene());
    if (auto* s = dynamic_cast<SoftSparkleDropEffect*>(t)) quads(s->GetScene());
    if (auto* s = dynamic_cast<SpiralParticleEffect*>(t)) quads(s->GetSpiralScene());
    if (auto* s = dynamic_cast<SwordRayParticleEffect*>(t)) quads(s->GetRayScene());
    if (auto* s = dynamic_cast<DnightBackCollectFireEffect*>(t)) {
        for (auto& f : s->fire) quads(f);
        for (auto& g : s->glow) quads(g);
    }
    if (auto* s = dynamic_cast<SpectrumEffect*>(t)) {
        h = Mix(h, uint64_t(s->GetStripScene().DrawnTriangles()));
        // Only x and y are mixed in for the strips, and likewise for the water below; a difference
        // in z alone would not show.
        for (const auto& v : s->GetStripScene().Vertices()) h = MixF(MixF(h, v.position[0]), v.position[1]);
    }
    if (auto* s = dynamic_cast<WaterSpreadEffect*>(t)) {
        h = Mix(h, uint64_t(s->GetWaterScene().DrawnTriangles()));
        for (const auto& v : s->GetWaterScene().Vertices()) h = MixF(MixF(h, v.position[0]), v.position[1]);
    }
    // Catches a run that takes more or fewer random numbers even when the positions still agree.
    return Mix(h, GetRandomDrawCounter());
}

}  // namespace

TEST(PooledSets, EveryEntryIsItsClassThroughTheFiles) {
    RegisterCharaEffectModules();
    const Expect cases[] = {
        {10, 1, typeid(SpiralParticleEffect)},   {10, 10, typeid(DNTrowSpiralFireEffect)},
        {10, 2, typeid(SwordRayParticleEffect)}, {10, 11, typeid(DnightBackCollectFireEffect)},
        {14, 27, typeid(DnightBossHSPBGEffect)}, {14, 26, typeid(DnightBossHSPFirePillarEffect)},
        {14, 28, typeid(DnightBossSwordEffect)}, {10, 18, typeid(DNightHSPSwordEffect)},
        {10, 21, typeid(DNightHSPSwordEffect)},  {4, 1, typeid(NailMarkEffect)},
        {2, 18, typeid(WaterSpreadEffect)},      {6, 4, typeid(WaterSpreadEffect)},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(std::to_string(c.chara) + " " + std::to_string(c.number));
        // Characters 10 and 14 both fall through to the dark knight's set, as the boss's effects
        // are kept there with his own.
        const kit::EffectSetBuilder b = c.chara == 4   ? kit::SampleAssassinSet()
                                        : c.chara == 2 ? kit::SampleSouryoSet()
                                        : c.chara == 6 ? DancerSet()
                                                       : kit::SampleDnightSet();
        // Written out and read back, so what is tested is what survives the file format and not
        // the builder's data in memory.
        std::shared_ptr<EffectSetDesc> read = ThroughFiles(b);
        ASSERT_NE(nullptr, read);
        fxtest::Fx fx(read, c.chara);
        IEffect* e = fx.Make(fx.Event(c.number));
        ASSERT_NE(nullptr, e);
        const auto& made = *e->AsTask();  // typeid of a plain reference: no call inside it
        // Compares the exact class. A dynamic_cast would also accept a derived class, and so miss
        // a factory that makes the wrong one of two relatives.
        EXPECT_EQ(c.type, typeid(made));
        if (auto* fire = dynamic_cast<DnightBackCollectFireEffect*>(e->AsTask())) {
            float w = 0, h = 0;
            EXPECT_TRUE(fire->GetInstance()->GetTextureSize(0, &w, &h));
            EXPECT_EQ(128.0f, w) << "four frames of the atlas";
            EXPECT_TRUE(fire->GetInstance()->GetTextureSize(1, &w, &h)) << "the glow's texture";
            EXPECT_EQ(4, FindAnimeRun(fire->GetInstance(), 0).count);
            EXPECT_EQ(4, FindAnimeRun(fire->GetInstance(), 1).count);
        }
        if (auto* w = dynamic_cast<WaterSpreadEffect*>(e->AsTask())) {
            EXPECT_EQ(4, w->GetInstance()->GetStepCount());
        }
        // Entry 26, the fire pillar, is kept out of the check for two model parts.
        if (auto* m = dynamic_cast<Effect3DTask*>(e->AsTask()); m && c.number != 26) {
            ASSERT_NE(nullptr, m->GetModel());
            EXPECT_EQ(2, m->GetModel()->PartCount()) << "the sword's blade and hilt";
        }
        // Runs each effect for a while after the checks, so that updating it with the data from
        // the file is exercised too.
        for (int f = 0; f < 30; ++f) fx.Frame();
    }
    // The common set's pooled entries carry their pictures.
    const kit::EffectSetBuilder common = kit::EffectSetBuilder::SampleCommon();
    // Looks at the builder's sources only; this set is not sent through the files.
    for (int32_t n : {37, 38, 57, 52, 83}) {
        const kit::EffectPartSource* src = common.FindSource(n);
        ASSERT_NE(nullptr, src);
        EXPECT_TRUE(bool(src->texture)) << n;
    }
}

TEST(PooledSets, SixHundredFramesOfEachEffectHashAlike) {
    RegisterCharaEffectModules();
    struct Run {
        int32_t chara, number;
        float params[4];
    };
    // The four params become the event's exParam. Entries 2 and 11 run here as character 14, while
    // the test above makes them as character 10.
    const Run runs[] = {{15, 37, {0, 0, 0, 0}}, {15, 57, {2, 0, 0, 1}}, {15, 38, {0, 2, 3, 3}}, {15, 52, {0, 0, 0, 0}},
                        {15, 83, {0, 3, 1, 0.2f}}, {10, 1, {0, 1, 4, 30}}, {10, 10, {3, 1.5f, 1, 0}}, {14, 2, {0, 10, 8, 0}},
                        {14, 11, {1, 0, 0, 0}},   {6, 4, {0, 1, 0.1f, 0.05f}}, {4, 1, {0, 5, 0, 0}}};
    for (const Run& r : runs) {
        SCOPED_TRACE(std::to_string(r.chara) + " " + std::to_string(r.number));
        std::vector<uint64_t> hashes[2];
        for (int pass = 0; pass < 2; ++pass) {
            // Static, so a set is built once and then shared by both passes and by later runs that
            // need it. Character 14 is filed under 10 because it uses the same set.
            static std::map<int32_t, std::shared_ptr<EffectSetDesc>> sets;
            const int32_t which = r.chara == 14 ? 10 : r.chara;
            if (!sets[which]) {
                // The common runs take the test set keyed by number (writing
                // the whole sample common set is slow under the sanitizers).
                sets[which] = which == 15   ? std::const_pointer_cast<EffectSetDesc>(pooledtest::PooledCommonSet())
                              : ThroughFiles(which == 4 ? kit::SampleAssassinSet()
                                             : which == 6 ? DancerSet()
                                                          : kit::SampleDnightSet());
            }
            fxtest::Fx fx(sets[which], r.chara);
            // Seed and counter are reset for each pass after Fx is built, so both passes enter the
            // loop with the same random state.
            RandomSeed(99);
            SetRandomDrawCounter(0);
            IEffect* e = nullptr;
            int32_t spawned = 0;
            for (int f = 0; f < 600; ++f) {
                // An effect that has ended is replaced at once, so short ones are spawned many
                // times within the 600 frames. The old pointer is not read again; e is set to the
                // new effect first.
                if (!e || fx.owner->effects.Count() == 0) {
                    EffectEvent ev = fx.Event(r.number);
                    // Each spawn starts elsewhere, at x = 0, 7, 14, 21, 28, 35, 2 and so on, and
                    // the vertical speed changes sign each time. All of it follows from spawned
                    // alone, so the second pass repeats it exactly.
                    ev.position[0] = float(spawned * 7 % 40);
                    ev.velocity[0] = 0.5f;
                    ev.velocity[1] = spawned % 2 ? 0.25f : -0.25f;
                    std::copy(r.params, r.params + 4, ev.exParam);
                    e = fx.Make(ev);
                    ++spawned;
                    ASSERT_NE(nullptr, e);
                }
                fx.Frame();
                // The effect may have ended during this very frame, so the list is asked before e
                // is read. Without an effect the counter is still hashed, and each pass ends with
                // 600 entries.
                hashes[pass].push_back(fx.owner->effects.Count() ? HashEffect(e) : Mix(0, GetRandomDrawCounter()));
            }
            // The water runs of character 6 are not required to take random numbers.
            if (r.chara != 6) {
                EXPECT_GT(GetRandomDrawCounter(), 0u) << "the pools drew";
            }
            EXPECT_GE(spawned, 1);
        }
        // Compared frame by frame, so the first index that differs is the frame where the two
        // passes part.
        EXPECT_EQ(hashes[0], hashes[1]);
    }
}
