// The comic-panel animation on no device: the goto cycle and its jumped
// flag, tweens (a fade of no length, a fade's last value), ext commands only
// from the main track, mirror and the move-x tween, the seek pass of a
// switch that keeps its place, head and body names, an index past the
// list, the checks on a broken pack and the head and body draw order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/gallery/KomaAnime.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/KomaPackWriter.h"
#include "tools/kit/TypeFace.h"

namespace {

using kdcs::scn::CKomaAnimeTask;
using kdcs::scn::KomaSprite;
using kit::KomaPack;
using kit::KomaPackCommand;

// The 4 by 4 white picture is there because a pack pairs each sprite name with a texture. The
// tests read positions, colours and flags from the sprites, never pixels, so size and colour do
// not matter.
kit::KomaPackSprite Sprite(const std::string& name) { return {name, kit::Picture(4, 4, 0xFFFFFFFFu).ToDds()}; }

// A task holding the pack, initialised with no graphic (no textures).
struct Koma {
    // Both constructors hand over the pack before Initialise, so a test receives a task that is
    // ready for SetAnimeByIndex.
    CKomaAnimeTask task{nullptr, nullptr, 0};
    explicit Koma(const KomaPack& pack) {
        const kit::Bytes bytes = kit::WriteKomaPack(pack);
        task.HoldPack(bytes.data(), bytes.size());
        task.Initialise();
    }
    // Takes finished bytes so that a test can damage a pack after it is written. Nothing is
    // asserted here: whether the pack was accepted is asked through HasPack.
    explicit Koma(const kit::Bytes& bytes) {
        task.HoldPack(bytes.data(), bytes.size());
        task.Initialise();
    }
    // Each track has its own sprite map, so the same name on two tracks gives two different
    // sprites. The answer is null for a name the map does not hold; Alpha and the tests
    // dereference it directly and so must ask for names in their pack.
    KomaSprite* Find(const std::string& name, int track = 0) {
        const auto& map = task.GetTrackSpriteMap(track);
        auto it = map.find(name);
        return it == map.end() ? nullptr : it->second;
    }
    // The alpha is the top byte of the packed colour. Eight bits cannot hold a quarter exactly,
    // since 0.25 x 255 is 63.75, so comparisons need a tolerance above 1/255, about 0.004.
    float Alpha(const std::string& name) { return static_cast<float>(Find(name)->sprite.GetColor(0) >> 24) / 255.0f; }
};

// The panel places HEAD at (10, 0) and ARM at (0, 20). The unequal offsets let a test tell the
// element's own x apart from a track offset or a tween.
KomaPack OnePanel(std::vector<KomaPackCommand> commands) {
    KomaPack p;
    p.sprites = {Sprite("HEAD"), Sprite("ARM")};
    p.panels = {{"P", {{"HEAD", 10, 0, 1, 1, 1}, {"ARM", 0, 20, 1, 1, 1}}}};
    // A command is a frame, an opcode and its arguments; opcode 2 shows a panel. It goes in front
    // because commands of one frame run in list order, so the panel is up before a caller's own
    // frame 0 commands. An empty list still shows the panel.
    commands.insert(commands.begin(), {0, 2, "P"});
    p.sequences = {{"main", std::move(commands)}};
    return p;
}

TEST(Koma, AGotoZeroAtTenLoopsEveryElevenUpdatesAndSetsJumped) {
    // Opcode 1 at frame 10 is the goto, with 0 as its target. The fade at frame 0 is run again on
    // each pass and must not disturb the count.
    Koma k(OnePanel({{0, 3, "HEAD", 0, 1, 5}, {10, 1, "", 0.0f}}));
    k.task.SetAnimeByIndex(0, 0);
    EXPECT_EQ(0, k.task.IsJumped());
    std::vector<int> frames;
    std::vector<int> jumps;
    for (int i = 0; i < 22; ++i) {
        k.task.UpdateAnime();
        frames.push_back(k.task.GetTrackFrame(0));
        jumps.push_back(k.task.IsJumped());
    }
    // The frame is read after the update, so the first value is 1. The tenth update leaves 10, and
    // the eleventh runs the goto and leaves 0. The twelfth reads 1 again, which is cycle[11 % 11].
    const std::vector<int> cycle = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
    for (int i = 0; i < 22; ++i) EXPECT_EQ(cycle[i % 11], frames[i]) << "update " << i + 1;
    EXPECT_EQ(0, jumps[9]) << "not before the first goto";
    EXPECT_EQ(1, jumps[10]) << "the goto sets it";
    // By now two gotos have run and the flag is 1, so a 0 after this call can come only from the
    // switch itself.
    k.task.SetAnimeByIndex(0, 0);
    EXPECT_EQ(0, k.task.IsJumped()) << "a switch clears it";
}

// The fades run from 0 to 1 while the sprite starts at alpha 1. If a fade without length applied
// even its first value, the alpha would drop to 0 and show up here.
TEST(Koma, AFadeOfNoLengthChangesNothingAndAFadeEndsOnItsLastValue) {
    struct Case {
        float duration;
        std::vector<float> alphas;  // after each update
    };
    const Case cases[] = {
        {0.0f, {1, 1, 1}},
        {-3.0f, {1, 1, 1}},
        {4.0f, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}},  // starts and advances in the same update
    };
    for (const Case& c : cases) {
        Koma k(OnePanel({{0, 3, "HEAD", 0.0f, 1.0f, c.duration}}));
        k.task.SetAnimeByIndex(0, 0);
        // With a duration of 4 each update adds a quarter: 0.25 after the first, 1.0 after the
        // fourth. The fifth update checks that the finished fade leaves its last value standing.
        for (size_t i = 0; i < c.alphas.size(); ++i) {
            k.task.UpdateAnime();
            EXPECT_NEAR(c.alphas[i], k.Alpha("HEAD"), 0.01f) << "duration " << c.duration << " update " << i + 1;
        }
    }
}

