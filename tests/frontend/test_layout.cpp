// Menu layout lists and packs: the four list loaders with and without copy,
// the 86-entry extension, every corrupt count and offset refused, and the
// layout container's parse and its one numbering of pictures and compose
// rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "frontend/menu/MenuSpriteData.h"
#include "frontend/menu/MenuSpriteList.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/MenuLayoutSource.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/TypeFace.h"

namespace {

using kit::Bytes;

// Entries differ in type, x and y, so a mixed-up index shows. Since y grows with the square of the
// index, neighbouring distances differ and can have fractions, which the 86-entry test needs.
std::vector<MenuSpriteItem> Items(uint32_t n) {
    std::vector<MenuSpriteItem> items;
    for (uint32_t i = 0; i < n; ++i) {
        MenuSpriteItem item = kit::DefaultMenuItem();
        item.type = i;
        item.x = 10.0f * static_cast<float>(i);
        item.y = 3.7f * static_cast<float>(i) * static_cast<float>(i);
        items.push_back(item);
    }
    return items;
}

// Keys lie 10 frames apart and x equals the key's index, so key 2 is at frame 20 with x 2. Zero
// keys gives an animation whose tracks are all empty.
kit::MenuLayoutAnim Anim(uint32_t keys) {
    kit::MenuLayoutAnim a;
    for (uint32_t k = 0; k < keys; ++k) {
        a.position.push_back({k * 10, 1.0f * k, 2.0f, 0.0f, 1});
        a.pairs[0].push_back({k * 10, 1.0f, 1.5f, 0});
        a.color.push_back({k * 10, 1.0f, 0.5f, 0.25f, 1.0f, 2});
    }
    return a;
}

// Two items: one drives target 3 in two steps, the other has target 4 and no steps, so an empty
// step list is covered too.
kit::MenuLayoutEffect Effect() {
    return {{3, {{0, 5, 1, 1.0f, 0}, {1, 0, 0, 0.5f, 1}}}, {4, {}}};
}

// Copied bytewise, because the offset need not suit a 32-bit access. There is no bounds check: at
// + 4 must not exceed the size.
void PutWord(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(MenuLists, CountZeroLoadsEmptyInEveryList) {
    CMenuSpriteDataList items;
    CMenuSpriteAnimList anims;
    CMenuSpriteEffectList effects;
    CMenuSpriteComposeTexList compose;
    // The same four lists are loaded twice, so the second round also covers loading over an
    // earlier result.
    for (bool copy : {false, true}) {
        const Bytes a = kit::WriteMenuItemList({}), b = kit::WriteMenuAnimList({}), c = kit::WriteMenuEffectList({}),
                    d = kit::WriteMenuComposeList({});
        EXPECT_EQ(0, items.Load(a.data(), a.size(), copy));
        EXPECT_EQ(0, anims.Load(b.data(), b.size(), copy));
        EXPECT_EQ(0, effects.Load(c.data(), c.size(), copy));
        EXPECT_EQ(0, compose.Load(d.data(), d.size(), copy));
        EXPECT_EQ(0u, items.Count() + anims.Count() + effects.Count() + compose.Count());
        EXPECT_EQ(copy, items.OwnsCopy());
    }
}

TEST(MenuLists, AnimationsAndEffectsReadTheirKeysAndStepsCopiedOrInPlace) {
    const Bytes anims = kit::WriteMenuAnimList({Anim(2), Anim(0), Anim(3)});
    const Bytes effects = kit::WriteMenuEffectList({Effect(), {}});
    for (bool copy : {false, true}) {
        // Loading works on a copy, which leaves anims as the reference for the check that nothing
        // was written back into the source bytes, not even when the list is read in place.
        Bytes source = anims;
        CMenuSpriteAnimList a;
        ASSERT_EQ(0, a.Load(source.data(), source.size(), copy));
        ASSERT_EQ(3u, a.Count());
        EXPECT_EQ(0u, a.KeyCount(1, 0));
        EXPECT_EQ(3u, a.KeyCount(2, 4));
        EXPECT_EQ(20u, a.PositionKey(2, 2).frame);
        EXPECT_FLOAT_EQ(2.0f, a.PositionKey(2, 2).x);
        EXPECT_FLOAT_EQ(1.5f, a.PairKey(0, 1, 1).b);
        EXPECT_FLOAT_EQ(0.25f, a.ColorKey(2, 1).b);
        // Animation 2 has keys 0 to 2. Asking for key 3 gives a zeroed key and not the bytes that
        // follow.
        EXPECT_EQ(0u, a.PositionKey(2, 3).frame) << "past the keys";
        EXPECT_EQ(anims, source) << "the source bytes are never modified";

        CMenuSpriteEffectList e;
        Bytes esm = effects;
        ASSERT_EQ(0, e.Load(esm.data(), esm.size(), copy));
        ASSERT_EQ(2u, e.Count());
        EXPECT_EQ(2u, e.ItemCount(0));
        EXPECT_EQ(3u, e.ItemTarget(0, 0));
        EXPECT_EQ(2u, e.StepCount(0, 0));
        EXPECT_EQ(5, e.Step(0, 0, 0).delay);
        EXPECT_FLOAT_EQ(0.5f, e.Step(0, 0, 1).speed);
        EXPECT_EQ(0u, e.StepCount(0, 1));
        EXPECT_EQ(0u, e.ItemCount(1));
        // Effect 1 has no items, and UINT32_MAX says so. 0 would not do, as it could be a real
        // target.
        EXPECT_EQ(UINT32_MAX, e.ItemTarget(1, 0));
    }
}

// Loaded with copy, a list of exactly 86 entries grows by three: 86 repeats entry 19 as stored,
// while 87 and 88 repeat 70 and 71 with y raised by d. Entry 19 itself has its y lowered by d.
TEST(MenuLists, EightySixItemsBecomeEightyNineOnlyWithCopy) {
    const std::vector<MenuSpriteItem> stored = Items(86);
    const Bytes list = kit::WriteMenuItemList(stored);
    CMenuSpriteDataList items;
    ASSERT_EQ(0, items.Load(list.data(), list.size(), true));
    ASSERT_EQ(89u, items.Count());
    // The distance is cut to a whole number. Here 3.7 * (361 - 324) = 136.9 becomes 136, so entry
    // 19 goes from 1335.7 to 1199.7 and entry 87 gets 18130 + 136 = 18266. The assert below makes
    // sure that the cut matters.
    const float d = static_cast<float>(static_cast<int32_t>(stored[19].y - stored[18].y));
    ASSERT_NE(d, stored[19].y - stored[18].y) << "the fixture's distance has a fraction";
    const MenuSpriteItem copied = items.Item(86);
    EXPECT_EQ(0, std::memcmp(&stored[19], &copied, sizeof copied)) << "entry 86 is 19 as stored";
    EXPECT_FLOAT_EQ(stored[19].y - d, items.Item(19).y);
    EXPECT_FLOAT_EQ(stored[70].y + d, items.Item(87).y);
    EXPECT_FLOAT_EQ(stored[71].y + d, items.Item(88).y);
    EXPECT_EQ(70u, items.Item(87).type);
    EXPECT_EQ(71u, items.Item(88).type);

    // The room is there whatever the member's size: padding after the list
    // does not change it.
    Bytes padded = list;
    padded.resize(padded.size() + 7, 0xAB);
    ASSERT_EQ(0, items.Load(padded.data(), padded.size(), true));
    EXPECT_EQ(89u, items.Count());

    // The same object is used again, so the three added entries must also be gone after this load.
    ASSERT_EQ(0, items.Load(list.data(), list.size(), false));
    EXPECT_EQ(86u, items.Count()) << "in place, nothing is added";
    // The neighbours of 86 on both sides: the extension depends on the exact count, and other
    // lists come through byte for byte.
    for (uint32_t n : {85u, 87u}) {
        const std::vector<MenuSpriteItem> other = Items(n);
        const Bytes b = kit::WriteMenuItemList(other);
        ASSERT_EQ(0, items.Load(b.data(), b.size(), true));
        ASSERT_EQ(n, items.Count());
        for (uint32_t i = 0; i < n; ++i) {
            const MenuSpriteItem got = items.Item(i);
            ASSERT_EQ(0, std::memcmp(&other[i], &got, sizeof got)) << n << " entries, entry " << i;
        }
    }
}

TEST(MenuLists, BadHeadersCountsAndOffsetsAreRefused) {
    const Bytes kwm = kit::WriteMenuItemList(Items(3));
    const Bytes asmList = kit::WriteMenuAnimList({Anim(2), Anim(1)});
    const Bytes esm = kit::WriteMenuEffectList({Effect()});
    const Bytes tcsm = kit::WriteMenuComposeList({{0, 1, 2, 3, 4}, {0, 5, 6, 7, 8}});
    struct Case {
        const char* what;
        int list;  // 0 KWM, 1 ASM, 2 ESM, 3 TCSM
        Bytes bytes;
    };
    std::vector<Case> cases;
    // The bytes are taken by value, so each case damages a copy of its own and the good list stays
    // usable for the next.
    auto with = [](Bytes b, size_t at, uint32_t v) {
        PutWord(b, at, v);
        return b;
    };
    cases.push_back({"KWM version 1", 0, with(kwm, 4, 1)});
    cases.push_back({"ASM version 2", 1, with(asmList, 4, 2)});
    cases.push_back({"ESM version 2", 2, with(esm, 4, 2)});
    cases.push_back({"TCSM version 0", 3, with(tcsm, 4, 0)});
    cases.push_back({"KWM magic", 0, with(kwm, 0, 0x204D574Cu)});
    cases.push_back({"header cut short", 0, Bytes(kwm.begin(), kwm.begin() + 12)});
    // Three entries are stored, so a count of 4 is the smallest that reaches past the end.
    cases.push_back({"KWM count past the member", 0, with(kwm, 8, 4)});
    // 0x80000000 * 124 is a multiple of 2^32, so in 32 bits the product is 0 and the list would
    // seem to need no room at all. The size has to be worked out in wider arithmetic or by
    // division.
    cases.push_back({"KWM count wraps 32 bits times 124", 0, with(kwm, 8, 0x80000000u)});
    cases.push_back({"TCSM count past the member", 3, with(tcsm, 8, 3)});
    cases.push_back({"ASM count past the member", 1, with(asmList, 8, 40)});
    // Entry 0's track 0: key count at 20, offset at 40 (16 + 24).
    cases.push_back({"ASM key count past the member", 1, with(asmList, 16 + 4, 1000)});
    // In 32 bits, adding just 16 to this offset gives 0, so a check of offset plus length that
    // wraps would let it through.
    cases.push_back({"ASM key offset past the member", 1, with(asmList, 16 + 24, 0xFFFFFFF0u)});
    // This offset lies within the member, so an upper bound alone does not catch it; keys may not
    // overlap the header either.
    cases.push_back({"ASM key offset inside the header", 1, with(asmList, 16 + 24, 4)});
    cases.push_back({"ESM item count past the member", 2, with(esm, 16, 1000)});
    // An offset equal to the size is the first one past the end, the edge case of the bounds
    // check.
    cases.push_back({"ESM item offset past the member", 2, with(esm, 20, static_cast<uint32_t>(esm.size()))});
    // Effect 0's items start at 24: item 0 {target, steps, step offset}.
    cases.push_back({"ESM step count past the member", 2, with(esm, 24 + 4, 99)});
    // The offset itself is inside the member, but only four bytes are left there, too few for the
    // steps.
    cases.push_back({"ESM step offset past the member", 2, with(esm, 24 + 8, static_cast<uint32_t>(esm.size() - 4))});
    for (const Case& c : cases) {
        for (bool copy : {false, true}) {
            int got = 0;
            // Both start at values that the checks below reject, so a load that reported nothing
            // could not pass.
            uint32_t count = 1;
            switch (c.list) {
                case 0: { CMenuSpriteDataList l; got = l.Load(c.bytes.data(), c.bytes.size(), copy); count = l.Count(); break; }
                case 1: { CMenuSpriteAnimList l; got = l.Load(c.bytes.data(), c.bytes.size(), copy); count = l.Count(); break; }
                case 2: { CMenuSpriteEffectList l; got = l.Load(c.bytes.data(), c.bytes.size(), copy); count = l.Count(); break; }
                default: { CMenuSpriteComposeTexList l; got = l.Load(c.bytes.data(), c.bytes.size(), copy); count = l.Count(); break; }
            }
            EXPECT_EQ(-1, got) << c.what << (copy ? " (copy)" : " (in place)");
            EXPECT_EQ(0u, count) << c.what << ": a refused list is empty";
        }
    }
}

// The container on the null device: DDS pictures of different sizes, so
// the numbering shows in the rectangles.
struct LayoutPacks : ::testing::Test {
    // The null device lets pictures become textures without a GL context, so these tests need no
    // skip.
    CNextGraphic graphic;
    void SetUp() override {
        NextGraphicInit init;
        init.renderWidth = init.renderHeight = 64;
        init.shadowSize = 64;
        ASSERT_TRUE(graphic.InitOnDevice(gfx::CreateNullDevice(64, 64), init));
    }
    void TearDown() override {
        graphic.Release();
        NextShader::ReleasePool();
    }
    static Bytes Picture(uint32_t w, uint32_t h) { return kit::Picture(w, h, 0xFF336699u).ToDds(); }
    static kit::MenuLayout Layout(uint32_t pictures, uint32_t compose) {
        kit::MenuLayout l;
        l.items = Items(4);
        l.anims = {Anim(2)};
        // Picture i is 4 + 4 * i wide and 8 high, so its width tells which one it is: picture 11
        // is 48 wide.
        for (uint32_t i = 0; i < pictures; ++i) l.pictures.push_back(Picture(4 + 4 * i, 8));
        l.effects = {Effect()};
        // Entry i is cut from picture i at x i and y 2 * i, with size 3 + i by 5 + i. Entry 2 is
        // therefore 2, 4, 5, 7 from picture 2.
        for (uint32_t i = 0; i < compose; ++i) l.compose.push_back({i, i, 2 * i, 3 + i, 5 + i});
        return l;
    }
    // Stands in for the file loader. The buffer comes from malloc and passes to the container,
    // which frees it after a parse; the caller must not free it.
    static void Hold(CMenuSpriteData& data, const Bytes& pack) {
        NextBuffer* b = data.FileBuffer();
        b->data = static_cast<uint8_t*>(std::malloc(pack.size()));
        std::memcpy(b->data, pack.data(), pack.size());
        b->size = static_cast<int32_t>(pack.size());
    }
};

// Twelve pictures take the numbers 0 to 11 and the three compose entries 12 to 14, so 15 is the
// first number past the end.
TEST_F(LayoutPacks, PicturesFirstThenComposeEntriesInOneNumbering) {
    CMenuSpriteData data;
    Hold(data, kit::WriteMenuLayoutPack(Layout(12, 3)));
    ASSERT_EQ(1, data.Parse(&graphic));
    EXPECT_EQ(nullptr, data.FileBuffer()->data) << "the file is freed once parsed";
    ASSERT_EQ(12u, data.PictureCount());
    int32_t x, y, w, h;
    ASSERT_TRUE(data.GetItemRect(11, &x, &y, &w, &h));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 48, 8}), (std::vector<int32_t>{x, y, w, h})) << "picture 11";
    ASSERT_TRUE(data.GetItemRect(12, &x, &y, &w, &h));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 3, 5}), (std::vector<int32_t>{x, y, w, h})) << "compose entry 0";
    ASSERT_TRUE(data.GetItemRect(14, &x, &y, &w, &h));
    EXPECT_EQ((std::vector<int32_t>{2, 4, 5, 7}), (std::vector<int32_t>{x, y, w, h})) << "compose entry 2";
    EXPECT_EQ(data.Textures()->Get(2), data.GetItemSprite(14)) << "cut from its source picture";
    EXPECT_EQ(data.Textures()->Get(11), data.GetItemSprite(11));
    // Besides returning false, a failed lookup sets the size to zero: w and h still hold the
    // values of entry 14 before the first pass.
    for (int32_t past : {-1, 15, 1000}) {
        EXPECT_EQ(nullptr, data.GetItemSprite(past)) << past;
        EXPECT_FALSE(data.GetItemRect(past, &x, &y, &w, &h)) << past;
        EXPECT_EQ(0, w + h) << past;
    }
    EXPECT_EQ(4u, data.Items().Count());
    EXPECT_EQ(1u, data.Anims().Count());
    EXPECT_EQ(1u, data.Effects().Count());

    // A second parse answers 1 and touches nothing.
    const MenuSpriteItem before = data.Items().Item(3);
    EXPECT_EQ(1, data.Parse(&graphic));
    const MenuSpriteItem after = data.Items().Item(3);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
}

