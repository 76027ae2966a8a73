/*
 * Runs the result screens of survival and time attack as one chain of phases: rows appear and
 * count up, the total settles, a qualifying result gets a fanfare and a name entry, and an exit
 * prompt waits for the last key press. The shared base owns the chain, while the two mode classes
 * supply the row values, the drawing of the total and the access to their ranking tables.
 * UpdateMenu drives it all once a frame, wiping the text and having each step draw its part again,
 * so finished rows and the total must keep being drawn in later phases. Phases are compared with
 * >=, so their numeric order matters. Several steps share effectWait_, a countdown that holds the
 * chain until an effect has played.
 */
#include "frontend/results/ResultScreens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "input/GameInputMenu.h"
#include "app/GameStateWords.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextScene.h"
#include "engine/NextSoundBank.h"
#include "frontend/RenderSpace.h"
#include "frontend/results/NameEntry.h"
#include "frontend/widgets/ButtonMessage.h"
#include "frontend/widgets/WidgetKit.h"

namespace kdcs::menu {

namespace {

constexpr int32_t kLabelFont = 5, kDigitFont = 4, kNameFont = 7;
// Above the items' batch, which runs from 1000 to 2000.
constexpr uint32_t kTextPriority = 2100;
constexpr int32_t kExitPromptPriority = 2200;
constexpr uint32_t kParticlePriority = 40000;
constexpr float kValueScale = 2.0f, kLabelScale = 2.0f, kDigitScale = 3.0f, kNameScale = 2.0f;
// A row's value appears when its counter reaches 25 and takes 40 steps to run up, which ends at
// 65. The tests against 64 in StepRows and FormatRowValue depend on this sum.
constexpr int32_t kCountUpShown = 25, kCountUpSpan = 40;
constexpr int32_t kPopFrames = 20;
constexpr int32_t kSparkleCycle = 240;
constexpr int32_t kMusicResult = 30, kMusicFanfare = 14;
constexpr int32_t kFanfareItem = 64, kFanfareParticleItem = 37, kNameItem = 68, kPlaceItem = 69, kFaceItem = 71;
constexpr int32_t kNameLength = 4, kNameSeconds = 60;
constexpr uint32_t kWhite = 0xFFFFFFu;

// Maps a row, in order of appearance, to its layout item. The companion on the same row is the
// item number plus 15: row 1 uses item 4 and companion 19.
const int32_t kSurvivalRowTable[12] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
const int32_t kSurvivalCompanions[12] = {15, 19, 23, 16, 20, 24, 17, 21, 25, 18, 22, 26};
// The same mapping for time attack, where a companion is the item number plus 13, such as 42 and
// 55 for row 1.
const int32_t kTimeRowItems[13] = {38, 42, 46, 39, 43, 47, 40, 44, 48, 41, 45, 49, 50};
const int32_t kTimeCompanions[13] = {51, 55, 59, 52, 56, 60, 53, 57, 61, 54, 58, 62, 63};
const char* const kRefusedNames[2] = {"AAAA", "KKKK"};

void PlaySound(int32_t number) { scn::PlayMenuSound(number); }

const char* Message(int32_t n) {
    const char* text = GetAsciiMessage(n);
    return text ? text : "";
}

CockpitFont* MakeFont(CNextScene* scene, int32_t font, int32_t lines) {
    CockpitFont* f = CockpitFont::Create(font, lines);
    if (!f) return nullptr;
    f->SetEnabled(true);
    if (scene) scene->InsertByPriority(f, kTextPriority);
    return f;
}

// Takes the pointer by reference and clears it, so a second call does nothing.
void DeleteFont(CockpitFont*& f) {
    if (!f) return;
    f->Detach();
    delete f;
    f = nullptr;
}

uint32_t WithAlpha(uint32_t alpha) { return std::min<uint32_t>(alpha, 255) << 24 | kWhite; }

int32_t HumanCharacter() {
    const int32_t c = GameStateSelections()[GetHumanSide() == 1 ? 1 : 0].character;
    // The clamp keeps the number usable as an index into the 15 entries of kFaceSprite.
    return std::clamp(c, 0, 14);
}

int32_t DigitCount(uint32_t n) {
    // Starts at one, so a total of 0 still gets a digit; 1234 gives 4.
    int32_t d = 1;
    while (n >= 10) n /= 10, ++d;
    return d;
}

// The fade-in of a total line from reveal counter 40: {alpha, rise}.
void LineFade(int32_t reveal, uint32_t* alpha, int32_t* rise) {
    // At counter 45 t is 5, giving alpha 127 and a rise of 15; from 50 on the line is opaque and
    // at rest. Below 40 alpha is 0 and the rise exceeds 30, but the callers draw no text that
    // early.
    const int32_t t = reveal - 40;
    *alpha = static_cast<uint32_t>(std::clamp(t, 0, 10) * 255 / 10);
    *rise = std::max(0, 30 - 3 * t);
}

// The width of the first n characters of text.
int32_t PrefixWidth(const CockpitFont* font, const char* text, int32_t n, float scale) {
    char prefix[kCockpitLineChars + 1];
    // n counts characters while the copy needs bytes, so both limits are turned into bytes first.
    // The second one keeps the copy and its terminator inside prefix, and a negative n measures
    // nothing.
    const size_t k = std::min(CockpitCharBytes(text, static_cast<size_t>(std::max(n, 0))),
                              CockpitCutBytes(text, kCockpitLineChars));
    std::memcpy(prefix, text, k);
    prefix[k] = 0;
    return font ? font->MeasureText(prefix, scale) : static_cast<int32_t>(CockpitCharCount(prefix)) * 16;
}

}  // namespace

// Holds each character from 0 to 14 once. Survival's CountRows walks it to fill the rows, so a
// missing entry would lose that character's row and a repeated one would show it twice.
const int32_t ZQResultManagerBase::kDisplayOrder[15] = {0, 13, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 14, 8, 11};
// Indexed by character number, not by position in kDisplayOrder.
const int32_t ZQResultManagerBase::kFaceSprite[15] = {20, 16, 18, 19, 9, 14, 11, 10, 23, 13, 12, 24, 17, 15, 21};

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------

void ZQResultItemTask::UpdateItem() {
    // The label is set once. If the message has no text yet, drawn_ stays 0 and the next update
    // tries again.
    if (drawn_ || !valueRecord) return;
    const auto* record = static_cast<const ResultItemRecord*>(valueRecord);
    const char* text = GetAsciiMessage(record->message);
    if (!text) return;
    // Zeroed and one byte longer than the longest character, so the copy below is terminated. A
    // negative character number skips the copy and shows the whole message at normal size.
    char shown[5] = {};
    float scale = 1.0f;
    if (record->character >= 0) {
        // The character's whole bytes (up to four in UTF-8).
        const auto c = static_cast<size_t>(record->character);
        if (c >= CockpitCharCount(text)) return;
        const size_t from = CockpitCharBytes(text, c);
        std::memcpy(shown, text + from, std::min<size_t>(CockpitCharBytes(text + from, 1), 4));
        text = shown;
        scale = 4.0f;
    }
    SetLabel(text, 0xFFFFFFFFu, scale, 0, 0, 0, -1, kLabelFont, 1);
    drawn_ = 1;
}

// ---------------------------------------------------------------------------
// The shared screen
// ---------------------------------------------------------------------------

ZQResultManagerBase::ZQResultManagerBase(INextTaskManager* manager, CNextScene* scene, uint32_t priority,
                                         bool timeAttack)
    : MenuManagerTaskBase(manager, scene, priority), timeAttack_(timeAttack) {
    roll_.Seed(timeAttack ? 0x7A11u : 0x5E71u);
}

ZQResultManagerBase::~ZQResultManagerBase() {
    DeleteFont(label_);
    DeleteFont(digits_);
}

void ZQResultManagerBase::ReleaseScreen() {
    // The name entry and the exit prompt die with the task manager.
    nameEntry_ = nullptr;
    exit_ = nullptr;
}

MenuTaskBase* ZQResultManagerBase::CreateItemTask(const MenuSpriteItem&) {
    return new (std::nothrow) ZQResultItemTask(GetManager(), GetScene(), 1000);
}

// Returns -1 for a row outside the mode's table, which ShowRow takes as a sign to do nothing.
int32_t ZQResultManagerBase::RowItem(int32_t row) const {
    if (timeAttack_) return row >= 0 && row < kTimeAttackRows ? kTimeRowItems[row] : -1;
    return row >= 0 && row < kSurvivalRowItems ? kSurvivalRowTable[row] : -1;
}

int32_t ZQResultManagerBase::CompanionItem(int32_t row) const {
    if (timeAttack_) return row >= 0 && row < kTimeAttackRows ? kTimeCompanions[row] : -1;
    return row >= 0 && row < kSurvivalRowItems ? kSurvivalCompanions[row] : -1;
}

void ZQResultManagerBase::OnInitialised() {
    label_ = MakeFont(GetScene(), kLabelFont, 64);
    digits_ = MakeFont(GetScene(), kDigitFont, 64);
    info_.ClearItems();
    const uint32_t widgets = GetPriority() + 1;
    nameEntry_ = result::NameEntryTask::Create(GetManager(), GetScene(), widgets, kNameFont);
    exit_ = ZQExitWindowTask::Create(GetManager(), GetScene(), widgets, kExitPromptPriority);
    CParticleTask::Create(GetManager(), GetScene(), 0);
    SetMenuView(Graphic(), false);
    character_ = HumanCharacter();
    CountRows();
    // Without rows StepRows could never leave kRows, since it waits for the last row's count. A
    // survival result with no wins therefore starts at the total.
    if (rowTotal_ == 0) phase_ = kTotal;
    FadeIn();
    PlayBGM(kMusicResult, true);
    PlayEffect(IntroEffect());
}

// Puts the face on a row's item and starts the same animation on it and its companion. StepRows
// passes animation 3 for a normal entrance and Skip passes 0. Setting faceSet_ is what lets the
// row start counting.
void ZQResultManagerBase::ShowRow(int32_t row, int32_t animation) {
    const int32_t item = RowItem(row);
    if (item < 0) return;
    SetItemSprite(item, RowFace(row), 0, 0);
    PlayItemAnimation(item, animation, 0, 0, 0);
    PlayItemAnimation(CompanionItem(row), animation, 0, 0, 0);
    faceSet_[row] = 1;
    delay_[row] = kRowDelay;
}

void ZQResultManagerBase::StepRows() {
    // Handles the rows already shown plus the next one, so rows enter in order. Because shownRows_
    // grows inside the loop, the following row starts its delay in the same frame in which this
    // one appears.
    for (int32_t k = 0; k < rowTotal_ && k <= shownRows_; ++k) {
        if (!faceSet_[k]) {
            if (++delay_[k] >= kRowDelay) {
                ShowRow(k, 3);
                ++shownRows_;
                PlaySound(5);
            }
            continue;
        }
        if (countUp_[k] < kCountUpEnd) ++countUp_[k];
        // The counter runs whether or not there is a font, so the phase can still advance; only
        // the drawing is skipped.
        if (countUp_[k] < kCountUpShown || !label_) continue;
        const MenuTaskBase* item = Item(RowItem(k));
        if (!item) continue;
        char text[32];
        FormatRowValue(k, countUp_[k], text, sizeof text);
        // The value starts 8 units beyond half the item's scaled width: for an item 100 wide that
        // is 58 to the right of its position.
        const float w = static_cast<float>(item->GetRect().width) * item->EffectiveScaleX();
        const float h = static_cast<float>(item->GetRect().height) * item->EffectiveScaleY();
        label_->DrawTextScaled(text, static_cast<int32_t>(item->GetPositionX() + w / 2 + 8),
                               static_cast<int32_t>(item->GetPositionY() - h / 4), 0xFFFFFFFFu, kValueScale,
                               kValueScale);
    }
    // The last row starts last and so finishes last, which makes its counter enough to end the
    // phase. The phase test keeps a later phase from being set back.
    if (phase_ == kRows && rowTotal_ > 0 && countUp_[rowTotal_ - 1] > 64) phase_ = kTotal;
}

float ZQResultManagerBase::PopScale(int32_t n) {
    // Grows fast and then slows: 1.16 at n = 0, 1.64 at n = 10, and 1.8 would be reached at n =
    // 20.
    const float t = static_cast<float>(kPopFrames - n) / kPopFrames;
    return ((1.0f - t * t) * 0.8f + 0.2f) * 0.8f + 1.0f;
}

uint32_t ZQResultManagerBase::PopAlpha(int32_t n) {
    // Gives 255 at n = 0, 128 at 10 and 13 at 19. n must stay within 0 to 20, as beyond that the
    // unsigned subtraction wraps; both callers stop before 20.
    return 255u - static_cast<uint32_t>(static_cast<float>(n) / kPopFrames * 255.0f);
}

void ZQResultManagerBase::Pop(float x, float y) {
    GetMenuParticles().SpawnAtScreen(132, x, y, kParticlePriority, 0);
    PlaySound(9);
}

void ZQResultManagerBase::Sparkles(const float* xs, int32_t count) {
    if (!sparkles_) return;
    // A round is spawned when the counter is 0. It then climbs to 240 before returning, so rounds
    // come 241 frames apart.
    if (sparkleCounter_ == 0)
        for (int32_t i = 0; i < count; ++i)
            GetMenuParticles().SpawnAtScreen(163, xs[i], SparkleY(), kParticlePriority, 10 * i);
    sparkleCounter_ = sparkleCounter_ >= kSparkleCycle ? 0 : sparkleCounter_ + 1;
}

// Called in every phase but acts from kFanfare on. A result that does not qualify goes straight on
// to kEntryStart, where StepPhases sends it to the exit prompt.
void ZQResultManagerBase::StepFanfare() {
    if (phase_ < kFanfare) return;
    if (fanfare_ < FanfareFrames()) ++fanfare_;
    if (!qualifies_) {
        if (phase_ == kFanfare) phase_ = kEntryStart;
        return;
    }
    // fanfare_ stops at FanfareFrames() and could rest on a tested value, so fanfareStarted_ is
    // what makes the banner and the later sound happen once each.
    if (fanfare_ == 60 && !fanfareStarted_) {
        fanfareStarted_ = 1;
        if (MenuTaskBase* banner = Item(kFanfareItem)) banner->SetActive(true);
        // The wait covers the effect plus 40 frames. The banner stays up until UpdateMenu has
        // counted it down to 0.
        effectWait_ = PlayEffect(2) + 40;
        SetItemParticle(162, kFanfareParticleItem, 40, 100, 0, 0);
        PlayBGM(kMusicFanfare, false);
    }
    if (fanfare_ == 100 && fanfareStarted_ == 1) {
        fanfareStarted_ = 2;
        PlaySound(6);
    }
    if (!fanfareStarted_ || effectWait_ > 0) return;
    if (MenuTaskBase* banner = Item(kFanfareItem)) banner->SetActive(false);
    // The lines above run again in later phases whenever no effect is pending, so this test keeps
    // the face effect from restarting and the phase from falling back.
    if (phase_ == kFanfare) {
        SetItemSprite(kFaceItem, kFaceSprite[character_], 0, 0);
        effectWait_ = PlayEffect(1);
        phase_ = kEntryStart;
    }
}

void ZQResultManagerBase::StepPhases() {
    if (phase_ == kEntryStart) {
        if (!qualifies_ || !nameEntry_) {
            phase_ = kExitPrompt;
        } else if (effectWait_ <= 0) {
            StartNameEntry();
            phase_ = kEntry;
            NextDebug::Printf("kd10: frame %u: the result screen asks for a name\n",
                              GetApplication() ? GetApplication()->GetUpdateCount() : 0u);
        }
    }
    if (phase_ >= kEntryStart && qualifies_) {
        // The result music comes back once the fanfare has played out.
        if (musicRetry_ > 0) --musicRetry_;
        if (!IsBGMReady() && musicRetry_ == 0) {
            PlayBGM(kMusicResult, true);
            musicRetry_ = 60;
        }
    }
    if (phase_ == kEntry && nameEntry_ && nameEntry_->GetState() == result::NameEntryTask::kFinished) {
        // Eight bytes hold the four letters and terminator that GetName copies with kNameLength at
        // 4. StoreEntry's place counts from 0, hence the + 1 in the log line.
        char name[8] = {};
        nameEntry_->GetName(name, sizeof name);
        storedPlace_ = StoreEntry(name);
        NextDebug::Printf("kd10: frame %u: the result screen stores \"%s\" for character %d at place %d\n",
                          GetApplication() ? GetApplication()->GetUpdateCount() : 0u, name, character_,
                          storedPlace_ + 1);
        nameEntry_->SetFontsVisible(false);
        effectWait_ = PlayEffect(0);
        phase_ = kExitPrompt;
    }
    if (phase_ == kExitPrompt || phase_ == kExitWait) {
        // Counts on to 61 so that the value 60 lasts a single frame and the prompt is told to open
        // once. Stopping at 60 would send ChangeState(1) on every later frame.
        if (exitCounter_ < 61) ++exitCounter_;
        if (exitCounter_ == 60 && exit_) exit_->ChangeState(1);
        // The closing key press counts only after the prompt reports that it is open and in state
        // 3. If no prompt could be made, the counter alone is enough.
        if (phase_ == kExitPrompt && exitCounter_ >= 60 && (!exit_ || (exit_->IsOpen() && exit_->GetState() == 3)))
            phase_ = kExitWait;
    }
}

// One key press completes the phase on show: it fills in the rows, settles the total or leaves the
// screen. In the other phases the press is ignored here, so the name entry can use the same key
// without skipping ahead.
void ZQResultManagerBase::Skip() {
    if (finished_ || !IsMenuCancelPressedActive()) return;
    switch (phase_) {
    case kRows:
        for (int32_t k = 0; k < rowTotal_; ++k) {
            if (!faceSet_[k]) ShowRow(k, 0);
            else PlayItemAnimation(RowItem(k), 0, 0, 0, 0), PlayItemAnimation(CompanionItem(k), 0, 0, 0, 0);
            // Completes the count without changing the phase; StepRows does that on the next
            // frame, when it sees the last row's counter.
            countUp_[k] = kCountUpEnd;
        }
        shownRows_ = rowTotal_;
        break;
    case kTotal: SkipTotal(); break;
    case kExitWait:
        StopBGM();
        finished_ = 1;
        NextDebug::Printf("kd10: frame %u: the result screen is done\n",
                          GetApplication() ? GetApplication()->GetUpdateCount() : 0u);
        break;
    default: break;
    }
}

void ZQResultManagerBase::UpdateMenu() {
    // Nothing counts until the fade and then the intro animation are over. The text is wiped
    // before the intro test, so no old line stays up while waiting.
    if (!IsFadeEnd()) return;
    if (label_) label_->ClearText();
    if (digits_) digits_->ClearText();
    if (const MenuTaskBase* intro = Item(IntroItem()))
        if (intro->HasAnimation() || intro->GetCurrentStep() >= 0) return;
    StepRows();
    if (phase_ >= kTotal) DrawTotal();
    StepFanfare();
    StepPhases();
    // Comes after the steps, so a press acts on the phase they have just reached.
    Skip();
    if (effectWait_ > 0) --effectWait_;
}

// ---------------------------------------------------------------------------
// Survival
// ---------------------------------------------------------------------------

MenuManagerTaskBase* ZQSurvResultManagerTask::Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) ZQSurvResultManagerTask(manager, scene, priority);
}

