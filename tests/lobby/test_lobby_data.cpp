// Lobby data: the name conversions, the search filters, the list entries,
// the packet reader of the four ports, achievements and board names.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "common/Utf8.h"
#include "online/LobbyData.h"
#include "online/MatchPackets.h"
#include "online/SteamAchievement.h"
#include "online/SteamRankingManager.h"
#include "store/MemoryStore.h"
#include "tests/support/Utf8Cases.h"

namespace {

namespace km = kdcs::match;
namespace ps = plat::store;
using kdcs::SteamLobbySettings;

// Reads up to the first zero unit, so the buffer must be terminated; the result compares by
// content, not by address.
std::u16string Name(const char16_t* n) { return std::u16string(n); }

TEST(LobbyNames, Utf8ToUtf16FailuresLeaveAnEmptyName) {
    struct Case {
        std::string text;
        // An empty text succeeds with an empty name, so the result is the only thing that tells it
        // from a refused one.
        int result;
        std::u16string name;
    } cases[] = {
        {"", 1, u""},
        {"bob", 1, u"bob"},
        {"\xC3\xA9t\xC3\xA9", 1, u"\u00E9t\u00E9"},
        {"\xE3\x81\x82", 1, u"\u3042"},
        {"\xF0\x9F\x98\x80", 1, u"\U0001F600"},  // a surrogate pair
        {"a\x80", 0, u""},                         // lead 0x80
        {"a\xBF", 0, u""},                         // lead 0xBF
        {"\xF8\x80\x80\x80\x80", 0, u""},          // lead above 0xF7
        {"\xE3\x81", 0, u""},                      // cut short
        {"\xC3(", 0, u""},                         // not a continuation byte
        {"\xED\xA0\x80", 0, u""},                  // a surrogate
        {"\xF4\x90\x80\x80", 0, u""},              // above 0x10FFFF
    };
    for (const Case& c : cases) {
        char16_t dest[51];
        // A non-empty start value shows whether the conversion really writes the empty name on
        // failure instead of leaving the buffer as it was.
        dest[0] = u'?';
        EXPECT_EQ(c.result, km::Utf8ToUtf16(c.text, dest)) << c.text;
        EXPECT_EQ(c.name, Name(dest)) << c.text;
    }
}

// Another player's lobby data is refused whole when it is not well-formed
// UTF-8: an overlong NUL no longer cuts a name short.
TEST(LobbyNames, MalformedNamesAreRefusedAndWellFormedOnesKept) {
    for (const kdtest::Utf8Case& c : kdtest::Utf8Cases()) {
        std::u16string want;
        // Only valid cases build an expected name, from their code points; for the others it stays
        // empty, matching the rule that a refused text leaves no partial name.
        if (c.valid)
            for (char32_t code : c.replaced) common::AppendUtf16(want, code);
        char16_t dest[51];
        dest[0] = u'?';
        EXPECT_EQ(c.valid ? 1 : 0, km::Utf8ToUtf16(c.bytes, dest)) << c.what;
        EXPECT_EQ(want, Name(dest)) << c.what;
    }
}

TEST(LobbyNames, LongTextsEndAtFiftyUnitsOnACharacterBoundary) {
    char16_t dest[51];
    // Cutting a long text is not a failure: 60 letters give result 1 and the first 50, with the
    // 51st unit left for the terminator.
    ASSERT_EQ(1, km::Utf8ToUtf16(std::string(60, 'a'), dest));
    EXPECT_EQ(std::u16string(50, u'a'), Name(dest));
    // A 4-byte character whose pair would take units 50 and 51 is left out.
    ASSERT_EQ(1, km::Utf8ToUtf16(std::string(49, 'b').append("\xF0\x9F\x98\x80" "c"), dest));
    // The "c" after the omitted character would fit in unit 50 but is not taken either: the text
    // ends at the first character that does not fit, so the name never skips one in the middle.
    EXPECT_EQ(std::u16string(49, u'b'), Name(dest));
    // 48 letters and a pair make exactly 50 units, the largest name that keeps its last character
    // whole.
    ASSERT_EQ(1, km::Utf8ToUtf16(std::string(48, 'b').append("\xF0\x9F\x98\x80"), dest));
    EXPECT_EQ(50u, Name(dest).size());
    // Back to UTF-8: at most 50 bytes, cut between characters.
    char16_t wide[52] = {};
    // 30 characters of two bytes would be 60 bytes; the cut leaves 25 of them, 50 bytes. The rest
    // of the array is zero, which ends the text.
    for (int i = 0; i < 30; ++i) wide[i] = u'\u00E9';  // two bytes each
    EXPECT_EQ(50u, km::Utf16ToUtf8(wide, 52).size());
    EXPECT_EQ(std::string("\xF0\x9F\x98\x80"), km::Utf16ToUtf8(u"\U0001F600", 52));
    EXPECT_EQ(std::string("ab"), km::Utf16ToUtf8(u"ab\xD800", 52)) << "a lone surrogate ends the text";
}

// Records the filters a search sets; lobbies answer from a table.
class RecordingMatchmaking final : public ps::IMatchmaking {
public:
    ps::CallHandle RequestLobbyList() override { return 0; }
    // Filters are kept in the order they are added, so the tests can address them by index and
    // hand them on to a store's list call.
    void AddRequestLobbyListStringFilter(const char* key, const char* value, ps::LobbyComparison cmp) override {
        filters.push_back({key, value, cmp});
    }
    void AddRequestLobbyListResultCountFilter(int32_t count) override { resultCount = count; }
    ps::LobbyId GetLobbyByIndex(int32_t) override { return 0; }
    ps::CallHandle CreateLobby(ps::LobbyType, int32_t) override { return 0; }
    ps::CallHandle JoinLobby(ps::LobbyId) override { return 0; }
    void LeaveLobby(ps::LobbyId) override {}
    int32_t GetNumLobbyMembers(ps::LobbyId) override { return 0; }
    // The lobby id is ignored, since one table stands for one lobby. A key that was never set
    // reads as an empty string.
    std::string GetLobbyData(ps::LobbyId, const char* key) override {
        auto it = data.find(key);
        return it == data.end() ? "" : it->second;
    }
    bool SetLobbyData(ps::LobbyId, const char* key, const char* value) override {
        data[key] = value;
        // The map sorts its keys and holds each once; this list keeps the sequence of writes,
        // repeats included.
        order.push_back(key);
        return true;
    }
    bool RequestLobbyData(ps::LobbyId) override { return false; }
    bool SetLobbyType(ps::LobbyId, ps::LobbyType) override { return false; }
    bool SetLobbyJoinable(ps::LobbyId, bool) override { return false; }

