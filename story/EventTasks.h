// The event tasks of a story scene, one class per kind of the manager's
// task table: pictures (backgrounds, portraits, full-screen pictures, icons,
// fades, the camera), text windows (main window, name plate, page icon,
// frames), the telop and the questions, sounds, the resource reader and the
// frame wait. Each answers the commands of its ids with the work the script
// waits on.
#pragma once

#include <cstdint>

#include "engine/Math3D.h"
#include "engine/NextPrimitive.h"
#include "engine/NextSprite.h"
#include "engine/NextView.h"
#include "frontend/widgets/EventMessageFontScene.h"
#include "frontend/widgets/KeyCaps.h"
#include "story/EventTask.h"

class BGTask;
class BitmapFont;
namespace kdcs {
class CUnicodeMessageData;
}

namespace kdcs::scn {
class CKomaAnimeTask;
class IWindow;
}

namespace kdcs::event {

// Makes the game's task of a kind (null for a kind without one), bound to
// its window file. Installed as the manager's task maker at start-up.
EventTask* MakeEventTask(EventManagerTask& manager, int32_t kind, uint32_t priority);

// A fade of a timed action: mode 0 out, 1 in, 2 change.
struct TimedFade {
    int32_t mode = 1, frames = 0, counter = 0;
    float alpha = 1.0f;
};

// A story text line drawn with the story font, for questions.
class EventFontScene final : public CNextScene {
public:
    struct Item {
        int32_t message = -1;
        float x = 0, y = 0, scaleX = 1, scaleY = 1;
        int32_t centre = 0;
        float colour[4] = {1, 1, 1, 1};
    };
    EventFontScene() : CNextScene(0) {}
    void Setup(BitmapFont* font, int32_t capacity, const CUnicodeMessageData* messages);
    void Clear() { count_ = 0; }
    void AddItem(const Item& item);
    int32_t Count() const { return count_; }
    const Item& ItemAt(int32_t i) const { return items_[i]; }
    void Draw(CNextGraphic* graphic) override;

private:
    BitmapFont* font_ = nullptr;
    const CUnicodeMessageData* messages_ = nullptr;
    Item items_[8];
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

// Backgrounds (kinds 0, 1): a colour cover over the stage's backdrop.
class EventBGTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    void OnRelease() override { square_.Detach(); }
    const CNextSquare& Cover() const { return square_; }
    int32_t Shown() const { return shown_; }
    BGTask* Stage() const { return stage_; }

protected:
    int32_t OnBind() override;
    void LateExecute() override;

private:
    CNextSquare square_;
    BGTask* stage_ = nullptr;  // the stage behind the cover, if any
    float current_[4] = {0, 0, 0, 0}, from_[4] = {0, 0, 0, 0}, to_[4] = {0, 0, 0, 0};
    int32_t frames_ = 0, counter_ = 0;
    int32_t shown_ = 1;
};

// A full-screen picture (kinds 2, 3).
class EventCGTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    void ApplyToElements() override;
    void OnRelease() override { sprite_.Detach(); }
    const TimedFade& Fade() const { return fade_; }
    const CNextSprite& Sprite() const { return sprite_; }

protected:
    int32_t OnBind() override;
    void LateExecute() override;

private:
    TimedFade fade_;
    CNextSprite sprite_;
    int32_t shown_ = -1;
};

// A portrait (kinds 11 to 20) drawn by a comic-animation picture.
class EventBustupTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    void ApplyToElements() override;
    scn::CKomaAnimeTask* Picture() const { return picture_; }
    void SetPicture(scn::CKomaAnimeTask* picture);
    const TimedFade& Fade() const { return fade_; }
    float SlideOffset() const { return slide_; }
    int32_t Facing() const { return facing_; }
    int32_t AnimationSwaps() const { return swaps_; }
    void OnRelease() override;

protected:
    void LateExecute() override;

