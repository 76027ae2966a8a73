// The generic framed list menu: a column of items, each a label with value
// columns, a cursor that skips what cannot be chosen, values that wrap or
// stop at their ends, arrows beside the chosen value and the help bar under
// it. Derived menus supply the item table and answer a few questions.
#pragma once

#include <cstdint>
#include <memory>

#include "app/MenuCursorStack.h"
#include "engine/NextTask.h"

class CockpitFont;

namespace kdcs {
class ZQUnicodeFont;
namespace scn {
class IWindow;
class ZQItemArrow;
}  // namespace scn
namespace menu {
class ITextBox;
}

namespace ezmenu {

struct EzMenuItem {
    enum Kind : int32_t { kAction = 0, kChoice = 1, kRange = 2, kDisplay = 3 };
    int32_t label;  // ASCII message, -1 none
    int32_t id;
    int32_t kind;
    int32_t valueColumns;
    int32_t shownColumns;
    int32_t first;
    int32_t end;  // exclusive; first = end counts as one value
};

struct EzMenuItemState {
    int32_t value = 0;
    int32_t selectable = 0;
};

// The online menus' shared cursor memory; off until online play provides it.
MenuCursorStack* GetSharedCursorMemory();
void SetSharedCursorMemory(MenuCursorStack* memory);

class EzMenuTask : public CNextTask {
public:
    static constexpr int32_t kTaskPriority = 24;
    static constexpr float kValueScale = 0.84f;

    EzMenuTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~EzMenuTask() override;

    void OnDead() override;
    void Step() override;

    virtual void Start(int32_t device, int32_t remember);
    virtual int32_t IsRunning() { return running_; }
    virtual void RequestCancel();
    virtual void Hook12() {}
    virtual void Hook13() {}
    virtual bool IsOpening();
    virtual int32_t Run() = 0;
    virtual bool IsClosing();
    virtual void OpenWidgets();
    virtual void OnOpened() {}
    virtual void CloseWidgets();
    virtual int32_t GetItemValue(int32_t id) = 0;
    virtual bool IsItemEnabled(int32_t) { return true; }
    virtual const char* GetValueText(int32_t id, int32_t value, int32_t column) = 0;
    virtual void SetItemValue(int32_t id, int32_t value) = 0;
    virtual bool UsesUnicodeValue(int32_t, int32_t, int32_t*) { return false; }
    virtual const char16_t* GetValueTextW(int32_t, int32_t, int32_t, float*) { return nullptr; }
    virtual bool IsItemHidden(int32_t) { return false; }

    void CreateWidgets(int32_t windowStyle);
    void SetItems(int32_t x, int32_t y, int32_t gap, const EzMenuItem* items, int32_t count, int32_t title,
                  int32_t valueOffset);
    void GetLayout(int32_t* left, int32_t* top, int32_t* width, int32_t* height) const;
    // 1 when an action item was chosen this frame.
    int32_t UpdateItems();

    static void PlayCancelSE();
    static void PlayDecideSE();
    static void PlayCursorSE();
    static void PlayFoundSE();

    int32_t Phase() const { return phase_; }
    int32_t EndedByCancel() const { return endedByCancel_; }
    int32_t Cursor() const { return cursor_.GetCursor(); }
    const MenuCursorStack& CursorStack() const { return cursor_; }
    const EzMenuItemState& ItemState(int32_t i) const { return states_[static_cast<size_t>(i)]; }
    int32_t ContentWidth() const { return contentWidth_; }
    int32_t ContentHeight() const { return contentHeight_; }
    int32_t ColumnWidth(int32_t k) const { return k >= 0 && k < columns_ ? columnWidths_[static_cast<size_t>(k)] : 0; }
    void SetInputLocked(bool locked) { inputLocked_ = locked ? 1 : 0; }
    scn::IWindow* Window() const { return window_; }
    scn::ZQItemArrow* Arrows() const { return arrows_; }
    menu::ITextBox* Help() const { return help_; }
    CockpitFont* LabelFont() const { return labelFont_.get(); }
    ZQUnicodeFont* ValueFont() const { return valueFont_.get(); }

protected:
    void UpdateItemStates();
    bool AllItemsDisabled() const;
    int32_t CountSelectable() const;
    void MoveCursor();
    bool Choosable(int32_t i) const;
    int32_t LineHeight() const;

    int32_t running_ = 0;
    int32_t device_ = 0;
    int32_t phase_ = 3;
    int32_t endedByCancel_ = 1, cancelRequest_ = 1;
    int32_t inputLocked_ = 0;
    std::unique_ptr<CockpitFont> labelFont_;
    scn::IWindow* window_ = nullptr;
    MenuCursorStack cursor_;
    scn::ZQItemArrow* arrows_ = nullptr;
    int32_t arrowShown_ = 0;
    std::unique_ptr<ZQUnicodeFont> valueFont_;
    menu::ITextBox* help_ = nullptr;
    int32_t remember_ = 0;
    int32_t pulse_ = 0;
    int32_t left_ = 0, top_ = 0, labelColumn_ = 0;
    const EzMenuItem* items_ = nullptr;
    int32_t count_ = 0;
    std::unique_ptr<EzMenuItemState[]> states_;
    int32_t contentWidth_ = 0, contentHeight_ = 0;
    int32_t columns_ = 0;
    std::unique_ptr<int32_t[]> columnWidths_;
    int32_t valueOffset_ = 0;
};

}  // namespace ezmenu
}  // namespace kdcs
