// Framed panels of the front end: a nine-slice frame cut from the shared
// window skin, a translucent background square and, for the title styles,
// a title band with a title text. Owners place a window by its centre and
// size, open and close it with a six-frame animation and poll its state.
#pragma once

#include <cstdint>
#include <memory>

#include "text/CockpitFont.h"
#include "engine/NextPrimitive.h"
#include "engine/NextScene.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/menu/MenuSpriteList.h"

class CNextGraphic;
class INextSpriteManager;
class INextTex;

namespace kdcs {
namespace scn {

enum WindowState : int32_t {
    kWindowOpening = 0,
    kWindowOpen = 1,
    kWindowClosing = 2,
    kWindowClosed = 3,
    kWindowNeverOpened = 4,
};

class IWindow {
public:
    virtual ~IWindow() = default;
    virtual void Release() = 0;
    virtual void Open() = 0;
    virtual void OpenAt(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Centre and size.
    virtual void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void Close() = 0;
    virtual void SetTitleVisible(bool visible) = 0;
    virtual void SetBackgroundAlpha(float alpha) = 0;
    virtual void SetContentRect(int32_t x, int32_t y, int32_t contentWidth, int32_t contentHeight) = 0;
    virtual void SetTitle(int32_t asciiMessage) = 0;
    virtual int32_t GetTitleWidth() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual int32_t GetPriority() = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual void SetStyle(int32_t style) = 0;

    int32_t state = kWindowNeverOpened;
};

// One piece of a style: compose entry of the skin (from 1), kind, layer.
struct WindowPiece {
    int32_t entry;
    int32_t kind;
    int32_t layer;  // 0 frame, 1 title, 2 never shown
};

struct WindowStyle {
    int32_t pieces;
    uint32_t background;
    float backgroundAlpha;
    int32_t top, bottom, left, right;
    int32_t padWidth, padHeight;
    uint32_t titleColor;
    float titleAlpha;
};

constexpr int32_t kWindowStyles = 9;
constexpr int32_t kNoTitle = 494;
constexpr int32_t kSkinEntries = 23;
const WindowStyle& GetWindowStyle(int32_t style);  // clamped to 0..8
// The pieces of a style (clamped) and their number.
const WindowPiece* GetWindowPieces(int32_t style, int32_t* count);
bool IsTitleStyle(int32_t style);

// The process's window skin: the "zqwindow" texture and its compose list.
// Valid only when the list has at least 23 entries, each 3 x 3 texels or
// more and inside the texture.
struct WindowSkin {
    INextTex* texture = nullptr;
    CMenuSpriteComposeTexList compose;
    bool valid = false;
};
WindowSkin& GetWindowSkin();
// Checks a "window.bin" image ({skin DDS, compose list}) and makes the skin
// from it; false (and no skin) for a bad image.
bool BuildWindowSkin(CNextGraphic* graphic, void* image, size_t size);
// Reads "window.bin" from the window folder, waiting for the loader, and
// builds the skin; a missing or bad file leaves windows without frames.
bool LoadWindowSkin(CNextGraphic* graphic);
void ReleaseWindowSkin();
// The sprite batch every window draws its pieces with (not owned).
void SetWindowSpriteManager(INextSpriteManager* batch);
INextSpriteManager* GetWindowSpriteManager();

class ZQWindow final : public IWindow, public CNextTask {
public:
    // Closed and hidden; null when memory runs out. Direction 0 opens
    // across with a fade, 1 downwards at full opacity.
    static IWindow* Create(INextTaskManager* manager, CNextScene* scene, int32_t priority, int32_t style,
                           int32_t direction);
    ~ZQWindow() override;

    void Release() override { SetAlive(false); }
    void Open() override;
    void OpenAt(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Close() override;
    void SetTitleVisible(bool visible) override;
    void SetBackgroundAlpha(float alpha) override;
    void SetContentRect(int32_t x, int32_t y, int32_t contentWidth, int32_t contentHeight) override;
    void SetTitle(int32_t asciiMessage) override { title_ = asciiMessage; }
    int32_t GetTitleWidth() override;
    void SetVisible(bool visible) override;
    int32_t GetPriority() override { return priority_; }
    void SetPriority(int32_t priority) override;
    void SetStyle(int32_t style) override;

    void Step() override;
    void OnDead() override { delete this; }

    struct Rect {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    const Rect& Target() const { return target_; }
    const Rect& Current() const { return current_; }
    int32_t MinimumWidth() const { return minWidth_; }
    int32_t MinimumHeight() const { return minHeight_; }
    int32_t PieceCount() const { return pieceCount_; }
    const CNextSprite& Piece(int32_t i) const { return pieces_[static_cast<size_t>(i)]; }
    const WindowPiece& PieceRecord(int32_t i) const { return records_[i]; }
    const CNextSquare& Background() const { return background_; }
    const CNextSquare& TitleSquare() const { return titleSquare_; }
    int32_t Style() const { return style_; }
    bool IsTitleShown() const;

private:
    // Opens or closes the sprite batch where the draw walk reaches it.
    class BatchMark final : public CNextScene {
    public:
        BatchMark() : CNextScene(0) {}
        void Draw(CNextGraphic*) override;
        bool end = false;
    };

    ZQWindow(INextTaskManager* manager, int32_t style, int32_t direction);
    bool Build(CNextScene* scene);
    void BuildPieces(bool titleLayerApart);
    void UpdateMinimumSize();
    void PieceSize(int32_t kind, int32_t* w, int32_t* h) const;
    void Layout(const Rect& r);
    void SetPiecesAlpha(float alpha);
    void HideAll();
    void StepOpening();
    void StepClosing();

    int32_t style_ = 0;
    int32_t styleIndex_ = 0;
    CNextScene* scene_ = nullptr;
    std::unique_ptr<CNextSprite[]> pieces_;
    const WindowPiece* records_ = nullptr;
    int32_t pieceCount_ = 0;
    int32_t priority_ = 0;
    Rect target_;
    int32_t minWidth_ = 0, minHeight_ = 0;
    bool titleShown_ = true;
    float backgroundAlpha_ = 0.0f;
    int32_t counter_ = 0;
    int32_t subStep_ = 0;
    Rect current_;
    CNextSquare background_;
    CNextSquare titleSquare_;
    int32_t title_ = kNoTitle;
    std::unique_ptr<CockpitFont> titleFont_;
    int32_t direction_ = 0;
    BatchMark marks_[4];  // begin and end at priority + 2, begin and end at the priority
};

// The front end's data folders, index 0..4; null outside.
const char* GetDataFolder(int32_t index);

}  // namespace scn
}  // namespace kdcs
