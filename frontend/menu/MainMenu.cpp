/*
 * Drives the main menu: eleven rows on two pages, picked with a cursor and turned into a game mode
 * and a next sequence. The sequence at the end creates and loads the screen task, runs it until it
 * is finished, fades out, and passes its result to PrepareMainMenuResult. UpdateMenu takes the
 * screen through opening, input, options and closing, with wait_ holding it back while an effect
 * plays. The row number made from page and cursor ties together table, labels, plates, bars and
 * help. Page and cursor are also kept in file-level variables, so a later menu can open where the
 * last was left.
 */
#include "frontend/menu/MainMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "app/Fade.h"
#include "input/GameInputMenu.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/NetInfo.h"
#include "frontend/widgets/NowLoading.h"
#include "app/SequenceFactory.h"
#include "records/StoryInfo.h"
#include "frontend/title/TitleScreens.h"
#include "records/TrainingInfo.h"
#include "records/UnlockRecord.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextSoundBank.h"
#include "frontend/widgets/TextBox.h"
#include "frontend/widgets/Window.h"
#include "platform/os.h"

namespace kdcs {
namespace menu {

// A row's result equals its index, 0 to 10, and its label's layout entry is 15 plus the index.
// Rows 0 to 5 form page 0, rows 6 to 10 page 1. Plates and bars are found by adding the index to
// kPlateFirst and kBarFirst, so reordering rows affects those entries too.
const MainMenuRow kMainMenuTable[kMainMenuRows] = {
    {15, 164, 0, 8},  {16, 166, 1, 12}, {17, 176, 2, 10}, {18, 175, 3, 11}, {19, 167, 4, 13},  {20, 174, 5, 342},
    {21, 168, 6, 14}, {22, 173, 7, 18}, {23, 169, 8, 15}, {24, 171, 9, 17}, {25, 170, 10, 16},
};

namespace {

constexpr int32_t kMenuBGM = 28;
// The help bar's guide kind and set 0: the confirm guide alone.
constexpr int32_t kConfirmGuide = 0;
constexpr int32_t kSoundBack = 1, kSoundConfirm = 3, kSoundCursor = 5;
constexpr int32_t kPlateFirst = 26, kBarFirst = 37;
constexpr int32_t kRowEntryFirst = 15, kRowEntryLast = 58;
constexpr int32_t kCoveredFirst = 0;
constexpr int32_t kResultQuit = 5, kResultOnline = 9, kResultOptions = 10;
constexpr uint32_t kForeground = 60000;
constexpr int32_t kWindowPriority = 500;
constexpr uint32_t kCloudPriority = 4;
constexpr int32_t kMenuFont = 2, kOtherFont = 6;

int32_t g_page = 0;
int32_t g_cursor = 0;

// Pairs of sprite and frame count, played by StepSpriteSequences. -2 restarts the list after its
// own count, with the last sprite left standing. This loop takes 210 + 5 x 4 calls plus one for
// the marker, 231 in all.
const MainMenuSpriteStep kPlateSteps[] = {{31, 210}, {32, 4}, {33, 4}, {34, 4}, {35, 4}, {36, 4}, {-2, 0}};
const MainMenuSpriteStep kGlintSteps[] = {{9, 50}, {10, 3}, {11, 3}, {12, 3}, {13, 3},
                                          {14, 3}, {15, 3}, {16, 3}, {9, 0},  {-2, 180}};
const MainMenuSpriteStep kEmblemSteps[] = {{17, 12}, {18, 12}, {19, 12}, {-2, 0}};
const MainMenuSpriteStep kEmblem2Steps[] = {{20, 6}, {21, 6}, {22, 6}, {-2, 0}};

void PlaySound(int32_t number) {
    if (CNextSoundBank* bank = GetSEBank()) bank->Play(number, false);
}

void StartMenuMusic() {
    if (GetCurrentBGM() != kMenuBGM) PlayBGM(kMenuBGM, true);
}

const char* LabelText(int32_t row) {
    const char* text = row >= 0 && row < kMainMenuRows ? GetAsciiMessage(kMainMenuTable[row].labelMessage) : nullptr;
    return text ? text : "";
}

// The human side on the menu device, the other side on the other device.
void SetDevices() {
    KDCSInfo& info = GetKDCSInfo();
    GameState& game = GetGameState();
    const int32_t human = info.playerSide == 1 ? 1 : 0;
    game.selection[human].side = human;
    game.selection[human].device = info.menuDevice;
    game.selection[1 - human].side = 1 - human;
    game.selection[1 - human].device = info.otherDevice;
}

}  // namespace

int32_t MainMenuRowOf(int32_t page, int32_t cursor) { return (page == 1 ? kMainMenuPageRows[0] : 0) + cursor; }

void ResetMainMenuCursor() { g_page = 0, g_cursor = 0; }

void SetMainMenuCursor(int32_t row) {
    // Undoes MainMenuRowOf: row 8 becomes page 1, cursor 2. A row out of range is stored as it
    // comes; OnInitialised takes the cursor over only if it lies within the page.
    g_page = row > 5 ? 1 : 0;
    g_cursor = row < 6 ? row : row - 6;
}

int32_t GetMainMenuPage() { return g_page; }
int32_t GetMainMenuCursor() { return g_cursor; }

int32_t MainMenuPulseGrey(int32_t p) {
    // The pulse rises to 255, holds to 510 and falls back to 0 at 765; a tenth of that is added to
    // 229.5. So 0 gives grey 229, 255 to 510 give 255, and 600 folds to 165 and gives 246.
    const int32_t folded = p <= 255 ? p : p <= 510 ? 255 : 765 - p;
    return static_cast<int32_t>(static_cast<float>(folded) * 0.1f + 229.5f);
}

float MainMenuLanguageShift(int32_t language, int32_t entry) {
    static const float kA[7] = {0, 0, 30, 30, 30, 30, 0};
    static const float kB[7] = {0, 0, 0, -20, -20, -20, 0};
    // Languages 2 to 5 alone have offsets, and the test also keeps other values from indexing
    // outside the tables.
    if (language < 2 || language > 5) return 0.0f;
    const auto in = [entry](int32_t from, int32_t to) { return entry >= from && entry <= to; };
    // These ranges are the page 0 rows of four blocks of eleven entries; the ranges below are the
    // page 1 rows of the same blocks. For language 3, kA is 30 and kB is -20, so page 0 entries
    // move by -50 and page 1 entries by 10.
    if (in(15, 20) || in(26, 31) || in(37, 42) || in(48, 53)) return kB[language] - kA[language];
    if (in(21, 25) || in(32, 36) || in(43, 47) || in(54, 58)) return kA[language] + kB[language];
    return 0.0f;
}

// Fills in the game state for the chosen row and returns the sequence to run next. It resets
// progress and scores, so it is meant for the moment the menu is left. Results 8, 9 and 10 change
// nothing and merely name their sequence.
int32_t PrepareMainMenuResult(int32_t result) {
    GameState& game = GetGameState();
    KDCSInfo& info = GetKDCSInfo();
    const int32_t human = info.playerSide == 1 ? 1 : 0;
    switch (result) {
    case 0:
        game.mode = human == 0 ? GameMode::ArcadeSide0 : GameMode::ArcadeSide1;
        SetDevices();
        game.ResetSide(human);
        return SequenceId::CharaSelect;
    case 1: {
        game.progress[human].Reset();
        RankingRow& row = game.side[human];
        row.name[0] = 0;
        row.character = 0, row.score = 0, row.streak = 0;
        SetDevices();
        game.mode = GameMode::Story;
        game.ResetSessionFlags();
        GetStoryInfo().Reset();
        game.battleWord = 0;
        // The information sequence turns these flags into story notices. Clearing them at the
        // start of a story keeps those of an earlier run from showing up after this one.
        std::fill(std::begin(secret::GetSecretRelease().flags), std::end(secret::GetSecretRelease().flags), 0);
        return SequenceId::CharaSelect;
    }
    case 2:
    case 3:
        SetDevices();
        game.progress[0].character = 13;
        game.progress[1].character = 0;
        game.mode = result == 2 ? GameMode::Versus : GameMode::VersusComputer;
        vs::GetVSModeInfo().ClearWins();
        return SequenceId::CharaSelect;
    case 4:
        SetDevices();
        game.mode = GameMode::Survival;
        sr::GetSrInfo().Reset();
        return SequenceId::CharaSelect;
    case 6:
        game.mode = GameMode::Training;
        game.progress[0].character = 13;
        game.progress[1].character = 0;
        SetDevices();
        GetTrainingInfo().SetDummyPlayer(1 - human);
        return SequenceId::CharaSelect;
    case 7:
        game.mode = GameMode::TimeAttack;
        game.progress[0].character = 13;
        game.progress[1].character = 0;
        SetDevices();
        ta::GetTAInfo().Reset();
        return SequenceId::CharaSelect;
    case 8: return SequenceId::MenuKind2;
    case 9: return SequenceId::Matching;
    case 10: return SequenceId::MenuKind1;
    default:  // the quit row and anything unknown
        // Result 5 has no case of its own and lands here. The sequence also passes 5 when it has
        // no screen, so that failure ends at the title with quitRequest set.
        game.quitRequest = 1;
        return SequenceId::Title;
    }
}

// ---------------------------------------------------------------------------
// The item
// ---------------------------------------------------------------------------

void ZQMainMenuItemTask::UpdateItem() {
    // Waits until OnInitialised has supplied the row record. Inactive rows return before the pulse
    // is stepped, so the pulse pauses while the option screen covers them.
    if (!IsActive() || !rowRecord || rowRecord->labelMessage < 0) return;
    const bool current = info_ && info_->cursor == row;
    uint32_t colour;
    int32_t font;
    if (current) {
        const uint32_t v = static_cast<uint32_t>(MainMenuPulseGrey(pulse));
        colour = 0xFF000000u | v << 16 | v << 8 | v;
        font = kMenuFont;
    } else {
        const bool available = !info_ || info_->IsResultAvailable(rowRecord->result);
        colour = available ? 0xFFFFFFFFu : 0x60A0A0A0u;
        font = kOtherFont;
    }
    // The entry's label scale goes with the text: the font scene's own scale
    // would widen the letters' advance a second time.
    const float scale = GetEntry().label[0] > 0.0f ? GetEntry().label[0] : 1.0f;
    SetLabel(LabelText(row), colour, scale, 0, 0, 0, static_cast<int32_t>(GetDrawPriority() + 1), font, 1);
    pulse = NextMainMenuPulse(pulse);
}

// ---------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------

MenuManagerTaskBase* ZQMainmenuManagerTask::Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) ZQMainmenuManagerTask(manager, scene, priority);
}

