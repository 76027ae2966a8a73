// The training dummy: its action, guard choice and air recovery, life and
// meter refill, recording the player's input and playing it back on the
// dummy, forced counter hits, and the training read-outs and key display.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "actor/FighterCommands.h"
#include "actor/PlayerTask.h"
#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "app/KeyDisplay.h"
#include "records/LevelInfo.h"
#include "text/MessageData.h"
#include "records/TrainingInfo.h"
#include "engine/NextDebug.h"

namespace {

constexpr int32_t kDevices = GameInputs::kSlots;
constexpr int32_t kRawRecord = 8;  // + device: the device's raw record
constexpr int32_t kReadOutCap = 99999;
constexpr int32_t kRawDamageCap = 9999;
constexpr int32_t kHighlightFrames = 40;
constexpr int32_t kBlinkCycle = 60, kBlinkVisible = 50;
constexpr uint32_t kRecordCode = 33281;    // Back, Appeal and up
constexpr uint32_t kPlaybackCode = 34817;  // Back, GACHI and up
// Doubles as the answer for "not reached" and as the longest time TimeToDistance will report.
constexpr int32_t kNever = 50000;
constexpr int32_t kTrainingTextLines = 16;
constexpr uint32_t kTrainingTextOrder = 23, kDrawOrderOffset = 256;
constexpr int32_t kScreenCentreX = 640, kScreenRight = 1280, kMargin = 40, kLineStep = 24;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRecordColour = 0xFF00C0FFu, kRed = 0xFFFF0000u,
                   kHighlight = 0xFFFFFF00u;

namespace Setting1 {
// The values are those of the dummy action setting; 4 to 7 stand for devices 0 to 3.
enum : int32_t { Stand = 0, Crouch = 1, Jump = 2, Computer = 3, FirstDevice = 4, LastDevice = 7 };
}

TrainingInfo& Info() { return GetTrainingInfo(); }

bool InTraining() { return GameStateMode() == GameMode::Training; }

// The IsPlayer test is what makes the static_cast valid; null and other actors both give null.
PlayerTask* AsFighter(CharaTask* actor) {
    return actor && actor->IsPlayer() ? static_cast<PlayerTask*>(actor) : nullptr;
}

bool ComboRunning(const PlayerTask* f) { return f && f->GetCombo().GetHits() != 0; }

// The input bit of a key-map slot; -1 (with a debug line) for a slot that
// holds no bit number.
int32_t SlotBit(const PlayerTask& f, int slot) {
    // The masks have 32 bits, so a slot value outside 0 to 31 must not reach InputBit.
    const int32_t bit = f.InputKeyMap().slot[slot];
    if (bit < 0 || bit > 31) {
        NextDebug::Printf("training: key slot %d holds bit %d, ignored\n", slot, bit);
        return -1;
    }
    return bit;
}

// Pressed and Held accept the -1 from SlotBit and answer false, so callers may nest the calls
// unchecked.
bool Pressed(const InputMaskSet& m, int32_t bit) { return bit >= 0 && (m.pressed & InputBit(bit)) != 0; }
bool Held(const InputMaskSet& m, int32_t bit) { return bit >= 0 && (m.held & InputBit(bit)) != 0; }

// All three masks get the same value, so the input counts as freshly pressed on every pass that
// calls this.
void PressOnly(CGameInput& r, uint32_t mask) { r.raw.held = r.raw.pressed = r.raw.repeat = mask; }

// Frames until distance is covered from speed under a constant pull.
int32_t TimeToDistance(float distance, float speed, float acceleration) {
    if (distance <= 0.0f) return 0;
    if (acceleration == 0.0f) return kNever;
    // Solves distance = speed * t + acceleration * t * t / 2 for t. With distance 10, speed 2 and
    // acceleration 1 the discriminant is 24, t is about 2.9, and the result is rounded up to 3
    // frames.
    const float disc = speed * speed + 2.0f * acceleration * distance;
    // A negative discriminant means the motion turns back before covering the distance.
    if (disc < 0.0f) return kNever;
    const float t = (-speed + std::sqrt(disc)) / acceleration;
    // Written as a negated comparison so that a NaN is rejected too; the upper bound keeps the
    // conversion to int in range.
    if (!(t >= 0.0f) || t > static_cast<float>(kNever)) return kNever;
    return static_cast<int32_t>(std::ceil(t));
}

const char* Message(int32_t n, const char* fallback) {
    const char* text = GetAsciiMessage(n);
    return text && *text ? text : fallback;
}

// Limits upwards only; negative values pass through.
int32_t Cap(int32_t v, int32_t cap) { return std::min(v, cap); }

// The read-out line as "%s %5d/%5d" prints it, cut to the buffer's size.
class ReadOutLine {
public:
    ReadOutLine(char* out, size_t size) : out_(out), size_(size) {}
    // The terminator is written here, so the text may be read only after the object has gone out
    // of scope. len_ also counts characters that did not fit: with a size of 8 and 12 characters
    // put, 7 are stored and the terminator goes to index 7. The size must be at least 1.
    ~ReadOutLine() { out_[len_ < size_ ? len_ : size_ - 1] = '\0'; }
    ReadOutLine(const ReadOutLine&) = delete;
    ReadOutLine& operator=(const ReadOutLine&) = delete;
    void Put(char c) {
        if (len_ + 1 < size_) out_[len_] = c;
        ++len_;
    }
    void Text(const char* s) {
        while (*s) Put(*s++);
    }
    // Digits are gathered last first and put out in reverse. 42 is stored as '2', '4', gets three
    // blanks and prints as "   42"; a number of more than five characters is printed whole.
    void Number5(int32_t v) {
        char digits[12];
        int n = 0;
        // Negating in unsigned arithmetic keeps the lowest int32_t value from overflowing. Ten
        // digits and a sign fit the buffer of 12.
        uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0) digits[n++] = '-';
        for (int pad = 5 - n; pad > 0; --pad) Put(' ');
        while (n > 0) Put(digits[--n]);
    }

private:
    char* out_;
    size_t size_;
    size_t len_ = 0;
};

}  // namespace

