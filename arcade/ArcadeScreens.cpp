/*
 * Implements the arcade screens shown between battles: character, stage and battle introductions,
 * win comment, continue, game over and new challenger. In most of them Init sets up the base
 * class, OnMainEnter fills the layout, and the Update methods then read input, play cues and count
 * frames. Input and timers set flags such as skip_ and challenger_, which lead to state 6, where
 * Leave runs frame by frame until the fade is over and picks the next sequence. The screens share
 * the game state, the two sides' cockpit tasks and the common picture pack, so what one screen
 * writes there, such as the final battle flag, steers the next.
 */
#include "arcade/ArcadeScreens.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "arcade/MessageTask.h"
#include "app/Application.h"
#include "app/BattleState.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "app/GameUtil.h"
#include "app/MusicControl.h"
#include "app/SequenceFactory.h"
#include "input/GameInput.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextRandom.h"
#include "engine/NextSoundBank.h"
#include "engine/NextTex.h"
#include "effects/particle/ParticleTask.h"

namespace {

// The large portrait, the small one, and the shift that is applied to the large one.
struct CharaPictures {
    int32_t anime, anime2;
    float x, y;
};
// Indexed by fighter. The offset is taken from here even when a fighter's own pictures replace the
// shared ones.
const CharaPictures kCharaPictures[kCharacterCount] = {
    {30, 15, 20, 0},  {27, 17, 0, 0},  {29, 10, 0, 0},  {28, 19, 20, -20}, {22, 8, -50, 0},
    {25, 13, 40, 40}, {24, 11, 0, 0},  {23, 14, 30, 0}, {30, 15, 0, 0},    {20, 12, 0, 0},
    {21, 9, 70, 0},   {30, 15, 0, 0},  {7, 16, 0, 0},   {26, 18, -50, 0},  {21, 9, 70, 0},
};
const CharaPictures& Chara(int32_t c) { return kCharaPictures[c >= 0 && c < kCharacterCount ? c : 0]; }

// The fighters above that share another's pictures (8, 11, 14) have their
// own after picture 97 in a pack that carries them: large portraits
// 98..100, small ones 101..103, side 0's titles 104..106, side 1's
// 107..109. An older pack keeps the shared ones.
constexpr int32_t kOwnRowFighters[3] = {8, 11, 14};
constexpr int32_t kOwnLarge = 98, kOwnSmall = 101, kOwnTitle0 = 104, kOwnTitle1 = 107, kOwnLast = 109;
// Gives the fighter's place 0..2 in the extra rows, or -1 for the shared pictures. The last extra
// picture stands for the whole set, so a pack must carry all of them or none. Fighter 11 has place
// 1: large 99, small 102, titles 105 and 108. The pack is asked on each call, so nothing needs
// refreshing after it loads.
int32_t OwnRow(int32_t c) {
    for (int32_t k = 0; k < 3; ++k)
        if (kOwnRowFighters[k] == c) {
            CMenuResourceManager* common = GetCommonMenuResource();
            return common && common->GetImage(kOwnLast, nullptr, nullptr) ? k : -1;
        }
    return -1;
}

const int32_t kTitle0[kCharacterCount] = {45, 49, 47, 42, 43, 55, 48, 44, 45, 40, 36, 45, 37, 56, 36};
const int32_t kTitle1[kCharacterCount] = {57, 53, 52, 50, 51, 58, 46, 54, 57, 41, 38, 57, 39, 59, 38};
// How far side 1's title is moved down on the intermission, by fighter.
const int32_t kTitle1Y[kCharacterCount] = {10, 5, 5, 10, 5, 10, 5, 5, 0, 5, 0, 0, 0, 5, 0};
// Indexed by distance from 'a'; upper and lower case share one picture.
const int32_t kLetters[26] = {64, 79, 85, 77, 82, 83, 71, 68, 86, 80, 65, 75, 61,
                              62, 81, 76, 72, 69, 84, 73, 74, 66, 60, 70, 67, 78};
constexpr int32_t kLetterFallback = 63;
// The picture of the letter a, whose height serves as the line height for names on two lines.
constexpr int32_t kLetterHeightPicture = 64;

// Six pictures, then the map marker's position. The pictures go to the items of kStageItems in the
// same order, so both lists must change together. Stages 10 and 11 repeat the rows of 1 and 4.
const StageIntroRow kStageRows[12] = {
    {{19, 46, 61, 45, 60, 28}, 540, 330},  {{21, 48, 63, 47, 62, 28}, 340, 470},
    {{9, 42, 57, 41, 56, 28}, 970, 380},   {{18, 44, 59, 43, 58, 28}, 830, 520},
    {{15, 36, 65, 35, 64, 28}, 1110, 520}, {{17, 30, 51, 29, 50, 27}, 235, 305},
    {{20, 34, 53, 33, 52, 27}, 950, 175},  {{22, 40, 55, 39, 54, 28}, 370, 360},
    {{16, 32, 67, 31, 66, 27}, 1060, 420}, {{14, 38, 69, 37, 68, 28}, 640, 510},
    {{21, 48, 63, 47, 62, 28}, 340, 470},  {{15, 36, 65, 35, 64, 28}, 1110, 520},
};
const int32_t kStageItems[6] = {14, 20, 21, 22, 23, 19};

const int32_t kDigits[10] = {6, 14, 5, 9, 7, 11, 12, 8, 10, 13};
// Between the item batches (which close at 1000 and open again at 2000):
// the window batch of a key cap draws over every item below 1000.
constexpr uint32_t kPromptCapPriority = 1500;
constexpr float kPromptCapGap = 12.0f;

ICockpitManager* Cockpit() { return GetGameState().cockpit; }
ICockpitTask* CockpitTask(int side) { return Cockpit() ? Cockpit()->GetTask(side) : nullptr; }
void SetWaitMessage(int flag) {
    if (ICockpitManager* c = Cockpit()) c->SetWaitMessage(flag);
}
bool IsCountDown(int side) {
    ICockpitTask* t = CockpitTask(side);
    return t && t->IsCountDownMode();
}
// The route's final battle lost: the run is over, so the side's cockpit goes
// straight to its name entry and never counts down.
bool LostRouteFinal(int side) {
    // A set maxWins does not tell a loss from a win, because a won final battle sets it too; hence
    // the tests for an unfinished route and for the losing side.
    const GameState& game = GetGameState();
    if (game.mode != GameMode::ArcadeSide0 && game.mode != GameMode::ArcadeSide1) return false;
    const PlayerProgress& p = game.progress[side];
    return p.battleIndex == kRouteBattles - 1 && p.maxWins && !p.finished && GetBattleState().matchLoserSide == side;
}
// While this holds, the intermission neither starts the final battle's music nor stops the music
// when it leaves.
bool StoryMusicLocked() {
    GameState& game = GetGameState();
    return game.mode == GameMode::Story && game.StoryMusic();
}
int32_t PlayerSideByMode() { return GetPlayerSideByMode(); }
int32_t OpponentSideByMode() { return GetOpponentSideByMode(); }

}  // namespace

