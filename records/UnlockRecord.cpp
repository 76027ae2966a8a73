/*
 * Keeps progress as plain flags and counters, and posts notices of new unlocks to the info box.
 * Per-character secrets sit at 2 + c, 17 + c, 32 + c and 47 + c for c in 0..14. UnlockSecret posts
 * a notice when a secret that has a message is first set, while SetSecret sets the flag silently.
 * Completion is worked out from the checkpoints on demand, and announcedBand remembers the last
 * percentage step reported. Pack and Unpack must keep the same offsets.
 */
#include "records/UnlockRecord.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "records/InfoBox.h"
#include "records/LeBytes.h"

// A total of 0 (characters 8, 11 and 14) makes GetCharaCompletion return 100 without looking at
// the checkpoints.
const int32_t kStoryCheckpointTotals[UnlockRecord::kCharacters] = {53, 55, 53, 54, 60, 57, 55, 57,
                                                                   0,  53, 60, 0,  53, 52, 0};

namespace {

// The three tables start at secrets 32, 47 and 62; -1 marks a secret that unlocks without a
// notice.
constexpr int kMessagesA[15] = {28, 30, 32, 33, 31, 36, 34, 35, -1, 37, 38, -1, 39, 29, -1};
constexpr int kMessagesB[15] = {40, 42, 44, 45, 43, 48, 46, 47, -1, 49, 50, -1, 51, 41, -1};
constexpr int kMessagesC[21] = {52, -1, 53, 54, 55, -1, -1, -1, -1, -1, 57,
                                58, 59, 60, 61, 62, 63, 64, -1, -1, -1};
constexpr int kUnlockHeadline = 116;

struct Band {
    int32_t threshold;
    int32_t sound;
};
constexpr Band kBands[] = {{25, 145}, {50, 145}, {75, 146}, {100, 148}};
constexpr int32_t kBelowFirstBandSound = 144;

// Secret 48, for example, gives kMessagesB[1], which is 42.
int MessageOfSecret(int n) {
    if (n >= 32 && n <= 46) return kMessagesA[n - 32];
    if (n >= 47 && n <= 61) return kMessagesB[n - 47];
    if (n >= 62 && n <= 82) return kMessagesC[n - 62];
    return -1;
}

// With no info box the notice is dropped, not queued; the callers set their flag either way.
void Announce(int message) {
    if (IInfoBox* box = GetInfoBox()) box->Post(kUnlockHeadline, message, false);
}

}  // namespace

void UnlockRecord::Reset() {
    for (int32_t& level : bestLevel) level = 1;
    std::memset(checkpoints, 0, sizeof checkpoints);
    std::memset(secrets, 0, sizeof secrets);
    std::memset(seen, 0, sizeof seen);
    eventRotation = 0;
    announcedBand = 0;
    std::memset(achievements, 0, sizeof achievements);
}

float UnlockRecord::GetCharaCompletion(int c) const {
    if (c < 0 || c >= kCharacters) return 100.0f;
    const int32_t total = kStoryCheckpointTotals[c];
    if (total <= 0) return 100.0f;
    const auto reached = std::count_if(std::begin(checkpoints[c]), std::end(checkpoints[c]),
                                       [](uint8_t b) { return b != 0; });
    const float ratio = static_cast<float>(reached) / static_cast<float>(total);
    // The count runs over all 103 slots and can pass the total, as after UnlockAllScenarios, so
    // the ratio is capped. At the total it is exactly 1, which the >= 100 test in IsCharaComplete
    // relies on.
    return std::min(ratio, 1.0f) * 100.0f;
}

bool UnlockRecord::IsAllCharaComplete() const {
    for (int c = 0; c < kCharacters; ++c)
        if (!IsCharaComplete(c)) return false;
    return true;
}

int UnlockRecord::CheckRankUp(int32_t percent, int32_t* sound) {
    int32_t h = 0, bandSound = 0;
    for (const Band& b : kBands)
        if (b.threshold <= percent && b.threshold > h) {
            h = b.threshold;
            bandSound = b.sound;
        }
    // Only the highest band reached is announced: going from 25 to 80 percent reports 75 with
    // sound 146 and skips 50.
    if (announcedBand < h) {
        if (sound) *sound = bandSound;
        announcedBand = h;
        return 1;
    }
    if (percent < kBands[0].threshold && announcedBand == 0) {
        if (sound) *sound = kBelowFirstBandSound;
        // 1 records that the low notice was given, yet stays below 25, so the first real band can
        // still be announced.
        announcedBand = 1;
        return 1;
    }
    return 0;
}

