// The online menus: the match settings; finding an opponent; the
// confirmations and the battle start; the results after a battle.
#include <algorithm>
#include <cstdio>
#include <new>

#include "app/GameInputMenu.h"
#include "text/MessageData.h"
#include "app/ModeInfo.h"
#include "text/CockpitFont.h"
#include "engine/NextDebug.h"
#include "engine/NextRandom.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/UnicodeFont.h"
#include "frontend/widgets/WidgetKit.h"
#include "app/Application.h"
#include "online/menus/MatchingMenu.h"
#include "store/Store.h"

namespace kdcs::ezmenu {

namespace {

constexpr int32_t kCentreX = kRenderWidth / 2, kCentreY = kRenderHeight / 2;
constexpr int32_t kFoundSound = 141, kHostSound = 142;
using K = EzMenuItem;

// ---------------------------------------------------------------- settings

// The host's lobby settings (host) or the search filter (custom).
class SettingsMenu final : public MatchingMenuTask {
public:
    SettingsMenu(INextTaskManager* m, CNextScene* s, uint32_t p, bool host)
        : MatchingMenuTask(m, s, p, host ? "MatchingHostModeMenu" : "MatchingCustomModeMenu"), host_(host) {}
    void Init() override {
        MatchingMenuTask::Init();
        const MatchingMenuContext& c = *context_;
        rounds_ = c.rounds, timer_ = c.timer, voice_ = c.voiceChat, system_ = c.system;
        fifth_ = host_ ? c.hostType : c.sameLanguage;
        CreateWidgets(1);
        static const EzMenuItem host[] = {{214, 0, K::kAction, 0, 0, 0, 0}, {209, 2, K::kRange, 1, 1, 1, 5},
                                          {210, 1, K::kRange, 1, 1, 1, 6},  {219, 3, K::kRange, 1, 1, 1, 3},
                                          {222, 5, K::kRange, 1, 1, 0, 2},  {203, 6, K::kAction, 0, 0, 0, 0}};
        static const EzMenuItem custom[] = {{211, 0, K::kAction, 0, 0, 0, 0}, {209, 2, K::kRange, 1, 1, 0, 5},
                                            {210, 1, K::kRange, 1, 1, 0, 6},  {219, 3, K::kRange, 1, 1, 0, 3},
                                            {226, 6, K::kRange, 1, 1, 0, 2},  {203, 5, K::kAction, 0, 0, 0, 0}};
        if (host_)
            SetItems(kCentreX, kCentreY - 40, 30, host, 6, 202, 0);
        else
            SetItems(kCentreX, kCentreY - 30, 30, custom, 6, 201, 0);
        MakeButtons(MatchingButtonTask::kSetting);
    }
    void OnOpened() override {
        ShowButtons();
        SetHelp(host_ ? 253 : 245);
    }
    int32_t Run() override {
        if (state_ != 0) {
            CloseButtons();
            WriteBack();
            return 0;
        }
        const int32_t decided = UpdateItems();
        static const int32_t hostHelp[] = {253, 247, 246, 248, 249, 254, 250};
        static const int32_t customHelp[] = {245, 247, 246, 248, 249, 250, 343};
        const int32_t row = std::clamp(Cursor(), 0, 5);
        static const int32_t hostIds[] = {0, 2, 1, 3, 5, 6}, customIds[] = {0, 2, 1, 3, 6, 5};
        SetHelp(host_ ? hostHelp[hostIds[row]] : customHelp[customIds[row]]);
        if (state_ == 0 && !decided && BackPressed()) {
            PlayCancelSE();
            if (!host_) Net()->ResetMatching();
            Back(CreateMatchingModeMenu(manager_, scene_, priority_));
            SetState(1);
        }
        return 1;
    }
    int32_t GetItemValue(int32_t id) override {
        switch (id) {
            case 1: return rounds_;
            case 2: return timer_;
            case 3: return voice_;
            case 4: return system_;
            case 5: return host_ ? fifth_ : 0;
            case 6: return host_ ? 0 : fifth_;
            default: return 0;
        }
    }
    bool IsItemEnabled(int32_t id) override {
        if (context_ && context_->playerMatch) return true;
        // A ranked match agrees on the rules: only voice chat is the player's.
        return !(id == 1 || id == 2 || id == 4 || (host_ ? id == 5 : id == 6));
    }
    const char* GetValueText(int32_t id, int32_t value, int32_t) override {
        switch (id) {
            case 1: return MatchSettingText(MatchSetting::kRounds, value);
            case 2: return MatchSettingText(MatchSetting::kTimer, value);
            case 3: return MatchSettingText(MatchSetting::kVoiceChat, value);
            case 4: return MatchSettingText(MatchSetting::kSystem, value);
            case 5: return host_ ? MatchSettingText(MatchSetting::kHostType, value) : nullptr;
            case 6: return host_ ? nullptr : MatchSettingText(MatchSetting::kSameLanguage, value);
            default: return nullptr;
        }
    }
    void OnItem(int32_t id, int32_t value) override {
        switch (id) {
            case 1: rounds_ = value; return;
            case 2: timer_ = value; return;
            case 3: voice_ = value; return;
            case 4: system_ = value; return;
            default: break;
        }
        if (host_) {
            if (id == 5) {
                fifth_ = value;
            } else if (id == 0) {
                WriteBack();
                context_->playerMatch = context_->playerMatch ? 1 : 0;
                Forward(CreateMatchingWaitPlayerMenu(manager_, scene_, priority_));
                SetState(1);
            } else if (id == 6) {
                Back(CreateMatchingModeMenu(manager_, scene_, priority_));
                SetState(1);
            }
        } else {
            if (id == 6) {
                fifth_ = value;
            } else if (id == 0) {
                WriteBack();
                Forward(CreateMatchingSearchPlayerMenu(manager_, scene_, priority_));
                SetState(1);
            } else if (id == 5) {
                Back(CreateMatchingModeMenu(manager_, scene_, priority_));
                SetState(1);
            }
        }
    }

private:
    void WriteBack() {
        MatchingMenuContext& c = *context_;
        c.rounds = rounds_, c.timer = timer_, c.voiceChat = voice_, c.system = system_;
        (host_ ? c.hostType : c.sameLanguage) = fifth_;
    }
    bool host_;
    int32_t rounds_ = 1, timer_ = 1, voice_ = 1, system_ = 1, fifth_ = 0;
};

// ---------------------------------------------------------------- searches

// The quick search (no filter) and the filtered search of the custom menu.
class SearchMenu final : public MatchingMenuTask {
public:
    SearchMenu(INextTaskManager* m, CNextScene* s, uint32_t p, bool quick)
        : MatchingMenuTask(m, s, p, quick ? "MatchingQuickSearchPlayerMenu" : "MatchingSearchPlayerMenu"),
          quick_(quick) {}
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        static const EzMenuItem row[] = {{208, 0, K::kDisplay, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY, 0, row, 1, -1, 0);
        SetInputLocked(true);
    }
    int32_t Run() override {
        const int32_t answer = BoxAnswer();
        if (answer != 0) {
            if (quick_ && answer == 1) {
                Net()->ResetMatching();
                SetState(0);
            } else if (quick_ && answer == 2) {
                Net()->ResetMatching();
                Back(CreateMatchingModeMenu(manager_, scene_, priority_));
                SetState(3);
            } else if (!quick_ && answer == 3) {
                Net()->ResetMatching();
                Back(CreateMatchingCustomModeMenu(manager_, scene_, priority_));
                SetState(3);
                return 0;
            }
            if (answer == 5) return 1;
        }
        UpdateItems();
        switch (state_) {
            case 0:
                if (Net()->GetStartStatus() == 2) SetState(1);
                return 1;
            case 1: {
                if (Entering()) {
                    SteamLobbySettings query;
                    FillSettings(&query, false);
                    if (quick_) {
                        const int32_t kind = query.matchKind;
                        query = SteamLobbySettings{};
                        query.matchKind = kind;
                    }
                    Net()->SearchLobbies(&query);
                }
                const int s = Net()->GetSearchStatus();
                if (s == 2) SetState(2);
                if (s == 3) {
                    ShowFailure(quick_ ? msg::kQuickSearchEmpty : msg::kFilteredSearchEmpty, quick_ ? 0 : 1);
                    SetState(quick_ ? 5 : 6);
                }
                return 1;
            }
            case 2:
                lobbies_.clear();
                Net()->GetLobbyList(&lobbies_);
                if (lobbies_.empty()) {
                    ShowFailure(quick_ ? msg::kQuickSearchEmpty : msg::kFilteredSearchEmpty, quick_ ? 0 : 1);
                    SetState(quick_ ? 5 : 6);
                    return 1;
                }
                if (context_->playerMatch) {
                    if (quick_) {
                        IncrementRandomDrawCounter();
                        const auto n = static_cast<uint32_t>(lobbies_.size());
                        const auto index = static_cast<int32_t>(RandomUInt32() % n);
                        StoreLobby(lobbies_[static_cast<size_t>(index)], index);
                        Info().hostFlag = 0;
                        Forward(CreateMatchingConfirmPlayerMenu(manager_, scene_, priority_, 0));
                    } else {
                        Forward(CreateMatchingPlayerSelectMenu(manager_, scene_, priority_));
                    }
                    scn::PlayMenuSound(kFoundSound);
                    SetState(3);
                } else {
                    frames_ = 0;
                    SetState(4);
                }
                return 1;
            case 4: {
                if (++frames_ < FrameRate()) return 1;
                std::vector<int32_t> pings;
                for (int32_t i = 0; i < static_cast<int32_t>(lobbies_.size()); ++i) pings.push_back(Net()->GetLobbyPing(i));
                const int32_t pick = RankedLobbyPick(pings);
                StoreLobby(lobbies_[static_cast<size_t>(pick)], pick);
                Info().hostFlag = 0;
                Forward(CreateMatchingConfirmRankMatchMenu(manager_, scene_, priority_, quick_ ? 0 : 2));
                scn::PlayMenuSound(kFoundSound);
                SetState(3);
                return 1;
            }
            case 3: return 0;
            default: return 1;  // a failure waits for its answer
        }
    }

private:
    bool quick_;
    std::vector<SteamLobbySettings> lobbies_;
    uint32_t frames_ = 0;
};

// The lobby list of a filtered player-match search: up to five rows shown.
class PlayerSelectMenu final : public MatchingMenuTask {
public:
    using MatchingMenuTask::MatchingMenuTask;
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        lobbies_.clear();
        Net()->GetLobbyList(&lobbies_);
        n_ = static_cast<int32_t>(lobbies_.size());
        shown_ = std::min(n_, 5);
        items_.assign(1, EzMenuItem{230, 0, K::kDisplay, 3, 3, 0, 0});
        for (int32_t r = 0; r < shown_; ++r) items_.push_back(EzMenuItem{-1, r + 1, K::kAction, 3, 3, 0, 0});
        rows_.assign(static_cast<size_t>(n_ + 1), std::u16string());
        RefreshRows();
        if (Info().cursor.count[Info().cursor.depth] != 0) Info().cursor.cursor[Info().cursor.depth] = 0;
        SetItems(kCentreX, kCentreY - 30, 30, items_.data(), static_cast<int32_t>(items_.size()), 253, 0);
        SetInputLocked(true);
        MakeButtons(MatchingButtonTask::kHostList);
        row_ = n_ > 0 ? 1 : 0;
    }
    void OnOpened() override {
        ShowButtons();
        SetHelp(252);
    }
    int32_t Run() override {
        if (state_ != 0) {
            CloseButtons();
            return 0;
        }
        cursor_.SetCursor(row_);
        UpdateItems();
        RefreshRows();
        if (IsMenuUpRepeat(device_) && n_ > 0) {
            if (row_ <= 1) {
                if (scroll_ > 0) --scroll_, PlayCursorSE();
            } else {
                --row_, PlayCursorSE();
            }
        } else if (IsMenuDownRepeat(device_) && n_ > 0) {
            if (row_ < shown_) {
                ++row_, PlayCursorSE();
            } else if (scroll_ < n_ - 5) {
                ++scroll_, PlayCursorSE();
            }
        }
        if (DecidePressed() && n_ > 0) {
            PlayDecideSE();
            const int32_t lobby = row_ + scroll_;
            StoreLobby(lobbies_[static_cast<size_t>(lobby - 1)], lobby - 1);
            Info().hostFlag = 0;
            if (context_->playerMatch)
                Forward(CreateMatchingConfirmPlayerMenu(manager_, scene_, priority_, 2));
            else
                Forward(CreateMatchingConfirmRankMatchMenu(manager_, scene_, priority_, 2));
            SetState(2);
        } else if (BackPressed()) {
            PlayCancelSE();
            Net()->ResetMatching();
            Back(CreateMatchingCustomModeMenu(manager_, scene_, priority_), 2);
            SetState(2);
        }
        return 1;
    }
    const char* GetValueText(int32_t id, int32_t, int32_t column) override {
        if (id == 0) return column == 1 ? GetAsciiMessage(226) : column == 2 ? GetAsciiMessage(227) : nullptr;
        const int32_t lobby = id - 1 + scroll_;
        if (lobby < 0 || lobby >= n_) return nullptr;
        if (column == 1) return lobbies_[static_cast<size_t>(lobby)].language;
        if (column == 2) return pings_[static_cast<size_t>(std::min(id - 1, 4))];
        return nullptr;
    }
    bool UsesUnicodeValue(int32_t id, int32_t column, int32_t* leftAligned) override {
        if (id == 0 || column != 0) return false;
        *leftAligned = 1;
        return true;
    }
    const char16_t* GetValueTextW(int32_t id, int32_t, int32_t, float* scale) override {
        *scale = 1.0f;
        const int32_t lobby = id - 1 + scroll_;
        return lobby >= 0 && lobby < n_ ? lobbies_[static_cast<size_t>(lobby)].name : u"";
    }
    int32_t Scroll() const { return scroll_; }
    int32_t Row() const { return row_; }

private:
    void RefreshRows() {
        for (int32_t r = 0; r < shown_; ++r) {
            const int ping = Net()->GetLobbyPing(r + scroll_);
            if (ping >= 0)
                std::snprintf(pings_[r], sizeof pings_[r], "%5dms", ping);
            else
                std::snprintf(pings_[r], sizeof pings_[r], "-");
        }
    }
    std::vector<SteamLobbySettings> lobbies_;
    std::vector<EzMenuItem> items_;
    std::vector<std::u16string> rows_;
    char pings_[5][16] = {};
    int32_t n_ = 0, shown_ = 0, scroll_ = 0, row_ = 0;
};

// ---------------------------------------------------------------- host waiting room

class WaitPlayerMenu final : public MatchingMenuTask {
public:
    using MatchingMenuTask::MatchingMenuTask;
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        static const EzMenuItem row[] = {{215, 0, K::kDisplay, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY, 0, row, 1, -1, 0);
        SetInputLocked(true);
        MakeButtons(context_->playerMatch ? MatchingButtonTask::kFriend : MatchingButtonTask::kRankWait);
    }
    int32_t Run() override {
        const int32_t answer = BoxAnswer();
        if (answer == 3) {
            SetState(3);
        } else if (answer != 0) {
            return 1;
        }
        UpdateItems();
        if (context_->playerMatch && DecidePressed() && state_ < 3)
            if (plat::store::StoreBackend* store = GetApplicationStore())
                if (store->Friends()) store->Friends()->ActivateGameOverlay("LobbyInvite");
        switch (state_) {
            case 0:
                if (Net()->GetStartStatus() == 2) SetState(1);
                return 1;
            case 1: {
                if (Entering()) {
                    SteamLobbySettings s;
                    FillSettings(&s, true);
                    Net()->CreateLobby(&s);
                    Info().voiceChat = context_->voiceChat == 1 ? 1 : 0;
                    Info().hostFlag = 1;
                    scn::PlayMenuSound(kHostSound);
                }
                const int st = Net()->GetCreateStatus();
                if (st == 2) {
                    ShowButtons();
                    Net()->WaitForJoiner();
                    SetState(2);
                } else if (st == 3) {
                    ShowFailure(msg::kLobbyNotCreated);
                    Net()->ResetMatching();
                    Back(CreateMatchingHostModeMenu(manager_, scene_, priority_));
                    SetState(4);
                }
                return 1;
            }
            case 2: {
                if (BackPressed()) {
                    PlayCancelSE();
                    Back(CreateMatchingHostModeMenu(manager_, scene_, priority_));
                    Net()->ResetMatching();
                    SetState(3);
                    return 1;
                }
                const int st = Net()->GetJoinerStatus();
                if (st == 2) {
                    PlayFoundSE();
                    const SteamLobbySettings* joiner = Net()->GetJoinerInfo();
                    if (joiner) {
                        std::fill(std::begin(context_->opponentName), std::end(context_->opponentName), u'\0');
                        for (int i = 0; i < net::KDCSNetInfo::kNameUnits - 1 && joiner->name[i]; ++i)
                            context_->opponentName[i] = joiner->name[i];
                        std::copy(std::begin(context_->opponentName), std::end(context_->opponentName),
                                  Info().opponentName);
                        context_->opponentPing = static_cast<int16_t>(joiner->ping);
                    }
                    if (context_->playerMatch)
                        Forward(CreateMatchingConfirmPlayerMenu(manager_, scene_, priority_, 1));
                    else
                        Forward(CreateMatchingConfirmRankMatchMenu(manager_, scene_, priority_, 1));
                    SetState(3);
                } else if (st == 3) {
                    ShowFailure(msg::kConnectionLost);
                    Net()->ResetMatching();
                    Back(CreateMatchingHostModeMenu(manager_, scene_, priority_), 0);
                    SetState(4);
                }
                return 1;
            }
            case 3:
                if (scn::IMessageBox* box = MessageBox(); box && box->IsOpen()) box->Close();
                CloseButtons();
                return 0;
            default: return 1;  // waiting for the failure's answer
        }
    }
};

// ---------------------------------------------------------------- invitation

class InvitedMenu final : public MatchingMenuTask {
public:
    InvitedMenu(INextTaskManager* m, CNextScene* s, uint32_t p)
        : MatchingMenuTask(m, s, p, "MatchingWaitBattleStartMenuFriend") {
        Info().ResetMenuCursor();
    }
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        static const EzMenuItem row[] = {{215, 0, K::kDisplay, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY, 0, row, 1, -1, 0);
        SetInputLocked(true);
    }
    void OnOpened() override { Net()->StartMatching(); }
    int32_t Run() override {
        const int32_t answer = BoxAnswer();
        if (answer == 3) return 0;
        if (answer != 0) return 1;
        UpdateItems();
        switch (state_) {
            case 0: {
                const int s = Net()->GetStartStatus();
                if (s == 2) {
                    context_->playerMatch = 1;
                    Info().hostFlag = 0;
                    Net()->JoinInvitedLobby();
                    SetState(1);
                } else if (s == 3) {
                    Fail(msg::kStartFailed);
                }
                return 1;
            }
            case 1: {
                const int s = Net()->GetHostInfoStatus();
                if (s == 2) {
                    SteamLobbySettings host;
                    Net()->GetHostSettings(&host);
                    MatchingMenuContext& c = *context_;
                    StoreLobby(host, 0);
                    if (host.steamId) Info().steamIds[0] = host.steamId;
                    // The joiner plays the match kind the host set up, so both
                    // open the same result menus afterwards.
                    c.playerMatch = host.matchKind == 1 ? 1 : 0;
                    Info().OverrideOptions(c.rounds - 1, c.timer - 1, c.system - 1);
                    if (host.matchKind == 1)
                        Forward(CreateMatchingConfirmPlayerMenu(manager_, scene_, priority_, 0));
                    else if (host.matchKind == 0)
                        Forward(CreateMatchingConfirmRankMatchMenu(manager_, scene_, priority_, 0));
                    else
                        Back(CreateMatchingTopMenu(manager_, scene_, priority_), 0);
                    SetState(2);
                } else if (s == 3) {
                    Fail(msg::kConnectionLost);
                }
                return 1;
            }
            case 2: return 0;
            default: return 1;
        }
    }

private:
    void Fail(int32_t message) {
        ShowFailure(message);
        Net()->ResetMatching();
        Back(CreateMatchingTopMenu(manager_, scene_, priority_), 0);
        Info().ResetMenuCursor();
        SetState(3);
    }
};

// ---------------------------------------------------------------- confirmations

// The back path of a declined or failed match, by where it was found.
MatchingMenuTask* BackByOrigin(int32_t origin, INextTaskManager* m, CNextScene* s, uint32_t p) {
    switch (origin) {
        case 0: return CreateMatchingModeMenu(m, s, p);
        case 1: return CreateMatchingHostModeMenu(m, s, p);
        case 2: return CreateMatchingCustomModeMenu(m, s, p);
        default: return CreateMatchingTopMenu(m, s, p);
    }
}

// The name row: message 274, a line break and the name, within 128 units.
void FormatNameRow(char16_t (&out)[128], const char16_t* name) {
    size_t n = 0;
    auto put = [&](const char16_t* t) {
        for (; t && *t && n + 1 < 128; ++t) out[n++] = *t;
    };
    put(GetUnicodeMessage(274));
    put(u"\n");
    put(name);
    out[n] = 0;
}

// Starts the battle: the agreed rules in the options, a fresh result
// block, and the character select next.
void AgreeAndStart(MatchingMenuContext& c, MatchingMenuTask* menu) {
    net::KDCSNetInfo& info = net::GetNetInfo();
    info.matchKind = c.playerMatch ? 1 : 0;
    info.voiceChat = c.voiceChat == 1 ? 1 : 0;
    info.OverrideOptions(c.rounds - 1, c.timer - 1, c.system - 1);
    info.ClearResult();
    c.nextSequence = 7;
    (void)menu;
}

class ConfirmPlayerMenu final : public MatchingMenuTask {
public:
    ConfirmPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin)
        : MatchingMenuTask(m, s, p, "MatchingConfirmPlayerMenu"), origin_(origin) {}
    void Init() override {
        MatchingMenuTask::Init();
        rounds_ = context_->rounds, timer_ = context_->timer, voice_ = context_->voiceChat;
        FormatNameRow(name_, context_->opponentName);
        CreateWidgets(1);
        static const EzMenuItem items[] = {{-1, 0, K::kDisplay, 1, 1, 0, 0}, {-1, 1, K::kDisplay, 0, 0, 0, 0},
                                           {209, 3, K::kDisplay, 1, 1, 0, 0}, {210, 2, K::kDisplay, 1, 1, 0, 0},
                                           {219, 4, K::kDisplay, 1, 1, 0, 0}, {213, 7, K::kAction, 0, 0, 0, 0},
                                           {203, 8, K::kAction, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY, 30, items, 7, -1, 0);
        MakeButtons(MatchingButtonTask::kNormal);
    }
    void OnOpened() override { ShowButtons(); }
    int32_t Run() override {
        if (state_ != 0) {
            CloseButtons();
            return 0;
        }
        const int32_t decided = UpdateItems();
        if (state_ == 0 && !decided && BackPressed()) {
            PlayCancelSE();
            Decline();
        }
        return 1;
    }
    const char* GetValueText(int32_t id, int32_t, int32_t) override {
        switch (id) {
            case 2: return MatchSettingText(MatchSetting::kRounds, rounds_);
            case 3: return MatchSettingText(MatchSetting::kTimer, timer_);
            case 4: return MatchSettingText(MatchSetting::kVoiceChat, voice_);
            default: return nullptr;
        }
    }
    bool UsesUnicodeValue(int32_t id, int32_t, int32_t* leftAligned) override {
        if (id != 0) return false;
        *leftAligned = 1;
        return true;
    }
    const char16_t* GetValueTextW(int32_t, int32_t, int32_t, float* scale) override {
        *scale = 0.8f;
        return name_;
    }
    void OnItem(int32_t id, int32_t) override {
        if (id == 7) {
            // Accepted: the joiner asks to join; both wait for the answer.
            // The joiner asks for the chosen lobby; the host accepts its joiner.
            SteamLobbySettings s;
            FillSettings(&s, true);
            Net()->JoinLobby(Info().hostFlag ? 0 : context_->lobbyIndex, &s, nullptr);
            Forward(CreateMatchingWaitBattleStartMenu(manager_, scene_, priority_, origin_));
            SetState(1);
        } else if (id == 8) {
            Decline();
        }
    }

private:
    void Decline() {
        Net()->ResetMatching();
        Back(BackByOrigin(origin_, manager_, scene_, priority_), origin_ == 3 ? 0 : 2);
        SetState(1);
    }
    int32_t origin_, rounds_ = 1, timer_ = 1, voice_ = 1;
    char16_t name_[128] = {};
};

class WaitBattleStartMenu final : public MatchingMenuTask {
public:
    WaitBattleStartMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin)
        : MatchingMenuTask(m, s, p, "MatchingWaitBattleStartMenu"), origin_(origin) {}
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        static const EzMenuItem row[] = {{215, 0, K::kAction, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY, 0, row, 1, -1, 0);
        SetInputLocked(true);
    }
    int32_t Run() override {
        const int32_t answer = BoxAnswer();
        if (answer == 3) return 0;
        if (answer != 0) return 1;
        UpdateItems();
        if (state_ != 0) return state_ == 1 ? 0 : 1;
        const int s = Net()->GetJoinStatus();
        if (s == 2) {
            AgreeAndStart(*context_, this);
            Leave();
            SetState(1);
        } else if (s == 3 || s == 4) {
            ShowFailure(msg::kConnectionLost);
            Net()->ResetMatching();
            Back(BackByOrigin(origin_, manager_, scene_, priority_), origin_ == 3 ? 0 : 2);
            SetState(2);
        }
        return 1;
    }

private:
    int32_t origin_;
};

