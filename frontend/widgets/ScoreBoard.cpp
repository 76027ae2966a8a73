/*
 * Runs a framed table from opening to closing and redraws its texts every frame it is up.
 * CreateWidgets must come first, since SetTable takes its line height from the text scene and
 * sizes the window; Open then starts the states. State 1 waits for the view, 2 for the window to
 * open, 3 runs the table, 4 waits for the view again and 5 for the window to close. Virtual hooks
 * supply the texts and hear about cursor moves.
 */
#include "frontend/widgets/ScoreBoard.h"

#include <algorithm>
#include <cmath>

#include "text/BitmapFont.h"
#include "text/CockpitFont.h"
#include "input/GameInputMenu.h"
#include "text/MessageData.h"
#include "frontend/TextUtil.h"
#include "frontend/widgets/UnicodeFont.h"
#include "frontend/widgets/WidgetKit.h"
#include "frontend/widgets/Window.h"

namespace kdcs {
namespace scn {

namespace {
constexpr float kTwoPi = 6.28318531f;
constexpr int32_t kLines = 128;
// Entry i belongs to vertex kCorner[i], so vertex 3 gets 96 and vertex 2 gets 1. RunFrame scales
// these same values for the pulse.
constexpr uint32_t kCornerAlpha[4] = {32, 0, 96, 1};
// The square's vertices clockwise from the first: 0, 1, 3, 2.
constexpr int kCorner[4] = {0, 1, 3, 2};
}  // namespace

CNetScoreBoardTask::CNetScoreBoardTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                       int32_t drawPriority)
    : CNextTask(manager, scene, taskPriority, nullptr), drawPriority_(drawPriority) {
    ChangeState(0);
}

// The draw list links to these scenes, so they leave it before the members are destroyed.
CNetScoreBoardTask::~CNetScoreBoardTask() {
    bar_.Detach();
    if (text_) text_->Detach();
    if (unicode_) unicode_->Detach();
}

// The task deletes itself, so it must have been made with new and nothing may touch it afterwards.
void CNetScoreBoardTask::OnDead() {
    if (window_) window_->Release();
    delete this;
}

void CNetScoreBoardTask::CreateWidgets(int32_t windowStyle) {
    const auto p = static_cast<uint32_t>(drawPriority_);
    window_ = ZQWindow::Create(manager_, scene_, drawPriority_, windowStyle, 0);
    text_.reset(CockpitFont::Create(0, kLines));
    if (text_) {
        // Step empties the queued text itself, so a frame drawn without a Step in between still
        // shows the table.
        text_->SetClearAfterDraw(false);
        text_->SetProportional(true);
        if (scene_) scene_->InsertByPriority(text_.get(), p + 1);
    }
    unicode_.reset(ZQUnicodeFont::Create(&GetMessageFont(), kLines));
    if (unicode_) {
        unicode_->SetClearAfterDraw(false);
        if (scene_) scene_->InsertByPriority(unicode_.get(), p + 1);
    }
    for (int i = 0; i < 4; ++i) bar_.SetColor(kCornerAlpha[i] << 24 | 0xFFFFFFu, kCorner[i]);
    if (scene_) scene_->InsertByPriority(&bar_, p + 2);
    bar_.SetEnabled(false);
    widgetsMade_ = 1;
}

int32_t CNetScoreBoardTask::LineHeight() const { return text_ ? text_->GetLineHeight(-1) : 0; }

// The two arrays are kept by pointer and read every frame, so they must outlive the table. The
// height is the rows plus three lines: header, a blank line, and one below the rows. With widths
// 100, 200, 100, five rows and a line of 24, the size is 400 by 192, and centred on 640, 360 the
// bar starts at 440, 312.
void CNetScoreBoardTask::SetTable(int32_t x, int32_t y, const int32_t* widths, const int32_t* alignments,
                                  int32_t columns, int32_t rows) {
    widths_ = widths;
    alignments_ = alignments;
    // Without widths there are no columns, so no loop reads the null pointer.
    columns_ = widths ? std::max(columns, 0) : 0;
    rows_ = std::max(rows, 0);
    x_ = x, y_ = y;
    width_ = 0;
    for (int32_t j = 0; j < columns_; ++j) width_ += widths_[j];
    const int32_t line = LineHeight();
    height_ = rows_ * line + 3 * line;
    if (window_) window_->SetContentRect(x, y, width_, height_);
    barX_ = static_cast<float>(x - width_ / 2);
    barY_ = static_cast<float>(y - height_ / 2 + 2 * line);
    barWidth_ = width_, barHeight_ = line;
    bar_.SetRectXYWH(barX_, barY_, static_cast<float>(barWidth_), static_cast<float>(barHeight_));
    bar_.SetEnabled(false);
    tableSet_ = 1;
}

void CNetScoreBoardTask::Open(int32_t device) {
    device_ = device;
    Enter(1);
    OnOpen();
    open_ = 1;
}

// The table goes on closing by itself from here: state 4 lasts while IsClosePending answers true,
// and rows are no longer drawn.
void CNetScoreBoardTask::StartClose() {
    Enter(4);
    OnClose();
}

void CNetScoreBoardTask::PlayCursorSE() { PlayMenuSound(kSoundCursor); }
void CNetScoreBoardTask::PlayDecideSE() { PlayMenuSound(kSoundConfirm); }

void CNetScoreBoardTask::Step() {
    // Cleared in every state, so texts appear only on frames where RunFrame queues them again.
    if (text_) text_->ClearText();
    if (unicode_) unicode_->Clear();
    // True on the first Step after Enter, which makes the window's Open and Close run once per
    // state.
    const bool entering = !entered_;
    entered_ = true;
    switch (state_) {
        case 1:
            if (!IsPreparing()) Enter(2);
            break;
        case 2:
            if (entering && window_) window_->Open();
            // A missing window counts as open here and as closed in state 5, so the states still
            // run through.
            if (!window_ || window_->state == kWindowOpen) Enter(3);
            break;
        case 3: RunFrame(); break;
        case 4:
            if (!IsClosePending()) Enter(5);
            break;
        case 5:
            if (entering) {
                if (window_) window_->Close();
                // RunFrame no longer updates the bar, so it has to be hidden here.
                bar_.SetEnabled(false);
            }
            if (!window_ || window_->state == kWindowClosed) {
                open_ = 0;
                Enter(0);
            }
            break;
        default: break;
    }
}

// Draws the headers, then either the message or the rows with the cursor. OnRunBegin comes before
// any text is fetched, so a view can refresh its data there.
void CNetScoreBoardTask::RunFrame() {
    OnRunBegin();
    const int32_t line = LineHeight();
    const int32_t left = x_ - width_ / 2;
    const int32_t y0 = y_ - height_ / 2;
    auto columnX = [&](int32_t j) {
        int32_t x = left;
        for (int32_t i = 0; i < j; ++i) x += widths_[i];
        return x;
    };
    for (int32_t j = 0; j < columns_ && text_; ++j) {
        const char* header = GetHeaderText(j);
        if (!header) continue;
        const int32_t x = columnX(j);
        // 0 centres, 2 aligns right, anything else aligns left, as does a missing array. This
        // applies to headers; cells start at their column's left edge.
        const int32_t align = alignments_ ? alignments_[j] : 1;
        if (align == 0)
            text_->DrawTextCentered(header, x + widths_[j] / 2, y0, 0xFFFFFF80u);
        else if (align == 2)
            text_->DrawTextRight(header, x + widths_[j], y0, 0xFFFFFF80u);
        else
            text_->DrawText(header, x, y0, 0xFFFFFF80u);
    }
    const float fontScale = unicode_ && unicode_->Font() ? unicode_->Font()->GetScaleY() : 1.0f;
    // Lifts the Unicode text by a quarter of the font height times the missing scale: height 32 at
    // scale 0.5 gives 4.
    const float raise = unicode_ ? unicode_->GetFontHeight() / 4.0f * (1.0f - fontScale) : 0.0f;
    if (IsMessageMode()) {
        pulse_ = (pulse_ + 1) % 20;
        const int32_t wave = static_cast<int32_t>(std::sin(static_cast<float>(pulse_) / 20.0f * kTwoPi) * 32.0f);
        // The wave runs from -32 to 32; less 33 and wrapped into 0..255 that is 191 to 255, a
        // brightness of about 0.75 to 1.
        const float factor = static_cast<float>(PositiveModulo(wave - 33, 256)) / 255.0f;
        if (const char16_t* message = GetMessageText(); message && unicode_)
            unicode_->DrawTextCentered(message, static_cast<float>(x_), static_cast<float>(y0 + 2 * line) - raise,
                                       factor, factor, factor, 1.0f);
        bar_.SetEnabled(false);
    } else {
        for (int32_t r = 0; r < rows_; ++r) {
            const int32_t ry = y0 + 2 * line + r * line;
            for (int32_t j = 0; j < columns_; ++j) {
                const int32_t x = columnX(j);
                if (IsCellUnicode(j, r)) {
                    if (const char16_t* cell = GetCellUnicodeText(j, r); cell && unicode_)
                        unicode_->DrawText(cell, static_cast<float>(x), static_cast<float>(ry) - raise, 1, 1, 1, 1);
                } else if (const char* cell = GetCellText(j, r); cell && text_) {
                    text_->DrawText(cell, x, ry, 0xFFFFFFFFu);
                }
            }
        }
        // The cursor stops at both ends and the view is told instead, so it can scroll or wrap.
        // With no rows, down reports the bottom. Up wins if both are pressed.
        if (IsMenuUpRepeat(device_)) {
            if (cursor_ == 0) {
                OnCursorAtTop();
            } else {
                --cursor_;
                OnCursorMoved();
            }
        } else if (IsMenuDownRepeat(device_)) {
            if (cursor_ < rows_ - 1) {
                ++cursor_;
                OnCursorMoved();
            } else {
                OnCursorAtBottom();
            }
        }
        pulse_ = (pulse_ + 1) % 60;
        // Swings between 159/255 and 1 over 60 frames, so the corner of 96 falls to 59 at its
        // faintest.
        const float factor =
            static_cast<float>(static_cast<int32_t>(std::sin(static_cast<float>(pulse_) / 60.0f * kTwoPi) * 48.0f) +
                               207) /
            255.0f;
        for (int i = 0; i < 4; ++i)
            bar_.SetAlphaByte(static_cast<uint8_t>(static_cast<float>(kCornerAlpha[i]) * factor), kCorner[i]);
        // Placed after the input, so the bar reaches the new row on the same frame.
        bar_.SetRectXYWH(barX_, barY_ + static_cast<float>(line * cursor_), static_cast<float>(barWidth_),
                         static_cast<float>(barHeight_));
        bar_.SetEnabled(highlightEnabled_ != 0);
    }
    OnRunEnd();
}

}  // namespace scn
}  // namespace kdcs