private:
    void StepFade();
    void StepMove();
    void StepScale();
    void SwapPicture();
    void StartPhases(const float speed[2], const float accel[2], const float decel[2]);

    EventWork move_, scaleWork_, animeEvent_, pose_;
    scn::CKomaAnimeTask* picture_ = nullptr;
    TimedFade fade_;
    float slide_ = 0, slideSpeed_ = 0, slideAccel_ = 0;
    int32_t facing_ = 0, nextFacing_ = 0, nextAnime_ = 0, keep_ = 0, stop_ = 0;
    // A move of three phases: a accelerating, b constant, c decelerating frames.
    int32_t phase_[3] = {0, 0, 0}, moveCounter_ = 0, moving_ = 0, repeat_ = 0;
    float speed_[2] = {0, 0}, accel_[2] = {0, 0}, decel_[2] = {0, 0}, target_[2] = {0, 0};
    int32_t scaleFrames_ = 0, scaleCounter_ = 0, scaling_ = 0;
    float scaleFrom_[2] = {1, 1}, scaleTo_[2] = {1, 1};
    int32_t swaps_ = 0, swapped_ = 1;
};

// The two icons (kinds 7, 8): one picture shown at a time.
class EventIconTask : public EventTask {
public:
    EventIconTask(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t kind) : EventTask(m, s, p, kind) {}
    EventWork* PostCommand(const EventCommand& c) override;
    void ApplyToElements() override;
    int32_t Shown() const { return shown_; }
    int32_t IconState() const { return state_; }

protected:
    int32_t OnBind() override;
    int32_t IsScreenSpace() const override { return Kind() == 7; }
    void Execute() override;

private:
    int32_t counter_ = 0, shown_ = -1, requested_ = -1;
    scn::CKomaAnimeTask* picture_ = nullptr;
};

// The character icon (kind 7, in screen space) and the map icon (kind 8).
class EventCharaIconTask final : public EventIconTask {
public:
    using EventIconTask::EventIconTask;
};
class EventMapIconTask final : public EventIconTask {
public:
    using EventIconTask::EventIconTask;
};

// The full-screen fades (kinds 30, 31).
class EventFadeTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    void OnRelease() override { square_.Detach(); }
    const CNextSquare& Square() const { return square_; }
    float CoverAlpha() const { return alpha_; }

protected:
    int32_t OnBind() override;
    void LateExecute() override;

private:
    EventWork colourWork_;
    CNextSquare square_;
    int32_t covering_ = 0, frames_ = 0, counter_ = 0;
    float current_[4] = {0, 0, 0, 1}, from_[4] = {0, 0, 0, 1}, to_[4] = {0, 0, 0, 1};
    int32_t colourFrames_ = 0, colourCounter_ = 0;
    float alpha_ = 0;
};

// The story's 3D view: the eye a scene starts from (x, y, z) and the depth
// of the reference point the camera and the effect placement project.
constexpr float kStoryEye[3] = {0.0f, 12.89f, -64.44f};
float& StoryReferenceDepth();
// The default view of a story scene: a quarter turn of field of view over
// the aspect, the default eye, angles 0, applied.
void SetStoryDefaultView(CNextView& view);
// Points the view from the eye along yaw, pitch and roll (in the engine's
// yaw-pitch-roll order; the roll turns the up direction) and applies it.
void ApplyViewAngles(CNextView& view, const m3d::Vec3& eye, float yaw, float pitch, float roll);
// The world shift that moves the reference point by (dx, dy) pixels on the
// screen of the default view.
m3d::Vec3 StoryScreenShift(CNextView& view, float dx, float dy);

// The event camera (kind 29): the 2D scroll the portraits follow and the
// keys of the 3D view.
class EventCameraTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    const float* Current() const { return current_; }
    float ScrollX() const { return scroll_[0]; }
    float ScrollY() const { return scroll_[1]; }
    // The view the camera drives; null: the graphics context's current view.
    void SetView(CNextView* view) { view_ = view; }
    // After a capture the portraits move once by the scroll it cleared, so
    // they keep their screen places; the manager turns the switch off as each
    // frame's script runs.
    bool PortraitsFollow() const { return follow_ != 0; }
    float FollowShiftX() const { return followShift_[0]; }
    float FollowShiftY() const { return followShift_[1]; }
    void StopPortraitFollow() { follow_ = 0; }

protected:
    int32_t OnBind() override;
    void Execute() override;
    void LateExecute() override;

