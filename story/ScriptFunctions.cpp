// The game functions the story scripts call. Arguments are read by position
// (absent ones read as 0); most functions post a command to an event task
// and hand the script the work it may wait on.
#include <algorithm>
#include <cmath>

#include "app/Application.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "input/GameInput.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "frontend/widgets/NowLoading.h"
#include "records/StoryInfo.h"
#include "records/UnlockRecord.h"
#include "battle/stage/BGTask.h"
#include "effects/EffectLists.h"
#include "engine/NextDebug.h"
#include "engine/NextRandom.h"
#include "frontend/gallery/EndingRoll.h"
#include "frontend/gallery/KomaAnime.h"
#include "frontend/menu/MenuFramework.h"
#include "story/EventManager.h"

#include "effects/EffectLists.h"
#include "story/StoryProgress.h"

namespace kdcs::event {

namespace {

// Falls back to 0 while there is no application, so a log line can ask for the frame number at any
// time.
uint32_t AppFrame() { return GetApplication() ? GetApplication()->GetUpdateCount() : 0u; }

// Turns degrees into radians: 90 becomes about 1.5708. Scripts give angles in degrees, the camera
// commands and effect slots carry radians.
constexpr float kDegrees = 0.017453292f;

// Clamps to 0..1 before the cast and rounds to the nearest byte, so 0.5 becomes 128. The negated
// comparison also sends NaN to 0.
uint8_t ColourByte(float v) {
    if (v >= 1.0f) return 255;
    if (!(v > 0.0f)) return 0;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Packs alpha into the top byte, then red, green and blue: (1, 1, 0, 0) gives 0xFFFF0000.
uint32_t Argb(float a, float r, float g, float b) {
    return static_cast<uint32_t>(ColourByte(a)) << 24 | static_cast<uint32_t>(ColourByte(r)) << 16 |
           static_cast<uint32_t>(ColourByte(g)) << 8 | ColourByte(b);
}

// Passed as a callback to StoryColourIndex. The draw counter moves together with the game
// generator, so any draw made for a colour has to go through here to keep the two in step.
uint32_t DrawColour() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}

}  // namespace

// The name list is expanded once into pairs of script name and member pointer, so a listed name X
// needs a method FnX. More names than kScriptFunctionCount fail to compile, while fewer leave null
// entries at the end. The table is static, so the returned pointer stays valid.
const EventInstructionEntry* ScriptFunctionTable() {
    static const EventInstructionEntry kTable[kScriptFunctionCount] = {
#define KD_STORY_FN(name) {#name, &EventManagerTask::Fn##name},
#include "story/ScriptFunctionNames.inc"
#undef KD_STORY_FN
    };
    return kTable;
}

// Handles reach the script as ids; a missing work is a null handle.
int32_t EventManagerTask::PushWork(SCRIPT_EVENT& e, EventWork* work) {
    script_->PushUserData(e, work ? work->Handle() : nullptr);
    // The return value of a script function is the number of values it pushed. A null handle
    // counts as one too, so the script still gets a result in that place.
    return 1;
}

// Looks a portrait up by the number in the given argument. The callers test the result for null
// before they use it.
EventTask* EventManagerTask::PortraitArg(SCRIPT_EVENT& e, int32_t index) {
    return Portrait(script_->ToInteger(e, index));
}

// Reads five arguments in a row, starting at first: mode, two amplitudes, two periods. With first
// at 6 these are arguments 6 to 10.
ShakeDesc EventManagerTask::ReadShake(SCRIPT_EVENT& e, int32_t first) {
    ShakeDesc d;
    d.mode = script_->ToInteger(e, first);
    // ShakeWave::Step treats any mode it does not know as jitter, so an out-of-range number is
    // turned into mode 0 here.
    if (d.mode < 0 || d.mode > 2) d.mode = 0;
    d.amplitudeX = script_->ToNumber(e, first + 1);
    d.amplitudeY = script_->ToNumber(e, first + 2);
    d.periodX = script_->ToNumber(e, first + 3);
    d.periodY = script_->ToNumber(e, first + 4);
    return d;
}

// Bits of targets choose the camera (1), the portraits (2) and the main window (4), and mask
// narrows the portraits by slot, with 0 meaning no narrowing. Targets 3 with mask 5 shakes the
// camera and the portraits in slots 0 and 2. One handle is pushed per object reached, in that
// fixed order, so the number of results depends on what exists at the time.
int32_t EventManagerTask::ApplyShake(SCRIPT_EVENT& e, int32_t targets, int32_t mask,
                                     const std::function<EventWork*(EventTask&)>& call) {
    int32_t pushed = 0;
    if ((targets & 1) && camera_) pushed += PushWork(e, call(*camera_));
    if (targets & 2)
        for (int32_t i = 0; i < kPortraits; ++i)
            if (portraits_[i] && (mask == 0 || (mask >> i & 1))) pushed += PushWork(e, call(*portraits_[i]));
    if ((targets & 4) && mainWindow_) pushed += PushWork(e, call(*mainWindow_));
    return pushed;
}

// Scene flow and story progress.

int32_t EventManagerTask::Fntest(SCRIPT_EVENT& e) {
    script_->ToInteger(e, 1);
    return 0;
}

int32_t EventManagerTask::FnScreenSize(SCRIPT_EVENT& e) {
    script_->PushInteger(e, 1280);
    script_->PushInteger(e, 720);
    // Two results, width first and then height.
    return 2;
}

int32_t EventManagerTask::FnIsInput(SCRIPT_EVENT& e) {
    // While the pause screen is open nothing is pushed, so the script gets no result rather than
    // false.
    if (GetStoryInfo().pauseOpen) return 0;
    const int32_t kind = script_->ToInteger(e, 1);
    const int32_t mask = script_->ToInteger(e, 2);
    // Starts out true, so an empty mask or a kind other than 1 and 2 reports true without looking
    // at a device.
    bool holds = true;
    if ((kind == 1 || kind == 2) && mask != 0) {
        const int32_t device = GetPlayerDevice(GetHumanSide());
        // A device number outside the slots leaves the record null, and then any button asked for
        // counts as not pressed.
        const CGameInput* r =
            device >= 0 && device < GameInputs::kSlots ? &GetGameInputs().Record(GameInputs::kMenuGroup, device) : nullptr;
        // Mask bits 0..2: cancel (B), decide (D), the third button (C).
        static const int32_t kBits[3] = {InputBits::B, InputBits::D, InputBits::C};
        // The buttons asked for must be down together: mask 3 holds when both B and D are on. Kind
        // 1 asks for a fresh press, kind 2 for a held button.
        for (int i = 0; i < 3; ++i) {
            if (!(mask >> i & 1)) continue;
            const bool on = r && (kind == 1 ? r->IsPressed(kBits[i]) : r->IsHeld(kBits[i]));
            holds = holds && on;
        }
    }
    script_->PushBoolean(e, holds);
    return 1;
}

// Fills in the battle's settings from arguments 1, 2, 3 and 5 and raises a request flag. The
// battle itself is not started inside this call.
int32_t EventManagerTask::Fn_BattleStart(SCRIPT_EVENT& e) {
    StoryInfo& info = GetStoryInfo();
    info.opponent = StoryOpponentIndex(script_->ToInteger(e, 1));
    info.opponentColour = StoryColourIndex(script_->ToInteger(e, 2), DrawColour);
    info.stage = StoryStageIndex(script_->ToInteger(e, 3));
    info.battleOption = script_->ToBoolean(e, 5);
    const StorySessionWords& s = GetStorySession();
    // Reads the opponent stored just above, so it has to come after it. For opponent 14 the flag
    // is off in one case: the music is locked, the mode is 10 and a track other than 11 plays.
    info.bossFlag = info.opponent == 14 && (s.bgmLock == 0 || GameStateMode() != 10 || GetCurrentBGM() == 11);
    sceneLetter_ = 1;
    battleRequest_ = 1;
    return 0;
}

// Writes the follow-up battle into the chained fields and leaves the current opponent, colour and
// stage as they are.
int32_t EventManagerTask::Fn_BattleNext(SCRIPT_EVENT& e) {
    StoryInfo& info = GetStoryInfo();
    info.chainedOpponent = StoryOpponentIndex(script_->ToInteger(e, 1));
    info.chainedColour = StoryColourIndex(script_->ToInteger(e, 2), DrawColour);
    info.chainedStage = StoryStageIndex(script_->ToInteger(e, 3));
    info.chainedPending = 1;
    return 0;
}

int32_t EventManagerTask::FnPlayerColorSet(SCRIPT_EVENT& e) {
    GetStoryInfo().colour = StoryColourIndex(script_->ToInteger(e, 1), DrawColour);
    return 0;
}

int32_t EventManagerTask::Fn_GameOver(SCRIPT_EVENT& e) {
    // True asks for a retry from scene letter 1 and lets pausing work again. False raises the
    // game-over request and changes nothing else.
    if (script_->ToBoolean(e, 1)) {
        sceneLetter_ = 1;
        retryRequest_ = 1;
        GetStoryInfo().pauseIgnore = 0;
    } else {
        gameOverRequest_ = 1;
    }
    return 0;
}

int32_t EventManagerTask::Fn_StageInc(SCRIPT_EVENT&) {
    // The number stops at the last scene, but the letter goes back to 0 even when the number could
    // not rise.
    if (sceneNumber_ < StoryInfo::kLastScene) ++sceneNumber_;
    sceneLetter_ = 0;
    return 0;
}

// Number and letter are checked apart, so -1 for one of them keeps its present value. An absent
// argument reads as 0 and therefore does set 0.
int32_t EventManagerTask::Fn_StageSet(SCRIPT_EVENT& e) {
    const int32_t number = script_->ToInteger(e, 1);
    const int32_t letter = script_->ToInteger(e, 2);
    if (number >= 0 && number <= StoryInfo::kLastScene) sceneNumber_ = number;
    if (letter >= 0 && letter <= 2) sceneLetter_ = letter;
    return 0;
}

int32_t EventManagerTask::Fn_StageEnd(SCRIPT_EVENT& e) {
    nextSceneRequest_ = 1;
    // Cleared first, so a change noted by an earlier call does not carry over when this one names
    // no stage or the same one.
    stageChanged_ = 0;
    // Presence is tested explicitly because an absent argument would read as 0 and be taken for a
    // stage number.
    if (script_->GetTop(e) >= 1 && !script_->IsNil(e, 1)) {
        StoryInfo& info = GetStoryInfo();
        const int32_t stage = StoryStageIndex(script_->ToInteger(e, 1));
        // The comparison is made on the converted index, the form in which info.stage is kept.
        // Naming the present stage again does not count as a change.
        if (stage != info.stage) {
            stageChanged_ = 1;
            info.stage = stage;
        }
    }
    return 0;
}

int32_t EventManagerTask::Fn_StaffRollStart(SCRIPT_EVENT& e) {
    // The work turns busy only when an ending display exists. Without one the script's wait is
    // over at once.
    endingWork_.busy = 0;
    if (ending_) {
        menu::MenuCommand start;
        start.number = 3;
        start.size = 12;
        ending_->Command(&start);
        endingWork_.busy = 1;
    }
    endingWork_.skip = 0;
    // Stays set after the roll as far as this function goes; a script can clear it through
    // Fn_PauseIgnore.
    GetStoryInfo().pauseIgnore = 1;
    return PushWork(e, &endingWork_);
}

int32_t EventManagerTask::Fn_StoryBranch(SCRIPT_EVENT& e) {
    StoryBranch(GetStoryInfo(), script_->ToInteger(e, 1), script_->ToInteger(e, 2));
    return 0;
}

int32_t EventManagerTask::Fn_StoryBranchCheck(SCRIPT_EVENT& e) {
    const bool holds = EvaluateBranchCondition(GetStoryInfo(), static_cast<uint32_t>(script_->ToInteger(e, 1)),
                                               script_->ToInteger(e, 2), false, CurrentStoryContext());
    script_->PushBoolean(e, holds);
    return 1;
}

int32_t EventManagerTask::Fn_ScriptFlagSet(SCRIPT_EVENT& e) {
    const int32_t n = script_->ToInteger(e, 1);
    if (script_->ToBoolean(e, 2)) GetStoryInfo().SetFlag(n);
    else GetStoryInfo().ClearFlag(n);
    return 0;
}

int32_t EventManagerTask::Fn_ScriptFlagCheck(SCRIPT_EVENT& e) {
    script_->PushBoolean(e, GetStoryInfo().IsFlagSet(script_->ToInteger(e, 1)));
    return 1;
}

int32_t EventManagerTask::Fn_NowloadingDisp(SCRIPT_EVENT& e) {
    // Without a loading display the call has no effect.
    if (scn::INowLoading* loading = scn::GetNowLoading()) {
        if (script_->ToBoolean(e, 1)) loading->Start();
        else loading->Stop();
    }
    return 0;
}

int32_t EventManagerTask::Fn_PauseIgnore(SCRIPT_EVENT& e) {
    GetStoryInfo().pauseIgnore = script_->ToBoolean(e, 1);
    return 0;
}

int32_t EventManagerTask::FnSecretUnlock(SCRIPT_EVENT& e) {
    GetUnlockRecord().UnlockSecret(script_->ToInteger(e, 1));
    return 0;
}

// Marks a checkpoint for the story character, then grants the rewards whose completion level has
// been reached. Each grant first tests its secret, so a reward that is already held does not raise
// its notice again.
int32_t EventManagerTask::FnCheckPoint(SCRIPT_EVENT& e) {
    // Notice numbers by story character, for the first and second reward. Both tables have 15
    // entries, so kCharacters must not grow past that without new entries.
    static const int32_t kFirst[15] = {0, 2, 3, 4, 5, 6, 7, 8, 25, 9, 10, 25, 11, 1, 25};
    static const int32_t kSecond[15] = {12, 14, 15, 16, 17, 18, 19, 20, 25, 21, 22, 25, 23, 13, 25};
    const int32_t item = script_->ToInteger(e, 1);
    const int32_t c = storyCharacter_;
    // Has to come before any other use of c, which indexes both notice tables below.
    if (item < 0 || item >= UnlockRecord::kCheckpoints || c < 0 || c >= UnlockRecord::kCharacters) return 0;
    UnlockRecord& u = GetUnlockRecord();
    u.SetCheckpoint(c, item);
    secret::KDCSSecretRelease& notices = secret::GetSecretRelease();
    // Numbers outside the flag array are dropped here, so a table entry may hold one to raise no
    // notice.
    auto raise = [&](int32_t notice) {
        if (notice >= 0 && notice < secret::KDCSSecretRelease::kNotices) notices.flags[notice] = 1;
    };
    // Read after SetCheckpoint, so the checkpoint just reached already counts.
    const float done = u.GetCharaCompletion(c);
    // The reward flags are the character's colour 4 and colour 5 secrets and
    // the all-characters secret.
    if (done >= 49.9999f && !u.Secret(2 + c)) {
        u.UnlockColour4(c);
        raise(kFirst[c]);
    }
    // The limits sit a hair below 50 and 90, so a float sum that falls just short still passes.
    // The secrets lie at 2 + c and 17 + c: character 3 uses 5 and 20.
    if (done >= 89.9999f && !u.Secret(17 + c)) {
        u.UnlockColour5(c);
        raise(kSecond[c]);
    }
    // Tested after the character's own rewards, since the checkpoint set above may be the last one
    // missing.
    if (u.IsAllCharaComplete() && !u.Secret(1)) {
        u.SetAllCompleteFlag();
        raise(24);
    }
    return 0;
}

int32_t EventManagerTask::Fn_BGMLock(SCRIPT_EVENT& e) {
    GetStorySession().bgmLock = script_->ToBoolean(e, 1);
    return 0;
}

int32_t EventManagerTask::Fn_BGMSetAutoFade(SCRIPT_EVENT& e) {
    bgmAutoFade_ = script_->ToBoolean(e, 1);
    return 0;
}

// Fades, messages, windows and questions.

int32_t EventManagerTask::Fn_Fade(SCRIPT_EVENT& e) {
    const bool in = script_->ToBoolean(e, 1);
    const int32_t frames = script_->ToInteger(e, 2);
    // Arguments 3 to 6 are alpha, red, green and blue, each from 0 to 1.
    const uint32_t colour = Argb(script_->ToNumber(e, 3), script_->ToNumber(e, 4), script_->ToNumber(e, 5),
                                 script_->ToNumber(e, 6));
    fadeWork_.busy = 1;
    fadeWork_.skip = 0;
    if (IFade* fade = GetGlobalFade()) {
        // Scripts count frames at 60 a second while the fade takes seconds: 30 frames become 0.5.
        fade->SetTime(static_cast<float>(frames) / 60.0f);
        // The mask drops the alpha byte, so argument 3 has no effect on this fade.
        fade->SetColor(colour & 0xFFFFFFu);
        if (in) fade->FadeIn();
        else fade->FadeOut();
    }
    return PushWork(e, &fadeWork_);
}

int32_t EventManagerTask::Fn_Fade2(SCRIPT_EVENT& e) {
    // Modes 0 to 2 become commands 1 to 3. Mode 0 carries just the frame count, mode 2 adds the
    // colour, and mode 1 adds the colour and argument 7.
    const int32_t mode = script_->ToInteger(e, 1);
    const int32_t frames = script_->ToInteger(e, 2);
    const int32_t which = script_->ToInteger(e, 8);
    EventTask* fade = which == 0 || which == 1 ? fades_[which] : nullptr;
    // A bad mode or fade number still pushes a null handle, which Fn_EventWait reports as
    // finished.
    if (mode < 0 || mode > 2 || fade == nullptr) return PushWork(e, nullptr);
    EventCommand c(mode + 1);
    c.Int(frames);
    // Given as alpha, red, green, blue; the fade takes red, green, blue, alpha.
    if (mode >= 1) {
        for (int i = 4; i <= 6; ++i) c.Float(script_->ToNumber(e, i));
        c.Float(script_->ToNumber(e, 3));
    }
    if (mode == 1) c.Int(script_->ToInteger(e, 7));
    return PushWork(e, Post(fade, c));
}

int32_t EventManagerTask::Fn_MWMessage(SCRIPT_EVENT& e) {
    const bool wait = script_->ToBoolean(e, 4);
    // The parameters go in by position, so the order of these calls is part of what the window
    // task expects.
    EventWork* w = Post(mainWindow_, EventCommand(4)
                                         .Int(script_->ToInteger(e, 1))
                                         .Int(script_->ToInteger(e, 2))
                                         .Float(2.0f)
                                         .Flag(wait));
    int32_t pushed = PushWork(e, w);
    // A second handle follows when the script asked to wait and the message is still running. Its
    // task gets the message's own work by pointer, so the script receives either one or two values
    // here.
    if (wait && w && w->IsBusy())
        pushed += PushWork(e, Post(messageWait_, EventCommand(11).Pointer(w).Int(0)));
    return pushed;
}

int32_t EventManagerTask::FnMWindowDisp(SCRIPT_EVENT& e) {
    return PushWork(e, Post(mainWindow_, EventCommand(13).Flag(script_->ToBoolean(e, 1))));
}

int32_t EventManagerTask::Fn_TelopMessage(SCRIPT_EVENT& e) {
    return PushWork(e, Post(telop_, EventCommand(5)
                                        .Int(script_->ToInteger(e, 1))
                                        .Float(script_->ToNumber(e, 2))
                                        .Flag(script_->ToBoolean(e, 3))));
}

int32_t EventManagerTask::Fn_TelopFade(SCRIPT_EVENT& e) {
    return PushWork(e, Post(telop_, EventCommand(6).Flag(script_->ToBoolean(e, 1))));
}

int32_t EventManagerTask::Fn_MapIconDisp(SCRIPT_EVENT& e) {
    return PushWork(e, Post(mapIcon_, EventCommand(7).Int(script_->ToInteger(e, 1)).Int(script_->ToInteger(e, 2))));
}

int32_t EventManagerTask::FnFWindowDisp(SCRIPT_EVENT& e) {
    // The same command goes to the upper and the lower frame.
    const EventCommand c = EventCommand(10).Flag(script_->ToBoolean(e, 1));
    EventWork* up = Post(frameUp_, c);
    EventWork* down = Post(frameDown_, c);
    // Chaining the lower frame's work to the upper one lets the script hold a single handle for
    // both. If just one of them gave a work, that one is returned.
    if (up && down) up->SetChained(down);
    return PushWork(e, up ? up : down);
}

int32_t EventManagerTask::Fn_Question(SCRIPT_EVENT& e) {
    answer_[0] = 0;
    // Fn_QuestionWait hands this word to the script, so it starts at -1 and cannot show the answer
    // to an earlier question.
    answer_[1] = -1;
    // A question has at most three answers.
    const int32_t count = std::clamp(script_->ToInteger(e, 2), 0, 3);
    // The task gets a pointer to answer_, a member of the manager, so the storage outlives this
    // call. Argument 2, the count, goes in after arguments 1, 3, 4 and 5.
    return PushWork(e, Post(question_, EventCommand(41)
                                           .Int(script_->ToInteger(e, 1))
                                           .Int(script_->ToInteger(e, 3))
                                           .Int(script_->ToInteger(e, 4))
                                           .Int(script_->ToInteger(e, 5))
                                           .Int(count)
                                           .Pointer(answer_)));
}

// Gives false while the question is open and then the answer as an integer, so a script must tell
// an answer of 0 from false. A handle that yields no work skips the wait and gives whatever
// answer_ holds.
int32_t EventManagerTask::Fn_QuestionWait(SCRIPT_EVENT& e) {
    EventWork* w = EventWork::FromHandle(script_->ToUserData(e, 1));
    if (w && w->IsBusy()) {
        script_->PushBoolean(e, false);
        return 1;
    }
    script_->PushInteger(e, answer_[1]);
    return 1;
}

int32_t EventManagerTask::Fn_QuestionContinue(SCRIPT_EVENT& e) {
    GetStoryInfo().pauseIgnore = 1;
    // Uses the same answer_ pair as Fn_Question, so the two questions must not be open at the same
    // time.
    return PushWork(e, Post(continueQuestion_, EventCommand(42).Pointer(answer_)));
}

// Waiting and skipping.

int32_t EventManagerTask::Fn_EventWait(SCRIPT_EVENT& e) {
    // True means keep waiting. A null work reads as finished, so a script that waits on something
    // that was never started goes on instead of hanging.
    EventWork* w = EventWork::FromHandle(script_->ToUserData(e, 1));
    if (w == nullptr) {
        script_->PushBoolean(e, false);
        return 1;
    }
    if (w->IsBusy()) {
        script_->PushBoolean(e, true);
        return 1;
    }
    script_->PushBoolean(e, false);
    // One-shot tasks end when waited out; the handle goes stale with them.
    if (w->owner) w->owner->Kill();
    return 1;
}

int32_t EventManagerTask::Fn_EventWaitAll(SCRIPT_EVENT& e) {
    // True while something is still running, as with Fn_EventWait, but no owner task is ended
    // here.
    script_->PushBoolean(e, AnyWorkBusy() != 0);
    return 1;
}

int32_t EventManagerTask::Fn_EventSkip(SCRIPT_EVENT& e) {
    // Skips the work and leaves its owner alone; the task is ended once the script waits on the
    // handle.
    if (EventWork* w = EventWork::FromHandle(script_->ToUserData(e, 1))) w->Skip();
    return 0;
}

int32_t EventManagerTask::Fn_EventSkipAll(SCRIPT_EVENT&) {
    SkipAllWork();
    return 0;
}

int32_t EventManagerTask::Fn_EventWaitCount(SCRIPT_EVENT& e) {
    // Each call creates a task of its own, so several counts can run side by side.
    return PushWork(e, Post(CreateEventTask(21), EventCommand(31).Int(script_->ToInteger(e, 1))));
}

// Portraits.

int32_t EventManagerTask::FnBustupSet(SCRIPT_EVENT& e) {
    // Here picture is the slot number that FnFileReadBustup returned, not the number of the
    // picture on disk. The read therefore has to come first.
    const int32_t slot = script_->ToInteger(e, 1);
    const int32_t picture = script_->ToInteger(e, 2);
    // A slot that already holds a portrait is left untouched, so a second call does not replace
    // it.
    if (slot < 0 || slot >= kPortraits || picture < 0 || picture >= kPortraits || portraits_[slot]) return 0;
    // Task kinds for portraits follow each other from 11, so picture 2 asks for kind 13.
    EventTask* task = CreateEventTask(11 + picture);
    if (task == nullptr) return 0;
    // The slot is filled only once the task exists; a failed creation leaves it free for another
    // try.
    SetPortrait(slot, task);
    Post(task, EventCommand(17).Pointer(portraitPictures_[picture]));
    return 0;
}

int32_t EventManagerTask::Fn_BustupPosSet(SCRIPT_EVENT& e) {
    EventTask* p = PortraitArg(e, 1);
    if (!p) return 0;
    // Starts from the present position, so an axis whose bit in argument 4 is clear stays where it
    // is. With 1 only x changes, with 3 both do.
    float x = p->position[0], y = p->position[1];
    const int32_t which = script_->ToInteger(e, 4);
    if (which & 1) x = script_->ToNumber(e, 2);
    if (which & 2) y = script_->ToNumber(e, 3);
    Post(p, EventCommand(18).Float(x).Float(y));
    return 0;
}

int32_t EventManagerTask::Fn_BustupShow(SCRIPT_EVENT& e) {
    EventTask* p = PortraitArg(e, 1);
    // A missing portrait pushes nothing at all, not even a null handle, so the script receives no
    // value in that case.
    if (!p) return 0;
    return PushWork(e, Post(p, EventCommand(19)
                                   .Flag(script_->ToBoolean(e, 2))
                                   .Int(script_->ToInteger(e, 3))
                                   .Float(script_->ToNumber(e, 4))
                                   .Float(script_->ToNumber(e, 5))
                                   .Int(script_->ToInteger(e, 6))));
}

int32_t EventManagerTask::Fn_BustupChange(SCRIPT_EVENT& e) {
    EventTask* p = PortraitArg(e, 1);
    if (!p) return 0;
    return PushWork(e, Post(p, EventCommand(20)
                                   .Int(script_->ToInteger(e, 2))
                                   .Int(script_->ToInteger(e, 3))
                                   .Float(script_->ToNumber(e, 4))
                                   .Float(script_->ToNumber(e, 5))
                                   .Int(script_->ToInteger(e, 6))
                                   .Flag(false)));
}

// Sends the same command 20 as Fn_BustupChange, with the last flag set and fixed values in place
// of the two floats and the integer before it.
int32_t EventManagerTask::Fn_BustupKutipaku(SCRIPT_EVENT& e) {
    EventTask* p = PortraitArg(e, 1);
    if (!p) return 0;
    return PushWork(e, Post(p, EventCommand(20)
                                   .Int(script_->ToInteger(e, 2))
                                   .Int(script_->ToInteger(e, 3))
                                   .Float(0.0f)
                                   .Float(0.0f)
                                   .Int(-1)
                                   .Flag(true)));
}

int32_t EventManagerTask::Fn_BustupMoveSpeed(SCRIPT_EVENT& e) {
    EventTask* p = PortraitArg(e, 1);
    if (!p) return 0;
    // Three integers, six floats and a flag make ten parameters. The loops must keep this order,
    // as the task reads them by position.
    EventCommand c(21);
    for (int i = 2; i <= 4; ++i) c.Int(script_->ToInteger(e, i));
    for (int i = 5; i <= 10; ++i) c.Float(script_->ToNumber(e, i));
    c.Flag(script_->ToBoolean(e, 11));
    return PushWork(e, Post(p, c));
}

int32_t EventManagerTask::Fn_BustupMovePos(SCRIPT_EVENT& e) {
    EventTask* p = PortraitArg(e, 1);
    if (!p) return 0;
    float x, y;
    // Starts from the base position, so an axis that argument 8 leaves out keeps its value in the
    // command.
    p->GetBasePosition(&x, &y);
    float rx = 0.0f, ry = 0.0f;
    // The target can be given relative to another portrait: 40 against a base of 300 becomes 340.
    // If that portrait is missing the offset stays 0 and the target is absolute. An absent
    // argument 7 reads as 0, so it asks for portrait 0 rather than for none.
    if (EventTask* rel = Portrait(script_->ToInteger(e, 7))) rel->GetBasePosition(&rx, &ry);
    const int32_t which = script_->ToInteger(e, 8);
    if (which & 1) x = script_->ToNumber(e, 5) + rx;
    if (which & 2) y = script_->ToNumber(e, 6) + ry;
    EventCommand c(22);
    for (int i = 2; i <= 4; ++i) c.Int(script_->ToInteger(e, i));
    c.Float(x).Float(y);
    return PushWork(e, Post(p, c));
}

int32_t EventManagerTask::Fn_BustupScale(SCRIPT_EVENT& e) {
    EventTask* p = PortraitArg(e, 1);
    if (!p) return 0;
    return PushWork(e, Post(p, EventCommand(28)
                                   .Flag(script_->ToBoolean(e, 2))
                                   .Int(script_->ToInteger(e, 3))
                                   .Float(script_->ToNumber(e, 4))
                                   .Float(script_->ToNumber(e, 5))
                                   .Int(script_->ToInteger(e, 6))));
}

int32_t EventManagerTask::Fn_BustupPriChange(SCRIPT_EVENT& e) {
    // An order that was not queued pushes nothing, where PushWork would give a null handle.
    PortraitOrderWork* w =
        QueuePortraitOrder(script_->ToInteger(e, 1), script_->ToInteger(e, 2), script_->ToInteger(e, 3));
    return w ? PushWork(e, w) : 0;
}

int32_t EventManagerTask::Fn_BustupGetAnimeID(SCRIPT_EVENT& e) {
    EventTask* p = PortraitArg(e, 1);
    if (!p) return 0;
    // The command is a named variable because the reply comes back in it: the task writes the id
    // over parameter 0 while Post runs. If it writes nothing, the script gets the 0 put in here.
    EventCommand c(27);
    c.Int(0);
    Post(p, c);
    script_->PushInteger(e, c.params[0].i);
    return 1;
}

int32_t EventManagerTask::Fn_BustupStop(SCRIPT_EVENT& e) {
    // Posts without handing a work back, so the script cannot wait on the stop.
    if (EventTask* p = PortraitArg(e, 1)) Post(p, EventCommand(24).Flag(script_->ToBoolean(e, 2)));
    return 0;
}

int32_t EventManagerTask::Fn_BustupAnimeEvent(SCRIPT_EVENT& e) {
    EventTask* p = PortraitArg(e, 1);
    if (!p) return 0;
    return PushWork(e, Post(p, EventCommand(29)));
}

// Backgrounds and pictures.

int32_t EventManagerTask::FnBGSet(SCRIPT_EVENT& e) {
    // The number serves twice, as the task kind and as the slot that FnFileReadBG returned for the
    // loaded stage.
    const int32_t kind = script_->ToInteger(e, 1);
    if (kind != 0 && kind != 1) return 0;
    // The old background task is ended before its pointer is overwritten, since nothing else here
    // could reach it afterwards.
    if (background_) background_->Kill();
    background_ = CreateEventTask(kind);
    Post(background_, EventCommand(14).Pointer(backgroundStages_[kind]));
    // A new background task takes over the shown state last chosen through Fn_BGDispGob.
    Post(background_, EventCommand(15).Int(stageBackgroundShown_));
    return 0;
}

int32_t EventManagerTask::Fn_BGDispGob(SCRIPT_EVENT& e) {
    // Remembered even while there is no background, so that the next FnBGSet applies it.
    stageBackgroundShown_ = script_->ToBoolean(e, 1);
    if (background_) Post(background_, EventCommand(15).Int(stageBackgroundShown_));
    return 0;
}

int32_t EventManagerTask::Fn_BGFadeColor(SCRIPT_EVENT& e) {
    if (!background_) return 0;
    // Given as alpha, red, green, blue; the command carries red, green, blue, alpha.
    return PushWork(e, Post(background_, EventCommand(16)
                                             .Int(script_->ToInteger(e, 1))
                                             .Float(script_->ToNumber(e, 3))
                                             .Float(script_->ToNumber(e, 4))
                                             .Float(script_->ToNumber(e, 5))
                                             .Float(script_->ToNumber(e, 2))));
}

int32_t EventManagerTask::FnBGRelease(SCRIPT_EVENT&) {
    if (background_) {
        // The task is told to let go of its stage before it is ended, and before the stages
        // themselves are marked dead below.
        Post(background_, EventCommand(14).Pointer(nullptr));
        background_->Kill();
        background_ = nullptr;
    }
    // Both slots are emptied whether or not a background was set, which makes them free for
    // FnFileReadBG again.
    for (int32_t slot = 0; slot < 2; ++slot) {
        if (backgroundStages_[slot]) backgroundStages_[slot]->SetAlive(false);
        backgroundStages_[slot] = nullptr;
        backgroundSlots_[slot] = 0;
    }
    return 0;
}

int32_t EventManagerTask::Fn_CGShow(SCRIPT_EVENT& e) {
    const int32_t which = script_->ToInteger(e, 1);
    if ((which != 0 && which != 1) || pictures_[which] == nullptr) return 0;
    // Arguments 4 and 3 go into the command in that order, the reverse of how the script gives
    // them.
    return PushWork(e, Post(pictures_[which], EventCommand(30)
                                                  .Flag(script_->ToBoolean(e, 2))
                                                  .Int(script_->ToInteger(e, 4))
                                                  .Int(script_->ToInteger(e, 3))));
}

// Screen shake.

int32_t EventManagerTask::Fn_ShakeStart(SCRIPT_EVENT& e) {
    const int32_t fadeIn = script_->ToInteger(e, 3), hold = script_->ToInteger(e, 4);
    const int32_t fadeOut = script_->ToInteger(e, 5);
    // Read once ahead of the calls, so each target gets the same wave. Arguments 1 and 2 choose
    // the targets, 3 to 5 give the envelope and 6 to 10 the wave.
    const ShakeDesc d = ReadShake(e, 6);
    return ApplyShake(e, script_->ToInteger(e, 1), script_->ToInteger(e, 2),
                      [&](EventTask& t) { return t.ShakeStart(d, fadeIn, hold, fadeOut); });
}

int32_t EventManagerTask::Fn_ShakeEnd(SCRIPT_EVENT& e) {
    const int32_t fadeOut = script_->ToInteger(e, 3);
    return ApplyShake(e, script_->ToInteger(e, 1), script_->ToInteger(e, 2),
                      [&](EventTask& t) { return t.ShakeEnd(fadeOut); });
}

int32_t EventManagerTask::Fn_ShakeChange(SCRIPT_EVENT& e) {
    const int32_t frames = script_->ToInteger(e, 3);
    // The length of the change takes one argument, so the wave starts at 4 here and ends at 8.
    const ShakeDesc d = ReadShake(e, 4);
    return ApplyShake(e, script_->ToInteger(e, 1), script_->ToInteger(e, 2),
                      [&](EventTask& t) { return t.ShakeChange(d, frames); });
}

int32_t EventManagerTask::Fn_ShakeAllStart(SCRIPT_EVENT& e) {
    // The shake of the whole scene has no target arguments: the envelope is in 1 to 3 and the wave
    // in 4 to 8. One handle is pushed, null or not.
    const ShakeDesc d = ReadShake(e, 4);
    return PushWork(
        e, GlobalShakeStart(d, script_->ToInteger(e, 1), script_->ToInteger(e, 2), script_->ToInteger(e, 3)));
}

int32_t EventManagerTask::Fn_ShakeAllEnd(SCRIPT_EVENT& e) {
    return PushWork(e, GlobalShakeEnd(script_->ToInteger(e, 1)));
}

int32_t EventManagerTask::Fn_ShakeAllChange(SCRIPT_EVENT& e) {
    const ShakeDesc d = ReadShake(e, 2);
    return PushWork(e, GlobalShakeChange(d, script_->ToInteger(e, 1)));
}

// Camera.

int32_t EventManagerTask::Fn_CameraReset(SCRIPT_EVENT& e) {
    Post(camera_, EventCommand(43).Flag(script_->ToBoolean(e, 1)));
    return 0;
}

int32_t EventManagerTask::Fn_CameraMove(SCRIPT_EVENT& e) {
    EventCommand c(44);
    c.Flag(script_->ToBoolean(e, 1)).Int(script_->ToInteger(e, 2));
    // Arguments 3 to 5 pass unchanged, 6 to 8 are angles and are converted from degrees.
    for (int i = 3; i <= 8; ++i) c.Float(script_->ToNumber(e, i) * (i >= 6 ? kDegrees : 1.0f));
    c.Int(script_->ToInteger(e, 9));
    return PushWork(e, Post(camera_, c));
}

int32_t EventManagerTask::Fn_CameraScroll(SCRIPT_EVENT& e) {
    return PushWork(e, Post(camera_, EventCommand(45)
                                         .Flag(script_->ToBoolean(e, 1))
                                         .Int(script_->ToInteger(e, 2))
                                         .Float(script_->ToNumber(e, 3))
                                         .Float(script_->ToNumber(e, 4))
                                         .Int(script_->ToInteger(e, 5))));
}

int32_t EventManagerTask::Fn_CameraAngle(SCRIPT_EVENT& e) {
    EventCommand c(46);
    // As in Fn_CameraMove, the first three values pass unchanged and the last three are angles. No
    // handle is returned, so a script cannot wait on this one.
    for (int i = 1; i <= 6; ++i) c.Float(script_->ToNumber(e, i) * (i >= 4 ? kDegrees : 1.0f));
    c.Int(script_->ToInteger(e, 7));
    Post(camera_, c);
    return 0;
}

// Sound.

int32_t EventManagerTask::Fn_SoundPlaySE(SCRIPT_EVENT& e) {
    // A task per sound, so one effect does not take over the work of another.
    EventTask* task = CreateEventTask(27);
    EventWork* w = Post(task, EventCommand(32).Int(script_->ToInteger(e, 1)).Flag(script_->ToBoolean(e, 2)));
    // With argument 3 set, the script owns the handle and ends the task by waiting on it.
    if (script_->ToBoolean(e, 3)) return PushWork(e, w);
    // Without a handle no script could end the task, so it is finished here, after the play
    // command has been posted.
    if (task) task->Finish();
    return 0;
}

int32_t EventManagerTask::Fn_SoundStopSE(SCRIPT_EVENT& e) {
    CNextSoundBank* se = GetSEBank();
    const int32_t n = script_->ToInteger(e, 1);
    // The bank may be absent, and the script's number is checked against it before the stop.
    if (se && n >= 0 && n < se->GetSoundCount()) se->Stop(n);
    return 0;
}

int32_t EventManagerTask::Fn_SoundPlayVoice(SCRIPT_EVENT& e) {
    // The handle is returned on each call, unlike Fn_SoundPlaySE, where the script has to ask for
    // it.
    return PushWork(e, Post(CreateEventTask(28), EventCommand(33).Int(script_->ToInteger(e, 1))));
}

int32_t EventManagerTask::Fn_SoundStopVoice(SCRIPT_EVENT& e) {
    CNextSoundBank& voices = resources_.VoiceBank();
    const int32_t n = script_->ToInteger(e, 1);
    // A number outside the bank is ignored.
    if (n >= 0 && n < voices.GetSoundCount()) voices.Stop(n);
    return 0;
}

int32_t EventManagerTask::Fn_SoundPlayBGM(SCRIPT_EVENT& e) {
    return PushWork(e, Post(bgm_, EventCommand(34)
                                      .Int(script_->ToInteger(e, 1))
                                      .Int(script_->ToInteger(e, 2))
                                      .Flag(script_->ToBoolean(e, 3))));
}

int32_t EventManagerTask::Fn_SoundStopBGM(SCRIPT_EVENT& e) {
    // Goes to the same music task that Fn_SoundPlayBGM posts to, so play and stop reach it in the
    // order the script calls them.
    return PushWork(e, Post(bgm_, EventCommand(36).Int(script_->ToInteger(e, 1))));
}

// Loading: each load is finished by a resource-reader task.

int32_t EventManagerTask::FnFileReadBustup(SCRIPT_EVENT& e) {
    const int32_t picture = script_->ToInteger(e, 1);
    if (picture < 0 || picture > 30) return 0;
    // Takes the first free slot. With no slot left, the function pushes nothing.
    for (int32_t slot = 0; slot < kPortraits; ++slot) {
        if (portraitPictureSlots_[slot]) continue;
        scn::CKomaAnimeTask* task = scn::CKomaAnimeTask::Create(GetManager(), GetScene(), 1001);
        if (task == nullptr) return 0;
        task->SetSource("data/story/bustup", PortraitPictureName(picture).c_str(), 0);
        // Hidden until a portrait shows it.
        task->SetVisible(0);
        task->RequestLoad();
        // Marked as taken right away, before the load has finished, so a second read in the same
        // frame gets another slot.
        portraitPictureSlots_[slot] = 1;
        portraitPictures_[slot] = task;
        PushWork(e, Post(CreateEventTask(22), EventCommand(38).Pointer(task)));
        // The script receives the load's handle first and then the slot, which it passes to
        // FnBustupSet as the picture.
        script_->PushInteger(e, slot);
        return 2;
    }
    return 0;
}

int32_t EventManagerTask::FnFileReadBG(SCRIPT_EVENT& e) {
    const int32_t stage = script_->ToInteger(e, 1);
    if (stage < 0 || stage > 11) return 0;
    // At most two stages are kept, and further reads push nothing until FnBGRelease has emptied
    // the slots.
    for (int32_t slot = 0; slot < 2; ++slot) {
        if (backgroundSlots_[slot]) continue;
        // The stage loads and builds through the resource reader; it runs
        // in the scene's task manager, without fighters.
        BGTask* task = BGTask::CreateStage(StoryStageIndex(stage), GetManager(), GetScene());
        if (task == nullptr) return 0;
        backgroundSlots_[slot] = 1;
        backgroundStages_[slot] = task;
        NextDebug::Printf("kd10: frame %u: story background %d loads stage %d\n", AppFrame(), slot, stage);
        PushWork(e, Post(CreateEventTask(22), EventCommand(38).Pointer(task)));
        // Handle first, then the slot that FnBGSet takes as its kind.
        script_->PushInteger(e, slot);
        return 2;
    }
    return 0;
}

int32_t EventManagerTask::FnFileReadCG(SCRIPT_EVENT& e) {
    // Filled in by RequestPicture next to the returned slot; the reader task needs both, so the
    // command carries the pair.
    NextRequestHandle request = 0;
    const int32_t slot = resources_.RequestPicture(script_->ToInteger(e, 1), &request);
    // A negative slot means that no picture was requested, and the script gets no values.
    if (slot < 0) return 0;
    PushWork(e, Post(CreateEventTask(22), EventCommand(40).Int(static_cast<int32_t>(request)).Int(slot)));
    script_->PushInteger(e, slot);
    return 2;
}

int32_t EventManagerTask::FnFileReadVoice(SCRIPT_EVENT& e) {
    // The bank is chosen by the scene's kind, number and letter as they stand now, so a
    // Fn_StageSet meant to affect it has to run first.
    const NextRequestHandle request = resources_.RequestVoiceBank(sceneKind_, sceneNumber_, sceneLetter_);
    // A request of 0 means there is nothing to wait for, and no handle is pushed.
    if (request == 0) return 0;
    return PushWork(e, Post(CreateEventTask(22), EventCommand(39).Int(static_cast<int32_t>(request))));
}

int32_t EventManagerTask::FnFileReadEnding(SCRIPT_EVENT& e) {
    // The ending is made once. Later calls push nothing, even if the first could not create it,
    // because the flag is set before the attempt.
    if (endingCreated_) return 0;
    endingCreated_ = 1;
    // The roll shows the story character's story picture.
    StoryEndingSelectors& selectors = GetStoryEndingSelectors();
    // Set before the menu manager is created, so the selectors are in place when it starts.
    selectors.character = storyCharacter_;
    selectors.variant = 1;
    // The story's ending display is the front end's menu kind 3; without it
    // the staff roll counts as done at once.
    ending_ = menu::CreateMenuManager(3, GetManager(), GetScene(), 50);
    return PushWork(e, Post(CreateEventTask(22), EventCommand(38).Pointer(ending_)));
}

// Story effects.

int32_t EventManagerTask::FnEffect(SCRIPT_EVENT& e) {
    // Once the slots are full, further effects land in overflowSlot_, each overwriting the last.
    // queuedEffects_ keeps rising past kEffectSlots, so whoever walks the slots must bound the
    // count.
    StoryEffectSlot& slot = queuedEffects_ < kEffectSlots ? effectSlots_[queuedEffects_] : overflowSlot_;
    // The whole template is copied first and the effect number is written into the copy. The
    // template keeps its settings, so the next FnEffect repeats them until Fn_EffectStack starts a
    // fresh one.
    slot = template_;
    slot.event.effect = script_->ToInteger(e, 1);
    ++queuedEffects_;
    return 0;
}

int32_t EventManagerTask::Fn_EffectStack(SCRIPT_EVENT&) {
    // Clears what the earlier setters left behind, so it has to run before the setters for a new
    // effect, not after them. Placement then starts at 1.
    template_ = StoryEffectSlot{};
    template_.placement = 1;
    return 0;
}

int32_t EventManagerTask::Fn_EffectPosBase(SCRIPT_EVENT& e) {
    template_.placement = script_->ToInteger(e, 1);
    template_.portrait = script_->ToInteger(e, 2);
    template_.axes = script_->ToInteger(e, 3);
    return 0;
}

namespace {
// Argument 4 is a bit mask over x, y and z: with 5 the first and third are read and y keeps the
// template's value. The scale applies just to what is read.
void ReadVector(IEventScript& s, SCRIPT_EVENT& e, float* out, float scale = 1.0f) {
    const int32_t which = s.ToInteger(e, 4);
    for (int i = 0; i < 3; ++i)
        if (which >> i & 1) out[i] = s.ToNumber(e, i + 1) * scale;
}
}  // namespace

int32_t EventManagerTask::Fn_EffectPos(SCRIPT_EVENT& e) {
    ReadVector(*script_, e, template_.event.position);
    return 0;
}
int32_t EventManagerTask::Fn_EffectDir(SCRIPT_EVENT& e) {
    // The same masked read, with the script's degrees turned into radians on the way.
    ReadVector(*script_, e, template_.event.rotation, kDegrees);
    return 0;
}
int32_t EventManagerTask::Fn_EffectSpeed(SCRIPT_EVENT& e) {
    ReadVector(*script_, e, template_.event.velocity);
    return 0;
}
int32_t EventManagerTask::Fn_EffectScale(SCRIPT_EVENT& e) {
    ReadVector(*script_, e, template_.event.scale);
    return 0;
}
int32_t EventManagerTask::FnEffectScreenRot(SCRIPT_EVENT& e) {
    template_.event.roll = script_->ToNumber(e, 1) * kDegrees;
    return 0;
}
int32_t EventManagerTask::Fn_EffectScreenOffset(SCRIPT_EVENT& e) {
    // The two-axis form of the masked read, with the mask in argument 3 because there is no z.
    const int32_t which = script_->ToInteger(e, 3);
    for (int i = 0; i < 2; ++i)
        if (which >> i & 1) template_.event.screenOffset[i] = script_->ToNumber(e, i + 1);
    return 0;
}
int32_t EventManagerTask::FnEffectScreenView(SCRIPT_EVENT& e) {
    template_.event.screenView = script_->ToBoolean(e, 1);
    return 0;
}
int32_t EventManagerTask::FnEffectFrame(SCRIPT_EVENT& e) {
    // The same word as slot 0 of Fn_EffectSetTime, so whichever of the two runs later wins.
    template_.event.timing[0] = script_->ToInteger(e, 1);
    return 0;
}
int32_t EventManagerTask::Fn_EffectDirFlag(SCRIPT_EVENT& e) {
    // Stored inverted: true gives 0 and false gives 1. An absent argument therefore gives 1.
    template_.event.direction = script_->ToBoolean(e, 1) ? 0 : 1;
    return 0;
}
int32_t EventManagerTask::Fn_EffectKill(SCRIPT_EVENT& e) {
    // Story effects come from the common factory; a sub id below 0 takes any.
    const int32_t effect = script_->ToInteger(e, 1), sub = script_->ToInteger(e, 2);
    if (script_->ToBoolean(e, 3)) EffectListOps::FindAndNotify(effects_, effect, sub, 0);
    else EffectListOps::FindAndNotify2(effects_, effect, sub, 0);
    return 0;
}
int32_t EventManagerTask::FnEffectExParam(SCRIPT_EVENT& e) {
    const int32_t n = script_->ToInteger(e, 1);
    // The index is checked before the write, so a number outside 0 to 3 leaves the template as it
    // is.
    if (n >= 0 && n < 4) template_.event.exParams[n] = script_->ToNumber(e, 2);
    return 0;
}
// Changes chosen bytes of one of the two template colours. Arguments 2 to 5 belong to mask bits 0
// to 3, from the top byte down to the lowest.
int32_t EventManagerTask::Fn_EffectColor(SCRIPT_EVENT& e) {
    const int32_t index = script_->ToInteger(e, 1);
    if (index != 0 && index != 1) return 0;
    const bool normalised = script_->ToBoolean(e, 6);
    const int32_t which = script_->ToInteger(e, 7);
    uint32_t& colour = template_.event.colours[index];
    for (int i = 0; i < 4; ++i) {
        if (!(which >> i & 1)) continue;
        float v = script_->ToNumber(e, i + 2);
        if (normalised) v *= 255.0f;
        // Clamped before the cast, which is undefined for a float outside the integer's range; NaN
        // becomes 0. The cast truncates, so a normalised 0.5 gives 127 where ColourByte would give
        // 128.
        const uint32_t byte = v >= 255.0f ? 255u : (!(v > 0.0f) ? 0u : static_cast<uint32_t>(v));
        const int shift = 24 - 8 * i;
        // Clears the byte and puts the new one in, leaving the other three alone: bit 1 with value
        // 128 turns 0xFFFFFFFF into 0xFF80FFFF.
        colour = (colour & ~(0xFFu << shift)) | byte << shift;
    }
    return 0;
}
int32_t EventManagerTask::Fn_EffectSetTime(SCRIPT_EVENT& e) {
    const int32_t slot = script_->ToInteger(e, 1);
    // Five timing words can be set, 0 to 4; other slots are ignored.
    if (slot >= 0 && slot < 5) template_.event.timing[slot] = script_->ToInteger(e, 2);
    return 0;
}
int32_t EventManagerTask::Fn_EffectSetPri(SCRIPT_EVENT& e) {
    const int32_t slot = script_->ToInteger(e, 1);
    const int32_t value = script_->ToInteger(e, 2);
    // Slot 0 is a task priority and goes through TaskPriority, while slots 1 to 3 store the
    // script's number unchanged.
    if (slot == 0) template_.event.priorityWords[0] = static_cast<int32_t>(TaskPriority(static_cast<uint32_t>(value)));
    else if (slot >= 1 && slot <= 3) template_.event.priorityWords[slot] = value;
    return 0;
}
int32_t EventManagerTask::FnEffectSetAttach(SCRIPT_EVENT& e) {
    // Four values take arguments 1 to 4, so the mask moves to argument 5. Entries whose bit is
    // clear keep what the template holds.
    const int32_t which = script_->ToInteger(e, 5);
    for (int i = 0; i < 4; ++i)
        if (which >> i & 1) template_.event.attach[i] = script_->ToInteger(e, i + 1);
    return 0;
}
int32_t EventManagerTask::FnEffectSetOffset(SCRIPT_EVENT& e) {
    // Uses the three-axis read with its mask in argument 4, unlike FnEffectSetAttach, which has it
    // in 5.
    ReadVector(*script_, e, template_.event.attachOffset);
    return 0;
}
int32_t EventManagerTask::FnEffectSetDispAll(SCRIPT_EVENT& e) {
    script_->ToBoolean(e, 1);
    return 0;
}
int32_t EventManagerTask::FnEffectSetDispAlways(SCRIPT_EVENT& e) {
    template_.event.alwaysShown = script_->ToBoolean(e, 1);
    return 0;
}

}  // namespace kdcs::event
