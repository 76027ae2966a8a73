// One lobby's match settings, as the online menus, the matching network and
// the lobby list pass it whole.
#pragma once

#include <cstdint>

namespace kdcs {

struct SteamLobbySettings {
    static constexpr int kNameUnits = 52;

    int32_t matchKind = 0;  // 0 rank match, 1 player match
    int32_t hostType = 0;   // 1: a host who invites a friend (friends-only)
    int32_t timer = 0;
    int32_t rounds = 0;
    int32_t voiceChat = 0;  // 1 on
    int32_t system = 0;
    char16_t name[kNameUnits] = {};  // zero-terminated, at most 50 characters
    int32_t reserved = 0;
    char language[4] = {};  // 3 letters and a zero
    int32_t languageFilter = 0;  // queries: lobbies of the player's own language only
    int32_t unused = 0;
    uint64_t steamId = 0;
    uint64_t lobbyId = 0;
    uint16_t ping = 0;  // milliseconds
};

}  // namespace kdcs
