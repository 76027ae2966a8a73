/*
 * Builds small motion images in memory with the kit's writer, loads them into a NextMotion and
 * compares what it samples with values worked out by hand. The usual path is that WriteNxa makes
 * the bytes, Load checks and marks them, and EvaluateBone, EvaluateBoneBlended or Evaluate fills a
 * transform. Loaded without copying, a motion works on the caller's buffer, so each image is
 * declared before its motion and outlives it. A bone without a track gives -1 and leaves the
 * output alone, which the tests detect by putting an odd value there beforehand.
 */
#include "engine/NextMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tools/kit/MotionWriter.h"

namespace {

using kit::Bytes;
using kit::NxaTrack;

constexpr float kEps = 1e-5f;

NxaTrack TranslationTrack(int32_t bone, std::vector<kit::VecKey> keys) {
    NxaTrack t;
    t.bone = bone;
    t.translation = std::move(keys);
    return t;
}

// A successful lookup returns the bone number itself, so that is what is expected here. The
// translation must also appear unchanged in row 3 of the matrix, so each test that samples through
// this helper checks both outputs at once.
float TranslationX(NextMotion& m, float frame, int32_t bone = 0) {
    m3d::Mat4 out;
    NextTransform t;
    EXPECT_EQ(bone, m.EvaluateBone(frame, bone, &out, &t)) << "frame " << frame;
    EXPECT_EQ(t.translation.x, out.m[3][0]);
    return t.translation.x;
}

TEST(Motion, LoadReadsHeaderAndMarksOnce) {
    // The name has exactly 32 characters. EXPECT_STREQ reads up to a terminator, so GetName has to
    // supply one even for a name of this length.
    Bytes img = kit::WriteNxa("a-name-of-exactly-32-characters!", 30, {TranslationTrack(0, {{0, 1, 2, 3}})});
    NextMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    // The writer starts an image with "NXA " and Load turns that into "nxa ", which is how a later
    // Load can tell that the bytes were already processed.
    EXPECT_EQ(0, std::memcmp(img.data(), "nxa ", 4)) << "a borrowed image is marked in place";
    EXPECT_STREQ("a-name-of-exactly-32-characters!", m.GetName());
    EXPECT_EQ(1u, m.GetTrackCount());
    EXPECT_EQ(30u, m.GetLength());

    // An image that arrives marked is still checked, and used as it is.
    const Bytes marked = img;
    NextMotion again;
    ASSERT_EQ(0, again.Load(img.data(), img.size(), false));
    EXPECT_EQ(marked, img);
    EXPECT_FLOAT_EQ(1.0f, TranslationX(again, 5));

    // With copy the caller's buffer is left alone.
    Bytes fresh = kit::WriteNxa("c", 30, {});
    NextMotion copied;
    ASSERT_EQ(0, copied.Load(fresh.data(), fresh.size(), true));
    EXPECT_EQ(0, std::memcmp(fresh.data(), "NXA ", 4));
}

TEST(Motion, MalformedImagesAreRejectedUntouched) {
    const Bytes good = kit::WriteNxa("m", 30, {TranslationTrack(0, {{0, 1, 0, 0}, {10, 2, 0, 0}})});
    // Each case damages one 32-bit value of a good image or, with SIZE_MAX, leaves the bytes alone
    // and only changes the size handed in.
    struct Case {
        const char* what;
        size_t at;      // where to patch a u32 (or SIZE_MAX)
        uint32_t value;
        size_t size;    // image size handed in
    };
    const size_t track = NextMotion::kHeaderSize;
    // Offsets are taken from the start of the image; within the track entry, 8 and 12 hold the
    // translation and rotation key counts and 24 the translation key offset. Two keys were
    // written, so a count of 3 runs past the end, and an offset of size - 16 leaves too little
    // room for both. The offset 0xFFFFFFF0 lies 16 below 2^32, so adding a longer key list in 32
    // bits would wrap to a small end and slip through a plain comparison.
    const Case cases[] = {
        {"wrong magic", 0, 0x20202020u, good.size()},
        {"shorter than the header", SIZE_MAX, 0, 47},
        {"track table past the end", 4, 2, good.size()},
        {"huge track count", 4, 0xFFFFFFFFu, good.size()},
        {"key count past the end", track + 8, 3, good.size()},
        {"key offset past the end", track + 24, static_cast<uint32_t>(good.size() - 16), good.size()},
        {"offset wraps", track + 24, 0xFFFFFFF0u, good.size()},
        {"rotation list past the end", track + 12, 1, good.size()},
        {"cut short", SIZE_MAX, 0, good.size() - 1},
    };
    for (const Case& c : cases) {
        Bytes img = good;
        if (c.at != SIZE_MAX) kit::SetU32(img, c.at, c.value);
        // Taken after the patch, so the comparison below sees what Load wrote and not the damage
        // done on purpose.
        const Bytes before = img;
        NextMotion m;
        EXPECT_EQ(-1, m.Load(img.data(), c.size, false)) << c.what;
        EXPECT_FALSE(m.IsLoaded()) << c.what;
        EXPECT_EQ(before, img) << c.what << ": a rejected image is not marked";
    }
    NextMotion m;
    EXPECT_EQ(-1, m.Load(nullptr, 100, false));
}

TEST(Motion, SamplingKeyLists) {
    // Keys at frames 10, 20, 30: the first key lies after frame 0.
    Bytes img = kit::WriteNxa("m", 30, {TranslationTrack(0, {{10, 1, 0, 0}, {20, 3, 0, 0}, {30, 7, 0, 0}})});
    NextMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float frame;
        float x;
        const char* what;
    };
    // The last key's frame, 30, is the period. Frame 30 itself is not wrapped and gives 7, while
    // 31 becomes 1, which lies before the first key at 10 and so takes that key's value, 1. Frame
    // 45 becomes 15, halfway from 1 to 3, hence 2. Frame 20.5 is 0.05 into the second segment: 3 +
    // 0.05 * 4 = 3.2. Negative, NaN and infinite frames fall back to the first key.
    const Case cases[] = {
        {10, 1, "first key"},
        {15, 2, "between"},
        {25, 5, "second segment"},
        {30, 7, "exactly the last key"},
        {31, 1, "after the last key wraps (before the first key)"},
        {45, 2, "second lap"},
        {5, 1, "before the first key"},
        {-3, 1, "negative frame"},
        {-1e30f, 1, "very negative frame"},
        {nan, 1, "NaN frame"},
        {std::numeric_limits<float>::infinity(), 1, "infinite frame"},
        {20.5f, 3.2f, "fraction inside a segment"},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.x, TranslationX(m, c.frame), kEps) << c.what << " at " << c.frame;
}

