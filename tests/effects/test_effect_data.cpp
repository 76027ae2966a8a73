// Effect data read from kit-made files: keyframe motions in both forms,
// the set files with their part numbering, sharing and colour files, the
// instance records' lengths and scripts, and one damaged set per check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "EffectTestUtil.h"
#include "effects/EffectSetFile.h"
#include "effects/SmfMotion.h"
#include "engine/NextBlob.h"
#include "engine/NextBytes.h"
#include "tools/kit/AcbWriter.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/SmfWriter.h"

using namespace fxtest;
using kit::Bytes;
using kit::SmfDesc;

namespace {

// A refused load is reported but does not stop the test, since a fatal check cannot be used in a
// function that returns a value. The caller then works on with an unloaded motion.
SmfMotion Loaded(const Bytes& b) {
    SmfMotion m;
    EXPECT_TRUE(m.Load(b.data(), b.size()));
    return m;
}

SmfMotion LoadedText(const std::string& t) {
    SmfMotion m;
    EXPECT_TRUE(m.Load(t.data(), t.size())) << t;
    return m;
}

// Each track tests something of its own. The scale has its only key at frame 5, so earlier times
// show the default; the colour's four values differ enough to show their order; the palette keys
// carry an index, 3 then 7, besides the value that is blended.
SmfDesc Sample() {
    SmfDesc d;
    d.Key(SmfTrack::Trans, 0, 0, 0).Key(SmfTrack::Trans, 10, 100, -20);
    d.Key(SmfTrack::Color, 0, 255, 255, 0, 0);
    d.Key(SmfTrack::Rot, 0, 180, 90);
    d.Key(SmfTrack::Scale, 5, 2, 3);
    d.Key(SmfTrack::Palette, 0, 0.5f, 0, 0, 0, 3).Key(SmfTrack::Palette, 10, 1.0f, 0, 0, 0, 7);
    return d;
}

}  // namespace

// One description is written as a binary image and as text, and both must give the same results.
// At time 5 the offset is halfway from 0 to 100, so 50, and the palette value halfway from 0.5 to
// 1, so 0.75. The index is not blended and stays 3 until the key at frame 10 is reached. Time 25
// lies past the last keys and holds their values.
TEST(SmfMotion, BothFormsEvaluateAlike) {
    const SmfDesc d = Sample();
    for (int form = 0; form < 2; ++form) {
        const SmfMotion m = form == 0 ? Loaded(kit::WriteSmf(d)) : LoadedText(kit::WriteSmfText(d));
        SCOPED_TRACE(form == 0 ? "binary" : "text");
        // The last key of the longest track sets the length; the scale's single key at 5 does not
        // shorten it.
        EXPECT_EQ(10, m.GetFrameCount());
        SmfMotionPlayer p;
        p.Reset();
        // A base colour unlike the key's, so the 1.0 expected below shows that a colour track
        // replaces the base instead of multiplying it.
        p.baseColour[0] = 0.25f;
        p.Bind(&m);
        struct Case {
            float t, x, scaleX, palette;
            int32_t index;
        };
        for (const Case c : {Case{5, 50, 2, 0.75f, 3}, Case{10, 100, 2, 1.0f, 7}, Case{25, 100, 2, 1.0f, 7},
                             Case{2, 20, 1, 0.6f, 3}}) {
            p.Apply(c.t);
            EXPECT_FLOAT_EQ(c.x, p.result.offsetX) << "t " << c.t;
            EXPECT_FLOAT_EQ(c.scaleX, p.result.scaleX) << "t " << c.t << " (keys from frame 5: 1 before)";
            EXPECT_FLOAT_EQ(c.palette, p.result.paletteValue) << "t " << c.t;
            EXPECT_EQ(c.index, p.result.paletteIndex) << "the earlier key's index, t " << c.t;
        }
        // The key holds degrees and the result radians: 180 becomes pi. The result is left over
        // from the last case, time 2, where the single key at frame 0 still holds.
        EXPECT_FLOAT_EQ(3.1415927f, p.result.rotation);
        EXPECT_FLOAT_EQ(1.0f, p.result.colour[0]);
        EXPECT_FLOAT_EQ(0.0f, p.result.colour[1]);
        EXPECT_FLOAT_EQ(0.0f, p.result.colour[2]);
        EXPECT_FLOAT_EQ(1.0f, p.result.colour[3]) << "alpha from the key's first value";
        EXPECT_TRUE(p.HasColorTrack() && p.HasPaletteTrack());
        EXPECT_FALSE(p.HasUvTrack());
    }
}

