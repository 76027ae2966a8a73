// The score board's data: a 100-row download into the rows, entries without
// details, scrolling, selection and the waiting text.
#include <gtest/gtest.h>

#include "online/ScoreBoardData.h"
#include "platform/os.h"
#include "store/MemoryStore.h"

namespace {

namespace km = kdcs::match;
namespace ps = plat::store;

struct Board : ::testing::Test {
    void SetUp() override {
        // The active clock is global, so TearDown has to take it back before this fixture's clock
        // is gone.
        plat::SetActiveClock(&clock);
        me = net.AddUser("viewer");
        scope = ps::MemoryNetwork::ScopeOf(me);
    }
    void TearDown() override { plat::SetActiveClock(nullptr); }
    // n users on the overall board, the first without details.
    void Seed(int n) {
        ps::StoreWorld& w = net.World();
        const ps::BoardHandle b = w.FindOrCreateBoard("OVERALL", ps::BoardSort::kDescending, ps::BoardDisplay::kNumeric);
        // Player i scores 1000 - i and so gets rank i + 1, with details {i, 2 * i}. Player 99 has
        // rank 100, 99 wins and 198 battles. Player 0 is uploaded with a detail count of 0.
        for (int i = 0; i < n; ++i) {
            const ps::UserId u = w.AddUser("player" + std::to_string(i));
            const int32_t d[2] = {i, 2 * i};
            w.Upload(u, b, ps::BoardUpload::kKeepBest, 1000 - i, d, i == 0 ? 0 : 2);
        }
    }
    bool Load(km::ScoreBoardData& data) {
        // At most ten rounds of callbacks, so a download that does not finish returns false and
        // cannot hang the test.
        for (int k = 0; k < 10 && !data.Loaded(); ++k) me->RunCallbacks();
        return data.Loaded();
    }
    plat::FakeClock clock;
    ps::MemoryNetwork net;
    ps::StoreBackend* me = nullptr;
    ps::Scope scope = 0;
};

TEST_F(Board, AHundredRowDownloadFillsTheRows) {
    Seed(120);
    km::ScoreBoardData data(me, scope);
    data.Request(0);
    EXPECT_FALSE(data.Loaded());
    const uint32_t before = clock.NowMs();
    ASSERT_TRUE(Load(data));
    // Measured on the fake clock, which the sleeps move forward.
    EXPECT_EQ(700u, clock.NowMs() - before) << "the two sleeps";
    // 120 users are on the board, but one download holds 100 rows.
    EXPECT_EQ(100, data.RowsReceived());
    EXPECT_EQ("1", data.RowAt(0).rank);
    EXPECT_EQ("-", data.RowAt(0).wins) << "an entry without details";
    EXPECT_EQ("-", data.RowAt(0).battles);
    EXPECT_EQ(u"player0", data.RowAt(0).name);
    EXPECT_EQ("100", data.RowAt(99).rank);
    EXPECT_EQ("99", data.RowAt(99).wins);
    EXPECT_EQ("198", data.RowAt(99).battles);
    int moves = 0;
    while (data.ScrollDown()) ++moves;
    // Ten rows are shown at a time, so the first shown row can go from 0 to 90.
    EXPECT_EQ(90, moves);
    EXPECT_EQ(90, data.FirstShown());
    // Select counts from the first shown row: 90 + 9 is row 99, whose id the overlay must carry.
    EXPECT_TRUE(data.Select(9));
    ASSERT_EQ(1u, net.Overlays(net.IdOf("viewer")).size());
    EXPECT_EQ(data.RowAt(99).steamId, net.Overlays(net.IdOf("viewer"))[0].second);
}

TEST_F(Board, FewRowsStayOnTheFirstPageAndSelectOnlyReceivedRows) {
    Seed(5);
    km::ScoreBoardData data(me, scope);
    EXPECT_FALSE(data.Select(0)) << "nothing before loading";
    data.Request(0);
    ASSERT_TRUE(Load(data));
    EXPECT_EQ(5, data.RowsReceived());
    // Five rows fit on one page of ten, so there is nowhere to scroll in either direction.
    EXPECT_FALSE(data.ScrollDown());
    EXPECT_FALSE(data.ScrollUp());
    EXPECT_TRUE(data.RowAt(7).rank.empty());
    EXPECT_FALSE(data.Select(7)) << "an empty row opens nothing";
    EXPECT_TRUE(data.Select(4));
}

TEST_F(Board, TheWaitingTextCyclesAndStaysBounded) {
    km::ScoreBoardData data(me, scope);
    data.Request(3);  // a local-data kind: nothing arrives
    const std::u16string msg = u"Loading";
    std::vector<size_t> dots;
    for (int k = 0; k < 40; ++k) {
        const std::u16string t = data.WaitingText(msg);
        // Each step appends two characters, hence the division. Calls 0 to 9 give 0 steps, 10 to
        // 19 give 1, and 30 to 39 give 3.
        dots.push_back((t.size() - msg.size()) / 2);
    }
    for (int k = 0; k < 40; ++k) EXPECT_EQ(static_cast<size_t>(k / 10), dots[static_cast<size_t>(k)]) << k;
    EXPECT_EQ(msg, data.WaitingText(msg)) << "it wraps at 40";
    // The text is cut to 511 characters, however long the message is.
    EXPECT_EQ(511u, data.WaitingText(std::u16string(600, u'x')).size());
    EXPECT_EQ(8, data.BoardCode());
}

}  // namespace
