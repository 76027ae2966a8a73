/*
 * Runs the cabinet's test mode as a stack of pages, one handler per call of Run. Run first samples
 * the held inputs and the auto-repeat, the handler then reacts and draws, and the shared title and
 * help lines are drawn last. The sound, system and game pages edit working copies, which reach the
 * real options only through a YES on the save prompt. GoToPage and GoBack keep the page stack, and
 * previous_ tells a page that it has just been entered. Setup runs first and builds the text and
 * patterns the later pages use.
 */
#include "arcade/testmode/ConfigMenu.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "app/Fade.h"
#include "input/GameInputMenu.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "board/Income.h"
#include "board/Jvs.h"
#include "app/MusicControl.h"
#include "records/SaveImage.h"
#include "app/SequenceFactory.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextSound.h"
#include "engine/NextSoundBank.h"

namespace {

// Colours carry alpha in the top byte. In the lists red marks the selected line, cyan a value at
// its default and yellow a selected value at its default.
constexpr uint32_t kYellow = 0xFFFFFF00u, kGreen = 0xFF008000u, kRed = 0xFFFF0000u, kCyan = 0xFF00FFFFu,
                   kWhite = 0xFFFFFFFFu;
constexpr int32_t kTextFont = 1;
// Handed to CockpitFont::Create. The input test is the busiest page with up to 46 text draws a
// frame: 22 for each player and two fixed lines.
constexpr int32_t kTextLines = 64;
// The font's cells are small for a 1280 x 768 screen.
constexpr float kTextScale = 1.5f;
// The bit of the held word in which TestOrService looks for a fresh press.
constexpr int kTestBit = 16;

// This line and the next three are padded to 37 characters with the colon in the same column, so
// that two of them centred one above the other line up in a fixed-width font.
constexpr const char* kHelpUpDown = "   SELECTION : JOYSTICK Up or Down   ";
constexpr const char* kHelpChange = "CHANGE VALUE : JOYSTICK Right or Left";
constexpr const char* kHelpAction = "   ACTION    : Press BUTTON          ";
constexpr const char* kHelpRightLeft = "   SELECTION : JOYSTICK Right or Left";
constexpr const char* kHelpReturn = "RETURN : Press TEST or SERVICE BUTTON";

struct MainEntry {
    const char* name;
    int32_t page;
    const char* description;
};
// Array order is display order. PageMain draws eight rows and clamps its cursor to 0..7, so both
// numbers must change with the size of this table.
const MainEntry kMainEntries[8] = {
    {"SCREEN ADJUSTMENT", CConfigMenuSequence::kScreen, "Adjust the ratio and color of the screen."},
    {"INPUT DEVICE TEST", CConfigMenuSequence::kInput, "BUTTON and JOYSTICK test."},
    {"SOUND TEST", CConfigMenuSequence::kSound, "Tune the volume and sound balance."},
    {"SYSTEM CONFIGURATION", CConfigMenuSequence::kSystem, "Setup coin register setting."},
    {"GAME CONFIGURATION", CConfigMenuSequence::kGame, "Set difficulty level."},
    {"FACTORY SETTING", CConfigMenuSequence::kFactory, "Load default values to the system configuration."},
    {"RESETTING HIGH-SCORE", CConfigMenuSequence::kHighScore, "Clear high-score data."},
    {"EXIT (RESET)", CConfigMenuSequence::kExit, "Return to Game."},
};

struct ListItem {
    const char* name;
    const char* description;
};
// The index is the item number that ValueText, IsDefaultValue, ChangeSound and PageSound test for,
// so a moved row needs the same move in all of them.
const ListItem kSoundItems[6] = {{"SE", "Listen SE."},
                                 {"BGM", "Listen BGM."},
                                 {"SE VOLUME", "Set SE volume."},
                                 {"BGM VOLUME", "Set BGM volume."},
                                 {"BALANCE", "Set panning balance."},
                                 {"RETURN", "End of SOUND TEST."}};
// Items 1 to 3 are left out of the list under free play; the others keep their numbers, so RETURN
// is item 6 in both cases.
const ListItem kSystemItems[7] = {{"COIN SETTING", "Select normal-operation or free play."},
                                  {"COIN", "Set number of coins."},
                                  {"CREDIT", "Set number of credits."},
                                  {"FEE for CONTINUE PLAY", "Set number of coins for continue play."},
                                  {"CONTINUE PLAY", "Set continue play mode."},
                                  {"ATTRACT SOUND", "Attract sound at demo-game."},
                                  {"RETURN", "End of SYSTEM CONFIGURATION."}};
// The first eight rows must stay in the order of kRules, because one item number indexes both
// tables. RETURN, item 8, has no rule behind it.
const ListItem kGameItems[9] = {{"DIFFICULTY", "Game difficulty."},
                                {"TIMER", "Setting time limits for rounds."},
                                {"VS ROUND", "Setting vs round limits for battle."},
                                {"CPU ROUND", "Setting cpu round limits for battle."},
                                {"DAMAGE LV", "Setting lv for damage."},
                                {"DAMAGE DISP", "Damage effect during the game."},
                                {"MAX VS WINS ", "Setting max vs wins."},
                                {"RESELECTION", "Re-selection when new challenger."},
                                {"RETURN", "End of GAME CONFIGURATION."}};

const char* const kOperation[4] = {"NORMAL OPERATION", "VS CABINET COIN  COIN1 = P1 COIN2 = P2", "FREE PLAY",
                                   "EVENT MODE"};
const char* const kDifficulty[5] = {"VERY EASY", "EASY", "NORMAL", "HARD", "VERY HARD"};
const char* const kRounds[5] = {"ROUND 1", "ROUND 3", "ROUND 5", "ROUND 7", "ROUND 9"};
// Entry v stands for 5 * (v + 1) wins, except the last: index 6 is the unlimited setting and also
// the default in kRules.
const char* const kMaxWins[7] = {"Max  5 Wins", "Max 10 Wins", "Max 15 Wins", "Max 20 Wins",
                                 "Max 25 Wins", "Max 30 Wins", "INFINITY"};
const char* const kWith[2] = {"with out", "with"};

// Rule words 1..8 of the working copy: their ranges and defaults.
struct RuleRange {
    // A member pointer lets ChangeGame, ValueText and IsDefaultValue treat the eight rules alike,
    // without a switch over the fields.
    int32_t GameRules::*field;
    // Valid values run from 0 to count - 1; the text tables indexed by the value must have at
    // least this many entries.
    int32_t count;
    // Compared by IsDefaultValue to choose the colour of a value; the code here never writes it
    // into the rules.
    int32_t fallback;
};
// With these defaults the page reads NORMAL, SPEED 2, ROUND 3, ROUND 3, LV 2, with, INFINITY, with
// out.
const RuleRange kRules[8] = {{&GameRules::difficulty, 5, 2},    {&GameRules::timerSpeed, 4, 1},
                             {&GameRules::versusRounds, 5, 1},  {&GameRules::computerRounds, 5, 1},
                             {&GameRules::damageLevel, 5, 1},   {&GameRules::damageDisplay, 2, 1},
                             {&GameRules::maxVersusWins, 7, 6}, {&GameRules::reselection, 2, 0}};

// Brings v into low..high cyclically. The second addition of span is needed because % keeps the
// sign in C++: for -1 in 0..4 the remainder is -1, then -1 + 5 = 4, the last value; 5 gives 0. An
// empty range returns low, which also avoids a division by zero when high is low - 1.
int32_t Wrap(int32_t v, int32_t low, int32_t high) {
    if (high < low) return low;
    const int32_t span = high - low + 1;
    return low + ((v - low) % span + span) % span;
}

// No space is put between number and word, and the S appears from 2 up: 1 gives "1COIN", 2 gives
// "2COINS".
std::string Plural(const char* word, int32_t n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d%s%s", n, word, n > 1 ? "S" : "");
    return buffer;
}

// Colours of the patches: rows 0..3 from a colour to black, rows 4..6
// through a middle colour.
constexpr uint32_t kPatchStart[7] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                     0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
// Indexed by row - 4. With the start and end colours the rows run red, yellow, green; green, cyan,
// blue; and blue, magenta, red.
constexpr uint32_t kPatchMiddle[3] = {0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
constexpr uint32_t kPatchEnd[3] = {0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u};

// Blends each of the three colour bytes from a (t = 0) to b (t = 1) and sets alpha to full
// whatever the inputs hold. Red to black at t = 0.5 gives 255 - 127.5 + 0.5 = 128, so 0xFF800000.
// t must stay within 0..1, or a byte could leave its range and spill into its neighbour.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const float x = static_cast<float>((a >> s) & 255), y = static_cast<float>((b >> s) & 255);
        // Adding 0.5 before the cast, which truncates, rounds to the nearest value.
        out |= static_cast<uint32_t>(x + (y - x) * t + 0.5f) << s;
    }
    return out;
}