int32_t GetCharaLayoutAnime(int32_t c) {
    const int32_t own = OwnRow(c);
    return own >= 0 ? kOwnLarge + own : Chara(c).anime;
}
int32_t GetCharaLayoutAnime2(int32_t c) {
    const int32_t own = OwnRow(c);
    return own >= 0 ? kOwnSmall + own : Chara(c).anime2;
}
// For fighter 11 on side 1 this gives 107 + 1 = 108 with a full pack, otherwise the shared picture
// 57. A fighter out of range gets fighter 0's title.
int32_t GetCharaTitlePicture(int32_t c, int32_t side) {
    const int32_t own = OwnRow(c);
    if (own >= 0) return (side == 0 ? kOwnTitle0 : kOwnTitle1) + own;
    const int32_t safe = c >= 0 && c < kCharacterCount ? c : 0;
    return side == 0 ? kTitle0[safe] : kTitle1[safe];
}
// Either pointer may be null. A fighter out of range gets fighter 0's offset, which is 20, 0.
void GetCharaLayoutOffset(int32_t c, float* x, float* y) {
    if (x) *x = Chara(c).x;
    if (y) *y = Chara(c).y;
}

// Anything that is not a letter, a space or a digit included, gets the fallback picture.
int32_t InterMissionLetterPicture(char c) {
    if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
    return kLetterFallback;
}

const StageIntroRow& GetStageIntroRow(int32_t stage) { return kStageRows[stage >= 0 && stage < 12 ? stage : 0]; }

// Quotes 0..224 form a table of 15 winners by 15 losers: winner 3 against loser 5 gives 3 * 15 + 5
// = 50. In one case out of six the winner uses one of two quotes of its own behind the table, here
// 231 or 232 by the lowest bit of the second draw. Fighter 14, on either side, stays with the
// table.
int32_t ChooseWinQuote(int32_t w, int32_t l, float firstDraw, uint32_t secondDraw) {
    if (w != 14 && l != 14 && firstDraw < 1.0f / 6.0f) return 225 + 2 * w + static_cast<int32_t>(secondDraw & 1u);
    return 15 * w + l;
}

int32_t ContinueDigitPicture(int32_t d) { return d >= 0 && d <= 9 ? kDigits[d] : -1; }

// The circle shrinks from 450 to 150 over ten digits of 120 frames. Digit 9 at frame 0 gives 450,
// digit 5 at frame 60 gives 540 / 1200 = 0.45 and so 315, and digit 0 at frame 120 gives 150. A
// digit that lasts 120 frames ends at the radius where the next begins.
float ContinueSwirlRadius(int32_t k, int32_t d) {
    // The fraction is held to 0..1: the radius never reaches 0 (and never
    // divides the angle step by it).
    float f = (static_cast<float>(k) + 120.0f * static_cast<float>(9 - d)) / 1200.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    return 450.0f + f * (150.0f - 450.0f);
}

// ---------------------------------------------------------------------------
// Character introduction (8)
// ---------------------------------------------------------------------------

CNextSequence* CMenuCharaIntro::Create() { return new (std::nothrow) CMenuCharaIntro; }

void CMenuCharaIntro::Init() {
    CMenuSequence::Init();
    ChangeState(1);
}

// The layout has one portrait item per side: 1 for side 0 and 2 for side 1. The unused one is
// hidden after SetItemsVisible, which would otherwise show it again. Any mode other than
// ArcadeSide0 counts as side 1.
void CMenuCharaIntro::OnMainEnter() {
    SetItemsVisible(true);
    const GameState& game = GetGameState();
    const bool mode1 = game.mode == GameMode::ArcadeSide0;
    const int32_t c = game.selection[mode1 ? 0 : 1].character;
    const int32_t shown = mode1 ? 1 : 2, hidden = mode1 ? 2 : 1;
    SetItemPictureCommon(shown, GetCharaLayoutAnime(c));
    if (CMenuSpriteTask* t = Item(shown)) {
        float x = 0, y = 0;
        GetCharaLayoutOffset(c, &x, &y);
        t->Rect().SetOffset(x, y);
    }
    if (CMenuSpriteTask* t = Item(hidden)) t->SetVisible(false);
}

void CMenuCharaIntro::UpdateInput() { CheckSkip(PlayerSideByMode()); }

void CMenuCharaIntro::UpdateTimer() {
    ++frame_;
    ExitAfter(600);
}

void CMenuCharaIntro::Leave() { GoToSequence(SequenceId::StageIntro); }

// ---------------------------------------------------------------------------
// Stage introduction (9)
// ---------------------------------------------------------------------------

CNextSequence* CMenuStageIntro::Create() { return new (std::nothrow) CMenuStageIntro; }

// The opponent and the stage are settled here and not in OnMainEnter, and fixed_ keeps a second
// Init from choosing again.
void CMenuStageIntro::Init() {
    CMenuSequence::Init();
    if (!fixed_) {
        // Once, whatever happens on the screen afterwards.
        fixed_ = true;
        GameState& game = GetGameState();
        game.SetNextOpponent();
        game.PickNextStage();
        const PlayerProgress& p = game.progress[PlayerSideByMode()];
        // battleIndex starts at 0 while the cockpit shows numbers from 1: index 0 is battle 1.
        if (ICockpitTask* t = CockpitTask(PlayerSideByMode())) t->BattleNumber() = p.battleIndex + 1;
        // The intermission reads this flag to choose its music, its layout and its clear colour.
        game.finalBattle = p.battleIndex + 1 >= kRouteBattles ? 1 : 0;
    }
    ChangeState(1);
}

