/*
 * Draws the status lines at the top and bottom of the screen for two sides and runs the states
 * behind them: start prompts, the continue and join countdowns, the entry of initials and game
 * over. The manager makes one task per side and passes its calls on to both. Each Step wipes the
 * task's texts, then the handler of the current mode redraws them and may change the mode. Both
 * sides blink and count by one frame counter that side 0 advances. Progress flags, ranking rows
 * and credits live in the shared game state, so what a handler writes there outlasts the task's
 * own state.
 */
#include "battle/hud/Cockpit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "text/CockpitFont.h"
#include "app/GameFlow.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "engine/NextScene.h"

namespace {

// The render space, never the window.
constexpr int kW = 1280, kH = 768;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The lines and the key cap are inserted with the same priority.
constexpr uint32_t kLinePriority = 0xFFFFFFF0u;
// Frames allowed for the initials; BuildModeText shows what is left of them as seconds, at 60
// frames each.
constexpr int32_t kEntryFrames = 3660;
constexpr int kLine = 128;
// The start prompt over a picture that fills the screen's middle (the demo's
// fight, the ranking show's rows): under them, above the credit line.
constexpr int kPromptFootY = kH - 68;
// The Start key's cap after a prompt's words: its letters as tall as the
// line's, the cap clear of the screens' frames under the line.
constexpr float kCapScale = 24.0f / 64.0f;
constexpr float kCapGap = 8.0f;

// Shared by both sides so that their texts blink in phase. Apart from SetFrameCounter only side
// 0's Step moves it, so without that task the blinking and the start of the countdowns stand
// still.
uint32_t g_frame = 0;
CockpitKeyCapMaker g_capMaker = nullptr;

// Never null, because the callers hand the result straight to %s.
const char* Msg(int n) {
    const char* m = GetAsciiMessage(n);
    return m ? m : "";
}

// The word after a win count: one win reads singular where the language has one.
constexpr int kWinsWord = 298, kOneWinWord = 902;
const char* WinsWord(uint32_t count) {
    // An empty message 902 falls back to the plural word, so a language without a singular form
    // needs no entry of its own.
    const char* one = count == 1 ? Msg(kOneWinWord) : "";
    return *one ? one : Msg(kWinsWord);
}

// Appends a formatted piece; the line stays terminated when it fills up.
void Append(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// out must already hold a terminated string, since the piece goes in at its strlen; callers start
// from a zeroed buffer.
void Append(char* out, int size, const char* format, ...) {
    const int used = static_cast<int>(std::strlen(out));
    if (used >= size - 1) return;
    // Formatted whole, then cut at the line's end on a character's end.
    char piece[4 * kLine];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    // At most size - 1 - used bytes are copied, which leaves room for the terminator.
    const size_t n = CockpitCutBytes(piece, static_cast<size_t>(size - 1 - used));
    std::memcpy(out + used, piece, n);
    out[used + static_cast<int>(n)] = '\0';
}

// The text goes through %s so that a percent sign inside a message is not read as a format.
void AppendText(char* out, int size, const char* text) { Append(out, size, "%s", text); }

void AppendPlayer(char* out, int size, int player) {
    char piece[kLine];
    FormatWithNumber(Msg(311), player, piece, sizeof piece);
    AppendText(out, size, piece);
}

bool IsPressed(uint32_t pressed, int bit) { return (pressed & (1u << bit)) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

void NameEntry::FilterInitials(char* name) {
    // Compared after padding with spaces, so the entry of three spaces catches a blank name, while
    // a lone A becomes "A  " and passes.
    static constexpr const char* kBanned[] = {"KKK", "SEX", "AAA", "   "};
    char trimmed[4] = {' ', ' ', ' ', '\0'};
    const size_t n = strnlen(name, 3);
    std::memcpy(trimmed, name, n);
    bool replace = n == 0;
    for (const char* banned : kBanned) replace = replace || std::strcmp(trimmed, banned) == 0;
    // Copies the terminator too: name needs room for four bytes, and the result is three
    // characters long even when fewer were entered.
    std::memcpy(name, replace ? kDefaultInitials : trimmed, 4);
}

// The message is never used as a format itself: only its first %d is replaced and the rest is
// copied as it stands, so "%dP" with 2 gives "2P". A null message gives an empty string, one
// without %d is copied whole, and a long result is cut to size.
void FormatWithNumber(const char* message, int value, char* out, int size) {
    if (size <= 0) return;
    out[0] = '\0';
    if (!message) return;
    const char* at = std::strstr(message, "%d");
    if (!at) {
        std::snprintf(out, static_cast<size_t>(size), "%s", message);
        return;
    }
    std::snprintf(out, static_cast<size_t>(size), "%.*s%d%s", static_cast<int>(at - message), message, value, at + 2);
}

// Affects only tasks that have not made their cap yet; Cap keeps the one it has.
void SetCockpitKeyCapMaker(CockpitKeyCapMaker maker) { g_capMaker = maker; }

// Each value lasts 120 calls, the 0 included. Counting from 9, the value falls below 0 on call
// 1200, and that call is the first to return false.
bool CCountDownData::Tick() {
    if (++frames >= 120) {
        --value;
        frames = 0;
    }
    return value >= 0;
}

// A press drops one digit and gives the next its full 120 frames. The range leaves out 9 and 0, so
// the first digit cannot be skipped and a press never ends the countdown: at 1 it leads to 0,
// which still runs its time.
void CCountDownData::SpeedUp() {
    if (value >= 1 && value <= 8 && IsDecidePressed(side)) {
        --value;
        frames = 0;
    }
}

void CNameEntryData::Reset() {
    std::memset(name, 0, sizeof name);
    elapsed = cursor = length = finished = 0;
}

// The filter pads the name to three characters or replaces it, so length is set to 3 to match
// whatever was typed.
void CNameEntryData::Finish() {
    finished = 1;
    NameEntry::FilterInitials(name);
    length = 3;
}

void CNameEntryData::Append(char c) {
    // The third letter ends the entry at once, so there is no correcting a full name.
    if (length < 3) name[length++] = c;
    name[length] = '\0';
    if (length >= 3) Finish();
}

// Handles one frame's new presses: the cursor moves first and wraps at both ends, then a button
// acts on the cell it has reached. Once finished, input is ignored.
void CNameEntryData::Update(uint32_t pressed) {
    if (finished) return;
    if (IsPressed(pressed, InputBits::Up)) cursor = cursor == 0 ? NameEntry::kAlphabetSize - 1 : cursor - 1;
    else if (IsPressed(pressed, InputBits::Down)) cursor = cursor == NameEntry::kAlphabetSize - 1 ? 0 : cursor + 1;
    auto remove = [this] {
        if (length == 0) return;
        --length;
        const char* at = std::strchr(NameEntry::kAlphabet, name[length]);
        // The cursor goes back to the letter just removed, so that the player can adjust it from
        // there.
        if (at) cursor = static_cast<int32_t>(at - NameEntry::kAlphabet);
        name[length] = '\0';
    };
    bool button = false;
    // These buttons all act alike and go before Start when both are pressed in one frame.
    for (int bit : {InputBits::C, InputBits::D, InputBits::B, InputBits::A, InputBits::Gachi})
        button = button || IsPressed(pressed, bit);
    if (button) {
        if (cursor == NameEntry::kFinishCell) Finish();
        else if (cursor == NameEntry::kDeleteCell) remove();
        else Append(NameEntry::kAlphabet[cursor]);
    } else if (IsPressed(pressed, InputBits::Start)) {
        // On a letter, Start fills the remaining places with it and finishes: with K entered and
        // the cursor on B, the name becomes KBB. On the two special cells it works like the other
        // buttons.
        if (cursor == NameEntry::kFinishCell) {
            Finish();
        } else if (cursor == NameEntry::kDeleteCell) {
            remove();
        } else {
            while (length < 3) name[length++] = NameEntry::kAlphabet[cursor];
            name[3] = '\0';
            Finish();
        }
    }
}

bool CNameEntryData::Tick() {
    // The old count is compared, so the time limit finishes the entry on call 3662, with whatever
    // letters are there by then. The return value is true while the entry still runs.
    if (elapsed++ > kEntryFrames && !finished) Finish();
    if (finished) NameEntry::FilterInitials(name);
    return !finished;
}

// ---------------------------------------------------------------------------
// CCockpitTask
// ---------------------------------------------------------------------------

uint32_t CCockpitTask::GetFrameCounter() { return g_frame; }
void CCockpitTask::SetFrameCounter(uint32_t frame) { g_frame = frame; }

// Any side other than 1 counts as 0. player_ is worked out from side_, so side_ has to be declared
// before it in the class. A line that could not be created stays null, and the drawing code checks
// for that.
CCockpitTask::CCockpitTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int side)
    : CNextTask(manager, scene, priority, nullptr), side_(side == 1 ? 1 : 0), player_(side_ + 1), scene_(scene) {
    state_ = prevState_ = kCockpitAttract;
    countDown_.side = entry_.side = side_;
    upper_ = CockpitFont::Create(0, 3);
    lower_ = CockpitFont::Create(0, 3);
    for (CockpitFont* line : {upper_, lower_})
        if (line && scene) scene->InsertByPriority(line, kLinePriority);
}

CCockpitTask::~CCockpitTask() {
    // The manager drops its pointer, and the other side's, before this task is gone.
    if (owner_) owner_->Forget(this);
    delete upper_;
    delete lower_;
}

// Setting changed_ makes the next Step treat the mode as just entered, even when it is the same
// one again. The foot flag is cleared here, so SetPromptAtFoot has to be called after this.
void CCockpitTask::SetMode(int mode) {
    prevState_ = state_;
    state_ = mode;
    changed_ = 1;
    promptAtFoot_ = 0;
}

void CCockpitTask::Reset() {
    changed_ = gameOverCounter_ = waitMessage_ = busy_ = info_ = started_ = 0;
    // One past the hold, so the credit line stays hidden until the next coin activity.
    creditCounter_ = kCreditHold + 1;
    prevState_ = state_;
    state_ = kCockpitAttract;
    countDown_.Reset();
    entry_.Reset();
}

void CCockpitTask::SetVisible(int upper, int lower) {
    if (upper_) upper_->SetEnabled(upper != 0);
    // Hiding needs doing here, while showing is left to the next DrawWithCap, which places the cap
    // only when the line is enabled.
    if (cap_ && !upper) cap_->Show(false);
    if (lower_) lower_->SetEnabled(lower != 0);
}

int CCockpitTask::Query(int slot) const {
    // Without a credit manager every query answers 0, as if there were no coins at all.
    ICreditManager* credits = GetGameState().creditManager;
    return credits ? credits->Query(slot, side_) : 0;
}

void CCockpitTask::UseContinue() {
    if (ICreditManager* credits = GetGameState().creditManager) credits->Notice(ICreditManager::kContinueUsed, side_);
}

int CCockpitTask::GetScorePlace() const {
    GameState& game = GetGameState();
    return game.ranking.ScoreRank(game.side[side_]);
}

int CCockpitTask::GetStreakPlace() const {
    GameState& game = GetGameState();
    return game.ranking.StreakRank(game.side[side_]);
}

// Texts and cap are wiped first and drawn anew each frame, so a handler that draws nothing leaves
// its lines empty.
void CCockpitTask::Step() {
    if (side_ == 0) ++g_frame;
    // Stops one past the hold, which is enough to hide the credits and keeps the counter from
    // growing without end.
    if (creditCounter_ <= kCreditHold) ++creditCounter_;
    if (HasCoinActivity()) creditCounter_ = 0;
    if (upper_) upper_->ClearText();
    if (lower_) lower_->ClearText();
    upperText_[0] = centreText_[0] = lowerText_[0] = '\0';
    capDevice_ = -1;
    if (cap_) cap_->Show(false);
    // The handler is chosen by the mode at the start of the frame; a mode it changes to gets its
    // own handler on the next Step.
    const int mode = state_;
    // While the wait message is up the other handlers do not run, so their countdowns stand still.
    // changed_ is kept as well, so a mode set in the meantime still gets its first-frame set-up
    // afterwards. Name entry and game over run on regardless.
    if (waitMessage_ && mode != kCockpitNameEntry && mode != kCockpitGameOver) {
        DrawUpperLine();
        DrawLowerLine();
        return;
    }
    const bool first = stateChanged_ != 0 || changed_ != 0;
    switch (mode) {
        case kCockpitAttract: UpdateAttract(first); break;
        case kCockpitInPlay:
        case kCockpitScore:
            DrawUpperLine();
            DrawLowerLine();
            break;
        case kCockpitContinue: UpdateContinue(first); break;
        case kCockpitNameEntry: UpdateNameEntry(first); break;
        case kCockpitGameOver: UpdateGameOver(first); break;
        case kCockpitJoinCountDown: UpdateJoinCountDown(first); break;
        case kCockpitRanking: UpdateRanking(first); break;
        case kCockpitTitle: UpdateTitle(first); break;
        default: break;
    }
    changed_ = 0;
}

// Player 1's keys on the screens nobody plays yet; else the side's device,
// which for a side nobody plays is the one that would join on it.
int32_t CCockpitTask::PromptDevice() const {
    const GameState& game = GetGameState();
    if (game.mode == 0) return side_;
    const int32_t device = game.selection[side_].device;
    // A device outside the input slots falls back to the one numbered like the side.
    return device >= 0 && device < GameInputs::kSlots ? device : side_;
}

ICockpitKeyCap* CCockpitTask::Cap() {
    if (!cap_ && !capTried_ && g_capMaker && scene_) {
        // Marked before the attempt, so a maker that fails is not called again every frame.
        // Without a maker or a scene nothing is marked, and a later call can still succeed.
        capTried_ = true;
        cap_.reset(g_capMaker());
        if (cap_) cap_->Insert(scene_, kLinePriority);
    }
    return cap_.get();
}

// Draws text centred on x, with the Start key's cap inserted at byte capAt; -1 means no cap. When
// the cap is missing, has no width or the line is disabled, the whole text is drawn plainly.
void CCockpitTask::DrawWithCap(const char* text, int capAt, int32_t device, int x, int y) {
    if (!upper_) return;
    ICockpitKeyCap* cap = capAt >= 0 ? Cap() : nullptr;
    const int32_t width = cap && upper_->IsEnabled() ? cap->SetKey(InputBits::Start, device) : 0;
    if (width <= 0) {
        upper_->DrawTextCentered(text, x, y, kWhite);
        return;
    }
    const std::string head(text, static_cast<size_t>(capAt));
    // The spaces after the cap are dropped because kCapGap already sets the distance.
    const char* tail = text + capAt;
    while (*tail == ' ') ++tail;
    const float capW = static_cast<float>(width) * kCapScale;
    const float headW = static_cast<float>(upper_->MeasureText(head.c_str(), 1.0f));
    const float tailW = *tail ? kCapGap + static_cast<float>(upper_->MeasureText(tail, 1.0f)) : 0.0f;
    // Head, gap, cap and tail are centred as one block. With a head 200 wide, a 64 wide cap scaled
    // to 24, no tail and x = 640, the block is 232 wide, left is 524 and the cap's centre lies at
    // 744.
    const float left = static_cast<float>(x) - (headW + kCapGap + capW + tailW) / 2;
    upper_->DrawText(head.c_str(), static_cast<int32_t>(left), y, kWhite);
    capX_ = left + headW + kCapGap + capW / 2;
    capY_ = static_cast<float>(y + upper_->GetLineHeight(-1) / 2);
    capDevice_ = device;
    cap->Place(capX_, capY_, kCapScale);
    cap->Show(true);
    if (*tail) upper_->DrawText(tail, static_cast<int32_t>(left + headW + kCapGap + capW + kCapGap), y, kWhite);
}

void CCockpitTask::DrawCentre(const char* text, int y, bool cap) {
    std::snprintf(centreText_, sizeof centreText_, "%s", text);
    // Goes through the upper line's font, so hiding the upper line hides this text too.
    DrawWithCap(text, cap ? static_cast<int>(std::strlen(text)) : -1, kdcs::GetKDCSInfo().menuDevice, kW / 2, y);
}

// Only ever raises the flag: it stays up after the coin or request has passed, until a mode's
// first frame, Reset or ClearBusy lowers it. A pending coin in either slot counts, but a join
// request only on the own side.
void CCockpitTask::UpdateBusy() {
    ICreditManager* credits = GetGameState().creditManager;
    const bool pending = credits && (credits->Query(ICreditManager::kCoinPending, 0) ||
                                     credits->Query(ICreditManager::kCoinPending, 1));
    if (pending || IsJoinRequested(side_)) busy_ = 1;
}

void CCockpitTask::UpdateAttract(bool first) {
    if (first) busy_ = 0;
    if (GetGameState().mode != 0) {
        ChangeMode(kCockpitInPlay);
        return;
    }
    UpdateBusy();
    // Side 0 alone draws the centred text, which would otherwise appear twice.
    if (side_ == 0) {
        const bool freePlay = GetGameOptions().system.IsFreePlay();
        DrawCentre(g_frame % 120 < 60 ? (freePlay ? Msg(294) : "INSERT COIN(S)") : Msg(293), kH / 2);
    }
    DrawUpperLine();
    DrawLowerLine();
}

void CCockpitTask::UpdateTitle(bool first) {
    if (first) {
        busy_ = 0;
        countDown_.Reset();
    }
    UpdateBusy();
    // The attract demo's mode: the prompt stays clear of the fighters.
    if (side_ == 0) {
        // Each text gets 60 of 120 frames; the cap goes only with message 295, the start prompt.
        const bool prompt = g_frame % 120 >= 60;
        DrawCentre(prompt ? Msg(295) : Msg(310), kPromptFootY, prompt);
    }
    DrawUpperLine();
    DrawLowerLine();
}

void CCockpitTask::UpdateRanking(bool first) {
    if (first) busy_ = 0;
    UpdateBusy();
    if (side_ == 0) {
        const bool prompt = g_frame % 100 < 70;
        // Without the foot flag the prompt sits at 384 + 200 = 584, with it at 700.
        DrawCentre(prompt ? Msg(295) : " ", promptAtFoot_ ? kPromptFootY : kH / 2 + 200, prompt);
    }
    DrawUpperLine();
    DrawLowerLine();
}

// Held at 9 until the shared frame counter's cycle reaches 30, so the digits
// change in step with the blinking text.
void CCockpitTask::StartCountDown() {
    if (started_) return;
    countDown_.Reset();
    // Tested for equality, so the counter has to pass through every value; the wait is then less
    // than 120 frames.
    if (g_frame % 120 == 30) started_ = 1;
}

// Offers a continue while the countdown runs. Option off, a busy progress or a countdown run out
// all lead to name entry, which decides itself whether the score deserves one.
void CCockpitTask::UpdateContinue(bool first) {
    GameState& game = GetGameState();
    PlayerProgress& progress = game.progress[side_];
    if (first) {
        if (!GetGameOptions().system.continuePlay) {
            ChangeMode(kCockpitNameEntry);
            return;
        }
        countDown_.Reset();
        started_ = 0;
    }
    if (progress.IsBusy()) {
        ChangeMode(kCockpitNameEntry);
        return;
    }
    DrawUpperLine();
    DrawLowerLine();
    // Taken before StartCountDown, so the starting frame does not count. The first Tick then falls
    // on phase 31 of the 120-frame cycle and the digit changes at phase 30 again.
    const bool wasStarted = started_ != 0;
    StartCountDown();
    // A coin puts the countdown back to its start, giving time to insert the rest; started_ stays
    // set, so it runs on at once.
    if (IsCoinPending()) countDown_.Reset();
    // Checked ahead of the wasStarted return, so Start already works while the countdown is still
    // held.
    if (CanContinue() && IsStartPressed(side_)) {
        progress.continueFlag = 1;
        ++progress.continueCount;
        UseContinue();
        ChangeMode(kCockpitScore);
        return;
    }
    if (!wasStarted) return;
    countDown_.SpeedUp();
    if (!countDown_.Tick()) ChangeMode(kCockpitNameEntry);
}

// Unlike a continue this asks for no credits and counts none. Both outcomes lead to the score
// mode; only continueFlag tells a press from a countdown run out.
void CCockpitTask::UpdateJoinCountDown(bool first) {
    if (first) {
        countDown_.Reset();
        started_ = 0;
    }
    DrawUpperLine();
    DrawLowerLine();
    const bool wasStarted = started_ != 0;
    StartCountDown();
    if (IsStartPressed(side_)) {
        GetGameState().progress[side_].continueFlag = 1;
        ChangeMode(kCockpitScore);
        return;
    }
    if (!wasStarted) return;
    countDown_.SpeedUp();
    if (!countDown_.Tick()) ChangeMode(kCockpitScore);
}

void CCockpitTask::UpdateNameEntry(bool first) {
    GameState& game = GetGameState();
    if (first) {
        // A row that does not qualify, and any time attack, skips straight to game over.
        if (!game.ranking.Qualifies(game.side[side_]) || game.mode == GameMode::TimeAttack) {
            ChangeMode(kCockpitGameOver);
            return;
        }
        entry_.Reset();
        nameCounter_ = nameDone_ = 0;
    }
    DrawUpperLine();
    DrawLowerLine();
    const int32_t c = nameCounter_++;
    // Frames 0 to 299 show the place reached and 300 to 359 nothing. A press skips only to 300, so
    // the 60 empty frames keep it from entering a letter as well.
    if (c < 300 && IsDecidePressed(side_)) nameCounter_ = 300;
    if (c < 360) return;
    const int32_t device = game.selection[side_].device;
    // Without a valid device no press arrives, and the time limit ends the entry.
    const uint32_t pressed =
        device >= 0 && device < GameInputs::kSlots ? GetGameInputs().Record(GameInputs::kMenuGroup, device).raw.pressed : 0;
    entry_.Update(pressed);
    if (nameDone_) {
        // Starts at 1 on the frame the name is stored, so the finished name stays up for 120
        // frames more.
        if (nameDone_++ >= 120) ChangeMode(kCockpitGameOver);
        return;
    }
    if (!entry_.Tick()) {
        RankingRow& row = game.side[side_];
        std::memset(row.name, 0, sizeof row.name);
        std::memcpy(row.name, entry_.name, 3);
        // Reached once per entry, because nameDone_ makes later frames return above. The place
        // shown earlier was looked up before this row was in the table.
        game.ranking.Insert(row);
        nameDone_ = 1;
    }
}

void CCockpitTask::UpdateGameOver(bool first) {
    if (first) gameOverCounter_ = 0;
    DrawUpperLine();
    DrawLowerLine();
    const int32_t c = gameOverCounter_++;
    // Start is ignored for the first 10 frames, so a press left over from the screen before does
    // not skip this one; otherwise the mode ends by itself once c reaches 181.
    if (c > 180 || (c + 1 > 10 && IsStartPressed(side_))) {
        GetGameState().progress[side_].Clear();
        ChangeMode(kCockpitAttract);
    }
}

// --- texts ---------------------------------------------------------------------------------

void CCockpitTask::DrawUpperLine() {
    char text[kLine] = {};
    int capAt = -1;
    const int32_t mode = GetGameState().mode;
    // Modes 0 to 5 take their text from the task's state, the others from the game mode.
    if (mode >= 0 && mode <= 5) BuildModeText(text, sizeof text, &capAt);
    else BuildGameModeText(text, sizeof text);
    std::snprintf(upperText_, sizeof upperText_, "%s", text);
    if (!upper_) return;
    // Fixed-width letters during name entry keep the line from shifting as the cursor runs through
    // the alphabet.
    upper_->SetProportional(state_ != kCockpitNameEntry);
    // The sides' centres come to 345 and 935, equally far from the middle at 640.
    const int x = side_ == 0 ? kW / 2 - (kW / 4 - 25) : kW / 2 + (kW / 4 - 25);
    DrawWithCap(text, capAt, PromptDevice(), x, GetHudTop() - 40);
}

void CCockpitTask::BuildGameModeText(char* out, int size) const {
    const GameState& game = GetGameState();
    const bool human = side_ == GetHumanSide();
    switch (game.mode) {
        case GameMode::VersusComputer:
        case GameMode::Versus: {
            const int32_t wins = kdcs::vs::GetVSModeInfo().GetWins(side_);
            // The computer's side gets its own label whatever its win count.
            if (game.mode == GameMode::VersusComputer && !human) AppendText(out, size, Msg(308));
            else if (wins) Append(out, size, "%d %s", wins, WinsWord(static_cast<uint32_t>(wins)));
            else AppendText(out, size, Msg(309));
            break;
        }
        case GameMode::Survival:
            if (!human) {
                AppendText(out, size, Msg(304));
            } else {
                const int32_t total = kdcs::sr::GetSrInfo().Total();
                Append(out, size, "%d %s", total, WinsWord(static_cast<uint32_t>(total)));
            }
            break;
        case GameMode::Training: AppendText(out, size, Msg(291)); break;
        case GameMode::Story: AppendText(out, size, Msg(307)); break;
        case GameMode::TimeAttack:
            if (!human || info_ == 0) {
                AppendText(out, size, Msg(306));
            } else {
                int m = 0, s = 0, h = 0;
                kdcs::ta::GetTAInfo().GetTotalTimeSplit(&m, &s, &h);
                // For 1 minute, 5 seconds and 7 hundredths the time reads 01'05"07.
                Append(out, size, "%s:% 2d  %s:%02d'%02d\"%02d", Msg(299), info_, Msg(305), m, s, h);
            }
            break;
        default: break;
    }
}

// Fills out for the current state and, where the text prompts for Start, sets capAt to the byte
// where the key's cap goes.
void CCockpitTask::BuildModeText(char* out, int size, int* capAt) const {
    const GameState& game = GetGameState();
    const bool freePlay = GetGameOptions().system.IsFreePlay();
    if (waitMessage_ && state_ != kCockpitNameEntry && state_ != kCockpitGameOver) {
        AppendText(out, size, Msg(292));
        return;
    }
    switch (state_) {
        case kCockpitAttract:
        case kCockpitInPlay: {
            if (game.progress[side_].IsBusy() || (game.mode != 0 && !game.playing)) {
                AppendText(out, size, Msg(292));
            } else if (freePlay) {
                // Free play cycles through three texts of 60 frames each, with the start prompt in
                // the middle.
                const uint32_t f = g_frame % 180;
                if (f < 60) {
                    AppendText(out, size, Msg(294));
                } else if (f < 120) {
                    AppendPlayer(out, size, player_);
                    Append(out, size, " %s", Msg(295));
                    *capAt = static_cast<int>(std::strlen(out));
                } else {
                    AppendText(out, size, Msg(296));
                }
            } else if (g_frame % 120 < 60) {
                if (CanStart()) {
                    AppendPlayer(out, size, player_);
                    Append(out, size, " %s", Msg(295));
                    *capAt = static_cast<int>(std::strlen(out));
                } else {
                    // With two coins needed, player 1 reads "1P INSERT 2 COIN(S)", or ADD in place
                    // of INSERT once some are in.
                    Append(out, size, HasCoins() ? "%dP ADD %d COIN(S)" : "%dP INSERT %d COIN(S)",
                           player_, GetCoinsToStart());
                }
            } else {
                AppendText(out, size, Msg(296));
            }
            break;
        }
        case kCockpitScore: {
            const RankingRow& row = game.side[side_];
            if (game.IsVersusMode()) {
                if (row.streak == 0) {
                    AppendText(out, size, Msg(297));
                } else {
                    AppendPlayer(out, size, player_);
                    Append(out, size, "  %3u %s", row.streak, WinsWord(row.streak));
                }
            } else if (g_frame % 120 >= 60 && info_ != 0) {
                // The second half of each cycle shows info_ and the streak in place of the score,
                // but only when info_ is set.
                Append(out, size, "%s:%2d  %3u %s", Msg(299), info_, row.streak, WinsWord(row.streak));
            } else {
                AppendPlayer(out, size, player_);
                Append(out, size, "        %10u", row.score);
            }
            break;
        }
        case kCockpitContinue:
        case kCockpitJoinCountDown:
            if (g_frame % 120 < 60) {
                if (CanContinue()) {
                    AppendPlayer(out, size, player_);
                    Append(out, size, " %s", Msg(295));
                    *capAt = static_cast<int>(std::strlen(out));
                    // Added after capAt is taken, so DrawWithCap sets the number to the right of
                    // the cap.
                    Append(out, size, " %d", countDown_.value);
                } else {
                    Append(out, size,
                           HasCoins() ? "%dP ADD %d COIN(S) %d" : "%dP INSERT %d COIN(S) %d",
                           player_, GetCoinsToContinue(), countDown_.value);
                }
            } else {
                Append(out, size, "%s %d", Msg(300), countDown_.value);
            }
            break;
        case kCockpitNameEntry:
            if (nameCounter_ < 300) {
                if (g_frame % 60 < 50) {
                    const int score = GetScorePlace();
                    const int streak = GetStreakPlace();
                    if (score > 0) Append(out, size, "%s %2d", Msg(301), score);
                    else if (streak > 0) Append(out, size, "%s %2d", Msg(302), streak);
                }
            } else if (nameCounter_ >= 360) {
                if (nameDone_) {
                    // The four spaces stand in for the gap and two-digit seconds of the entry
                    // text, so the centred name keeps its place when the entry ends.
                    if (g_frame % 30 < 20) Append(out, size, "%.3s    ", entry_.name);
                } else {
                    // Entered letters, then the blinking cursor letter, then blanks: with K
                    // entered and the cursor on B this gives "KB ". Blank places keep the width
                    // constant.
                    char cells[4] = {' ', ' ', ' ', '\0'};
                    for (int i = 0; i < 3; ++i) {
                        if (i < entry_.length) cells[i] = entry_.name[i];
                        else if (i == entry_.length && g_frame % 60 < 50) cells[i] = NameEntry::kAlphabet[entry_.cursor];
                    }
                    Append(out, size, "%s  %2d", cells, (kEntryFrames - entry_.elapsed) / 60);
                }
            }
            break;
        case kCockpitGameOver: AppendText(out, size, Msg(293)); break;
        case kCockpitRanking:
        case kCockpitTitle: AppendText(out, size, " "); break;
        default: break;
    }
}

// Leaves out empty when credits are not to be shown: in free play, once the hold after a coin is
// over, on the continue screen, or in play while no game runs.
void CCockpitTask::BuildCreditText(char* out, int size) const {
    const GameState& game = GetGameState();
    if ((!game.playing && state_ == kCockpitInPlay) || state_ == kCockpitContinue ||
        GetGameOptions().system.IsFreePlay() || creditCounter_ > kCreditHold)
        return;
    Append(out, size, "%s %d", Msg(303), GetCredits());
}

void CCockpitTask::DrawLowerLine() {
    int x = 0;
    if (GetGameOptions().system.operationMode == 0) {
        const bool otherContinues = other_ && other_->state_ == kCockpitContinue;
        // With this setting one credit line serves both sides, so exactly one task may draw it:
        // side 1 while it is in its continue state, else side 0. As BuildCreditText gives a
        // continuing side nothing, the line is empty while either side continues.
        if (side_ == 0 ? otherContinues : state_ != kCockpitContinue) return;
        x = kW / 2;
    } else {
        x = side_ == 0 ? kW / 2 - kW / 4 : kW / 2 + kW / 4;
    }
    char text[kLine] = {};
    BuildCreditText(text, sizeof text);
    std::snprintf(lowerText_, sizeof lowerText_, "%s", text);
    if (lower_) lower_->DrawTextCentered(text, x, kH * 15 / 16, kWhite);
}

// ---------------------------------------------------------------------------
// CCockpitManager
// ---------------------------------------------------------------------------

CCockpitManager* CCockpitManager::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) CCockpitManager(manager, scene, priority);
}