// The callers here test the result for null, so the pages also work without a sound bank.
CNextSoundBank* Bank() { return GetSEBank(); }

}  // namespace

// ---------------------------------------------------------------------------
// Auto-repeat
// ---------------------------------------------------------------------------

void TestModeRepeat::Update(uint32_t held) {
    // Each bit has its own counter, so holding one direction does not disturb the repeat of
    // another. Releasing a bit clears its counter, and the next press fires at once.
    for (int b = 0; b < kBits; ++b) {
        const size_t i = static_cast<size_t>(b);
        if (!(held >> b & 1u)) {
            hold_[i] = 0;
            fired_[i] = false;
            continue;
        }
        const int32_t k = ++hold_[i];  // frames held, 1 on the press
        // Fires on the press, then after a pause on frames 34, 38, 42 and so on, that is every
        // fourth frame while the input stays held.
        fired_[i] = k == 1 || (k >= 34 && (k - 34) % 4 == 0);
        if (k > 1000000) hold_[i] = 34;  // keeps the phase, never overflows
    }
}

// ---------------------------------------------------------------------------
// The sequence
// ---------------------------------------------------------------------------

CNextSequence* CConfigMenuSequence::Create() { return new (std::nothrow) CConfigMenuSequence; }

// The squares are members and the section was given their addresses, so they are detached here
// before their memory goes; the text is detached before it is deleted for the same reason.
CConfigMenuSequence::~CConfigMenuSequence() {
    if (text_) {
        text_->Detach();
        delete text_;
    }
    for (CNextSquare& s : grid_) s.Detach();
    for (CNextSquare& s : corners_) s.Detach();
    for (CNextSquare& s : patches_) s.Detach();
    // savedClear_ holds the application's colour only once PageSetup has run; without this test a
    // sequence destroyed earlier would install a colour it never read.
    if (built_)
        if (CApplication* app = GetApplication()) app->SetClearColor(savedClear_);
    HideSequenceSection(this);
}

void CConfigMenuSequence::Record(uint32_t kind) {
    if (IIncome* income = GetIncome()) income->Record(kind, 0);
    NextDebug::Printf("test mode: income 0x%X\n", kind);
}

// Builds one word with a bit per menu input, read for index 0, which is player 1 on the input test
// page. When heldForTest_ is set, its word replaces the real inputs entirely.
uint32_t CConfigMenuSequence::ReadHeld() const {
    if (heldForTest_) return *heldForTest_;
    uint32_t held = 0;
    for (int b = 0; b < TestModeRepeat::kBits; ++b)
        if (IsMenuHeld(b, 0)) held |= 1u << b;
    return held;
}

