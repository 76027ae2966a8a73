/*
 * Turns a host's settings into the text keys of a store lobby, narrows a search by those keys, and
 * turns a found lobby's keys back into settings. Numbers travel as decimal text and names as
 * UTF-8, so WriteLobbyData and ReadLobbyEntry must agree on key names and formats. ParseDecimal
 * makes 0 of what it cannot read, and SettingsInRange then refuses 0 for rounds, timer, voice chat
 * and system. In a search query the same 0 means no preference.
 */
#include "online/LobbyData.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/Utf8.h"

namespace kdcs::match {

namespace ps = plat::store;

namespace {

void SetKey(ps::IMatchmaking* mm, ps::LobbyId lobby, const char* key, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    mm->SetLobbyData(lobby, key, text);
}

}  // namespace

// Decodes one character at a time and writes it only when all its units fit in destUnits - 1,
// keeping the last unit for the zero. A null dest or a destUnits of 0 or less gives 0 with nothing
// written.
int Utf8ToUtf16(const std::string& text, char16_t* dest, int destUnits) {
    if (!dest || destUnits <= 0) return 0;
    dest[0] = 0;
    const int room = destUnits - 1;
    int n = 0;
    bool full = false;
    size_t i = 0;
    while (i < text.size()) {
        const common::Utf8Char c = common::DecodeUtf8Char(std::string_view(text).substr(i));
        if (c.length == 0) {
            dest[0] = 0;
            return 0;
        }
        i += c.length;
        uint32_t cp = c.code;
        if (full) continue;  // the rest is still checked
        const int units = cp > 0xFFFF ? 2 : 1;
        if (n + units > room) {
            // Once one character did not fit, no later one is taken: a pair refused with one unit
            // left must not be followed by a narrower character that would fit.
            full = true;
            continue;
        }
        if (units == 2) {
            // U+1F600 leaves 0xF600 here, whose upper bits 0x3D give D83D and whose low ten bits
            // 0x200 give DE00.
            cp -= 0x10000;
            dest[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            dest[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            dest[n++] = static_cast<char16_t>(cp);
        }
    }
    dest[n] = 0;
    return 1;
}

std::string Utf16ToUtf8(const char16_t* text, int maxUnits, size_t maxBytes) {
    std::string out;
    for (int i = 0; text && i < maxUnits && text[i]; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The bound is tested before text[i + 1] is read, so a lead surrogate in the last unit
            // ends the text.
            if (i + 1 >= maxUnits || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) break;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            break;
        }
        std::string b;
        common::AppendUtf8(b, cp);
        // Whole characters only: of three-byte characters sixteen fit in 50 bytes, as a
        // seventeenth would make 51.
        if (out.size() + b.size() > maxBytes) break;
        out += b;
    }
    return out;
}

std::string Utf16ToAscii(const char16_t* text, int maxUnits) {
    std::string out;
    for (int i = 0; text && i < maxUnits && text[i]; ++i) out.push_back(static_cast<char>(text[i] & 0xFF));
    return out;
}

// dest needs maxUnits + 1 units, since the zero follows a full copy.
void CopyName(char16_t* dest, const char16_t* src, int maxUnits) {
    int i = 0;
    for (; src && i < maxUnits && src[i]; ++i) dest[i] = src[i];
    dest[i] = 0;
}

const char* LanguageCode(int32_t language) {
    static const char* const kCodes[] = {"JPN", "ENG", "GER", "FRA", "ITA", "SPA", "KOR"};
    return language >= 0 && language < 7 ? kCodes[language] : "ENG";
}

int32_t ParseDecimal(const std::string& text) {
    int32_t v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') return 0;
    // from_chars stops at the first character it cannot use, so the end is compared too: "3x"
    // gives 0, not 3. An empty text fails and gives 0 as well.
    const auto r = std::from_chars(b, e, v);
    return (r.ec == std::errc() && r.ptr == e) ? v : 0;
}

void WriteLobbyData(ps::IMatchmaking* mm, ps::LobbyId lobby, const SteamLobbySettings& own, int32_t matchKind,
                    uint64_t ownId, const char* language) {
    if (!mm) return;
    mm->SetLobbyData(lobby, "name", Utf16ToUtf8(own.name, SteamLobbySettings::kNameUnits).c_str());
    char id[24];
    std::snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(ownId));
    mm->SetLobbyData(lobby, "steam_id", id);
    SetKey(mm, lobby, "PROPERTY_SETTING_ROUND", own.rounds);
    SetKey(mm, lobby, "PROPERTY_SETTING_TIMER", own.timer);
    SetKey(mm, lobby, "PROPERTY_SETTING_VOICECHAT", own.voiceChat);
    SetKey(mm, lobby, "PROPERTY_SETTING_SYSTEM", own.system);
    SetKey(mm, lobby, "PROPERTY_SETTING_TYPE", own.matchKind);
    SetKey(mm, lobby, "PROPERTY_HOST_TYPE", own.hostType);
    mm->SetLobbyData(lobby, "PROPERTY_COUNTRY_NAME", language);
    SetKey(mm, lobby, "PROPERTY_MATCH_TYPE", matchKind);
}

// The kind filter and the two exclusions are set on each search; a timer, voice chat, rounds or
// system of 0 adds no filter. A query with timer 2 and the other three 0 adds only the timer's.
void AddSearchFilters(ps::IMatchmaking* mm, const SteamLobbySettings& query, uint64_t ownId, const char* ownLanguage) {
    if (!mm) return;
    const auto equal = [&](const char* key, int32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        mm->AddRequestLobbyListStringFilter(key, text, ps::LobbyComparison::kEqual);
    };
    equal("PROPERTY_SETTING_TYPE", query.matchKind);
    char id[24];
    std::snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(ownId));
    mm->AddRequestLobbyListStringFilter("steam_id", id, ps::LobbyComparison::kNotEqual);
    mm->AddRequestLobbyListStringFilter("PROPERTY_HOST_TYPE", "1", ps::LobbyComparison::kNotEqual);
    if (query.timer != 0) equal("PROPERTY_SETTING_TIMER", query.timer);
    if (query.voiceChat != 0) equal("PROPERTY_SETTING_VOICECHAT", query.voiceChat);
    if (query.rounds != 0) equal("PROPERTY_SETTING_ROUND", query.rounds);
    if (query.system != 0) equal("PROPERTY_SETTING_SYSTEM", query.system);
    if (query.languageFilter == 1)
        mm->AddRequestLobbyListStringFilter("PROPERTY_COUNTRY_NAME", ownLanguage, ps::LobbyComparison::kEqual);
    mm->AddRequestLobbyListResultCountFilter(10);
}

