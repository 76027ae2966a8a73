// The online step screens: a row of text or an opponent's card while a
// chain of network steps runs, and the confirmation of a found player. One
// class reads a table per screen: each step's request, the status that
// ends it, what its end and its failure lead to, and what the answers of
// the message box do. The searches, the host's waiting room, the friend's
// wait, the confirmations, the battle-start wait, the result wait, the
// ranked result and the registration of the local data are such tables.
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "app/Application.h"
#include "input/GameInputMenu.h"
#include "text/MessageData.h"
#include "engine/NextDebug.h"
#include "engine/NextRandom.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/WidgetKit.h"
#include "online/menus/MatchingMenu.h"
#include "store/Store.h"

namespace kdcs::ezmenu {

namespace {

constexpr int32_t kStepCentreX = kRenderWidth / 2, kStepCentreY = kRenderHeight / 2;
constexpr int32_t kFoundSound = 141, kHostSound = 142;

class StepMenu;
void FormatOpponentRow(char16_t (&out)[128], const char16_t* name);
using StepHook = void (*)(StepMenu&);
using StepStatus = int (*)(StepMenu&);

// Pseudo steps: the screen closes; it waits for the answer of its failure.
constexpr int8_t kStay = -1, kClose = -2, kHold = -3;

enum class Go : uint8_t { kNone, kForward, kBack, kLeave };

// What an end of a step or an answer does, in this order: shows a message,
// resets the matching, hands over, runs the hook, takes the next step.
struct Outcome {
    int8_t next = kStay;
    int32_t message = 0;  // a message box with this message; 0 none
    bool reset = false;
    Go go = Go::kNone;
    MenuMaker to = nullptr;
    int8_t levels = 1;  // cursor levels a back returns
    StepHook then = nullptr;
    int32_t messageKind = 1;
};

struct StepRow {
    StepStatus status = nullptr;  // 2 ends the step, 3 (or 4) fails it; null: no status ends it
    Outcome done = {};
    Outcome failed = {};
    StepHook enter = nullptr;       // the request made as the step begins
    const Outcome* back = nullptr;  // what back (D) does in the step
    bool underBox = false;          // runs on while a message box is up
    StepHook before = nullptr;      // on each frame before the rows take input
};

struct Answer {
    int32_t answer;
    Outcome outcome;
};

struct ItemRow {
    int32_t id;
    Outcome outcome;
};

struct StepTable {
    const char* name;
    int32_t window;  // the window kind
    const EzMenuItem* items;
    int32_t count, gap;
    int32_t title = -1;
    const StepRow* steps;
    int32_t stepCount;
    int32_t buttons = -1, rankedButtons = -1;  // the prompt bars; -1 none
    bool buttonsOnOpen = false;
    bool choosing = false;    // the rows take input; else the window only shows
    StepHook init = nullptr;  // the screen's own texts, before its rows are laid out
    StepHook opened = nullptr;
    const Answer* answers = nullptr;
    int32_t answerCount = 0;
    const ItemRow* rows = nullptr;
    int32_t rowCount = 0;
    bool opponentCard = false;     // row 0 is the opponent's name; the agreed rules are copied
    bool closesUnderBox = false;   // closes with its failure still up
    StepHook everyStep = nullptr;  // on every frame of a step
    StepHook closing = nullptr;    // as it closes
    const char* (*value)(StepMenu&, int32_t id, int32_t column) = nullptr;
    bool (*hidden)(StepMenu&, int32_t id) = nullptr;
    const char* stepLog = nullptr;  // logs every new step under this title
};

class StepMenu final : public MatchingMenuTask {
public:
    StepMenu(INextTaskManager* m, CNextScene* s, uint32_t p, const StepTable& table, int32_t arg)
        : MatchingMenuTask(m, s, p, table.name), table_(table), arg_(arg) {}

