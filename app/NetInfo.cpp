/*
 * Keeps the one record of online play and swaps match rules into the game options and back.
 * OverrideOptions saves the player's own rules and sets sessionWords[1], the flag IsOnline reads;
 * ApplyOptions restores them and clears it. GetNetInfo builds the record at first use, and the
 * constructor takes the matching interface from the factory, so the factory has to be set before
 * that.
 */
#include "app/NetInfo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "records/GameOptions.h"
#include "store/Store.h"

namespace kdcs::net {

namespace {
MatchingNetworkFactory g_factory = nullptr;
}

void SetMatchingNetworkFactory(MatchingNetworkFactory factory) { g_factory = factory; }

KDCSNetInfo::KDCSNetInfo() {
    matching_ = g_factory ? g_factory() : new (std::nothrow) IMatchingNetwork();
    Reset();
}

// The record owns what the factory returned, so the factory must hand over an object made with
// new.
KDCSNetInfo::~KDCSNetInfo() { delete matching_; }

void KDCSNetInfo::Reset() {
    // Must come before sessionWords and savedRules are overwritten: it needs the online flag and
    // the saved rules to restore the options.
    ApplyOptions();
    words[1] = 0;
    std::memset(sessionWords, 0, sizeof sessionWords);
    halfWord = 0;
    word = 0;
    ClearResult();
    std::memset(stateWords, 0, sizeof stateWords);
    lastWord = 0;
    steamIds[0] = steamIds[1] = 0;
    peer = PeerAddress{};
    voiceChat = 0;
    savedRules.timerSpeed = 2;
    savedRules.versusRounds = 1;
    savedRules.ruleSwitch = 0;
    ResetPlayerFlags();
}

void KDCSNetInfo::ResetAll() {
    ApplyOptions();
    Reset();
    if (voice) voice->Stop();
}

void KDCSNetInfo::OverrideOptions(int32_t versusRounds, int32_t timerSpeed, int32_t ruleSwitch) {
    // A second call would save the match's rules over the player's own, so it does nothing until
    // ApplyOptions has run.
    if (IsOnline()) return;
    ClearResult();
    GameRules& rules = GetGameOptions().rules;
    savedRules.timerSpeed = rules.timerSpeed;
    savedRules.versusRounds = rules.versusRounds;
    savedRules.ruleSwitch = rules.ruleSwitch;
    savedRules.damageLevel = rules.damageLevel;
    // The peer's values come from its lobby: held to the menus' ranges.
    rules.timerSpeed = std::clamp(timerSpeed, 0, 3);
    rules.versusRounds = std::clamp(versusRounds, 0, 4);
    rules.ruleSwitch = std::clamp(ruleSwitch, 0, 1);
    // Every hit reads the damage level, which is not agreed: both sides play
    // the default while the match's rules hold.
    rules.damageLevel = 1;
    sessionWords[1] = 1;
}

void KDCSNetInfo::ApplyOptions() {
    if (!IsOnline()) return;
    GameRules& rules = GetGameOptions().rules;
    rules.timerSpeed = savedRules.timerSpeed;
    rules.versusRounds = savedRules.versusRounds;
    rules.ruleSwitch = savedRules.ruleSwitch;
    rules.damageLevel = savedRules.damageLevel;
    sessionWords[1] = 0;
}

void KDCSNetInfo::PushMenuCursor() {
    if (cursor.depth < MenuCursorStack::kLevels - 1) ++cursor.depth;
    cursor.cursor[cursor.depth] = 0;
    cursor.count[cursor.depth] = 0;
    cursor.changed = 0;
}

void KDCSNetInfo::PopMenuCursor() {
    if (cursor.depth > 0) --cursor.depth;
    cursor.changed = 0;
}

void KDCSNetInfo::ResetMenuCursor() { cursor = MenuCursorStack(); }

void KDCSNetInfo::ClearResult() { std::memset(result, 0, sizeof result); }

// The flags start at 1, not 0, and the menu cursor goes back to the top level as well.
void KDCSNetInfo::ResetPlayerFlags() {
    for (int i = 0; i < 32; ++i) {
        playerValues[i] = 0;
        playerFlags[i] = 1;
    }
    counters[0] = counters[1] = 0;
    ResetMenuCursor();
}

// A negative n asks the store for the local user and answers 0 when there is no store or no user.
uint64_t KDCSNetInfo::GetSteamIdOfPlayer(int n) const {
    if (n < 0) {
        plat::store::StoreBackend* store = GetApplicationStore();
        plat::store::IUser* user = store ? store->User() : nullptr;
        return user ? user->GetSteamID() : 0;
    }
    return n < 2 ? steamIds[n] : 0;
}

KDCSNetInfo& GetNetInfo() {
    static KDCSNetInfo info;
    return info;
}

uint64_t GetSteamIdOfPlayer(int n) { return GetNetInfo().GetSteamIdOfPlayer(n); }

}  // namespace kdcs::net
