// A framed table: a header row, a fixed number of rows under it, a pulsing
// bar on the cursor row, or one pulsing message in place of the rows. Every
// text comes from the derived view.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/NextPrimitive.h"
#include "engine/NextTask.h"

// A forward declaration is enough for the unique_ptr members because the destructor is defined in
// the .cpp, where the full types are known.
class CockpitFont;

namespace kdcs {
class ZQUnicodeFont;
namespace scn {

class IWindow;

// Base for table screens: a view derives from it and overrides the hooks, whose defaults give an
// empty table that neither waits nor shows a message.
class CNetScoreBoardTask : public CNextTask {
public:
    CNetScoreBoardTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority, int32_t drawPriority);
    ~CNetScoreBoardTask() override;

    void OnDead() override;
    void Step() override;

    virtual void OnOpen() {}
    // Asked every frame in state 1; the window stays shut while it answers true.
    virtual bool IsPreparing() { return false; }
    virtual void OnRunBegin() {}
    virtual void OnRunEnd() {}
    virtual void OnClose() {}
    virtual bool IsClosePending() { return false; }
    virtual void OnCursorMoved() {}
    // Called instead of a cursor move when the cursor is on row 0 already.
    virtual void OnCursorAtTop() {}
    virtual void OnCursorAtBottom() {}
    virtual const char* GetHeaderText(int32_t) { return nullptr; }
    virtual const char* GetCellText(int32_t, int32_t) { return nullptr; }
    // Chooses per cell, given column then row, which of the two text getters is asked. A null text
    // leaves the cell blank.
    virtual bool IsCellUnicode(int32_t, int32_t) { return false; }
    virtual const char16_t* GetCellUnicodeText(int32_t, int32_t) { return nullptr; }
    virtual bool IsMessageMode() { return false; }
    virtual const char16_t* GetMessageText() { return nullptr; }
    virtual void OnSetup() {}

    void CreateWidgets(int32_t windowStyle);
    void SetTable(int32_t x, int32_t y, const int32_t* widths, const int32_t* alignments, int32_t columns,
                  int32_t rows);
    void Open(int32_t device);
    void StartClose();
    static void PlayCursorSE();
    static void PlayDecideSE();

    int32_t CursorRow() const { return cursor_; }
    int32_t TableWidth() const { return width_; }
    int32_t TableHeight() const { return height_; }
    int32_t LineHeight() const;
    IWindow* Window() const { return window_; }
    const CNextSquare& Highlight() const { return bar_; }
    CockpitFont* Text() const { return text_.get(); }
    ZQUnicodeFont* UnicodeText() const { return unicode_.get(); }
    // Stays true through closing, until the window has shut.
    bool IsShown() const { return open_ != 0; }

protected:
    // The bar stays hidden while this is 0, though the cursor still moves and reports.
    int32_t highlightEnabled_ = 0;

private:
    void RunFrame();
    // Clearing entered_ lets the next Step see the new state as just entered.
    void Enter(int32_t state) {
        ChangeState(state);
        entered_ = false;
    }

    int32_t widgetsMade_ = 0, tableSet_ = 0, open_ = 0;
    int32_t drawPriority_ = 0;
    int32_t device_ = 0;
    const int32_t* widths_ = nullptr;
    int32_t columns_ = 0, rows_ = 0;
    const int32_t* alignments_ = nullptr;
    // Released in OnDead, not in the destructor.
    IWindow* window_ = nullptr;
    std::unique_ptr<CockpitFont> text_;
    std::unique_ptr<ZQUnicodeFont> unicode_;
    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int32_t cursor_ = 0;
    CNextSquare bar_;
    float barX_ = 0, barY_ = 0;
    int32_t barWidth_ = 0, barHeight_ = 0;
    int32_t pulse_ = 0;
    bool entered_ = false;
};

}  // namespace scn
}  // namespace kdcs
