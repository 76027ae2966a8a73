/*
 * Runs a full-screen fade: a level moves between 0 (clear) and 1 (covered) by one step per frame,
 * and a quad over the whole picture is drawn with the opacity that follows from it. FadeState does
 * the arithmetic, FadeExecute passes the result to the quad, and FadeExecuteTask owns both drawing
 * objects. One such task can serve as the global fade, which the free functions at the end reach;
 * without it they do nothing or answer a default.
 */
#include "app/Fade.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"

namespace {

IFade* g_fade = nullptr;

// One step per frame of a fade of the given length; a fade shorter than one
// frame (or a frame rate of 0) takes a single frame instead of dividing by 0.
float StepFor(float ms, float rate) {
    float frames = ms / 1000.0f * rate;
    // Written as a negated test so that a NaN also takes the single frame.
    if (!(frames > 1.0f)) return 1.0f;
    return 1.0f / frames;
}

}  // namespace

// Zero, negative and NaN times become one second. At a rate of 60, 500 ms makes 30 frames and a
// step of 1/30.
void FadeState::SetTimeMs(float ms) {
    if (!(ms > FLT_MIN)) ms = 1000.0f;
    durationMs = ms;
    step = StepFor(ms, rate);
    // Kept apart from step so that the next fade starts at the normal pace after Hurry has changed
    // step.
    baseStep = step;
}

void FadeState::FadeIn() {
    level = 1.0f;
    directionOut = 0;
    step = baseStep;
}

void FadeState::FadeOut() {
    // A repeated call must not restart the fade, or a screen already covered would jump back to
    // clear.
    if (directionOut) return;
    level = 0.0f;
    directionOut = 1;
    step = baseStep;
}

void FadeState::Reset() {
    level = 0.0f;
    directionOut = 0;
    hurried = 0;
    step = baseStep;
}

// The end lies one step beyond 0 or 1, so a fade out is not over on the frame that first reaches
// full cover but on the one after. Step clamps the level at that same bound, so the answer holds
// once reached.
bool FadeState::IsEnd() const {
    float end = directionOut ? 1.0f + step : FLT_MIN - step;
    return std::fabs(level - end) < kEndTolerance;
}

// Shortens a long fade to 8 more frames. With 1.0 left and a step of 1/60, 60 frames remain, so
// step becomes 0.125; the level is at its limit after 8 steps, and one more makes IsEnd true.
// Shorter remainders keep their pace.
void FadeState::Hurry() {
    if (hurried) return;
    float remaining = directionOut ? 1.0f - level : level;
    if (!(step > 0.0f)) return;
    // Whole frames left above 8, i.e. at least 9.
    if (remaining / step >= 9.0f) {
        step = remaining * 0.125f;
        hurried = 1;
    }
}

void FadeState::Step() {
    level += directionOut ? step : -step;
    if (level < -step) level = -step;
    if (level > 1.0f + step) level = 1.0f + step;
    if (IsEnd()) hurried = 0;
}

// The level may stand one step outside 0 to 1, so it is clamped before scaling. The result is
// truncated: level 0.5 at scale 1 gives 127.
uint32_t FadeState::GetAlpha() const {
    float l = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
    float a = l * 255.0f * alphaScale;
    if (!(a > 0.0f)) return 0;
    if (a > 255.0f) return 255;
    return static_cast<uint32_t>(a);
}

// The size is read again at each call, so the quad follows a changed render size. The top byte of
// the fade colour is ignored, as opacity comes from GetAlpha.
void FadeExecute::Draw(CNextGraphic* graphic) {
    if (!quad_ || !graphic) return;
    quad_->SetRectXYWH(0.0f, 0.0f, static_cast<float>(graphic->RenderWidth()),
                       static_cast<float>(graphic->RenderHeight()));
    quad_->SetEnabled(state_.level > FLT_MIN);
    quad_->SetColor(0xFF000000u | (state_.color & 0xFFFFFFu));
    quad_->SetAlphaByte(static_cast<uint8_t>(state_.GetAlpha()));
}

FadeExecuteTask::FadeExecuteTask(INextTaskManager* parent) : CNextTask(parent, nullptr, 0, nullptr) {}

FadeExecuteTask* FadeExecuteTask::Create(INextTaskManager* parent, CNextScene* drawList, uint32_t drawPriority) {
    auto* task = new (std::nothrow) FadeExecuteTask(parent);
    if (!task) return nullptr;
    task->quad_ = new (std::nothrow) CNextSquare;
    if (task->quad_) task->node_ = new (std::nothrow) FadeExecute(task->state_, task->quad_);
    if (!task->quad_ || !task->node_) {
        // The destructor checks both pointers, so it can clean up a half-built task.
        delete task;
        return nullptr;
    }
    if (drawList) {
        task->node_->Detach();
        task->quad_->Detach();
        drawList->InsertByPriority(task->node_, drawPriority);
        drawList->InsertByPriority(task->quad_, drawPriority);
        task->quad_->SetColor(0xFF000000u);
        task->node_->SetEnabled(true);
        task->quad_->SetEnabled(true);
    }
    return task;
}

FadeExecuteTask::~FadeExecuteTask() {
    // Clearing the global link turns the free functions back into no-ops and lets CreateGlobalFade
    // build a new fade.
    if (g_fade == this) g_fade = nullptr;
    if (node_) {
        // Node and quad leave their list before they are deleted, or the list would keep pointers
        // to freed objects.
        node_->Detach();
        delete node_;
    }
    if (quad_) {
        quad_->Detach();
        delete quad_;
    }
}

IFade* CreateGlobalFade(INextTaskManager* appTasks, CNextScene* drawList) {
    // While a fade exists the arguments are ignored; after a failed creation the next call tries
    // again.
    if (!g_fade) g_fade = FadeExecuteTask::Create(appTasks, drawList, 0x7FFFFFFFu);
    return g_fade;
}

IFade* GetGlobalFade() { return g_fade; }

void SetFadeTimeDefault() {
    if (g_fade) g_fade->SetTimeDefault();
}
void SetFadeFrameRate(uint32_t rate) {
    if (g_fade) g_fade->SetFrameRate(rate);
}
void SetFadeTime(float seconds) {
    if (g_fade) g_fade->SetTime(seconds);
}
void FadeIn() {
    if (g_fade) g_fade->FadeIn();
}
void FadeOut() {
    if (g_fade) g_fade->FadeOut();
}
void ResetFade() {
    if (g_fade) g_fade->Reset();
}
// Without a fade this answers true, so code that waits for the end is not held up forever.
bool IsFadeEnd() { return g_fade ? g_fade->IsEnd() : true; }
void SetFadeColor(uint32_t color) {
    if (g_fade) g_fade->SetColor(color);
}
uint32_t GetFadeColor() { return g_fade ? g_fade->GetColor() : 0; }
uint32_t GetFadeAlpha() { return g_fade ? g_fade->GetAlpha() : 0; }
void HurryFade() {
    if (g_fade) g_fade->Hurry();
}
