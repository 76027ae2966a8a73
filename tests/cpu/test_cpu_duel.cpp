// Two computer-steered fighters fight headless from the generated think
// files: equal hashes run after run and at two window sizes, both leave
// their start places and land hits.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "fighters/cpu/CpuThink.h"
#include "tools/duel/DuelHarness.h"

namespace {

struct FightRun {
    std::vector<uint64_t> hashes;
    int32_t hits[2] = {};
    float moved[2] = {};
};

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
    for (uint32_t f = 0; f < kFrames; ++f) ASSERT_EQ(first.hashes[f], second.hashes[f]) << "frame " << f;
    for (int s = 0; s < 2; ++s) {
        EXPECT_GT(first.moved[s], 2.0f) << "side " << s << " left its start place";
        EXPECT_GT(first.hits[s], 0) << "side " << s << " landed hits";
    }
}

TEST(CpuDuel, EveryCharactersThinkFileIsGeneratedAndUsable) {
    namespace fs = std::filesystem;
    for (int32_t c = 0; c < 15; ++c) {
        const fs::path path = fs::path(KD_TEST_STAGING) / "data" / "cpu" / cpu::CpuThink::ThinkFileName(c);
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cpu::ThinkImage image;
        ASSERT_TRUE(cpu::DecodeThinkFile(bytes.data(), bytes.size(), &image)) << path;
        ASSERT_GE(image.lists.size(), 4u);
        for (int l = 0; l < 4; ++l) {
            ASSERT_GE(image.lists[static_cast<size_t>(l)], 0) << path << " list " << l;
            EXPECT_NE(0, image.nodes[static_cast<size_t>(image.lists[static_cast<size_t>(l)])].weight);
        }
    }
    EXPECT_EQ(nullptr, cpu::CpuThink::ThinkFileName(15));
}

}  // namespace