TEST(Koma, ExtCommandsStartTracksOnlyFromTheMainTrack) {
    // Opcodes 6 to 16 start the sub-tracks, the track being the opcode less 5: 6 starts track 1, 7
    // would start track 2 and 16 track 11. The last two numbers are the track's offset.
    KomaPack p = OnePanel({{0, 6, "sub", 30, -40}});
    // These two commands name a sequence that exists, so tracks 2 and 11 can stay empty only
    // because the commands run on track 1.
    p.sequences.push_back({"sub", {{0, 2, "P"}, {0, 7, "other", 1, 1}, {0, 16, "other", 1, 1}}});
    p.sequences.push_back({"other", {{0, 2, "P"}}});
    Koma k(p);
    k.task.SetAnimeByIndex(0, 0);
    for (int i = 0; i < 3; ++i) k.task.UpdateAnime();
    EXPECT_EQ(k.task.FindAnime("sub"), k.task.Track(1).seq) << "ext00 starts track 1";
    EXPECT_FLOAT_EQ(30.0f, k.task.GetTrackOffset(1)[0]);
    EXPECT_FLOAT_EQ(-40.0f, k.task.GetTrackOffset(1)[1]);
    EXPECT_EQ(nullptr, k.task.Track(2).seq) << "ext01 run on track 1 does nothing";
    EXPECT_EQ(nullptr, k.task.Track(11).seq) << "nor ext10";
    // The sub-track draws at its offset from the main track's head sprite.
    const KomaSprite* head0 = k.Find("HEAD", 0);
    const KomaSprite* head1 = k.Find("HEAD", 1);
    // The sub-track's head adds its offset and its own panel x to the main head's final position.
    // With the main head at x 10 that gives 10 + 30 + 10 = 50. In y the panel adds 0, so the
    // offset of -40 alone remains.
    EXPECT_FLOAT_EQ(head0->sprite.GetX() + 30 + 10, head1->sprite.GetX());
    EXPECT_FLOAT_EQ(head0->sprite.GetY() - 40, head1->sprite.GetY());
}

TEST(Koma, MirrorNegatesTheElementXButNotTheMoveXTween) {
    for (int mirror : {0, 1}) {
        // The tween goes from 5 to 5, so it contributes 5 at any point of its ten frames and the
        // expected x does not depend on how far it has run.
        Koma k(OnePanel({{0, 4, "HEAD", 5, 5, 10}}));
        k.task.SetMirror(mirror);
        k.task.SetPosition(600, 300);
        k.task.SetAnimeByIndex(0, 0);
        k.task.UpdateAnime();
        // Unmirrored this is 600 + 10 + 5 = 615 and mirrored 600 - 10 + 5 = 595. Negating the
        // tween as well would give 585.
        const float expected = mirror ? 600 - 10 + 5 : 600 + 10 + 5;
        EXPECT_FLOAT_EQ(expected, k.Find("HEAD")->sprite.GetX()) << "mirror " << mirror;
        EXPECT_EQ(mirror != 0, (k.Find("HEAD")->sprite.GetFlags() & CNextSprite::kFlipHorizontal) != 0);
    }
}

