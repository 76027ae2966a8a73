/*
 * Keeps the survival rankings, one table of five places per character number, and the single
 * time-attack table of twenty, and converts both to and from stored bytes. GetPlace finds where an
 * entry belongs, and WouldEnter and Insert build on it, so ranking rules live in one place per
 * class. Rankings want the highest score first and records the fewest frames first; inserting
 * relies on that order being kept. Default rows fill a reset table and also stand in for rows that
 * cannot be used when unpacking.
 */
#include "records/RecordTables.h"

#include <cstring>
#include <utility>

#include "records/LeBytes.h"

namespace {

// Listed from highest to lowest, the order GetPlace expects.
const RankingEntry kDefaultRanking[RankingTables::kPlaces] = {
    {"CP0", 3}, {"CP1", 3}, {"CP2", 3}, {"CP3", 2}, {"CP4", 1}};

// Times rise by 3600 frames, one minute, per row: from 72000 (20:00) to 140400 (39:00).
const RecordEntry kDefaultRecords[RecordTable::kEntries] = {
    {13, "CP0", 72000},   {0, "CP1", 75600},   {0, "CP2", 79200},   {1, "CP3", 82800},
    {2, "CP4", 86400},    {3, "CP5", 90000},   {4, "CP6", 93600},   {5, "CP7", 97200},
    {6, "CP8", 100800},   {7, "CP9", 104400},  {9, "CP10", 108000}, {12, "CP11", 111600},
    {1, "CP12", 115200},  {5, "CP13", 118800}, {10, "CP14", 122400}, {13, "CP15", 126000},
    {12, "CP16", 129600}, {10, "CP17", 133200}, {0, "CP18", 136800}, {3, "CP19", 140400}};

bool ValidTable(int n) { return n >= 0 && n < RankingTables::kTables; }

}  // namespace

// A negative number resets every table by calling itself for each one; a number past the last
// table does nothing.
void RankingTables::ResetTable(int n) {
    if (n < 0) {
        for (int t = 0; t < kTables; ++t) ResetTable(t);
        return;
    }
    if (!ValidTable(n)) return;
    RankingEntry* table = tables[n];
    if (!IsUsedTable(n)) {
        // Tables not in use hold zeros, so their top score of 0 puts them at the low end in
        // GetSortedTable.
        std::memset(table, 0, sizeof tables[n]);
        return;
    }
    for (int i = 0; i < kPlaces; ++i) table[i] = kDefaultRanking[i];
    for (int pass = 0; pass < 4; ++pass)
        for (int i = 0; i + 1 < kPlaces; ++i)
            if (table[i].score < table[i + 1].score) std::swap(table[i], table[i + 1]);
}

// Places count from 1 and ties go below existing entries. In a default table a score of 3 gets
// place 4, while a score of 1 only equals the last row and gets -1.
int RankingTables::GetPlace(int n, const RankingEntry& entry) const {
    if (!ValidTable(n)) return -1;
    for (int i = 0; i < kPlaces; ++i)
        if (tables[n][i].score < entry.score) return i + 1;
    return -1;
}

bool RankingTables::WouldEnter(int n, const RankingEntry& entry) const {
    return GetPlace(n, entry) > 0;
}

// Returns an index from 0, not the place from 1 that GetPlace gives. A score of 3 in a default
// table lands at index 3, pushes CP3 to index 4 and drops CP4.
int RankingTables::Insert(int n, const RankingEntry& entry) {
    const int place = GetPlace(n, entry) - 1;
    if (place < 0) return -1;
    RankingEntry* table = tables[n];
    for (int i = kPlaces - 1; i > place; --i) table[i] = table[i - 1];
    std::memcpy(table[place].name, entry.name, sizeof entry.name);
    table[place].score = entry.score;
    return place;
}

// Leaves out 8, 11 and 14, the same characters the survival draw skips.
bool RankingTables::IsUsedTable(int n) {
    return n >= 0 && n <= 14 && n != 8 && n != 11 && n != 14;
}

const RankingEntry* RankingTables::Table(int n) const {
    return ValidTable(n) ? tables[n] : nullptr;
}

// Sorts table numbers by their top score and leaves the tables where they are. The swap is strict,
// so ties keep the starting order: used tables by number, then 14, 11 and 8. The caller may pass
// null for the number.
const RankingEntry* RankingTables::GetSortedTable(int index, int* number) const {
    if (index < 0 || index >= kTables) return nullptr;
    int order[kTables];
    int k = 0;
    for (int n = 0; n < kTables; ++n)
        if (IsUsedTable(n)) order[k++] = n;
    // The 12 used tables and these three must fill order exactly; changing IsUsedTable or kTables
    // means adjusting this list.
    order[k++] = 14;
    order[k++] = 11;
    order[k++] = 8;
    for (int pass = 0; pass < kTables - 1; ++pass)
        for (int i = 0; i + 1 < kTables; ++i)
            if (tables[order[i]][0].score < tables[order[i + 1]][0].score)
                std::swap(order[i], order[i + 1]);
    if (number) *number = order[index];
    return tables[order[index]];
}

