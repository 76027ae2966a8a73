// The common motion table: 207 rows that every fighter shares, built with
// their names in this order and sorted at start-up. Their handlers stay null
// until the fighter runtime binds them.
#include "actor/ActionTable.h"

namespace {

// The bound is fixed, so an extra name fails to compile, but a missing one leaves a null pointer
// at the end that the CommonTable constructor would pass to ActionKey. Change the list and
// kCommonActionCount together. Sorting never touches this array.
constexpr const char* kCommonNames[kCommonActionCount] = {
    "Appear1", "Appear2", "Appear3", "Appear4", "AperBoss", "AppearDa", "LstBsWit", "win1lp", "win2lp",
    "win3lp", "tuplosel", "win1", "win2", "win3", "windn", "Appl1", "Appl2", "Appl3", "Respect1", "Respect2",
    "Respect3", "JumpNV0", "JumpNV1", "JumpNF0", "JumpNF1", "JumpNF2", "JumpNB0", "JumpNB1", "JumpNB2",
    "AtJHS", "AtJB", "AtJHB", "AtJLS", "AtJLHS", "AtJLB", "AtJLHB", "dguloop", "dgspnulp", "dgutf", "dgfall",
    "dgfonf", "dg2side", "dgsidb", "dgspnstd", "gdstand3", "gdsit3", "gdsky1", "gdsky3", "dfsky", "dfskylnd",
    "dfend", "dfsitend", "tuplose", "Stand0", "Stand1", "Sit0", "Sit1", "Sit2", "SitPtn1", "SitPtn2",
    "TurnL", "TurnR", "TurnSL", "TurnSR", "FWalk", "BWalk", "FStep", "BStep", "NJBegin", "HJBegin", "NJLand",
    "JumpNV2", "Landstf", "gcsmash", "AtS", "AtHS", "AtHB", "AtNS", "AtNHS", "AtNB", "AtNHB", "AtSitS",
    "AtSitHS", "AtSitB", "AtSitHB", "AtSitNS", "AtSitNHS", "AtSitNB", "AtSitNHB", "AtB", "AtLS", "AtLHS",
    "AtLB", "AtLHB", "AtSitLS", "AtSitLHS", "AtSitLB", "AtSitLHB", "AtJS", "dg1", "dg2", "dg3", "dg4", "dg5",
    "dghfsit1", "dghfsit2", "dghfsit3", "dghfsit4", "dghfsit5", "dgsit1", "dgsit2", "dgsit3", "dgsit4",
    "dgsit5", "dgstun", "downf", "wakef", "downb", "wakeb", "passky", "pasland", "paslandb", "paslandf",
    "dgup", "dgspnup", "dgftd", "dgfon", "dgfonf2d", "dgsidelp", "dgspnslp", "dgsidpe", "dgbndR2U",
    "dgbndU2L", "dgbndL2D", "dgbndD2R", "dgbrbr", "dmgspinX", "thrcatch", "thcatchB", "thrint", "thintyu",
    "thinthi", "thintso", "thintwi", "thintas", "thintgu", "thintda", "thintca", "thintdw", "thintdn",
    "thintod", "thinthr", "throwF", "throwB", "throwDF", "thrdmghi", "thrdmgyu", "thrdmgas", "thrdmggu",
    "thdmgFdw", "thdmgBdw", "thdmgda", "thdmgdn", "thdmgca", "thdmgso", "thdmgwi", "sdmghi1", "sdmgas11",
    "sdmgas71", "sdmgdw11", "sdgdw991", "sdmgdw12", "sdgdw992", "hdmgdw22", "sdmgdw13", "sdgdw993",
    "sdmgdw31", "sdmgdw32", "sdmgdw33", "hdmgdw11", "hdmgdw12", "hdmgdw13", "hdmgdw21", "hdmgdw23",
    "sdmgwi41", "sdmgwi42", "sdmgwi43", "hdmgso2", "gdstand1", "gdstand2", "gdsit1", "gdsit2", "gdsky2",
    "dfbgnsky", "dfbgnsit", "dfbgnnt", "dfbgnpu", "dfbgnda", "dfbgstda", "dfpush", "dfdash", "dfsitdsh",
    "dfsit", "dfnt", "dfskyend", "dfdshend", "dfsdsend",
};

// Construction copies the names only; the handlers start null through the member defaults of
// ActionTableEntry.
struct CommonTable {
    ActionTableEntry rows[kCommonActionCount];
    bool sorted = false;
    CommonTable() {
        for (size_t i = 0; i < kCommonActionCount; ++i) rows[i].name = ActionKey(kCommonNames[i]);
    }
};

// Built on the first call, so a caller that runs during static initialisation still gets a filled
// table.
CommonTable& Common() {
    static CommonTable table;
    return table;
}

// Sort and search both read the key through this function, which keeps them agreed on the order.
ActionKey KeyOf(const ActionTableEntry& e) { return e.name; }

}  // namespace

// Hands out the live rows. Sorting moves whole rows, so a row pointer taken before the sort names
// another action afterwards.
ActionTableEntry* GetCommonActionTable() { return Common().rows; }

void SortCommonActionTable() {
    SortActionTable(Common().rows, kCommonActionCount);
    Common().sorted = true;
}

bool IsCommonActionTableSorted() { return Common().sorted; }

// The index follows the initial order, so after the sort it no longer matches the row at the same
// index of the table.
const char* GetCommonActionName(size_t index) {
    return index < kCommonActionCount ? kCommonNames[index] : nullptr;
}

void SortActionTable(ActionTableEntry* table, size_t count) { SortByActionKey(table, count, KeyOf); }

// The table must already be sorted by SortActionTable; in an unsorted one a key that is present
// can be missed.
const ActionTableEntry* LookupActionEntry(const ActionTableEntry* table, size_t count, ActionKey key) {
    return FindByActionKey(table, count, key, KeyOf);
}

const ActionTableEntry* FindCommonActionEntry(ActionKey key) {
    // Searching needs the sorted order; sort on first use if start-up has not.
    if (!Common().sorted) SortCommonActionTable();
    return LookupActionEntry(Common().rows, kCommonActionCount, key);
}

// The cast is allowed because the rows live in a non-const static table. The lookup sorts first if
// needed, so the row found stays in place while it is written. All three handlers are replaced,
// and passing null removes an earlier one.
bool BindCommonAction(ActionKey key, PlayerHandler update, PlayerHandler enter, PlayerHandler exit) {
    ActionTableEntry* row = const_cast<ActionTableEntry*>(FindCommonActionEntry(key));
    if (!row) return false;
    row->update = update;
    row->enter = enter;
    row->exit = exit;
    return true;
}