class ConfirmRankMenu final : public MatchingMenuTask {
public:
    ConfirmRankMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin)
        : MatchingMenuTask(m, s, p, "MatchingConfirmRankMatchMenu"), origin_(origin) {}
    void Init() override {
        MatchingMenuTask::Init();
        rounds_ = context_->rounds, timer_ = context_->timer, voice_ = context_->voiceChat;
        FormatNameRow(name_, context_->opponentName);
        CreateWidgets(1);
        static const EzMenuItem items[] = {{-1, 0, K::kDisplay, 1, 1, 0, 0}, {-1, 1, K::kDisplay, 0, 0, 0, 0},
                                           {209, 4, K::kDisplay, 1, 1, 0, 0}, {210, 3, K::kDisplay, 1, 1, 0, 0},
                                           {219, 5, K::kDisplay, 1, 1, 0, 0}, {227, 7, K::kDisplay, 1, 1, 0, 0}};
        SetItems(kCentreX, kCentreY, 30, items, 6, -1, 0);
        SetInputLocked(true);
    }
    void OnOpened() override {
        SteamLobbySettings s;
        FillSettings(&s, true);
        Net()->JoinLobby(Info().hostFlag ? 0 : context_->lobbyIndex, &s, nullptr);
    }
    int32_t Run() override {
        const int32_t answer = BoxAnswer();
        if (answer == 3) return 0;
        if (answer != 0) return 1;
        UpdateItems();
        switch (state_) {
            case 0: {
                const int s = Net()->GetJoinStatus();
                if (s == 2) {
                    frames_ = static_cast<int32_t>(11 * FrameRate());
                    SetState(1);
                } else if (s == 3 || s == 4) {
                    ShowFailure(msg::kConnectionLost);
                    Net()->ResetMatching();
                    Back(BackByOrigin(origin_, manager_, scene_, priority_), 2);
                    SetState(3);
                }
                return 1;
            }
            case 1:
                // The countdown to the battle: 11 seconds.
                if (--frames_ <= 0) {
                    AgreeAndStart(*context_, this);
                    Leave();
                    SetState(2);
                }
                return 1;
            case 2: return 0;
            default: return 1;
        }
    }
    int32_t SecondsLeft() const { return frames_ / static_cast<int32_t>(FrameRate()); }
    const char* GetValueText(int32_t id, int32_t, int32_t) override {
        switch (id) {
            case 3: return MatchSettingText(MatchSetting::kRounds, rounds_);
            case 4: return MatchSettingText(MatchSetting::kTimer, timer_);
            case 5: return MatchSettingText(MatchSetting::kVoiceChat, voice_);
            case 7:
                if (state_ == 1)
                    std::snprintf(ping_, sizeof ping_, "%d", SecondsLeft());
                else
                    std::snprintf(ping_, sizeof ping_, "%dms", context_->opponentPing);
                return ping_;
            default: return nullptr;
        }
    }
    bool UsesUnicodeValue(int32_t id, int32_t, int32_t* leftAligned) override {
        if (id != 0) return false;
        *leftAligned = 1;
        return true;
    }
    const char16_t* GetValueTextW(int32_t, int32_t, int32_t, float* scale) override {
        *scale = 0.8f;
        return name_;
    }