ZQMainmenuManagerTask::ZQMainmenuManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : MenuManagerTaskBase(manager, scene, priority) {
    // Font -1 means the first font.
    font_ = CockpitFont::Create(0, 64);
    // The option screen is loaded here at once, so it opens without a wait.
    optionTasks_ = CNextTaskManager::Create(scene, "OptionTM");
    options_ = optionTasks_ ? CreateMenuManager(1, optionTasks_, scene, 1) : nullptr;
    if (options_) {
        options_->RequestLoad();
        if (CApplication* app = GetApplication()) app->SetClearColor(0x00000000u);
        // Queued files are read before the first Initialise. The retries are bounded at 1000 with
        // a pause of 1 ms between them, so a layout that does not come delays the menu but cannot
        // hang it.
        NextFile::WaitIdle();
        // The loader is idle, so the layout is there or will never be.
        for (int attempt = 0; attempt < 1000 && !options_->Initialise(); ++attempt) plat::SleepMs(1);
        if (!options_->IsInitialised() || !options_->HasInput()) {
            // Without its layout the option screen has no cursor to read its
            // input and would never answer: the menu goes without it.
            NextDebug::Printf("main menu: the option screen has no layout; options are not offered\n");
            options_->SetAlive(false);
            options_ = nullptr;
        }
    }
    ChangeState(0);
    stateChanged_ = 1;
    wait_ = 0;
    cursor_.depth = 0;
    device_ = GetKDCSInfo().menuDevice;
    // The scene gets the font, but this task owns it: the destructor detaches it before deleting
    // it. The member cloud_ is detached there for the same reason, as its memory goes with this
    // task.
    if (font_ && scene) {
        scene->InsertByPriority(font_, TaskPriority(21));
        font_->SetCapacity(64);
        font_->SetFont(kMenuFont);
        font_->SetEnabled(true);
    }
}

