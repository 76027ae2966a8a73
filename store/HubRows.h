// The hub's database read back at start: every table's rows decoded into the
// store's world and the name-to-key bindings. A row the world could not have
// written (an id of 0 or past the signed range, a name it would refuse, a
// key of the wrong size, a board order it does not sort by) is skipped and
// counted, so that no stored row can wrap the world's counters or give it a
// record it has no rules for.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "store/StoreIdentity.h"
#include "store/StoreWorld.h"

struct sqlite3;

namespace plat::store {

// The tables, made when missing.
extern const char kHubSchema[];

struct HubRowsRead {
    bool ok = false;    // every table could be read
    size_t rows = 0;    // rows taken
    size_t skipped = 0;  // rows left out
};

HubRowsRead LoadHubRows(sqlite3* db, StoreWorld& world, std::map<std::string, PublicKey>& keys);

}  // namespace plat::store