private:
    int32_t origin_, rounds_ = 1, timer_ = 1, voice_ = 1, frames_ = 0;
    char16_t name_[128] = {};
    char ping_[16] = {};
};

// ---------------------------------------------------------------- results

class ResultWaitMenu final : public MatchingMenuTask {
public:
    using MatchingMenuTask::MatchingMenuTask;
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(5);
        static const EzMenuItem row[] = {{215, 0, K::kDisplay, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY, 0, row, 1, -1, 0);
        SetInputLocked(true);
    }
    void OnOpened() override { Net()->OpenResultChannel(); }
    int32_t Run() override {
        const int32_t answer = BoxAnswer();
        if (answer == 3) {
            Net()->ResetMatching();
            return 0;
        }
        if (answer != 0) return 1;
        UpdateItems();
        if (state_ != 0) return 0;
        const int s = Net()->GetResultChannelStatus();
        if (s == 2) {
            Forward(CreateMatchingResultMenu(manager_, scene_, priority_));
            Info().PopMenuCursor();
            SetState(1);
        } else if (s == 3) {
            ShowFailure(msg::kFilteredSearchEmpty);
            Back(CreateMatchingTopMenu(manager_, scene_, priority_), 0);
            SetState(2);
        }
        return 1;
    }
};

// The result after a player match: the record of both, rematch or quit
// within 30 seconds.
class ResultMenu final : public MatchingMenuTask {
public:
    using MatchingMenuTask::MatchingMenuTask;
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(5);
        net::KDCSNetInfo& info = Info();
        const int32_t own = info.hostFlag ? 0 : 1;
        std::snprintf(record_[0], sizeof record_[0], "%d - %d", info.Wins(own), info.Losses(own));
        std::snprintf(record_[1], sizeof record_[1], "%d", info.Battles());
        FormatNameRow(name_, context_->opponentName);
        static const EzMenuItem items[] = {{-1, 0, K::kDisplay, 1, 1, 0, 0}, {244, 1, K::kDisplay, 1, 1, 0, 0},
                                           {245, 2, K::kDisplay, 1, 1, 0, 0}, {-1, 3, K::kDisplay, 0, 0, 0, 0},
                                           {-1, 4, K::kDisplay, 1, 1, 0, 0}, {-1, 5, K::kDisplay, 0, 0, 0, 0},
                                           {205, 6, K::kAction, 0, 0, 0, 0}, {206, 7, K::kAction, 0, 0, 0, 0}};
        SetItems(kCentreX, kCentreY, 30, items, 8, 232, 0);
        MakeButtons(MatchingButtonTask::kNormal);
    }
    void OnOpened() override {
        frames_ = static_cast<int32_t>(30 * FrameRate());
        ShowButtons();
    }
    int32_t Run() override {
        switch (state_) {
            case 0: {
                if (frames_ > 0 && --frames_ == 0) {
                    timeUp_ = 1;
                    Choose(2);
                }
                const int32_t decided = UpdateItems();
                if (state_ == 0 && !decided && BackPressed()) {
                    PlayCancelSE();
                    Choose(2);
                }
                // The peer's choice: 6 rematch, 7 quit.
                if (state_ == 0 && Net()->GetPeerResultFlag() && Net()->GetPeerResultChoice() == 7) {
                    quit_ = 1;
                    Net()->StartRankResult(Info().matchKind == 0 ? 1 : 0);
                    SetState(2);
                }
                if (state_ == 0 && ++sendCounter_ % 10 == 0) Net()->SendResultChoice(Cursor(), 0, 7);
                return 1;
            }
            case 3:  // the own choice is being sent
                if (Net()->SendResultChoice(choice_ == 1 ? 6 : 7, 1, 7)) SetState(4);
                UpdateLocked();
                return 1;
            case 4: {
                UpdateLocked();
                const bool peerDone = Net()->GetPeerResultFlag() != 0;
                if (choice_ == 2 || (peerDone && Net()->GetPeerResultChoice() == 7)) {
                    quit_ = 1;
                } else if (!(peerDone && Net()->GetPeerResultChoice() == 6)) {
                    return 1;  // the rematch waits for the other player's choice
                }
                Net()->StartRankResult(Info().matchKind == 0 ? 1 : 0);
                SetState(2);
                return 1;
            }
            case 2: {
                UpdateLocked();
                const int s = Net()->GetRankResultStatus();
                if (s != 2 && s != 3) return 1;
                if (quit_) {
                    Net()->SkipResultExchange();
                    SetState(6);
                } else {
                    Net()->EndResultExchange();
                    SetState(5);
                }
                return 1;
            }
            case 5: {  // rematch
                UpdateLocked();
                const int s = Net()->GetResultEndStatus();
                if (s == 2) {
                    context_->nextSequence = 7;
                    Leave();
                    Info().backFromBattle = 0;
                    SetState(7);
                } else if (s == 3) {
                    Quit();
                }
                return 1;
            }
            case 6: {  // no rematch
                UpdateLocked();
                if (Net()->GetResultEndStatus() == 2 || Net()->GetResultEndStatus() == 3) Quit();
                return 1;
            }
            case 7:
                UpdateLocked();
                if (Net()->IsIdle()) SetState(8);
                return 1;
            default: CloseButtons(); return 0;
        }
    }
    const char* GetValueText(int32_t id, int32_t, int32_t) override {
        if (id == 1) return record_[0];
        if (id == 2) return record_[1];
        if (id == 4 && frames_ > 0) {
            std::snprintf(count_, sizeof count_, "%d", frames_ / static_cast<int32_t>(FrameRate()));
            return count_;
        }
        return nullptr;
    }
    bool UsesUnicodeValue(int32_t id, int32_t, int32_t* leftAligned) override {
        if (id != 0) return false;
        *leftAligned = 1;
        return true;
    }
    const char16_t* GetValueTextW(int32_t, int32_t, int32_t, float* scale) override {
        *scale = 0.8f;
        return name_;
    }
    bool IsItemHidden(int32_t id) override {
        return (id == 6 && (choice_ == 2 || timeUp_)) || (id == 7 && choice_ == 1);
    }
    void OnItem(int32_t id, int32_t) override {
        if (id == 6) Choose(1);
        if (id == 7) Choose(2);
    }

