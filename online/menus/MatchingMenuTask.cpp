// The online menus' base: the hand-over to the next menu, the exit codes,
// the button-prompt bars, the message-box helpers and the settings record.
#include <algorithm>
#include <new>

#include "app/Application.h"
#include "input/GameInputMenu.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "engine/NextDebug.h"
#include "engine/NextFPS.h"
#include "frontend/RenderSpace.h"
#include "frontend/TextUtil.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/TextBox.h"
#include "online/menus/MatchingMenu.h"
#include "store/Store.h"

namespace kdcs::ezmenu {

namespace {

// Value 0 reads "any" (212) for the settings a search may leave open.
constexpr int32_t kRounds[] = {212, 43, 44, 45, 46, 47};
// The setting's value is the index here, so a row's range must stay inside its table.
constexpr int32_t kTimer[] = {212, 38, 39, 40, 41};
constexpr int32_t kVoice[] = {212, 220, 221};
// This table has no entry for "any": value 0 is the public lobby, a real choice.
constexpr int32_t kHostType[] = {224, 491};
constexpr int32_t kSystem[] = {212, 262, 263};
constexpr int32_t kSameLanguage[] = {212, 429};

// N comes from the table itself, so a longer table widens the accepted range with no other change.
// The sign is tested before the cast to size_t.
template <size_t N>
int32_t Pick(const int32_t (&table)[N], int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < N ? table[value] : -1;
}

}  // namespace

int32_t MatchSettingLabel(MatchSetting setting, int32_t value) {
    switch (setting) {
        case MatchSetting::kRounds: return Pick(kRounds, value);
        case MatchSetting::kTimer: return Pick(kTimer, value);
        case MatchSetting::kVoiceChat: return Pick(kVoice, value);
        case MatchSetting::kHostType: return Pick(kHostType, value);
        case MatchSetting::kSystem: return Pick(kSystem, value);
        case MatchSetting::kSameLanguage: return Pick(kSameLanguage, value);
    }
    return -1;
}

// Timer 2 gives message 39 and its text; timer 5 lies past the table, gives -1 and shows "-". A
// message without a text shows "-" too, so the result is never null.
const char* MatchSettingText(MatchSetting setting, int32_t value) {
    const int32_t m = MatchSettingLabel(setting, value);
    const char* text = m > 0 ? GetAsciiMessage(m) : nullptr;
    return text ? text : "-";
}

// ---- button prompts ----

namespace {

// Messages and icons are parallel, and only the first count entries are used. The table below is
// indexed by MatchingButtonTask::Kind, so its rows must keep the order of that enum.
struct PromptTable {
    int32_t count;
    int32_t messages[5];
    int32_t icons[5];
};
// Icons are input bits: 0 up, 1 down, 2 left, 3 right, 4 C, 5 D, 6 B.
constexpr PromptTable kPrompts[] = {
    {2, {316, 317}, {6, 5}},
    {2, {319, 317}, {6, 5}},
    {1, {317}, {5}},
    {4, {0, 315, 316, 317}, {2, 3, 6, 5}},
    {4, {0, 314, 316, 317}, {0, 1, 6, 5}},
    {1, {316}, {6}},
    {5, {0, 314, 345, 322, 317}, {0, 1, 6, 4, 5}},
    {4, {0, 314, 345, 317}, {0, 1, 6, 5}},
};

}  // namespace

// The row keeps pointers into kPrompts rather than copies, which holds because the table is
// constant and outlives every bar.
MatchingButtonTask::MatchingButtonTask(INextTaskManager* manager, CNextScene* scene, Kind kind)
    : CSButtonMessageTask(manager, scene, 21, 21), kind_(kind) {
    const PromptTable& t = kPrompts[kind];
    row_.count = t.count;
    row_.messages = t.messages;
    row_.icons = t.icons;
}

// Returns null when memory runs out; the menus test buttons_ before each use for that reason.
MatchingButtonTask* MatchingButtonTask::Create(INextTaskManager* manager, CNextScene* scene, Kind kind) {
    auto* bar = new (std::nothrow) MatchingButtonTask(manager, scene, kind);
    if (bar) bar->Setup();
    return bar;
}

void MatchingButtonTask::Setup() {
    CreateWindow(8);
    Layout(kRenderWidth / 2, kRenderHeight - 120, 20, &row_, 1);
}

// The bar frees itself here, so whoever calls SetAlive(false) on it must drop its pointer at once.
void MatchingButtonTask::OnDead() {
    ReleaseWindow();
    delete this;
}

// ---- the base ----

MatchingMenuTask::MatchingMenuTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, const char* name)
    : EzMenuTask(manager, scene, priority), name_(name) {}