    std::vector<ps::ListFilter> filters;
    int32_t resultCount = 0;
    std::map<std::string, std::string> data;
    std::vector<std::string> order;
};

TEST(LobbySearch, FiltersFollowTheQuery) {
    struct Case {
        SteamLobbySettings query;
        size_t filters;
    };
    // With only the match kind set, a search adds three filters. The full query sets five more
    // fields, and each adds one, which gives 8.
    SteamLobbySettings quick;
    quick.matchKind = 1;
    SteamLobbySettings full = quick;
    full.timer = 2, full.rounds = 3, full.voiceChat = 1, full.system = 2, full.languageFilter = 1;
    for (const Case& c : {Case{quick, 3}, Case{full, 8}}) {
        RecordingMatchmaking mm;
        km::AddSearchFilters(&mm, c.query, 42, "ENG");
        // An assertion rather than an expectation, because the indexes below would run past the
        // end of a shorter list.
        ASSERT_EQ(c.filters, mm.filters.size());
        EXPECT_EQ(10, mm.resultCount);
        EXPECT_EQ("PROPERTY_SETTING_TYPE", mm.filters[0].key);
        EXPECT_EQ("1", mm.filters[0].value);
        EXPECT_EQ("steam_id", mm.filters[1].key);
        EXPECT_EQ("42", mm.filters[1].value);
        // "Not equal" on the searcher's own id keeps a player's own lobby out of the results.
        EXPECT_EQ(ps::LobbyComparison::kNotEqual, mm.filters[1].cmp);
        EXPECT_EQ("PROPERTY_HOST_TYPE", mm.filters[2].key);
        EXPECT_EQ(ps::LobbyComparison::kNotEqual, mm.filters[2].cmp);
    }
}

TEST(LobbySearch, TheTenKeysReadBackAsTheEntry) {
    RecordingMatchmaking mm;
    SteamLobbySettings own;
    own.matchKind = 0, own.hostType = 2, own.timer = 3, own.rounds = 5, own.voiceChat = 1, own.system = 2;
    // The name contains a two-byte character, so it passes through both conversions, to UTF-8 when
    // written and back to UTF-16 when read.
    km::Utf8ToUtf16("h\xC3\xB4te", own.name);
    km::WriteLobbyData(&mm, 7, own, 0, 123456789012345ull, "GER");
    const std::vector<std::string> keys = {"name", "steam_id", "PROPERTY_SETTING_ROUND", "PROPERTY_SETTING_TIMER",
                                           "PROPERTY_SETTING_VOICECHAT", "PROPERTY_SETTING_SYSTEM",
                                           "PROPERTY_SETTING_TYPE", "PROPERTY_HOST_TYPE", "PROPERTY_COUNTRY_NAME",
                                           "PROPERTY_MATCH_TYPE"};
    // Compares both the set of keys and their order, so a key added, dropped or moved in
    // WriteLobbyData has to be changed here too.
    EXPECT_EQ(keys, mm.order);
    // The id is larger than 32 bits can hold, so a narrower conversion on the way out or back
    // would show.
    EXPECT_EQ("123456789012345", mm.data["steam_id"]);
    auto e = km::ReadLobbyEntry(&mm, 7, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(own.rounds, e->rounds);
    EXPECT_EQ(own.timer, e->timer);
    EXPECT_EQ(own.voiceChat, e->voiceChat);
    EXPECT_EQ(own.system, e->system);
    EXPECT_EQ(own.hostType, e->hostType);
    EXPECT_EQ(Name(own.name), Name(e->name));
    EXPECT_STREQ("GER", e->language);
    EXPECT_EQ(123456789012345ull, e->steamId);
    EXPECT_EQ(7u, e->lobbyId);

    // Entries that are left out, and a country text of another length.
    struct Case {
        // Each case replaces one value in an otherwise good lobby, so that value alone decides. A
        // number outside its range drops the entry: rounds 5 is listed above, while 6 and 0 are
        // not. Texts are treated more mildly: a country is cut to three letters ("ENGLISH" gives
        // "ENG") and a malformed name still leaves the lobby listed.
        const char* key;
        const char* value;
        bool listed;
        const char* language;
    } cases[] = {
        {"steam_id", "", false, ""},
        {"steam_id", "12x", false, ""},
        {"PROPERTY_SETTING_ROUND", "6", false, ""},
        {"PROPERTY_SETTING_ROUND", "0", false, ""},
        {"PROPERTY_SETTING_TIMER", "5", false, ""},
        {"PROPERTY_SETTING_VOICECHAT", "3", false, ""},
        {"PROPERTY_SETTING_SYSTEM", "0", false, ""},
        {"PROPERTY_SETTING_SYSTEM", "two", false, ""},
        {"PROPERTY_COUNTRY_NAME", "EN", true, "EN"},
        {"PROPERTY_COUNTRY_NAME", "ENGLISH", true, "ENG"},
        {"name", "\xFF", true, "GER"},
    };
    for (const Case& c : cases) {
        // A copy per case, so that one case's bad value does not carry over into the next.
        RecordingMatchmaking copy = mm;
        copy.data[c.key] = c.value;
        auto got = km::ReadLobbyEntry(&copy, 7, 0);
        EXPECT_EQ(c.listed, got.has_value()) << c.key << "=" << c.value;
        if (got) {
            EXPECT_STREQ(c.language, got->language) << c.key;
            // The fourth character must be the terminator even when a longer country text was cut
            // to fit.
            EXPECT_EQ(0, got->language[3]);
        }
    }
    // 0 is the answer for text that is not accepted: a leading plus sign, or a value beyond a
    // 32-bit integer such as 99999999999. A minus sign is accepted.
    EXPECT_EQ(0, km::ParseDecimal("+3"));
    EXPECT_EQ(-3, km::ParseDecimal("-3"));
    EXPECT_EQ(0, km::ParseDecimal("99999999999"));
}

TEST(LobbySearch, OwnAndFriendsOnlyLobbiesAreNeverListed) {
    ps::MemoryNetwork net;
    ps::StoreBackend* a = net.AddUser("a");
    ps::StoreBackend* b = net.AddUser("b");
    const ps::UserId aId = net.IdOf("a");
    ps::StoreWorld& world = net.World();
    // Writes straight into the store's world with just the three keys that the basic filters look
    // at. That is enough because the query below sets nothing but the match kind.
    const auto make = [&](ps::UserId owner, int32_t hostType) {
        const ps::LobbyId l = world.CreateLobby(owner, ps::LobbyType::kPublic, 2);
        for (const auto& [k, v] : std::map<std::string, std::string>{
                 {"steam_id", std::to_string(owner)}, {"PROPERTY_SETTING_TYPE", "1"},
                 {"PROPERTY_HOST_TYPE", std::to_string(hostType)}})
            world.SetLobbyData(owner, l, k, v);
        return l;
    };
    // Three lobbies of the same kind: the searcher's own, another player's with host type 1, and
    // another player's with host type 0. Only the last may be listed.
    make(aId, 0);
    make(net.IdOf("b"), 1);
    const ps::LobbyId open = make(net.IdOf("b"), 0);
    SteamLobbySettings q;
    q.matchKind = 1;
    RecordingMatchmaking rec;
    // The recorder captures the filters of a real search, which are then given to the store's own
    // list function, so the filters and their evaluation are tested together.
    km::AddSearchFilters(&rec, q, aId, "ENG");
    EXPECT_EQ((std::vector<ps::LobbyId>{open}), world.ListLobbies(aId, rec.filters, rec.resultCount));
    (void)a;
    (void)b;
}

// A stream socket that hands out scripted bytes.
class ScriptSocket final : public kdcs::net::CNextSocket {
public:
    // Marked as connected by hand, since no peer ever connects to this socket.
    ScriptSocket() : CNextSocket(1, kdcs::net::kStream) { connected = 1; }
    uint32_t RecvFrom(void* buffer, uint32_t size, kdcs::net::PeerAddress* from) override {
        if (bytes.empty()) return 0;
        // Gives at most what is queued, so a short script acts like a stream that has delivered
        // only part of a packet.
        const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(bytes.size()));
        for (uint32_t i = 0; i < n; ++i) {
            static_cast<uint8_t*>(buffer)[i] = bytes.front();
            bytes.pop_front();
        }
        if (from) from->user = sender;
        return n;
    }
    int IsReadable() override { return bytes.empty() ? 0 : 1; }
    std::deque<uint8_t> bytes;
    uint64_t sender = 5;
};

// The header holds length and id, low byte first: 1030 is 0x0406 and becomes 06 04. The real size
// is a separate argument, so a header can announce more bytes than are there.
std::vector<uint8_t> Packet(uint16_t length, uint16_t id, size_t actual) {
    std::vector<uint8_t> p(actual, 0);
    if (actual >= 2) p[0] = static_cast<uint8_t>(length), p[1] = static_cast<uint8_t>(length >> 8);
    if (actual >= 4) p[2] = static_cast<uint8_t>(id), p[3] = static_cast<uint8_t>(id >> 8);
    return p;
}

TEST(MatchPackets, APacketCountsOnlyAtItsFixedLengthOnItsPort) {
    using Step = km::PacketReader::Step;
    struct Case {
        // An id is accepted at one length and on its own port. Id 13 passes at 64 but not at 63 or
        // 65, and not on the rank port; id 22 has its right length of 16 but is refused on the
        // match port. Lengths 3 and 2049 lie just outside the range of 4 to 2048.
        uint16_t port, length, id;
        Step expect;
    } cases[] = {
        {km::kMatchPort, 64, 13, Step::kComplete}, {km::kMatchPort, 32, 14, Step::kComplete},
        {km::kMatchPort, 4, 15, Step::kComplete},  {km::kMatchPort, 34, 7, Step::kComplete},
        {km::kMatchPort, 4, 18, Step::kComplete},  {km::kMatchPort, 44, 19, Step::kComplete},
        {km::kMatchPort, 16, 16, Step::kComplete}, {km::kRankPort, 4, 21, Step::kComplete},
        {km::kRankPort, 16, 22, Step::kComplete},  {km::kMatchPort, 63, 13, Step::kForeign},
        {km::kMatchPort, 65, 13, Step::kForeign},  {km::kMatchPort, 16, 22, Step::kForeign},
        {km::kRankPort, 64, 13, Step::kForeign},   {km::kMatchPort, 3, 13, Step::kForeign},
        {km::kMatchPort, 2049, 13, Step::kForeign}, {km::kMatchPort, 40000, 99, Step::kForeign},
    };
    for (const Case& c : cases) {
        ScriptSocket s;
        // For an announced length outside 4 to 2048 only the four header bytes are supplied, so
        // the reader must refuse the packet from the header alone.
        const auto p = Packet(c.length, c.id, c.length >= 4 && c.length <= 2048 ? c.length : 4);
        s.bytes.assign(p.begin(), p.end());
        s.bytes.push_back(0xEE);  // the next packet's first byte stays unread
        km::PacketReader r(c.port);
        EXPECT_EQ(c.expect, r.Read(&s)) << c.port << " " << c.length << " " << c.id;
        EXPECT_LE(r.Size(), 2048u);
        EXPECT_FALSE(s.bytes.empty()) << "nothing past the packet is read";
        if (c.expect == Step::kComplete) {
            // 5 is the script socket's default sender, handed over through the address argument of
            // RecvFrom.
            EXPECT_EQ(5u, r.Sender());
        }
    }
    // A packet that arrives in pieces completes over several reads.
    ScriptSocket s;
    km::PacketReader r(km::kMatchPort);
    const auto p = Packet(64, 13, 64);
    // An empty socket gives kNothing, which is distinct from kPartial. The reader keeps the first
    // 10 bytes between calls, so the remaining 54 complete the packet of 64.
    EXPECT_EQ(Step::kNothing, r.Read(&s));
    s.bytes.assign(p.begin(), p.begin() + 10);
    EXPECT_EQ(Step::kPartial, r.Read(&s));
    s.bytes.assign(p.begin() + 10, p.end());
    EXPECT_EQ(Step::kComplete, r.Read(&s));
    // Voice datagrams: 1030 bytes with at most 1024 of voice.
    auto v = Packet(1030, 17, 1030);
    EXPECT_TRUE(km::IsWellFormed(km::kLobbyVoicePort, v.data(), 1030));
    // The voice length sits in bytes 4 and 5, low byte first, so 01 04 is 0x0401. One byte over
    // the limit is refused although the datagram's size has not changed.
    v[4] = 0x01, v[5] = 0x04;  // 1025
    EXPECT_FALSE(km::IsWellFormed(km::kLobbyVoicePort, v.data(), 1030));
    EXPECT_FALSE(km::IsWellFormed(km::kLobbyVoicePort, v.data(), 1029));
    auto ping = Packet(6, 23, 6);
    EXPECT_TRUE(km::IsWellFormed(km::kPingPort, ping.data(), 6));
    // The received size is passed beside the header's length, and the two have to agree: 6
    // announced and 7 received is refused.
    EXPECT_FALSE(km::IsWellFormed(km::kPingPort, ping.data(), 7));
}

TEST(MatchPackets, NamesAreCutToTheirFieldAndTerminated) {
    uint8_t field[40];
    // A non-zero fill, so that bytes PutName leaves unwritten are not mistaken for a terminator.
    std::memset(field, 0xAB, sizeof field);
    const char16_t* longName = u"abcdefghijklmnopqrstuvwxyz";
    // 17 units take 34 of the 40 bytes. Of the 26 letters the first 17 remain, "a" to "q", with no
    // zero unit inside the field; GetName adds the terminator in its own buffer.
    km::PutName(field, longName, 17);
    char16_t back[52];
    km::GetName(field, back, 17);
    EXPECT_EQ(std::u16string(u"abcdefghijklmnopq"), Name(back));
    // A received field without a zero unit ends at its width.
    std::memset(field, 0x41, sizeof field);
    // Every unit is now 0x4141, so only the width of 16 can stop the read.
    km::GetName(field, back, 16);
    EXPECT_EQ(16u, Name(back).size());
}

// ---- Achievements ----

struct AchievementFixture : ::testing::Test {
    void SetUp() override {
        // The achievement calls carry a device number and count only when it matches this one,
        // which is why the tests pass 2.
        mode.menuDevice = 2;
        user = net.AddUser("me");
        id = net.IdOf("me");
        a = std::make_unique<kdcs::SteamAchievement>(user, &mode, &record);
        std::memset(record.achievements, 0, sizeof record.achievements);
    }
    // Walks the table by number, so the result is in ascending order and the expected lists must
    // be written that way.
    std::vector<int> Unlocked() const {
        std::vector<int> out;
        for (int n = 0; n < kdcs::SteamAchievement::kCount; ++n)
            if (record.achievements[n]) out.push_back(n);
        return out;
    }
    ps::MemoryNetwork net;
    ps::StoreBackend* user = nullptr;
    ps::UserId id = 0;
    kdcs::KDCSInfo mode;
    UnlockRecord record;
    // Declared last and so destroyed first, while the store, mode and record it was given pointers
    // to still exist.
    std::unique_ptr<kdcs::SteamAchievement> a;
};

TEST_F(AchievementFixture, ThresholdsGiveTheirAchievements) {
    struct Case {
        // Counts and wins add up as they pass their limits: 10 online gives 40 and 41, 60 gives 40
        // to 43. Times work the other way, with the limit included: 36000 earns 37, 36001 nothing,
        // and 21600 all three. Clearing difficulty 4 also gives 30, the one for difficulty 1, but
        // not 49, which difficulty 2 earns.
        std::function<void(kdcs::IAchievement&)> call;
        std::vector<int> expect;
        const char* what;
    } cases[] = {
        {[](auto& x) { x.UnlockByClearKind(1, 2); }, {30}, "arcade difficulty 1"},
        {[](auto& x) { x.UnlockByClearKind(4, 2); }, {30, 31, 32, 51}, "arcade difficulty 4"},
        {[](auto& x) { x.UnlockByClearKind(2, 2); }, {30, 49}, "arcade difficulty 2"},
        {[](auto& x) { x.UnlockByCount(9, 2); }, {40}, "online 9"},
        {[](auto& x) { x.UnlockByCount(10, 2); }, {40, 41}, "online 10"},
        {[](auto& x) { x.UnlockByCount(60, 2); }, {40, 41, 42, 43}, "online 60"},
        {[](auto& x) { x.UnlockByTime(36000, 2); }, {37}, "time 36000"},
        {[](auto& x) { x.UnlockByTime(36001, 2); }, {}, "time 36001"},
        {[](auto& x) { x.UnlockByTime(21600, 2); }, {37, 38, 39}, "time 21600"},
        {[](auto& x) { x.UnlockByPercent(74.9f, 2); }, {44, 45}, "gallery 74.9"},
        {[](auto& x) { x.UnlockByWins(9, 2); }, {}, "survival 9"},
        {[](auto& x) { x.UnlockByWins(30, 2); }, {34, 35, 36}, "survival 30"},
        {[](auto& x) { x.UnlockByEvent(0, 2); }, {19}, "story 0"},
        {[](auto& x) { x.UnlockByEvent(8, 2); }, {}, "story 8"},
        {[](auto& x) { x.UnlockByEvent(15, 2); }, {}, "story outside the table"},
        {[](auto& x) { x.UnlockByCount(60, 1); }, {}, "another device"},
        {[](auto& x) {
             x.Unlock(53, 2);
             x.Unlock(-1, 2);
         },
         {},
         "numbers outside the table"},
    };
    for (const Case& c : cases) {
        // All cases share one object, so the record is cleared before each. Number 30 is expected
        // again in the second case although the store already has it, so the local record must be
        // filled without regard to the store.
        std::memset(record.achievements, 0, sizeof record.achievements);
        c.call(*a);
        EXPECT_EQ(c.expect, Unlocked()) << c.what;
    }
}

TEST_F(AchievementFixture, StoreNamesGoToTheStoreAndTheUpdateCyclesThroughItsStates) {
    a->Unlock(16, 2);
    a->Unlock(48, 2);
    // The store has the achievement straight after Unlock, before the first Update.
    EXPECT_TRUE(net.World().HasAchievement(id, "ACHIEVEMENT_ACH_PERFECT_HERO"));
    EXPECT_EQ(nullptr, kdcs::SteamAchievement::StoreName(48)) << "48 is local only";
    EXPECT_STREQ("ACHIEVEMENT_ACH_GALLERY_100", kdcs::SteamAchievement::StoreName(47));
    EXPECT_EQ((std::vector<int>{16, 48}), Unlocked());
    // Each Update moves one step, from idle to 1, then 2, then back to 0. The fourth call stays at
    // 0 because nothing is pending; number 48, which has no store name, starts no second round.
    const int states[] = {1, 2, 0, 0};
    for (int s : states) {
        a->Update();
        EXPECT_EQ(s, a->UpdateState());
    }
    EXPECT_EQ(0, a->PendingCount());
}

TEST(Achievements, WithoutTheStoresStatisticsTheyAreRecordedLocally) {
    auto offline = ps::CreateOfflineStore();
    offline->Start();
    kdcs::KDCSInfo mode;
    mode.menuDevice = 0;
    UnlockRecord record;
    std::memset(record.achievements, 0, sizeof record.achievements);
    kdcs::SteamAchievement a(offline.get(), &mode, &record);
    // The device passed, 0, matches the mode's menuDevice, so the missing store statistics are the
    // only thing that differs from a normal unlock.
    a.Unlock(16, 0);
    EXPECT_EQ(1, record.achievements[16]);
    // The unlock counts as new here too, with the local record as its only source.
    EXPECT_TRUE(a.IsNew(16));
}

// ---- Board names ----

TEST(BoardNames, TheWeekChangesOnMondaysAndTheMonthOnTheFirst) {
    struct Case {
        // The weekly name is week, month and year, with weeks counted from the year's first Monday
        // and the days before it in week 00. Week 8 of 2026 runs over the end of February, so it
        // has two names: "08_02_2026" on the 28th and "08_03_2026" on 1 March. 2024 began on a
        // Monday, so its last days reach week 53.
        plat::LocalDateTime t;
        const char* monthly;
        const char* weekly;
    } cases[] = {
        {{2026, 1, 1, 12, 0, 0}, "01_2026", "00_01_2026"},  // a Thursday, before the first Monday
        {{2026, 1, 4, 23, 59, 59}, "01_2026", "00_01_2026"},  // Sunday
        {{2026, 1, 5, 0, 0, 0}, "01_2026", "01_01_2026"},     // Monday
        {{2026, 2, 28, 0, 0, 0}, "02_2026", "08_02_2026"},
        {{2026, 3, 1, 0, 0, 0}, "03_2026", "08_03_2026"},     // a Sunday, the 1st
        {{2026, 3, 2, 0, 0, 0}, "03_2026", "09_03_2026"},
        {{2024, 12, 31, 0, 0, 0}, "12_2024", "53_12_2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.monthly, km::MonthlyBoardName(c.t)) << c.weekly;
        EXPECT_EQ(c.weekly, km::WeeklyBoardName(c.t)) << c.monthly;
    }
}

}  // namespace