// The fighter owns both objects even though SetupTrainingText also enters them in the scene's draw
// list. Either may be null.
PlayerTask::OwnedTrainingText::~OwnedTrainingText() {
    delete font;
    delete keys;
}

// A fighter that belongs to another one is not the dummy, even on the dummy's side.
bool PlayerTask::IsTrainingDummy() const { return ownerFighter == nullptr && side == Info().GetDummyPlayer(); }

// guardAuto does not count here; just the fixed standing and crouching choices, which
// ApplyTrainingGuard turns into a guard direction, do.
bool PlayerTask::UsesTrainingGuardChoice() const {
    return InTraining() && IsTrainingDummy() && !TrainingDummyIsDriven() && (guardStand || guardCrouch);
}

// When the computer or a device steers the dummy, the attack mark, guard choice and air recovery
// below stand aside.
bool PlayerTask::TrainingDummyIsDriven() {
    const int32_t s = Info().GetDummyAction();
    return s == Setting1::Computer || Info().IsDummyOnDevice();
}

// Called just before a recording or playback starts, so that RestoreTrainingPreset can put the
// side's key map back when it ends.
void PlayerTask::StoreTrainingPreset() {
    KeyMap* map = GetGameOptions().SelectedKeyMap(side);
    if (!map) return;
    std::copy(map->slot, map->slot + KeyMap::kSlots, savedPreset);
    savedPresetSet = 1;
    GetGameOptions().StoreButtonPreset(side);
}

void PlayerTask::RestoreTrainingPreset() {
    // The flag makes a second restore harmless: the stop paths can each call this without
    // overwriting a later key map change.
    if (!savedPresetSet) return;
    if (KeyMap* map = GetGameOptions().SelectedKeyMap(side)) std::copy(savedPreset, savedPreset + KeyMap::kSlots, map->slot);
    savedPresetSet = 0;
}

// --- the update pass ----------------------------------------------------------

