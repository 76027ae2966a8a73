/*
 * Asks the player a question in a window, with a text, up to two buttons that each pair a key cap
 * with a word, and an answer number for the owner to read. Show measures and places the parts but
 * leaves them hidden, and Step then moves through the states one call at a time: open the window,
 * wait until it is open, wait for a key, close, idle. The owner therefore has to keep stepping the
 * box after Show, and the answer appears only once the window has closed.
 */
#include "frontend/widgets/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "app/Application.h"
#include "text/BitmapFont.h"
#include "input/GameInputMenu.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "frontend/TextUtil.h"
#include "frontend/widgets/Window.h"

namespace kdcs {
namespace scn {

namespace {
constexpr float kQuestionBackgroundAlpha = 0.95f;
}  // namespace

namespace {

constexpr float kTwoPi = 6.28318531f;

constexpr int32_t kStartBit = 14;

// Runs f with the font at scale (sx, 1), then puts the scale back.
template <typename F>
auto AtScale(BitmapFont& font, float sx, F f) {
    // The font object is shared by several texts, so a scale left behind would change the next
    // measurement. f must return a value, because its result is held while the old scale goes
    // back.
    const float oldX = font.GetScaleX(), oldY = font.GetScaleY();
    font.SetScale(sx, 1.0f);
    auto out = f();
    font.SetScale(oldX, oldY);
    return out;
}

}  // namespace

// Each entry reads answer, input bit, sound kind, so {2, 5, 2} gives answer 2 on bit 5 with the
// back sound. Rows 4 to 7 repeat 0 to 3, which keeps every index masked with 7 valid. Rows 3 and 7
// have no button, so such a box stays up until Close is called.
const MessageBoxRow MessageBoxRowTable[8] = {
    {2, {{1, 6, 1}, {2, 5, 2}}}, {1, {{3, 6, 1}, {0, 0, 0}}}, {1, {{4, kStartBit, 1}, {0, 0, 0}}}, {0, {}},
    {2, {{1, 6, 1}, {2, 5, 2}}}, {1, {{3, 6, 1}, {0, 0, 0}}}, {1, {{4, kStartBit, 1}, {0, 0, 0}}}, {0, {}},
};

// Null without an application, or when its box is not a MessageBoxA.
IMessageBox* GetGlobalMessageBox() {
    CApplication* app = GetApplication();
    return app ? dynamic_cast<MessageBoxA*>(app->GetMessageBox()) : nullptr;
}

// Answers 1 to 4 map to messages 209 to 212, and anything else to 0.
int32_t AnswerMessage(int32_t answer) { return answer >= 1 && answer <= 4 ? 208 + answer : 0; }

// -- the text ---------------------------------------------------------------

void UnicodeDisp::SetText(const char16_t* text, float wrapWidth, float scaleX) {
    text_[0] = 0;
    if (!text) return;
    // A negative width means no wrapping, and without a font nothing can be measured, so the text
    // keeps only its own line feeds.
    if (wrapWidth < 0.0f || !font_) {
        U16Copy(text_, kUnits, text);
        return;
    }
    AtScale(*font_, scaleX, [&] {
        constexpr size_t kLast = kUnits - 1;  // the terminator's place
        size_t out = 0;
        float run = 0.0f;
        char16_t word[kUnits];
        const char16_t* p = text;
        while (*p && out < kLast) {
            // A word runs up to and including the next blank or line feed.
            size_t n = 0;
            // The limit leaves word room for its terminator, even when the text has no blank at
            // all.
            while (p[n] && n < kLast) {
                const char16_t c = p[n++];
                if (c == u' ' || c == u'\n') break;
            }
            std::copy(p, p + n, word);
            word[n] = 0;
            const float width = font_->MeasureWidth(word);
            run += width;
            if (run > wrapWidth) {
                // The feed goes before the word that crosses the limit: at width 100, words of 60
                // and 50 reach 110, so the second starts a line and run becomes 50. Testing out
                // keeps the text from starting with an empty line.
                if (n > 1 && word[0] != u'\n' && out > 0 && out < kLast) text_[out++] = u'\n';
                // The word opens the new line, so it counts there.
                run = width;
            }
            for (size_t i = 0; i < n && out < kLast; ++i) text_[out++] = word[i];
            if (word[n - 1] == u'\n') run = 0.0f;
            p += n;
        }
        text_[out] = 0;
        return 0;
    });
}

// Counts line feeds plus one, so an empty text still has the height of one line.
int32_t UnicodeDisp::LineCount() const {
    int32_t lines = 1;
    for (const char16_t* p = text_; *p; ++p) lines += *p == u'\n';
    return lines;
}

void UnicodeDisp::Draw(CNextGraphic* graphic) {
    if (!font_ || !text_[0]) return;
    font_->BeginDraw(graphic);
    font_->SetScale(scaleX_, scaleY_);
    font_->SetDepth(0.0f);
    font_->SetPosition(x_, y_);
    font_->DrawAtCursor(graphic, color_, text_, static_cast<uint32_t>(alignment_));
    font_->SetScale(1.0f, 1.0f);
    font_->EndDraw(graphic);
}

// -- the box ----------------------------------------------------------------

MessageBoxA::MessageBoxA(INextTaskManager* manager, CNextScene* scene) : CNextTask(manager, scene, 0, nullptr) {}

// The drawn parts are members of the box, so they leave the draw list before their memory goes.
MessageBoxA::~MessageBoxA() {
    text_.Detach();
    for (int i = 0; i < 2; ++i) {
        labels_[i].Detach();
        icons_[i].Detach();
    }
    begin_.Detach();
    end_.Detach();
}

// The window is a task of the same manager: it goes with the manager, or here.
void MessageBoxA::OnDead() {
    if (window_) window_->Release();
    delete this;
}

MessageBoxA* MessageBoxA::Create(INextTaskManager* manager, CNextScene* scene, int32_t windowPriority,
                                 int32_t style) {
    auto* box = new (std::nothrow) MessageBoxA(manager, scene);
    if (!box) return nullptr;
    box->window_ = ZQWindow::Create(manager, scene, windowPriority, style, 1);
    if (!box->window_) {
        delete box;
        return nullptr;
    }
    // A question stands over a busy screen: nearly opaque, so nothing behind
    // crosses its answers.
    box->window_->SetBackgroundAlpha(kQuestionBackgroundAlpha);
    const auto p = static_cast<uint32_t>(windowPriority + 1);
    BitmapFont* font = &GetMessageFont();
    box->text_.SetFont(font);
    for (auto& label : box->labels_) label.SetFont(font);
    if (scene) {
        // Inserted in this order, the icons come between the two batch marks and the texts after
        // them, all one priority above the window.
        scene->InsertByPriority(&box->begin_, p);
        for (auto& icon : box->icons_) scene->InsertByPriority(&icon, p);
        scene->InsertByPriority(&box->end_, p);
        scene->InsertByPriority(&box->text_, p);
        for (auto& label : box->labels_) scene->InsertByPriority(&label, p);
    }
    box->begin_.SetEnabled(true);
    box->end_.SetEnabled(true);
    box->SetFlags(box->GetFlags() | kFlagPauseExempt);
    box->Enter(4);
    box->Step();  // the idle state's entry work
    return box;
}

void MessageBoxA::ShowMessage(int32_t message, int32_t row, int32_t device, int32_t x, int32_t y) {
    Show(UnicodeOrEmpty(GetUnicodeMessage(message)), row, device, x, y);
    message_ = message;
}

void MessageBoxA::ShowParts(bool shown) {
    text_.SetEnabled(shown);
    for (int32_t i = 0; i < 2; ++i) {
        const bool on = shown && i < buttons_;
        // A button beyond the row's count stays hidden even when shown is true, and an icon also
        // needs a texture.
        labels_[i].SetEnabled(on);
        icons_[i].SetEnabled(on && icons_[i].GetTexture() != nullptr);
    }
}

void MessageBoxA::Show(const char16_t* text, int32_t row, int32_t device, int32_t x, int32_t y) {
    device_ = device;
    row_ = row & 7;
    const MessageBoxRow& buttons = MessageBoxRowTable[row_];
    buttons_ = buttons.count;
    BitmapFont& font = GetMessageFont();
    // Widths below are measured at scale 1, and the question's own scale is multiplied in
    // afterwards.
    font.SetScale(1.0f, 1.0f);
    const float gap = buttons_ == 2 ? 32.0f : 0.0f;
    ShowParts(false);
    buttons_ = buttons.count;
    float labelWidths[2] = {0, 0};
    // Each cap as wide as its key's name needs ("SPACE" on a wider one).
    float capWidths[2] = {static_cast<float>(kIconCell), static_cast<float>(kIconCell)};
    float total = gap;
    for (int32_t i = 0; i < buttons_; ++i) {
        // A width of 0 leaves the default cell width, so the layout still holds without a cap.
        if (const int32_t w = SetKeyCapSprite(icons_[i], buttons.buttons[i].inputBit, device); w > 0)
            capWidths[i] = static_cast<float>(w);
        labels_[i].SetText(UnicodeOrEmpty(GetUnicodeMessage(AnswerMessage(buttons.buttons[i].answer))));
        labels_[i].SetAlignment(UnicodeDisp::kCentreY);
        labelWidths[i] = font.MeasureWidth(labels_[i].Text());
        total += capWidths[i] + labelWidths[i];
    }
    text_.SetScale(textScaleX_, textScaleY_);
    text_.SetAlignment(UnicodeDisp::kCentreX);
    if (GetKDCSInfo().language != 0)
        text_.SetText(text, kWrapWidth, textScaleX_);
    else
        text_.SetText(text);
    const float fontH = font.LineHeight();
    float height = static_cast<float>(text_.LineCount()) * fontH * textScaleY_;
    // The button row's icons reach half their height above the row; a font
    // smaller than that gets the room of the icons, so they stay off the text.
    if (buttons_ > 0) height += std::max(fontH, static_cast<float>(kIconCell) / 2);
    const float width = std::max(font.MeasureWidth(text_.Text()) * textScaleX_, total) + gap;
    if (window_)
        window_->SetContentRect(x, y, static_cast<int32_t>(width), static_cast<int32_t>(height));
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The text hangs from the top of the measured height, and the middles of the button row lie on
    // its bottom edge.
    text_.SetPosition(fx, fy - height / 2);
    const float rowY = fy + height / 2;
    float s = fx - total / 2;
    constexpr float kIcon = static_cast<float>(kIconCell);
    for (int32_t i = 0; i < buttons_; ++i) {
        const float centre = s + capWidths[i] / 2 - gap / 2;
        icons_[i].SetPosition(centre, rowY);
        const float labelX = centre + capWidths[i] / 2;
        labels_[i].SetPosition(labelX, rowY);
        // The next cap is moved back by half the gap, so with a gap of 32 its left edge lies 16
        // plus half an icon after this label's end.
        s = labelX + labelWidths[i] + gap + kIcon / 2;
    }
    // Marks the question as pending until the closed window publishes an answer; the window itself
    // opens on the next Step.
    result_ = kResultBusy;
    Enter(0);
}

// Can end a question in any state before closing. Without a key press the result is whatever
// answer_ holds, which is 0 after the idle reset.
void MessageBoxA::Close() {
    // Idle, or closing already.
    if (state_ == 3 || state_ == 4) return;
    Enter(3);
    ShowParts(false);
    if (window_) window_->Close();
    // The entry work of state 3 was just done here, so Step must not hide the parts and close the
    // window a second time.
    entered_ = true;
}

// Both this and IsClosed are false while the window is between the two states, or when there is
// none.
bool MessageBoxA::IsOpen() { return window_ && window_->state == kWindowOpen; }
bool MessageBoxA::IsClosed() { return window_ && window_->state == kWindowClosed; }

bool MessageBoxA::CheckAnswer() {
    if (inputLocked_) return false;
    const MessageBoxRow& row = MessageBoxRowTable[row_ & 7];
    // Buttons are tested in row order, so if both keys are pressed at once the first one wins and
    // only its sound plays.
    for (int32_t i = 0; i < row.count; ++i) {
        const MessageBoxButton& b = row.buttons[i];
        if (!IsMenuPressed(b.inputBit, device_)) continue;
        answer_ = b.answer;
        if (b.soundKind == 1) PlayMenuSound(kSoundConfirm);
        if (b.soundKind == 2) PlayMenuSound(kSoundBack);
        return true;
    }
    return false;
}

void MessageBoxA::Step() {
    const bool entering = !entered_;
    // Set before the switch, because an Enter inside it has to leave the flag cleared for the next
    // state's entry work.
    entered_ = true;
    switch (state_) {
        case 0:
            if (window_) window_->Open();
            Enter(1);
            break;
        case 1:
            if (!window_ || window_->state == kWindowOpen) {
                ShowParts(true);
                Enter(2);
            }
            break;
        case 2: {
            const bool answered = CheckAnswer();
            // Runs from 1 to 20 and round again. Grey peaks at 239 + 16 = 255 on step 5 and falls
            // to 223 on step 15, so it fits the eight bits of each colour channel.
            pulse_ = pulse_ % 20 + 1;
            const auto grey = static_cast<uint32_t>(
                239 + static_cast<int32_t>(std::sin(static_cast<float>(pulse_) / 20.0f * kTwoPi) * 16.0f));
            text_.SetColor(0xFF000000u | grey << 16 | grey << 8 | grey);
            if (answered) Enter(3);
            break;
        }
        case 3:
            if (entering) {
                ShowParts(false);
                if (window_) window_->Close();
            }
            // The answer is held back until the window has finished closing, so a result other
            // than busy also means the box is off the screen.
            if (!window_ || window_->state == kWindowClosed) {
                result_ = answer_;
                Enter(4);
            }
            break;
        case 4:
            if (entering) {
                // This runs on the Step after closing and wipes the result too, so the owner has
                // to read it between those two calls. It also unlocks input and returns the text
                // scale to 1, so a lock or scale set for one question does not carry over.
                device_ = message_ = result_ = answer_ = inputLocked_ = pulse_ = 0;
                row_ = 0;
                textScaleX_ = textScaleY_ = 1.0f;
                text_.SetAlignment(UnicodeDisp::kCentreX);
                for (auto& label : labels_) label.SetAlignment(UnicodeDisp::kCentreY);
            }
            break;
        default: break;
    }
}

}  // namespace scn
}  // namespace kdcs