TEST_F(LayoutPacks, ComposeSourcesPastThePicturesAndMissingPicturesGiveNoSprite) {
    kit::MenuLayout l = Layout(2, 2);
    // With two pictures the compose entries are numbers 2 and 3. Only entry 1 loses its sprite;
    // the layout still parses and entry 0 keeps its own.
    l.compose[1].picture = 2;  // one past the two pictures
    CMenuSpriteData data;
    Hold(data, kit::WriteMenuLayoutPack(l));
    ASSERT_EQ(1, data.Parse(&graphic));
    EXPECT_NE(nullptr, data.GetItemSprite(2));
    EXPECT_EQ(nullptr, data.GetItemSprite(3));

    // Without pictures the compose entries start at number 0.
    kit::MenuLayout none = Layout(0, 1);
    CMenuSpriteData empty;
    Hold(empty, kit::WriteMenuLayoutPack(none));
    ASSERT_EQ(1, empty.Parse(&graphic)) << "a layout without pictures still parses";
    EXPECT_EQ(0u, empty.PictureCount());
    EXPECT_EQ(nullptr, empty.GetItemSprite(0)) << "compose entry 0 has no picture to be cut from";
}

TEST_F(LayoutPacks, OnlyFiveMemberPacksWithGoodListsParse) {
    const kit::MenuLayout l = Layout(1, 1);
    // The order is fixed: items, animations, pictures, effects, compose entries. The pictures are
    // a pack of their own inside the pack.
    const Bytes members[5] = {kit::WriteMenuItemList(l.items), kit::WriteMenuAnimList(l.anims),
                              kit::MakeBlob(l.pictures), kit::WriteMenuEffectList(l.effects),
                              kit::WriteMenuComposeList(l.compose)};
    struct Case {
        const char* what;
        Bytes pack;
    };
    Bytes badEffects = members[3];
    // The word at offset 4 is the version. Everything else in this pack is good, so the refusal
    // can come only from the effect list.
    PutWord(badEffects, 4, 7);
    const Case cases[] = {
        {"three members", kit::MakeBlob({members[0], members[1], members[2]})},
        {"four members", kit::MakeBlob({members[0], members[1], members[2], members[3]})},
        {"six members", kit::MakeBlob({members[0], members[1], members[2], members[3], members[4], members[4]})},
        {"a bad effect list", kit::MakeBlob({members[0], members[1], members[2], badEffects, members[4]})},
        {"not a pack", Bytes(40, 0x11)},
    };
    for (const Case& c : cases) {
        CMenuSpriteData data;
        Hold(data, c.pack);
        EXPECT_EQ(0, data.Parse(&graphic)) << c.what;
        EXPECT_FALSE(data.IsParsed()) << c.what;
    }
    CMenuSpriteData never;
    // No buffer was ever put in, so there is nothing to parse and the answer is 0.
    EXPECT_EQ(0, never.Parse(&graphic)) << "the file never arrived";
}