void PlayerTask::UpdateTrainingDummy() {
    if (!InTraining() || ownerFighter) return;
    // These marks hold for one pass. They are cleared before the steps below so that a choice from
    // the last pass cannot linger.
    guardStand = guardCrouch = guardAuto = 0;
    trainingDummyMark = 0;
    recordStartMark = 0;
    TrainingLifeRecovery();
    if (Info().GetPracticeSetting3() == 1) AddMagicPoint(magicMax);
    // In recording mode both fighters go through TrainingRecordControl, and the dummy's guard
    // choice and air recovery do not run.
    if (Info().GetRecordPlayback()) {
        TrainingRecordControl();
    } else if (IsTrainingDummy()) {
        TrainingDummyAction();
        TrainingDummyAttackMark();
        TrainingGuardChoice();
        TrainingAirRecovery();
    }
    // Both counters stand still while the fighter is stopped, so a hit stop does not use up the
    // delay or the guard window.
    if (!IsFighterStopped()) {
        recoverDelay = std::max(recoverDelay - 1, 0);
        guardWindow = std::max(guardWindow - 1, 0);
    }
}

void PlayerTask::TrainingLifeRecovery() {
    if (Info().GetLifeRecovery() != 1 || life >= lifeMax || IsFighterStopped() || recoverDelay > 0) return;
    // Life does not rise while the opponent's combo is still counting.
    if (ComboRunning(opponent)) return;
    // Adds a 200th of the maximum per pass, but at least 1, so small maxima still recover. With a
    // maximum of 1000 the step is 5, and 998 ends at 1000, not 1003. The 64-bit sum cannot
    // overflow before it is capped.
    const int64_t gained = int64_t(life) + std::max(lifeMax / 200, 1);
    life = static_cast<int32_t>(std::min<int64_t>(gained, lifeMax));
}

void PlayerTask::TrainingDummyAction() {
    const int32_t s = Info().GetDummyAction();
    if (s == Setting1::Computer) {
        // The controller takes its level from the training record when it
        // is attached at the round reset.
        cpuControlled = 1;
        trainingCpuSet = 1;
        return;
    }
    // trainingCpuSet records that computer control was switched on here, so leaving that setting
    // does not take it from a fighter who got it elsewhere.
    if (trainingCpuSet) {
        cpuControlled = 0;
        trainingCpuSet = 0;
    }
    CGameInput* r = PlayerInput();
    if (!r) return;
    switch (s) {
        case Setting1::Stand: r->Clear(); break;
        case Setting1::Crouch: PressOnly(*r, InputBit(InputBits::Down)); break;
        case Setting1::Jump: PressOnly(*r, InputBit(InputBits::Up)); break;
        default:
            // Setting 5 copies the raw record at index 8 + 5 - 4 = 9, that of device 1. Values
            // outside the known settings leave the input as it is.
            if (s >= Setting1::FirstDevice && s <= Setting1::LastDevice)
                r->raw = GetGameInputs().records[kRawRecord + s - Setting1::FirstDevice].raw;
            break;
    }
}

void PlayerTask::TrainingDummyAttackMark() {
    if (TrainingDummyIsDriven() || !opponent) return;
    const int32_t stance = opponent->actionFlag.Test(FighterBit::DefenceStance) ? 1 : 0;
    // Fires on the pass in which the opponent enters the defence stance, not while it is held.
    // Button setting 4 suppresses the mark, but the stance is still remembered below.
    if (stance && !opponentStanceBefore && Info().GetDummyAttackButton() != 4) trainingDummyMark = 1;
    opponentStanceBefore = stance;
}

void PlayerTask::TrainingGuardChoice() {
    // A choice is made only when a received hit is waiting.
    if (!receivedHit.valid || TrainingDummyIsDriven()) return;
    // Rule 0 guards inside the guard window unless a combo is running, 2 guards each time, 3
    // guards on half of the random draws, and 4 and 5 fix a standing or crouching guard. Any other
    // value leaves the dummy open.
    switch (Info().GetGuardRule()) {
        case 0: guardAuto = !ComboRunning(opponent) && guardWindow > 0; break;
        case 2: guardAuto = 1; break;
        case 3: guardAuto = (CountedRandomInt() & 1) != 0; break;
        case 4: guardStand = 1; break;
        case 5: guardCrouch = 1; break;
        default: break;
    }
}