TEST(Motion, OneKeyAndNoKeys) {
    NxaTrack t;
    t.bone = 2;
    // Only the scale list has a key. The empty translation and rotation lists must give neutral
    // values, and a single key has no second key to interpolate with, so it holds before, at and
    // after its own frame 7.
    t.scale = {{7, 2, 2, 2}};
    Bytes img = kit::WriteNxa("m", 30, {t});
    NextMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    for (float f : {0.0f, 7.0f, 100.0f, -5.0f}) {
        m3d::Mat4 out;
        NextTransform tr;
        ASSERT_EQ(2, m.EvaluateBone(f, 2, &out, &tr));
        EXPECT_EQ(2.0f, tr.scale.x) << "one key holds at frame " << f;
        EXPECT_EQ(0.0f, tr.translation.x) << "no keys: neutral";
        EXPECT_EQ(1.0f, tr.rotation.w);
        EXPECT_EQ(2.0f, out.m[0][0]);
    }
    m3d::Mat4 out;
    NextTransform tr;
    // A value no track would produce, so the check after the failed call shows that the output was
    // left alone.
    tr.translation.x = 9;
    EXPECT_EQ(-1, m.EvaluateBone(0, 1, &out, &tr)) << "no track for bone 1";
    EXPECT_EQ(9.0f, tr.translation.x) << "nothing written";
}

// The last key's frame serves as the wrap period. Here it is 0, so a modulo by it, or a fraction
// over the distance between the two keys, would divide by zero; the first key's 4 is returned for
// any of these frames instead.
TEST(Motion, LastKeyAtFrameZeroGivesTheFirstKey) {
    // Two keys both at frame 0: there is no period to wrap by.
    Bytes img = kit::WriteNxa("m", 0, {TranslationTrack(0, {{0, 4, 0, 0}, {0, 8, 0, 0}})});
    NextMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    for (float f : {0.0f, 1.0f, 17.5f, -2.0f}) EXPECT_EQ(4.0f, TranslationX(m, f)) << f;
}