TEST(Koma, KeepingThePlaceAppliesFrameZeroThenOnlyTheLatestFrameAtOrBefore) {
    KomaPack p;
    p.sprites = {Sprite("HEAD")};
    p.panels = {{"A", {{"HEAD", 0, 0, 1, 1, 1}}}, {"B", {{"HEAD", 1, 0, 1, 1, 1}}},
                {"C", {{"HEAD", 2, 0, 1, 1, 1}}}, {"D", {{"HEAD", 3, 0, 1, 1, 1}}}};
    // This sequence has no goto, so its frame counts straight up and stands at 10 after ten
    // updates.
    p.sequences = {{"first", {{0, 2, "A"}}},
                   {"second",
                    {{0, 2, "A"}, {5, 3, "HEAD", 0, 1, 100}, {8, 2, "B"}, {8, 4, "HEAD", 0, 50, 10}, {8, 2, "C"},
                     {12, 2, "D"}}}};
    Koma k(p);
    k.task.SetAnimeByIndex(0, 0);
    for (int i = 0; i < 10; ++i) k.task.UpdateAnime();
    ASSERT_EQ(10, k.task.GetTrackFrame(0));
    // The second argument 1 keeps the place. From frame 10 the seek applies frame 0, then frame 8
    // as the latest one not after 10; frame 5 is passed over and frame 12 is still to come. The
    // counter reads 11 with no update in between.
    k.task.SetAnimeByIndex(1, 1);
    EXPECT_EQ(11, k.task.GetTrackFrame(0)) << "continues after frame 10";
    // Frame 8 shows B, starts a tween and shows C. Both panels belong to the chosen frame, and C
    // stands because it comes later in the list.
    EXPECT_EQ(k.task.GetKomaMap().at("C"), k.task.Track(0).koma) << "one panel of frame 8: the last in list order";
    const KomaSprite* head = k.Find("HEAD");
    // Had frame 5 been applied, this would be its duration of 100.
    EXPECT_EQ(0, head->fade.duration) << "frame 5 is not applied";
    EXPECT_EQ(10, head->moveX.duration) << "frame 8's tween started";
    EXPECT_EQ(1, k.task.GetAnimeIndex());
    EXPECT_STREQ("second", k.task.GetAnimeName());
}

TEST(Koma, OnlyNamesOfFourLettersOrMoreAreHeadOrBodyAndOnlyOnTheMainTrack) {
    KomaPack p;
    p.sprites = {Sprite("HEA"), Sprite("HEAD"), Sprite("HEAD_2"), Sprite("BOD"), Sprite("BODY"), Sprite("head")};
    // The sequence has no commands and is never selected: the sprites and their head and body
    // marks exist once the pack is loaded.
    p.sequences = {{"s", {}}};
    Koma k(p);
    struct Case {
        const char* name;
        int head, body;
    };
    // HEAD_2 counts because the first four letters decide, HEA is one letter short, and lower-case
    // head shows that the case matters.
    for (const Case& c : {Case{"HEA", 0, 0}, Case{"HEAD", 1, 0}, Case{"HEAD_2", 1, 0}, Case{"BOD", 0, 0},
                          Case{"BODY", 0, 1}, Case{"head", 0, 0}}) {
        EXPECT_EQ(c.head, k.Find(c.name)->head) << c.name;
        EXPECT_EQ(c.body, k.Find(c.name)->body) << c.name;
        EXPECT_EQ(0, k.Find(c.name, 3)->head) << c.name << " on track 3";
    }
}

