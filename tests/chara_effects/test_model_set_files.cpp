// The character model sets through their files: every model keeps the clips
// (their frame counts) and the rest pose of the bones that the kit gave it,
// the dragon, the whip, the nails and the doves their skeletons.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "effects/EffectSetFile.h"
#include "tests/support/EffectSetRoundTrip.h"
#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/PooledEffectArt.h"

namespace {

using kdtest::ThroughFiles;

struct SetCase {
    const char* name;
    std::function<kit::EffectSetBuilder()> make;
    int32_t entry;  // a model that must come with bones and clips
    size_t bones, clips;
};

}  // namespace

TEST(ModelSetFiles, EveryModelKeepsItsClipsAndBones) {
    const SetCase cases[] = {
        {"yusya",
         [] {
             kit::EffectSetBuilder b = kit::EffectSetBuilder::SampleFighter();
             kit::SetDragonEntry(b, 27);
             kit::AddYusyaModelEntries(b);
             return b;
         },
         27, 3, 6},
        {"assassin",
         [] {
             kit::EffectSetBuilder b = kit::SampleAssassinSet();
             kit::AddAssassinModelEntries(b);
             return b;
         },
         7, 3, 1},
        {"common", [] { return kit::EffectSetBuilder::SampleCommon(); }, 51, 4, 2},
        {"hime", [] { return kit::SampleHimeSet(); }, 16, 2, 4},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::EffectSetBuilder b = c.make();
        const std::shared_ptr<EffectSetDesc> read = ThroughFiles(b);
        ASSERT_NE(nullptr, read);
        const EffectSetDesc& made = b.Desc();
        ASSERT_EQ(made.entries.size(), read->entries.size());
        int32_t animated = 0;
        for (size_t n = 0; n < made.entries.size(); ++n) {
            const auto& want = made.entries[n].models;
            const auto& got = read->entries[n].models;
            ASSERT_EQ(want.size(), got.size()) << "entry " << n;
            for (size_t m = 0; m < want.size(); ++m) {
                SCOPED_TRACE("entry " + std::to_string(n) + " member " + std::to_string(m));
                EXPECT_EQ(want[m].motionFrames, got[m].motionFrames) << "the clips' frames";
                animated += !got[m].motionFrames.empty();
                // Bones a model image does not carry stay as the kit's
                // placeholders; the ones it carries read back as given.
                if (got[m].bones.empty()) continue;
                ASSERT_EQ(want[m].bones.size(), got[m].bones.size());
                for (size_t k = 0; k < got[m].bones.size(); ++k)
                    for (int i = 0; i < 16; ++i)
                        EXPECT_NEAR(want[m].bones[k].Data()[i], got[m].bones[k].Data()[i], 1e-5f) << "bone " << k;
            }
        }
        EXPECT_GT(animated, 0);
        const EffectModelDef& d = read->entries[size_t(c.entry)].models[0];
        EXPECT_EQ(c.bones, d.bones.size()) << "entry " << c.entry << "'s skeleton";
        EXPECT_EQ(c.clips, d.motionFrames.size()) << "entry " << c.entry << "'s clips";
    }
}
