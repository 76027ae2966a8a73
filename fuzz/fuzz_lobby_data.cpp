// libFuzzer harness for lobby data turned into settings: ten key values and
// a name from the input, read as a search reads a found lobby. Nothing may
// crash; a listed entry has its settings in range, a terminated name of at
// most 50 units and a terminated language code.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "online/LobbyData.h"

namespace {

namespace ps = plat::store;
namespace km = kdcs::match;

class TableMatchmaking final : public ps::IMatchmaking {
public:
    ps::CallHandle RequestLobbyList() override { return 0; }
    void AddRequestLobbyListStringFilter(const char*, const char*, ps::LobbyComparison) override {}
    void AddRequestLobbyListResultCountFilter(int32_t) override {}
    ps::LobbyId GetLobbyByIndex(int32_t) override { return 1; }
    ps::CallHandle CreateLobby(ps::LobbyType, int32_t) override { return 0; }
    ps::CallHandle JoinLobby(ps::LobbyId) override { return 0; }
    void LeaveLobby(ps::LobbyId) override {}
    int32_t GetNumLobbyMembers(ps::LobbyId) override { return 0; }
    std::string GetLobbyData(ps::LobbyId, const char* key) override {
        auto it = data.find(key);
        return it == data.end() ? "" : it->second;
    }
    bool SetLobbyData(ps::LobbyId, const char* key, const char* value) override {
        data[key] = value;
        return true;
    }
    bool RequestLobbyData(ps::LobbyId) override { return false; }
    bool SetLobbyType(ps::LobbyId, ps::LobbyType) override { return false; }
    bool SetLobbyJoinable(ps::LobbyId, bool) override { return false; }
    std::map<std::string, std::string> data;
};

const char* const kKeys[] = {"name", "steam_id", "PROPERTY_SETTING_ROUND", "PROPERTY_SETTING_TIMER",
                             "PROPERTY_SETTING_VOICECHAT", "PROPERTY_SETTING_SYSTEM", "PROPERTY_SETTING_TYPE",
                             "PROPERTY_HOST_TYPE", "PROPERTY_COUNTRY_NAME", "PROPERTY_MATCH_TYPE"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Values separated by zero bytes, in key order.
    TableMatchmaking mm;
    size_t at = 0;
    for (const char* key : kKeys) {
        std::string v;
        while (at < size && data[at] != 0) v.push_back(static_cast<char>(data[at++]));
        ++at;
        mm.data[key] = v;
    }
    const auto e = km::ReadLobbyEntry(&mm, 1, size ? data[0] & 1 : 0);
    if (e) {
        if (!km::SettingsInRange(*e) || e->steamId == 0 || e->language[3] != 0) std::abort();
        int n = 0;
        while (n < kdcs::SteamLobbySettings::kNameUnits && e->name[n]) ++n;
        if (n > km::kNameChars) std::abort();
        // Back to UTF-8 and again: the text fits its key.
        if (km::Utf16ToUtf8(e->name, kdcs::SteamLobbySettings::kNameUnits).size() > 50) std::abort();
    }
    char16_t name[51];
    const std::string raw(reinterpret_cast<const char*>(data), size);
    if (km::Utf8ToUtf16(raw, name) == 0 && name[0] != 0) std::abort();
    int n = 0;
    while (n < 51 && name[n]) ++n;
    if (n > 50) std::abort();
    return 0;
}
