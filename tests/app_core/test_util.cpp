// Game utilities: name keys, the tokeniser, call sounds, mixer lines, the
// fixed camera nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/GameUtil.h"
#include "engine/NextGraphic.h"
#include "engine/NextRandom.h"
#include "platform/mixer_lines.h"

// Checks small game helpers against fixed values: packed name keys, tokens cut from a text, call
// sounds, mixer volumes, the battle random generator and two camera nodes. The tests do not build
// on each other. Mixer lines and generators are shared state, so those tests reset or seed them
// before reading.
TEST(MakeKey64, BytesInPlace) {
    // The first character is the lowest byte: A is 0x41 and B is 0x42, which gives 0x4241.
    EXPECT_EQ(0x4241u, MakeKey64("AB"));
    EXPECT_EQ(0u, MakeKey64(""));
    EXPECT_EQ(0u, MakeKey64(nullptr));
    EXPECT_EQ(MakeKey64("ABCDEFGH"), MakeKey64("ABCDEFGHI")) << "the ninth character adds nothing";
    EXPECT_EQ(0x4847464544434241ull, MakeKey64("ABCDEFGH"));
    // A high byte counts as negative and borrows from the bytes above it.
    EXPECT_EQ(0xFFFFFFFFFFFFFF80ull, MakeKey64("\x80"));
    // 0x80 counts as -128 and, one byte up, as -0x8000; adding 0x41 gives the value here, where
    // unsigned bytes would give 0x8041.
    EXPECT_EQ(0xFFFFFFFFFFFF8041ull, MakeKey64("A\x80"));
}

TEST(ReadToken, Cases) {
    const char* text = "  abc,def";
    const char* cursor = text;
    size_t remaining = std::strlen(text);
    // The call skips the leading blanks, takes abc and moves cursor past the comma. cursor and
    // remaining change together and must both be carried into the next call.
    EXPECT_STREQ("abc", ReadToken(cursor, remaining, ','));
    EXPECT_STREQ("def", cursor);
    EXPECT_STREQ("def", ReadToken(cursor, remaining, ','));
    EXPECT_EQ(0u, remaining);
    // Null comes back at the end of the text and also at a delimiter, as below, so null alone does
    // not tell a caller that the text is used up.
    EXPECT_EQ(nullptr, ReadToken(cursor, remaining, ','));

    const char* comma = ",x";
    cursor = comma;
    remaining = 2;
    EXPECT_EQ(nullptr, ReadToken(cursor, remaining, ',')) << "at a delimiter";
    EXPECT_STREQ("x", cursor) << "the delimiter is consumed";

    const std::string longText(300, 'z');
    cursor = longText.c_str();
    remaining = longText.size();
    // A token holds at most 255 characters; the other 45 of the 300 are kept for the next call.
    EXPECT_EQ(255u, std::strlen(ReadToken(cursor, remaining, ',')));
    EXPECT_EQ(45u, std::strlen(ReadToken(cursor, remaining, ','))) << "the rest in a second piece";
}

TEST(CharaCallSE, TableAndOutOfRange) {
    const int32_t want[15] = {85, 86, 90, 91, 87, 88, 93, 89, 85, 92, 94, 85, 138, 84, 94};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(want[i], GetCharaCallSE(i)) << i;
    EXPECT_EQ(85, GetCharaCallSE(15));
    EXPECT_EQ(85, GetCharaCallSE(-1));
}

TEST(Mixer, LinesOfThePlatformMixer) {
    plat::ResetMixerLines();
    // 65536 is one above the 16-bit maximum, so the call is refused and the line keeps its value
    // from the reset.
    EXPECT_FALSE(SetMixerVolume(65536, MixerComponent::Speakers));
    EXPECT_EQ(65535u, plat::GetMixerLineVolume(plat::MixerLine::Speaker)) << "untouched";
    EXPECT_TRUE(SetSpeakerVolume(0.35f));
    EXPECT_TRUE(SetWaveOutVolume(0.5f));
    EXPECT_EQ(22937u, plat::GetMixerLineVolume(plat::MixerLine::Speaker));
    // Half of 65535 is 32767.5, and the fraction is dropped, not rounded up.
    EXPECT_EQ(32767u, plat::GetMixerLineVolume(plat::MixerLine::WaveOut));
    EXPECT_NEAR(0.35f * 0.5f, plat::MixerOutputGain(), 1e-4f);
    plat::ResetMixerLines();
}

TEST(BattleRandom, OwnStateApartFromTheGameGenerator) {
    BattleRandomSeed(5489);
    RandomSeed(1);
    const uint32_t first = BattleRandomUInt32();
    RandomUInt32();
    RandomUInt32();
    BattleRandomSeed(5489);
    EXPECT_EQ(first, BattleRandomUInt32()) << "game draws do not move the battle generator";
    EXPECT_EQ(3499211612u, first) << "MT19937 seeded with 5489";
}

TEST(FixedCamera, NodesSwitchToView1AndBackToView0) {
    CNextGraphic graphic;
    NextGraphicInit init;
    init.renderWidth = 320;
    init.renderHeight = 192;
    init.clientWidth = 320;
    init.clientHeight = 192;
    ASSERT_TRUE(graphic.InitOnDevice(gfx::CreateNullDevice(320, 192), init));
    NextViewSet* views = graphic.Views();
    ASSERT_NE(nullptr, views);
    // Starts on a view that neither node selects, so the 2 found in previous can only come from
    // here.
    views->current = 2;
    CFixCameraSceneTop top;
    CFixCameraSceneEnd end;
    top.Draw(&graphic);
    EXPECT_EQ(1, views->current);
    EXPECT_EQ(2, views->previous);
    EXPECT_FLOAT_EQ(13.0f, views->views[1].eye.y) << "the menus' camera";
    EXPECT_FLOAT_EQ(-60.0f, views->views[1].eye.z);
    end.Draw(&graphic);
    EXPECT_EQ(0, views->current) << "view 0, whatever was current before";
    EXPECT_EQ(1, views->previous);
}