void ZQSurvResultManagerTask::CountRows() {
    const sr::KDCSSrInfo& sr = sr::GetSrInfo();
    rowTotal_ = 0;
    // The layout has twelve rows; the total counts every character.
    for (int32_t c : kDisplayOrder)
        if (sr.GetValue(c) > 0 && rowTotal_ < kSurvivalRowItems) {
            rowCharacter_[rowTotal_] = c;
            rowValue_[rowTotal_] = sr.GetValue(c);
            ++rowTotal_;
        }
    // A negative total is treated as 0 before the unsigned conversion, which would otherwise turn
    // it into a huge number. Capping the digit count keeps the loops of DrawTotal within their
    // arrays of kMaxDigits.
    total_ = static_cast<uint32_t>(std::max(sr.Total(), 0));
    digitCount_ = std::min(DigitCount(total_), kMaxDigits);
}

void ZQSurvResultManagerTask::FormatRowValue(int32_t row, int32_t counter, char* out, size_t size) const {
    const int32_t value = rowValue_[row];
    int32_t shown = value;
    if (counter <= 64) {
        const int32_t t = counter - kCountUpShown;
        // Values of 40 or more run up in proportion: 80 shows 40 at counter 45. Smaller ones climb
        // by one a frame and wait: 7 shows 5 at counter 30 and is complete at 32. The counter must
        // be at least 25, which StepRows ensures, or the number would be negative. The 64-bit
        // product prevents overflow.
        shown = value >= 40 ? static_cast<int32_t>(int64_t{t} * value / kCountUpSpan) : std::min(t, value);
    }
    std::snprintf(out, size, "{%d", shown);
}

