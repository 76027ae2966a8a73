/*
 * Reads the hub's tables back into a StoreWorld and the key map, one SELECT after another. A
 * shared lambda prepares and steps the statement and hands its rows to a decoder, which stores a
 * row and returns true or rejects it and returns false; that feeds the two counts. A rejected row
 * does not stop the load, but a statement that fails to prepare or step does, and the tables after
 * it are not read. Board rows are gathered per board first and reach the world at the end.
 */
#include "store/HubRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plat::store {

// Run as one script at open; IF NOT EXISTS leaves existing tables and their rows alone. The
// two-column primary keys are what make the hub's INSERT OR REPLACE overwrite a user's stat or
// board row instead of adding a second one.
const char kHubSchema[] =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL);"
    "CREATE TABLE IF NOT EXISTS keys(name TEXT PRIMARY KEY, key BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS stats(user INTEGER, name TEXT, value INTEGER, PRIMARY KEY(user, name));"
    "CREATE TABLE IF NOT EXISTS achievements(user INTEGER, name TEXT, PRIMARY KEY(user, name));"
    "CREATE TABLE IF NOT EXISTS boards(id INTEGER PRIMARY KEY, name TEXT UNIQUE, sort INTEGER, display INTEGER);"
    "CREATE TABLE IF NOT EXISTS rows(board INTEGER, user INTEGER, score INTEGER, d0 INTEGER, d1 INTEGER,"
    " count INTEGER, ord INTEGER, PRIMARY KEY(board, user));";

namespace {

// The column as the world's text: its bytes up to the end or a zero byte;
// empty for NULL.
std::string Text(sqlite3_stmt* s, int col) {
    // SQLite owns this text and may free it at the next step or finalize, so it is copied into a
    // string at once.
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

// An integer column as an id the world hands out: 1 up to the signed range,
// so that the next id after it still fits; 0 for anything else.
uint64_t Id(sqlite3_stmt* s, int col) {
    // SQLite columns are loosely typed and sqlite3_column_int64 would turn the text "7x" into 7,
    // so the stored type is checked before the value is read.
    if (sqlite3_column_type(s, col) != SQLITE_INTEGER) return 0;
    const int64_t v = sqlite3_column_int64(s, col);
    return v > 0 && v < INT64_MAX ? static_cast<uint64_t>(v) : 0;
}

bool Name(const std::string& name, size_t most) { return !name.empty() && name.size() <= most; }

// An integer column that fits 32 bits.
bool Int32(sqlite3_stmt* s, int col, int32_t* out) {
    if (sqlite3_column_type(s, col) != SQLITE_INTEGER) return false;
    const int64_t v = sqlite3_column_int64(s, col);
    // The value is read as 64 bits first because a 32-bit read would keep just the low half:
    // 4294967297 would come out as 1.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

HubRowsRead LoadHubRows(sqlite3* db, StoreWorld& world, std::map<std::string, PublicKey>& keys) {
    HubRowsRead read;
    std::map<BoardHandle, std::vector<BoardRow>> boardRows;
    const auto each = [&](const char* sql, auto&& row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            return false;
        }
        int step;
        while ((step = sqlite3_step(s)) == SQLITE_ROW) {
            if (row(s)) ++read.rows;
            else ++read.skipped;
        }
        sqlite3_finalize(s);
        // The loop also ends on errors such as SQLITE_BUSY or SQLITE_CORRUPT; SQLITE_DONE alone
        // means that the table was read to its end.
        return step == SQLITE_DONE;
    };
    read.ok =
        each("SELECT name, key FROM keys",
             [&](sqlite3_stmt* q) {
                 PublicKey k{};
                 const std::string name = Text(q, 0);
                 if (!Name(name, kMaxNameBytes) || sqlite3_column_type(q, 1) != SQLITE_BLOB ||
                     sqlite3_column_bytes(q, 1) != static_cast<int>(k.size()))
                     return false;
                 // The length test above has to come first, because this copies exactly k.size()
                 // bytes out of SQLite's buffer.
                 std::memcpy(k.data(), sqlite3_column_blob(q, 1), k.size());
                 keys[name] = k;
                 return true;
             }) &&
        each("SELECT id, name FROM users",
             [&](sqlite3_stmt* q) {
                 const UserId id = Id(q, 0);
                 const std::string name = Text(q, 1);
                 // One id a name and one name an id, as the world binds them.
                 if (!id || !Name(name, kMaxNameBytes) || world.FindUser(name) || !world.NameOf(id).empty())
                     return false;
                 world.RestoreUser(id, name);
                 return true;
             }) &&
        each("SELECT user, name, value FROM stats",
             [&](sqlite3_stmt* q) {
                 const UserId user = Id(q, 0);
                 const std::string name = Text(q, 1);
                 int32_t value = 0;
                 if (!user || !Name(name, kMaxKeyBytes) || !Int32(q, 2, &value)) return false;
                 world.RestoreStat(user, name, value);
                 return true;
             }) &&
        each("SELECT user, name FROM achievements",
             [&](sqlite3_stmt* q) {
                 const UserId user = Id(q, 0);
                 const std::string name = Text(q, 1);
                 if (!user || !Name(name, kMaxKeyBytes)) return false;
                 world.RestoreAchievement(user, name);
                 return true;
             }) &&
        each("SELECT id, name, sort, display FROM boards",
             [&](sqlite3_stmt* q) {
                 const BoardHandle id = Id(q, 0);
                 const std::string name = Text(q, 1);
                 int32_t sort = 0, display = 0;
                 // Any display a client asked for is kept, as the world keeps it.
                 if (!id || !Name(name, kMaxNameBytes) || world.FindBoard(name) || !Int32(q, 2, &sort) ||
                     !Int32(q, 3, &display))
                     return false;
                 // Checked before the cast below, which would otherwise give the enum a value that
                 // is neither of the two orders.
                 if (sort != static_cast<int32_t>(BoardSort::kAscending) &&
                     sort != static_cast<int32_t>(BoardSort::kDescending))
                     return false;
                 world.RestoreBoard(id, name, static_cast<BoardSort>(sort), static_cast<BoardDisplay>(display));
                 return true;
             }) &&
        each("SELECT board, user, score, d0, d1, count, ord FROM rows", [&](sqlite3_stmt* q) {
            BoardRow r;
            const BoardHandle board = Id(q, 0);
            r.user = Id(q, 1);
            int32_t count = 0;
            const bool numbers = Int32(q, 2, &r.score) && Int32(q, 3, &r.details[0]) && Int32(q, 4, &r.details[1]) &&
                                 Int32(q, 5, &count);
            const uint64_t order = Id(q, 6);
            if (!board || !r.user || !numbers || !order) return false;
            // An odd count does not cost the row its place: a negative one becomes 0 and one too
            // large becomes kMaxBoardDetails, the most details an upload may carry.
            r.detailCount = std::clamp(count, 0, kMaxBoardDetails);
            r.order = order;
            boardRows[board].push_back(r);
            return true;
        });
    // Each board ranked once: row by row would sort a long board as often
    // as it has rows.
    for (const auto& [board, rows] : boardRows) world.RestoreRows(board, rows);
    return read;
}

}  // namespace plat::store