private:
    void Choose(int32_t choice) {
        if (choice_) return;
        choice_ = choice;
        SetInputLocked(true);
        SetState(3);
    }
    void UpdateLocked() {
        SetInputLocked(true);
        UpdateItems();
    }
    void Quit() {
        Net()->ResetMatching();
        Back(CreateMatchingTopMenu(manager_, scene_, priority_), 0);
        Info().backFromBattle = 0;
        Info().ApplyOptions();
        SetState(7);
    }
    int32_t frames_ = 0, sendCounter_ = 0, choice_ = 0, quit_ = 0, timeUp_ = 0;
    char record_[2][32] = {};
    char count_[16] = {};
    char16_t name_[128] = {};
};

// The result after a ranked match: the exchange, the upload, both records.
class RankResultMenu final : public MatchingMenuTask {
public:
    using MatchingMenuTask::MatchingMenuTask;
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(5);
        static const EzMenuItem items[] = {{215, 0, K::kDisplay, 0, 0, 0, 0}, {243, 1, K::kDisplay, 2, 2, 0, 0},
                                           {244, 2, K::kDisplay, 2, 2, 0, 0}, {245, 3, K::kDisplay, 2, 2, 0, 0}};
        SetItems(kCentreX, kCentreY, 30, items, 4, 232, 0);
        SetInputLocked(true);
        MakeButtons(MatchingButtonTask::kResultRank);
    }
    void OnOpened() override { Net()->StartRankResult(Info().matchKind == 0 ? 1 : 0); }
    int32_t Run() override {
        if (state_ != loggedState_) {
            CApplication* app = GetApplication();
            NextDebug::Printf("kd10: frame %u: the ranked result goes to step %d\n", app ? app->GetUpdateCount() : 0u,
                              state_);
            loggedState_ = state_;
        }
        if (BoxAnswer() != 0 && state_ != 6) return 1;
        UpdateItems();
        switch (state_) {
            case 0: {
                const int s = Net()->GetRankResultStatus();
                if (s == 2 || s == 3) {
                    Net()->SkipResultExchange();
                    SetState(1);
                }
                return 1;
            }
            case 1: {
                const int s = Net()->GetResultEndStatus();
                if (s == 2) {
                    Net()->OpenResultChannel();
                    SetState(2);
                } else if (s == 3) {
                    Fail();
                }
                return 1;
            }
            case 2: {
                const int s = Net()->GetResultChannelStatus();
                if (s == 2 || s == 3) {
                    Net()->ResetMatching();
                    SetState(3);
                }
                return 1;
            }
            case 3:
                if (Net()->IsIdle()) {
                    Net()->FinishRankUpload();
                    SetState(4);
                }
                return 1;
            case 4: {
                const int s = Net()->GetRankUploadStatus();
                if (s == 2) {
                    int32_t own[3] = {}, peer[3] = {};
                    Net()->GetRankResult(own, peer);
                    for (int k = 0; k < 3; ++k) {
                        std::snprintf(values_[k][0], sizeof values_[k][0], "%6d", own[k]);
                        std::snprintf(values_[k][1], sizeof values_[k][1], "%6d", peer[k]);
                    }
                    shown_ = 1;
                    ShowButtons();
                    SetState(5);
                } else if (s == 3) {
                    Fail();
                }
                return 1;
            }
            case 5:
                if (DecidePressed()) {
                    Back(CreateMatchingTopMenu(manager_, scene_, priority_), 0);
                    Info().backFromBattle = 0;
                    Info().ApplyOptions();
                    SetState(6);
                }
                return 1;
            case 6:
                if (Net()->IsIdle()) SetState(7);
                return 1;
            default: CloseButtons(); return 0;
        }
    }
    bool IsItemHidden(int32_t id) override { return id == 0 ? shown_ != 0 : shown_ == 0; }
    const char* GetValueText(int32_t id, int32_t, int32_t column) override {
        if (id < 1 || id > 3 || column < 0 || column > 1) return nullptr;
        return values_[id - 1][column];
    }