int32_t ZQSurvResultManagerTask::RowFace(int32_t row) const { return kFaceSprite[std::clamp(rowCharacter_[row], 0, 14)]; }

// Leaves both counters just short of the end, so the next DrawTotal finishes the job. With three
// digits they become 199 and 160; one step later every digit is past its turn, the latest being
// 120, and reveal_ meets the 200 that ends the phase.
void ZQSurvResultManagerTask::SkipTotal() {
    reveal_ = digitCount_ * 40 + 79;
    rollCounter_ = digitCount_ * 40 + 40;
}

void ZQSurvResultManagerTask::DrawTotal() {
    ++reveal_;
    ++rollCounter_;
    char number[kMaxDigits + 1] = {};
    bool popped[kMaxDigits] = {};
    uint32_t rest = total_;
    for (int32_t i = digitCount_ - 1; i >= 0; --i, rest /= 10) digitRecords_[i].digit = static_cast<int32_t>(rest % 10);
    for (int32_t i = 0; i < digitCount_; ++i) {
        Digit& d = digitRecords_[i];
        // The last digit settles first, one every 40 frames.
        const int32_t turn = digitCount_ - 1 - i;
        // With three digits the units settle at 40, the tens at 80 and the hundreds at 120. popped
        // holds the event back until the digit's position has been worked out below.
        if (!d.settled && rollCounter_ >= 40 + 40 * turn) {
            d.settled = 1;
            d.counter = 0;
            popped[i] = true;
        }
        number[i] = static_cast<char>('0' + (d.settled ? d.digit : static_cast<int32_t>(Roll(10))));
    }
    uint32_t alpha = 0;
    int32_t rise = 0;
    LineFade(reveal_, &alpha, &rise);
    char before[96], after[96];
    std::snprintf(before, sizeof before, "%s  ", Message(271));
    // One win reads singular where the language has one (the cockpit's word for it).
    const char* oneWin = total_ == 1 ? Message(902) : "";
    std::snprintf(after, sizeof after, " %s", *oneWin ? oneWin : Message(272));
    const int32_t wBefore = label_ ? label_->MeasureText(before, kLabelScale) : 0;
    const int32_t wAfter = label_ ? label_->MeasureText(after, kLabelScale) : 0;
    // The rolling digits may differ in width, so the line is measured and centred anew on each
    // frame.
    const int32_t wNumber = PrefixWidth(digits_, number, digitCount_, kDigitScale);
    const int32_t x0 = kRenderWidth / 2 - (wBefore + wNumber + wAfter) / 2;
    const int32_t y = 170 + rise;
    float xs[kMaxDigits];
    for (int32_t i = 0; i < digitCount_; ++i) {
        Digit& d = digitRecords_[i];
        d.x = x0 + wBefore + PrefixWidth(digits_, number, i, kDigitScale);
        d.y = y - static_cast<int32_t>(8 * kDigitScale);
        const char one[2] = {number[i], 0};
        xs[i] = static_cast<float>(d.x + PrefixWidth(digits_, one, 1, kDigitScale) / 2);
        if (popped[i]) Pop(xs[i], static_cast<float>(y));
    }
    if (reveal_ >= 40 && label_ && digits_) {
        const int32_t labelY = y - static_cast<int32_t>(8 * kLabelScale);
        label_->DrawTextScaled(before, x0, labelY, WithAlpha(alpha), kLabelScale, kLabelScale);
        label_->DrawTextScaled(after, x0 + wBefore + wNumber, labelY, WithAlpha(alpha), kLabelScale, kLabelScale);
        digits_->DrawTextScaled(number, x0 + wBefore, y - static_cast<int32_t>(8 * kDigitScale), WithAlpha(alpha),
                                kDigitScale, kDigitScale);
        for (int32_t i = 0; i < digitCount_; ++i) {
            Digit& d = digitRecords_[i];
            // For 20 frames after settling, a larger fading copy is laid over the digit.
            if (!d.settled || d.counter >= kPopFrames) continue;
            const float s = PopScale(d.counter) * kDigitScale;
            const char one[2] = {number[i], 0};
            // Moves the copy up and left by 8 units per unit of scale, so that it grows outwards
            // instead of right and down. At the 11th pop frame the scale is 4.92 and the shift 15.
            const int32_t grow = static_cast<int32_t>((s - kDigitScale) * 8.0f);
            digits_->DrawTextScaled(one, d.x - grow, d.y - grow, WithAlpha(PopAlpha(d.counter)), s, s);
            ++d.counter;
        }
    }
    // Asks the ranking once, 80 frames after the first digit is due to settle. DrawTotal goes on
    // running in later phases, and the phase test keeps it from deciding again.
    if (phase_ == kTotal && reveal_ >= digitCount_ * 40 + 80) {
        RankingEntry entry{};
        entry.score = total_;
        qualifies_ = sr::GetSrInfo().rankings.WouldEnter(character_, entry) ? 1 : 0;
        sparkles_ = 1;
        phase_ = kFanfare;
    }
    Sparkles(xs, digitCount_);
}