    void Init() override {
        MatchingMenuTask::Init();
        if (table_.opponentCard) {
            rounds = context_->rounds, timer = context_->timer, voice = context_->voiceChat;
            FormatOpponentRow(name, context_->opponentName);
        }
        if (table_.init) table_.init(*this);
        CreateWidgets(table_.window);
        SetItems(kStepCentreX, kStepCentreY, table_.gap, table_.items, table_.count, table_.title, 0);
        if (!table_.choosing) SetInputLocked(true);
        const int32_t bar = context_->playerMatch || table_.rankedButtons < 0 ? table_.buttons : table_.rankedButtons;
        if (bar >= 0) MakeButtons(static_cast<MatchingButtonTask::Kind>(bar));
    }
    void OnOpened() override {
        if (table_.buttonsOnOpen) ShowButtons();
        if (table_.opened) table_.opened(*this);
    }
    int32_t Run() override {
        if (table_.stepLog && state_ != logged_) {
            CApplication* app = GetApplication();
            NextDebug::Printf("kd10: frame %u: %s goes to step %d\n", app ? app->GetUpdateCount() : 0u, table_.stepLog,
                              state_ < 0 ? table_.stepCount : state_);
            logged_ = state_;
        }
        if (const int32_t answer = BoxAnswer(); answer != 0) {
            const Answer* row = nullptr;
            for (int32_t a = 0; a < table_.answerCount; ++a)
                if (table_.answers[a].answer == answer) row = &table_.answers[a];
            if (row) {
                Apply(row->outcome);
                if (state_ == kClose) return Close();
            } else if (state_ == kClose ? !table_.closesUnderBox : state_ < 0 || !table_.steps[state_].underBox) {
                return 1;
            }
        }
        const int32_t at = state_;
        if (at >= 0 && table_.steps[at].before) table_.steps[at].before(*this);
        const int32_t decided = UpdateItems();
        if (at == kClose) return Close();
        if (at == kHold || state_ != at) return 1;  // waiting for the box; or a row was chosen
        if (table_.everyStep) table_.everyStep(*this);
        const StepRow& step = table_.steps[state_];
        if (Entering() && step.enter) step.enter(*this);
        if (step.back && !decided && BackPressed()) {
            PlayCancelSE();
            Apply(*step.back);
            return 1;
        }
        const int s = step.status ? step.status(*this) : 0;
        if (s == 2) Apply(step.done);
        if (s == 3 || s == 4) Apply(step.failed);
        return 1;
    }
    void OnItem(int32_t id, int32_t) override {
        for (int32_t r = 0; r < table_.rowCount; ++r)
            if (table_.rows[r].id == id) return Apply(table_.rows[r].outcome);
    }
    const char* GetValueText(int32_t id, int32_t, int32_t column) override {
        return table_.value ? table_.value(*this, id, column) : nullptr;
    }
    bool UsesUnicodeValue(int32_t id, int32_t, int32_t* leftAligned) override {
        if (!table_.opponentCard || id != 0) return false;
        *leftAligned = 1;
        return true;
    }
    const char16_t* GetValueTextW(int32_t, int32_t, int32_t, float* scale) override {
        *scale = 0.8f;
        return name;
    }
    bool IsItemHidden(int32_t id) override { return table_.hidden && table_.hidden(*this, id); }

    // For the tables' hooks.
    using EzMenuTask::PlayFoundSE;
    using EzMenuTask::SetInputLocked;
    using MatchingMenuTask::Back;
    using MatchingMenuTask::FillSettings;
    using MatchingMenuTask::Forward;
    using MatchingMenuTask::FrameRate;
    using MatchingMenuTask::Info;
    using MatchingMenuTask::Leave;
    using MatchingMenuTask::MessageBox;
    using MatchingMenuTask::Net;
    using MatchingMenuTask::ShowButtons;
    using MatchingMenuTask::ShowFailure;
    using MatchingMenuTask::StoreLobby;
    using MatchingMenuTask::TakeOpponentName;
    MatchingMenuContext& Ctx() { return *context_; }
    int32_t Arg() const { return arg_; }
    bool Decided() const { return DecidePressed(); }
    void SetStep(int8_t step) { SetState(step); }
    // A menu of this screen's scene.
    MatchingMenuTask* New(MenuMaker make, int32_t arg) { return make(manager_, scene_, priority_, arg); }
    // The confirmation of a found opponent by the match kind.
    MatchingMenuTask* NewConfirmation(int32_t origin) {
        return New(context_->playerMatch ? CreateMatchingConfirmPlayerMenu : CreateMatchingConfirmRankMatchMenu,
                   origin);
    }

    // The screen's own values.
    int32_t rounds = 1, timer = 1, voice = 1, frames = 0, shown = 0;
    int32_t choice = 0, quit = 0, timeUp = 0, sends = 0;
    char16_t name[128] = {};
    char text[4][2][32] = {};
    std::vector<SteamLobbySettings> lobbies;

private:
    int32_t Close() {
        if (table_.closing) table_.closing(*this);
        CloseButtons();
        return 0;
    }
    void Apply(const Outcome& o) {
        if (o.message) ShowFailure(o.message, o.messageKind);
        if (o.reset) Net()->ResetMatching();
        switch (o.go) {
            case Go::kForward: Forward(o.to(manager_, scene_, priority_, arg_)); break;
            case Go::kBack: Back(o.to(manager_, scene_, priority_, arg_), o.levels); break;
            case Go::kLeave: Leave(); break;
            case Go::kNone: break;
        }
        if (o.then) o.then(*this);
        if (o.next != kStay) SetState(o.next);
    }