void CMenuStageIntro::OnMainEnter() {
    GameState& game = GetGameState();
    game.SetPlaying();
    if (ICockpitManager* c = Cockpit()) c->SetVisible(1, 1);
    SetItemsVisible(true);
    stage_ = game.nextStage;
    PlayEffect(1);
    // Stage 9 gets effect 0 on top of the common one.
    if (stage_ == 9) PlayEffect(0);
    SetItemPictureCommon(2, 32);
    SetItemPictureCommon(6, 97);
    const StageIntroRow& row = GetStageIntroRow(stage_);
    for (int i = 0; i < 6; ++i) SetItemPicture(kStageItems[i], row.pictures[i]);
    if (CMenuSpriteTask* marker = Item(3)) marker->SetPosition(row.mapX - 40.0f, row.mapY);
}

void CMenuStageIntro::UpdateInput() {
    CheckNewChallenger();
    CheckSkipByMode();
}

// Wipes open the picture items, and items 24 and 25 ride on the moving edge of items 20 and 21.
void CMenuStageIntro::UpdateScreen() {
    for (int32_t i : {22, 20, 23, 21})
        if (CMenuSpriteTask* t = Item(i))
            if (t->GetStepWait() == 1) t->Rect().StartWipeX(30.0f, 0.2f, true);
    const int32_t followers[2][2] = {{24, 20}, {25, 21}};
    for (const auto& f : followers) {
        CMenuSpriteTask* t = Item(f[0]);
        CMenuSpriteTask* leader = Item(f[1]);
        if (!t || !leader || !(t->GetItemFlags() & kdcs::menu::kItemAnimating)) continue;
        float progress = 0, sx = 0, sy = 0;
        leader->GetRect().GetWipe(&progress, &sx, &sy);
        // The edge runs from the leader's right end to its left end. With a width of 400, progress
        // 0 puts the follower 200 right of the centre, 0.25 puts it 100 right, and 1 puts it 200
        // left.
        t->SetPosition(leader->GetPositionX() + (0.5f - progress) * static_cast<float>(leader->GetRect().width),
                       leader->GetPositionY());
    }
}

void CMenuStageIntro::UpdateTimer() {
    ++frame_;
    ExitAfter(420);
}

// Called each frame until the white fade has ended. The tasks keep running meanwhile, so the
// pictures do not freeze under the fade.
void CMenuStageIntro::Leave() {
    if (stateChanged_) {
        SetFadeColor(0xFFFFFFFFu);
        FadeOut();
    }
    if (taskManager_) taskManager_->Run();
    if (!IsFadeEnd()) return;
    // A challenger goes before the battle that was about to start. In that case the music changes
    // here; on the way to the battle it is left alone.
    if (challenger_) {
        GoToSequence(SequenceId::NewChallenger);
        StopOtherBGM(ArcadeMenuKind::CharaSelect);
    } else {
        GoToSequence(GetGameState().mode == GameMode::Story ? SequenceId::Story : SequenceId::Battle);
    }
}

// ---------------------------------------------------------------------------
// Intermission (10)
// ---------------------------------------------------------------------------

CNextSequence* CMenuInterMission::Create(void* loading) {
    // The argument must point to a CNextTaskInitHelper, since the cast cannot check it. Null is
    // allowed and means there is no helper to wait for.
    return new (std::nothrow) CMenuInterMission(static_cast<CNextTaskInitHelper*>(loading));
}

CMenuInterMission::~CMenuInterMission() {
    // The shared pack outlives every screen.
    resource_ = nullptr;
}

// The file queue must be empty and the helper done; without a helper the queue alone decides.
bool CMenuInterMission::IsNextLoaded() { return !NextFile::IsBusy() && (!loading_ || !loading_->IsLoading()); }

namespace {
bool FinalBattle() { return GetGameState().finalBattle != 0; }
}  // namespace

// Does its own setup in place of the base class's Init, because the layout comes from the shared
// pack, and so goes straight to state 2. In versus modes the final battle flag is ignored for the
// music.
void CMenuInterMission::Init() {
    GameState& game = GetGameState();
    if (game.IsVersusMode() || !FinalBattle()) StartKindBGM();
    else if (!StoryMusicLocked()) PlayBGM(10, true);
    challenger_ = skip_ = 0;
    ShowSequenceSection(this);
    fade_ = CMenuFadeInOutTask::Create(taskManager_, 0);
    BuildLayout(GetCommonMenuResource());
    frame_ = 0;
    // White is used only for a final battle outside story mode; MainFinalBattle turns it black
    // once the fade-in is over.
    if (CApplication* app = GetApplication())
        app->SetClearColor(game.mode == GameMode::Story ? 0xFF000000u
                           : FinalBattle()                ? 0xFFFFFFFFu
                                                          : 0xFF000000u);
    ChangeState(2);
}

// Chooses between the short final battle display and the full layout. frame_ stands still during a
// fade, so the cue frames of both count from the moment the picture is fully visible.
void CMenuInterMission::Main() {
    if (!GetGameState().IsVersusMode() && FinalBattle()) MainFinalBattle();
    else MainStep();
    if (IsFadeEnd()) ++frame_;
}

// Shows just items 101 to 103, without portraits or names, and handles its own timing because
// MainStep does not run on this path.
void CMenuInterMission::MainFinalBattle() {
    if (stateChanged_) {
        FadeIn();
        SetupCameraAndParticles();
        SetItemsVisible(false);
        for (int32_t i : {101, 102, 103})
            if (CMenuSpriteTask* t = Item(i)) t->SetVisible(true);
        PlayEffect(0);
        GetGameState().SetPlaying();
        duration_ = 435;
    }
    if (IsFadeEnd()) {
        if (CApplication* app = GetApplication()) app->SetClearColor(0xFF000000u);
        UpdateInput();
        // A player's skip waits for the loading, but running out of time does not: Leave then does
        // the waiting after its fade.
        if (challenger_ || frame_ >= duration_ || (IsNextLoaded() && skip_)) ChangeState(6);
    }
    if (taskManager_) taskManager_->Run();
}

