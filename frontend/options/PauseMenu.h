// The base of the framed in-game menus: a list of rows drawn with the
// bitmap font (actions, and values changed with left and right), the value
// arrows, the window, the help box, the waving banner and the open and close
// phases. The kinds add their own states through the virtual operations.
#pragma once

#include <cstdint>
#include <memory>

#include "text/CockpitFont.h"
#include "app/MenuCursorStack.h"
#include "battle/PauseMenu.h"
#include "engine/NextTask.h"

namespace kdcs {
namespace scn {
class IWindow;
class ZQItemArrow;
}  // namespace scn
namespace menu {
class ZQTextBoxTask;
}
namespace pause {

// One row: label (8-bit message), item id, kind (0 action, 1 wrapping
// value, 2 clamped value), minimum, end (one past the largest), help
// (UTF-16 message).
struct PauseMenuItem {
    int32_t label, id, kind, minimum, end, help;
};

// Label of the row whose value is drawn with the value font.
constexpr int32_t kPresetRowLabel = 153;
constexpr int32_t kNoDevice = 6;
// The bitmap fonts' letters are 16 pixels: lists draw them at twice that,
// so that rows a line height apart stand clear of each other.
constexpr float kListScale = 2.0f;
// How far above a row's line its text is drawn so that the letters sit on
// the row's middle (line + step / 2), with the arrows and icons: the faces
// draw their letters in the part of the cell below the top trim.
int32_t ListTextRaise(const CockpitFont* font, float scale);

enum PauseCloseCode : int32_t { kCloseResume = 1, kCloseExit208 = 2, kCloseExit207 = 3 };

// A letter's offsets, alpha factor and scales.
using WaveKeyframe = CockpitEffect;
constexpr int32_t kWaveKeyframes = 20;
extern const WaveKeyframe kWaveTable[kWaveKeyframes];

// Also the battle's pause interface: open while shown, the close code once
// the window has closed.
class CSPauseMenu : public CNextTask, public IPauseMenu {
public:
    CSPauseMenu(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CSPauseMenu() override;
    void Step() override;
    // Killed alone: its widgets go with it. A manager that ends all its
    // tasks at once deletes them itself.
    void OnDead() override;

    void Open(int32_t device) override;
    virtual int32_t IsOpen() { return open_; }
    int32_t IsActive() override { return IsOpen(); }
    int32_t GetResult() override { return result_; }
    // The menus reach the fighters through the battle's player manager.
    void SetFighter(PlayerTask*) override {}
    virtual void RequestClose();
    virtual void Build() {}
    virtual bool IsWindowOpening() { return !IsWindowOpen(); }
    virtual bool Run() = 0;
    virtual bool IsWindowClosing() { return !IsWindowClosed(); }
    virtual void OnOpenWindow() { ShowWindow(); }
    virtual void OnOpened() {}
    virtual void OnCloseWindow() { HideWindow(); }
    virtual int32_t GetItemValue(int32_t id) = 0;
    virtual bool IsItemEnabled(int32_t) { return true; }
    virtual const char* GetValueText(int32_t id, int32_t value) = 0;
    virtual void OnItem(int32_t id, int32_t value) = 0;
    virtual bool IsValueAllowed(int32_t, int32_t) { return true; }
    virtual bool IsSilentItem(int32_t, int32_t) { return false; }
    // The face size of a row's label: the lists' scale unless the row has
    // less room than its label needs.
    virtual float LabelScale(int32_t) { return kListScale; }
    virtual void ShowWindow();
    virtual void HideWindow();
    virtual bool IsWindowOpen();
    virtual bool IsWindowClosed();
    virtual void SetHelpBox(bool used) { helpUsed_ = used ? 1 : 0; }
    virtual bool HasHelpBox() { return helpUsed_ != 0; }
    virtual void SetTitle(int32_t message);
    virtual int32_t GetTitle() { return title_; }
    virtual void DrawPauseBanner();
    virtual void DrawWaveText(const char* text);

    void CreateWidgets();
    void Layout(int32_t cx, int32_t cy, float valueOffset, const PauseMenuItem* table, int32_t n, int32_t title,
                int32_t extraWidth);
    void RunItemList();
    void MoveCursor();
    void RefreshItems();

    int32_t GetDevice() const { return device_; }
    int32_t GetPhase() const { return phase_; }
    int32_t GetCloseCode() const { return closeCode_; }
    int32_t GetCursor() const { return cursor_.GetCursor(); }
    int32_t ItemCount() const { return count_; }
    int32_t ItemValue(int32_t row) const { return row >= 0 && row < count_ ? states_[row].value : 0; }
    bool ItemEnabled(int32_t row) const { return row >= 0 && row < count_ && states_[row].enabled != 0; }
    const PauseMenuItem* Items() const { return items_; }
    int32_t ListX() const { return listX_; }
    int32_t ListY() const { return listY_; }
    int32_t ListWidth() const { return listWidth_; }
    int32_t ListHeight() const { return listHeight_; }
    int32_t ValueOffset() const { return valueOffset_; }
    int32_t LineStep() const;
    int32_t BannerCounter() const { return bannerCounter_; }
    scn::IWindow* Window() const { return window_; }
    scn::ZQItemArrow* Arrows() const { return arrows_; }
    CockpitFont* ItemFont() const { return itemFont_; }
    CockpitFont* ValueFont() const { return valueFont_; }
    CockpitFont* BannerFont() const { return bannerFont_; }
    const WaveKeyframe* LetterRecords() const { return letters_; }

protected:
    struct ItemState {
        int32_t value = 0, enabled = 0;
    };

    int32_t open_ = 0;
    int32_t device_ = kNoDevice;
    int32_t phase_ = 0;
    int32_t result_ = 0;
    int32_t closeCode_ = 0;
    CockpitFont* itemFont_ = nullptr;
    scn::IWindow* window_ = nullptr;
    menu::ZQTextBoxTask* help_ = nullptr;
    scn::ZQItemArrow* arrows_ = nullptr;
    int32_t arrowsWanted_ = 0;
    int32_t helpUsed_ = 0;
    int32_t title_ = -1;
    CockpitFont* bannerFont_ = nullptr;
    int32_t bannerCounter_ = 0;
    CockpitFont* valueFont_ = nullptr;
    MenuCursorStack cursor_;
    int32_t closing_ = 0;
    int32_t blink_ = 0;
    int32_t listX_ = 0, listY_ = 0;
    int32_t valueOffset_ = 0;
    const PauseMenuItem* items_ = nullptr;
    int32_t count_ = 0;
    std::unique_ptr<ItemState[]> states_;
    int32_t listWidth_ = 0, listHeight_ = 0;
    WaveKeyframe letters_[kCockpitLineChars] = {};
};

}  // namespace pause
}  // namespace kdcs
