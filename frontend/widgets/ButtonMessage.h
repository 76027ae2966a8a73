// Bars of button prompts: framed rows of button icons, each with its label,
// laid out in columns that line up across the rows. Owners open a bar by
// setting its state word to 1 and close it with 4; derived bars supply the
// rows in Setup.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/widgets/UnicodeFont.h"
#include "frontend/widgets/WidgetKit.h"

namespace kdcs {
namespace scn {

class IWindow;

// Read during layout and every frame while shown; not owned by the bar.
struct ButtonPromptRow {
    int32_t count = 0;
    const int32_t* messages = nullptr;  // Unicode message numbers; <= 0: icon alone
    const int32_t* icons = nullptr;     // button icons (input bit numbers)
};

class CSButtonMessageTask : public CNextTask {
public:
    static constexpr float kIconScale = 0.7f;
    static constexpr float kLabelScale = 0.65f;
    // Between a cap and the label after it.
    static constexpr float kCapLabelGap = 6.0f;

    CSButtonMessageTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority, int32_t widgetPriority);
    ~CSButtonMessageTask() override;

    void OnDead() override {}
    void Step() override;
    // Derived bars make their window and lay out their rows here.
    virtual void Setup() {}

    // The label text and a window of the style at the widget priority.
    void CreateWindow(int32_t style);
    void Layout(int32_t centreX, int32_t centreY, int32_t gap, const ButtonPromptRow* rows, int32_t rowCount);

    bool IsOpen() const { return open_ != 0; }
    IWindow* Window() const { return window_; }
    const ZQUnicodeFont& Text() const { return *text_; }
    int32_t ContentWidth() const { return contentWidth_; }
    int32_t ContentHeight() const { return contentHeight_; }
    int32_t PromptCount() const { return prompts_; }
    int32_t ColumnCount() const { return columns_; }
    int32_t ColumnWidth(int32_t k) const { return k >= 0 && k < columns_ ? columnWidths_[static_cast<size_t>(k)] : 0; }
    const CNextSprite& Icon(int32_t i) const { return icons_[static_cast<size_t>(i)]; }
    float LabelX(int32_t i) const { return labels_[static_cast<size_t>(i) * 2]; }
    float LabelY(int32_t i) const { return labels_[static_cast<size_t>(i) * 2 + 1]; }

protected:
    void ReleaseWindow();

private:
    void ShowIcons(bool shown);
    void FreeLayout();

    int32_t laidOut_ = 0, widgetsMade_ = 0, open_ = 0;
    int32_t centreX_ = 0, centreY_ = 0, contentWidth_ = 0, contentHeight_ = 0;
    int32_t widgetPriority_ = 0;
    int32_t rowCount_ = 0;
    const ButtonPromptRow* rows_ = nullptr;
    int32_t prompts_ = 0, columns_ = 0;
    std::unique_ptr<float[]> labels_;
    std::unique_ptr<int32_t[]> columnWidths_;
    std::unique_ptr<ZQUnicodeFont> text_;
    IWindow* window_ = nullptr;
    std::unique_ptr<CNextSprite[]> icons_;
    SpriteBatchMark begin_{false}, end_{true};
    float iconScale_ = kIconScale;
};

// The join prompt's bar: "cancel" under the message box.
class CancelJoin final : public CSButtonMessageTask {
public:
    static CancelJoin* Create(INextTaskManager* manager, CNextScene* scene, int32_t widgetPriority);
    void Setup() override;
    void OnDead() override;

private:
    using CSButtonMessageTask::CSButtonMessageTask;
    static const int32_t kMessages[1], kIcons[1];
    ButtonPromptRow row_{1, kMessages, kIcons};
};

}  // namespace scn

namespace menu {

// The exit prompt of the survival and time-attack result screens.
class ZQExitWindowTask final : public scn::CSButtonMessageTask {
public:
    static ZQExitWindowTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                    int32_t widgetPriority);
    void Setup() override;
    void OnDead() override;

private:
    using CSButtonMessageTask::CSButtonMessageTask;
    static const int32_t kMessages[1], kIcons[1];
    scn::ButtonPromptRow row_{1, kMessages, kIcons};
};

}  // namespace menu
}  // namespace kdcs
