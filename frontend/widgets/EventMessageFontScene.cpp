#include "frontend/widgets/EventMessageFontScene.h"

#include <algorithm>

#include "app/BitmapFont.h"
#include "frontend/TextUtil.h"

namespace kdcs {
namespace event {

void EventMessageFontScene::Reset() {
    font_ = nullptr;
    text_[0] = 0;
    length_ = revealed_ = 0;
    x_ = y_ = 0.0f;
    color_ = 0xFFFFFFFFu;
}

void EventMessageFontScene::SetText(const char16_t* text) {
    length_ = static_cast<int32_t>(U16Copy(text_, kUnits + 1, text));
    revealed_ = 0;
}

void EventMessageFontScene::SetRevealed(int32_t count) { revealed_ = std::clamp(count, 0, length_); }

float EventMessageFontScene::Width() const { return font_ ? font_->MeasureWidth(text_) : 0.0f; }

void EventMessageFontScene::Draw(CNextGraphic* graphic) {
    if (!font_ || revealed_ <= 0) return;
    char16_t shown[kUnits + 1];
    const auto n = static_cast<size_t>(revealed_);
    std::copy(text_, text_ + n, shown);
    shown[n] = 0;
    font_->BeginDraw(graphic);
    font_->SetScale(1.0f, 1.0f);
    font_->SetDepth(0.0f);
    font_->Draw(graphic, x_, y_, color_, shown, 0);
    font_->EndDraw(graphic);
}

}  // namespace event
}  // namespace kdcs