void UnlockRecord::UnlockSecret(int n) {
    if (n < 0 || n >= kSecrets) return;
    const int message = MessageOfSecret(n);
    // The old flag must be tested before it is set, or no notice would appear.
    if (message >= 0 && secrets[n] == 0) Announce(message);
    secrets[n] = 1;
}

void UnlockRecord::UnlockColour4(int c) {
    if (c >= 0 && c < kCharacters) SetSecret(2 + c);
}

void UnlockRecord::UnlockColour5(int c) {
    // Character 14 maps to secret 31, the same flag that IsCharacter14Unlocked reads.
    if (c >= 0 && c < kCharacters) SetSecret(17 + c);
}

void UnlockRecord::UnlockAllCharacters() {
    for (int c = 0; c < kCharacters; ++c) {
        SetSecret(17 + c);
        if (secrets[47 + c] == 0 && kMessagesB[c] >= 0) Announce(kMessagesB[c]);
        SetSecret(47 + c);
    }
}

void UnlockRecord::UnlockAllScenarios() {
    for (int c = 0; c < kCharacters; ++c) {
        bestLevel[c] = 99;
        std::memset(checkpoints[c], 1, kCheckpoints);
    }
}

// Sets all 134 flags without a notice, and later UnlockSecret calls then stay silent too.
void UnlockRecord::UnlockGallery() { std::memset(secrets, 1, sizeof secrets); }

void UnlockRecord::SetCheckpoint(int c, int i) {
    if (c >= 0 && c < kCharacters && i >= 0 && i < kCheckpoints) checkpoints[c][i] = 1;
}

void UnlockRecord::SetAchievementFlag(int n) {
    if (n >= 0 && n < kAchievements) achievements[n] = 1;
}

void UnlockRecord::Pack(uint8_t* out) const {
    for (int c = 0; c < kCharacters; ++c) le::PutI32(out, 4 * c, bestLevel[c]);
    // The blocks are contiguous: 60 + 15 * 103 = 1605 for the secrets, and 1605 + 134 = 1739 for
    // the first pad byte.
    le::PutBytes(out, 60, checkpoints, sizeof checkpoints);
    le::PutBytes(out, kSecretOffset, secrets, sizeof secrets);
    out[1739] = pad1739;
    le::PutI32(out, 1740, eventRotation);
    le::PutBytes(out, kSeenOffset, seen, sizeof seen);
    le::PutBytes(out, 1878, pad1878, sizeof pad1878);
    le::PutI32(out, 1880, announcedBand);
    le::PutBytes(out, 1884, achievements, sizeof achievements);
    le::PutBytes(out, 1937, pad1937, sizeof pad1937);
}

void UnlockRecord::Unpack(const uint8_t* in) {
    for (int c = 0; c < kCharacters; ++c) bestLevel[c] = le::GetI32(in, 4 * c);
    le::GetBytes(in, 60, checkpoints, sizeof checkpoints);
    le::GetBytes(in, kSecretOffset, secrets, sizeof secrets);
    pad1739 = in[1739];
    eventRotation = le::GetI32(in, 1740);
    // A stored value outside 0..3 falls back to 0 instead of being clamped to the nearer end.
    if (eventRotation < 0 || eventRotation > 3) eventRotation = 0;
    le::GetBytes(in, kSeenOffset, seen, sizeof seen);
    le::GetBytes(in, 1878, pad1878, sizeof pad1878);
    announcedBand = le::GetI32(in, 1880);
    le::GetBytes(in, 1884, achievements, sizeof achievements);
    le::GetBytes(in, 1937, pad1937, sizeof pad1937);
}

UnlockRecord& GetUnlockRecord() {
    static UnlockRecord record;
    return record;
}

namespace kdcs::secret {

// Lives apart from the unlock record, so Pack does not store these notices.
KDCSSecretRelease& GetSecretRelease() {
    static KDCSSecretRelease release;
    return release;
}

}  // namespace kdcs::secret