bool SettingsInRange(const SteamLobbySettings& s) {
    return s.rounds >= 1 && s.rounds <= 5 && s.timer >= 1 && s.timer <= 4 && s.voiceChat >= 1 && s.voiceChat <= 2 &&
           s.system >= 1 && s.system <= 2;
}

std::optional<SteamLobbySettings> ReadLobbyEntry(ps::IMatchmaking* mm, ps::LobbyId lobby, int32_t matchKind) {
    if (!mm) return std::nullopt;
    const std::string owner = mm->GetLobbyData(lobby, "steam_id");
    if (owner.empty()) return std::nullopt;
    SteamLobbySettings s;
    // The result is not looked at: a malformed name leaves an empty one and the lobby stays
    // listed.
    Utf8ToUtf16(mm->GetLobbyData(lobby, "name"), s.name);
    s.hostType = ParseDecimal(mm->GetLobbyData(lobby, "PROPERTY_HOST_TYPE"));
    s.rounds = ParseDecimal(mm->GetLobbyData(lobby, "PROPERTY_SETTING_ROUND"));
    s.system = ParseDecimal(mm->GetLobbyData(lobby, "PROPERTY_SETTING_SYSTEM"));
    s.timer = ParseDecimal(mm->GetLobbyData(lobby, "PROPERTY_SETTING_TIMER"));
    s.voiceChat = ParseDecimal(mm->GetLobbyData(lobby, "PROPERTY_SETTING_VOICECHAT"));
    s.matchKind = matchKind;
    const std::string country = mm->GetLobbyData(lobby, "PROPERTY_COUNTRY_NAME");
    for (size_t i = 0; i < 3 && i < country.size(); ++i) s.language[i] = country[i];
    unsigned long long id = 0;
    const auto r = std::from_chars(owner.data(), owner.data() + owner.size(), id);
    // The id must be a number to its last character, fit 64 bits and not be 0; "123a" drops the
    // lobby.
    if (r.ec != std::errc() || r.ptr != owner.data() + owner.size() || id == 0) return std::nullopt;
    s.steamId = id;
    s.lobbyId = lobby;
    if (!SettingsInRange(s)) return std::nullopt;
    return s;
}

}  // namespace kdcs::match