void ZQResultManagerBase::StartNameEntry() {
    const MenuTaskBase* letters = Item(kNameItem);
    const MenuTaskBase* place = Item(kPlaceItem);
    // An item absent from the layout leaves the name entry at its earlier position.
    if (letters) nameEntry_->SetPosition(static_cast<int32_t>(letters->GetPositionX()),
                                         static_cast<int32_t>(letters->GetPositionY()));
    if (place) nameEntry_->SetPlacePosition(static_cast<int32_t>(place->GetPositionX()),
                                            static_cast<int32_t>(place->GetPositionY()));
    nameEntry_->SetScale(kNameScale, kNameScale);
    for (const char* word : kRefusedNames) nameEntry_->AddRefusedWord(word);
    nameEntry_->SetPlace(EntryPlace());
    nameEntry_->SetMaxLength(kNameLength);
    nameEntry_->SetTimeLimit(kNameSeconds);
    // Must follow the settings, because the name entry allocates its buffer for the maximum length
    // when it starts.
    nameEntry_->Start();
}

int32_t ZQSurvResultManagerTask::EntryPlace() const {
    RankingEntry entry{};
    entry.score = total_;
    return sr::GetSrInfo().rankings.GetPlace(character_, entry);
}

int32_t ZQSurvResultManagerTask::StoreEntry(const char* name) {
    RankingEntry entry{};
    std::memset(entry.name, 0, sizeof entry.name);
    // Copies at most one byte less than the field over zeroed memory, so a name that is too long
    // is cut and still ends in a zero.
    std::memcpy(entry.name, name, std::min(std::strlen(name), sizeof entry.name - 1));
    entry.score = total_;
    return sr::GetSrInfo().rankings.Insert(character_, entry);
}

