/*
 * Runs a queue of notices through one box, with a phase for each state: 0 waits, 1 slides in, 2
 * holds, 3 slides out and returns to 0. Post only writes to a ring buffer; Step takes a notice out
 * in phase 0 through TakeNext, which measures it and fixes the starting place and travel that the
 * later phases use. SetPhase clears entered_, so the first Step in a phase can do its set-up.
 * counter_ is shared by the phases and also carries the pause between notices.
 */
#include "frontend/widgets/InfoBox.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "engine/NextDebug.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/Window.h"

namespace kdcs {
namespace scn {

namespace {

constexpr int32_t kSlideSteps = 20;
constexpr int32_t kHoldFrames = 160;
constexpr int32_t kPausePerNotice = 20;
constexpr int32_t kWindowStyle = 8;
constexpr float kHalfPi = 1.57079633f;
constexpr float kTwoPi = 6.28318531f;

}  // namespace

ZQInfoBox::ZQInfoBox(INextTaskManager* manager, uint32_t priority) : CNextTask(manager, nullptr, priority, nullptr) {}

// The window is a task of the same manager, which deletes it.
ZQInfoBox::~ZQInfoBox() { text_.Detach(); }

ZQInfoBox* ZQInfoBox::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                             int32_t drawPriority) {
    auto* box = new (std::nothrow) ZQInfoBox(manager, taskPriority);
    if (!box) return nullptr;
    box->window_ = ZQWindow::Create(manager, scene, drawPriority, kWindowStyle, 0);
    box->text_.SetFont(&GetMessageFont(), kLines);
    box->text_.SetClearAfterDraw(false);
    if (scene) scene->InsertByPriority(&box->text_, static_cast<uint32_t>(drawPriority));
    box->text_.SetEnabled(true);
    box->Reset();
    box->SetFlags(box->GetFlags() | kFlagPauseExempt);
    return box;
}

// Empties the queue as well as the state, so Hide also throws away notices still waiting. With
// counter_ at 0 the next notice starts without a pause.
void ZQInfoBox::Reset() {
    head_ = tail_ = 0;
    current_[0] = current_[1] = 0;
    y_ = x_ = width_ = height_ = slide_ = offset_ = 0.0f;
    counter_ = 0;
    pulse_ = 1;
    scaleX_ = scaleY_ = 1.0f;
    SetPhase(0);
}

void ZQInfoBox::Hide() {
    if (window_) window_->SetVisible(false);
    text_.Clear();
    Reset();
}

void ZQInfoBox::Post(int firstLine, int secondLine, bool urgent) {
    // One slot stays empty so that head_ == tail_ can only mean an empty ring. Urgent notices need
    // a free slot too and are dropped when there is none.
    if ((tail_ + 1) % kQueue == head_) {
        NextDebug::Printf("kd10: information box full, notice %d dropped\n", firstLine);
        return;
    }
    if (urgent) {
        // Stepping back from 0 lands on 63, and the notice is the next one taken. Two urgent
        // notices posted in a row therefore come out in reverse order.
        head_ = (head_ + kQueue - 1) % kQueue;
        first_[head_] = firstLine, second_[head_] = secondLine;
    } else {
        first_[tail_] = firstLine, second_[tail_] = secondLine;
        tail_ = (tail_ + 1) % kQueue;
    }
}

// Leaves counter_ alone: phase 3 sets the pause just before it calls this, and phase 0 counts it
// down.
void ZQInfoBox::SetPhase(int32_t phase) {
    phase_ = phase;
    entered_ = false;
}

bool ZQInfoBox::TakeNext() {
    if (head_ == tail_) return false;
    current_[0] = first_[head_], current_[1] = second_[head_];
    head_ = (head_ + 1) % kQueue;
    // A negative second message means a single line.
    const bool two = current_[1] >= 0;
    width_ = kTextScale * text_.GetTextWidth(UnicodeOrEmpty(GetUnicodeMessage(current_[0])));
    if (two) width_ = std::max(width_, kTextScale * text_.GetTextWidth(UnicodeOrEmpty(GetUnicodeMessage(current_[1]))));
    height_ = text_.GetFontHeight() * kTextScale * (two ? 2.0f : 1.0f);
    scaleX_ = scaleY_ = 1.0f;
    // Only the width is squeezed: text 1308 wide gets scaleX_ = 1090 / 1308, about 0.83, and keeps
    // its height.
    if (width_ > kMaxWidth) {
        scaleX_ = kMaxWidth / width_;
        width_ = kMaxWidth;
    }
    side_ = GetKDCSInfo().playerSide == 0 ? 1 : -1;
    const float base = side_ == 1 ? kMargin : static_cast<float>(kRenderWidth) - kMargin;
    y_ = kTop;
    // x_ is the box's middle at the start of the slide. For side_ 1 and width 500, slide_ is 1.2 *
    // 610 = 732 and x_ is 110 + 250 - 732 = -372; adding the full slide brings the middle to 360,
    // with the left edge on the 110 margin.
    slide_ = 1.2f * width_ + 1.2f * kMargin;
    x_ = base + static_cast<float>(side_) * width_ * 0.5f - static_cast<float>(side_) * slide_;
    if (window_)
        window_->SetContentRect(static_cast<int32_t>(x_), static_cast<int32_t>(kTop), static_cast<int32_t>(width_),
                                static_cast<int32_t>(height_));
    return true;
}

void ZQInfoBox::DrawNotice(float x, float top) {
    // Runs from 1 to 20 and round again, so the brightness swings between about 159 and 255.
    pulse_ = pulse_ % kSlideSteps + 1;
    const int32_t grey =
        207 + static_cast<int32_t>(std::sin(static_cast<float>(pulse_) / kSlideSteps * kTwoPi) * 48.0f);
    const float level = static_cast<float>(grey) / 255.0f;
    const float sx = kTextScale * scaleX_, sy = kTextScale * scaleY_;
    const float fontHeight = text_.GetFontHeight();
    text_.SetLineSpacing(-(fontHeight * (1.0f - kTextScale * scaleY_)));
    text_.DrawTextCentered(UnicodeOrEmpty(GetUnicodeMessage(current_[0])), x, top, level, level, level, 1.0f, sx, sy);
    if (current_[1] >= 0)
        text_.DrawTextCentered(UnicodeOrEmpty(GetUnicodeMessage(current_[1])), x, top + fontHeight * sy, level, level,
                               level, 1.0f, sx, sy);
}

void ZQInfoBox::Step() {
    // The text is not cleared after drawing, so each Step clears it and follow() puts it back
    // where the box now stands.
    text_.Clear();
    const bool entering = !entered_;
    entered_ = true;
    auto follow = [&] {
        const float x = x_ + static_cast<float>(side_) * offset_;
        DrawNotice(x, y_ - height_ / 2);
        if (window_)
            window_->SetContentRect(static_cast<int32_t>(x), static_cast<int32_t>(y_), static_cast<int32_t>(width_),
                                    static_cast<int32_t>(height_));
    };
    // A quarter sine: quick at first and slowing to rest, 0.71 of the way after 10 of the 20
    // steps.
    auto slide = [&](float t) { return std::sin(t / kSlideSteps * kHalfPi) * slide_; };
    switch (phase_) {
        case 0:
            if (counter_ > 0) {
                --counter_;
            } else if (TakeNext()) {
                SetPhase(1);
            }
            break;
        case 1:
            if (entering) {
                offset_ = 0.0f;
                counter_ = 0;
                if (window_) window_->Open();
            }
            if (window_ && window_->state != kWindowOpen) break;
            ++counter_;
            offset_ = slide(static_cast<float>(counter_));
            follow();
            if (counter_ > kSlideSteps) SetPhase(2);
            break;
        case 2:
            if (entering) counter_ = 0;
            ++counter_;
            follow();
            if (counter_ > kHoldFrames) SetPhase(3);
            break;
        case 3:
            if (entering) offset_ = 0.0f, counter_ = 0;
            ++counter_;
            offset_ = slide_ - slide(static_cast<float>(counter_));
            follow();
            if (counter_ > kSlideSteps) {
                counter_ = kPausePerNotice;
                if (window_) window_->Close();
                SetPhase(0);
            }
            break;
        default: break;
    }
}

}  // namespace scn
}  // namespace kdcs
