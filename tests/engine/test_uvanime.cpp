/*
 * Checks the UV animation: loading frames from comma-separated text, stepping through them and
 * copying them. The text starts with a header line, and its rows hold duration, u, v, width and
 * height. Update counts on the current frame until its duration is used up, then moves the index
 * on and wraps after the last frame.
 */
#include "engine/NextUVAnime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kit/MotionWriter.h"

namespace {

// A failed ASSERT returns from this helper alone, so the calling test carries on with whatever the
// animation then holds.
void Load(CNextUVAnime& a, const std::string& text) { ASSERT_EQ(0, a.LoadText(text.data(), text.size())); }

TEST(UVAnime, LoadTextFields) {
    CNextUVAnime a;
    Load(a, "dur,u,v,w,h\r\n3,0,0,32,32\r\n\r\n1,32.5,0,32,16\n2,64,8\n");
    ASSERT_EQ(3, a.GetFrameCount()) << "the header and the empty line are not frames";
    struct Case {
        int32_t i, duration;
        float u, v, w, h;
    };
    const Case cases[] = {{0, 3, 0, 0, 32, 32}, {1, 1, 32.5f, 0, 32, 16}, {2, 2, 64, 8, 0, 0}};
    for (const Case& c : cases) {
        const NextUVFrame* f = a.GetFrame(c.i);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.duration, f->duration) << c.i;
        EXPECT_EQ(c.u, f->u) << c.i;
        EXPECT_EQ(c.v, f->v) << c.i;
        EXPECT_EQ(c.w, f->width) << c.i << ": a missing field is 0";
        EXPECT_EQ(c.h, f->height) << c.i;
    }
    // The kit's writer produces what the loader reads.
    CNextUVAnime b;
    Load(b, kit::WriteUVAnimeText({{0, 0, 0, 32, 32}, {1, 32, 0, 32, 32}}));
    ASSERT_EQ(2, b.GetFrameCount());
    EXPECT_EQ(32.0f, b.GetFrame(1)->u);
}

TEST(UVAnime, HeaderOnlyLeavesTheAnimation) {
    CNextUVAnime a;
    Load(a, "header only\r\n");
    EXPECT_EQ(0, a.GetFrameCount());
    EXPECT_EQ(nullptr, a.GetCurrentFrame());
    a.Update();  // nothing to step
    Load(a, "h\n5,1,2,3,4\n");
    Load(a, "h\n");
    EXPECT_EQ(1, a.GetFrameCount()) << "text without frames changes nothing";
    EXPECT_EQ(0, a.LoadText(nullptr, 0));
}

TEST(UVAnime, StopsAt512Frames) {
    std::string text = "h\n";
    // The duration doubles as the row number, so reading 511 from the last frame proves that the
    // first 512 rows were kept. The surplus rows do not make the load fail.
    for (int i = 0; i < 600; ++i) text += std::to_string(i) + ",0,0,1,1\n";
    CNextUVAnime a;
    Load(a, text);
    EXPECT_EQ(512, a.GetFrameCount());
    EXPECT_EQ(511, a.GetFrame(511)->duration);
}

TEST(UVAnime, DurationLastsOneUpdateMore) {
    const NextUVFrame frames[] = {{0, 0, 0, 1, 1}, {2, 1, 0, 1, 1}, {1, 2, 0, 1, 1}};
    CNextUVAnime a;
    ASSERT_EQ(0, a.SetFrames(frames, 3));
    // Index after each update: duration 0 advances at once, 2 stays for 3
    // updates, 1 for 2, then back to 0.
    const int32_t expected[] = {1, 1, 1, 2, 2, 0, 1};
    for (size_t k = 0; k < std::size(expected); ++k) {
        a.Update();
        EXPECT_EQ(expected[k], a.GetIndex()) << "update " << k + 1;
    }
}

TEST(UVAnime, CloneAndSetFrames) {
    const NextUVFrame frames[] = {{1, 0, 0, 1, 1}, {1, 1, 0, 1, 1}};
    CNextUVAnime a;
    ASSERT_EQ(0, a.SetFrames(frames, 2));
    // With duration 1 the first update raises the counter, the second moves to index 1 with the
    // counter at 0, and the third raises it again.
    a.Update();
    a.Update();
    a.Update();  // index 1, counter 1
    ASSERT_EQ(1, a.GetIndex());
    ASSERT_EQ(1, a.GetCounter());
    CNextUVAnime b;
    // The copy takes over the index but restarts the counter, so it shows the current frame from
    // its beginning.
    a.CloneInto(b);
    EXPECT_EQ(2, b.GetFrameCount());
    EXPECT_EQ(1, b.GetIndex());
    EXPECT_EQ(0, b.GetCounter());
    a.Clear();
    EXPECT_EQ(1.0f, b.GetCurrentFrame()->u) << "the copy owns its frames";

    EXPECT_EQ(0, a.SetFrames(frames, 0));
    EXPECT_EQ(0, a.GetFrameCount());
    EXPECT_EQ(-1, a.SetFrames(nullptr, 2));
}

}  // namespace