CCockpitManager::CCockpitManager(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, nullptr) {
    for (int s = 0; s < 2; ++s) tasks_[s] = new (std::nothrow) CCockpitTask(manager, scene, priority, s);
    // Needs a second loop, as each task is given the other and both must exist first.
    for (int s = 0; s < 2; ++s)
        if (tasks_[s]) tasks_[s]->SetOwner(this, tasks_[1 - s]);
}

CCockpitManager::~CCockpitManager() {
    for (CCockpitTask*& t : tasks_) {
        if (!t) continue;
        // Cutting the link first keeps a task's destructor from calling Forget on a manager that
        // is being destroyed.
        t->SetOwner(nullptr, nullptr);
        // Tasks outside a task manager belong to the manager alone.
        if (!t->GetManager()) delete t;
        t = nullptr;
    }
    // Cleared only when it still points here, so a newer manager is left in place.
    if (GetGameState().cockpit == this) GetGameState().cockpit = nullptr;
}

void CCockpitManager::Forget(CCockpitTask* task) {
    for (int s = 0; s < 2; ++s)
        if (tasks_[s] == task) {
            tasks_[s] = nullptr;
            // The remaining task must lose its pointer to the one going away, since DrawLowerLine
            // reads the other side's state.
            if (tasks_[1 - s]) tasks_[1 - s]->SetOwner(this, nullptr);
        }
}