// Reset drops the motion but leaves the last palette result, 7, in place. It takes an Apply
// without a motion to set index and value to 0 and the colour to the base, so a caller that only
// resets still sees the old row.
TEST(SmfMotion, ResetKeepsThePaletteAndAnUnboundApplyClearsIt) {
    const SmfMotion m = Loaded(kit::WriteSmf(Sample()));
    SmfMotionPlayer p;
    p.Bind(&m);
    p.Apply(10);
    p.Reset();
    EXPECT_FALSE(p.IsBound());
    EXPECT_EQ(7, p.result.paletteIndex);
    p.baseColour[1] = 0.5f;
    p.Apply(3);
    EXPECT_EQ(0, p.result.paletteIndex);
    EXPECT_FLOAT_EQ(0.0f, p.result.paletteValue);
    EXPECT_FLOAT_EQ(0.5f, p.result.colour[1]) << "the base colour when unbound";
}

TEST(SmfMotion, TextFrameCountsAndSections) {
    struct Case {
        const char* text;
        int32_t frames;  // -1: refused
    };
    // After the section name comes a row of key frames, then one row for each value; the first
    // cell of each is left empty. The length is the highest frame named but at least 1, which
    // covers a lone key at 0 and an empty text. Names match regardless of case and inner spaces,
    // while a missing bracket or an unknown name refuses the whole text.
    const Case cases[] = {
        {"[TRANS]\r\n,0,4,8\r\n,1,2,3\r\n,0,0,0\r\n", 8},
        {"[TRANS]\r\n,0\r\n,1\r\n,1\r\n", 1},
        {"", 1},
        {"[ scale ]\r\n,0,12\r\n,1,2\r\n,1,2\r\n", 12},
        {"[TRANS]\r\n,0,20\r\n,1,2\r\n,0,0\r\n[TRANS]\r\n,0,6\r\n,1,2\r\n,0,0\r\n", 20},
        {"TRANS\r\n,0\r\n,1\r\n,1\r\n", -1},
        {"[WOBBLE]\r\n,0\r\n", -1},
        // Value rows past the table read empty: the keys take 0.
        {"[COLOR]\r\n,0,3\r\n", 3},
        // A key frame of -1 reads as 2^32 - 1: past what an int counts, so the
        // longest length, not an overflow.
        {"[TRANS]\r\n,0,-1\r\n,1,2\r\n,0,0\r\n", 2147483647},
    };
    for (const Case& c : cases) {
        SmfMotion m;
        const bool ok = m.Load(c.text, std::strlen(c.text));
        EXPECT_EQ(c.frames >= 0, ok) << c.text;
        if (ok) {
            EXPECT_EQ(c.frames, m.GetFrameCount()) << c.text;
        }
    }
    // A repeated section replaces the earlier keys.
    const char* twice = "[TRANS]\r\n,0,20\r\n,1,2\r\n,0,0\r\n[TRANS]\r\n,0,6\r\n,5,6\r\n,0,0\r\n";
    SmfMotion m;
    ASSERT_TRUE(m.Load(twice, std::strlen(twice)));
    ASSERT_EQ(2u, m.Keys(SmfTrack::Trans).size());
    // Only the later section's keys remain, ending at 6, yet the table above expects a length of
    // 20 for the same frames: the length does not shrink when a section is replaced.
    EXPECT_FLOAT_EQ(6.0f, m.Keys(SmfTrack::Trans)[1].frame);
}

