/*
 * Holds the options in memory and turns them into the stored block and back. Pack and Unpack share
 * one list of field pointers, BodyWords, so the file order is set in a single place. Unpack ends
 * with Mend, which puts values used as indices or shift counts back in range before other code
 * reads them. The defaults in SetDefaults and the fallbacks in Mend agree and should be changed
 * together.
 */
#include "records/GameOptions.h"

#include <array>

#include "records/RankingInfo.h"
#include "records/LeBytes.h"

// Slots follow KeyMap::Slot, so A is input bit 7 and HeatUp is bit 8. Both presets are equal, but
// each layout is still reset from its own row.
const KeyMap kButtonPresets[2] = {
    {{7, 6, 4, 5, 11, 9, 10, 8}},
    {{7, 6, 4, 5, 11, 9, 10, 8}},
};

void SoundConfig::SetDefaults() {
    seVolume = 75;
    bgmVolume = 75;
    balance = 0;
    fourthVolume = 75;
}

void SystemConfig::ApplyButtonPreset(int row) {
    if (row >= kRows) return;
    if (row >= 0) {
        // Any selection other than 1 counts as layout 0, so a bad stored value cannot index past
        // the pair.
        const int s = layoutSelection[row] == 1 ? 1 : 0;
        layouts[row][s] = kButtonPresets[s];
        return;
    }
    for (int r = 0; r < kRows; ++r) {
        layouts[r][0] = kButtonPresets[0];
        layouts[r][1] = kButtonPresets[1];
        layoutSelection[r] = 0;
    }
    spare = kButtonPresets[0];
}

// A separate continue price is kept only when one credit costs several coins and a play costs one
// credit. With 3 coins per credit, 2 is stored as 2, while 3 is no cheaper and becomes 0.
void SystemConfig::SetContinueCoins(int32_t n) {
    if (coinsPerCredit > 1 && creditsPerFee == 1)
        continueCoins = n < coinsPerCredit ? n : 0;
    else
        continueCoins = 0;
}

int32_t GameRules::GetMaxVsWins() const {
    static constexpr int32_t kWins[] = {5, 10, 15, 20, 25, 30};
    if (maxVersusWins < 0 || maxVersusWins > 5) return -1;
    return kWins[maxVersusWins];
}

// Catches only the value one step past the top of each range; other bad values are left to Mend.
void GameRules::FixOutOfRange() {
    if (timerSpeed == 4) timerSpeed = 1;
    if (versusRounds == 5) versusRounds = 1;
    if (computerRounds == 5) computerRounds = 1;
}

GameOptions::GameOptions() {
    sound.SetDefaults();
    SetDefaults();
}

void GameOptions::SetDefaults() {
    header = kHeader;
    sound.SetDefaults();
    system.operationMode = 0;
    system.coinsPerCredit = 1;
    system.creditsPerFee = 1;
    system.continueCoins = 0;
    system.continuePlay = 1;
    system.attractSound = 1;
    system.ApplyButtonPreset(-1);
    system.onlineSendSwitch = 1;
    system.menuHandOverSwitch = 0;
    // Values go in declaration order: difficulty 2, maxVersusWins 6 for no limit, reselection 0,
    // and 1 for the rest.
    rules = GameRules{1, 2, 1, 1, 1, 1, 1, 6, 0};
    instantSwitch = 0;
    vibrationSwitch = 1;
    fpsDisplay = 0;
    menuWord404 = 0;
    menuWord408 = 0;
    word416 = 0;
}

void GameOptions::ResetToFactory() {
    SetDefaults();
    SetRankingViewDefaults();
}

void GameOptions::StoreButtonPreset(int player) {
    if (KeyMap* map = SelectedKeyMap(player)) *map = system.spare;
}

// The pointer leads into this record, so a write through it changes the stored layout. Null means
// there is no such row.
KeyMap* GameOptions::SelectedKeyMap(int row) {
    if (row < 0 || row >= SystemConfig::kRows) return nullptr;
    const int s = system.layoutSelection[row] == 1 ? 1 : 0;
    return &system.layouts[row][s];
}