// True on the frame one of the six buttons in player 1's selected layout goes down. It reads the
// layout from the stored options, not from the system page's working copy. The selection is
// clamped because it indexes a pair of layouts.
bool CConfigMenuSequence::Decide() const {
    const SystemConfig& s = GetGameOptions().system;
    const int32_t selection = std::clamp(s.layoutSelection[0], 0, 1);
    const KeyMap& row = s.layouts[0][selection];
    for (int k = 0; k < 6; ++k) {
        const int32_t bit = row.slot[k];
        // A stored bit number outside a word names no input.
        if (bit < 0 || bit >= 32) continue;
        // Down now and up one frame ago: a button held from one page into the next does not decide
        // there again.
        if ((heldNow_ >> bit & 1u) && !(heldBefore_ >> bit & 1u)) return true;
    }
    return false;
}

// Two sources count as the same request: the input bit and the test switch of the I/O board. Both
// react to the change from off to on, so a switch left on leaves a single page, not the whole
// stack. Without a board only the input bit counts.
bool CConfigMenuSequence::TestOrService() const {
    if ((heldNow_ >> kTestBit & 1u) && !(heldBefore_ >> kTestBit & 1u)) return true;
    IJVS* board = GetJVS();
    const bool on = board && board->IsTestSwitchOn();
    return on && !boardBefore_;
}

// Opens page n above the current one. The cursor state is pushed together with the page so that
// GoBack can restore both, and the two stacks must stay equally deep. Setting previous_ to the
// page being left makes the new page see a foreign value and run its entry code.
void CConfigMenuSequence::GoToPage(int32_t n) {
    cursors_.Push();
    cursors_.SetCursor(0);
    pageStack_.push_back(page_);
    previous_ = page_;
    page_ = n;
    firstFrame_ = true;
}

void CConfigMenuSequence::GoBack() {
    cursors_.Pop();
    cursors_.changed = 0;
    // An empty stack has nowhere to go back to: the page stays.
    if (pageStack_.empty()) return;
    // The page returned to also finds a foreign value here, so a list page reached by a single
    // GoBack would load its working copy afresh. The save prompt goes back twice in one frame and
    // so passes the list without running it.
    previous_ = page_;
    page_ = pageStack_.back();
    pageStack_.pop_back();
    firstFrame_ = true;
}

void CConfigMenuSequence::Run() {
    // Has to come before the new sample: Decide and TestOrService find a press by comparing the
    // two words.
    heldBefore_ = heldNow_;
    heldNow_ = ReadHeld();
    repeat_.Update(heldNow_);
    // The text is rebuilt from nothing each frame. Pages draw straight into it, so the clearing
    // must come before the page runs.
    if (text_) text_->ClearText();
    firstFrame_ = false;
    switch (page_) {
    case kSetup: PageSetup(); break;
    case kWait: PageWait(); break;
    case kMain: PageMain(); break;
    case kScreen: PageScreen(false); break;
    case kInput: PageInput(); break;
    case kSound: PageSound(); break;
    case kSystem: PageSystem(); break;
    case kGame: PageGame(); break;
    case kFactory:
    case kHighScore:
    case kSavePrompt: PageChoice(page_); break;
    case kScreen2: PageScreen(true); break;
    // Returns at once because this page has already asked for the sequence to end; nothing may be
    // drawn or sampled after it.
    case kExit: PageExit(); return;
    default: break;
    }
    if (page_ != kExit) DrawTextLines();
    IJVS* board = GetJVS();
    // Stored after the page has run, so that TestOrService compares with the switch of the
    // previous frame however often the page asks.
    boardBefore_ = board && board->IsTestSwitchOn();
}

// Does nothing without a font or for an empty string, which lets pages blank a fixed line by
// clearing it.
void CConfigMenuSequence::DrawLine(const std::string& text, float x, float y, uint32_t colour, bool centred) {
    if (!text_ || text.empty()) return;
    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
    if (centred) text_->DrawTextCenteredScaled(text.c_str(), ix, iy, colour, kTextScale, kTextScale);
    else text_->DrawTextScaled(text.c_str(), ix, iy, colour, kTextScale, kTextScale);
}

// Draws the four shared lines: title at the top, description and two help lines at the bottom.
// They are members and persist from frame to frame, so a page must set or clear each one that an
// earlier page may have left.
void CConfigMenuSequence::DrawTextLines() {
    const float cx = kWidth / 2, lh = lineHeight_;
    DrawLine(lines_[0], cx, lh * 1.5f, kYellow, true);
    DrawLine(lines_[1], cx, kHeight - lh * 6, kYellow, true);
    DrawLine(lines_[2], cx, kHeight - lh * 4, kGreen, true);
    DrawLine(lines_[3], cx, kHeight - lh * 3, kGreen, true);
}

void CConfigMenuSequence::SetHelpList(bool onReturn) {
    lines_[2] = kHelpUpDown;
    lines_[3] = onReturn ? kHelpAction : kHelpChange;
}

// The bank is stopped sound by sound, since more than the last one played may still be running.
void CConfigMenuSequence::StopAllSound() {
    StopBGM();
    if (CNextSoundBank* bank = Bank())
        for (int n = 0; n < bank->GetSoundCount(); ++n) bank->Stop(n);
}

// ---------------------------------------------------------------------------
// Pages 1 to 3
// ---------------------------------------------------------------------------

void CConfigMenuSequence::PageSetup() {
    // Setup takes one frame: it moves on to kWait at its end and no page leads back to it, so the
    // text and patterns are built once.
    Record(0x05000000u);
    GameState& game = GetGameState();
    if (ICreditManager* credits = game.creditManager) credits->OnSideReset(0);
    ResetFade();
    StopAllSound();
    if (ICockpitManager* c = game.cockpit) c->SetVisible(0, 0);
    // The screen-check pictures belong to a 640 x 480 screen; the render
    // size is never that, so the drawn patterns serve.
    pictures_ = false;
    ShowSequenceSection(this);
    text_ = CockpitFont::Create(kTextFont, kTextLines);
    if (text_) {
        section_.InsertByPriority(text_, 0xFFFFFFFEu);
        const int32_t h = text_->GetLineHeight(kTextFont);
        // With no font or a height of zero, lineHeight_ keeps the value it had, so the positions
        // computed from it do not collapse to zero.
        if (h > 0) lineHeight_ = static_cast<float>(h) * kTextScale;
    }
    if (CApplication* app = GetApplication()) {
        // Read before it is overwritten: the destructor gives this colour back to the application.
        savedClear_ = app->GetClearColor();
        app->SetClearColor(0xFF000000u);
    }
    BuildPatterns();
    built_ = true;
    page_ = kWait;
}