private:
    void Fail() {
        if (BoxAnswer() == 0) ShowFailure(msg::kConnectionLost);
        Net()->ResetMatching();
        Back(CreateMatchingTopMenu(manager_, scene_, priority_), 0);
        Info().backFromBattle = 0;
        Info().ApplyOptions();
        SetState(6);
    }
    int32_t shown_ = 0, loggedState_ = -1;
    char values_[3][2][16] = {};
};

template <class T, class... A>
MatchingMenuTask* Make(A&&... a) {
    return new (std::nothrow) T(std::forward<A>(a)...);
}

}  // namespace

int32_t RankedLobbyPick(const std::vector<int32_t>& pings) {
    if (pings.empty()) return 0;
    std::vector<std::pair<int32_t, int32_t>> order;
    for (int32_t i = 0; i < static_cast<int32_t>(pings.size()); ++i)
        order.emplace_back(pings[static_cast<size_t>(i)] < 0 ? 201 : pings[static_cast<size_t>(i)], i);
    // Equal pings keep their list order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (order.size() < 5) return order.front().second;
    IncrementRandomDrawCounter();
    return order[RandomUInt32() % 3].second;
}

MatchingMenuTask* CreateMatchingHostModeMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<SettingsMenu>(m, s, p, true);
}
MatchingMenuTask* CreateMatchingCustomModeMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<SettingsMenu>(m, s, p, false);
}
MatchingMenuTask* CreateMatchingQuickSearchPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<SearchMenu>(m, s, p, true);
}
MatchingMenuTask* CreateMatchingSearchPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<SearchMenu>(m, s, p, false);
}
MatchingMenuTask* CreateMatchingPlayerSelectMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<PlayerSelectMenu>(m, s, p, "MatchingPlayerSelectMenu");
}
MatchingMenuTask* CreateMatchingWaitPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<WaitPlayerMenu>(m, s, p, "MatchingWaitPlayerMenu");
}
MatchingMenuTask* CreateMatchingWaitBattleStartMenuFriend(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<InvitedMenu>(m, s, p);
}
MatchingMenuTask* CreateMatchingConfirmPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin) {
    return Make<ConfirmPlayerMenu>(m, s, p, origin);
}
MatchingMenuTask* CreateMatchingConfirmRankMatchMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin) {
    return Make<ConfirmRankMenu>(m, s, p, origin);
}
MatchingMenuTask* CreateMatchingWaitBattleStartMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin) {
    return Make<WaitBattleStartMenu>(m, s, p, origin);
}
MatchingMenuTask* CreateMatchingResultWaitMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<ResultWaitMenu>(m, s, p, "MatchingResultWaitMenu");
}
MatchingMenuTask* CreateMatchingResultMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<ResultMenu>(m, s, p, "MatchingResultMenu");
}
MatchingMenuTask* CreateMatchingRankMatchResultMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<RankResultMenu>(m, s, p, "MatchingRankMatchResultMenu");
}

}  // namespace kdcs::ezmenu