void RankingTables::Pack(uint8_t* out) const {
    for (int t = 0; t < kTables; ++t)
        for (int i = 0; i < kPlaces; ++i) {
            // A place takes 12 bytes and a table 5 * 12 = 60, so table 2, place index 3 starts at
            // 156.
            const size_t at = 60 * t + 12 * i;
            le::PutBytes(out, at, tables[t][i].name, 8);
            le::PutU32(out, at + 8, tables[t][i].score);
        }
}

void RankingTables::Unpack(const uint8_t* in) {
    for (int t = 0; t < kTables; ++t)
        for (int i = 0; i < kPlaces; ++i) {
            const size_t at = 60 * t + 12 * i;
            RankingEntry& e = tables[t][i];
            le::GetBytes(in, at, e.name, 8);
            e.score = le::GetU32(in, at + 8);
            // Only a name without a terminator causes a replacement: a default row in a used
            // table, a blank one elsewhere.
            if (!le::HasTerminator(e.name, sizeof e.name))
                e = IsUsedTable(t) ? kDefaultRanking[i] : RankingEntry{};
        }
}

void RecordTable::ResetEntry(int n) {
    if (n < 0) {
        for (int i = 0; i < kEntries; ++i) entries[i] = kDefaultRecords[i];
    } else if (n < kEntries) {
        entries[n] = kDefaultRecords[n];
    }
}

// Fewer frames rank higher, and an equal time goes below the one already there: 75600 against the
// defaults gets place 3.
int RecordTable::GetPlace(const RecordEntry& entry) const {
    for (int i = 0; i < kEntries; ++i)
        if (entries[i].frames > entry.frames) return i + 1;
    return -1;
}

bool RecordTable::WouldEnter(const RecordEntry& entry) const { return GetPlace(entry) > 0; }

// Like the ranking insert, returns an index from 0, or -1 when the time is too slow.
int RecordTable::Insert(const RecordEntry& entry) {
    const int place = GetPlace(entry) - 1;
    if (place < 0) return -1;
    for (int i = kEntries - 1; i > place; --i) entries[i] = entries[i - 1];
    entries[place] = entry;
    return place;
}

bool RecordTable::GetEntry(int n, int* character, int* minutes, int* seconds,
                           int* hundredths) const {
    if (n < 0 || n >= kEntries) return false;
    if (character) *character = entries[n].character;
    SplitTimeFrames(entries[n].frames, minutes, seconds, hundredths);
    return true;
}

// An entry takes 16 bytes: character at 0, name at 4, frames at 12.
void RecordTable::Pack(uint8_t* out) const {
    for (int i = 0; i < kEntries; ++i) {
        le::PutI32(out, 16 * i, entries[i].character);
        le::PutBytes(out, 16 * i + 4, entries[i].name, 8);
        le::PutU32(out, 16 * i + 12, entries[i].frames);
    }
}

void RecordTable::Unpack(const uint8_t* in) {
    for (int i = 0; i < kEntries; ++i) {
        RecordEntry& e = entries[i];
        e.character = le::GetI32(in, 16 * i);
        le::GetBytes(in, 16 * i + 4, e.name, 8);
        e.frames = le::GetU32(in, 16 * i + 12);
        // The character is held to 0..14 as well; an entry failing either test takes the default
        // of its position.
        if (!le::HasTerminator(e.name, sizeof e.name) || e.character < 0 || e.character > 14)
            e = kDefaultRecords[i];
    }
}

// Counts 60 frames to the second. 75025 frames give 20 minutes with 3025 left, then 50 seconds
// with 25 left, and 25 * 1.6667 gives 41 hundredths. Any output pointer may be null.
void SplitTimeFrames(uint32_t frames, int* minutes, int* seconds, int* hundredths) {
    // Each remainder is taken after the larger unit was capped, so the cap of
    // 360000 frames reads 99:59:99.
    uint32_t m = frames / 3600;
    if (m > 99) m = 99;
    uint32_t rest = frames - m * 3600;
    uint32_t s = rest / 60;
    if (s > 59) s = 59;
    rest -= s * 60;
    auto h = static_cast<uint32_t>(static_cast<float>(rest) * 16.666666f / 10.0f);
    // A rest of up to 59 frames gives at most 98; larger values come only from the capped units
    // above.
    if (h > 99) h = 99;
    if (minutes) *minutes = static_cast<int>(m);
    if (seconds) *seconds = static_cast<int>(s);
    if (hundredths) *hundredths = static_cast<int>(h);
}