void CConfigMenuSequence::PageWait() {
    // Holds the main page back until no file work is running. Nothing is shown meanwhile, as the
    // shared lines are still unset.
    if (NextFile::IsBusy()) return;
    page_ = kMain;
    firstFrame_ = true;
    mainFrames_ = 0;
    cursors_.SetItemCount(8);
}

void CConfigMenuSequence::PageMain() {
    if (page_ != previous_ && pageStack_.empty()) previous_ = page_;
    // Set each frame because the list pages change the count to their own number of items.
    cursors_.SetItemCount(8);
    lines_[0] = "[ TEST MODE ]";
    lines_[2] = kHelpUpDown;
    lines_[3] = kHelpAction;
    if (repeat_.Fired(InputBits::Down)) cursors_.Next();
    if (repeat_.Fired(InputBits::Up)) cursors_.Prev();
    // The cursor indexes kMainEntries directly, so it is clamped first.
    const int32_t sel = std::clamp(cursors_.GetCursor(), 0, 7);
    lines_[1] = kMainEntries[sel].description;
    const float lh = lineHeight_;
    for (int i = 0; i < 8; ++i) {
        const std::string name = std::string(i == sel ? ">" : " ") + kMainEntries[i].name;
        DrawLine(name, kWidth / 8, lh * 4 + lh * static_cast<float>(i), i == sel ? kRed : kWhite, false);
    }
    char banner[64];
    std::snprintf(banner, sizeof banner, "Karvelund    Version %d.%02d%s", 2, 5, "JPN");
    DrawLine(banner, kWidth / 2, kHeight - lh * 2, kWhite, true);
    DrawLine(std::string(18, ' ').append("2007/03/26"), kWidth / 2, kHeight - lh * 1, kWhite, true);
    // Decide is ignored for the first five frames, with the counter at 0 to 4, and accepted from
    // the sixth. The counter goes back to 0 on leaving, so the same delay applies after each
    // return to this page.
    const bool ready = mainFrames_ > 4;
    ++mainFrames_;
    if (ready && Decide()) {
        mainFrames_ = 0;
        GoToPage(kMainEntries[sel].page);
    }
}

// ---------------------------------------------------------------------------
// Patterns
// ---------------------------------------------------------------------------

uint32_t CConfigMenuSequence::PatchColor(int row, int column) {
    // Places outside the patch field give 0, which is also fully transparent; real patches have
    // full alpha.
    if (row < 0 || row >= kPatchRows || column < 0 || column >= kPatchColumns) return 0;
    // Fourteen steps lead from the pure colour in column 0 to black in column 14.
    if (row < 4) return Mix(kPatchStart[row], 0xFF000000u, static_cast<float>(column) / 14.0f);
    const int k = row - 4;
    if (column < 7) return Mix(kPatchStart[row], kPatchMiddle[k], static_cast<float>(column) / 7.0f);
    if (column == 7) return kPatchMiddle[k];
    // The right half restarts its blend at the middle: column 10 is 3/7 of the way to the end
    // colour, column 14 has reached it. Column 7 is the middle itself.
    return Mix(kPatchMiddle[k], kPatchEnd[k], static_cast<float>(column - 7) / 7.0f);
}

// Places the lines and patches, adds them to the section and leaves them disabled. After this
// ShowGrid and ShowPatches only switch them, so nothing is created while a screen page runs.
void CConfigMenuSequence::BuildPatterns() {
    for (int i = 0; i < kGridColumns; ++i) {
        const float x = 64.0f * static_cast<float>(i + 1);
        // The line starts one pixel before the multiple of 64, so the multiple lies within it
        // rather than at its left edge.
        grid_[i].SetRectXYWH(x - 1.0f, 0.0f, kLineWidth, kHeight);
    }
    // Five lines are measured from the top and six from the bottom. With a height of 768 the first
    // of the six is at 384, so the 64 pixel spacing continues unbroken.
    const float ys[kGridRows] = {64, 128, 192, 256, 320, kHeight - 384, kHeight - 320, kHeight - 256,
                                 kHeight - 192, kHeight - 128, kHeight - 64};
    for (int i = 0; i < kGridRows; ++i) grid_[kGridColumns + i].SetRectXYWH(0.0f, ys[i] - 1.0f, kWidth, kLineWidth);
    // Corner markers: an L of two lines in each corner of the screen.
    const float l = kCornerLength, w = kLineWidth;
    const float corners[4][2] = {{0, 0}, {kWidth - l, 0}, {0, kHeight - l}, {kWidth - l, kHeight - l}};
    for (int c = 0; c < 4; ++c) {
        const float x = corners[c][0], y = corners[c][1];
        const bool right = c == 1 || c == 3, bottom = c >= 2;
        // Each corner c owns two squares: 2 * c is the horizontal bar and 2 * c + 1 the vertical
        // one. On the right and bottom edges the thickness is subtracted, so the bar ends at the
        // screen edge instead of beyond it.
        corners_[2 * c].SetRectXYWH(x, bottom ? kHeight - w : 0.0f, l, w);
        corners_[2 * c + 1].SetRectXYWH(right ? kWidth - w : 0.0f, y, w, l);
    }
    // The patches share what is left after a margin of 75 on each side, hence the 150.
    const float pw = (kWidth - 150.0f) / kPatchColumns, ph = (kHeight - 150.0f) / kPatchRows;
    for (int r = 0; r < kPatchRows; ++r)
        for (int c = 0; c < kPatchColumns; ++c) {
            CNextSquare& s = patches_[r * kPatchColumns + c];
            s.SetRectXYWH(75.0f + pw * static_cast<float>(c), 75.0f + ph * static_cast<float>(r), pw, ph);
            s.SetColor(PatchColor(r, c));
        }
    for (CNextSquare& s : grid_) s.SetColor(kWhite), section_.InsertByPriority(&s, 10), s.SetEnabled(false);
    for (CNextSquare& s : corners_) s.SetColor(kWhite), section_.InsertByPriority(&s, 10), s.SetEnabled(false);
    // The patches already have their colours from the loop above, so unlike the lines they are not
    // painted white.
    for (CNextSquare& s : patches_) section_.InsertByPriority(&s, 10), s.SetEnabled(false);
}