// Lays the letters out side by side, centred on the place the items have in the layout. With
// widths 30 and 20 the line starts at -25, and the letter centres land at -10 and 15, plus dx. A
// null text counts as empty and switches the items off.
void CMenuInterMission::SpellName(const char* text, int32_t first, int32_t last, float dx, float dy) {
    CMenuResourceManager* common = GetCommonMenuResource();
    const size_t n = text ? std::strlen(text) : 0;
    // Every letter of the text counts for the centring, also those beyond
    // the items: a first line keeps the places it has in the whole name.
    float total = 0;
    std::vector<float> widths;
    for (size_t i = 0; i < n; ++i) {
        int32_t rect[4] = {};
        if (common) common->GetImage(InterMissionLetterPicture(text[i]), nullptr, rect);
        widths.push_back(static_cast<float>(rect[2]));
        total += static_cast<float>(rect[2]);
    }
    float x = -total / 2;
    for (int32_t item = first; item <= last; ++item) {
        CMenuSpriteTask* t = Item(item);
        const size_t i = static_cast<size_t>(item - first);
        if (!t) {
            // An item that does not exist still takes up its letter's width, so the letters after
            // it keep their places.
            if (i < widths.size()) x += widths[i];
            continue;
        }
        // An unused letter stays off whatever the effects start on it.
        if (i >= widths.size()) {
            t->SetActive(false);
            continue;
        }
        SetItemPictureCommon(item, InterMissionLetterPicture(text[i]));
        t->SetActive(true);
        t->SetVisible(true);
        // Move is relative, so the item goes back to its layout place first; without this,
        // spelling a second name would add up the shifts.
        t->ResetPosition();
        t->Move(x + widths[i] / 2 + dx, dy);
        x += widths[i];
    }
}

// Splits three fighters' names over two lines: 10 and 14 after five characters, 12 after six. A
// name that is missing or not longer than its split goes on one line. The items are shared out the
// same way, the first ones to the first line and the rest to the second.
void CMenuInterMission::SpellCharacter(int32_t c, int32_t side, int32_t first, int32_t last) {
    const char* name = GetCharaName(c);
    const int32_t split = c == 10 || c == 14 ? 5 : c == 12 ? 6 : 0;
    if (!split || !name || std::strlen(name) <= static_cast<size_t>(split)) {
        SpellName(name, first, last, 0, 0);
        return;
    }
    CMenuResourceManager* common = GetCommonMenuResource();
    int32_t rect[4] = {};
    if (common) common->GetImage(kLetterHeightPicture, nullptr, rect);
    const float h = static_cast<float>(rect[3]);
    // The shift side 1 would like to have; the block below may reduce it.
    float dx = side == 1 ? (split == 6 ? 200.0f : 150.0f) : 0.0f;
    // Side 1's shift keeps both lines on the screen: the right end of the
    // first line (placed in the whole name) or of the second (centred on
    // its own) stops a margin short of the edge.
    if (CMenuSpriteTask* anchor = Item(first); anchor && dx > 0) {
        // Measures with the same pictures SpellName uses, so the limit fits the line that is
        // really drawn.
        const auto width = [common](const char* text, size_t n) {
            float w = 0;
            for (size_t i = 0; i < n; ++i) {
                int32_t r[4] = {};
                if (common) common->GetImage(InterMissionLetterPicture(text[i]), nullptr, r);
                w += static_cast<float>(r[2]);
            }
            return w;
        };
        const size_t n = std::strlen(name), cut = static_cast<size_t>(split);
        const float whole = width(name, n), firstLine = width(name, cut), secondLine = width(name + cut, n - cut);
        // How far the text reaches right of its anchor. With a whole width of 600 split into 300
        // and 300, the first line ends at 300 - 300 = 0 and the second at 150, so 150 counts.
        const float right = std::max(firstLine - whole / 2, secondLine / 2);
        const float x = anchor->GetEntry().x + kArcadeLayoutOffsetX;
        constexpr float kMargin = 48.0f;
        // If only 120 pixels are left before the margin, a wish of 150 becomes 120; with no room
        // left the shift is 0 and not negative.
        dx = std::max(0.0f, std::min(dx, kArcadeScreenWidth - kMargin - x - right));
    }
    // The first line keeps the places its letters have in the whole name.
    // It stands where a one-line name stands, clear of the title plate
    // above it; the second line goes one letter height lower.
    SpellName(name, first, first + split - 1, dx, 0);
    SpellName(name + split, first + split, last, dx, h);
}

// Fills both halves of the versus picture, with side s using items 94 + s, 33 + s and 99 + s.
// Making the items visible comes first, because SpellCharacter later switches off the letters a
// name does not need.
void CMenuInterMission::OnMainEnter() {
    SetupCameraAndParticles();
    SetItemsVisible(true);
    const GameState& game = GetGameState();
    const int32_t b = game.selection[0].character, c = game.selection[1].character;
    const int32_t both[2] = {b, c};
    for (int s = 0; s < 2; ++s) {
        const int32_t ch = both[s];
        SetItemPictureCommon(94 + s, GetCharaLayoutAnime(ch));
        if (CMenuSpriteTask* t = Item(94 + s)) {
            float x = 0, y = 0;
            GetCharaLayoutOffset(ch, &x, &y);
            t->Rect().SetOffset(x, y);
        }
        SetItemPictureCommon(33 + s, GetCharaLayoutAnime2(ch));
        const int32_t safe = ch >= 0 && ch < kCharacterCount ? ch : 0;
        SetItemPictureCommon(99 + s, GetCharaTitlePicture(ch, s));
        if (CMenuSpriteTask* t = Item(99 + s)) t->Move(0, s == 0 ? 0.0f : static_cast<float>(kTitle1Y[safe]));
    }
    GetGameState().SetPlaying();
    // Each name is written twice, on two sets of 13 letter items. Both calls must get the same
    // fighter, so that the sets match. Letters beyond the 13th have no item and are not shown.
    SpellCharacter(b, 0, 39, 51);
    SpellCharacter(b, 0, 65, 77);
    SpellCharacter(c, 1, 52, 64);
    SpellCharacter(c, 1, 78, 90);
    PlayEffect(1);
    duration_ = 280;
    for (int32_t i = 9; i <= 18; ++i)
        if (CMenuSpriteTask* t = Item(i)) t->SetInheritScale(true);
}

