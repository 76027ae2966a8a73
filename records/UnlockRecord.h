// What the player has earned across runs (best levels, story checkpoints,
// secrets, seen marks, achievement flags), the pending unlock notices and the
// achievement interface. The record is the 1940-byte unlock block of the save
// image.
#pragma once

#include <cstddef>
#include <cstdint>

class UnlockRecord {
public:
    static constexpr size_t kStoredSize = 1940;
    static constexpr int kCharacters = 15;
    static constexpr int kCheckpoints = 103;
    static constexpr int kSecrets = 134;
    static constexpr int kAchievements = 53;
    // Save-file offsets of the secret flags and the seen marks inside the block.
    static constexpr size_t kSecretOffset = 1605;
    static constexpr size_t kSeenOffset = 1744;

    UnlockRecord() { Reset(); }

    void Reset();
    float GetCharaCompletion(int c) const;
    bool IsCharaComplete(int c) const { return GetCharaCompletion(c) >= 100.0f; }
    bool IsAllCharaComplete() const;
    int CheckRankUp(int32_t percent, int32_t* sound);
    void UnlockSecret(int n);
    void UnlockGroupA(int c) { UnlockSecret(32 + c); }
    void UnlockColour4(int c);
    void UnlockColour5(int c);
    void SetAllCompleteFlag() { SetSecret(1); }
    void UnlockAllCharacters();
    void UnlockAllScenarios();
    void UnlockGallery();

    // The character select's unlocks: colour 5 and colour 6 of a character
    // (secrets 2 + c and 17 + c), and character 14 (secret 31).
    bool IsColour5Unlocked(int c) const { return c >= 0 && c < kCharacters && Secret(2 + c) != 0; }
    bool IsColour6Unlocked(int c) const { return c >= 0 && c < kCharacters && Secret(17 + c) != 0; }
    bool IsCharacter14Unlocked() const { return Secret(31) != 0; }

    // Secret and seen flags by secret number; 0 outside 0..133.
    uint8_t Secret(int n) const { return n >= 0 && n < kSecrets ? secrets[n] : 0; }
    uint8_t Seen(int n) const { return n >= 0 && n < kSecrets ? seen[n] : 0; }
    void SetSeen(int n, uint8_t v) {
        if (n >= 0 && n < kSecrets) seen[n] = v;
    }
    void SetCheckpoint(int c, int i);
    void SetAchievementFlag(int n);

    void Pack(uint8_t* out) const;   // kStoredSize bytes
    void Unpack(const uint8_t* in);

    int32_t bestLevel[kCharacters];
    uint8_t checkpoints[kCharacters][kCheckpoints];
    uint8_t secrets[kSecrets];
    uint8_t pad1739 = 0;
    int32_t eventRotation;  // 0..3
    uint8_t seen[kSecrets];
    uint8_t pad1878[2] = {};
    int32_t announcedBand;
    uint8_t achievements[kAchievements];
    uint8_t pad1937[3] = {};

private:
    void SetSecret(int n) {
        if (n >= 0 && n < kSecrets) secrets[n] = 1;
    }
};

UnlockRecord& GetUnlockRecord();

// Story checkpoints that make a character's story complete.
extern const int32_t kStoryCheckpointTotals[UnlockRecord::kCharacters];

namespace kdcs {

namespace secret {

// Notices waiting to be shown: 0..11 colour 4, 12..23 colour 5, 24 the
// all-characters reward.
class KDCSSecretRelease {
public:
    static constexpr int kNotices = 25;
    virtual ~KDCSSecretRelease() = default;
    int32_t flags[kNotices] = {};
};

KDCSSecretRelease& GetSecretRelease();

}  // namespace secret

class IAchievement {
public:
    virtual ~IAchievement() = default;
    virtual void UnlockByEvent(int event, int player) = 0;
    virtual void UnlockByClearKind(int kind, int player) = 0;
    virtual void UnlockByWins(int wins, int player) = 0;
    virtual void UnlockByTime(uint32_t frames, int player) = 0;
    virtual void UnlockByCount(int count, int player) = 0;
    virtual void UnlockByPercent(float percent, int player) = 0;
    virtual void Unlock(int achievement, int player) = 0;
    virtual void Update() = 0;
    virtual void Reset() {}
};

}  // namespace kdcs
