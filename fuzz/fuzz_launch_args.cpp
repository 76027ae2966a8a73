// The two start-up texts from outside, on any bytes: the KD10_BATTLE value
// and the "+connect_lobby" command line. A battle is taken only as four
// integers in range and prints back to a text that gives the same battle; a
// lobby argument joins only after the keyword standing alone, and the
// lobby number it gives is the digits that follow it, or 0.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/AppInit.h"
#include "battle/BattleStart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    BattleStartRequest r;
    if (ParseBattleStart(text, &r)) {
        if (r.mode < 1 || r.mode > 11 || r.stage < 0 || r.stage > 11) std::abort();
        for (int32_t c : r.character)
            if (c < 0 || c > 14) std::abort();
        char printed[64];
        std::snprintf(printed, sizeof printed, "%d %d %d %d", r.mode, r.character[0], r.character[1], r.stage);
        BattleStartRequest again;
        if (!ParseBattleStart(printed, &again) || again.mode != r.mode || again.stage != r.stage ||
            again.character[0] != r.character[0] || again.character[1] != r.character[1])
            std::abort();
    }

    const LobbyArgument a = ParseConnectLobby(text);
    constexpr std::string_view kKey = "+connect_lobby";
    const bool keyword = text.substr(0, kKey.size()) == kKey;
    const std::string_view rest = keyword ? text.substr(kKey.size()) : std::string_view();
    const bool alone = keyword && (rest.empty() || rest[0] == ' ' || rest[0] == '\t');
    if (a.join != alone) std::abort();
    if (!a.join && a.lobby != 0) std::abort();
    if (a.lobby != 0) {
        const size_t at = rest.find_first_not_of(" \t");
        uint64_t value = 0;
        const auto [p, ec] = std::from_chars(rest.data() + at, rest.data() + rest.size(), value);
        if (ec != std::errc() || value != a.lobby) std::abort();
        (void)p;
    }
    return 0;
}