void CConfigMenuSequence::ShowGrid(bool on) {
    gridShown_ = on;
    for (CNextSquare& s : grid_) s.SetEnabled(on);
    for (CNextSquare& s : corners_) s.SetEnabled(on);
}

void CConfigMenuSequence::ShowPatches(bool on) {
    patchesShown_ = on;
    for (CNextSquare& s : patches_) s.SetEnabled(on);
}

// Serves both picture pages, first the grid and then the patches. The shared lines are blanked so
// that they do not cover the picture; only the return hint is drawn, by hand.
void CConfigMenuSequence::PageScreen(bool second) {
    lines_ = {};
    if (second) ShowPatches(true);
    else ShowGrid(true);
    DrawLine(kHelpReturn, kWidth / 2, second ? kHeight - lineHeight_ * 2 : kHeight / 2, kGreen, true);
    // Both are read before anything changes. A decide press toggles between grid and patches,
    // while test or service leaves for the main page; if both come together, test wins.
    const bool decide = Decide(), test = TestOrService();
    if (!decide && !test) return;
    ShowGrid(false);
    ShowPatches(false);
    if (!second) {
        if (test) GoBack();
        else GoToPage(kScreen2);
    } else {
        // The patches lie above the grid page on the stack, so one step back shows the grid again
        // and a second one reaches the main page.
        GoBack();
        if (test) GoBack();
    }
}

// ---------------------------------------------------------------------------
// Input test
// ---------------------------------------------------------------------------