private:
    CNextView* View() const;
    CNextView* view_ = nullptr;
    int32_t follow_ = 0;
    float followShift_[2] = {};
    EventWork scrollWork_;
    float base_[6] = {}, keyA_[6] = {}, keyB_[6] = {}, current_[6] = {};
    int32_t frames_ = 0, counter_ = 0, moving_ = 0;
    float scrollFrom_[2] = {}, scrollTo_[2] = {}, scroll_[2] = {};
    int32_t scrollFrames_ = 0, scrollCounter_ = 0, scrolling_ = 0;
};

class EventMessageWaitTask;
class EventNameWindowTask;

// The main message window (kind 4).
class EventMainWindowTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    void OnRelease() override { text_.Detach(); }
    EventMessageFontScene& Text() { return text_; }
    float Openness() const { return open_; }
    int32_t WindowState() const { return state_; }
    int32_t RevealPosition() const { return reveal_; }
    int32_t HoldCounter() const { return hold_; }
    EventWork& MessageWork() { return work_; }

protected:
    int32_t OnBind() override;
    void Execute() override;
    void LateExecute() override;

private:
    void Reveal();
    void Geometry();
    EventWork display_;
    EventMessageFontScene text_;
    int32_t reveal_ = 0, end_ = 0, pageBreak_ = 0, defaultInterval_ = 10, interval_ = 10, sub_ = 0, hold_ = 0;
    float newest_ = 1;
    EventTask* wait_ = nullptr;
    EventTask* plate_ = nullptr;
    EventWork* plateWork_ = nullptr;
    float open_ = 0;
    int32_t pending_ = -1, counter_ = 0;
};

// The name plate (kind 6).
class EventNameWindowTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    int32_t ShownSpeaker() const { return shown_; }
    static int32_t PatternOf(int32_t speaker);

protected:
    int32_t OnBind() override;
    int32_t IsScreenSpace() const override { return 1; }
    void Execute() override;
    void LateExecute() override;

private:
    int32_t counter_ = 0, requested_ = -1, shown_ = -1;
    float nameAlpha_ = 0, open_ = 0;
};

// The page icon beside a finished message (kind 5).
class EventMessageWaitTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    void ApplyToElements() override;
    int32_t IconShown() const { return iconVisible_; }

protected:
    int32_t OnBind() override;
    int32_t IsScreenSpace() const override { return 1; }
    void Execute() override;

private:
    EventWork* followed_ = nullptr;
    int32_t counter_ = 0, iconVisible_ = 0;
    scn::CKomaAnimeTask* picture_ = nullptr;
};

// The letterbox frames (kinds 9 top, 10 bottom).
class EventFrameWindowTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;

protected:
    int32_t OnBind() override;
    void Execute() override;

private:
    int32_t counter_ = 0, requested_ = 0;
};

// The rising caption lines over a band (kind 23).
class EventTelopFontScene final : public CNextScene {
public:
    struct Slot {
        int32_t line = 0;
        float alpha = 0, x = 0, y = 0;
        int32_t frames = 0, active = 0;
    };
    static constexpr int32_t kSlots = 20;
    EventTelopFontScene() : CNextScene(0) {}
    void Setup(BitmapFont* font, int32_t slots);
    void SetText(const char16_t* text);
    void Release();
    void Update(float speed);
    using CNextScene::Update;  // the scene graph's, which this one does not replace
    float Envelope(float y) const;
    bool Done() const { return done_ != 0; }
    int32_t LineCount() const { return lines_; }
    const Slot& SlotAt(int32_t i) const { return slots_[i]; }
    void Draw(CNextGraphic* graphic) override;

    float position[2] = {0, 0};
    float rollLength = 500, fadeIn = 28, fadeOut = 28;

private:
    float Advance() const;
    BitmapFont* font_ = nullptr;
    Slot slots_[kSlots];
    int32_t slotCount_ = 0, highest_ = -1;
    char16_t text_[1025] = {};
    int32_t lines_ = 0;
    int32_t starts_[512] = {};
    int32_t done_ = 1;
};

class EventTelopTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    void OnRelease() override;
    EventTelopFontScene& Lines() { return text_; }
    float BandFade() const { return band_; }
    int32_t TelopState() const { return state_; }