ZQMainmenuManagerTask::~ZQMainmenuManagerTask() {
    cloud_.Detach();
    if (font_) {
        font_->Detach();
        delete font_;
    }
    // The window is a task of the same manager and dies with it; the option
    // screen's tasks go with their own manager.
    if (optionTasks_) optionTasks_->Release();
}

MenuTaskBase* ZQMainmenuManagerTask::CreateItemTask(const MenuSpriteItem&) {
    return new (std::nothrow) ZQMainMenuItemTask(GetManager(), GetScene(), 1000);
}

// Measures the row's text at the label scale of its layout entry, with 1.0 for a missing entry or
// a scale that is not positive. Without a font the width is 0, and a bar is then sized by its
// margin of 180 alone.
int32_t ZQMainmenuManagerTask::LabelWidth(int32_t row) const {
    const MenuTaskBase* label = Item(kMainMenuTable[row].labelEntry);
    const float scale = label && label->GetEntry().label[0] > 0.0f ? label->GetEntry().label[0] : 1.0f;
    return font_ ? font_->MeasureText(LabelText(row), scale) : 0;
}

// The order matters: label scales are adjusted before the widths are measured, because LabelWidth
// reads them, and page and cursor are set before sequences_, whose first entry needs the current
// row.
void ZQMainmenuManagerTask::OnInitialised() {
    info_.ClearItems();
    for (int32_t k = 0; k < kMainMenuRows; ++k) {
        auto* item = dynamic_cast<ZQMainMenuItemTask*>(Item(kMainMenuTable[k].labelEntry));
        if (!item) continue;
        item->rowRecord = &kMainMenuTable[k];
        item->row = k;
        item->valueRecord = const_cast<MainMenuRow*>(&kMainMenuTable[k]);
        item->SetActive(true);
        info_.AddItem(item);
    }
    for (int32_t i : {4, 8, 6})
        if (MenuTaskBase* item = Item(i)) item->SetDrawPriority(kForeground);
    const int32_t language = GetKDCSInfo().language;
    for (int32_t e = 15; e <= 58; ++e)
        if (MenuTaskBase* item = Item(e)) item->MoveX(MainMenuLanguageShift(language, e));
    // The longer words of some languages draw their rows a little smaller:
    // 0.9 and 1.0 of a label drawn at 1.0, so of the layout's own label size.
    const auto shrink = [this](int32_t entry, float factor) {
        if (MenuTaskBase* item = Item(entry)) {
            float& scale = item->Entry().label[0];
            scale = (scale > 0.0f ? scale : 1.0f) * factor;
        }
    };
    // The factor multiplies the layout's scale: 0.8 becomes 0.72, and an unset scale counts as 1.0
    // and becomes 0.9. The factor 1.0 below affects nothing but an unset scale, which it makes
    // 1.0.
    if (language == 4 || language == 5) shrink(19, 0.9f);
    if (language >= 2 && language <= 5) shrink(22, 1.0f);

    page_ = g_page == 1 ? 1 : 0;
    const int32_t count = kMainMenuPageRows[page_];
    cursor_.SetItemCount(count);
    int32_t cursor = std::clamp(cursor_.GetCursor(), 0, count - 1);
    if (g_cursor >= 0 && g_cursor < count) cursor = g_cursor;
    cursor_.SetCursor(cursor);
    info_.cursor = cursor;

    window_ = scn::ZQWindow::Create(GetManager(), GetScene(), kWindowPriority, 5, 0);
    sequences_[0] = {0, 0, kPlateFirst + GetCurrentRow(), kPlateSteps};
    sequences_[1] = {0, 0, 9, kGlintSteps};
    sequences_[2] = {0, 0, 1, kEmblemSteps};
    sequences_[3] = {0, 0, 2, kEmblem2Steps};

    const int32_t h = font_ ? font_->GetLineHeight(-1) : 0;
    int32_t widest = 0;
    for (int32_t k = 0; k < kMainMenuRows; ++k) {
        const int32_t w = LabelWidth(k);
        widest = std::max(widest, w);
        MenuTaskBase* bar = Item(kBarFirst + k);
        // The width is a divisor below, so zero has to be passed over. A label 220 wide over a bar
        // 100 wide moves the bar by 60 and scales it by (220 + 180) / 100 = 4.
        if (!bar || bar->Rect().width == 0) continue;
        const float rw = static_cast<float>(bar->Rect().width);
        bar->MoveX((static_cast<float>(w) - rw) * 0.5f);
        bar->Entry().scaleX = (static_cast<float>(w) + 180.0f) / rw;
        bar->SetEntryScale(bar->Entry().scaleX, bar->Entry().scaleY);
    }
    if (window_) {
        const MenuTaskBase* top = Item(15);
        const MenuTaskBase* bottom = Item(20);
        MenuTaskBase* plate = Item(kPlateFirst);
        // The window is centred between the first and last row of page 0: entries at y 200 and 500
        // give 350. If either is missing, 384 is used.
        const int32_t cy = top && bottom ? static_cast<int32_t>(top->GetEntry().y + bottom->GetEntry().y) / 2 : 384;
        const float labelScale = top && top->GetEntry().label[0] > 0.0f ? top->GetEntry().label[0] : 1.0f;
        int32_t lineHeight = static_cast<int32_t>(static_cast<float>(h) * labelScale);
        // Languages 2 to 5 take the plain line height less 4 in place of the scaled one. The extra
        // 10 for language 2 is doubled in the width, so the window grows by 20.
        if (language >= 2 && language <= 5) lineHeight = h - 4;
        if (language == 2) widest += 10;
        const int32_t width = (plate ? static_cast<int32_t>(plate->GetRect().width) : 0) + 2 * widest;
        CNextGraphic* graphic = Graphic();
        const int32_t screenW = graphic ? static_cast<int32_t>(graphic->RenderWidth()) : 1280;
        window_->SetContentRect(screenW / 2, cy, width, 5 * lineHeight);
    }
    if (help_) {
        int32_t x = 0, y = 0;
        help_->GetTextOffset(&x, &y);
        help_->SetTextOffset(190, y);
        // The confirm guide names the key that confirms here (input bit 6).
        help_->SetGuideButtons(kConfirmGuide, 1 << 1);
    }
    // The items compare info_.cursor with their row in the whole table, so the page-relative value
    // set above is replaced by the full row number.
    info_.cursor = GetCurrentRow();
    CMenuSpriteData* layout = Layout();
    if (layout && GetScene()) {
        cloud_.SetTextures(layout->GetItemSprite(2), layout->GetItemSprite(1), layout->GetItemSprite(0));
        GetScene()->InsertByPriority(&cloud_, kCloudPriority);
        cloud_.SetEnabled(true);
    }
    FadeIn();
    // wait_ is counted down by UpdateMenu. Taking the larger value keeps a short effect from
    // cutting a longer wait.
    wait_ = std::max(wait_, PlayEffect(0));
    ChangeState(0);
}