// A menu taken through TakeNextMenu has already left next_, so only one still held here is ended.
// The base's OnDead runs last, after this class has let go of what it holds.
void MatchingMenuTask::OnDead() {
    if (buttons_) buttons_->SetAlive(false);
    buttons_ = nullptr;
    // A successor the manager never took dies with this menu.
    if (next_) next_->SetAlive(false);
    next_ = nullptr;
    EzMenuTask::OnDead();
}

void MatchingMenuTask::Init() {
    CApplication* app = GetApplication();
    NextDebug::Printf("kd10: frame %u: online menu %s opens\n", app ? app->GetUpdateCount() : 0u, name_);
}

void MatchingMenuTask::CloseWidgets() {
    CApplication* app = GetApplication();
    NextDebug::Printf("kd10: frame %u: online menu %s closes\n", app ? app->GetUpdateCount() : 0u, name_);
    EzMenuTask::CloseWidgets();
}

// Sets the exit code directly and leaves next_ alone; a successor already made is ended in OnDead
// unless it is taken first.
void MatchingMenuTask::Abort() {
    pendingExit_ = 1;
    RequestCancel();
}

// The pending code is copied for as long as the base is not closing, so exitCode_ freezes at the
// last value before the close began. Later changes to pendingExit_ no longer reach ExitCode.
bool MatchingMenuTask::IsClosing() {
    const bool closing = EzMenuTask::IsClosing();
    if (!closing) exitCode_ = pendingExit_;
    return closing;
}

void MatchingMenuTask::SetItemValue(int32_t id, int32_t value) { OnItem(id, value); }

// Ends an earlier successor first, unless it is the same object, so that no menu is left without
// an owner. The cursor level pushed here is the one a later Back pops; each way forward needs its
// matching pop.
void MatchingMenuTask::Forward(MatchingMenuTask* next) {
    if (next_ && next_ != next) next_->SetAlive(false);
    next_ = next;
    pendingExit_ = 2;
    Info().PushMenuCursor();
}

// levels is the number of Forward steps being undone, which may be more than one when the menu
// returned to is not the direct predecessor. The exit code is 2 as for Forward, because the
// manager opens a menu either way.
void MatchingMenuTask::Back(MatchingMenuTask* next, int levels) {
    if (next_ && next_ != next) next_->SetAlive(false);
    next_ = next;
    pendingExit_ = 2;
    for (int i = 0; i < levels; ++i) Info().PopMenuCursor();
}

// Leaves the cursor levels as they are: nothing is pushed or popped.
void MatchingMenuTask::Leave() {
    if (next_) next_->SetAlive(false);
    next_ = nullptr;
    pendingExit_ = 1;
}

void MatchingMenuTask::MakeButtons(MatchingButtonTask::Kind kind) {
    if (buttons_) buttons_->SetAlive(false);
    buttons_ = MatchingButtonTask::Create(manager_, scene_, kind);
}

void MatchingMenuTask::ShowButtons() {
    if (buttons_) buttons_->ChangeState(1);
}

// Asks for the close only while the bar is open, so a menu can call this on each closing frame.
void MatchingMenuTask::CloseButtons() {
    if (buttons_ && buttons_->IsOpen()) buttons_->ChangeState(4);
}