TEST(SmfMotion, DamagedImagesAreRefusedAndUnorderedKeysStayFinite) {
    const Bytes good = kit::WriteSmf(Sample());
    // Overwrites one 32-bit word in a fresh copy of the good image, so each case has a single
    // fault and its refusal can be put down to that word.
    auto damaged = [&](size_t at, uint32_t v) {
        Bytes b = good;
        NextBytes::WriteU32(b.data() + at, v);
        return b;
    };
    const Bytes cases[] = {
        damaged(4, 257),         // version
        damaged(12, 0xFFFFFFF0), // table offset
        damaged(16, 1u << 30),   // a key count past the image
        damaged(40, 0xFFFFFFF0), // a key offset past the image
        Bytes(good.begin(), good.begin() + 40),
    };
    for (const Bytes& b : cases) {
        SmfMotion m;
        EXPECT_FALSE(m.Load(b.data(), b.size()));
        // After a refused load the motion must also say that it is not loaded, so a caller may ask
        // either way.
        EXPECT_FALSE(m.IsLoaded());
    }
    SmfDesc back;
    // The frames run 10, 2, 6, so the distance between neighbouring keys can be negative. The
    // image still loads, and what matters is that no time from before the first key to past the
    // largest frame gives an infinity or a NaN.
    back.Key(SmfTrack::Trans, 10, 100).Key(SmfTrack::Trans, 2, 0).Key(SmfTrack::Trans, 6, 50);
    const SmfMotion m = Loaded(kit::WriteSmf(back));
    SmfMotionPlayer p;
    p.Bind(&m);
    for (float t = 0; t < 12; t += 0.5f) {
        p.Apply(t);
        EXPECT_TRUE(std::isfinite(p.result.offsetX)) << t;
    }
}

// --- set files ------------------------------------------------------------------------------

namespace {

// Turns a builder into the in-memory images of a set: the base, one image for each colour, and the
// scripts. The reader tests start from these bytes and need no disk.
struct Files {
    kit::EffectSetFiles files;
    explicit Files(const EffectSetBuilder& b) {
        std::string error;
        EXPECT_TRUE(kit::WriteEffectSet(b, &files, &error)) << error;
    }
};

// A negative colour leaves the colour image unset, as for a set without one. A base passed in
// replaces the written one, so damage can be tried while the other images stay intact. The images
// are only pointed to, so the files must outlive the call.
std::shared_ptr<EffectSetDesc> Read(const kit::EffectSetFiles& f, int32_t colour, std::string* error,
                                    const Bytes* base = nullptr) {
    EffectSetFile::Images in;
    const Bytes& b = base ? *base : f.base;
    in.base = b.data();
    in.baseSize = b.size();
    if (colour >= 0) {
        in.colour = f.colours[colour].data();
        in.colourSize = f.colours[colour].size();
    }
    in.script = f.script.data();
    in.scriptSize = f.script.size();
    return EffectSetFile::Read(in, nullptr, error);
}

// Entries: 0 sprite part A, 1 model part, 2 none, 3 shares A, 4 sprite B
// (USECOLOR), 5 model shares the model part, 6 sprite with a motion and
// a script.
EffectSetBuilder MixedSet() {
    EffectSetBuilder b;
    b.AddPlain2D("a", 30, 16, 16);                  // 0
    b.AddPlain3D("m", 20, 2.0f);                    // 1
    b.AddEntry(0);                                  // 2: no part
    b.AddEntry(0);
    b.SharePart(3, 0);                              // 3
    const int32_t c = b.AddPlain2D("c", 10, 8, 8);  // 4
    // The flag moves the entry's part from the base file to the colour file, so the set cannot be
    // read without one.
    b.Entry(c).flags |= EffectEntryFlag::UseColor;
    b.AddEntry(1);
    b.SharePart(5, 1);  // 5
    const int32_t s = b.AddEntry(0, EffectEntryFlag::UseScr);  // 6
    EffectSpriteDef& d = b.AddSprite(s, "s");
    // The length is left 0 and the end mode asks for the motion's end, so the 44 frames of the
    // keyframe motion below have to supply it. The single step of 7 frames is there to show that
    // it does not.
    d.length = 0;
    d.motion = 0;
    d.endMode = EffectEndMode::Fin;
    d.fadeIn = 2;
    d.steps.push_back(EffectSetBuilder::Step(7, 8, 8));
    kit::SmfDesc m;
    m.Key(SmfTrack::Trans, 0, 0).Key(SmfTrack::Trans, 44, 1);
    b.Source(s).motions.push_back(kit::WriteSmf(m));
    b.Entry(s).script = b.AddScript(Bytes{1, 2, 3});  // not a compiled script: none made
    return b;
}

}  // namespace