bool ZQMainmenuManagerTask::RowAvailable(int32_t row) const {
    return row >= 0 && row < kMainMenuRows && info_.IsResultAvailable(kMainMenuTable[row].result);
}

void ZQMainmenuManagerTask::ShowRowHelp() { SetHelp(kMainMenuTable[GetCurrentRow()].helpMessage, kConfirmGuide, 0); }

// Has to follow each change of the current row. One plate and one bar stay active, the first
// sprite sequence is pointed at the new plate, and the particles are rebuilt along the new row.
void ZQMainmenuManagerTask::UpdateHighlight() {
    const int32_t current = GetCurrentRow();
    for (int32_t j = 0; j < kMainMenuRows; ++j) {
        MenuTaskBase* bar = Item(kBarFirst + j);
        MenuTaskBase* plate = Item(kPlateFirst + j);
        const bool on = j == current;
        PlayItemAnimation(kBarFirst + j, on ? 8 : 7, on ? 1 : 0, 0, 0);
        PlayItemAnimation(kPlateFirst + j, on ? 3 : 5, 0, 0, 0);
        if (bar) bar->SetActive(on);
        if (plate) plate->SetActive(on);
    }
    sequences_[0].item = kPlateFirst + current;
    Sparkle();
}

void ZQMainmenuManagerTask::Sparkle() {
    MenuParticles& particles = GetMenuParticles();
    particles.Clear();
    const int32_t row = GetCurrentRow();
    const MenuTaskBase* label = Item(kMainMenuTable[row].labelEntry);
    const MenuTaskBase* bar = Item(kBarFirst + row);
    if (!bar) return;
    const float scale = label && label->GetEntry().label[0] > 0.0f ? label->GetEntry().label[0] : 1.0f;
    const int32_t w = static_cast<int32_t>(static_cast<float>(LabelWidth(row)) * scale);
    // Spreads 20 particles from half a width left of the bar's position in steps of a twentieth:
    // with w = 200 they run from 100 left of it to 90 right of it.
    const float x0 = bar->GetPositionX() - static_cast<float>(w / 2), y = bar->GetPositionY();
    for (int32_t i = 0; i < 20; ++i)
        particles.SpawnAtScreen(129, x0 + static_cast<float>(i) * (static_cast<float>(w) / 20.0f), y, 40000, i);
}