TEST_F(LayoutPacks, LoadQueuesTheReadOnceAndParseTakesItOnceTheLoaderIsIdle) {
    const std::string saved = plat::CurrentDirectory();
    kdtest::TempDir dir("LayoutLoad");
    kit::ArchiveWriter writer;
    // Both files really are in the archive, so the second load's missing read below cannot be put
    // down to a missing file.
    writer.Add("data/menu/menu_eng/auto_save.bin", kit::WriteMenuLayoutPack(Layout(1, 1)), 1);
    writer.Add("data/menu/menu_eng/other.bin", kit::WriteMenuLayoutPack(Layout(2, 0)), 1);
    ASSERT_TRUE(writer.Write(dir.Path())) << writer.Error();
    kit::LoaderTable table(writer);
    // The archives are opened relative to the current directory, so the switch has to come before
    // OpenArchives. The old directory is set again at the end.
    ASSERT_TRUE(plat::SetCurrentDirectory(dir.Path()));
    // The table goes in before the reader starts and is taken out after Shutdown, because it is a
    // local of this test.
    NextFile::SetArchiveTable(table.Get());
    ASSERT_EQ(0, NextFile::Start(64));
    NextFile::OpenArchives();

    CMenuSpriteData data;
    EXPECT_EQ(1, data.Load("data/menu/menu_eng/auto_save.bin"));
    // The read runs in the background; Parse can take the file only once it has arrived.
    NextFile::WaitIdle();
    EXPECT_EQ(1, data.Parse(&graphic));
    EXPECT_EQ(1u, data.PictureCount());
    // The answer is 1 here too, although the container keeps what it has. The other file holds two
    // pictures, so the count of 1 below shows that the first layout is still in place.
    EXPECT_EQ(1, data.Load("data/menu/menu_eng/other.bin"));
    NextFile::WaitIdle();
    EXPECT_EQ(nullptr, data.FileBuffer()->data) << "the second load queued no read";
    EXPECT_EQ(1u, data.PictureCount());

    // The container lets go of its file and pictures before the reader it loaded through is shut
    // down.
    data.Release();
    NextFile::Shutdown();
    NextFile::SetArchiveTable(nullptr);
    plat::SetCurrentDirectory(saved);
}