// In the rows below one count runs over both kinds in the order of first use. Entry 0 takes part 0
// and entry 1 part 1, entry 2 has none, entry 3 shares 0, entry 4 takes 2, entry 5 shares 1 and
// entry 6 takes 3. A shared part does not advance the count.
TEST(EffectSetFiles, PartsAreNumberedByKindSharedAndTakenFromTheirFile) {
    Files f(MixedSet());
    std::string error;
    auto set = Read(f.files, 3, &error);
    ASSERT_NE(nullptr, set) << error;
    ASSERT_EQ(7u, set->entries.size());
    // Per kind: sprite parts 0 (A), 1 (B from the colour file), 2; model part 0.
    struct Row {
        int32_t kind, part, members;
    };
    const Row rows[] = {{0, 0, 1}, {1, 1, 1}, {0, -1, 0}, {0, 0, 1}, {0, 2, 1}, {1, 1, 1}, {0, 3, 1}};
    for (size_t n = 0; n < 7; ++n) {
        const EffectEntry& e = set->entries[n];
        EXPECT_EQ(rows[n].kind, e.kind) << n;
        EXPECT_EQ(rows[n].part, e.part) << "file part number of entry " << n;
        EXPECT_EQ(rows[n].members, e.PartCount()) << n;
        // A sprite read from a file is named after its entry's number, not the key given to the
        // builder. Entries 0 and 3 share a part but still carry the names 0 and 3, so the
        // definitions are separate while the textures are shared. All 8 bytes are compared, so the
        // padding counts too.
        const ActionKey key{std::to_string(n).c_str()};
        for (const EffectSpriteDef& d : e.sprites) EXPECT_EQ(0, std::memcmp(key.name, d.name.name, 8)) << n;
    }
    EXPECT_EQ(set->entries[0].sprites[0].textures, set->entries[3].sprites[0].textures) << "shared, loaded once";
    EXPECT_EQ(32, set->entries[4].sprites[0].textureSizes[0]);
    // Lengths: ENDFIN with a motion takes the motion's frames.
    EffectResource r;
    r.Bind(set);
    // The caller owns the instances a resource creates, hence the unique_ptr.
    std::unique_ptr<EffectSpriteInstance> six(r.CreateSpriteInstance(6, 0, nullptr));
    EXPECT_EQ(44, six->GetLength());
    // The steady part leaves out the fade-in: 44 - 2 = 42.
    EXPECT_EQ(42, six->GetSteadyLength());
    EXPECT_EQ(nullptr, six->GetScript()) << "a script image that does not validate gives none";
    std::unique_ptr<EffectSpriteInstance> zero(r.CreateSpriteInstance(0, 0, nullptr));
    EXPECT_EQ(30, zero->GetLength());
    // Asking for a motion, step or texture that the part does not have is allowed and answers
    // null.
    EXPECT_EQ(nullptr, zero->GetMotion(0));
    EXPECT_EQ(nullptr, zero->GetStep(1));
    EXPECT_EQ(nullptr, zero->GetTexture(5));
}

TEST(EffectSetFiles, DamagedSetsFailTheBuild) {
    Files f(MixedSet());
    using NextBytes::WriteU32;
    // Offsets inside base.bin: the pack table, then the EFO table.
    const uint32_t efo = NextBytes::ReadU32(f.files.base.data() + 8);
    auto at = [&](size_t off, uint32_t v) {
        Bytes b = f.files.base;
        WriteU32(b.data() + efo + off, v);
        return b;
    };
    // The table has a 16 byte header followed by entries of 32 bytes, so entry 3 begins at 16 + 96
    // = 112. Within an entry the kind is at +8 and the part number at +12.
    const size_t e0 = 16, e1 = 16 + 32, e3 = 16 + 3 * 32;
    struct Case {
        const char* what;
        Bytes base;
        int32_t colour;
    };
    const Case cases[] = {
        {"magic", at(0, 0x12345678), 3},
        {"version", at(4, 255), 3},
        {"entry offset", at(8, 0xFFFFFF00u), 3},
        {"entry count", at(12, 0x10000000u), 3},
        {"part out of first-use order", at(e0 + 12, 5), 3},
        {"shared part of the other kind", at(e3 + 8, 1), 3},
        {"a part of kind 2", at(e1 + 8, 2), 3},
        {"USECOLOR without a colour file", f.files.base, -1},
        {"too short", Bytes(f.files.base.begin(), f.files.base.begin() + 12), 3},
    };
    // A refusal must also come with a message, so an empty error counts as a failure even when no
    // set was returned.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(nullptr, Read(f.files, c.colour, &error, &c.base)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // An "efo " table is checked too.
    std::string error;
    // The cast gives the temporary an address to pass. It lives until the end of the full
    // expression, which is long enough because Read has returned by then.
    EXPECT_NE(nullptr, Read(f.files, 3, &error, &static_cast<const Bytes&>(at(0, EffectSetFile::kEfoLoaded)))) << error;
}