// Can be called every frame: a negative message or the one already shown changes nothing. The
// window is opened only for the first text, while helpShown_ is still -1; later texts just replace
// the message.
void MatchingMenuTask::SetHelp(int32_t message) {
    if (!help_ || message < 0 || message == helpShown_) return;
    if (helpShown_ < 0 && !help_->IsOpen() && !help_->IsOpening()) help_->Open(-1, 2, 2);
    help_->SetMessage(message);
    helpShown_ = message;
}

bool MatchingMenuTask::BackPressed() const { return IsMenuButtonDPressed(device_); }
bool MatchingMenuTask::DecidePressed() const { return IsMenuButtonBPressed(device_); }

scn::IMessageBox* MatchingMenuTask::MessageBox() {
    CApplication* app = GetApplication();
    return app ? dynamic_cast<scn::IMessageBox*>(app->GetMessageBox()) : nullptr;
}

// Without a box the answer is 0, the same as no answer.
int32_t MatchingMenuTask::BoxAnswer() {
    scn::IMessageBox* box = MessageBox();
    return box ? box->GetResult() : 0;
}

void MatchingMenuTask::ShowFailure(int32_t message, int32_t kind) {
    if (scn::IMessageBox* box = MessageBox())
        box->ShowMessage(message, kind, GetKDCSInfo().menuDevice, kRenderWidth / 2, kRenderHeight / 2);
}

// Never returns null: with no matching network the calls go to a plain IMatchingNetwork, so the
// menus use the result without a test.
IMatchingNetwork* MatchingMenuTask::Net() {
    static IMatchingNetwork idle;
    IMatchingNetwork* m = Info().Matching();
    return m ? m : &idle;
}

// Falls back to 60 when there is no application, no limiter or a rate of 0, so the result is never
// 0.
uint32_t MatchingMenuTask::FrameRate() {
    CApplication* app = GetApplication();
    const uint32_t rate = app && app->GetFrameLimiter() ? app->GetFrameLimiter()->GetFps() : 0;
    return rate ? rate : 60;
}

// Needs a context. The record is reset first, so without identity the name and Steam ID keep their
// defaults.
void MatchingMenuTask::FillSettings(SteamLobbySettings* s, bool withIdentity) const {
    *s = SteamLobbySettings{};
    const MatchingMenuContext& c = *context_;
    s->matchKind = c.playerMatch ? 1 : 0;
    s->hostType = c.hostType;
    s->timer = c.timer;
    s->rounds = c.rounds;
    s->voiceChat = c.voiceChat;
    s->system = c.system;
    s->languageFilter = c.sameLanguage;
    if (withIdentity) {
        // The last unit, the terminator's place, is not copied.
        std::copy(std::begin(Info().ownName), std::end(Info().ownName) - 1, s->name);
        s->steamId = Info().GetSteamIdOfPlayer(-1);
    }
}

// The chosen lobby's settings replace the player's own in the context, so the following menus work
// with what the host set. playerMatch and sameLanguage stay as they were. index counts from 0 in
// the network's lobby list.
void MatchingMenuTask::StoreLobby(const SteamLobbySettings& entry, int32_t index) {
    MatchingMenuContext& c = *context_;
    c.lobbyIndex = index;
    c.voiceChat = entry.voiceChat;
    c.rounds = entry.rounds;
    c.timer = entry.timer;
    c.system = entry.system;
    c.hostType = entry.hostType;
    TakeOpponentName(entry.name);
    Info().steamIds[0] = entry.steamId;
}

// The context's name is cleared before the copy, so no tail of a longer earlier name remains and
// the last unit stays zero. For the same reason name must not point at the context's own
// opponentName, which would be empty by the time it is read.
void MatchingMenuTask::TakeOpponentName(const char16_t* name) {
    MatchingMenuContext& c = *context_;
    std::fill(std::begin(c.opponentName), std::end(c.opponentName), u'\0');
    for (int i = 0; i < net::KDCSNetInfo::kNameUnits - 1 && name[i]; ++i) c.opponentName[i] = name[i];
    std::copy(std::begin(c.opponentName), std::end(c.opponentName), Info().opponentName);
}

}  // namespace kdcs::ezmenu
