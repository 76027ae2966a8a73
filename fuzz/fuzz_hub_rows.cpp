// The hub's database read back, on rows of any content: each input becomes
// rows of the hub's tables (integers, reals, text with zero bytes, blobs and
// NULLs in any column, as a damaged or hand-edited file may hold), the hub's
// reader decodes them into a world, and the world keeps its rules: one id a
// name, new users and boards get fresh ids, boards rank and take uploads.
// When the first byte's top bit is set the rows the hub itself writes for
// two users and a board go in first.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/HubRows.h"

namespace {

using namespace plat::store;

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    int64_t Int() {
        int64_t v = 0;
        const int len = Byte() % 9;
        for (int i = 0; i < len; ++i) v = static_cast<int64_t>(static_cast<uint64_t>(v) << 8 | Byte());
        return v;
    }
    std::string Bytes() {
        const size_t len = std::min<size_t>(Byte() % 80, n);
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
};

struct Table {
    const char* insert;
    int columns;
};
constexpr Table kTables[] = {
    {"INSERT OR IGNORE INTO users VALUES(?,?)", 2},
    {"INSERT OR IGNORE INTO keys VALUES(?,?)", 2},
    {"INSERT OR IGNORE INTO stats VALUES(?,?,?)", 3},
    {"INSERT OR IGNORE INTO achievements VALUES(?,?)", 2},
    {"INSERT OR IGNORE INTO boards VALUES(?,?,?,?)", 4},
    {"INSERT OR IGNORE INTO rows VALUES(?,?,?,?,?,?,?)", 7},
};

void Bind(sqlite3_stmt* s, int col, Input& in) {
    const uint8_t kind = in.Byte();
    switch (kind % 6) {
        case 0: sqlite3_bind_null(s, col); break;
        case 1: sqlite3_bind_double(s, col, static_cast<double>(in.Int()) / 7.0); break;
        case 2: {
            const std::string t = in.Bytes();
            sqlite3_bind_text(s, col, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case 3: {
            const std::string b = in.Bytes();
            sqlite3_bind_blob(s, col, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: sqlite3_bind_int64(s, col, kind & 0x40 ? static_cast<int64_t>(kind >> 3) : in.Int()); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_exec(db, kHubSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    if (data[0] & 0x80)
        sqlite3_exec(db,
                     "INSERT INTO users VALUES(1,'ann'),(2,'bob');"
                     "INSERT INTO keys VALUES('ann', zeroblob(32));"
                     "INSERT INTO stats VALUES(1,'wins',3);INSERT INTO achievements VALUES(2,'first');"
                     "INSERT INTO boards VALUES(1,'arcade',2,1);"
                     "INSERT INTO rows VALUES(1,1,500,1,2,2,1),(1,2,700,0,0,0,2);",
                     nullptr, nullptr, nullptr);
    Input in{data + 1, size - 1};
    while (in.n) {
        const Table& t = kTables[in.Byte() % 6];
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, t.insert, -1, &s, nullptr) != SQLITE_OK) std::abort();
        for (int c = 1; c <= t.columns; ++c) Bind(s, c, in);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }

    StoreWorld world;
    std::map<std::string, PublicKey> keys;
    const HubRowsRead read = LoadHubRows(db, world, keys);
    sqlite3_close(db);
    if (!read.ok) std::abort();

    for (const auto& [name, key] : keys)
        if (name.empty() || name.size() > kMaxNameBytes) std::abort();
    // Every board ranks its rows and says where a user stands.
    std::vector<BoardHandle> boards;
    for (BoardHandle h = 1; h < 64; ++h)
        if (!world.Download(0, h, BoardRequest::kGlobal, 1, 100, nullptr).empty()) boards.push_back(h);
    for (BoardHandle h : boards) {
        const std::vector<BoardEntry> rows = world.Download(0, h, BoardRequest::kGlobal, 1, 100, nullptr);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].globalRank != static_cast<int32_t>(i) + 1 || rows[i].detailCount < 0 ||
                rows[i].detailCount > kMaxBoardDetails)
                std::abort();
    }
    // Fresh records get ids of their own.
    const UserId fresh = world.AddUser("fuzz-new-user");
    if (!fresh || world.NameOf(fresh) != "fuzz-new-user" || world.FindUser("fuzz-new-user") != fresh) std::abort();
    const UserId again = world.AddUser("fuzz-other-user");
    if (!again || again == fresh) std::abort();
    const bool newBoard = world.FindBoard("fuzz-new-board") == 0;
    const BoardHandle board = world.FindOrCreateBoard("fuzz-new-board", BoardSort::kDescending, BoardDisplay::kNumeric);
    if (!board) std::abort();
    const int32_t details[2] = {1, 2};
    if (!world.Upload(fresh, board, BoardUpload::kKeepBest, 10, details, 2).success) std::abort();
    const UploadOutcome up = world.Upload(again, board, BoardUpload::kKeepBest, 20, details, 2);
    if (!up.success || (newBoard && up.rankNew != 1)) std::abort();
    for (BoardHandle h : boards) (void)world.Upload(fresh, h, BoardUpload::kForceUpdate, 5, details, 1);
    return 0;
}