void PlayerTask::TrainingAirRecovery() {
    if (IsFighterStopped() || TrainingDummyIsDriven()) return;
    // Once this flag drops, the next time it is raised brings a new decision.
    if (!branchFlag.Test(0x8)) {
        recoveryDone = 0;
        return;
    }
    const float* p = GetPosition();
    // Waits until the ground is at most one frame away. The velocity is negated because the
    // distance is measured downwards: at height 2, falling at 2 with gravity 0.5, the time is
    // about 0.9, rounded up to 1, so the decision falls now; at height 3 it rounds up to 2 and
    // waits.
    if (recoveryDone || TimeToDistance(p[1], -velocity[1], gravity) >= 2) return;
    const int32_t s = Info().GetAirRecovery();
    const bool press = s == 1 || (s == 2 && (CountedRandomInt() & 1) != 0);
    if (press) {
        CGameInput* r = PlayerInput();
        const int32_t bit = SlotBit(*this, KeyMap::Gachi);
        if (r && bit >= 0) {
            // The button is added to the input, not put in its place, so a held crouch or jump
            // survives. This relies on TrainingDummyAction having run earlier in the pass, since
            // that overwrites the record.
            r->raw.held |= InputBit(bit);
            r->raw.pressed |= InputBit(bit);
            r->raw.repeat |= InputBit(bit);
        }
    }
    // Set even when no button was pressed, so the random setting draws once per fall and not again
    // on the next frame.
    recoveryDone = 1;
}

// Runs once for each fighter per pass and splits by recorder state, then by side. While recording,
// the player's device steers the dummy and the player's own fighter gets no input; during playback
// the dummy takes stored frames and the player moves freely.
void PlayerTask::TrainingRecordControl() {
    TrainingInfo& t = Info();
    const bool knockedOut = actionFlag.Test(FighterBit::KnockedOut) ||
                            (opponent && opponent->actionFlag.Test(FighterBit::KnockedOut));
    // A knock-out on either side ends the session, and both fighters get their key maps back,
    // whichever of them notices it first.
    if (knockedOut && !t.IsRecordIdle()) {
        t.StopRecordPlayback();
        RestoreTrainingPreset();
        if (opponent) opponent->RestoreTrainingPreset();
    }
    const bool dummy = IsTrainingDummy();
    PlayerTask* player = dummy ? opponent : this;
    CGameInput* own = PlayerInput();
    const int32_t back = InputBits::Back;
    if (t.IsRecordIdle()) {
        if (dummy) {
            TrainingDummyAction();
            TrainingDummyAttackMark();
            return;
        }
        if (!own) return;
        const bool backHeld = Held(own->raw, back);
        if (backHeld && Pressed(own->raw, SlotBit(*this, KeyMap::Appeal))) {
            // Only a request is noted here; UpdateTrainingDisplay starts the recording in the late
            // pass. The input is cleared so that the button combination does not also act as a
            // command.
            recordRequest = 1;
            own->Clear();
        } else if (backHeld && Pressed(own->raw, SlotBit(*this, KeyMap::Gachi)) && t.HasRecording()) {
            playRequest = 1;
            own->Clear();
        }
    } else if (t.IsRecording()) {
        if (dummy) {
            // The device number is checked because it indexes the record array below.
            if (!own || !player || player->device < 0 || player->device >= kDevices) return;
            own->raw = GetGameInputs().records[kRawRecord + player->device].raw;
            // Looks up the player's key map, not the dummy's, because the bits come from the
            // player's device.
            if (Held(own->raw, back) && Pressed(own->raw, SlotBit(*player, KeyMap::Appeal))) own->raw.held = kRecordCode;
            t.RecordFrame(own->raw);
            // RecordFrame can end the recording itself, so the state is read again and the key map
            // restored at once.
            if (!t.IsRecording()) player->RestoreTrainingPreset();
            return;
        }
        if (!own) return;
        // A new press of Back stops the recording; otherwise the input is dropped, so the player's
        // fighter stands idle while the dummy is steered.
        if (Pressed(own->raw, back)) {
            t.StopRecordPlayback();
            RestoreTrainingPreset();
            t.ClearInputDisplay();
        } else {
            own->Clear();
        }
    } else if (t.IsPlayingBack()) {
        if (dummy) {
            // Overwrites the dummy's raw input with the next stored frame.
            if (own) t.NextPlaybackFrame(&own->raw);
            return;
        }
        if (!own) return;
        if (Pressed(own->raw, back)) {
            t.StopRecordPlayback();
            RestoreTrainingPreset();
        } else if (Held(own->raw, back) && Pressed(own->raw, SlotBit(*this, KeyMap::Gachi))) {
            own->raw.held = kPlaybackCode;
        }
    }
}

