// The help bar along the bottom of menu screens: one UTF-16 message typed in
// character by character, then one or two button guides, then the line
// running as a ticker of two copies. The typing is a manager task owning one
// small draw node per character, all made and linked once.
#pragma once

#include <cstdint>

#include "engine/NextScene.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/widgets/EventMessageFontScene.h"
#include "frontend/widgets/WidgetKit.h"

class BitmapFont;

namespace kdcs {
namespace scn {
class IWindow;
}

namespace menu {

class ZQFontCharaScene final : public CNextScene {
public:
    ZQFontCharaScene() : CNextScene(0) {}
    void Draw(CNextGraphic* graphic) override;

    BitmapFont* font = nullptr;
    float x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    char16_t character[2] = {0, 0};
    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
    uint8_t centred = 0;
};

class ZQFontCharaTask {
public:
    enum State : int32_t { kIdle = 0, kStart = 1, kAnimating = 2, kDone = 3 };
    virtual ~ZQFontCharaTask() { scene.Detach(); }
    void Reset() {
        started = 0;
        state = kIdle;
        scene.SetEnabled(false);
    }
    void Step();

    int32_t started = 0;
    ZQFontCharaScene scene;
    int32_t appear = 0;  // 0 fade in, 1 stretch in
    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
    float speed = 1.0f;
    float targetScaleX = 1.0f, targetScaleY = 1.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t state = kIdle;
};

class ZQFontCharaTaskManager final : public CNextTask {
public:
    static constexpr int32_t kCharacters = 128;
    enum State : int32_t { kIdle = 0, kStart = 1, kTyping = 2, kTyped = 3 };

    static ZQFontCharaTaskManager* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                          int32_t drawPriority);
    ~ZQFontCharaTaskManager() override;

    // At most 128 units; a backslash before a double quote is dropped.
    void SetText(const char16_t* text);
    void Start(int32_t appear);
    void Clear();
    void SetFont(BitmapFont* font);
    void SetSpeed(float speed) { speed_ = speed; }
    float Speed() const { return speed_; }
    void SetColor(float r, float g, float b, float a);
    void SetScale(float sx, float sy);
    void SetBase(float x, float y) { baseX_ = x, baseY_ = y; }
    float BaseX() const { return baseX_; }
    float BaseY() const { return baseY_; }
    void SetDrawPriority(uint32_t priority);
    // Only characters wholly inside [left, right] are drawn (the ticker's
    // window); everything by default.
    void SetClip(float left, float right) { clipLeft_ = left, clipRight_ = right; }

    void Step() override;
    void OnDead() override { delete this; }

    const char16_t* Text() const { return text_; }
    int32_t Count() const { return count_; }
    float RevealedCount() const { return revealed_; }
    // Characters started so far.
    int32_t Started() const;
    const ZQFontCharaTask& Character(int32_t i) const { return characters_[i & (kCharacters - 1)]; }

private:
    ZQFontCharaTaskManager(INextTaskManager* manager, uint32_t priority)
        : CNextTask(manager, nullptr, priority, nullptr) {}

    // Opens one font batch around the 128 character nodes, so consecutive
    // characters share a draw call.
    class FontMark final : public CNextScene {
    public:
        FontMark() : CNextScene(0) {}
        void Draw(CNextGraphic* graphic) override;
        ZQFontCharaTaskManager* owner = nullptr;
        bool end = false;
    };

    ZQFontCharaTask characters_[kCharacters];
    char16_t text_[kCharacters + 1] = {};
    int32_t count_ = 0;
    float revealed_ = 0.0f;
    float speed_ = 1.0f;
    float red_ = 1.0f, green_ = 1.0f, blue_ = 1.0f, alpha_ = 1.0f;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    int32_t appear_ = 0;
    float baseX_ = 0, baseY_ = 0;
    float clipLeft_ = -1e9f, clipRight_ = 1e9f;
    BitmapFont* font_ = nullptr;
    CNextScene* drawList_ = nullptr;
    FontMark marks_[2];
};

class ITextBox {
public:
    virtual ~ITextBox() = default;
    virtual void SetDefaults() = 0;
    virtual void SetGuideButtons(int32_t set, int32_t mask) = 0;
    virtual int32_t GetGuideButtons(int32_t set) = 0;
    virtual void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void GetPosition(int32_t* x, int32_t* y) = 0;
    virtual void GetSize(int32_t* width, int32_t* height) = 0;
    virtual void Open(int32_t guideKind, int32_t hAlign, int32_t vAlign) = 0;
    // Another guide kind while the box is open, placed as Open placed the last.
    virtual void SetGuideKind(int32_t guideKind) = 0;
    virtual void Close() = 0;
    virtual float GetTypingSpeed() = 0;
    virtual void SetTypingSpeed(float speed) = 0;
    virtual void SetTextScale(float x, float y) = 0;
    virtual void GetTextScale(float* x, float* y) = 0;
    virtual void SetMessage(int32_t message) = 0;
    virtual int32_t GetMessage() = 0;
    virtual void SetTextColor(uint32_t argb) = 0;
    virtual uint32_t GetTextColor() = 0;
    virtual void SetTextOffset(int32_t x, int32_t y) = 0;
    virtual void GetTextOffset(int32_t* x, int32_t* y) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual void Release() = 0;
    virtual bool IsOpening() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsClosing() = 0;
    virtual bool IsClosed() = 0;
};

struct GuideSlot {
    static constexpr int32_t kIcons = 4;
    int32_t set = -1;
    int32_t message = 0;
    int32_t bits[kIcons] = {5, 6, 7, 4};
    CNextSprite icons[kIcons];
    // Each icon's width: a long key name ("PAD 2") takes a wider cap.
    int32_t widths[kIcons] = {scn::kIconCell, scn::kIconCell, scn::kIconCell, scn::kIconCell};
    int32_t shown[kIcons] = {};
    event::EventMessageFontScene label;
};

class ZQTextBoxTask final : public CNextTask, public ITextBox {
public:
    static constexpr int32_t kSets = 4;
    static constexpr int32_t kSlots = 3;
    // Confirm, change value and back together, for a row that does all three.
    static constexpr int32_t kGuideConfirmValueBack = 8;
    static constexpr int32_t kTickerDelay = 60;
    static constexpr int32_t kTickerGap = 300;
    // The guides' caps are drawn at this size of their 64-pixel cells, so
    // that they stand inside the bar beside their words.
    static constexpr float kGuideCapScale = 44.0f / 64.0f;