    const StepTable& table_;
    int32_t arg_;
    int32_t logged_ = -100;
};

// ---- makers and statuses

// The opponent's row: message 274, a line break and the name.
void FormatOpponentRow(char16_t (&out)[128], const char16_t* name) {
    size_t n = 0;
    auto put = [&](const char16_t* t) {
        for (; t && *t && n + 1 < 128; ++t) out[n++] = *t;
    };
    put(GetUnicodeMessage(274));
    put(u"\n");
    put(name);
    out[n] = 0;
}

// The way back from a declined or failed match, by where it was found:
// 0 the quick search (mode menu), 1 the host's lobby, 2 the filtered search.
MatchingMenuTask* ByOrigin(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin) {
    switch (origin) {
        case 0: return CreateMatchingModeMenu(m, s, p);
        case 1: return CreateMatchingHostModeMenu(m, s, p);
        case 2: return CreateMatchingCustomModeMenu(m, s, p);
        default: return CreateMatchingTopMenu(m, s, p);
    }
}

int Start(StepMenu& m) { return m.Net()->GetStartStatus(); }
// Started; a failed start is tried again.
int Started(StepMenu& m) { return m.Net()->GetStartStatus() == 2 ? 2 : 0; }
int Create(StepMenu& m) { return m.Net()->GetCreateStatus(); }
int Search(StepMenu& m) { return m.Net()->GetSearchStatus(); }
int Joiner(StepMenu& m) { return m.Net()->GetJoinerStatus(); }
int Join(StepMenu& m) { return m.Net()->GetJoinStatus(); }
int HostInfo(StepMenu& m) { return m.Net()->GetHostInfoStatus(); }
int ResultChannel(StepMenu& m) { return m.Net()->GetResultChannelStatus(); }
int RankResult(StepMenu& m) { return m.Net()->GetRankResultStatus(); }
int ResultEnd(StepMenu& m) { return m.Net()->GetResultEndStatus(); }
int RankUpload(StepMenu& m) { return m.Net()->GetRankUploadStatus(); }
int Register(StepMenu& m) { return m.Net()->GetRegisterStatus(); }
int Idle(StepMenu& m) { return m.Net()->IsIdle() ? 2 : 0; }
int Decide(StepMenu& m) { return m.Decided() ? 2 : 0; }
// The ranked confirmation's count to the battle.
int CountedDown(StepMenu& m) { return --m.frames <= 0 ? 2 : 0; }
// A second of the ranked search before it picks a lobby.
int SecondPassed(StepMenu& m) { return ++m.frames >= static_cast<int32_t>(m.FrameRate()) ? 2 : 0; }

// Asks to join: the joiner the chosen lobby, the host its joiner.
void AskToJoin(StepMenu& m) {
    SteamLobbySettings s;
    m.FillSettings(&s, true);
    m.Net()->JoinLobby(m.Info().hostFlag ? 0 : m.Ctx().lobbyIndex, &s, nullptr);
}

// Starts the battle: the agreed rules in the options, a fresh result
// block, and the character select next.
void AgreeAndStart(StepMenu& m) {
    MatchingMenuContext& c = m.Ctx();
    net::KDCSNetInfo& info = m.Info();
    info.matchKind = c.playerMatch ? 1 : 0;
    info.voiceChat = c.voiceChat == 1 ? 1 : 0;
    info.OverrideOptions(c.rounds - 1, c.timer - 1, c.system - 1);
    info.ClearResult();
    c.nextSequence = 7;
}

void BackToTheMenus(StepMenu& m) {
    m.Info().backFromBattle = 0;
    m.Info().ApplyOptions();
}

using K = EzMenuItem;
constexpr EzMenuItem kSearching[] = {{208, 0, K::kDisplay, 0, 0, 0, 0}};
constexpr EzMenuItem kWaiting[] = {{215, 0, K::kDisplay, 0, 0, 0, 0}};
constexpr EzMenuItem kWaitingRow[] = {{215, 0, K::kAction, 0, 0, 0, 0}};
constexpr EzMenuItem kRegistering[] = {{239, 0, K::kAction, 0, 0, 0, 0}};

// ---- the searches: the quick search takes any lobby of the match kind, the
// filtered one the custom menu's settings. A player match takes a random
// lobby (quick) or lets the player choose (filtered); a ranked match waits a
// second for the pings and takes a close lobby.

void SearchAny(StepMenu& m) {
    SteamLobbySettings query;
    m.FillSettings(&query, false);
    const int32_t kind = query.matchKind;
    query = SteamLobbySettings{};
    query.matchKind = kind;
    m.Net()->SearchLobbies(&query);
}
void SearchFiltered(StepMenu& m) {
    SteamLobbySettings query;
    m.FillSettings(&query, false);
    m.Net()->SearchLobbies(&query);
}
int Listed(StepMenu& m) {
    m.lobbies.clear();
    m.Net()->GetLobbyList(&m.lobbies);
    return m.lobbies.empty() ? 3 : 2;
}
// The quick search's origin is 0, the filtered one's 2.
void Found(StepMenu& m) {
    if (!m.Ctx().playerMatch) {
        m.frames = 0;
        m.SetStep(3);
        return;
    }
    if (m.Arg() == 0) {
        IncrementRandomDrawCounter();
        const auto n = static_cast<uint32_t>(m.lobbies.size());
        const auto index = static_cast<int32_t>(RandomUInt32() % n);
        m.StoreLobby(m.lobbies[static_cast<size_t>(index)], index);
        m.Info().hostFlag = 0;
        m.Forward(m.New(CreateMatchingConfirmPlayerMenu, 0));
    } else {
        m.Forward(m.New(MakerOf<CreateMatchingPlayerSelectMenu>, 0));
    }
    scn::PlayMenuSound(kFoundSound);
    m.SetStep(kClose);
}
void PickRanked(StepMenu& m) {
    std::vector<int32_t> pings;
    for (int32_t i = 0; i < static_cast<int32_t>(m.lobbies.size()); ++i) pings.push_back(m.Net()->GetLobbyPing(i));
    const int32_t pick = RankedLobbyPick(pings);
    m.StoreLobby(m.lobbies[static_cast<size_t>(pick)], pick);
    m.Info().hostFlag = 0;
    m.Forward(m.New(CreateMatchingConfirmRankMatchMenu, m.Arg()));
    scn::PlayMenuSound(kFoundSound);
}

constexpr Outcome kQuickEmpty{.next = kHold, .message = msg::kQuickSearchEmpty, .messageKind = 0};
constexpr Outcome kFilteredEmpty{.next = kHold, .message = msg::kFilteredSearchEmpty};
constexpr StepRow kQuickSteps[] = {
    {.status = Started, .done = {.next = 1}},
    {.status = Search, .done = {.next = 2}, .failed = kQuickEmpty, .enter = SearchAny},
    {.status = Listed, .done = {.then = Found}, .failed = kQuickEmpty},
    {.status = SecondPassed, .done = {.next = kClose, .then = PickRanked}},
};
constexpr StepRow kFilteredSteps[] = {
    {.status = Started, .done = {.next = 1}},
    {.status = Search, .done = {.next = 2}, .failed = kFilteredEmpty, .enter = SearchFiltered},
    {.status = Listed, .done = {.then = Found}, .failed = kFilteredEmpty},
    {.status = SecondPassed, .done = {.next = kClose, .then = PickRanked}},
};
// Nobody found: search again (yes) or back to the mode menu; the filtered
// search's answer returns to its settings.
constexpr Answer kQuickAnswers[] = {
    {1, {.next = 0, .reset = true}},
    {2, {.next = kClose, .reset = true, .go = Go::kBack, .to = MakerOf<CreateMatchingModeMenu>}},
};
constexpr Answer kFilteredAnswers[] = {
    {3, {.next = kClose, .reset = true, .go = Go::kBack, .to = MakerOf<CreateMatchingCustomModeMenu>}},
};
constexpr StepTable kQuickSearch{.name = "MatchingQuickSearchPlayerMenu", .window = 1, .items = kSearching,
                                 .count = 1, .gap = 0, .steps = kQuickSteps, .stepCount = 4,
                                 .answers = kQuickAnswers, .answerCount = 2};
constexpr StepTable kFilteredSearch{.name = "MatchingSearchPlayerMenu", .window = 1, .items = kSearching,
                                    .count = 1, .gap = 0, .steps = kFilteredSteps, .stepCount = 4,
                                    .answers = kFilteredAnswers, .answerCount = 1};

// ---- the host's waiting room: the lobby is made once the network has
// started; then it waits for a joiner. B invites a friend in a player match.

void MakeLobby(StepMenu& m) {
    SteamLobbySettings s;
    m.FillSettings(&s, true);
    m.Net()->CreateLobby(&s);
    m.Info().voiceChat = m.Ctx().voiceChat == 1 ? 1 : 0;
    m.Info().hostFlag = 1;
    scn::PlayMenuSound(kHostSound);
}
void AwaitJoiner(StepMenu& m) {
    m.ShowButtons();
    m.Net()->WaitForJoiner();
}
void JoinerCame(StepMenu& m) {
    m.PlayFoundSE();
    if (const SteamLobbySettings* joiner = m.Net()->GetJoinerInfo()) {
        m.TakeOpponentName(joiner->name);
        m.Ctx().opponentPing = static_cast<int16_t>(joiner->ping);
    }
    m.Forward(m.NewConfirmation(1));
}
void InviteOnDecide(StepMenu& m) {
    if (!m.Ctx().playerMatch || !m.Decided()) return;
    if (plat::store::StoreBackend* store = GetApplicationStore())
        if (store->Friends()) store->Friends()->ActivateGameOverlay("LobbyInvite");
}
void CloseOpenBox(StepMenu& m) {
    if (scn::IMessageBox* box = m.MessageBox(); box && box->IsOpen()) box->Close();
}

constexpr Outcome kLeaveRoom{
    .next = kClose, .reset = true, .go = Go::kBack, .to = MakerOf<CreateMatchingHostModeMenu>};
constexpr StepRow kHostSteps[] = {
    {.status = Started, .done = {.next = 1}},
    {.status = Create,
     .done = {.next = 2, .then = AwaitJoiner},
     .failed = {.next = kHold, .message = msg::kLobbyNotCreated, .reset = true, .go = Go::kBack,
                .to = MakerOf<CreateMatchingHostModeMenu>},
     .enter = MakeLobby},
    {.status = Joiner,
     .done = {.next = kClose, .then = JoinerCame},
     .failed = {.next = kHold, .message = msg::kConnectionLost, .reset = true, .go = Go::kBack,
                .to = MakerOf<CreateMatchingHostModeMenu>, .levels = 0},
     .back = &kLeaveRoom},
};
constexpr Answer kCloseOnAnswer[] = {{3, {.next = kClose}}};
constexpr StepTable kHostRoom{.name = "MatchingWaitPlayerMenu", .window = 1, .items = kWaiting, .count = 1,
                              .gap = 0, .steps = kHostSteps, .stepCount = 3,
                              .buttons = MatchingButtonTask::kFriend, .rankedButtons = MatchingButtonTask::kRankWait,
                              .answers = kCloseOnAnswer, .answerCount = 1, .everyStep = InviteOnDecide,
                              .closing = CloseOpenBox};

// ---- the friend's wait after an invitation: the network starts, joins the
// invited lobby and reads the host's settings.

void JoinInvited(StepMenu& m) {
    m.Ctx().playerMatch = 1;
    m.Info().hostFlag = 0;
    m.Net()->JoinInvitedLobby();
}
void TakeHostRules(StepMenu& m) {
    SteamLobbySettings host;
    m.Net()->GetHostSettings(&host);
    MatchingMenuContext& c = m.Ctx();
    m.StoreLobby(host, 0);
    if (host.steamId) m.Info().steamIds[0] = host.steamId;
    // The joiner plays the match kind the host set up, so both open the
    // same result menus afterwards.
    c.playerMatch = host.matchKind == 1 ? 1 : 0;
    m.Info().OverrideOptions(c.rounds - 1, c.timer - 1, c.system - 1);
    if (host.matchKind == 1 || host.matchKind == 0)
        m.Forward(m.NewConfirmation(0));
    else
        m.Back(m.New(MakerOf<CreateMatchingTopMenu>, 0), 0);
}
void ForgetCursor(StepMenu& m) { m.Info().ResetMenuCursor(); }
void StartNetwork(StepMenu& m) { m.Net()->StartMatching(); }

constexpr StepRow kFriendSteps[] = {
    {.status = Start,
     .done = {.next = 1, .then = JoinInvited},
     .failed = {.next = kHold, .message = msg::kStartFailed, .reset = true, .go = Go::kBack,
                .to = MakerOf<CreateMatchingTopMenu>, .levels = 0, .then = ForgetCursor}},
    {.status = HostInfo,
     .done = {.next = kClose, .then = TakeHostRules},
     .failed = {.next = kHold, .message = msg::kConnectionLost, .reset = true, .go = Go::kBack,
                .to = MakerOf<CreateMatchingTopMenu>, .levels = 0, .then = ForgetCursor}},
};
constexpr StepTable kFriendWait{.name = "MatchingWaitBattleStartMenuFriend", .window = 1, .items = kWaiting,
                                .count = 1, .gap = 0, .steps = kFriendSteps, .stepCount = 2,
                                .opened = StartNetwork, .answers = kCloseOnAnswer, .answerCount = 1};

// ---- the confirmations: the opponent's name and the agreed rules. A player
// match asks to accept; the battle-start wait then waits for the join. A
// ranked match joins at once and counts eleven seconds down to the battle.

constexpr Outcome kJoinLost{.next = kHold, .message = msg::kConnectionLost, .reset = true, .go = Go::kBack,
                            .to = ByOrigin, .levels = 2};
constexpr Outcome kDecline{.next = kClose, .reset = true, .go = Go::kBack, .to = ByOrigin, .levels = 2};

constexpr EzMenuItem kPlayerCard[] = {{-1, 0, K::kDisplay, 1, 1, 0, 0}, {-1, 1, K::kDisplay, 0, 0, 0, 0},
                                      {209, 3, K::kDisplay, 1, 1, 0, 0}, {210, 2, K::kDisplay, 1, 1, 0, 0},
                                      {219, 4, K::kDisplay, 1, 1, 0, 0}, {213, 7, K::kAction, 0, 0, 0, 0},
                                      {203, 8, K::kAction, 0, 0, 0, 0}};
const char* PlayerCardValue(StepMenu& m, int32_t id, int32_t) {
    switch (id) {
        case 2: return MatchSettingText(MatchSetting::kRounds, m.rounds);
        case 3: return MatchSettingText(MatchSetting::kTimer, m.timer);
        case 4: return MatchSettingText(MatchSetting::kVoiceChat, m.voice);
        default: return nullptr;
    }
}
constexpr StepRow kChooseSteps[] = {{.status = nullptr, .back = &kDecline}};
constexpr ItemRow kPlayerChoices[] = {
    {7, {.next = kClose, .go = Go::kForward, .to = CreateMatchingWaitBattleStartMenu, .then = AskToJoin}},
    {8, kDecline},
};
constexpr StepTable kConfirmPlayer{.name = "MatchingConfirmPlayerMenu", .window = 1, .items = kPlayerCard,
                                   .count = 7, .gap = 30, .steps = kChooseSteps, .stepCount = 1,
                                   .buttons = MatchingButtonTask::kNormal, .buttonsOnOpen = true, .choosing = true,
                                   .rows = kPlayerChoices, .rowCount = 2, .opponentCard = true,
                                   .value = PlayerCardValue};

constexpr StepRow kBattleStartSteps[] = {
    {.status = Join, .done = {.next = kClose, .go = Go::kLeave, .then = AgreeAndStart}, .failed = kJoinLost},
};
constexpr StepTable kBattleStartWait{.name = "MatchingWaitBattleStartMenu", .window = 1, .items = kWaitingRow,
                                     .count = 1, .gap = 0, .steps = kBattleStartSteps, .stepCount = 1,
                                     .answers = kCloseOnAnswer, .answerCount = 1};

constexpr EzMenuItem kRankCard[] = {{-1, 0, K::kDisplay, 1, 1, 0, 0}, {-1, 1, K::kDisplay, 0, 0, 0, 0},
                                    {209, 4, K::kDisplay, 1, 1, 0, 0}, {210, 3, K::kDisplay, 1, 1, 0, 0},
                                    {219, 5, K::kDisplay, 1, 1, 0, 0}, {227, 7, K::kDisplay, 1, 1, 0, 0}};
// Row 7: the opponent's ping, then the seconds to the battle.
const char* RankCardValue(StepMenu& m, int32_t id, int32_t) {
    switch (id) {
        case 3: return MatchSettingText(MatchSetting::kRounds, m.rounds);
        case 4: return MatchSettingText(MatchSetting::kTimer, m.timer);
        case 5: return MatchSettingText(MatchSetting::kVoiceChat, m.voice);
        case 7:
            if (m.State() == 1)
                std::snprintf(m.text[0][0], sizeof m.text[0][0], "%d", m.frames / static_cast<int32_t>(m.FrameRate()));
            else
                std::snprintf(m.text[0][0], sizeof m.text[0][0], "%dms", m.Ctx().opponentPing);
            return m.text[0][0];
        default: return nullptr;
    }
}
void StartCount(StepMenu& m) { m.frames = static_cast<int32_t>(11 * m.FrameRate()); }
constexpr StepRow kRankConfirmSteps[] = {
    {.status = Join, .done = {.next = 1, .then = StartCount}, .failed = kJoinLost},
    {.status = CountedDown, .done = {.next = kClose, .go = Go::kLeave, .then = AgreeAndStart}},
};
constexpr StepTable kConfirmRank{.name = "MatchingConfirmRankMatchMenu", .window = 1, .items = kRankCard,
                                 .count = 6, .gap = 30, .steps = kRankConfirmSteps, .stepCount = 2,
                                 .opened = AskToJoin, .answers = kCloseOnAnswer, .answerCount = 1,
                                 .opponentCard = true, .value = RankCardValue};

// ---- after a battle: the player match's result channel opens before its
// result; the ranked result exchanges, uploads and shows both records.

void OpenResultChannel(StepMenu& m) { m.Net()->OpenResultChannel(); }
void PopCursor(StepMenu& m) { m.Info().PopMenuCursor(); }
constexpr StepRow kResultWaitSteps[] = {
    {.status = ResultChannel,
     .done = {.next = kClose, .go = Go::kForward, .to = MakerOf<CreateMatchingResultMenu>, .then = PopCursor},
     .failed = {.next = kClose, .message = msg::kFilteredSearchEmpty, .go = Go::kBack,
                .to = MakerOf<CreateMatchingTopMenu>, .levels = 0}},
};
// Its failure closes as its message is answered, which gives up the matching.
constexpr Answer kResetOnAnswer[] = {{3, {.next = kClose, .reset = true}}};
constexpr StepTable kResultWait{.name = "MatchingResultWaitMenu", .window = 5, .items = kWaiting, .count = 1,
                                .gap = 0, .steps = kResultWaitSteps, .stepCount = 1, .opened = OpenResultChannel,
                                .answers = kResetOnAnswer, .answerCount = 1};

void StartRankResult(StepMenu& m) { m.Net()->StartRankResult(m.Info().matchKind == 0 ? 1 : 0); }
void SkipExchange(StepMenu& m) { m.Net()->SkipResultExchange(); }
void FinishUpload(StepMenu& m) { m.Net()->FinishRankUpload(); }
void ShowRecords(StepMenu& m) {
    int32_t own[3] = {}, peer[3] = {};
    m.Net()->GetRankResult(own, peer);
    for (int k = 0; k < 3; ++k) {
        std::snprintf(m.text[k][0], sizeof m.text[k][0], "%6d", own[k]);
        std::snprintf(m.text[k][1], sizeof m.text[k][1], "%6d", peer[k]);
    }
    m.shown = 1;
    m.ShowButtons();
}
const char* RecordValue(StepMenu& m, int32_t id, int32_t column) {
    if (id < 1 || id > 3 || column < 0 || column > 1) return nullptr;
    return m.text[id - 1][column];
}
// The waiting row until the records show.
bool RecordHidden(StepMenu& m, int32_t id) { return id == 0 ? m.shown != 0 : m.shown == 0; }

constexpr EzMenuItem kRecords[] = {{215, 0, K::kDisplay, 0, 0, 0, 0}, {243, 1, K::kDisplay, 2, 2, 0, 0},
                                   {244, 2, K::kDisplay, 2, 2, 0, 0}, {245, 3, K::kDisplay, 2, 2, 0, 0}};
constexpr Outcome kRankResultLost{.next = 6, .message = msg::kConnectionLost, .reset = true, .go = Go::kBack,
                                  .to = MakerOf<CreateMatchingTopMenu>, .levels = 0, .then = BackToTheMenus};
// StepRow 5 shows the records until B; the step numbers are logged.
constexpr StepRow kRankResultSteps[] = {
    {.status = RankResult, .done = {.next = 1, .then = SkipExchange}, .failed = {.next = 1, .then = SkipExchange}},
    {.status = ResultEnd, .done = {.next = 2, .then = OpenResultChannel}, .failed = kRankResultLost},
    {.status = ResultChannel, .done = {.next = 3, .reset = true}, .failed = {.next = 3, .reset = true}},
    {.status = Idle, .done = {.next = 4, .then = FinishUpload}},
    {.status = RankUpload, .done = {.next = 5, .then = ShowRecords}, .failed = kRankResultLost},
    {.status = Decide,
     .done = {.next = 6, .go = Go::kBack, .to = MakerOf<CreateMatchingTopMenu>, .levels = 0, .then = BackToTheMenus}},
    {.status = Idle, .done = {.next = kClose}, .underBox = true},
};
constexpr StepTable kRankResult{.name = "MatchingRankMatchResultMenu", .window = 5, .items = kRecords, .count = 4,
                                .gap = 30, .title = 232, .steps = kRankResultSteps, .stepCount = 7,
                                .buttons = MatchingButtonTask::kResultRank, .opened = StartRankResult,
                                .value = RecordValue, .hidden = RecordHidden, .stepLog = "the ranked result"};

// The result after a player match: the record of both, rematch or quit
// within 30 seconds. The choice under the cursor goes to the peer every
// ten frames until one is made; the final choice is sent, and a rematch
// waits for the peer's. Both then end the result exchange.

void WriteRecords(StepMenu& m) {
    net::KDCSNetInfo& info = m.Info();
    const int32_t own = info.hostFlag ? 0 : 1;
    std::snprintf(m.text[0][0], sizeof m.text[0][0], "%d - %d", info.Wins(own), info.Losses(own));
    std::snprintf(m.text[1][0], sizeof m.text[1][0], "%d", info.Battles());
}
void StartChoiceCount(StepMenu& m) { m.frames = static_cast<int32_t>(30 * m.FrameRate()); }
// 1 rematch, 2 quit: the first choice holds.
void Choose(StepMenu& m, int32_t choice) {
    if (m.choice) return;
    m.choice = choice;
    m.SetInputLocked(true);
    m.SetStep(1);
}
void ChooseRematch(StepMenu& m) { Choose(m, 1); }
void ChooseQuit(StepMenu& m) { Choose(m, 2); }
void CountChoiceTime(StepMenu& m) {
    if (m.frames > 0 && --m.frames == 0) {
        m.timeUp = 1;
        Choose(m, 2);
    }
}
// The peer's choice: 6 rematch, 7 quit. Until it quits, the own cursor is sent.
int PeerQuits(StepMenu& m) {
    if (m.Net()->GetPeerResultFlag() && m.Net()->GetPeerResultChoice() == 7) {
        m.quit = 1;
        return 2;
    }
    if (++m.sends % 10 == 0) m.Net()->SendResultChoice(m.Cursor(), 0, 7);
    return 0;
}
int FinalSent(StepMenu& m) { return m.Net()->SendResultChoice(m.choice == 1 ? 6 : 7, 1, 7) ? 2 : 0; }
// The own quit, the peer's quit or the peer's rematch ends the wait.
int PeerFinal(StepMenu& m) {
    const bool peerDone = m.Net()->GetPeerResultFlag() != 0;
    if (m.choice == 2 || (peerDone && m.Net()->GetPeerResultChoice() == 7)) {
        m.quit = 1;
        return 2;
    }
    return peerDone && m.Net()->GetPeerResultChoice() == 6 ? 2 : 0;
}
void EndExchange(StepMenu& m) {
    if (m.quit) {
        m.Net()->SkipResultExchange();
        m.SetStep(5);
    } else {
        m.Net()->EndResultExchange();
        m.SetStep(4);
    }
}
void Rematch(StepMenu& m) {
    m.Ctx().nextSequence = 7;
    m.Info().backFromBattle = 0;
}
const char* ResultValue(StepMenu& m, int32_t id, int32_t) {
    if (id == 1) return m.text[0][0];
    if (id == 2) return m.text[1][0];
    if (id == 4 && m.frames > 0) {
        std::snprintf(m.text[2][0], sizeof m.text[2][0], "%d", m.frames / static_cast<int32_t>(m.FrameRate()));
        return m.text[2][0];
    }
    return nullptr;
}
bool ResultHidden(StepMenu& m, int32_t id) {
    return (id == 6 && (m.choice == 2 || m.timeUp)) || (id == 7 && m.choice == 1);
}

constexpr EzMenuItem kResultRows[] = {{-1, 0, K::kDisplay, 1, 1, 0, 0}, {244, 1, K::kDisplay, 1, 1, 0, 0},
                                      {245, 2, K::kDisplay, 1, 1, 0, 0}, {-1, 3, K::kDisplay, 0, 0, 0, 0},
                                      {-1, 4, K::kDisplay, 1, 1, 0, 0}, {-1, 5, K::kDisplay, 0, 0, 0, 0},
                                      {205, 6, K::kAction, 0, 0, 0, 0}, {206, 7, K::kAction, 0, 0, 0, 0}};
constexpr ItemRow kResultChoices[] = {{6, {.then = ChooseRematch}}, {7, {.then = ChooseQuit}}};
constexpr Outcome kChooseQuit{.then = ChooseQuit};
constexpr Outcome kResultQuit{.next = 6, .reset = true, .go = Go::kBack, .to = MakerOf<CreateMatchingTopMenu>,
                              .levels = 0, .then = BackToTheMenus};
constexpr StepRow kResultSteps[] = {
    {.status = PeerQuits, .done = {.next = 3, .then = StartRankResult}, .back = &kChooseQuit,
     .before = CountChoiceTime},
    {.status = FinalSent, .done = {.next = 2}},
    {.status = PeerFinal, .done = {.next = 3, .then = StartRankResult}},
    {.status = RankResult, .done = {.then = EndExchange}, .failed = {.then = EndExchange}},
    {.status = ResultEnd, .done = {.next = 6, .go = Go::kLeave, .then = Rematch}, .failed = kResultQuit},
    {.status = ResultEnd, .done = kResultQuit, .failed = kResultQuit},
    {.status = Idle, .done = {.next = kClose}},
};
constexpr StepTable kResult{.name = "MatchingResultMenu", .window = 5, .items = kResultRows, .count = 8, .gap = 30,
                            .title = 232, .steps = kResultSteps, .stepCount = 7,
                            .buttons = MatchingButtonTask::kNormal, .buttonsOnOpen = true, .choosing = true,
                            .init = WriteRecords, .opened = StartChoiceCount, .rows = kResultChoices,
                            .rowCount = 2, .opponentCard = true, .value = ResultValue, .hidden = ResultHidden};

// ---- the registration of the local data on the score board.

void RegisterLocalData(StepMenu& m) { m.Net()->RegisterLocalData(); }
constexpr StepRow kRegistSteps[] = {
    {.status = Register, .done = {.next = 1, .reset = true}, .failed = {.next = 2, .reset = true}},
    {.status = Idle,
     .done = {.next = kClose, .message = 227, .go = Go::kBack, .to = MakerOf<CreateMatchingScoreBoardLocalDataMenu>}},
    {.status = Idle,
     .done = {.next = kClose, .message = 228, .go = Go::kBack, .to = MakerOf<CreateMatchingScoreBoardLocalDataMenu>}},
};
constexpr StepTable kRegist{.name = "MatchingRegistLocalDataMenu", .window = 1, .items = kRegistering,
                            .count = 1, .gap = 30, .steps = kRegistSteps, .stepCount = 3,
                            .opened = RegisterLocalData, .closesUnderBox = true};

MatchingMenuTask* Make(INextTaskManager* m, CNextScene* s, uint32_t p, const StepTable& table, int32_t arg = 0) {
    return new (std::nothrow) StepMenu(m, s, p, table, arg);
}

}  // namespace

MatchingMenuTask* CreateMatchingQuickSearchPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make(m, s, p, kQuickSearch, 0);
}
MatchingMenuTask* CreateMatchingSearchPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make(m, s, p, kFilteredSearch, 2);
}
MatchingMenuTask* CreateMatchingWaitPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make(m, s, p, kHostRoom, 1);
}
MatchingMenuTask* CreateMatchingWaitBattleStartMenuFriend(INextTaskManager* m, CNextScene* s, uint32_t p) {
    net::GetNetInfo().ResetMenuCursor();
    return Make(m, s, p, kFriendWait);
}
MatchingMenuTask* CreateMatchingConfirmPlayerMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin) {
    return Make(m, s, p, kConfirmPlayer, origin);
}
MatchingMenuTask* CreateMatchingConfirmRankMatchMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin) {
    return Make(m, s, p, kConfirmRank, origin);
}
MatchingMenuTask* CreateMatchingWaitBattleStartMenu(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t origin) {
    return Make(m, s, p, kBattleStartWait, origin);
}
MatchingMenuTask* CreateMatchingResultWaitMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make(m, s, p, kResultWait);
}
MatchingMenuTask* CreateMatchingResultMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make(m, s, p, kResult);
}
MatchingMenuTask* CreateMatchingRankMatchResultMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make(m, s, p, kRankResult);
}
MatchingMenuTask* CreateMatchingRegistLocalDataMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make(m, s, p, kRegist);
}

}  // namespace kdcs::ezmenu
