#include "app/NetInfo.h"

#include <cstring>
#include <new>

#include "app/Application.h"
#include "app/GameOptions.h"
#include "platform/store.h"

namespace kdcs::net {

namespace {
MatchingNetworkFactory g_factory = nullptr;
}

void SetMatchingNetworkFactory(MatchingNetworkFactory factory) { g_factory = factory; }

KDCSNetInfo::KDCSNetInfo() {
    matching_ = g_factory ? g_factory() : new (std::nothrow) IMatchingNetwork();
    Reset();
}

KDCSNetInfo::~KDCSNetInfo() { delete matching_; }

void KDCSNetInfo::Reset() {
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
    if (IsOnline()) return;
    ClearResult();
    GameRules& rules = GetGameOptions().rules;
    savedRules.timerSpeed = rules.timerSpeed;
    savedRules.versusRounds = rules.versusRounds;
    savedRules.ruleSwitch = rules.ruleSwitch;
    rules.timerSpeed = timerSpeed;
    rules.versusRounds = versusRounds;
    rules.ruleSwitch = ruleSwitch;
    sessionWords[1] = 1;
}

void KDCSNetInfo::ApplyOptions() {
    if (!IsOnline()) return;
    GameRules& rules = GetGameOptions().rules;
    rules.timerSpeed = savedRules.timerSpeed;
    rules.versusRounds = savedRules.versusRounds;
    rules.ruleSwitch = savedRules.ruleSwitch;
    sessionWords[1] = 0;
}

void KDCSNetInfo::ClearResult() { std::memset(result, 0, sizeof result); }

void KDCSNetInfo::ResetPlayerFlags() {
    for (int i = 0; i < 32; ++i) {
        playerValues[i] = 0;
        playerFlags[i] = 1;
    }
    counters[0] = counters[1] = 0;
}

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
