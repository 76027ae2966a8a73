// What the store reads back from its files: the hub's database rows, of
// which only those the world could have written are taken, and a key file,
// taken only when its seed still makes the public key stored beside it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "store/HubRows.h"
#include "store/StoreIdentity.h"
#include "store/StoreWorld.h"
#include "tests/support/TestSupport.h"

namespace ps = plat::store;

namespace {

// Fills an in-memory SQLite database with plain SQL, has LoadHubRows turn it into a StoreWorld and
// a key map, and then questions that world. The fixture's tests keep one order: Exec the rows,
// Load once, then query or add to the world. The key file test needs no database: it makes a key,
// reads it back, then damages one byte at a time.
class HubRows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, ps::kHubSchema, nullptr, nullptr, nullptr));
    }
    // GoogleTest runs this even after a failed SetUp, and sqlite3_close takes a null handle as a
    // no-op.
    void TearDown() override { sqlite3_close(db); }
    void Exec(const std::string& sql) { ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sql; }
    ps::HubRowsRead Load() { return ps::LoadHubRows(db, world, keys); }

    sqlite3* db = nullptr;
    ps::StoreWorld world;
    std::map<std::string, ps::PublicKey> keys;
};

TEST_F(HubRows, RowsTheWorldCouldNotHaveWrittenAreLeftOut) {
    const std::string longName(ps::kMaxNameBytes + 1, 'n');
    struct Case {
        const char* name;
        std::string sql;
    };
    // The values sit close to good ones: the text key has the right 32 characters but the wrong
    // type, and 4294967297 would pass as display 1 if it were cut to 32 bits before the check.
    const Case bad[] = {
        {"user id 0", "INSERT INTO users VALUES(0,'zero')"},
        {"user id that wraps the next id", "INSERT INTO users VALUES(-2,'wraps')"},
        {"user name too long", "INSERT INTO users VALUES(7,'" + longName + "')"},
        {"user name empty", "INSERT INTO users VALUES(8,'')"},
        {"key of 31 bytes", "INSERT INTO keys VALUES('cid', zeroblob(31))"},
        {"key as text", "INSERT INTO keys VALUES('bob', '0123456789abcdef0123456789abcdef')"},
        {"stat value past 32 bits", "INSERT INTO stats VALUES(1,'losses',4294967296)"},
        {"stat of user 0", "INSERT INTO stats VALUES(0,'wins',1)"},
        {"achievement without a name", "INSERT INTO achievements VALUES(1,NULL)"},
        {"board of unknown order", "INSERT INTO boards VALUES(5,'odd',7,1)"},
        {"board display past 32 bits", "INSERT INTO boards VALUES(6,'odd2',1,4294967297)"},
        {"board id negative", "INSERT INTO boards VALUES(-5,'odd3',1,1)"},
        {"row with a negative upload order", "INSERT INTO rows VALUES(1,4,10,0,0,0,-1)"},
        {"row with a score as text", "INSERT INTO rows VALUES(1,5,'ten',0,0,0,4)"},
    };
    Exec("INSERT INTO users VALUES(1,'ann'),(2,'bob');"
         "INSERT INTO keys VALUES('ann', zeroblob(32));"
         "INSERT INTO stats VALUES(1,'wins',3);INSERT INTO achievements VALUES(2,'first');"
         "INSERT INTO boards VALUES(1,'arcade',2,1),(2,'shown-by-the-client',1,9);"
         "INSERT INTO rows VALUES(1,1,500,1,2,2,1),(1,2,700,0,0,0,2);");
    // SQLite must accept these inserts, as Exec asserts on the result; refusing them is left to
    // LoadHubRows.
    for (const Case& c : bad) Exec(c.sql);

    const ps::HubRowsRead read = Load();
    EXPECT_TRUE(read.ok);
    // Two users, a key, a stat, an achievement, two boards and two score rows make nine.
    EXPECT_EQ(9u, read.rows);
    EXPECT_EQ(std::size(bad), read.skipped);
    // Both lookups answer 0 for an unknown name, so user and board names can share one loop.
    for (const char* name : {"zero", "wraps", "odd", "odd2", "odd3"}) {
        EXPECT_EQ(0u, world.FindUser(name)) << name;
        EXPECT_EQ(0u, world.FindBoard(name)) << name;
    }
    EXPECT_NE(0u, world.FindBoard("shown-by-the-client")) << "any display a client chose is kept";
    EXPECT_EQ(1u, keys.size());
    EXPECT_EQ(3, world.StatsOf(1)->at("wins"));
    EXPECT_TRUE(world.HasAchievement(2, "first"));
    // Ranks 1 to 10 are asked for and two exist. The higher score leads on this board, so bob's
    // 700 precedes ann's 500.
    const auto rows = world.Download(0, world.FindBoard("arcade"), ps::BoardRequest::kGlobal, 1, 10, nullptr);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(2u, rows[0].user);
    EXPECT_EQ(1u, rows[1].user);
    // The ids go on from the stored ones and never come round to a taken one.
    const ps::UserId carl = world.AddUser("carl");
    // The refused users 7 and 8 do not move the counter: the next id is one past bob's 2.
    EXPECT_EQ(3u, carl);
    EXPECT_EQ(4u, world.AddUser("dora"));
    EXPECT_EQ("ann", world.NameOf(1));
}

