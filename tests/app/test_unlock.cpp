/*
 * Drives an UnlockRecord through completion, secrets and rank-ups, and uses a fake info box to
 * catch the messages that unlocking posts. The fixture registers the box after the base set-up and
 * unregisters it before the base tear-down, so the registered pointer never outlives the box. Both
 * the record and the box start new for each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RecordsFixture.h"

namespace {

struct FakeInfoBox : IInfoBox {
    void Post(int first, int second, bool atFront) override {
        posts.push_back({first, second});
        EXPECT_FALSE(atFront);
    }
    std::vector<std::pair<int, int>> posts;
};

class UnlockTest : public RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        SetInfoBox(&box);
    }
    void TearDown() override {
        SetInfoBox(nullptr);
        RecordsFixture::TearDown();
    }
    FakeInfoBox box;
    UnlockRecord u;
};

TEST_F(UnlockTest, ResetAndCompletion) {
    for (int c = 0; c < 15; ++c) EXPECT_EQ(1, u.bestLevel[c]) << c;
    for (int c : {8, 11, 14}) EXPECT_FLOAT_EQ(100.0f, u.GetCharaCompletion(c)) << c;
    // 27 of character 0's 53 checkpoints give about 50.9 percent.
    for (int i = 0; i < 27; ++i) u.SetCheckpoint(0, i);
    EXPECT_FLOAT_EQ(27.0f / 53.0f * 100.0f, u.GetCharaCompletion(0));
    // These 53 bring the count to 80 of 53, and the result is capped at 100.
    for (int i = 50; i < 103; ++i) u.SetCheckpoint(0, i);  // beyond the total still count
    EXPECT_FLOAT_EQ(100.0f, u.GetCharaCompletion(0));
    EXPECT_TRUE(u.IsCharaComplete(0));
    EXPECT_FALSE(u.IsAllCharaComplete());
    u.UnlockAllScenarios();
    EXPECT_TRUE(u.IsAllCharaComplete());
    EXPECT_EQ(99, u.bestLevel[7]);
}

TEST_F(UnlockTest, SecretsAnnounceOnce) {
    u.UnlockSecret(35);
    EXPECT_EQ(1, u.Secret(35));
    ASSERT_EQ(1u, box.posts.size());
    EXPECT_EQ(std::make_pair(116, 33), box.posts[0]);
    u.UnlockSecret(35);
    EXPECT_EQ(1u, box.posts.size());
    u.UnlockSecret(40);  // character 8 of group A has no message
    EXPECT_EQ(1, u.Secret(40));
    EXPECT_EQ(1u, box.posts.size());
    u.UnlockSecret(62);
    EXPECT_EQ(std::make_pair(116, 52), box.posts.back());
    u.UnlockColour4(3);
    // For character 3, colour 4 lands in slot 5 and colour 5 in slot 20.
    u.UnlockColour5(3);
    EXPECT_EQ(1, u.secrets[5]);
    EXPECT_EQ(1, u.secrets[20]);
    EXPECT_EQ(2u, box.posts.size()) << "colours unlock without a message";
    // Numbers outside the record do nothing.
    const UnlockRecord before = u;
    for (int n : {-1, 134, 100000}) u.UnlockSecret(n);
    u.UnlockColour4(15);
    u.UnlockGroupA(-40);
    u.SetCheckpoint(15, 0);
    u.SetAchievementFlag(53);
    // Comparing the whole record catches a stray write to any field.
    EXPECT_EQ(0, std::memcmp(&before, &u, sizeof u));
}

TEST_F(UnlockTest, AllCharactersAnnounceGroupB) {
    // Set early and its message dropped, so 15 - 3 - 1 = 11 posts remain.
    u.UnlockSecret(47);  // character 0 already has it
    box.posts.clear();
    u.UnlockAllCharacters();
    EXPECT_EQ(11u, box.posts.size()) << "15 characters less three without a message and one already set";
    for (int c = 0; c < 15; ++c) {
        EXPECT_EQ(1, u.Secret(17 + c));
        EXPECT_EQ(1, u.Secret(47 + c));
    }
    u.UnlockGallery();
    for (int n = 0; n < 134; ++n) EXPECT_EQ(1, u.Secret(n));
    // Unlocking a secret does not mark it as seen.
    EXPECT_EQ(0, u.Seen(100));
}

TEST_F(UnlockTest, RankUpBands) {
    struct Step {
        int32_t percent;
        int answer;
        int32_t sound;
    };
    // The steps share one record, so their order matters: 30 after 60 answers 0, and a repeated
    // 100 is not announced again.
    const Step steps[] = {{10, 1, 144}, {10, 0, 0}, {60, 1, 145}, {30, 0, 0},
                          {75, 1, 146}, {99, 0, 0}, {100, 1, 148}, {100, 0, 0}};
    for (const Step& s : steps) {
        int32_t sound = 0;
        EXPECT_EQ(s.answer, u.CheckRankUp(s.percent, &sound)) << s.percent;
        EXPECT_EQ(s.sound, sound) << s.percent;
    }
}

}  // namespace