// In mode None a busy cockpit counts as a challenger and so breaks off the intermission. In the
// other modes the usual challenger and skip checks apply.
void CMenuInterMission::UpdateInput() {
    if (GetGameState().mode == GameMode::None) {
        if (ICockpitManager* c = Cockpit())
            if (c->IsAnyBusy()) challenger_ = 1;
        return;
    }
    CheckNewChallenger();
    CheckSkipByMode();
}

void CMenuInterMission::UpdateScreen() {
    if (frame_ == 75) PlayEffect(2);
}

// The cues follow frame_, side 0's fighter first and side 1's 150 frames later. A player who skips
// early does not hear the later ones.
void CMenuInterMission::UpdateSound() {
    const GameState& game = GetGameState();
    switch (frame_) {
    case 60: PlaySE(GetCharaCallSE(game.selection[0].character)); break;
    case 65: PlaySE(14); break;
    case 140:
        PlaySE(117);
        PlaySE(12);
        break;
    case 210: PlaySE(GetCharaCallSE(game.selection[1].character)); break;
    case 215: PlaySE(14); break;
    default: break;
    }
}

// A challenger leaves at once. The time limit and a skip both wait for the loading, because the
// next battle needs it.
void CMenuInterMission::UpdateTimer() {
    if (challenger_ || (IsNextLoaded() && (frame_ >= duration_ || skip_))) {
        // The pictures may have been held still while waiting, so they are released before the
        // leaving state runs them again.
        for (CMenuSpriteTask* t : items_) t->SetPause(false);
        ChangeState(6);
    } else if (frame_ >= duration_) {
        // The pictures hold still while the loading finishes.
        for (CMenuSpriteTask* t : items_) t->SetPause(true);
    }
}

void CMenuInterMission::Leave() {
    if (stateChanged_) {
        if (fade_) fade_->FadeOut(30, 0xFFFFFF, 0);
        // For a final battle neither the leave sound nor the stop is requested, so its music goes
        // on past this screen.
        if (!FinalBattle() && !StoryMusicLocked()) {
            PlayLeaveSE();
            StopBGM();
        }
    }
    // The fade of fade_ is itself a task and moves on through this call, so it must run before the
    // state of the fade is tested.
    if (taskManager_) taskManager_->Run();
    if (stateChanged_ || (fade_ && fade_->GetFadeState() != 0) || !IsFadeEnd()) return;
    if (CParticleTask* p = CParticleTask::Get()) p->Clear();
    if (challenger_) {
        // With a challenger the battle's loading is given up, so this path does not wait for it to
        // finish.
        NextFile::Restart();
    } else if (!IsNextLoaded()) {
        // Still loading: the screen stays in this state behind its fade and tests again on the
        // next pass.
        frame_ = 0;
        return;
    }
    // Tells the code behind this screen whether to go on to the battle or to treat it as called
    // off.
    GetGameState().intermissionAborted = challenger_;
    Finish();
}

// ---------------------------------------------------------------------------
// Win comment (12)
// ---------------------------------------------------------------------------

CNextSequence* CMenuWinComment::Create() { return new (std::nothrow) CMenuWinComment; }

void CMenuWinComment::Init() {
    CMenuSequence::Init();
    // Comes after the base Init because it needs the task manager and the section.
    CMessageTask::Create(taskManager_, &section_, 0);
    if (ICockpitManager* c = Cockpit()) c->SetInfoNumber(0);
    ChangeState(1);
}

void CMenuWinComment::Main() {
    MainStep();
    if (IsFadeEnd()) ++frame_;
}

// Settles who won, whether the run goes on, and which quote is shown. Leave uses lost_ again, so
// the result is fixed here while the cockpits still show it.
void CMenuWinComment::OnMainEnter() {
    GameState& game = GetGameState();
    const int32_t player = PlayerSideByMode(), opponent = 1 - player;
    lost_ = IsCountDown(player) || LostRouteFinal(player);
    SetWaitMessage(0);
    const GameOptions& options = GetGameOptions();
    const int32_t maxWins = options.rules.GetMaxVsWins();
    // A negative limit means there is none. With a limit of 3, the third win in a row ends the
    // run, and this is tested before a loss is looked at.
    if (options.system.operationMode == 3 ||
        (maxWins >= 0 && game.side[player].streak >= static_cast<uint32_t>(maxWins))) {
        SetWaitMessage(1);
        winner_ = lost_ ? opponent : player;
        game.playing = 0;
    } else if (lost_) {
        if (options.system.continuePlay) {
            // The continue screen clears this word when its digits start; Leave clears it when a
            // newcomer takes over instead.
            if (ICockpitTask* t = CockpitTask(player)) t->ContinueWord() = 1;
        } else {
            SetWaitMessage(1);
        }
        winner_ = opponent;
        game.playing = 1;
    } else {
        winner_ = player;
        game.playing = 1;
        if (game.progress[player].finished) {
            SetWaitMessage(1);
            game.playing = 0;
        }
    }
    SetItemsVisible(true);
    const int32_t w = game.selection[winner_].character, l = game.selection[1 - winner_].character;
    // Both items show the winner, so they need the same picture and the same offset.
    for (int32_t item : {17, 18}) {
        SetItemPictureCommon(item, GetCharaLayoutAnime(w));
        if (CMenuSpriteTask* t = Item(item)) {
            float x = 0, y = 0;
            GetCharaLayoutOffset(w, &x, &y);
            t->Rect().SetOffset(x, y);
        }
    }
    if (CMessageTask* m = GetMessageTask()) {
        MessageLine& line = m->Template();
        line.x = kArcadeScreenWidth / 2 - 450.0f;
        line.y = 530.0f;
        line.color = 0xFF512000u;
        line.scaleX = line.scaleY = 1.0f;
        line.depth = 0.0f;
        line.visible = 0;
        line.speaker = 0xFFFFFFFFu;
        line.spacing = 0.0f;
        m->Speed() = 1.0f;
        const float r = static_cast<float>(RandomReal());
        // The condition repeats the one in ChooseWinQuote, so the second number is drawn only when
        // the quote depends on it. Change the two together.
        const uint32_t second = w != 14 && l != 14 && r < 1.0f / 6.0f ? RandomUInt32() : 0u;
        quote_ = ChooseWinQuote(w, l, r, second);
        m->AddLine(quote_);
        m->SetStartDelay(60);
    }
    NextDebug::Printf("kd10: win comment: side %d (fighter %d) won%s, quote %d\n", winner_, w,
                      lost_ ? " against the player" : "", quote_);
    PlayEffect(0);
    SpawnParticleAtCentre(175, 45, 1001);
}

