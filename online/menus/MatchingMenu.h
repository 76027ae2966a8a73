// The online menus: the small list menus between the main menu and an
// online battle and after it. The online menu manager holds one menu at a
// time; a menu makes the object of the next one, names it, sets its exit
// code and closes, and the manager opens the next. Every network request
// goes through the one matching network of the network-play info.
#pragma once

#include <cstdint>
#include <vector>

#include "app/LobbySettings.h"
#include "app/NetInfo.h"
#include "frontend/widgets/ButtonMessage.h"
#include "frontend/widgets/EzMenu.h"

namespace kdcs {

namespace scn {
class IMessageBox;
}

// The record the manager hands to every online menu.
struct MatchingMenuContext {
    int32_t unused = 0;
    int32_t hostType = 0;   // 0 public lobby, 1 friends only
    int32_t timer = 1;      // 0 any (search), 1..4
    int32_t rounds = 1;     // 0 any, 1..5
    int32_t voiceChat = 2;  // 0 any, 1 on, 2 off
    int32_t system = 2;     // 0 any, 1..2
    int16_t opponentPing = 0;
    int32_t sameLanguage = 0;
    int32_t playerMatch = 0;  // 1 player match, 0 ranked match
    int32_t nextSequence = 21;
    int32_t lobbyIndex = 0;
    char16_t opponentName[net::KDCSNetInfo::kNameUnits] = {};
    int32_t topMenuShown = 0;
    int32_t last = 0;
};

namespace ezmenu {

// The value texts of the settings: the ASCII message of a value; -1 for a
// value outside the setting's entries (shown as "-").
enum class MatchSetting { kRounds, kTimer, kVoiceChat, kHostType, kSystem, kSameLanguage };
int32_t MatchSettingLabel(MatchSetting setting, int32_t value);
const char* MatchSettingText(MatchSetting setting, int32_t value);

// The lobby a ranked search takes, from the lobbies' pings in list order
// (negative: not measured, counted as 201 ms): the lowest below five
// lobbies, else one of the three lowest by a draw of the shared generator.
int32_t RankedLobbyPick(const std::vector<int32_t>& pings);

// Unicode messages of the failures the online menus show.
namespace msg {
constexpr int32_t kLobbyNotCreated = 223;  // the lobby could not be made
constexpr int32_t kConnectionLost = 217;   // the other player is gone
constexpr int32_t kFilteredSearchEmpty = 218;
constexpr int32_t kQuickSearchEmpty = 220;
constexpr int32_t kStartFailed = 221;
}  // namespace msg

// A bar of button prompts of the online menus, one row, at the bottom.
class MatchingButtonTask final : public scn::CSButtonMessageTask {
public:
    enum Kind {
        kNormal,           // 316 B, 317 D
        kFriend,           // 319 B, 317 D
        kRankWait,         // 317 D
        kSetting,          // left, 315 right, 316 B, 317 D
        kHostList,         // up, 314 down, 316 B, 317 D
        kResultRank,       // 316 B
        kScoreBoard,       // up, 314 down, 345 B, 322 C, 317 D
        kScoreBoardNoRank  // up, 314 down, 345 B, 317 D
    };
    static MatchingButtonTask* Create(INextTaskManager* manager, CNextScene* scene, Kind kind);
    void Setup() override;
    void OnDead() override;
    Kind GetKind() const { return kind_; }

private:
    MatchingButtonTask(INextTaskManager* manager, CNextScene* scene, Kind kind);
    Kind kind_;
    scn::ButtonPromptRow row_;
};

class MatchingMenuTask : public EzMenuTask {
public:
    MatchingMenuTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, const char* name);
    void OnDead() override;

