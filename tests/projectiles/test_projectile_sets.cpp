// The fighters' sample projectile sets, written to the set files and read
// back: each projectile entry is made by its fighter's factory as its own
// class, and a model of five meshes has five parts to show one of.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "effects/Effect3DTask.h"
#include "effects/EffectSetFile.h"
#include "tests/support/EffectSetRoundTrip.h"
#include "effects/EffectTask.h"
#include "effects/EffectTaskGroup.h"
#include "tools/kit/CaptionArt.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/ProjectileSets.h"
#include "tests/projectiles/ProjectileTestUtil.h"

using namespace projtest;

namespace {

using kdtest::ThroughFiles;

// Whether the effect is of a class of its own rather than a plain one.
std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool OwnClass(IEffect* e) {
    CharaTask* t = e ? e->AsTask() : nullptr;
    if (!t) return false;
    return typeid(*t) != typeid(EffectTask) && typeid(*t) != typeid(Effect3DTask);
}

}  // namespace

TEST(ProjectileSets, EachFightersProjectilesAreTheirClasses) {
    for (int32_t chara : kit::ProjectileCharacters()) {
        SCOPED_TRACE(chara);
        EXPECT_STREQ(EffectSetFile::Folder(chara), kit::ProjectileFolder(chara));
        std::shared_ptr<EffectSetDesc> read = ThroughFiles(kit::SampleProjectileSet(chara));
        ASSERT_NE(nullptr, read);
        Pfx fx(read, chara);
        for (const kit::ProjectileEntry& p : kit::ProjectileEntries(chara)) {
            SCOPED_TRACE(p.number);
            IEffect* e = fx.Make(fx.Event(p.number));
            ASSERT_NE(nullptr, e);
            if (auto* group = dynamic_cast<EffectTaskGroup*>(e->AsTask())) {
                // A key of several members: its first is the class.
                ASSERT_EQ(p.members, group->GetPartCount());
                e = group->GetPart(0);
                ASSERT_NE(nullptr, e);
            }
            const auto& made = *e->AsTask();  // typeid of a plain reference: no call inside it
            EXPECT_TRUE(OwnClass(e)) << typeid(made).name();
            if (p.kind == 1) {
                auto* m = dynamic_cast<Effect3DTask*>(e->AsTask());
                ASSERT_NE(nullptr, m);
                ASSERT_NE(nullptr, m->GetModel());
                EXPECT_GE(m->GetModel()->PartCount(), p.fiveParts ? 5 : 1);
            }
            fx.Frames(2);
        }
        fx.Frames(200);
    }
}

TEST(ProjectileSets, TheSampleFightersWavesAndSluggersAreTheirClasses) {
    std::shared_ptr<EffectSetDesc> read = ThroughFiles(EffectSetBuilder::SampleFighter());
    ASSERT_NE(nullptr, read);
    Pfx fx(read, 0);
    for (const kit::ProjectileEntry& p : kit::ProjectileEntries(0)) {
        SCOPED_TRACE(p.number);
        IEffect* e = fx.Make(fx.Event(p.number));
        ASSERT_NE(nullptr, e);
        const auto& made = *e->AsTask();  // typeid of a plain reference: no call inside it
        EXPECT_TRUE(OwnClass(e)) << typeid(made).name();
        EXPECT_EQ(p.kind == 1, dynamic_cast<Effect3DTask*>(e->AsTask()) != nullptr);
        fx.Frame();
    }
}

#ifdef KD_TEST_STAGING
TEST(ProjectileSets, TheStagedSetsAreTheKitsAndMakeTheirClasses) {
    for (int32_t chara : kit::ProjectileCharacters()) {
        SCOPED_TRACE(chara);
        const std::string folder =
            std::string(KD_TEST_STAGING).append("/data/effect_eng/").append(EffectSetFile::Folder(chara));
        const std::vector<uint8_t> base = Slurp(folder + "/base.bin"), colour = Slurp(folder + "/1p.bin");
        ASSERT_FALSE(base.empty()) << folder;
        EffectSetFile::Images in;
        in.base = base.data();
        in.baseSize = base.size();
        in.colour = colour.data();
        in.colourSize = colour.size();
        std::string error;
        std::shared_ptr<EffectSetDesc> read = EffectSetFile::Read(in, nullptr, &error);
        ASSERT_NE(nullptr, read) << error;
        // The kit's set: the projectiles, then the class's caption at its key.
        kit::EffectSetBuilder kitSet = kit::SampleProjectileSet(chara);
        kit::AddCaptionEntry(kitSet, chara);
        EXPECT_EQ(kitSet.Desc().entries.size(), read->entries.size());
        Pfx fx(read, chara);
        for (const kit::ProjectileEntry& p : kit::ProjectileEntries(chara)) {
            SCOPED_TRACE(p.number);
            IEffect* e = fx.Make(fx.Event(p.number));
            ASSERT_NE(nullptr, e);
            if (auto* group = dynamic_cast<EffectTaskGroup*>(e->AsTask())) e = group->GetPart(0);
            EXPECT_TRUE(OwnClass(e));
            fx.Frame();
        }
        fx.Frames(200);
    }
}
#endif