// --- hits --------------------------------------------------------------------

bool PlayerTask::ForceTrainingCounterHit(HitRecord& hit, bool attackerSide) {
    // A counter hit setting of 0 is the one that forces counter hits. Each return of false leaves
    // the hit record unchanged.
    if (!InTraining() || Info().GetCounterHits() != 0) return false;
    if (hit.hit.counterHit != 0 || hit.hit.atkParamO[3] != 0) return false;
    CharaTask* attacker = attackerSide ? this : hit.other;
    CharaTask* defender = attackerSide ? opponent : this;
    if (!attacker) return false;
    PlayerTask* attackerFighter = AsFighter(attacker);
    // The attacker may be an object thrown by a fighter; the combo is then looked up on the
    // fighter who owns it.
    if (!attackerFighter) attackerFighter = AsFighter(attacker->FindPlayerOwner());
    // Limits the forced counter to the opening hit, before the attacker's combo has begun to
    // count.
    if (ComboRunning(attackerFighter)) return false;
    // The flag is set before the copy so that the modifiers see it. They work on the copy, so they
    // do not pile up in the attacker's stored record.
    attacker->counterAttack.counterHit = 1;
    AttackRecord copy = attacker->counterAttack;
    attacker->ApplyAttackModifiers(&copy);
    if (defender && defender->IgnoresDamage()) copy.stunFrames[0] = copy.stunFrames[1] = 0;
    hit.hit = copy;
    if (defender) {
        // The defender's reaction values are refreshed from the modified copy, so that they agree
        // with the hit record.
        std::copy(copy.reactionVector, copy.reactionVector + 3, defender->reactionVector);
        defender->reactionFactor = copy.reactionFactor;
    }
    return true;
}

bool PlayerTask::ApplyTrainingGuard(const AttackRecord& hit) {
    constexpr uint32_t kDirections = 0x100 | 0x200 | 0x400 | 0x800 | 0x1000;
    constexpr uint32_t kBuffered = 0x1000000;
    actionFlag.Clear(FighterBit::GuardStance | FighterBit::GuardHit);
    // A stunned fighter, or one whose commands are masked by this bit, cannot guard; directions
    // left from before are dropped as well.
    if (stunCount > 0 || ignoreCommand.Test(0x800)) {
        branchFlag.Clear(0x100 | 0x200 | 0x400 | 0x800);
        actionFlag.Clear(FighterBit::DefenceStance);
        return false;
    }
    const uint32_t a = hit.flags;
    const bool airborne = actionFlag.Test(FighterBit::Airborne);
    // True for hits that can be guarded sitting but not standing.
    const bool sittingOnly = (a & HitFlag::GuardSitting) && !(a & HitFlag::GuardStanding);
    uint32_t bit = 0;
    // Picks one direction bit. On the ground, a standing choice meets a hit guardable only while
    // sitting with 0x400 and other strikes with 0x800; throws go by their own standing or
    // crouching flag. A crouching choice in the air finds no bit, so the guard fails.
    if (guardCrouch && !airborne) {
        bit = sittingOnly ? 0x100 : 0x200;
    } else if (guardStand && airborne) {
        bit = 0x1000;
    } else if (guardStand) {
        if (a & HitFlag::Throws) bit = (a & HitFlag::StandingThrow) ? 0x800 : (a & HitFlag::CrouchingThrow) ? 0x400 : 0;
        else bit = sittingOnly ? 0x400 : 0x800;
    }
    if (bit == 0) return false;
    // Old directions are cleared first, so exactly one is set afterwards.
    branchFlag.Clear(kDirections | kBuffered);
    branchFlag.Set(bit);
    return true;
}