void ZQMainmenuManagerTask::MoveCursor(int32_t delta) {
    const int32_t count = kMainMenuPageRows[page_];
    // Unavailable rows are skipped, at most once round the page.
    for (int32_t tries = 0; tries < count; ++tries) {
        // The sign of delta gives the direction; its size is not used. Going up from cursor 0 on
        // page 1 lands on 4, the last of its five rows.
        if (delta < 0) {
            int32_t c = cursor_.GetCursor() - 1;
            cursor_.SetCursor(c < 0 ? count - 1 : c);
        } else {
            cursor_.Next();
        }
        if (RowAvailable(GetCurrentRow())) break;
    }
    moved_ = 1;
    UpdateHighlight();
}

void ZQMainmenuManagerTask::FlipPage() {
    const int32_t oldPage = page_, oldCursor = cursor_.GetCursor();
    page_ = 1 - page_;
    const int32_t count = kMainMenuPageRows[page_];
    cursor_.SetItemCount(count);
    // The cursor keeps its place where it can: cursor 5 on page 0 becomes 4 on page 1, which is
    // row 10, and flipping back gives 4, not 5.
    cursor_.SetCursor(std::min(oldCursor, count - 1));
    // The test needs the new page and cursor, so it comes after the switch. If the row is
    // unavailable, page, item count and cursor are put back and moved_ is left alone, so the flip
    // causes no sound or help change.
    if (!RowAvailable(GetCurrentRow())) {
        page_ = oldPage;
        cursor_.SetItemCount(kMainMenuPageRows[page_]);
        cursor_.SetCursor(oldCursor);
        return;
    }
    moved_ = 1;
    UpdateHighlight();
}