TEST(Motion, RotationBeforeTheFirstKeyExtrapolates) {
    // Rotation about z: 0 at frame 10, 90 degrees at frame 20.
    const float s = std::sin(0.78539816f), c = std::cos(0.78539816f);
    NxaTrack t;
    t.bone = 0;
    // A quaternion stores half the angle: a sine and cosine of 45 degrees make a turn of 90
    // degrees about z.
    t.rotation = {{10, 0, 0, 0, 1}, {20, 0, 0, s, c}};
    t.translation = {{10, 5, 0, 0}, {20, 6, 0, 0}};
    Bytes img = kit::WriteNxa("m", 20, {t});
    NextMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    m3d::Mat4 out;
    NextTransform tr;
    // Frame 5: fraction -0.5 along the arc, so -45 degrees about z.
    ASSERT_EQ(0, m.EvaluateBone(5, 0, &out, &tr));
    // The turn is purely about z, so twice the arc tangent of z over w gives the whole angle. A
    // negated quaternion would give a result off by a full turn, so this pins the sign as well.
    const float angle = 2.0f * std::atan2(tr.rotation.z, tr.rotation.w);
    EXPECT_NEAR(-0.78539816f, angle, 1e-4f);
    EXPECT_EQ(5.0f, tr.translation.x) << "vectors take the first key";
    // Frame 15: halfway, 45 degrees.
    ASSERT_EQ(0, m.EvaluateBone(15, 0, &out, &tr));
    EXPECT_NEAR(0.78539816f, 2.0f * std::atan2(tr.rotation.z, tr.rotation.w), 1e-4f);
}

TEST(Motion, CursorFindsTheSegmentAtOnceInSteadyPlayback) {
    std::vector<kit::VecKey> keys;
    // Keys at 0, 2, up to 60 whose x equals their frame, so the interpolated x is the frame asked
    // for.
    for (uint32_t k = 0; k <= 60; k += 2) keys.push_back({k, static_cast<float>(k), 0, 0});
    Bytes img = kit::WriteNxa("m", 60, {TranslationTrack(0, keys)});
    NextMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    for (int f = 0; f < 59; ++f) EXPECT_NEAR(static_cast<float>(f) + 0.25f, TranslationX(m, f + 0.25f), 1e-4f);
    // The counters run on over the motion's lifetime, so the second lap is measured as a
    // difference.
    const uint64_t tries = m.GetSearchTries(), searches = m.GetSearches();
    for (int f = 0; f < 59; ++f) TranslationX(m, f + 0.5f);  // the second lap starts from the cursor
    const uint64_t lapTries = m.GetSearchTries() - tries, lapSearches = m.GetSearches() - searches;
    EXPECT_EQ(59u, lapSearches);
    // One try per frame, except one extra where the cursor wraps back to the start.
    EXPECT_GE(lapSearches + 31, lapTries);
    EXPECT_GE(lapSearches * 2, lapTries) << "steady playback must not rescan the list";
}

TEST(Motion, TransformToMatrixUnitScaleTolerance) {
    struct Case {
        float sx;
        bool unit;
    };
    const Case cases[] = {{1.000001f, true}, {0.999995f, true}, {1.0001f, false}, {2.0f, false}};
    for (const Case& c : cases) {
        NextTransform t;
        t.scale = {c.sx, 1, 1};
        t.translation = {1, 2, 3};
        m3d::Mat4 m;
        NextTransform::ToMatrix(t, &m);
        // The comparison is exact on purpose: a scale within the tolerance must be treated as 1,
        // not merely come out close to it.
        EXPECT_EQ(c.unit ? 1.0f : c.sx, m.m[0][0]) << c.sx;
        EXPECT_EQ(3.0f, m.m[3][2]);
    }
    // Scale along a turned axis: scale orientation 90 degrees about z turns x
    // scale into y scale.
    NextTransform t;
    t.scale = {2, 1, 1};
    const float h = std::sin(0.78539816f);
    t.scaleOrient = {0, 0, h, h};
    m3d::Mat4 m;
    NextTransform::ToMatrix(t, &m);
    EXPECT_NEAR(1.0f, m.m[0][0], 1e-5f);
    EXPECT_NEAR(2.0f, m.m[1][1], 1e-5f);
}

