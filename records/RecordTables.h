// The survival rankings (five places per character) and the time-attack
// records (twenty places over all characters).
#pragma once

#include <cstddef>
#include <cstdint>

struct RankingEntry {
    char name[8];  // NUL-padded
    uint32_t score;
};

class RankingTables {
public:
    static constexpr int kTables = 15;
    static constexpr int kPlaces = 5;
    static constexpr size_t kStoredSize = 900;

    RankingTables() { ResetTable(-1); }

    // n < 0 resets every table.
    void ResetTable(int n);
    // Place 0..4 taken, or -1 (also for a table number outside 0..14).
    int Insert(int n, const RankingEntry& entry);
    int GetPlace(int n, const RankingEntry& entry) const;
    bool WouldEnter(int n, const RankingEntry& entry) const;
    static bool IsUsedTable(int n);
    // The tables by their best score (used tables first); null outside 0..14.
    const RankingEntry* GetSortedTable(int index, int* number) const;
    const RankingEntry* Table(int n) const;

    void Pack(uint8_t* out) const;   // kStoredSize bytes
    void Unpack(const uint8_t* in);  // entries without a terminated name take their defaults

    RankingEntry tables[kTables][kPlaces];
};

struct RecordEntry {
    int32_t character;
    char name[8];
    uint32_t frames;
};

class RecordTable {
public:
    static constexpr int kEntries = 20;
    static constexpr size_t kStoredSize = 320;

    RecordTable() { ResetEntry(-1); }

    void ResetEntry(int n);
    int Insert(const RecordEntry& entry);
    int GetPlace(const RecordEntry& entry) const;
    bool WouldEnter(const RecordEntry& entry) const;
    // False (outputs untouched) outside 0..19.
    bool GetEntry(int n, int* character, int* minutes, int* seconds, int* hundredths) const;

    void Pack(uint8_t* out) const;
    void Unpack(const uint8_t* in);

    RecordEntry entries[kEntries];
};

// Frames at 60 a second into minutes (at most 99), seconds (at most 59) and
// hundredths (at most 99).
void SplitTimeFrames(uint32_t frames, int* minutes, int* seconds, int* hundredths);