// After a win only a challenger matters. After a loss the loser may continue, or the other side
// may join and start a run of its own. Once skip_ is set nothing more is read, so StartArcade
// cannot run twice.
void CMenuWinComment::UpdateInput() {
    GameState& game = GetGameState();
    const int32_t player = PlayerSideByMode(), opponent = 1 - player;
    if (!lost_) {
        CheckNewChallenger();
        return;
    }
    if (skip_) return;
    if (game.progress[player].continueFlag) {
        PlaySE(9);
        skip_ = 1;
    } else if (TryJoinPlayer(opponent)) {
        newcomer_ = 1;
        skip_ = 1;
        game.StartArcade(opponent);
    }
}

void CMenuWinComment::UpdateScreen() { SparkleAtBarEnds(1, 2); }

void CMenuWinComment::UpdateSound() {
    if (frame_ == 10) PlaySE(119);
    if (frame_ == 45) PlaySE(10);
}

void CMenuWinComment::UpdateTimer() {
    if (skip_ || challenger_ || newcomer_) ChangeState(6);
}

void CMenuWinComment::UpdateLate() {
    if (CMessageTask* m = GetMessageTask())
        if (m->IsFinished()) skip_ = 1;
}

// The order of the tests is the priority. A finished route comes first, then a run at its limit,
// then the outcomes of a loss, and a challenger last; with none of them the next stage
// introduction follows. A loser who has not continued while continuing is allowed goes to the
// continue screen.
void CMenuWinComment::Leave() {
    if (stateChanged_) {
        SetFadeColor(0xFF000000u);
        FadeOut();
        PlayLeaveSE();
    }
    if (taskManager_) taskManager_->Run();
    if (!IsFadeEnd()) return;
    GameState& game = GetGameState();
    const int32_t player = PlayerSideByMode();
    const PlayerProgress& p = game.progress[player];
    int32_t next = SequenceId::StageIntro, keep = ArcadeMenuKind::StageIntro;
    // The word that ends a run at its win limit is also the one that marks
    // the route's extra battle as played: a won final battle leaves the route
    // finished with it set, and goes to the ending.
    const bool routeWon = !lost_ && !challenger_ && p.finished;
    if (routeWon && GetGameOptions().system.operationMode != 3) {
        next = SequenceId::Ending, keep = ArcadeMenuKind::Ending;
    } else if (GetGameOptions().system.operationMode == 3 || p.maxWins) {
        next = SequenceId::GameOver, keep = ArcadeMenuKind::GameOver;
    } else if (lost_ && p.continueFlag) {
        // Runs before the switch, so the character select already finds the side continued.
        game.ContinueSide(player);
        next = SequenceId::CharaSelect, keep = ArcadeMenuKind::CharaSelect;
    } else if (lost_ && newcomer_) {
        if (ICockpitTask* t = CockpitTask(1 - player)) t->ContinueWord() = 0;
        next = SequenceId::CharaSelect, keep = ArcadeMenuKind::CharaSelect;
    } else if (lost_ && GetGameOptions().system.continuePlay) {
        next = SequenceId::Continue, keep = ArcadeMenuKind::Continue;
    } else if (lost_) {
        SetWaitMessage(0);
        next = SequenceId::GameOver, keep = ArcadeMenuKind::GameOver;
    } else if (challenger_) {
        next = SequenceId::NewChallenger, keep = ArcadeMenuKind::NewChallenger;
    }
    GoToSequence(next);
    StopOtherBGM(keep);
}

// ---------------------------------------------------------------------------
// Continue (15)
// ---------------------------------------------------------------------------

CNextSequence* CMenuContinue::Create() { return new (std::nothrow) CMenuContinue; }

void CMenuContinue::Init() {
    CMenuSequence::Init();
    ChangeState(1);
}

// The digit starts at -1 so that ShowDigit can tell the first digit from a change. side_ is fixed
// here and used to the end, because a player who joins starts a run on the other side.
void CMenuContinue::OnMainEnter() {
    digit_ = -1;
    side_ = GetHumanSide();
    swirlFrames_ = 0;
    swirlAngle_ = 0.0f;
    SetItemsVisible(true);
    const GameState& game = GetGameState();
    const int32_t shownSide = game.mode == GameMode::TimeAttack ? side_ : game.mode == GameMode::ArcadeSide0 ? 0 : 1;
    const int32_t c = game.selection[shownSide].character;
    SetItemPictureCommon(4, GetCharaLayoutAnime(c));
    if (CMenuSpriteTask* t = Item(4)) {
        float x = 0, y = 0;
        GetCharaLayoutOffset(c, &x, &y);
        t->Rect().SetOffset(x, y);
    }
    // The digits wait until 45 frames after the opening effect; PlayEffect's result is used as its
    // length in frames.
    displayStart_ = PlayEffect(1) + 45;
    // The key of Start on the continuing player's device, beside the words
    // that ask for it, above every item of the screen.
    startCap_.Insert(&section_, kPromptCapPriority);
    startCap_.Set(0, InputBits::Start, GetPlayerDevice(side_));
    // Places the cap at once, so it does not show for a frame at its default position.
    FollowPrompt();
}

// The cap stands right of the prompt's plate, as bright as the plate.
void CMenuContinue::FollowPrompt() {
    const CMenuSpriteTask* prompt = Item(3);
    const bool shown = prompt && prompt->IsVisible() && prompt->Sprite().IsShown();
    startCap_.Show(0, shown);
    if (!shown) return;
    // The distance is measured between centres. A plate 200 wide at scale 1 and a cap 40 wide give
    // 100 + 12 + 20 = 132.
    const float half = static_cast<float>(prompt->GetRect().width) * prompt->EffectiveScaleX() / 2;
    const float w = static_cast<float>(startCap_.Width(0));
    startCap_.Place(0, prompt->GetPositionX() + half + kPromptCapGap + w / 2, prompt->GetPositionY());
    // The top byte of the colour is its alpha, brought here to 0..1.
    startCap_.SetAlpha(static_cast<float>(prompt->Sprite().GetColor(0) >> 24) / 255.0f);
}