void CCockpitManager::ResetTasks() {
    for (CCockpitTask* t : tasks_)
        if (t) t->Reset();
}

void CCockpitManager::SetVisible(int upper, int lower) {
    for (CCockpitTask* t : tasks_)
        if (t) t->SetVisible(upper, lower);
}

void CCockpitManager::SetWaitMessage(int flag) {
    for (CCockpitTask* t : tasks_)
        if (t) t->SetWaitMessage(flag);
}

int CCockpitManager::IsAnyBusy() {
    int busy = 0;
    for (CCockpitTask* t : tasks_)
        if (t) busy |= t->IsBusy();
    return busy;
}

void CCockpitManager::ClearBusy() {
    for (CCockpitTask* t : tasks_)
        if (t) t->ClearBusy();
}

void CCockpitManager::SetMode(int mode) {
    for (CCockpitTask* t : tasks_)
        if (t) t->SetMode(mode);
}

void CCockpitManager::SetInfoNumber(int32_t value) {
    for (CCockpitTask* t : tasks_)
        if (t) t->SetInfoNumber(value);
}

// Call it after SetMode, which clears the flag; only the ranking mode uses it.
void CCockpitManager::SetPromptAtFoot() {
    for (CCockpitTask* t : tasks_)
        if (t) t->SetPromptAtFoot();
}