// Damage inside a part comes in two forms. The first cases spoil the builder before the files are
// written; as Files expects the writing to succeed, the refusal has to come from the reader. The
// later ones patch words in finished bytes, for references to things that the part does not hold.
TEST(EffectSetFiles, DamagedPartsFailTheBuild) {
    // Sprite part: a loop step aiming past the steps; model part: a
    // definition naming a missing model file, an EMA record naming a
    // model it does not have, an EMA magic of another kind.
    struct Case {
        const char* what;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*spoil)(EffectSetBuilder&);
    };
    const Case cases[] = {
        {"loop target", [](EffectSetBuilder& b) {
             // The loop aims at step 9, while the sprite has only two steps with this one added.
             b.Entry(0).sprites[0].steps.push_back(EffectSetBuilder::Step(3, 8, 8, EffectStepFlag::Loop, 9, 2));
         }},
        {"negative duration", [](EffectSetBuilder& b) { b.Entry(0).sprites[0].steps[0].duration = -1; }},
        {"skeletal motion that is no motion", [](EffectSetBuilder& b) {
             EffectModelMotion r;
             r.motionFile = b.AddMotionImage(Bytes{'N', 'X', 'A', ' ', 1, 0});
             b.Entry(1).models[0].motionTable = {r};
         }},
        {"collision set of another version", [](EffectSetBuilder& b) {
             EffectModelMotion r;
             r.collisionImage[1] = b.AddCollisionImage(Bytes{'A', 'C', 'B', ' ', 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             b.Entry(1).models[0].motionTable = {r};
         }},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so one case's damage does not carry over into the next.
        EffectSetBuilder b = MixedSet();
        c.spoil(b);
        Files f(b);
        std::string error;
        EXPECT_EQ(nullptr, Read(f.files, 3, &error)) << c.what;
    }
    // Model part bytes, spoiled in place: find the model part (base entry 2).
    Files f(MixedSet());
    NextBlob::View base = NextBlob::GetData(f.files.base.data(), f.files.base.size());
    ASSERT_TRUE(base);
    // A pack has 8 bytes of header and then 8 bytes for each member, the offset first, so base
    // entry 2 has its offset at 8 + 2 * 8 = 24.
    const uint32_t partAt = NextBytes::ReadU32(f.files.base.data() + 8 + 2 * 8);
    NextBlob::View part = base.BindEntry(2);
    ASSERT_EQ(7u, part.Count());
    // A part is a pack inside the pack and its offsets count from its own start, so partAt is
    // added to reach a place in the whole file. Member 0 is the model table and member 1 the EMA
    // table that the spots below aim at.
    const uint32_t emoAt = partAt + NextBytes::ReadU32(f.files.base.data() + partAt + 8);
    const uint32_t emaAt = partAt + NextBytes::ReadU32(f.files.base.data() + partAt + 8 + 8);
    struct Spot {
        const char* what;
        size_t at;
        uint32_t v;
    };
    // Each spot is patched in a copy of the base and read on its own. The numbers written, 4, 9
    // and 3, lie past what this part has, so the reader has to check every reference against the
    // part's contents and not only the tables' sizes.
    for (const Spot s : {Spot{"model file number", emoAt + 16, 4}, Spot{"EMA model number", emaAt + 16 + 4, 9},
                         Spot{"EMA keyframe number", emaAt + 16 + 16, 3}, Spot{"EMA magic", emaAt, 0x20414d46}}) {
        Bytes b = f.files.base;
        NextBytes::WriteU32(b.data() + s.at, s.v);
        std::string error;
        EXPECT_EQ(nullptr, Read(f.files, 3, &error, &b)) << s.what;
    }
}

// The full sample sets make the round trip through the files. Kinds and part counts are compared
// with the builder's own description, so the samples can grow without changing the loop.
TEST(EffectSetFiles, SampleSetsReadBackWithEveryEntry) {
    for (int which = 0; which < 2; ++which) {
        const EffectSetBuilder b = which == 0 ? EffectSetBuilder::SampleCommon() : EffectSetBuilder::SampleFighter();
        Files f(b);
        std::string error;
        auto set = Read(f.files, 0, &error);
        ASSERT_NE(nullptr, set) << error;
        // Fatal, because the loop below indexes both lists by the same number.
        ASSERT_EQ(b.Desc().entries.size(), set->entries.size());
        for (size_t n = 0; n < set->entries.size(); ++n) {
            EXPECT_EQ(b.Desc().entries[n].kind, set->entries[n].kind) << n;
            EXPECT_EQ(b.Desc().entries[n].PartCount(), set->entries[n].PartCount()) << n;
        }
    }
    EXPECT_EQ(136u, EffectSetBuilder::SampleCommon().Desc().entries.size());
    EXPECT_EQ(1, EffectSetBuilder::SampleCommon().Desc().entries[130].kind);
}

// The motion records of a part are stored together and handed back to the members they belong to.
// Members 0 and 2 bring one and two records, member 1 none. The lengths 12 and 30 of the two
// keyframe motions tell which one a record was given.
TEST(EffectSetFiles, AModelMemberGetsACollisionCopyAndAMotionPerRecordOfItsOwn) {
    EffectSetBuilder b;
    const int32_t n = b.AddEntry(1);
    for (int m = 0; m < 3; ++m) b.AddModel(n, "m");
    const int32_t a = b.AddCollisionImage(kit::WriteAcb({{"root", 0, 5.0f, 0, 1, 0}}));
    const int32_t c = b.AddCollisionImage(kit::WriteAcb({{"root", 0, 9.0f, 0, 0, 0}}));
    kit::SmfDesc k0, k1;
    k0.Key(SmfTrack::Trans, 0, 0).Key(SmfTrack::Trans, 12, 1);
    k1.Key(SmfTrack::Trans, 0, 0).Key(SmfTrack::Trans, 30, 1);
    b.Source(n).motions = {kit::WriteSmf(k0), kit::WriteSmf(k1)};
    // The part's table holds records for members 0, 2 and 2.
    EffectModelMotion r0, r2a, r2b;
    r0.collisionImage[0] = a;
    r0.keyframeIndex = 1;
    r2a.collisionImage[0] = a, r2a.collisionImage[1] = c;
    r2a.keyframeIndex = 0;
    // No keyframe motion is named here, so the record must come back with none; the rows below
    // mark that with -1.
    r2b.collisionImage[1] = a;
    b.Entry(n).models[0].motionTable = {r0};
    b.Entry(n).models[2].motionTable = {r2a, r2b};
    b.Entry(n).models[2].flags = EffectDefFlag::NotScr;
    b.Entry(n).models[1].scriptNumber = 0;
    b.Entry(n).models[1].extraObject = 4;
    Files f(b);
    std::string error;
    auto set = Read(f.files, -1, &error);
    ASSERT_NE(nullptr, set) << error;
    // List 0 holds a, and list 1 holds c and a. The same set in two lists counts twice, which
    // makes 1 + 2 = 3.
    ASSERT_EQ(3u, set->collisionImages.size()) << "each set packed once a list (a in both), read once";
    EffectResource r;
    r.Bind(set);
    // Only the first "records" values of a row's arrays are read; for members with a single record
    // the second value is filler.
    struct Row {
        int32_t member, records, keyframeFrames[2];
        bool set0[2], set1[2];
    } rows[] = {
        {0, 1, {30, 0}, {true, false}, {false, false}},
        // Without records of its own a member gets the writer's one record:
        // no sets, the part's keyframe motion of its number.
        {1, 1, {30, 0}, {false, false}, {false, false}},
        {2, 2, {12, -1}, {true, false}, {true, true}},
    };
    for (const Row& row : rows) {
        std::unique_ptr<EffectModelInstance> m(r.CreateModelInstance(0, row.member, nullptr));
        ASSERT_TRUE(m->IsValid());
        ASSERT_EQ(size_t(row.records), m->Def()->motionTable.size()) << "member " << row.member;
        // The count is the number of records, not of sets that exist: member 2 answers 2 for set 0
        // although its second record has none there. Callers have to expect null from GetCollision
        // inside the range.
        EXPECT_EQ(row.records, m->GetCollisionCount(0)) << "member " << row.member;
        EXPECT_EQ(row.records, m->GetCollisionCount(1)) << "member " << row.member;
        for (int32_t k = 0; k < row.records; ++k) {
            EXPECT_EQ(row.set0[k], m->GetCollision(0, k) != nullptr) << "member " << row.member << " record " << k;
            EXPECT_EQ(row.set1[k], m->GetCollision(1, k) != nullptr) << "member " << row.member << " record " << k;
            const SmfMotion* key = m->GetKeyframeMotion(k);
            if (row.keyframeFrames[k] < 0)
                EXPECT_EQ(nullptr, key) << "record " << k;
            else
                ASSERT_NE(nullptr, key) << "record " << k;
            if (key) {
                EXPECT_EQ(row.keyframeFrames[k], key->GetFrameCount()) << "member " << row.member;
            }
        }
        // One past the last record and a set number of 2 both answer null.
        EXPECT_EQ(nullptr, m->GetCollision(0, row.records));
        EXPECT_EQ(nullptr, m->GetCollision(2, 0));
    }
    std::unique_ptr<EffectModelInstance> two(r.CreateModelInstance(0, 2, nullptr));
    std::unique_ptr<EffectModelInstance> zero(r.CreateModelInstance(0, 0, nullptr));
    // Copies of one set share its key data; the sources stay with the set.
    ASSERT_NE(nullptr, two->GetCollision(1, 1));
    // Each instance gets a collision object of its own, so its state is separate, while the key
    // data behind it is shared with the other copies of the same image. Members 0 and 2 both use
    // image a, which is why their data pointers agree.
    EXPECT_EQ(two->GetCollision(0, 0)->data, zero->GetCollision(0, 0)->data);
    EXPECT_NE(two->GetCollision(0, 0), zero->GetCollision(0, 0));
    EXPECT_NE(two->GetCollision(1, 0)->data, two->GetCollision(1, 1)->data);
    EXPECT_EQ(-1, two->GetScriptNumber()) << "NOTSCR";
    std::unique_ptr<EffectModelInstance> one(r.CreateModelInstance(0, 1, nullptr));
    EXPECT_EQ(0, one->GetScriptNumber());
    // The builder asked for number 4, but the part was written without any palettes to number.
    EXPECT_EQ(-1, one->GetExtraObjectNumber()) << "a set from files has no extra objects";
}

// Palettes travel as an eighth member of a model part: each part's list
// joins the set's extra objects in order, and a member's number within its
// part maps into it. A number past its part's list, or any number in a
// part without palettes, is none.
TEST(EffectSetFiles, ModelPartsCarryTheirPalettesAndMembersNumberThemWithinThePart) {
    EffectSetBuilder b;
    const Bytes dds = kit::EffectSpotTexture(8, 8, 0xFFFF00FFu);
    // Captures the image by value, so each stored function keeps its own bytes. The number it is
    // called with makes no difference here.
    auto palette = [dds](int32_t) { return dds; };
    const int32_t two = b.AddEntry(1);  // two palettes; members name 1, 0, 2, -1
    // 1 and 0 are swapped so that a number taken from the member's place would show, 2 is the
    // first past a list of two, and -1 asks for none.
    for (int32_t k : {1, 0, 2, -1}) b.AddModel(two, "p").extraObject = k;
    b.Source(two).palettes = {palette, palette};
    const int32_t none = b.AddPlain3D("n", 10, 1.0f);  // no palettes, names 0
    b.Entry(none).models[0].extraObject = 0;
    const int32_t one = b.AddEntry(1);  // one palette, named 0
    b.AddModel(one, "q").extraObject = 0;
    b.Source(one).palettes = {palette};
    Files f(b);
    std::string error;
    auto set = Read(f.files, -1, &error);
    ASSERT_NE(nullptr, set) << error;
    EXPECT_EQ(3u, set->extraObjects.size()) << "two, then one";
    std::vector<int32_t> numbers;
    for (const EffectModelDef& d : set->entries[size_t(two)].models) numbers.push_back(d.extraObject);
    // The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ((std::vector<int32_t>{1, 0, -1, -1}), numbers);
    EXPECT_EQ(-1, set->entries[size_t(none)].models[0].extraObject);
    // The first part's two palettes take places 0 and 1 of the set, so number 0 of this part
    // becomes 2 + 0 = 2.
    EXPECT_EQ(2, set->entries[size_t(one)].models[0].extraObject) << "the second part's first palette";
}

// Three rules decide a sprite's script number. Without UseScr on the entry the sprite's own number
// counts, 3. With it the entry's number wins over the sprite's, 5 over 3. NotScr on the sprite
// beats both and gives -1.
TEST(EffectSetFiles, ScriptNumbersAndCopiesOfSpriteRecords) {
    EffectSetBuilder b;
    const int32_t plain = b.AddPlain2D("p", 10, 8, 8);
    b.Entry(plain).sprites[0].scriptNumber = 3;
    const int32_t used = b.AddPlain2D("u", 10, 8, 8, EffectEntryFlag::UseScr);
    b.Entry(used).script = 5;
    b.Entry(used).sprites[0].scriptNumber = 3;
    const int32_t none = b.AddPlain2D("n", 10, 8, 8, EffectEntryFlag::UseScr);
    b.Entry(none).script = 5;
    b.Entry(none).sprites[0].flags = EffectDefFlag::NotScr;
    EffectResource r;
    // Bound straight from the builder without passing through files, so the numbers arrive as they
    // were set even though the set has no scripts for them.
    r.Bind(b.Build());
    const int32_t want[3] = {3, 5, -1};
    for (int32_t e = 0; e < 3; ++e) {
        std::unique_ptr<EffectSpriteInstance> s(r.CreateSpriteInstance(e, 0, nullptr));
        EXPECT_EQ(want[e], s->GetScriptNumber()) << "entry " << e;
        EffectSpriteInstance* copy = nullptr;
        ASSERT_EQ(1, s->Clone(&copy));
        // Clone hands the copy over to the caller, so it needs an owner at once. Definition and
        // entry are compared by pointer: the copy refers to the same set and does not duplicate
        // it.
        std::unique_ptr<EffectSpriteInstance> owned(copy);
        EXPECT_EQ(s->Def(), copy->Def());
        EXPECT_EQ(s->Entry(), copy->Entry());
        EXPECT_EQ(s->GetScript(), copy->GetScript());
        EXPECT_EQ(want[e], copy->GetScriptNumber());
    }
}

// Language 0 has a root of its own and 1 to 6 share the other. Folder 15 is the common one, and a
// number past it gives an empty string, not null, so the result can always be used as text.
TEST(EffectSetFiles, RootsAndFolders) {
    EXPECT_STREQ("data\\effect", EffectSetFile::DataRoot(0));
    for (int lang = 1; lang <= 6; ++lang) EXPECT_STREQ("data\\effect_eng", EffectSetFile::DataRoot(lang));
    EXPECT_STREQ("common", EffectSetFile::Folder(15));
    EXPECT_STREQ("dnight", EffectSetFile::Folder(10));
    EXPECT_STREQ("", EffectSetFile::Folder(16));
}

// A loop step repeats everything from its target to itself, and its count is the total number of
// passes: steps of 5 and 3 looping to step 0 three times make 3 * (5 + 3) = 24. When the loop aims
// at itself with a count of 1, nothing is added and 8 remains. A count of 0 makes the total 0, and
// steps after an End step are not counted.
TEST(EffectAnime, TotalFramesCountLoopBodies) {
    using S = EffectSetBuilder;
    struct Case {
        std::vector<EffectStep> steps;
        int32_t total;
    };
    const Case cases[] = {
        {{S::Step(5, 1, 1), S::Step(3, 1, 1)}, 8},
        {{S::Step(5, 1, 1), S::Step(3, 1, 1, EffectStepFlag::Loop, 0, 3)}, 24},
        {{S::Step(5, 1, 1), S::Step(3, 1, 1, EffectStepFlag::Loop, 1, 1)}, 8},
        {{S::Step(5, 1, 1), S::Step(3, 1, 1, EffectStepFlag::Loop, 0, 0)}, 0},
        {{S::Step(5, 1, 1, EffectStepFlag::End), S::Step(3, 1, 1)}, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.total, EffectAnimeTotalFrames(c.steps));
}