void CMenuContinue::UpdateLate() { FollowPrompt(); }

void CMenuContinue::UpdateInput() {
    if (challenger_) return;
    const int32_t opponent = OpponentSideByMode();
    if (TryJoinPlayer(opponent)) {
        GetGameState().StartArcade(opponent);
        challenger_ = 1;
    }
}

void CMenuContinue::UpdateSound() {
    if (frame_ == 0) PlaySE(120);
}

// Called on each frame of the count-down, yet it acts only when the digit changes, which keeps the
// sounds and animations from starting over. From 9 to 8, item 21 shows the new 8 while item 19
// takes the old 9 and plays it out.
void CMenuContinue::ShowDigit(int32_t d) {
    if (d < 0 || d > 9) return;
    if (d == digit_) return;
    SetWaitMessage(0);
    const int32_t previous = digit_;
    digit_ = d;
    if (CMenuSpriteTask* t = Item(21)) {
        SetItemPicture(21, kDigits[d]);
        t->SetVisible(true);
    }
    PlayItemAnime(21, 2, 0, 0, 1);
    if (CMenuSpriteTask* t = Item(22)) t->SetDrawEnabled(false);
    if (previous < 0) {
        // The screen may open on a count the win comment has already run
        // down: the layout's digit under the first one (and its shadow)
        // takes that count, not the 9 it was drawn with.
        SetItemPicture(19, kDigits[d]);
        SetItemPicture(20, kDigits[d]);
    } else {
        SetItemPicture(19, kDigits[previous]);
        PlayItemAnime(19, 3);
        if (CMenuSpriteTask* t = Item(20)) t->SetDrawEnabled(false);
        // The animations change with the count. Item 2 has its own for 5 and 4; item 3 changes
        // from 3 downwards; item 9 joins in at 5 and changes again at 3.
        PlayItemAnime(2, d == 4 || d == 5 ? 7 : 5, 0, 2);
        PlayItemAnime(3, d > 3 ? 8 : 6, 0, 3);
    }
    if (d <= 5) PlayItemAnime(9, d > 3 ? 15 : 16);
    PlaySE(7);
    PlaySE(96 + d);
}

// Adds two particles per frame on opposite sides of a shrinking circle. A new digit, or a pending
// coin, sets the circle back to where that digit begins.
void CMenuContinue::Swirl(int32_t d) {
    if (d < 0 || d > 9) return;
    const bool restart = d != swirlDigit_ ||
                         (GetGameState().creditManager &&
                          GetGameState().creditManager->Query(ICreditManager::kCoinPending, kind_) != 0);
    if (restart) swirlFrames_ = 0;
    swirlDigit_ = d;
    ++swirlFrames_;
    const float r = ContinueSwirlRadius(swirlFrames_, d);
    // The angle step grows as the radius shrinks, so the particles keep the same speed along the
    // circle: 3 degrees at radius 450 and 9 degrees at 150.
    swirlAngle_ += 0.05235988f * 450.0f / r;
    const float cx = kArcadeScreenWidth / 2, cy = kArcadeScreenHeight / 2;
    SpawnParticleAt(138, cx + std::sin(swirlAngle_) * r, cy - std::cos(swirlAngle_) * r, 0, 1001);
    const float opposite = swirlAngle_ + 3.14159265f;
    SpawnParticleAt(138, cx + std::sin(opposite) * r, cy - std::cos(opposite) * r, 0, 1001);
}

// Until displayStart_ just the frames are counted and a player who joins is noticed. From then on
// the digit is read from the cockpit each frame, so the cockpit runs the clock and this screen
// only draws it.
void CMenuContinue::UpdateTimer() {
    if (static_cast<int64_t>(frame_) >= displayStart_) {
        ICockpitTask* t = CockpitTask(side_);
        if (static_cast<int64_t>(frame_) == displayStart_ && t) t->ContinueWord() = 0;
        // Without a cockpit the value is -1, which both Swirl and ShowDigit ignore.
        const int32_t d = t ? t->GetCountDownValue() : -1;
        Swirl(d);
        ShowDigit(d);
        ++frame_;
        if (challenger_) {
            ChangeState(6);
            return;
        }
        // Tested before the end of the count-down, so a player who continues on the last moment
        // still gets the sound. If the count has ended without a continue, Leave goes to the game
        // over screen.
        if (GetGameState().progress[side_].continueFlag) {
            PlaySE(9);
            ChangeState(6);
        } else if (!IsCountDown(0) && !IsCountDown(1)) {
            ChangeState(6);
        }
        return;
    }
    ++frame_;
    if (challenger_) ChangeState(6);
}

void CMenuContinue::Leave() {
    if (stateChanged_) leave_ = PlayEffect(0);
    if (taskManager_) taskManager_->Run();
    // Keeps the cap with the prompt while the leaving effect moves or dims it.
    FollowPrompt();
    // Holds the screen for the length of the leaving effect. With 30 frames the first 29 passes
    // return here and the 30th goes on.
    if (leave_ > 0) {
        if (--leave_ > 0) return;
    }
    SetFadeColor(0xFF000000u);
    if (!IsFadeEnd()) return;
    GameState& game = GetGameState();
    if (challenger_) {
        if (ICockpitTask* t = CockpitTask(side_)) t->ContinueWord() = 0;
        GoToSequence(SequenceId::CharaSelect);
        StopOtherBGM(ArcadeMenuKind::CharaSelect);
    } else if (!game.progress[side_].continueFlag) {
        GoToSequence(SequenceId::GameOver);
        StopOtherBGM(ArcadeMenuKind::GameOver);
    } else {
        game.ContinueSide(side_);
        // Time attack and story return straight to the battle; the other modes let the player
        // choose a fighter again.
        const bool direct = game.mode == GameMode::TimeAttack || game.mode == GameMode::Story;
        GoToSequence(direct ? SequenceId::Battle : SequenceId::CharaSelect);
        StopOtherBGM(ArcadeMenuKind::CharaSelect);
    }
}

// ---------------------------------------------------------------------------
// Game over (16)
// ---------------------------------------------------------------------------

CNextSequence* CMenuGameOver::Create() { return new (std::nothrow) CMenuGameOver; }