TEST_F(LayoutPacks, TheReadableSourcesBuildPacksTheContainerTakes) {
    kit::MenuLayout layout;
    std::string error;
    const std::string source = std::string(KD_DATA_DIR).append("/menu/layouts/auto_save.txt");
    ASSERT_TRUE(kit::ReadMenuLayoutSource(source, layout, &error)) << error;
    CMenuSpriteData data;
    Hold(data, kit::WriteMenuLayoutPack(layout));
    ASSERT_EQ(1, data.Parse(&graphic));
    EXPECT_EQ(4u, data.Items().Count());
    EXPECT_EQ(2u, data.PictureCount());
    EXPECT_EQ(2u, data.Anims().Count());
    EXPECT_EQ(1u, data.Effects().Count());
    EXPECT_EQ(1, data.Items().Item(2).parent);
    EXPECT_EQ(-1, data.Items().Item(0).parent) << "no parent is -1";
    EXPECT_EQ(0u, data.Items().Item(0).blend) << "normal alpha, not the opaque kind 4";
    EXPECT_EQ(data.Textures()->Get(0), data.GetItemSprite(2)) << "compose entry 0 is cut from picture 0";
    EXPECT_EQ(2u, data.Effects().StepCount(0, 1));
    EXPECT_EQ(20, data.Effects().Step(0, 1, 1).delay);

    const char* bad[][2] = {
        {"item 1", "line 1: item needs 2 numbers"},
        {"anim\nposition 0 1 2", "line 2: position needs 5 numbers"},
        {"step 0 0 0 1 0", "line 1: step before any drive"},
        {"item 1 2 colour=3", "line 1: unknown item key \"colour\""},
        {"frame 3", "line 1: unknown statement \"frame\""},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(kit::ParseMenuLayoutSource(b[0], layout, &error)) << b[0];
        EXPECT_EQ(b[1], error);
    }
}

}  // namespace