// --- the late pass: status, read-outs and the input display ----------------------

// Outside training the scenes stay out of the draw list: the key display's
// band would show in every mode.
void PlayerTask::SetupTrainingText() {
    if (!InTraining() || ownerFighter || IsTrainingDummy()) return;
    // Safe to repeat for a new round: an existing font is kept and only resized.
    if (!trainingText.font) trainingText.font = CockpitFont::Create(-1, kTrainingTextLines);
    else trainingText.font->SetCapacity(kTrainingTextLines);
    // A failed allocation leaves null, and the display then runs without the key scene.
    if (!trainingText.keys) trainingText.keys = new (std::nothrow) kdcs::scn::CSTrKeyDispScene();
    CNextScene* scene = GetScene();
    if (!scene) return;
    const uint32_t order = TaskPriority(kTrainingTextOrder) + kDrawOrderOffset;
    if (trainingText.font) scene->InsertByPriority(trainingText.font, order);
    if (trainingText.keys) scene->InsertByPriority(trainingText.keys, order);
}

void PlayerTask::UpdateTrainingDisplay() {
    if (!InTraining() || ownerFighter || IsTrainingDummy()) return;
    if (trainingText.font) trainingText.font->ClearText();
    TrainingInfo& t = Info();
    if (trainingText.keys) trainingText.keys->SetEnabled(t.GetPracticeSetting1() != 2);
    if (t.GetRecordPlayback()) {
        TrainingStatusText();
        // Carries out the requests noted by TrainingRecordControl. The key map is stored before
        // the recorder starts, because every way of stopping restores it.
        if (t.IsRecordIdle() && recordRequest) {
            StoreTrainingPreset();
            t.StartRecording();
            t.ClearInputDisplay();
            recordRequest = 0;
            recordStartMark = 1;
        } else if (t.IsRecordIdle() && playRequest) {
            // The request is dropped even if there is nothing to play, so it cannot fire later by
            // surprise.
            playRequest = 0;
            if (t.HasRecording()) {
                StoreTrainingPreset();
                t.StartPlayback();
                t.ClearInputDisplay();
                recordStartMark = 1;
            }
        }
    }
    TrainingComboStats();
    if (t.GetPracticeSetting2() == 0) TrainingReadOuts();
    // Skipped on the pass that starts a recording or playback, so the list just cleared does not
    // take in the input that started it.
    if (!recordStartMark) TrainingInputDisplay();
}

void PlayerTask::TrainingStatusText() {
    CockpitFont* font = trainingText.font;
    statusBlink = (statusBlink + 1) % kBlinkCycle;
    if (!font) return;
    const TrainingInfo& t = Info();
    const int32_t x = kScreenCentreX;
    int32_t y = GetHudTop() + kLineStep;
    if (t.IsRecordIdle()) {
        font->DrawTextCentered(Message(113, "BACK+APPEAL: RECORD"), x, y, kWhite);
        // The line step is part of the condition, so without a recording the next line moves up:
        // from a HUD top of 0 the texts stand at 24 and 48, otherwise at 24, 48 and 72.
        if (t.HasRecording()) font->DrawTextCentered(Message(492, "BACK+GACHI: PLAY BACK"), x, y += kLineStep, kRecordColour);
        font->DrawTextCentered(Message(493, "RECORDER READY"), x, y += kLineStep, kRed);
        return;
    }
    // The hidden part of the blink keeps the colour and sets alpha to 0.
    const uint32_t blink = statusBlink < kBlinkVisible ? kWhite : (kWhite & 0x00FFFFFFu);
    if (t.IsRecording()) font->DrawTextCentered(Message(118, "RECORDING"), x, y, blink);
    else font->DrawTextCentered(Message(119, "PLAYING BACK"), x, y, blink);
    font->DrawTextCentered(Message(120, "BACK: STOP"), x, y + kLineStep, kWhite);
}