TEST(Koma, AnIndexPastTheListOrAnUnknownNameLeavesTheMainTrackWithoutASequence) {
    Koma k(OnePanel({}));
    // The pack holds one sequence, so 1 is the first index past the end, 7 lies well past it and
    // -1 lies before the start.
    for (int index : {1, 7, -1}) {
        // A valid sequence is chosen first, so the null checked below must come from the bad index
        // and is not left over from the previous round.
        k.task.SetAnimeByIndex(0, 0);
        k.task.SetAnimeByIndex(index, 1);
        EXPECT_EQ(nullptr, k.task.Track(0).seq) << index;
        for (int i = 0; i < 3; ++i) k.task.UpdateAnime();
        EXPECT_EQ(0, k.task.GetTrackFrame(0)) << "nothing advances";
        EXPECT_EQ(nullptr, k.task.GetAnimeName());
    }
    k.task.SetAnimeByName("nope", 1);
    EXPECT_EQ(nullptr, k.task.Track(0).seq);
    k.task.SetAnimeByName("main", 0);
    EXPECT_NE(nullptr, k.task.Track(0).seq);
}

// Each broken form of the sample pack leaves the task empty.
TEST(Koma, ABrokenPackLeavesTheTaskEmpty) {
    const KomaPack sample = kit::MakeSampleKomaPack();
    EXPECT_TRUE(Koma(sample).task.HasPack());
    // Overwrites one 32-bit value inside a member. The pack's table has eight bytes per member
    // from byte 8, beginning with its little-endian offset: for index 2 it is read from bytes 24
    // to 26. Three bytes are enough for a pack under 16 MB. The pack is taken by value, so good
    // stays whole for the next case.
    auto member = [](kit::Bytes pack, uint32_t index, size_t at, uint32_t value) {
        const size_t offset = pack[8 + 8 * index] | pack[9 + 8 * index] << 8 | pack[10 + 8 * index] << 16;
        kit::SetU32(pack, offset + at, value);
        return pack;
    };
    const kit::Bytes good = kit::WriteKomaPack(sample);
    kit::Bytes tooManyTextures;
    {
        // Three pictures for two names.
        std::vector<kit::Bytes> pictures = {sample.sprites[0].dds, sample.sprites[1].dds, sample.sprites[1].dds};
        const KomaPack& p = sample;
        // Members 0, 2 and 4 are the name tables for sprites, panels and sequences; 1, 3 and 5
        // hold what they name. Everything but the picture count agrees with the sample.
        kit::Bytes three = kit::MakeBlob({kit::WriteKomaNameTable({"HEAD_FACE", "MARK"}), kit::MakeBlob(pictures),
                                          kit::WriteKomaNameTable({"STAND", "SIGN"}),
                                          kit::MakeBlob({kit::WriteKomaPanel(p.panels[0]), kit::WriteKomaPanel(p.panels[1])}),
                                          kit::WriteKomaNameTable({"idle", "mark"}),
                                          kit::MakeBlob({kit::WriteKomaSequence(p.sequences[0]),
                                                         kit::WriteKomaSequence(p.sequences[1])})});
        tooManyTextures = three;
    }
    struct Case {
        const char* what;
        kit::Bytes bytes;
    };
    kit::Bytes truncated = good;
    truncated.resize(truncated.size() / 2);
    // The offset 0xFFFFFFF0 is chosen near the top of 32 bits: adding 16 wraps it to 0, so a
    // bounds check made by plain addition would let it through.
    const Case cases[] = {
        {"more textures than names", tooManyTextures},
        {"a name count past the table", member(good, 0, 12, 1000)},
        {"a name offset past the table", member(good, 2, 8, 0xFFFFFFF0u)},
        {"more sequence names than members", member(good, 4, 12, 3)},
        {"a cut pack", truncated},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        Koma k(c.bytes);
        EXPECT_FALSE(k.task.HasPack()) << c.what;
        // The calls after a refused pack matter as much as HasPack: choosing, updating and
        // ordering must all cope with a task that has no sequences or sprites.
        k.task.SetAnimeByIndex(0, 1);
        k.task.UpdateAnime();
        std::vector<const KomaSprite*> order;
        k.task.DrawOrder(order);
        EXPECT_TRUE(order.empty()) << c.what;
    }
}

// A pack of OnePanel's parts with its panel and sequence members as given.
kit::Bytes Assemble(const KomaPack& p, const kit::Bytes& panel, const kit::Bytes& seq) {
    // The names repeat those in OnePanel and have to be changed together with them, as the panel
    // and the sequence refer to them.
    return kit::MakeBlob({kit::WriteKomaNameTable({"HEAD", "ARM"}), kit::MakeBlob({p.sprites[0].dds, p.sprites[1].dds}),
                          kit::WriteKomaNameTable({"P"}), kit::MakeBlob({panel}), kit::WriteKomaNameTable({"main"}),
                          kit::MakeBlob({seq})});
}