// The option window's ground is translucent: the rows' labels, plates and
// bars would show through it, so they leave the screen while it is open and
// come back as they were.
void ZQMainmenuManagerTask::SetOptionsOpen(bool open) {
    if (open == (optionsOpen_ != 0)) return;
    optionsOpen_ = open ? 1 : 0;
    // Everything the layout shows but the backdrop: the option screens
    // draw over the sky alone.
    for (int32_t e = kCoveredFirst; e < std::min(ItemCount(), kCoveredFirst + 64); ++e) {
        MenuTaskBase* item = Item(e);
        // One bit per entry, which is why the loop stops at 64. Active items alone are recorded:
        // with row 2 current, bar 39 is the one bar showing, so closing brings it back and leaves
        // the other ten hidden.
        const uint64_t bit = uint64_t{1} << (e - kCoveredFirst);
        if (!item) continue;
        if (open && item->IsActive()) {
            coveredRows_ |= bit;
            item->SetActive(false);
        } else if (!open && (coveredRows_ & bit)) {
            item->SetActive(true);
        }
    }
    if (!open) coveredRows_ = 0;
}

void ZQMainmenuManagerTask::Confirm() {
    const int32_t result = kMainMenuTable[GetCurrentRow()].result;
    if (result == kResultOptions) {
        if (!options_) {
            PlaySound(kSoundBack);
            return;
        }
        SetOptionsOpen(true);
        GetMenuParticles().Clear();
        MenuCommand open{0, 8, 0};
        options_->Command(&open);
        PlaySound(kSoundConfirm);
        if (help_) help_->SetVisible(false);
        return;
    }
    // Quitting resets the remembered position to the first row; other rows are remembered for the
    // next main menu. cursor_ itself does not move, so GetResult still names the quit row.
    if (result == kResultQuit) {
        g_page = 0, g_cursor = 0;
    } else {
        g_page = page_, g_cursor = cursor_.GetCursor();
    }
    PlaySound(kSoundConfirm);
    ChangeState(6);
}

void ZQMainmenuManagerTask::HandleInput() {
    if (finished_) return;
    moved_ = 0;
    if (IsMenuUpRepeat(device_)) MoveCursor(-1);
    else if (IsMenuDownRepeat(device_)) MoveCursor(1);
    if (IsMenuLeftRepeat(device_) || IsMenuRightRepeat(device_)) FlipPage();
    // IsMenuCancelPressed reads the input that confirms in this menu. It comes after the moves, so
    // a press acts on the row reached in this same update.
    if (IsMenuCancelPressed(device_)) Confirm();
    // Steps upwards, wrapping within the page, until the row is available. The bound on tries ends
    // the loop if the page has no such row.
    for (int32_t tries = 0; tries < kMainMenuRows && !RowAvailable(GetCurrentRow()); ++tries) {
        const int32_t c = cursor_.GetCursor() - 1;
        cursor_.SetCursor(c < 0 ? kMainMenuPageRows[page_] - 1 : c);
    }
    info_.cursor = GetCurrentRow();
    // moved_ gathers the moves of this update, so a cursor step and a page flip together give one
    // sound, one help change and one counted input.
    if (moved_) {
        ShowRowHelp();
        PlaySound(kSoundCursor);
        CountInput();
    }
}

void ZQMainmenuManagerTask::Burst() {
    const int32_t row = GetCurrentRow();
    MenuTaskBase* label = Item(kMainMenuTable[row].labelEntry);
    const float t = burst_;
    if (font_ && label) {
        // burst_ runs from 0 to 20. Opacity falls from 255 to 0 while s rises from 1.2 to 2.0,
        // fastest at the start: at t = 10, alpha is 128, k is 0.5 and s is 0.75 x 0.8 + 1.2 = 1.8.
        const int32_t alpha = 255 - static_cast<int32_t>(t / 20.0f * 255.0f);
        const float k = (20.0f - t) / 20.0f;
        const float s = (1.0f - k * k) * 0.8f + 0.2f + 1.0f;
        const float labelScale = label->GetEntry().label[0] > 0.0f ? label->GetEntry().label[0] : 1.0f;
        const char* text = LabelText(row);
        const int32_t h = font_->GetLineHeight(-1);
        const uint32_t colour = static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFFu;
        char prefix[128] = {};
        const float lx = label->GetPositionX(), ly = label->GetPositionY();
        const size_t end = CockpitCutBytes(text, sizeof prefix - 1);
        // Character by character, each a whole one (a UTF-8 sequence).
        for (size_t i = 0, length = 0; i < end; i += length) {
            length = CockpitCharBytes(text + i, 1);
            char one[5] = {};
            std::memcpy(one, text + i, std::min<size_t>(length, 4));
            // The plain width of the text before it places the letter; half of its growth is then
            // taken off, so it swells about its own centre. A letter 20 wide grown to 36 starts 8
            // further left.
            const int32_t before = font_->MeasureText(prefix, labelScale);
            const int32_t grown = font_->MeasureText(one, labelScale * s), plain = font_->MeasureText(one, labelScale);
            const float x = lx + static_cast<float>(before) - static_cast<float>(grown - plain) / 2.0f;
            const float y = ly - static_cast<float>(h / 2) - (static_cast<float>(h) * s - static_cast<float>(h)) / 2.0f;
            font_->DrawTextScaled(one, static_cast<int32_t>(x), static_cast<int32_t>(y), colour, labelScale * s, s);
            std::memcpy(prefix + i, text + i, length);
        }
    }
    // Counts on even without a font or label, so the menu still leaves. State 7 follows the 21st
    // call.
    burst_ += 1.0f;
    if (burst_ > 20.0f) ChangeState(7);
}