// ---------------------------------------------------------------------------
// Time attack
// ---------------------------------------------------------------------------

MenuManagerTaskBase* ZQTatkResultManagerTask::Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) ZQTatkResultManagerTask(manager, scene, priority);
}

void ZQTatkResultManagerTask::CountRows() {
    const ta::KDCSTAInfo& ta = ta::GetTAInfo();
    rowTotal_ = kTimeAttackRows;
    for (int32_t k = 0; k < kTimeAttackRows; ++k) {
        int32_t value = 0;
        ta.GetStageTime(k, &value, nullptr, nullptr, nullptr);
        // RowFace uses this number as an index without a check of its own, so the clamp has to
        // happen here.
        rowCharacter_[k] = std::clamp(value, 0, 14);
        frames_[k] = ta.stages[k].frames;
    }
    totalFrames_ = ta.GetTotalTime();
}

void ZQTatkResultManagerTask::FormatRowValue(int32_t row, int32_t counter, char* out, size_t size) const {
    uint32_t frames = frames_[row];
    // Scales the time by the steps done out of 40: 3600 frames show as 1800 at counter 45. From 65
    // on the exact time is used. The product is taken in 64 bits because a long time multiplied by
    // 39 could overflow 32.
    if (counter <= 64)
        frames = static_cast<uint32_t>(uint64_t{frames} * static_cast<uint32_t>(counter - kCountUpShown) / kCountUpSpan);
    int m = 0, s = 0, h = 0;
    SplitTimeFrames(frames, &m, &s, &h);
    std::snprintf(out, size, "%d%c%02d%c%02d", m, 124, s, 125, h);
}