namespace {

// 420 / 4 = 105 words: the header and 104 body words.
constexpr size_t kWords = GameOptions::kStoredSize / 4;

// Every stored word after the header, in file order.
template <class Options, class Int>
std::array<Int*, kWords - 1> BodyWords(Options& o) {
    // The adds below must fill exactly 104 entries: one too few leaves a null pointer that Pack
    // and Unpack would follow, one too many writes past the array. Moving an add moves the field
    // in saved files.
    std::array<Int*, kWords - 1> w{};
    size_t n = 0;
    auto add = [&](Int& v) { w[n++] = &v; };
    add(o.sound.seVolume);
    add(o.sound.bgmVolume);
    add(o.sound.balance);
    add(o.sound.fourthVolume);
    auto& s = o.system;
    add(s.operationMode);
    add(s.coinsPerCredit);
    add(s.creditsPerFee);
    add(s.continueCoins);
    add(s.continuePlay);
    add(s.attractSound);
    for (auto& sel : s.layoutSelection) add(sel);
    // Each row takes 2 * 8 = 16 words. Row 0 starts at body word 14, byte 4 + 4 * 14 = 60, and row
    // 1 at byte 124.
    for (auto& row : s.layouts)
        for (auto& map : row)
            for (auto& slot : map.slot) add(slot);
    for (auto& slot : s.spare.slot) add(slot);
    add(s.onlineSendSwitch);
    add(s.menuHandOverSwitch);
    auto& r = o.rules;
    for (Int* v : {&r.ruleSwitch, &r.difficulty, &r.timerSpeed, &r.versusRounds,
                   &r.computerRounds, &r.damageLevel, &r.damageDisplay, &r.maxVersusWins,
                   &r.reselection})
        add(*v);
    for (Int* v : {&o.instantSwitch, &o.vibrationSwitch, &o.fpsDisplay, &o.menuWord404,
                   &o.menuWord408, &o.battleWord412, &o.word416})
        add(*v);
    return w;
}

}  // namespace

void GameOptions::Pack(uint8_t* out) const {
    le::PutU32(out, 0, header);
    const auto words = BodyWords<const GameOptions, const int32_t>(*this);
    for (size_t i = 0; i < words.size(); ++i) le::PutI32(out, 4 + 4 * i, *words[i]);
}

void GameOptions::Unpack(const uint8_t* in) {
    header = le::GetU32(in, 0);
    const auto words = BodyWords<GameOptions, int32_t>(*this);
    for (size_t i = 0; i < words.size(); ++i) *words[i] = le::GetI32(in, 4 + 4 * i);
    Mend();
}

void GameOptions::Mend() {
    struct Range {
        int32_t* value;
        int32_t lo, hi, fallback;
    };
    // A field without an entry, such as balance, keeps whatever was read.
    const Range ranges[] = {
        {&sound.seVolume, 0, 100, 75},
        {&sound.bgmVolume, 0, 100, 75},
        {&sound.fourthVolume, 0, 100, 75},
        {&system.operationMode, 0, 3, 0},
        {&rules.difficulty, 0, 4, 2},
        {&rules.timerSpeed, 0, 3, 1},
        {&rules.versusRounds, 0, 4, 1},
        {&rules.computerRounds, 0, 4, 1},
        {&rules.damageLevel, 0, 4, 1},
        {&rules.maxVersusWins, 0, 6, 6},
    };
    for (const Range& r : ranges)
        if (*r.value < r.lo || *r.value > r.hi) *r.value = r.fallback;
    for (int32_t& sel : system.layoutSelection)
        if (sel != 0 && sel != 1) sel = 0;
    // Slots are shifted into input masks: only input bit numbers are usable.
    auto mendMap = [](KeyMap& map, const KeyMap& preset) {
        // One bad slot, say 17, replaces the whole map, so a mended layout is never a mix of
        // stored and preset slots.
        for (int32_t bit : map.slot)
            if (bit < 0 || bit > 16) {
                map = preset;
                return;
            }
    };
    for (auto& row : system.layouts) {
        mendMap(row[0], kButtonPresets[0]);
        mendMap(row[1], kButtonPresets[1]);
    }
    mendMap(system.spare, kButtonPresets[0]);
}

GameOptions& GetGameOptions() {
    static GameOptions options;
    return options;
}