void CConfigMenuSequence::PageInput() {
    lines_ = {};
    lines_[0] = "[ INPUT DEVICE TEST ]";
    lines_[2] = kHelpReturn;
    const SystemConfig& s = GetGameOptions().system;
    static const char* const kNames[12] = {"START", "JOYSTICK", "  UP", "  DOWN", "  LEFT", "  RIGHT",
                                           "A",     "B",        "C",    "D",      "G",      nullptr};
    // Shows the state of both players at once, read directly from the inputs and not from the word
    // that drives the menu. Each button is found through that player's selected layout, so the
    // letters follow the configured assignment.
    for (int p = 0; p < 2; ++p) {
        const float x = p == 0 ? kWidth / 4 : kWidth / 2;
        float y = lineHeight_ * 4;
        char head[16];
        std::snprintf(head, sizeof head, "PLAYER%1d", p + 1);
        DrawLine(head, x, y, kWhite, false);
        const KeyMap& row = s.layouts[p][std::clamp(s.layoutSelection[p], 0, 1)];
        // START is the row's sixth word; A, B, C, D and G its first five.
        const int32_t bits[11] = {row.slot[5], -1, InputBits::Up, InputBits::Down, InputBits::Left, InputBits::Right,
                                  row.slot[0], row.slot[1], row.slot[2], row.slot[3], row.slot[4]};
        for (int k = 0; k < 11; ++k) {
            y += lineHeight_;
            DrawLine(kNames[k], x, y, kWhite, false);
            // JOYSTICK is a heading with -1 and gets no state; neither does a button whose stored
            // bit is negative. A bit of 32 or more is shown as OFF without asking the input.
            if (bits[k] < 0) continue;
            const bool on = bits[k] < 32 && IsMenuHeld(bits[k], p);
            DrawLine(on ? "ON " : "OFF ", x + 200.0f, y, on ? kRed : kWhite, false);
        }
    }
    // Buttons do not leave this page, since pressing them is the very thing being tested.
    if (TestOrService()) GoBack();
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

std::vector<int32_t> CConfigMenuSequence::VisibleItems() const {
    // Returns item numbers, not rows. The cursor, the texts and the change methods use these
    // numbers, so hiding an entry does not renumber the rest. Pages without a list give an empty
    // result.
    std::vector<int32_t> out;
    switch (page_) {
    case kSound:
        for (int32_t i = 0; i < 6; ++i) out.push_back(i);
        break;
    case kSystem:
        for (int32_t i = 0; i < 7; ++i)
            if (!(system_.IsFreePlay() && i >= 1 && i <= 3)) out.push_back(i);
        break;
    case kGame:
        for (int32_t i = 0; i < 9; ++i) out.push_back(i);
        break;
    default: break;
    }
    return out;
}

std::vector<std::string> CConfigMenuSequence::ShownItems() const {
    std::vector<std::string> names;
    for (int32_t i : VisibleItems()) {
        if (page_ == kSound) names.push_back(kSoundItems[i].name);
        else if (page_ == kSystem) names.push_back(kSystemItems[i].name);
        else if (page_ == kGame) names.push_back(kGameItems[i].name);
    }
    return names;
}

// Steps through the visible items and wraps at both ends. Under free play the system list is 0, 4,
// 5, 6: down from 0 finds row 0, moves to row 1 and sets the cursor to 4; up from 0 wraps to row
// 3, item 6. A cursor on a hidden item is treated as row 0.
void CConfigMenuSequence::MoveCursor(int step) {
    const std::vector<int32_t> items = VisibleItems();
    if (items.empty()) return;
    const int32_t at = cursors_.GetCursor();
    auto it = std::find(items.begin(), items.end(), at);
    int32_t k = it == items.end() ? 0 : static_cast<int32_t>(it - items.begin());
    k = Wrap(k + step, 0, static_cast<int32_t>(items.size()) - 1);
    cursors_.SetCursor(items[static_cast<size_t>(k)]);
    cursors_.changed = 1;
}

// Formats the value beside item n from the working copies, so an edit shows at once and before it
// is saved. RETURN rows give an empty text.
std::string CConfigMenuSequence::ValueText(int32_t n) const {
    char buffer[64] = {};
    switch (page_) {
    case kSound:
        switch (n) {
        case 0: std::snprintf(buffer, sizeof buffer, "code %1d%1d%1d", seNumber_ / 100 % 10, seNumber_ / 10 % 10, seNumber_ % 10); break;
        case 1: std::snprintf(buffer, sizeof buffer, "code  %1d%1d", bgmNumber_ / 10 % 10, bgmNumber_ % 10); break;
        // The precision cuts the bar to one stroke for each full ten percent and the width pads it
        // to ten: a volume of 75 draws seven strokes and three spaces, so MAX stays in place.
        case 2: std::snprintf(buffer, sizeof buffer, "MIN %-10.*s MAX %3d%%", sound_.seVolume / 10, "||||||||||", sound_.seVolume); break;
        case 3: std::snprintf(buffer, sizeof buffer, "MIN %-10.*s MAX %3d%%", sound_.bgmVolume / 10, "||||||||||", sound_.bgmVolume); break;
        case 4: std::snprintf(buffer, sizeof buffer, "L %+4d R %3d%%", sound_.balance, sound_.balance); break;
        default: break;
        }
        return buffer;
    case kSystem:
        switch (n) {
        // Wrapped so that a stored mode outside 0..3 still picks a valid text; the value itself is
        // not changed.
        case 0: return kOperation[Wrap(system_.operationMode, 0, 3)];
        case 1: return Plural("COIN", system_.coinsPerCredit);
        case 2: return Plural("CREDIT", system_.creditsPerFee);
        case 3: return system_.continueCoins == 0 ? "SAME AS PLAY FEE" : Plural("COIN", system_.continueCoins);
        case 4: return kWith[system_.continuePlay ? 1 : 0];
        case 5: return kWith[system_.attractSound ? 1 : 0];
        default: return "";
        }
    case kGame: {
        if (n < 0 || n >= 8) return "";
        // Wrapped for the text tables only; ChangeGame does its own wrapping when the rule is
        // edited.
        const int32_t v = Wrap(rules_.*kRules[n].field, 0, kRules[n].count - 1);
        switch (n) {
        case 0: return kDifficulty[v];
        case 1: std::snprintf(buffer, sizeof buffer, "SPEED %d", v + 1); return buffer;
        case 2:
        case 3: return kRounds[v];
        case 4: std::snprintf(buffer, sizeof buffer, "LV %d", v + 1); return buffer;
        case 6: return kMaxWins[v];
        // Items 5 and 7 are the two on/off rules.
        default: return kWith[v];
        }
    }
    default: return "";
    }
}

// Decides only how DrawList colours a value. The sound and effect numbers are a choice of what to
// play, not settings, so they never count as default.
bool CConfigMenuSequence::IsDefaultValue(int32_t n) const {
    switch (page_) {
    case kSound:
        return (n == 2 && sound_.seVolume == 75) || (n == 3 && sound_.bgmVolume == 75) || (n == 4 && sound_.balance == 0);
    case kSystem: {
        const int32_t values[6] = {system_.operationMode, system_.coinsPerCredit, system_.creditsPerFee,
                                   system_.continueCoins, system_.continuePlay,   system_.attractSound};
        const int32_t defaults[6] = {0, 1, 1, 0, 1, 1};
        return n >= 0 && n < 6 && values[n] == defaults[n];
    }
    case kGame: return n >= 0 && n < 8 && rules_.*kRules[n].field == kRules[n].fallback;
    default: return false;
    }
}

// Needs page_ to be one of the three list pages. Besides the rows it fills the shared description
// and help lines, which Run draws after the page.
void CConfigMenuSequence::DrawList() {
    const std::vector<int32_t> items = VisibleItems();
    const int32_t sel = cursors_.GetCursor();
    float y = lineHeight_ * 4;
    for (int32_t i : items) {
        const ListItem& item = page_ == kSound ? kSoundItems[i] : page_ == kSystem ? kSystemItems[i] : kGameItems[i];
        const bool selected = i == sel;
        DrawLine(std::string(selected ? ">" : " ") + item.name, kWidth / 8, y, selected ? kRed : kWhite, false);
        const std::string value = ValueText(i);
        const uint32_t colour = IsDefaultValue(i) ? (selected ? kYellow : kCyan) : (selected ? kRed : kWhite);
        DrawLine(value, kWidth / 2, y, colour, false);
        y += lineHeight_;
        if (selected) lines_[1] = item.description;
    }
    // RETURN is the last visible item of each list; on it the help offers a button press instead
    // of a value change.
    const bool onReturn = !items.empty() && sel == items.back();
    SetHelpList(onReturn);
}

// ---------------------------------------------------------------------------
// Sound test
// ---------------------------------------------------------------------------

void CConfigMenuSequence::ApplySound(const SoundConfig& s) {
    // A missing device skips only the device calls; the music volume below is still set.
    CNextSound* device = GetSoundDevice();
    const float se = std::clamp(static_cast<float>(s.seVolume) / 100.0f, 0.0f, 1.0f);
    const float bgm = std::clamp(static_cast<float>(s.bgmVolume) / 100.0f, 0.0f, 1.0f);
    const float pan = std::clamp(static_cast<float>(s.balance) / 100.0f, -1.0f, 1.0f);
    if (device) {
        device->SetVolume(se, 2);
        device->SetVolume(se, 1);
        device->SetVolume(bgm, 0);
        device->SetPan(pan);
    }
    SetBGMVolumeFromOptions(bgm);
}

// Numbers of effects and tracks wrap around, while the levels stop at their limits: one more step
// at 100 stays at 100.
void CConfigMenuSequence::ChangeSound(int32_t item, int step) {
    switch (item) {
    case 0: {
        // An empty bank has nothing to wrap over.
        const int count = Bank() ? Bank()->GetSoundCount() : 0;
        if (count > 0) seNumber_ = Wrap(seNumber_ + step, 0, count - 1);
        break;
    }
    case 1: {
        const int count = GetBGMTrackCount();
        if (count > 0) bgmNumber_ = Wrap(bgmNumber_ + step, 0, count - 1);
        break;
    }
    case 2: sound_.seVolume = std::clamp(sound_.seVolume + step, 0, 100); break;
    case 3: sound_.bgmVolume = std::clamp(sound_.bgmVolume + step, 0, 100); break;
    case 4: sound_.balance = std::clamp(sound_.balance + step, -100, 100); break;
    default: return;
    }
    // A changed level is applied at once, so the sound now playing lets the operator hear it.
    if (item >= 2) ApplySound(sound_);
}

void CConfigMenuSequence::PageSound() {
    if (previous_ != kSound) {
        // Entry: the working copy of the options' sound settings, applied.
        sound_ = GetGameOptions().sound;
        seNumber_ = bgmNumber_ = 0;
        // A timer of -1 is off; from 0 up it counts the frames of the sample playback.
        seTimer_ = bgmTimer_ = -1;
        entryState_[0] = entryState_[1] = 0;
        cursors_.SetItemCount(6);
        ApplySound(sound_);
        previous_ = kSound;
    }
    lines_[0] = "[ SOUND TEST ]";
    const int32_t before = cursors_.GetCursor();
    if (repeat_.Fired(InputBits::Down)) MoveCursor(1);
    if (repeat_.Fired(InputBits::Up)) MoveCursor(-1);
    const int32_t at = cursors_.GetCursor();
    if (at != before) {
        // Items 2 to 4 are the levels. Entering them starts a sample effect and music to judge the
        // setting by; moving among them leaves both running, since the timers are already on. Any
        // move to another item silences everything, including a sound started by hand.
        const bool level = at >= 2 && at <= 4;
        if (level && seTimer_ < 0 && bgmTimer_ < 0) {
            StopAllSound();
            seTimer_ = bgmTimer_ = 0;
        } else if (!level) {
            StopAllSound();
            seTimer_ = bgmTimer_ = -1;
        }
    }
    if (repeat_.Fired(InputBits::Right)) ChangeSound(at, 1);
    if (repeat_.Fired(InputBits::Left)) ChangeSound(at, -1);
    if (seTimer_ >= 0) {
        // The effect sounds on the first frame and then every 60 frames.
        if (seTimer_ % 60 == 0)
            if (CNextSoundBank* bank = Bank()) bank->Play(11, false);
        ++seTimer_;
    }
    if (bgmTimer_ >= 0) {
        // The music starts on the third frame and only once, as the count then runs past 3.
        if (++bgmTimer_ == 3) PlayBGM(12, true);
    }
    DrawList();
    if (TestOrService()) {
        StopAllSound();
        // Leaving without saving puts the options' levels back.
        ApplySound(GetGameOptions().sound);
        // The timers are switched off with the sound, and the return below keeps a button pressed
        // in the same frame from acting on a page already left.
        seTimer_ = bgmTimer_ = -1;
        GoBack();
        return;
    }
    if (!Decide()) return;
    if (at == 0) {
        StopAllSound();
        if (CNextSoundBank* bank = Bank()) bank->Play(seNumber_, false);
    } else if (at == 1) {
        StopBGM();
        PlayBGM(bgmNumber_, true);
    } else if (at == 5) {
        // The prompt serves three pages and uses promptFrom_ to know which working copy to store,
        // so it must be set before the page changes.
        promptFrom_ = kSound;
        GoToPage(kSavePrompt);
    }
}

// ---------------------------------------------------------------------------
// System and game configuration
// ---------------------------------------------------------------------------

void CConfigMenuSequence::ChangeSystem(int32_t item, int step) {
    switch (item) {
    case 0: system_.operationMode = Wrap(system_.operationMode + step, 0, 3); break;
    case 1:
        system_.coinsPerCredit = Wrap(system_.coinsPerCredit + step, 1, 4);
        // The choices for the continue fee depend on the coin setting, so a change of coins or
        // credits puts it back to 0, shown as the same as the play fee.
        system_.SetContinueCoins(0);
        break;
    case 2:
        system_.creditsPerFee = Wrap(system_.creditsPerFee + step, 1, 4);
        system_.SetContinueCoins(0);
        break;
    // The fee runs from 0 to one below the coins per credit: with 3 coins the choices are 0, 1 and
    // 2, with 1 coin only 0 remains.
    case 3: system_.SetContinueCoins(Wrap(system_.continueCoins + step, 0, std::max(system_.coinsPerCredit - 1, 0))); break;
    case 4: system_.continuePlay = system_.continuePlay ? 0 : 1; break;
    case 5: system_.attractSound = system_.attractSound ? 0 : 1; break;
    default: break;
    }
}

// The working copy is loaded on entry alone; loading it each frame would undo every edit. Leaving
// by test or service simply drops it, and the next entry loads the options again.
void CConfigMenuSequence::PageSystem() {
    if (previous_ != kSystem) {
        system_ = GetGameOptions().system;
        cursors_.SetItemCount(7);
        previous_ = kSystem;
    }
    lines_[0] = "[ SYSTEM CONFIGURATION ]";
    if (repeat_.Fired(InputBits::Down)) MoveCursor(1);
    if (repeat_.Fired(InputBits::Up)) MoveCursor(-1);
    const int32_t at = cursors_.GetCursor();
    if (repeat_.Fired(InputBits::Right)) ChangeSystem(at, 1);
    if (repeat_.Fired(InputBits::Left)) ChangeSystem(at, -1);
    DrawList();
    if (TestOrService()) {
        GoBack();
        return;
    }
    if (Decide() && at == 6) {
        promptFrom_ = kSystem;
        GoToPage(kSavePrompt);
    }
}

void CConfigMenuSequence::ChangeGame(int32_t item, int step) {
    // The RETURN row has no entry in kRules, so it must be turned away before the table is
    // indexed.
    if (item < 0 || item >= 8) return;
    int32_t& v = rules_.*kRules[item].field;
    v = Wrap(v + step, 0, kRules[item].count - 1);
}

void CConfigMenuSequence::PageGame() {
    if (previous_ != kGame) {
        // Called on the options themselves before the copy is taken, so whatever it corrects stays
        // in memory even if the edits are not saved.
        GetGameOptions().rules.FixOutOfRange();
        rules_ = GetGameOptions().rules;
        cursors_.SetItemCount(9);
        previous_ = kGame;
    }
    lines_[0] = "[ GAME CONFIGURATION ]";
    if (repeat_.Fired(InputBits::Down)) MoveCursor(1);
    if (repeat_.Fired(InputBits::Up)) MoveCursor(-1);
    const int32_t at = cursors_.GetCursor();
    if (repeat_.Fired(InputBits::Right)) ChangeGame(at, 1);
    if (repeat_.Fired(InputBits::Left)) ChangeGame(at, -1);
    DrawList();
    if (TestOrService()) {
        GoBack();
        return;
    }
    if (Decide() && at == 8) {
        promptFrom_ = kGame;
        GoToPage(kSavePrompt);
    }
}

// ---------------------------------------------------------------------------
// YES / NO pages and saving
// ---------------------------------------------------------------------------

void CConfigMenuSequence::SaveFrom(int32_t page) {
    GameOptions& options = GetGameOptions();
    switch (page) {
    case kSound: options.sound = sound_; break;
    case kSystem: options.system = system_; break;
    case kGame: {
        // The page does not edit ruleSwitch, so its current value is carried across the assignment
        // that replaces the whole rule set.
        const int32_t first = options.rules.ruleSwitch;
        options.rules = rules_;
        options.rules.ruleSwitch = first;
        break;
    }
    default: return;
    }
    Record(0x06000000u);
    // Options reach save.dat with its next write.
    options.Save();
}

// One YES / NO page for the factory setting, the high scores and the save prompt; choice_ is 0 for
// YES and 1 for NO.
void CConfigMenuSequence::PageChoice(int32_t page) {
    if (previous_ != page) {
        // Each visit starts on NO, so a hasty press changes nothing.
        choice_ = 1;
        previous_ = page;
    }
    struct Texts {
        const char* title;
        const char* question;
        const char* yes;
        const char* no;
    };
    static const Texts kFactoryTexts = {"[ FACTORY SETTING ]", "Load setup default?", "Load setup default and return.",
                                        "Keep setting and return."};
    static const Texts kHighScoreTexts = {"[ RESETTING HIGH-SCORE ]", "Clear high-score data?",
                                          "Clear high-score data and return.", "Keep high-score data and return."};
    static const Texts kSaveTexts = {"", "Save all modifications", "Save all modifications and return to game.",
                                     "Return to game without saving modifications."};
    const Texts& t = page == kFactory ? kFactoryTexts : page == kHighScore ? kHighScoreTexts : kSaveTexts;
    // The prompt leaves the title alone, so the heading of the list it was opened from stays on
    // screen.
    if (page != kSavePrompt) lines_[0] = t.title;
    lines_[2] = kHelpRightLeft;
    lines_[3].clear();
    if (repeat_.Fired(InputBits::Left) || repeat_.Fired(InputBits::Right)) choice_ = choice_ ? 0 : 1;
    lines_[1] = choice_ == 0 ? t.yes : t.no;
    const float cy = kHeight / 2;
    DrawLine(t.question, kWidth / 2, cy - lineHeight_ * 2, kWhite, true);
    DrawLine(choice_ == 0 ? "[ YES ]" : "  YES  ", kWidth / 2 - 120.0f, cy, choice_ == 0 ? kRed : kWhite, true);
    DrawLine(choice_ == 0 ? "  NO  " : "[ NO ]", kWidth / 2 + 120.0f, cy, choice_ == 1 ? kRed : kWhite, true);
    const bool decide = Decide(), test = TestOrService();
    if (!decide && !test) return;
    // YES takes a decide press with YES selected; test or service alone counts as NO.
    const bool yes = decide && choice_ == 0;
    if (page == kFactory) {
        if (yes) {
            GetGameOptions().ResetToFactory();
            SaveSaveData();
            Record(0x06000000u);
        }
        GoBack();
    } else if (page == kHighScore) {
        if (yes) {
            GetGameState().ResetRankingAndLog();
            SaveSaveData();
        }
        GoBack();
    } else {
        if (yes) SaveFrom(promptFrom_);
        // The sound page applies levels while they are edited, so a NO must put the stored ones
        // back. After a YES the levels in force are already the saved ones.
        if (promptFrom_ == kSound && !yes) ApplySound(GetGameOptions().sound);
        if (promptFrom_ == kSound) {
            StopAllSound();
            seTimer_ = bgmTimer_ = -1;
        }
        // The first step leaves the prompt, the second the list below it, so both answers end on
        // the main page.
        GoBack();
        GoBack();
    }
    // Run still draws the shared lines after this page; emptied here, they do not show the old
    // question's texts for the last frame.
    lines_ = {};
}

// Tasks are killed and the section hidden before the state changes and the end is requested. The
// clear colour is not restored here but in the destructor.
void CConfigMenuSequence::PageExit() {
    Record(0x08000000u);
    if (taskManager_) taskManager_->KillAll();
    HideSequenceSection(this);
    ChangeState(7);
    RequestSequenceEnd(this);
    page_ = 0;
}

// ---------------------------------------------------------------------------

namespace {
// Adapts Create to the signature the factory expects; the argument is ignored. The result is null
// if the allocation fails, because Create uses the non-throwing new.
CNextSequence* MakeTestMenu(void*) { return CConfigMenuSequence::Create(); }
}  // namespace

// Hands over a creator function rather than an object, so registering builds nothing; the sequence
// is made when the creator is called.
void RegisterTestMenu() { SetTestMenuCreator(MakeTestMenu); }