int32_t ZQTatkResultManagerTask::RowFace(int32_t row) const { return kFaceSprite[rowCharacter_[row]]; }

void ZQTatkResultManagerTask::SkipTotal() {
    // The next DrawTotal raises this to 200. Setting each settle counter past kPopFrames shows the
    // true parts without their pop and meets the other condition for ending the phase.
    reveal_ = 199;
    for (int32_t& s : settle_) s = std::max(s, kPopFrames + 1);
}

void ZQTatkResultManagerTask::DrawTotal() {
    ++reveal_;
    int parts[3] = {0, 0, 0};
    SplitTimeFrames(totalFrames_, &parts[0], &parts[1], &parts[2]);
    uint32_t alpha = 0;
    int32_t rise = 0;
    LineFade(reveal_, &alpha, &rise);
    char before[96];
    std::snprintf(before, sizeof before, "%s ", Message(273));
    const int32_t wBefore = label_ ? label_->MeasureText(before, kLabelScale) : 0;
    const int32_t digitWidth = digits_ ? digits_->MeasureText("0", kDigitScale) : 48;
    const int32_t y = 160 + rise;
    int shown[3];
    for (int32_t p = 0; p < 3; ++p) {
        // The offset of 10 gives a rolling part at least two digits, which keeps the line from
        // changing its length while it rolls.
        if (settle_[p] == 0) rolled_[p] = 10 + static_cast<int32_t>(Roll(90));
        shown[p] = settle_[p] > 0 ? parts[p] : rolled_[p];
    }
    // The minute and second marks of the font, as in the rows.
    char time[32];
    std::snprintf(time, sizeof time, "%d%c%02d%c%02d", shown[0], 124, shown[1], 125, shown[2]);
    const int32_t wTime = PrefixWidth(digits_, time, static_cast<int32_t>(std::strlen(time)), kDigitScale);
    const int32_t x0 = kRenderWidth / 2 - (wBefore + wTime) / 2, xTime = x0 + wBefore;
    // Where each part's digits start in the line.
    const int32_t minuteDigits = DigitCount(static_cast<uint32_t>(shown[0]));
    // Offsets in characters: two minute digits give 0, 3 and 6, as in "12|34}56", and a single one
    // gives 0, 2 and 5.
    const int32_t partStart[3] = {0, minuteDigits + 1, minuteDigits + 4};
    float xs[8];
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(std::strlen(time)), 8);
    for (int32_t i = 0; i < n; ++i)
        xs[i] = static_cast<float>(xTime + PrefixWidth(digits_, time, i, kDigitScale) + digitWidth / 2);
    for (int32_t p = 0; p < 3; ++p) {
        // Minutes settle at 80, seconds at 120 and hundredths at 160, in reading order, unlike
        // survival's total, which settles from the right.
        if (settle_[p] == 0 && reveal_ >= 80 + 40 * p) {
            settle_[p] = 1;
            Pop(static_cast<float>(xTime + PrefixWidth(digits_, time, partStart[p] + 1, kDigitScale)),
                static_cast<float>(y));
        }
    }
    if (reveal_ >= 40 && label_ && digits_) {
        label_->DrawTextScaled(before, x0, y - static_cast<int32_t>(8 * kLabelScale), WithAlpha(alpha), kLabelScale,
                               kLabelScale);
        const int32_t ty = y - static_cast<int32_t>(8 * kDigitScale);
        digits_->DrawTextScaled(time, xTime, ty, WithAlpha(alpha), kDigitScale, kDigitScale);
        for (int32_t p = 0; p < 3; ++p) {
            if (settle_[p] == 0 || settle_[p] > kPopFrames) continue;
            // settle_ is 0 while a part rolls and 1 to 20 during its pop, so one is taken off to
            // get the 0 to 19 that PopScale and PopAlpha expect.
            const int32_t k = settle_[p] - 1;
            const float s = PopScale(k) * kDigitScale;
            char part[8];
            std::snprintf(part, sizeof part, p == 0 ? "%d" : "%02d", shown[p]);
            const int32_t grow = static_cast<int32_t>((s - kDigitScale) * 8.0f);
            digits_->DrawTextScaled(part, xTime + PrefixWidth(digits_, time, partStart[p], kDigitScale) - grow, ty - grow,
                                    WithAlpha(PopAlpha(k)), s, s);
        }
    }
    // Advanced after drawing, so that the pop starts from its first size, and outside the font
    // test, so that the phase can end even without fonts. The count rests at 21, which marks the
    // pop as over.
    for (int32_t& s : settle_)
        if (s > 0 && s <= kPopFrames) ++s;
    // Needs both the full reveal and the end of the last part's pop before the records are asked
    // whether this time enters.
    if (phase_ == kTotal && reveal_ >= 200 && settle_[2] > kPopFrames) {
        RecordEntry entry{};
        entry.character = character_;
        entry.frames = totalFrames_;
        qualifies_ = ta::GetTAInfo().records.WouldEnter(entry) ? 1 : 0;
        sparkles_ = 1;
        phase_ = kFanfare;
    }
    Sparkles(xs, n);
}

int32_t ZQTatkResultManagerTask::EntryPlace() const {
    RecordEntry entry{};
    entry.character = character_;
    entry.frames = totalFrames_;
    return ta::GetTAInfo().records.GetPlace(entry);
}

int32_t ZQTatkResultManagerTask::StoreEntry(const char* name) {
    RecordEntry entry{};
    entry.character = character_;
    std::memset(entry.name, 0, sizeof entry.name);
    std::memcpy(entry.name, name, std::min(std::strlen(name), sizeof entry.name - 1));
    entry.frames = ta::GetTAInfo().GetTotalTime();
    return ta::GetTAInfo().records.Insert(entry);
}

}  // namespace kdcs::menu