protected:
    int32_t OnBind() override;
    void Execute() override;
    void LateExecute() override;

private:
    void Enter(int32_t state);
    EventTelopFontScene text_;
    CNextSquare square_;
    EventWork bandWork_;
    float band_ = 0, speed_ = 0.5f;
    int32_t counter_ = 0, bandOnly_ = 0, hideAfter_ = 1, next_ = -1;
};

// The question windows (kind 24, and 25 with the continue question).
class EventQuestionTask : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;
    void OnRelease() override;
    int32_t Cursor() const { return cursor_; }
    int32_t Choices() const { return choices_; }
    int32_t QuestionState() const { return state_; }
    float LineAlpha(int32_t i) const { return lines_[i].alpha; }
    const EventFontScene& Lines() const { return text_; }
    // The keys that answer, under the answers: up and down choose, B
    // confirms (B alone without answers to choose).
    const scn::KeyCapGuideRow& Guide() const { return guide_; }

protected:
    int32_t OnBind() override;
    void Execute() override;
    void LateExecute() override;

private:
    struct Line {
        int32_t message = -1;
        float alpha = 0, width = 0, height = 0;
    };
    void Ask(int32_t question, const int32_t choices[3], int32_t count, int32_t* result);
    scn::KeyCapGuideRow guide_;
    float guideY_ = 0;
    const CUnicodeMessageData* Table() const;
    EventFontScene text_;
    scn::IWindow* window_ = nullptr;
    const CNextTask* windowTask_ = nullptr;
    CNextSquare bar_;
    Line lines_[4];
    int32_t choices_ = 0, cursor_ = -1, counter_ = 0;
    float alpha_ = 0, windowX_ = 640, firstY_ = 0, barWidth_ = 0, lineHeight_ = 0;
    float contentW_ = 0, contentH_ = 0;
    int32_t* result_ = nullptr;
};

// The continue question (kind 25): the global table's question and answers.
class EventContinueQuestionTask final : public EventQuestionTask {
public:
    using EventQuestionTask::EventQuestionTask;
};

// Music (kind 26), sound effects (27) and voices (28).
class EventPlayBGMTask final : public EventTask {
public:
    using EventTask::EventTask;
    EventWork* PostCommand(const EventCommand& c) override;

protected:
    void Execute() override;

private:
    int32_t stateWord_ = 3, flag_ = 0, stopping_ = 0, frames_ = 0;
    float volume_ = 1;
};

class EventPlaySETask final : public EventTask {
public:
    EventPlaySETask(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t kind) : EventTask(m, s, p, kind) {
        work_.owner = this;
    }
    EventWork* PostCommand(const EventCommand& c) override;
    void Finish() override { finish_ = 1; }

protected:
    void Execute() override;

private:
    int32_t done_ = 1, sound_ = -1, loop_ = 0, finish_ = 0;
};

class EventPlayVoiceTask final : public EventTask {
public:
    EventPlayVoiceTask(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t kind) : EventTask(m, s, p, kind) {
        work_.owner = this;
    }
    EventWork* PostCommand(const EventCommand& c) override;

protected:
    void Execute() override;

private:
    int32_t done_ = 1, voice_ = -1, wait_ = 0;
};

// Finishes one load the script started (kind 22).
class EventResourceReaderEventTask final : public EventTask {
public:
    EventResourceReaderEventTask(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t kind)
        : EventTask(m, s, p, kind) {
        work_.owner = this;
    }
    EventWork* PostCommand(const EventCommand& c) override;

protected:
    void Execute() override;

private:
    CNextTaskInitHelper helper_;
    uint32_t request_ = 0;
    int32_t index_ = -1, phase_ = 4, waited_ = 0;
};

// Counts frames (kind 21).
class EventWaitCountTask final : public EventTask {
public:
    EventWaitCountTask(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t kind) : EventTask(m, s, p, kind) {
        work_.owner = this;
    }
    EventWork* PostCommand(const EventCommand& c) override;

protected:
    void Execute() override;

private:
    int32_t counter_ = 0, frames_ = 0;
};

}  // namespace kdcs::event
