// The modal message box: a framed, word-wrapped UTF-16 text with up to two
// answer buttons under it, waiting for a button on one input device. Owners
// poll GetResult: 5 while it is up, the answer (1..4) on the one frame after
// it has closed, then 0.
#pragma once

#include <cstdint>

#include "engine/NextScene.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/widgets/WidgetKit.h"

class BitmapFont;

namespace kdcs {
namespace scn {

class IWindow;

// One UTF-16 text of up to 1023 units drawn with a font at a scale.
class UnicodeDisp final : public CNextScene {
public:
    static constexpr int32_t kUnits = 1024;
    enum Align : int32_t { kRight = 1, kCentreX = 2, kCentreY = 4 };

    UnicodeDisp() : CNextScene(0) {}
    void SetFont(BitmapFont* font) { font_ = font; }
    BitmapFont* Font() const { return font_; }
    // The text, cut to fit with its terminator. With wrapWidth >= 0 a line
    // feed goes before each word that would run past wrapWidth at the x
    // scale; line feeds stop going in once the buffer is full.
    void SetText(const char16_t* text, float wrapWidth = -1.0f, float scaleX = 1.0f);
    const char16_t* Text() const { return text_; }
    void SetPosition(float x, float y) { x_ = x, y_ = y; }
    float X() const { return x_; }
    float Y() const { return y_; }
    void SetScale(float sx, float sy) { scaleX_ = sx, scaleY_ = sy; }
    void SetAlignment(int32_t flags) { alignment_ = flags; }
    void SetColor(uint32_t argb) { color_ = argb; }
    uint32_t Color() const { return color_; }
    int32_t LineCount() const;

    void Draw(CNextGraphic* graphic) override;

private:
    BitmapFont* font_ = nullptr;
    char16_t text_[kUnits] = {};
    float x_ = 0, y_ = 0;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    int32_t alignment_ = 0;
    uint32_t color_ = 0xFFFFFFFFu;
};

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    virtual void SetTextScale(float x, float y) = 0;
    virtual void ShowMessage(int32_t message, int32_t row, int32_t device, int32_t x, int32_t y) = 0;
    virtual void Show(const char16_t* text, int32_t row, int32_t device, int32_t x, int32_t y) = 0;
    virtual void Close() = 0;
    virtual int32_t GetResult() = 0;
    virtual void SetInputLocked(bool locked) = 0;
    virtual int32_t GetDevice() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsClosed() = 0;
};

struct MessageBoxButton {
    int32_t answer;
    int32_t inputBit;
    int32_t soundKind;  // 1 confirm sound, 2 back sound, other none
};
struct MessageBoxRow {
    int32_t count;
    MessageBoxButton buttons[2];
};
// Eight rows, 4-7 repeating 0-3: 0 yes/no, 1 OK, 2 Start, 3 no button.
extern const MessageBoxRow MessageBoxRowTable[8];
// The label message of an answer 1..4 (209..212); 0 for another answer.
int32_t AnswerMessage(int32_t answer);

class MessageBoxA final : public IMessageBox, public CNextTask {
public:
    static constexpr float kWrapWidth = 1090.0f;
    static constexpr int32_t kResultBusy = 5;

    // Idle (state 4); null when memory runs out.
    static MessageBoxA* Create(INextTaskManager* manager, CNextScene* scene, int32_t windowPriority, int32_t style);
    ~MessageBoxA() override;

    void SetTextScale(float x, float y) override { textScaleX_ = x, textScaleY_ = y; }
    void ShowMessage(int32_t message, int32_t row, int32_t device, int32_t x, int32_t y) override;
    void Show(const char16_t* text, int32_t row, int32_t device, int32_t x, int32_t y) override;
    void Close() override;
    int32_t GetResult() override { return result_; }
    void SetInputLocked(bool locked) override { inputLocked_ = locked ? 1 : 0; }
    int32_t GetDevice() override { return device_; }
    bool IsOpen() override;
    bool IsClosed() override;

    void Step() override;
    void OnDead() override;

    IWindow* Window() const { return window_; }
    const UnicodeDisp& MainText() const { return text_; }
    const UnicodeDisp& Label(int32_t i) const { return labels_[i & 1]; }
    const CNextSprite& Icon(int32_t i) const { return icons_[i & 1]; }
    int32_t ButtonCount() const { return buttons_; }
    int32_t Row() const { return row_; }
    int32_t Message() const { return message_; }

private:
    MessageBoxA(INextTaskManager* manager, CNextScene* scene);
    bool CheckAnswer();
    void ShowParts(bool shown);
    void Enter(int32_t state) {
        ChangeState(state);
        entered_ = false;
    }

    int32_t device_ = 0;
    IWindow* window_ = nullptr;
    UnicodeDisp text_;
    int32_t message_ = 0;
    int32_t result_ = 0;
    int32_t answer_ = 0;
    CNextSprite icons_[2];
    int32_t buttons_ = 0;
    int32_t row_ = 0;
    UnicodeDisp labels_[2];
    float textScaleX_ = 1.0f, textScaleY_ = 1.0f;
    int32_t inputLocked_ = 0;
    int32_t pulse_ = 0;
    SpriteBatchMark begin_{false}, end_{true};
    bool entered_ = false;
};

// The application's box for the whole run (null until it is made).
IMessageBox* GetGlobalMessageBox();

}  // namespace scn
}  // namespace kdcs