void CMenuGameOver::Init() {
    CMenuSequence::Init();
    SetWaitMessage(1);
    ChangeState(1);
}

// Counts on every pass, fades included, so the limits of 180 and 960 frames contain the fade-in.
void CMenuGameOver::Main() {
    MainStep();
    ++frame_;
}

void CMenuGameOver::OnMainEnter() {
    SetItemsVisible(true);
    GetGameState().playing = 0;
    // Moves a side that is still scoring or counting down on to mode 5; a cockpit in any other
    // mode is left as it is.
    for (int side = 0; side < 2; ++side)
        if (ICockpitTask* t = CockpitTask(side))
            if (t->IsScoreMode() || t->IsCountDownMode()) t->SetMode(5);
    PlayEffect(0);
}

void CMenuGameOver::UpdateInput() {
    // Early presses are ignored, so that a button still being hit from the battle does not close
    // the screen.
    if (frame_ > 180) CheckSkipByMode();
}

void CMenuGameOver::UpdateScreen() {
    if (frame_ >= 30) SparkleAtBarEnds(11, 12);
}

void CMenuGameOver::UpdateSound() {
    if (frame_ == 30) PlaySE(121);
    if (frame_ == 100) PlaySE(143);
}

void CMenuGameOver::UpdateTimer() {
    // A side that is counting down or entering a name holds the screen, whatever the time. A skip
    // made meanwhile stays in skip_ and takes effect afterwards.
    for (int side = 0; side < 2; ++side)
        if (ICockpitTask* t = CockpitTask(side))
            if (t->IsCountDownMode() || t->IsNameEntryMode()) return;
    if (frame_ > 960 || skip_) ChangeState(6);
}

// Once the fade is over, remaining credits lead back to the title, so that the next game can
// start. Without them story mode goes to the information screen and the rest to the ranking, with
// a save in between when automatic saving is on.
void CMenuGameOver::Leave() {
    if (stateChanged_) {
        SetFadeColor(0xFF000000u);
        FadeOut();
        PlayLeaveSE();
    }
    if (taskManager_) taskManager_->Run();
    if (!IsFadeEnd()) return;
    GameState& game = GetGameState();
    const int32_t mode = game.mode;
    game.RecordCoin();
    int credits = 0;
    // Takes the largest value over both sides, where coins that do not yet make a credit count
    // too.
    if (ICreditManager* c = game.creditManager)
        for (int side = 0; side < 2; ++side)
            credits =
                std::max({credits, c->Query(ICreditManager::kCredits, side), c->Query(ICreditManager::kHasCoins, side)});
    StopBGM();
    if (credits > 0 && !GetGameOptions().system.IsFreePlay()) {
        GoToSequence(SequenceId::Title);
        if (ICockpitManager* c = Cockpit()) c->SetVisible(0, 1);
    } else if (mode == GameMode::Story) {
        GoToSequence(SequenceId::Information);
    } else if (GetGameOptions().system.AutoSave()) {
        // The ranking is handed to the save sequence as its follow-up, so this screen just
        // finishes and does not choose a sequence itself.
        InsertAutoSaveSequence(this, SequenceId::Ranking);
        Finish();
    } else {
        GoToSequence(SequenceId::Ranking);
    }
}

// ---------------------------------------------------------------------------
// New challenger (19)
// ---------------------------------------------------------------------------

CNextSequence* CMenuNewChallenger::Create() { return new (std::nothrow) CMenuNewChallenger; }

// Both items sit in the section's draw list but belong to this object, so they are taken out
// before their memory goes.
CMenuNewChallenger::~CMenuNewChallenger() {
    topSpiral_.Detach();
    endSpiral_.Detach();
}

void CMenuNewChallenger::Init() {
    CMenuSequence::Init();
    ChangeState(1);
}

// The whole layout goes through the whirl: the capture starts after the
// batch opens and the picture comes back after the batch closes.
void CMenuNewChallenger::OnLayoutBuilt() {
    CNextGraphic* graphic = CMenuResourceManager::GetGraphic();
    topSpiral_.SetView(graphic ? graphic->CurrentView() : nullptr);
    endSpiral_.SetTop(&topSpiral_);
    // The priorities 1 and 10000 enclose the layout. An item added outside that range would not be
    // part of the whirl.
    section_.InsertByPriority(&topSpiral_, 1);
    section_.InsertByPriority(&endSpiral_, 10000);
    topSpiral_.SetEnabled(true);
    endSpiral_.SetEnabled(true);
    endSpiral_.SetSpiralAmount(spiral_);
}

void CMenuNewChallenger::OnMainEnter() {
    SetItemsVisible(true);
    PlayEffect(0);
}

void CMenuNewChallenger::UpdateInput() { CheckSkipByMode(); }

// Unwinds the picture from three full turns to none in 120 frames, fast at first and slowing
// towards the end. Frame 0 gives about 18.85 radians and frame 60 about 5.5. From frame 120 the
// amount is set to exactly 0, so no rounding rest keeps the picture twisted.
void CMenuNewChallenger::UpdateScreen() {
    const float t = std::min(static_cast<float>(frame_) / 120.0f, 1.0f);
    spiral_ = t >= 1.0f ? 0.0f : (1.0f - std::sin(t * 1.5707964f)) * 1080.0f * 0.017453292f;
    endSpiral_.SetSpiralAmount(spiral_);
}

void CMenuNewChallenger::UpdateSound() {
    if (frame_ == 0) PlaySE(118);
    if (frame_ == 15) PlaySE(14);
    if (frame_ == 125) PlaySE(12);
}

// The limit of 240 frames leaves the straight picture on screen for about 120 frames after the
// whirl has ended.
void CMenuNewChallenger::UpdateTimer() {
    ++frame_;
    ExitAfterNoChallenger(240);
}

void CMenuNewChallenger::Leave() {
    if (stateChanged_) {
        // The running effects are stopped before PlayLeaveSE, which would otherwise be cut off as
        // well.
        if (CNextSoundBank* bank = GetSEBank()) bank->Stop(-1);
        SetFadeColor(0xFF000000u);
        FadeOut();
        StopOtherBGM(ArcadeMenuKind::CharaSelect);
        PlayLeaveSE();
    }
    if (taskManager_) taskManager_->Run();
    if (IsFadeEnd()) GoToSequence(SequenceId::CharaSelect);
}