void PlayerTask::TrainingComboStats() {
    // Counted down before the new values are compared, so a fresh best keeps its full 40 frames.
    bonusHighlight = std::max(bonusHighlight - 1, 0);
    hitsHighlight = std::max(hitsHighlight - 1, 0);
    const IComboCounter& combo = GetCombo();
    // Without a running combo the last values stay, so the read-outs go on showing the finished
    // combo.
    if (combo.GetHits() == 0) return;
    comboHits = std::clamp(combo.GetHits(), 0, kReadOutCap);
    comboBonus = std::clamp(combo.GetDamage(), 0, kReadOutCap);
    if (comboHits > bestHits) {
        bestHits = comboHits;
        hitsHighlight = kHighlightFrames;
    }
    if (comboBonus > bestBonus) {
        bestBonus = comboBonus;
        bonusHighlight = kHighlightFrames;
    }
}

void PlayerTask::TrainingReadOuts() {
    CockpitFont* font = trainingText.font;
    if (!font) return;
    const int32_t raw = GetLevelInfo().HasLevels() ? lastRawDamage : Cap(lastRawDamage, kRawDamageCap);
    struct Row {
        int32_t label;
        const char* fallback;
        int32_t first, second, highlight;
    };
    const Row rows[] = {{122, "DAMAGE", lastDamage, raw, 0},
                        {123, "BONUS", comboBonus, bestBonus, bonusHighlight},
                        {124, "HITS", comboHits, bestHits, hitsHighlight}};
    // Below the side's name plate, which ends five lines under the HUD's top.
    int32_t y = GetHudTop() + 6 * kLineStep;
    for (const Row& r : rows) {
        char text[kCockpitLineChars];
        {
            // The inner block ends before the text is drawn, because the destructor writes the
            // terminator.
            ReadOutLine line(text, sizeof text);
            line.Text(Message(r.label, r.fallback));
            line.Put(' ');
            line.Number5(Cap(r.first, kReadOutCap));
            line.Put('/');
            line.Number5(Cap(r.second, kReadOutCap));
        }
        // The colour changes every two frames: a counter of 40 is highlighted, 39 and 38 are
        // white, 37 and 36 are highlighted again.
        const uint32_t colour = r.highlight > 0 && (r.highlight / 2) % 2 == 0 ? kHighlight : kWhite;
        if (side == 0) font->DrawText(text, kMargin, y, colour);
        else font->DrawTextRight(text, kScreenRight - kMargin, y, colour);
        y += kLineStep;
    }
}

void PlayerTask::TrainingInputDisplay() {
    TrainingInfo& t = Info();
    const int32_t setting = t.GetPracticeSetting1();
    CGameInput* r = PlayerInput();
    if (setting == 2 || !r) return;
    // The history is fed even when the key scene is missing.
    t.PushInputDisplay(static_cast<int32_t>(r->raw.held), static_cast<int32_t>(r->raw.held));
    if (!trainingText.keys) return;
    int32_t entries[TrainingInfo::kDisplayEntries][2] = {};
    // Clamped to the array size, as the count bounds the copy loop.
    const int32_t count = std::clamp(t.GetInputDisplayCount(), 0, TrainingInfo::kDisplayEntries);
    for (int32_t i = 0; i < count; ++i) {
        entries[i][0] = t.GetInputDisplay()[i].direction;
        entries[i][1] = t.GetInputDisplay()[i].buttons;
    }
    trainingText.keys->SetEntries(InputKeyMap().slot, entries, count, setting);
}
