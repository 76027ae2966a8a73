// Lobby data as the host writes it and a searcher reads it back: the ten
// keys, the search filters, the list entries, and the name conversions
// between the store's UTF-8 and the records' UTF-16.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/LobbySettings.h"
#include "store/Store.h"

namespace kdcs::match {

constexpr int kNameChars = 50;  // units of a converted name, without its zero

// UTF-8 to a zero-terminated UTF-16 name of at most 50 units. Characters
// above 0xFFFF become surrogate pairs when both units fit; a longer text
// ends at 50 units on a character boundary. 0 on a text that is not
// well-formed UTF-8 (common/Utf8.h: a bad lead or continuation byte, a cut
// sequence, an overlong form such as C0 80, a surrogate or a code point above
// 0x10FFFF), which leaves the name empty; 1 otherwise.
int Utf8ToUtf16(const std::string& text, char16_t* dest, int destUnits = kNameChars + 1);
// UTF-16 (up to its zero or maxUnits) to at most 50 bytes of UTF-8, cut at a
// character boundary; an unpaired surrogate ends the text. The bytes.
std::string Utf16ToUtf8(const char16_t* text, int maxUnits, size_t maxBytes = kNameChars);
// The low byte of each unit.
std::string Utf16ToAscii(const char16_t* text, int maxUnits);

// Copies at most maxUnits units of a name into dest and terminates it.
void CopyName(char16_t* dest, const char16_t* src, int maxUnits);

// "JPN", "ENG", ... for text languages 0..6; "ENG" for any other.
const char* LanguageCode(int32_t language);

// A signed base-10 integer; anything else (also a number out of range) is 0.
int32_t ParseDecimal(const std::string& text);

// The ten keys of a new lobby, in order, from the host's settings.
void WriteLobbyData(plat::store::IMatchmaking* mm, plat::store::LobbyId lobby, const SteamLobbySettings& own,
                    int32_t matchKind, uint64_t ownId, const char* language);

// The filters of a search and its result count.
void AddSearchFilters(plat::store::IMatchmaking* mm, const SteamLobbySettings& query, uint64_t ownId,
                      const char* ownLanguage);

// Whether a lobby's settings are ones the match can be played with.
bool SettingsInRange(const SteamLobbySettings& s);

// A found lobby as a list entry; nothing for a lobby without its owner's id
// or with settings out of range.
std::optional<SteamLobbySettings> ReadLobbyEntry(plat::store::IMatchmaking* mm, plat::store::LobbyId lobby,
                                                 int32_t matchKind);

}  // namespace kdcs::match