TEST_F(HubRows, ALongBoardComesBackRankedWithTiesToTheEarlier) {
    // 20,000 rows in a scrambled order, ten to a score.
    constexpr int kRows = 20000;
    Exec("INSERT INTO boards VALUES(1,'long',2,1); BEGIN");
    for (int i = 0; i < kRows; ++i) {
        // 7919 shares no factor with 20,000, so n takes each value from 0 to 19,999 once. For i =
        // 3, 23,757 leaves n = 3,757: user 3,758, score 375, upload order 16,243.
        const int n = (i * 7919) % kRows;
        Exec("INSERT INTO rows VALUES(1," + std::to_string(n + 1) + "," + std::to_string(n / 10) + ",0,0,0," +
             std::to_string(kRows - n) + ")");
    }
    Exec("COMMIT");
    EXPECT_EQ(static_cast<size_t>(kRows + 1), Load().rows);
    const ps::BoardHandle board = world.FindBoard("long");
    const auto top = world.Download(0, board, ps::BoardRequest::kGlobal, 1, 3, nullptr);
    ASSERT_EQ(3u, top.size());
    // The highest score is held by users 19991..20000; the earliest upload
    // (the smallest order) of them is user 20000's.
    EXPECT_EQ(static_cast<ps::UserId>(kRows), top[0].user);
    EXPECT_EQ(static_cast<ps::UserId>(kRows - 1), top[1].user);
    EXPECT_EQ((kRows - 1) / 10, top[0].score);
    // The range includes both ends. User 1 comes from n = 0, whose upload order of 20,000 is the
    // largest, so it ranks behind the nine others with score 0.
    const auto last = world.Download(0, board, ps::BoardRequest::kGlobal, kRows, kRows, nullptr);
    ASSERT_EQ(1u, last.size());
    EXPECT_EQ(1u, last[0].user);
    EXPECT_EQ(kRows, last[0].globalRank);
    // An upload after them is ordered after every stored one.
    const ps::UserId late = world.AddUser("late");
    const int32_t none[2] = {};
    // A score of 1999 ties with the ten leaders, and the later upload goes behind them.
    EXPECT_EQ(11, world.Upload(late, board, ps::BoardUpload::kKeepBest, (kRows - 1) / 10, none, 0).rankNew);
}

TEST(StoreKeyFile, TakenOnlyWhenTheSeedMakesTheStoredKey) {
    kdtest::TempDir dir;
    const std::string path = dir.File("keys/store_ann.key");
    ps::SigningKey made;
    ASSERT_TRUE(ps::LoadOrCreateKey(path, &made));
    std::vector<uint8_t> file;
    {
        std::ifstream f(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // The magic fills bytes 0 to 7, the seed 8 to 39 and the public key 40 to 71; the offsets
    // flipped below rest on this layout.
    ASSERT_EQ(72u, file.size());
    ps::SigningKey again;
    ASSERT_TRUE(ps::LoadOrCreateKey(path, &again));
    EXPECT_EQ(made.pub, again.pub);
    EXPECT_EQ(made.secret, again.secret);

    struct Case {
        const char* name;
        size_t at;  // byte flipped
    };
    for (const Case c : {Case{"seed", 8}, Case{"seed's last byte", 39}, Case{"public half", 40}, Case{"magic", 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = file;
        damaged[c.at] ^= 0x01;
        dir.Write("keys/store_ann.key", damaged);
        ps::SigningKey key;
        // A damaged file has to fail the call, not be replaced by a fresh key, which would lose
        // the old identity.
        EXPECT_FALSE(ps::LoadOrCreateKey(path, &key));
        std::ifstream f(path, std::ios::binary);
        EXPECT_EQ(damaged, std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()))
            << "the damaged file is kept as found";
    }
}

}  // namespace
