// The tasks that do not draw: music, sound effects, voices, the resource
// reader and the frame wait; and the factory of every kind.
#include <algorithm>

#include "app/Application.h"
#include "app/MusicControl.h"
#include "engine/NextOggStream.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextSoundBank.h"
#include "story/EventManager.h"
#include "story/EventTasks.h"
#include "story/StoryResources.h"

namespace kdcs::event {

namespace {

// A skip left over from the previous command is cleared, otherwise it would cut the new one short
// on its first Execute.
void Busy(EventWork& w, bool busy) {
    w.busy = busy ? 1 : 0;
    w.skip = 0;
}
void Idle(EventWork& w) { w.busy = w.skip = 0; }

// A missing parameter reads as 0, so commands may leave out trailing ones. A float is cut toward
// zero: 2.9 gives 2.
int32_t IntParam(const EventCommand& c, int i) {
    if (i >= c.count) return 0;
    return c.params[i].kind == EventParam::Float ? static_cast<int32_t>(c.params[i].f) : c.params[i].i;
}
float FloatParam(const EventCommand& c, int i) {
    if (i >= c.count) return 0.0f;
    return c.params[i].kind == EventParam::Float ? c.params[i].f : static_cast<float>(c.params[i].i);
}

// A file the reader waits for that never comes ends the wait after this long.
constexpr int32_t kReaderPatience = 600;

}  // namespace

// Music.

EventWork* EventPlayBGMTask::PostCommand(const EventCommand& c) {
    // An id that belongs to another kind of task gets null and changes nothing here. The work
    // record returned otherwise is a member, so the pointer is good only while the task lives.
    switch (c.id) {
    case 34: {
        stateWord_ = 0;
        volume_ = 1.0f;
        const int32_t track = IntParam(c, 0), frames = IntParam(c, 1);
        flag_ = IntParam(c, 2);
        if (IsBGMReady()) {
            PlayBGM(track, flag_ != 0);
        } else {
            PlayBGM(track, flag_ != 0);
            // A one-frame fade to 0, stepped by hand at once, comes before the rise to full volume
            // so that the new track fades in from silence.
            FadeBGMVolume(0.0f, 1);
            UpdateBGMFade();
            // The floor of 1 matters for the cast: a count of -1 would turn into 4294967295
            // frames.
            FadeBGMVolume(1.0f, static_cast<uint32_t>(std::max(1, frames)));
        }
        Busy(work_, true);
        return &work_;
    }
    case 35:
        stateWord_ = 0;
        // Values outside the range are pulled to its ends, so 1.5 is kept as 1.0.
        volume_ = std::clamp(FloatParam(c, 0), 0.0f, 1.0f);
        frames_ = IntParam(c, 1);
        StopBGM();
        Busy(work_, true);
        return &work_;
    case 36:
        stateWord_ = 2;
        flag_ = 0;
        stopping_ = 0;
        volume_ = 0.0f;
        frames_ = IntParam(c, 0);
        StopBGM();
        Busy(work_, true);
        return &work_;
    default: return nullptr;
    }
}

void EventPlayBGMTask::Execute() {
    if (stateWord_ == 0) {
        // Starting a track holds busy only until this first Execute, not for the length of the
        // music. State 3 is the resting state.
        Idle(work_);
        stateWord_ = 3;
    } else if (stateWord_ == 2) {
        if (!stopping_ && (work_.skip || IsBGMFadeDone())) {
            StopBGM();
            FadeBGMVolume(0.0f, 1);
            // The stop's own fade already aims at 0, which the music control
            // keeps; the volume drops here and the fade's step ends the track.
            GetBGMStream().SetVolume(0.0f, -1.0f);
            UpdateBGMFade();
            stopping_ = 1;
        }
        Idle(work_);
        stateWord_ = 3;
    } else if (stateWord_ == 3 && flag_ == 0) {
        Idle(work_);
    }
}

// Sound effects of the story bank.

EventWork* EventPlaySETask::PostCommand(const EventCommand& c) {
    if (c.id != 32) return nullptr;
    sound_ = IntParam(c, 0);
    loop_ = IntParam(c, 1);
    done_ = 0;
    CNextSoundBank& bank = StorySoundBank();
    // A number outside the bank plays nothing, but the command is still taken; Execute then finds
    // it invalid and ends it.
    if (sound_ >= 0 && sound_ < bank.GetSoundCount()) bank.Play(sound_, loop_ != 0);
    Busy(work_, true);
    return &work_;
}

void EventPlaySETask::Execute() {
    // Once the sound is done the task only waits for finish_, which may be set in a later frame,
    // and then removes itself.
    if (done_) {
        if (finish_) Kill();
        return;
    }
    CNextSoundBank& bank = StorySoundBank();
    const bool valid = sound_ >= 0 && sound_ < bank.GetSoundCount();
    // A skip stops a one-shot sound. For a looping one the skip stops nothing, and the Idle below
    // clears it.
    if (work_.skip && !loop_) {
        if (valid) bank.Stop(sound_);
        work_.skip = 0;
    }
    // A looping sound would never end by itself, so it counts as done on the first Execute and
    // plays on while busy is already 0.
    if (loop_ || finish_ || !valid || !bank.IsPlaying(sound_)) {
        done_ = 1;
        Idle(work_);
        if (finish_) Kill();
    }
}

// Voices of the scene's bank.

EventWork* EventPlayVoiceTask::PostCommand(const EventCommand& c) {
    if (c.id != 33) return nullptr;
    CNextSoundBank* bank = Host() ? &Host()->Resources().VoiceBank() : nullptr;
    const int32_t previous = voice_;
    voice_ = IntParam(c, 0);
    if (bank) {
        // Stops the whole bank first so that the new line does not play over an old one. A
        // negative or too large voice number therefore just silences the bank.
        for (int i = 0; i < bank->GetSoundCount(); ++i) bank->Stop(i);
        if (previous >= 0 && previous < bank->GetSoundCount()) bank->Stop(previous);
        if (voice_ >= 0 && voice_ < bank->GetSoundCount()) bank->Play(voice_, false);
    }
    // Sets the shortest wait, counted down in Execute, before the end of playback is looked for.
    wait_ = 5;
    done_ = 0;
    Busy(work_, true);
    return &work_;
}

void EventPlayVoiceTask::Execute() {
    if (done_) return;
    CNextSoundBank* bank = Host() ? &Host()->Resources().VoiceBank() : nullptr;
    // Looked up again on each call because the voice number may lie outside the bank, and without
    // a host there is no bank.
    const bool valid = bank && voice_ >= 0 && voice_ < bank->GetSoundCount();
    if (work_.skip) {
        if (valid) bank->Stop(voice_);
        done_ = 1;
    } else {
        if (wait_ > 0) --wait_;
        // Unless skipped, the fifth Execute is the first that can finish: wait_ goes 5, 4, 3, 2,
        // 1, 0 and is tested in the same call. A voice that cannot be played also holds busy that
        // long.
        if (wait_ == 0 && (!valid || !bank->IsPlaying(voice_))) done_ = 1;
    }
    if (done_) Idle(work_);
}

// The resource reader.

EventWork* EventResourceReaderEventTask::PostCommand(const EventCommand& c) {
    // Four commands share one wait and differ in what follows it, which phase_ records: 0 nothing
    // more, 1 the voice bank, 2 the listed tasks, 3 a picture texture. The shared lines below
    // restart the wait for each of them.
    switch (c.id) {
    case 37:
        request_ = static_cast<uint32_t>(IntParam(c, 0));
        index_ = IntParam(c, 1);
        phase_ = 0;
        break;
    case 38:
        // The cast checks nothing at run time, so the parameter must hold a pointer to a
        // CNextTask. A null or missing one adds no task, but the wait still runs.
        if (c.count > 0 && c.params[0].p) helper_.Add(static_cast<CNextTask*>(c.params[0].p));
        phase_ = 2;
        break;
    case 39:
        request_ = static_cast<uint32_t>(IntParam(c, 0));
        phase_ = 1;
        break;
    case 40:
        request_ = static_cast<uint32_t>(IntParam(c, 0));
        index_ = IntParam(c, 1);
        phase_ = 3;
        break;
    default: return nullptr;
    }
    state_ = 0;
    waited_ = 0;
    Busy(work_, true);
    return &work_;
}

// Waits in state 0, then does the work of the phase in state 1 within the same call, as soon as
// the wait is over. The skip flag is not read here, so a skip does not shorten the wait.
void EventResourceReaderEventTask::Execute() {
    if (!work_.busy) return;
    EventManagerTask* host = Host();
    // Phase 4 matches none of the steps above, and Idle lets the early return at the top take over
    // until the next command.
    auto reset = [this] {
        phase_ = 4;
        request_ = 0;
        index_ = -1;
        Idle(work_);
    };
    if (state_ == 0) {
        // Phase 2 has no request of its own to ask about, so it waits for the file system as a
        // whole and for the helper's tasks.
        const bool waiting = phase_ == 2 ? (NextFile::IsBusy() || helper_.IsLoading())
                                         : NextFile::IsRequestBusy(static_cast<NextRequestHandle>(request_));
        // waited_ counts only calls that found the file still busy. The first 599 return here; the
        // 600th gives up and goes on to the work step.
        if (waiting && ++waited_ < kReaderPatience) return;
        if (waiting) NextDebug::Printf("story: a file the scene waits for did not come; it goes on without it\n");
        state_ = 1;
    }
    if (state_ == 1) {
        CNextGraphic* graphic = GetGraphic();
        INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
        if (host) {
            if (phase_ == 1) host->Resources().MakeVoiceBank(GetSoundDevice());
            else if (phase_ == 3) {
                // A missing picture is logged and the command still ends, so one bad slot does not
                // hold up the scene.
                if (!host->Resources().MakePictureTexture(textures, index_))
                    NextDebug::Printf("story: picture slot %d has no picture\n", index_);
            }
        }
        if (phase_ == 2) {
            // Each listed task runs its initialise step.
            while (helper_.Step()) {
            }
        }
        reset();
        state_ = 2;
        return;
    }
    reset();
}

// The frame wait.

EventWork* EventWaitCountTask::PostCommand(const EventCommand& c) {
    if (c.id != 31) return nullptr;
    frames_ = IntParam(c, 0);
    counter_ = 0;
    Busy(work_, true);
    return &work_;
}

void EventWaitCountTask::Execute() {
    if (!work_.busy) return;
    // A skip moves the counter to its goal, and the test at the end then finishes in this same
    // call.
    if (work_.skip) counter_ = frames_;
    // A wait of 3 ends in the third Execute after the command. With 0 or a negative count the
    // first Execute ends it.
    if (counter_ < frames_) ++counter_;
    if (counter_ >= frames_) Idle(work_);
}

// The factory.

EventTask* MakeEventTask(EventManagerTask& m, int32_t kind, uint32_t priority) {
    // The new task takes its manager and scene from the event manager. Kinds that share a class
    // are told apart by the kind passed on. The result is a bare pointer, and EventTask::OnDead
    // deletes the object.
    INextTaskManager* tasks = m.GetManager();
    CNextScene* scene = m.GetScene();
    switch (kind) {
    case 0:
    case 1: return new EventBGTask(tasks, scene, priority, kind);
    case 2:
    case 3: return new EventCGTask(tasks, scene, priority, kind);
    case 4: return new EventMainWindowTask(tasks, scene, priority, kind);
    case 5: return new EventMessageWaitTask(tasks, scene, priority, kind);
    case 6: return new EventNameWindowTask(tasks, scene, priority, kind);
    case 7: return new EventCharaIconTask(tasks, scene, priority, kind);
    case 8: return new EventMapIconTask(tasks, scene, priority, kind);
    case 9:
    case 10: return new EventFrameWindowTask(tasks, scene, priority, kind);
    case 21: return new EventWaitCountTask(tasks, scene, priority, kind);
    case 22: return new EventResourceReaderEventTask(tasks, scene, priority, kind);
    case 23: return new EventTelopTask(tasks, scene, priority, kind);
    case 24: return new EventQuestionTask(tasks, scene, priority, kind);
    case 25: return new EventContinueQuestionTask(tasks, scene, priority, kind);
    case 26: return new EventPlayBGMTask(tasks, scene, priority, kind);
    case 27: return new EventPlaySETask(tasks, scene, priority, kind);
    case 28: return new EventPlayVoiceTask(tasks, scene, priority, kind);
    case 29: return new EventCameraTask(tasks, scene, priority, kind);
    case 30:
    case 31: return new EventFadeTask(tasks, scene, priority, kind);
    default:
        // Kinds 11 to 20 are ten places of the same class. Other numbers give null, which the
        // caller has to expect.
        if (kind >= 11 && kind <= 20) return new EventBustupTask(tasks, scene, priority, kind);
        return nullptr;
    }
}

}  // namespace kdcs::event
