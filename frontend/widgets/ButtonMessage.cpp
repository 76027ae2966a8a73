/*
 * Builds bars of button prompts and runs them through opening, showing and closing. A bar's Create
 * allocates it and calls Setup, which makes the window first and then lays out the rows; Step does
 * nothing until both are done. Layout measures the columns, sizes the window and stores a position
 * for each icon and label. The icons are sprites that stay in the scene and are switched on and
 * off, while the labels are drawn again on each Step in state 3. From state 0 the path is 1 and 2
 * for opening, 3 while shown, 4 and 5 for closing, then 0 again.
 */
#include "frontend/widgets/ButtonMessage.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "text/MessageData.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/Window.h"

namespace kdcs {
namespace scn {

namespace {
constexpr int32_t kLabelLines = 64;
}

CSButtonMessageTask::CSButtonMessageTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                         int32_t widgetPriority)
    : CNextTask(manager, scene, taskPriority, nullptr), widgetPriority_(widgetPriority) {
    ChangeState(0);
}

// The marks, icons and text are nodes the bar owns, so they leave the scene before their storage
// goes. The window is not released here; the derived bars do that in OnDead.
CSButtonMessageTask::~CSButtonMessageTask() {
    FreeLayout();
    begin_.Detach();
    end_.Detach();
    if (text_) text_->Detach();
}

void CSButtonMessageTask::ReleaseWindow() {
    if (window_) window_->Release();
    window_ = nullptr;
}

// Layout also comes here after a failed allocation, when prompts_ is already counted but icons_
// may be null, hence the test in the loop condition.
void CSButtonMessageTask::FreeLayout() {
    for (int32_t i = 0; icons_ && i < prompts_; ++i) icons_[static_cast<size_t>(i)].Detach();
    icons_.reset();
    labels_.reset();
    columnWidths_.reset();
    prompts_ = columns_ = 0;
}

void CSButtonMessageTask::CreateWindow(int32_t style) {
    text_.reset(ZQUnicodeFont::Create(&GetMessageFont(), kLabelLines));
    if (text_) {
        // Drawn text is kept until Step clears it.
        text_->SetClearAfterDraw(false);
        if (scene_) scene_->InsertByPriority(text_.get(), static_cast<uint32_t>(widgetPriority_ + 1));
    }
    window_ = ZQWindow::Create(manager_, scene_, widgetPriority_, style, 0);
    // Set even when no window could be made: Step treats a missing window as already open or
    // already closed.
    widgetsMade_ = 1;
}

// Works in two passes, because a column's width is known only after every row has been measured.
// The rows are kept by pointer and read again in Step, so they must outlive the bar's use of them.
// May be called again; the old layout is freed first.
void CSButtonMessageTask::Layout(int32_t centreX, int32_t centreY, int32_t gap, const ButtonPromptRow* rows,
                                 int32_t rowCount) {
    FreeLayout();
    rows_ = rows;
    rowCount_ = rows ? std::max(rowCount, 0) : 0;
    centreX_ = centreX, centreY_ = centreY;
    for (int32_t r = 0; r < rowCount_; ++r) {
        // A negative count is taken as an empty row.
        const int32_t n = std::max(rows[r].count, 0);
        prompts_ += n;
        columns_ = std::max(columns_, n);
    }
    const size_t prompts = static_cast<size_t>(prompts_);
    icons_.reset(prompts ? new (std::nothrow) CNextSprite[prompts] : nullptr);
    labels_.reset(prompts ? new (std::nothrow) float[prompts * 2]() : nullptr);
    columnWidths_.reset(columns_ ? new (std::nothrow) int32_t[static_cast<size_t>(columns_)]() : nullptr);
    if (prompts && (!icons_ || !labels_ || !columnWidths_)) {
        FreeLayout();
        // With no rows left, the loops below and in Step have nothing to index, and the bar is
        // laid out empty.
        rowCount_ = 0;
    }
    const float iconW = static_cast<float>(kIconCell) * iconScale_, iconH = iconW;
    const float fontH = GetMessageFont().LineHeight() * kLabelScale;
    // The icons lie between two marks of the window batch, the label text after them.
    if (scene_) {
        begin_.Detach();
        end_.Detach();
        scene_->InsertByPriority(&begin_, static_cast<uint32_t>(widgetPriority_ + 1));
    }
    begin_.SetEnabled(true);
    int32_t p = 0;
    // Each icon as wide as its key cap: a long key name takes a wider one.
    std::vector<float> iconWidths(prompts, iconW);
    for (int32_t r = 0; r < rowCount_; ++r)
        for (int32_t k = 0; k < rows[r].count; ++k, ++p) {
            CNextSprite& icon = icons_[static_cast<size_t>(p)];
            const int32_t capW = SetKeyCapSprite(icon, rows[r].icons ? rows[r].icons[k] : 0);
            // Without a positive cap width the icon keeps the width of a plain cell.
            if (capW > 0) iconWidths[static_cast<size_t>(p)] = static_cast<float>(capW) * iconScale_;
            icon.SetScale(iconScale_, iconScale_);
            if (scene_) scene_->InsertByPriority(&icon, static_cast<uint32_t>(widgetPriority_ + 1));
            const int32_t message = rows[r].messages ? rows[r].messages[k] : 0;
            const float label =
                message > 0 ? GetMessageFont().MeasureWidth(UnicodeOrEmpty(GetUnicodeMessage(message))) : 0.0f;
            // The widest prompt of any row sets the column. A cap 42 wide, the gap of 6 and a
            // label 52 wide after scaling need 100; an icon alone needs no gap.
            columnWidths_[static_cast<size_t>(k)] = std::max(
                columnWidths_[static_cast<size_t>(k)],
                static_cast<int32_t>(iconWidths[static_cast<size_t>(p)] + (label > 0 ? kCapLabelGap : 0.0f) +
                                     label * kLabelScale));
        }
    if (scene_) scene_->InsertByPriority(&end_, static_cast<uint32_t>(widgetPriority_ + 1));
    end_.SetEnabled(true);
    if (scene_ && text_) {
        // CreateWindow already inserted the text at this same priority, so it is taken out and put
        // back to come after the end mark.
        text_->Detach();
        scene_->InsertByPriority(text_.get(), static_cast<uint32_t>(widgetPriority_ + 1));
    }
    // One gap before the first column and one after each: a single column of 100 with a gap of 20
    // gives 140.
    contentWidth_ = gap;
    for (int32_t k = 0; k < columns_; ++k) contentWidth_ += columnWidths_[static_cast<size_t>(k)] + gap;
    const float rowH = std::max(iconH, fontH);
    contentHeight_ = static_cast<int32_t>(std::max(fontH * static_cast<float>(rowCount_),
                                                   static_cast<float>(rowCount_) * (prompts_ ? iconH : 0.0f)));
    if (window_) window_->SetContentRect(centreX, centreY, contentWidth_, contentHeight_);
    // Where the first column starts. For a content width of 140 and a gap of 20 this is centreX -
    // 50, so a column of 100 is centred.
    const float left = static_cast<float>(centreX - contentWidth_ / 2 + gap);
    const float top = static_cast<float>(centreY - contentHeight_ / 2);
    float rowOffset = 0.0f;
    p = 0;
    for (int32_t r = 0; r < rowCount_; ++r) {
        float offset = 0.0f;
        for (int32_t k = 0; k < rows[r].count; ++k, ++p) {
            const float w = iconWidths[static_cast<size_t>(p)];
            // The position is the icon's centre, hence the half width and half height.
            icons_[static_cast<size_t>(p)].SetPosition(left + offset + w / 2, top + rowOffset + iconH / 2);
            // Labels are stored as x, y pairs at 2p and 2p + 1. The x is rounded to a whole pixel
            // and the y centres the text on the icon's height.
            labels_[static_cast<size_t>(p) * 2] = std::round(left + offset + w + kCapLabelGap);
            labels_[static_cast<size_t>(p) * 2 + 1] = top + rowOffset + (iconH - fontH) / 2;
            offset += static_cast<float>(columnWidths_[static_cast<size_t>(k)] + gap);
        }
        // A row without prompts takes no space, so the rows after it move up.
        if (rows[r].count > 0) rowOffset += rowH;
    }
    laidOut_ = 1;
}

void CSButtonMessageTask::ShowIcons(bool shown) {
    for (int32_t i = 0; i < prompts_; ++i) {
        CNextSprite& icon = icons_[static_cast<size_t>(i)];
        // An icon without a texture stays off even when the bar is shown.
        icon.SetEnabled(shown && icon.GetTexture() != nullptr);
    }
}

// Handles one state per call. The text is cleared first, so labels remain only if state 3 draws
// them again in the same call.
void CSButtonMessageTask::Step() {
    if (!laidOut_ || !widgetsMade_) return;
    if (text_) text_->Clear();
    switch (state_) {
        case 1:
            if (window_) window_->Open();
            open_ = 1;
            ShowIcons(false);
            ChangeState(2);
            break;
        case 2:
            if (!window_ || window_->state == kWindowOpen) {
                ShowIcons(true);
                ChangeState(3);
            }
            break;
        case 3: {
            // Counts through the rows in the same order as Layout, since p selects the stored
            // label position.
            int32_t p = 0;
            for (int32_t r = 0; r < rowCount_; ++r)
                for (int32_t k = 0; k < rows_[r].count; ++k, ++p) {
                    const int32_t message = rows_[r].messages ? rows_[r].messages[k] : 0;
                    if (message > 0 && text_)
                        text_->DrawText(UnicodeOrEmpty(GetUnicodeMessage(message)), LabelX(p), LabelY(p), 1.0f, 1.0f,
                                        1.0f, 1.0f, kLabelScale, kLabelScale);
                }
            break;
        }
        case 4:
            if (window_) window_->Close();
            // IsOpen turns false as closing begins, not when the window has finished.
            open_ = 0;
            ShowIcons(false);
            ChangeState(5);
            break;
        case 5:
            if (!window_ || window_->state == kWindowClosed) ChangeState(0);
            break;
        default: break;
    }
}

// -- the bars of this kit ---------------------------------------------------

const int32_t CancelJoin::kMessages[1] = {317};
const int32_t CancelJoin::kIcons[1] = {5};

// Returns null when the allocation fails. Setup runs after construction because it passes on row_,
// which is not yet initialised while the base constructor runs.
CancelJoin* CancelJoin::Create(INextTaskManager* manager, CNextScene* scene, int32_t widgetPriority) {
    auto* bar = new (std::nothrow) CancelJoin(manager, scene, 1, widgetPriority);
    if (!bar) return nullptr;
    bar->SetFlags(bar->GetFlags() | kFlagPauseExempt);
    bar->Setup();
    return bar;
}

void CancelJoin::Setup() {
    // The window has to exist before Layout, which gives it its content rectangle.
    CreateWindow(8);
    Layout(kRenderWidth / 2, kRenderHeight - 210, 20, &row_, 1);
}

// The bar deletes itself here, so no pointer to it may be used afterwards.
void CancelJoin::OnDead() {
    ReleaseWindow();
    delete this;
}

}  // namespace scn

namespace menu {

const int32_t ZQExitWindowTask::kMessages[1] = {324};
const int32_t ZQExitWindowTask::kIcons[1] = {6};

// Unlike CancelJoin, the caller picks the task priority and the flags are left as constructed.
ZQExitWindowTask* ZQExitWindowTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                           int32_t widgetPriority) {
    auto* bar = new (std::nothrow) ZQExitWindowTask(manager, scene, taskPriority, widgetPriority);
    if (!bar) return nullptr;
    bar->Setup();
    return bar;
}

void ZQExitWindowTask::Setup() {
    CreateWindow(8);
    Layout(980, kRenderHeight - 130, 20, &row_, 1);
}

void ZQExitWindowTask::OnDead() {
    ReleaseWindow();
    delete this;
}

}  // namespace menu
}  // namespace kdcs