    void SetContext(MatchingMenuContext* context) { context_ = context; }
    MatchingMenuContext* Context() const { return context_; }
    // Widgets, items and the first request; names the menu on the log.
    virtual void Init();
    // Opens on a device; with remember the remembered cursor of the level.
    void Open(int32_t device, int32_t remember) { Start(device, remember); }
    void Abort();
    bool IsActive() { return IsRunning() != 0; }
    // 0 while open; 1 leave online play, 2 open the next menu.
    int32_t ExitCode() const { return phase_ >= 3 || !running_ ? exitCode_ : 0; }
    int32_t PendingExitCode() const { return pendingExit_; }
    MatchingMenuTask* NextMenu() const { return next_; }
    MatchingMenuTask* TakeNextMenu() {
        MatchingMenuTask* n = next_;
        next_ = nullptr;
        return n;
    }
    const char* Name() const { return name_; }
    int32_t State() const { return state_; }

    // EzMenuTask's questions, answered as a menu without values.
    int32_t GetItemValue(int32_t) override { return 0; }
    const char* GetValueText(int32_t, int32_t, int32_t) override { return nullptr; }
    void SetItemValue(int32_t id, int32_t value) override;
    // A chosen action row (B) or a changed value.
    virtual void OnItem(int32_t id, int32_t value) {
        (void)id;
        (void)value;
    }

protected:
    bool IsClosing() override;
    // Names the menu on the log as its window starts to close.
    void CloseWidgets() override;
    // Hands over: next menu, pending exit code 2.
    void Forward(MatchingMenuTask* next);
    void Back(MatchingMenuTask* next, int levels = 1);
    void Leave();  // pending exit code 1, no next menu
    void SetState(int32_t s) { state_ = s, stateEntered_ = true; }
    bool Entering() {
        const bool e = stateEntered_;
        stateEntered_ = false;
        return e;
    }
    void ShowButtons();
    void CloseButtons();
    void MakeButtons(MatchingButtonTask::Kind kind);
    // The menu's help text by message.
    void SetHelp(int32_t message);
    // Back (D) on the menu's device.
    bool BackPressed() const;
    bool DecidePressed() const;
    static scn::IMessageBox* MessageBox();
    // The application box's answer: 0 none, 5 waiting, else the answer of
    // the frame it closed.
    static int32_t BoxAnswer();
    static void ShowFailure(int32_t message, int32_t kind = 1);
    static IMatchingNetwork* Net();
    static net::KDCSNetInfo& Info() { return net::GetNetInfo(); }
    static uint32_t FrameRate();
    void FillSettings(SteamLobbySettings* s, bool withIdentity) const;
    void StoreLobby(const SteamLobbySettings& entry, int32_t index);
    // The opponent's name, in the context and the network-play info.
    void TakeOpponentName(const char16_t* name);

    MatchingMenuContext* context_ = nullptr;
    MatchingMenuTask* next_ = nullptr;
    MatchingButtonTask* buttons_ = nullptr;
    int32_t pendingExit_ = 0, exitCode_ = 0;
    int32_t state_ = 0;
    bool stateEntered_ = true;
    int32_t helpShown_ = -1;
    const char* name_;
};

// The menus, by the manager and by each other.
MatchingMenuTask* CreateMatchingTopMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingModeMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingHostModeMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingCustomModeMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingQuickSearchPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingSearchPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingPlayerSelectMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingWaitPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingWaitBattleStartMenuFriend(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingConfirmPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin);
MatchingMenuTask* CreateMatchingConfirmRankMatchMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin);
MatchingMenuTask* CreateMatchingWaitBattleStartMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin);
MatchingMenuTask* CreateMatchingResultWaitMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingResultMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingRankMatchResultMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingScoreBoardMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingScoreBoardLocalDataMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingRegistLocalDataMenu(INextTaskManager* m, CNextScene* s, uint32_t p);
MatchingMenuTask* CreateMatchingScoreBoardDisp(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t type);

// The next menu of a menu table's row: arg is the row's or the screen's
// argument (a board's type, where a match was found).
using MenuMaker = MatchingMenuTask* (*)(INextTaskManager*, CNextScene*, uint32_t, int32_t arg);
// The maker of a menu without an argument.
template <MatchingMenuTask* (*F)(INextTaskManager*, CNextScene*, uint32_t)>
MatchingMenuTask* MakerOf(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t) {
    return F(m, s, p);
}

}  // namespace ezmenu
}  // namespace kdcs