TEST(Koma, AMemberWhoseRecordsRunPastItsEndRejectsThePack) {
    const KomaPack p = OnePanel({{0, 3, "HEAD", 0, 1, 4}});
    const kit::Bytes panel = kit::WriteKomaPanel(p.panels[0]), seq = kit::WriteKomaSequence(p.sequences[0]);
    // The undamaged parts must load first. Otherwise a mistake in Assemble would make the
    // rejections below pass for the wrong reason.
    EXPECT_TRUE(Koma(Assemble(p, panel, seq)).task.HasPack()) << "as written";
    kit::Bytes cut = seq;
    cut.resize(cut.size() - 4);  // the fade's duration is missing
    EXPECT_FALSE(Koma(Assemble(p, panel, cut)).task.HasPack()) << "a command cut short";
    kit::Bytes many = panel;
    // The count is large enough to wrap: 0x40000000 times an element size that is a multiple of
    // four is 0 in 32 bits, which would look like a fit.
    kit::SetU32(many, 12, 0x40000000u);  // elements past the member
    EXPECT_FALSE(Koma(Assemble(p, many, seq)).task.HasPack()) << "a panel count past the member";
    kit::Bytes far = seq;
    kit::SetU32(far, 8, 0xFFFFFFF8u);
    EXPECT_FALSE(Koma(Assemble(p, panel, far)).task.HasPack()) << "a first command past the member";
}

// Track 0 shows BODY then HEAD; tracks 1, 7, 9 and 11 each show one sprite.
TEST(Koma, SubTracksDrawAroundTheHeadAndBodyInTheirOrder) {
    KomaPack p;
    p.sprites = {Sprite("BODY"), Sprite("HEAD"), Sprite("T1"), Sprite("T7"), Sprite("T9"), Sprite("T11")};
    p.panels = {{"MAIN", {{"BODY", 0, 40, 1, 1, 1}, {"HEAD", 0, -40, 1, 1, 1}}},
                {"P1", {{"T1", 0, 0, 1, 1, 1}}}, {"P7", {{"T7", 0, 0, 1, 1, 1}}},
                {"P9", {{"T9", 0, 0, 1, 1, 1}}}, {"P11", {{"T11", 0, 0, 1, 1, 1}}}};
    // The last command runs on the second update: opcode 12 addresses track 7 with a name no
    // sequence has.
    p.sequences = {{"main", {{0, 2, "MAIN"}, {0, 6, "s1"}, {0, 12, "s7"}, {0, 14, "s9"}, {0, 16, "s11"}, {1, 12, "none"}}},
                   {"s1", {{0, 2, "P1"}}}, {"s7", {{0, 2, "P7"}}}, {"s9", {{0, 2, "P9"}}}, {"s11", {{0, 2, "P11"}}}};
    Koma k(p);
    k.task.SetAnimeByIndex(0, 0);
    k.task.UpdateAnime();
    std::vector<const KomaSprite*> order;
    k.task.DrawOrder(order);
    // The list runs in drawing order: tracks 11 and 9 come before the body, track 7 between body
    // and head, track 1 after the head. Pointers are compared, so each sprite must also come from
    // the right track.
    const std::vector<const KomaSprite*> expected = {k.Find("T11", 11), k.Find("T9", 9), k.Find("BODY", 0),
                                                     k.Find("T7", 7), k.Find("HEAD", 0), k.Find("T1", 1)};
    EXPECT_EQ(expected, order);
    // An ext naming no sequence stops the track: no longer drawn, though
    // it keeps its panel.
    k.task.UpdateAnime();
    k.task.DrawOrder(order);
    EXPECT_EQ(nullptr, k.task.Track(7).seq);
    EXPECT_NE(nullptr, k.task.Track(7).koma);
    // The same vector is passed again without clearing, so DrawOrder has to replace its contents.
    // Six sprites less track 7's one make five.
    EXPECT_EQ(5u, order.size());
    for (const KomaSprite* s : order) EXPECT_NE(k.Find("T7", 7), s);
}

}  // namespace
