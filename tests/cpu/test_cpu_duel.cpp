// Two computer-steered fighters fight headless from the generated think
// files: equal hashes run after run and at two window sizes, both leave
// their start places and land hits. Each character's file is its own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "CpuTestUtil.h"
#include "actor/PlayerTask.h"
#include "fighters/cpu/CpuThink.h"
#include "tools/duel/DuelHarness.h"

namespace {

using cputest::CpuTest;

// Plays a seeded duel between two computer fighters and reads the generated think files straight
// from staging. Fight collects a hash for each step, the hits and the movement into a FightRun,
// returned by value so that two runs can be compared after their harnesses are gone.
// StagedThinkFile supplies raw bytes to the decoder, to the set that looks for duplicates and to
// the Gunner test, which samples node choices from them.
struct FightRun {
    std::vector<uint64_t> hashes;
    int32_t hits[2] = {};
    float moved[2] = {};
};

// A file that can't be opened is reported without stopping the test, and the caller receives an
// empty vector; gtest's ASSERT macros can't be used in a function that returns a value.
std::vector<uint8_t> StagedThinkFile(int32_t chara) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(KD_TEST_STAGING) / "data" / "cpu" / cpu::CpuThink::ThinkFileName(chara);
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

FightRun Fight(int32_t width, int32_t height, uint32_t frames) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.cpu = true;
    config.character[0] = 0;
    config.character[1] = 4;
    config.seed = 7;
    config.windowWidth = width;
    config.windowHeight = height;
    duel::DuelHarness h(config);
    std::string error;
    FightRun run;
    EXPECT_TRUE(h.Start(&error)) << error;
    // The early return leaves the hashes empty, so the size checks in the calling test stop it
    // before it indexes them.
    if (!h.Fighter(0)) return run;
    float start[2];
    for (int s = 0; s < 2; ++s) start[s] = h.Fighter(s)->position[0];
    run.hashes.reserve(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        run.hashes.push_back(h.Step());
        for (int s = 0; s < 2; ++s)
            run.moved[s] = std::max(run.moved[s], std::fabs(h.Fighter(s)->position[0] - start[s]));
    }
    for (int s = 0; s < 2; ++s) run.hits[s] = h.HitsLanded(s);
    return run;
}

TEST(CpuDuel, TwoComputerFightersFightTheSameAtEveryWindowSize) {
    constexpr uint32_t kFrames = 10000;
    const FightRun first = Fight(1280, 720, kFrames);
    const FightRun second = Fight(640, 480, kFrames);
    ASSERT_EQ(kFrames, first.hashes.size());
    ASSERT_EQ(kFrames, second.hashes.size());
    // Stopping at the first difference names the frame where the runs part.
    for (uint32_t f = 0; f < kFrames; ++f) ASSERT_EQ(first.hashes[f], second.hashes[f]) << "frame " << f;
    for (int s = 0; s < 2; ++s) {
        EXPECT_GT(first.moved[s], 2.0f) << "side " << s << " left its start place";
        EXPECT_GT(first.hits[s], 0) << "side " << s << " landed hits";
    }
}

TEST(CpuDuel, EveryCharactersThinkFileIsGeneratedUsableAndItsOwn) {
    std::set<std::vector<uint8_t>> distinct;
    for (int32_t c = 0; c < 15; ++c) {
        const std::vector<uint8_t> bytes = StagedThinkFile(c);
        cpu::ThinkImage image;
        ASSERT_TRUE(cpu::DecodeThinkFile(bytes.data(), bytes.size(), &image)) << c;
        ASSERT_GE(image.lists.size(), 4u);
        for (int l = 0; l < 4; ++l) {
            // A negative entry would wrap to a huge size_t when used as an index below, so it has
            // to end the test here.
            ASSERT_GE(image.lists[static_cast<size_t>(l)], 0) << c << " list " << l;
            EXPECT_NE(0, image.nodes[static_cast<size_t>(image.lists[static_cast<size_t>(l)])].weight);
        }
        distinct.insert(bytes);
    }
    EXPECT_EQ(15u, distinct.size()) << "no two characters share a think file";
    EXPECT_EQ(nullptr, cpu::CpuThink::ThinkFileName(15));
}

// Gunner's own nodes shoot from range while his fighter says a shot is
// loaded (hint 2); empty, none of them is chosen.
TEST_F(CpuTest, GunnerShootsFromRangeOnlyWithAShotLoaded) {
    const std::vector<uint8_t> bytes = StagedThinkFile(5);
    // Replaced before linking, so that both links and the later Attach refer to the new fighter.
    a = std::make_unique<PlayerTask>(5, nullptr, nullptr, 0);
    Link(*a, *b, 0, -40.0f, 1);
    Link(*b, *a, 1, 40.0f, 0);
    think = std::make_unique<cpu::CpuThink>(5);
    think->BindImage(bytes.data(), bytes.size());
    think->Attach(a.get());
    ASSERT_TRUE(think->HasLists());
    // Past the round start's list: the root, where the fight is chosen.
    think->currentList = think->Root();
    const auto shots = [this] {
        int n = 0;
        // Selection is a weighted draw, so it is sampled: more than 60 of 300 means over one
        // choice in five.
        for (int i = 0; i < 300; ++i) {
            const int32_t k = think->SelectNode();
            if (k < 0) continue;
            const cpu::ThinkNode& node = think->Image().nodes[static_cast<size_t>(k)];
            // An action 17 node without this own-state bit is not counted, so the zero below
            // speaks only for nodes that carry it.
            n += node.action == 17 && (node.ownMask & 0x10000000u) != 0;
        }
        return n;
    };
    think->OnCharaHint(2, 0.0f);
    EXPECT_EQ(0, shots()) << "nothing loaded";
    think->OnCharaHint(2, 1.0f);
    EXPECT_GT(shots(), 60) << "a shot loaded";
}

}  // namespace