    static ZQTextBoxTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                 int32_t drawPriority, bool invisible);
    ~ZQTextBoxTask() override;

    void SetDefaults() override;
    void SetGuideButtons(int32_t set, int32_t mask) override;
    int32_t GetGuideButtons(int32_t set) override;
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void GetPosition(int32_t* x, int32_t* y) override;
    void GetSize(int32_t* width, int32_t* height) override;
    void Open(int32_t guideKind, int32_t hAlign, int32_t vAlign) override;
    void SetGuideKind(int32_t guideKind) override;
    // The input bits whose key caps a guide set shows (5, 6, 7 and 4 unless
    // told): a mask's bit j shows bits[j].
    void SetGuideBits(int32_t set, const int32_t (&bits)[GuideSlot::kIcons]);
    void Close() override;
    float GetTypingSpeed() override { return speed_; }
    void SetTypingSpeed(float speed) override;
    void SetTextScale(float x, float y) override;
    void GetTextScale(float* x, float* y) override;
    void SetMessage(int32_t message) override;
    int32_t GetMessage() override { return message_; }
    void SetTextColor(uint32_t argb) override;
    uint32_t GetTextColor() override { return color_; }
    void SetTextOffset(int32_t x, int32_t y) override;
    void GetTextOffset(int32_t* x, int32_t* y) override;
    void SetVisible(bool visible) override;
    void SetPriority(int32_t priority) override;
    void Release() override { SetAlive(false); }
    bool IsOpening() override { return state_ == 1 || state_ == 2; }
    bool IsOpen() override { return state_ == 3; }
    bool IsClosing() override { return state_ == 4 || state_ == 5; }
    bool IsClosed() override { return state_ == 6; }

    void Step() override;
    void OnDead() override;

    scn::IWindow* Window() const { return window_; }
    ZQFontCharaTaskManager* Typing(int32_t i) const { return managers_[i & 1]; }
    const GuideSlot& Guide(int32_t i) const { return guides_[i < 0 ? 0 : i >= kSlots ? kSlots - 1 : i]; }
    int32_t TextX() const { return textX_; }
    int32_t TextY() const { return textY_; }
    int32_t TickerCounter() const { return ticker_; }
    // Where the ticker's letters may be drawn: inside the bar, short of the guides.
    float ClipLeft() const { return clipLeft_; }
    float ClipRight() const { return clipRight_; }

private:
    ZQTextBoxTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CNextTask(manager, scene, priority, nullptr) {}
    void FillGuides(int32_t guideKind);
    void PlaceGuides(int32_t hAlign, int32_t vAlign);
    void ClipTicker();
    void ShowGuides(bool shown);
    void StartTyping();
    float TextWidth() const;

    scn::IWindow* window_ = nullptr;
    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    ZQFontCharaTaskManager* managers_[2] = {nullptr, nullptr};
    int32_t textX_ = 0, textY_ = 0;
    int32_t offsetX_ = 0, offsetY_ = 0;
    int32_t message_ = -1;
    float speed_ = 1.0f;
    uint32_t color_ = 0xFFFFFFFFu;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    GuideSlot guides_[kSlots];
    int32_t masks_[kSets] = {};
    int32_t setBits_[kSets][GuideSlot::kIcons] = {{5, 6, 7, 4}, {5, 6, 7, 4}, {5, 6, 7, 4}, {5, 6, 7, 4}};
    int32_t guideKind_ = -1, hAlign_ = 1, vAlign_ = 1;
    int32_t ticker_ = 0;
    float clipLeft_ = 0, clipRight_ = 0;
    float guidesLeft_ = 0, guidesRight_ = 0, guidesTop_ = 0, guidesBottom_ = 0;  // all 0: no guides
    scn::SpriteBatchMark begin_{false}, end_{true};
};

}  // namespace menu
}  // namespace kdcs