TEST(Motion, BlendKinds) {
    // The new motion holds translation x = 0; the source has x = 8.
    Bytes img = kit::WriteNxa("m", 100, {TranslationTrack(0, {{0, 0, 0, 0}})});
    NextMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    NextTransform source;
    source.translation = {8, 0, 0};
    struct Case {
        int32_t kind;
        float span;
        float frame;
        float x;
    };
    // Progress is frame / 100, the motion's length, and x is 8 times the share the source keeps.
    // For kind 1 that share is 1 - progress / span. Kind 2 at frame 50 keeps 0.25, giving 2, and
    // kind 3 keeps 0.375, giving 3. Without the clamp, a span of 2 would give 8 * (1 - 0.25) = 6
    // instead of 4.
    const Case cases[] = {
        {1, 0.25f, 12.5f, 4.0f},   // progress 0.125 of span 0.25: half
        {1, 0.25f, 25.0f, 0.0f},   // progress 0.25: the new motion alone
        {1, 0.25f, 50.0f, 0.0f},
        {1, 0.0f, 10.0f, 0.0f},    // span 0: no blend, no 0 / 0
        {1, 0.0f, 0.0f, 0.0f},
        {2, 0.5f, 50.0f, 2.0f},    // 0.5 - 0.25
        {3, 0.5f, 50.0f, 3.0f},    // 0.5 - 0.125
        {0, 0.5f, 10.0f, 0.0f},
        {1, 2.0f, 50.0f, 4.0f},    // span clamped to 1
        {7, 0.5f, 10.0f, 0.0f},    // unknown kind blends nothing
    };
    for (const Case& c : cases) {
        m3d::Mat4 out;
        NextTransform t;
        ASSERT_EQ(0, m.EvaluateBoneBlended(c.frame, 0, &out, &t, source, c.kind, c.span));
        EXPECT_NEAR(c.x, t.translation.x, 1e-5f) << "kind " << c.kind << " span " << c.span << " frame " << c.frame;
        EXPECT_FALSE(std::isnan(out.m[3][0]));
    }
    m3d::Mat4 out;
    NextTransform t;
    EXPECT_EQ(-1, m.EvaluateBoneBlended(0, 3, &out, &t, source, 1, 0.5f));
}

TEST(Motion, ObjectTrack) {
    // A track with bone -1 belongs to the object as a whole and is the one Evaluate samples. Frame
    // 5 is halfway from 5 to 15, hence 10; the track of bone 0 must not be picked up.
    Bytes img = kit::WriteNxa("m", 10, {TranslationTrack(0, {{0, 1, 0, 0}}), TranslationTrack(-1, {{0, 5, 0, 0}, {10, 15, 0, 0}})});
    NextMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    NextTransform t;
    EXPECT_EQ(0, m.Evaluate(5, &t));
    EXPECT_FLOAT_EQ(10.0f, t.translation.x);

    Bytes none = kit::WriteNxa("m", 10, {TranslationTrack(0, {{0, 1, 0, 0}})});
    NextMotion n;
    ASSERT_EQ(0, n.Load(none.data(), none.size(), false));
    NextTransform u;
    u.translation.x = 3;
    n.Evaluate(5, &u);
    EXPECT_EQ(3.0f, u.translation.x) << "no object track: nothing written";
}

// Each bone takes its first track, whatever the order of the tracks or how
// large a bone number the file gives.
TEST(Motion, BonesFindTheirFirstTrack) {
    struct Case {
        const char* what;
        std::vector<NxaTrack> tracks;
        int32_t bone;
        float x;  // the translation found; NaN for no track
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    // Lookup must not depend on the tracks being sorted or on bone numbers being small. With
    // duplicates, the track that comes first in the file wins. A bone of -7 must find nothing even
    // though a negative track, the object's -1, exists.
    const std::vector<Case> cases = {
        {"later bone first", {TranslationTrack(5, {{0, 50, 0, 0}}), TranslationTrack(2, {{0, 20, 0, 0}})}, 2, 20},
        {"two tracks of a bone", {TranslationTrack(3, {{0, 1, 0, 0}}), TranslationTrack(3, {{0, 2, 0, 0}})}, 3, 1},
        {"a bone between", {TranslationTrack(1, {{0, 1, 0, 0}}), TranslationTrack(4, {{0, 4, 0, 0}})}, 2, none},
        {"past the last", {TranslationTrack(1, {{0, 1, 0, 0}})}, 9, none},
        {"negative", {TranslationTrack(-1, {{0, 1, 0, 0}}), TranslationTrack(0, {{0, 3, 0, 0}})}, -7, none},
        {"far number", {TranslationTrack(0, {{0, 1, 0, 0}}), TranslationTrack(1000000, {{0, 6, 0, 0}})}, 1000000, 6},
        {"far number, first", {TranslationTrack(7, {{0, 7, 0, 0}}), TranslationTrack(1000000, {{0, 6, 0, 0}})}, 7, 7},
    };
    for (const Case& c : cases) {
        Bytes img = kit::WriteNxa("m", 10, c.tracks);
        NextMotion m;
        ASSERT_EQ(0, m.Load(img.data(), img.size(), false)) << c.what;
        m3d::Mat4 out;
        NextTransform t;
        t.translation.x = -99;
        const int r = m.EvaluateBone(0, c.bone, &out, &t);
        // NaN compares unequal even to itself, so a case without a track has to be recognised with
        // isnan.
        if (std::isnan(c.x)) {
            EXPECT_EQ(-1, r) << c.what;
            EXPECT_EQ(-99.0f, t.translation.x) << c.what << ": nothing written";
        } else {
            EXPECT_EQ(c.bone, r) << c.what;
            EXPECT_EQ(c.x, t.translation.x) << c.what;
        }
    }
}

}  // namespace