void ZQMainmenuManagerTask::StepSpriteSequences() {
    for (MainMenuSpriteSequence& q : sequences_) {
        if (!q.steps) continue;
        const MainMenuSpriteStep* step = &q.steps[q.step];
        // A step lasts as many calls as its count, and at least one. When it is over, -2 restarts
        // the list, -1 stays where it is, and other steps move on; the pointer is fetched again
        // because the index may have changed.
        if (q.counter >= step->frames) {
            if (step->sprite == -2) q.step = 0;
            else if (step->sprite != -1) ++q.step;
            q.counter = 0;
            step = &q.steps[q.step];
        }
        // Markers set no sprite, so the last one stays up. -2 still counts, which turns its frames
        // into a pause before the restart.
        if (step->sprite != -1 && step->sprite != -2) SetItemSprite(q.item, step->sprite, 0, 0);
        if (step->sprite != -1) ++q.counter;
    }
}

void ZQMainmenuManagerTask::UpdateMenu() {
    info_.SetAllAvailable();
    // Until the fade has ended nothing below runs, so wait_, the sprite loops and the option tasks
    // stand still as well.
    if (!IsFadeEnd()) return;
    const bool entering = stateChanged_ != 0;
    const int32_t row = GetCurrentRow();
    switch (state_) {
    case 0:
        wait_ = std::max(wait_, PlayEffect(4));
        PlayItemAnimation(2, 6, 1, 0, 0);
        if (window_) window_->Open();
        StartMenuMusic();
        ChangeState(1);
        break;
    case 1:
        // The window has to report itself open and the effect has to be over before the help
        // appears. Without a window the effect alone decides.
        if (window_ && window_->state == scn::kWindowOpen && wait_ == 0) {
            ShowHelp(kMainMenuTable[row].helpMessage, kConfirmGuide);
            ChangeState(2);
        } else if (!window_ && wait_ == 0) {
            ShowHelp(kMainMenuTable[row].helpMessage, kConfirmGuide);
            ChangeState(2);
        }
        break;
    case 2:
        if (entering) {
            wait_ = std::max(wait_, PlayEffect(3));
            UpdateHighlight();
        }
        if (wait_ == 0) ChangeState(3);
        break;
    case 3:
        if (entering) Sparkle();
        if (optionsOpen_ && options_) {
            MenuCommand done{1, 12, 0};
            // The answer stays 0 until the option screen is done. The close command's answer then
            // decides: nonzero goes through states 4 and 5 to save, with the rows still covered;
            // zero brings the rows back at once.
            options_->Command(&done);
            if (done.answer) {
                MenuCommand close{2, 12, 0};
                options_->Command(&close);
                SetHelp(kMainMenuTable[row].helpMessage, 0, 0);
                if (help_) {
                    help_->SetVisible(true);
                    help_->SetMessage(kMainMenuTable[row].helpMessage);
                    help_->Open(kConfirmGuide, 2, 2);
                }
                if (close.answer) {
                    ChangeState(4);
                } else {
                    StartMenuMusic();
                    SetOptionsOpen(false);
                }
            }
        } else {
            HandleInput();
        }
        break;
    case 4:
        if (mc::IMCTask* storage = mc::GetMCTask()) storage->StartOperation();
        ChangeState(5);
        break;
    case 5: {
        mc::IMCTask* storage = mc::GetMCTask();
        if (storage && storage->IsBusy()) break;
        StartMenuMusic();
        SetOptionsOpen(false);
        ChangeState(3);
        break;
    }
    case 6:
        if (entering) {
            burst_ = 0;
            PlayItemAnimation(kMainMenuTable[row].labelEntry, 5, 0, 0, 0);
            GetMenuParticles().Clear();
            SetItemParticle(132, kBarFirst + row, 0, 40000, 0, 0);
        }
        Burst();
        break;
    case 7:
        if (entering) {
            wait_ = std::max(wait_, PlayEffect(2));
            PlayItemAnimation(kMainMenuTable[row].labelEntry, 5, 0, 0, 0);
            if (MenuTaskBase* bar = Item(kBarFirst + row)) bar->SetActive(false);
            if (window_) window_->Close();
            ClearHelp();
        }
        // finished_ keeps this block to a single run. Row 9, online play, leaves the music on; the
        // other rows stop it.
        if (wait_ == 0 && !finished_) {
            const bool keep = kMainMenuTable[row].result == kResultOnline;
            if (!keep) StopBGM();
            NextDebug::Printf("kd10: main menu leaves with row %d, the music %s\n", row, keep ? "kept" : "stopped");
            GetMenuParticles().Clear();
            finished_ = 1;
        }
        break;
    default: break;
    }
    StepSpriteSequences();
    if (wait_ > 0) --wait_;
    // The option tasks have their own manager, so they are stepped from here. This comes after the
    // switch, so an open command sent above precedes their next step.
    if (optionTasks_) optionTasks_->Run();
}

// Worked out from the live cursor, so the result has to be read while the screen still exists.
int32_t ZQMainmenuManagerTask::GetResult() { return kMainMenuTable[GetCurrentRow()].result; }

}  // namespace menu

// ---------------------------------------------------------------------------
// Sequence 21
// ---------------------------------------------------------------------------

CNextSequence* ZQMainMenuSequence::Create() { return new (std::nothrow) ZQMainMenuSequence; }

ZQMainMenuSequence::~ZQMainMenuSequence() {
    // The loader must not write into the layout once the screen is gone.
    if (NextFile::IsBusy()) NextFile::WaitIdle();
}

void ZQMainMenuSequence::Run() {
    switch (state_) {
    case 0: {
        ShowSequenceSection(this);
        menu::MenuManagerTaskBase* screen = menu::CreateMenuManager(0, taskManager_, &section_, 1);
        screen_ = dynamic_cast<menu::ZQMainmenuManagerTask*>(screen);
        if (screen) load_.Add(screen);
        load_.StartAll();
        CParticleTask::Create(taskManager_, &section_, 0);
        menu::GetMenuParticles().Clear();
        menu::SetMenuView(GetGraphic(), false);
        ChangeState(1);
        break;
    }
    case 1:
        if (load_.IsLoading() || load_.Step()) break;
        if (ICockpitManager* cockpit = GetGameState().cockpit) cockpit->SetVisible(0, 1);
        net::GetNetInfo().ApplyOptions();
        NextDebug::Printf("kd10: frame %u: main menu shown\n", GetApplication()->GetUpdateCount());
        ChangeState(2);
        break;
    case 2:
        if (taskManager_) taskManager_->Run();
        // Without its screen the menu can do nothing but go back.
        if (!screen_ || screen_->IsFinished()) ChangeState(3);
        break;
    case 3: {
        if (!fadeStarted_) {
            SetFadeColor(0xFF000000u);
            FadeOut();
            fadeStarted_ = 1;
        }
        if (!IsFadeEnd()) break;
        // The result is read and the game state prepared before the pointers are dropped and the
        // tasks killed. 5 is the quit result, used when there is no screen to ask.
        const int32_t result = screen_ ? screen_->GetResult() : 5;
        const int32_t next = menu::PrepareMainMenuResult(result);
        NextDebug::Printf("kd10: main menu result %d: mode %d, next sequence %d\n", result, GetGameState().mode,
                          next);
        GetKDCSInfo().MainMenuReturnFlag() = 1;
        load_.Tasks().clear();
        screen_ = nullptr;
        if (taskManager_) taskManager_->KillAll();
        HideSequenceSection(this);
        ChangeState(4);
        EndSequence(this, next);
        break;
    }
    default: RequestSequenceEnd(this); break;
    }
}

}  // namespace kdcs

namespace {

CNextSequence* MakeMainMenu(void*) { return kdcs::ZQMainMenuSequence::Create(); }

SequenceCreator g_logos = nullptr;

// KD10_MENU_START: the boot hands over to the main menu, on the first
// keyboard as the menu device, in place of the logos (once).
CNextSequence* MakeMenuAfterBoot(void*) {
    // Puts the logo creator back first, so the next request for the logos gets the logos and not
    // the menu again.
    RegisterSequenceCreator(SequenceId::CorpLogo, g_logos);
    kdcs::KDCSInfo& info = kdcs::GetKDCSInfo();
    info.SetMenuDevice(0);
    info.SetOtherDevice(1);
    info.SetPlayerSide(0);
    return kdcs::ZQMainMenuSequence::Create();
}

}  // namespace

void RegisterMainMenuModules() {
    kdcs::menu::RegisterMenuManagerKind(0, kdcs::menu::ZQMainmenuManagerTask::Make);
    RegisterSequenceCreator(SequenceId::MainMenu, MakeMainMenu);
    // The second test keeps a repeated registration from saving the hook itself in g_logos, which
    // would lose the real creator. The auto-load notice asks for the logos by number, so swapping
    // the creator is enough to redirect it.
    if (!plat::GetEnv("KD10_MENU_START").empty() && GetSequenceCreator(SequenceId::CorpLogo) != MakeMenuAfterBoot) {
        g_logos = GetSequenceCreator(SequenceId::CorpLogo);
        RegisterSequenceCreator(SequenceId::CorpLogo, MakeMenuAfterBoot);
    }
}
